// The tag editor sheet over a seeded library of 100,000 tracks, in the main window's root view
// offscreen at 1280x800: the Songs row's "Edit Track Metadata…" with its loaded rows as the list.
//   bench_metadata_editor [tracks]   (default 100000; pin it to 2 cores with taskset -c X,Y)
// Prints:
//   "editor_open_ms": from the menu item's action to the sheet painted with its track loaded, the
//     median of ten openings (goal <= 100: feels instant);
//   "editor_whole_list_ms": from the first opening's action until the sheet's pager counts the whole
//     list Songs counts (goal <= 500), and "editor_whole_list_block_ms": the longest main-thread
//     block after the sheet showed its track until then (goal <= 16: typing goes on meanwhile);
//   "editor_keystroke_max_ms": the longest of 60 keystrokes into the title, year and artist fields,
//     each handled and the sheet repainted: filter, change tracking and footer (goal <= 16);
//   "editor_suggestions_query_ms": the artist suggestions query on its worker, from the 200 ms wait's
//     end to the list published, the median of twenty prefixes (goal <= 50: the list shows within
//     250 ms of the last key).
#include "BenchRootWindow.h"
#include "BenchSeed.h"
#include "BenchTiming.h"
#include "KavroApp/MetadataTools/TrackMetadataEditorView.h"
#include "KavroApp/Model/FeatureSpotlightPreferences.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TrackList/TrackContextMenu.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/ProcessStartup.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace kavro;
using namespace BenchTiming;

namespace {

// Every event the sheet posts for a keystroke, then the paint: a keystroke's whole cost.
double keystroke(QWidget* sheet, QLineEdit* field, QChar key)
{
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(key));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(key));
    QCoreApplication::sendEvent(field, &press);
    QCoreApplication::sendEvent(field, &release);
    sheet->repaint();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    InMemorySettingsStore settings;
    QTemporaryDir root;
    SettingsStore::setStandard(&settings);
    KavroAppStorage::setDataRootOverride(root.path());
    LibraryModel model;
    model.bootstrapCore();
    if (!model.isLibraryCoreReady())
        return std::fprintf(stderr, "the library did not open\n"), 1;
    model.db()->dbWriter->write([&](Connection& db) { BenchSeed::seedBrowsable(db, trackCount, BenchSeed::Tags{20, 40}); });
    model.repository()->invalidateBrowseForeignKeyCoverageCache();
    model.reloadBrowseMetadata(false);
    FeatureSpotlightPreferences::markSeen(FeatureSpotlightID::playbackFlowWidget, settings);
    DefaultRootModelSources sources(model);
    BenchRootWindow::Window shown(model, settings, sources);
    shown.window.show();
    sources.selectSection(LibraryNavigation::Section::songs);
    spinUntil([&] { return !model.songsBrowse.tracks().isEmpty(); });
    const QList<Track> loaded = model.songsBrowse.tracks();
    if (loaded.size() < 20)
        return std::fprintf(stderr, "Songs loaded %lld rows\n", static_cast<long long>(loaded.size())), 1;

    // Opened as a Songs row's menu opens it, on ten rows in turn; each closed before the next.
    QList<double> openings;
    double wholeListMs = -1;
    double wholeListBlockMs = -1;
    TrackMetadataEditorView* sheet = nullptr;
    for (int i = 0; i < 10; ++i) {
        TrackContextMenu::Inputs inputs;
        inputs.track = loaded.at(i * 2);
        const QList<TrackListMenuItem> items = TrackContextMenu::items(model, &shown.engine, inputs);
        const TrackListMenuItem* edit = TrackListMenuItem::find(items, {QStringLiteral("Edit Track Metadata\u2026")});
        if (!edit)
            return std::fprintf(stderr, "the track menu has no edit item\n"), 1;
        if (sheet)
            model.setMetadataEditorSession(std::nullopt);
        spinUntil([&] { return shown.root->metadataEditorSheet() == nullptr; }, 2000, 1);
        QElapsedTimer timer;
        timer.start();
        edit->action();
        // The sheet shows at once and takes its track from a read of its own: open is both.
        const bool opened = spinUntil(
            [&] {
                sheet = shown.root->metadataEditorSheet();
                return sheet && sheet->controller().loadedTrack();
            },
            10000, 1);
        if (!opened)
            return std::fprintf(stderr, "the sheet did not open on its track (%s)\n", sheet ? "no track loaded" : "no sheet"), 1;
        sheet->repaint();
        openings.append(timer.nsecsElapsed() / 1e6);
        if (i == 0) {
            app.longestMs = 0;
            app.measuring = true;
            const qint64 total = model.songsBrowse.totalCount();
            if (!waitUntil([&] { return shown.root->metadataEditorSheet() == sheet && sheet->controller().session().tracks.size() == total; },
                           60000))
                return std::fprintf(stderr, "the sheet's list stayed at %lld of %lld\n",
                                    static_cast<long long>(sheet->controller().session().tracks.size()), static_cast<long long>(total)),
                       1;
            app.measuring = false;
            wholeListMs = timer.nsecsElapsed() / 1e6;
            wholeListBlockMs = app.longestMs;
            std::fprintf(stderr, "the longest block until the whole list came: %s\n", qPrintable(app.longestWhat));
        }
    }

    // Keystrokes: twenty into each of three fields.
    QList<double> keys;
    for (const QString& label : {QStringLiteral("Title"), QStringLiteral("Year"), QStringLiteral("Artist")}) {
        QLineEdit* field = sheet->field(label);
        if (!field)
            return std::fprintf(stderr, "no field %s\n", qPrintable(label)), 1;
        field->setFocus();
        spinUntil([&] { return field->hasFocus(); }, 2000, 1);
        const QString typed = label == QStringLiteral("Year") ? QStringLiteral("19991999199919991999") : QStringLiteral("Artist 1 Remix Edits");
        for (const QChar key : typed)
            keys.append(keystroke(sheet, field, key));
        spinUntil([] { return false; }, 20, 1);
    }

    // Suggestions: a prefix typed into Artist, the list published after the wait; the query's time
    // is the wait's end to the list.
    QLineEdit* artist = sheet->field(QStringLiteral("Artist"));
    QList<double> queries;
    const QStringList prefixes{QStringLiteral("Artist 1"), QStringLiteral("Artist 2"), QStringLiteral("Art"),
                               QStringLiteral("Artist 3"), QStringLiteral("Artist 4")};
    for (int i = 0; i < 20; ++i) {
        sheet->suggestionCoordinator().clear();
        const QString prefix = prefixes.at(i % prefixes.size()) + (i >= 5 ? QString::number(i % 10) : QString());
        artist->setText(prefix);
        Q_EMIT artist->textEdited(prefix);
        QElapsedTimer timer;
        timer.start();
        spinUntil([&] { return timer.elapsed() >= 200; }, 1000, 1);
        const double waited = timer.nsecsElapsed() / 1e6;
        // "Artist 1" always has suggestions: its wait is long enough for a busy machine; a later
        // prefix with nothing to suggest publishes no list.
        if (!spinUntil([&] { return sheet->suggestionCoordinator().isShowing(); }, i == 0 ? 30000 : 3000, 1))
            continue;
        queries.append(timer.nsecsElapsed() / 1e6 - waited);
    }
    if (queries.isEmpty())
        return std::fprintf(stderr, "no prefix gave suggestions (the Artist field focused: %s, the window active: %s)\n",
                            artist->hasFocus() ? "yes" : "no", artist->window()->isActiveWindow() ? "yes" : "no"),
               1;
    if (model.lastError())
        return std::fprintf(stderr, "model error: %s\n", qPrintable(*model.lastError())), 1;
    std::printf("tracks: %d\nsession_tracks: %lld\n", trackCount, static_cast<long long>(sheet->controller().session().tracks.size()));
    std::printf("editor_open_ms: %.2f\n", median(openings));
    std::printf("editor_open_max_ms: %.2f\n", *std::max_element(openings.cbegin(), openings.cend()));
    std::printf("editor_whole_list_ms: %.2f\neditor_whole_list_block_ms: %.2f\n", wholeListMs, wholeListBlockMs);
    std::printf("editor_keystroke_max_ms: %.2f\n", *std::max_element(keys.cbegin(), keys.cend()));
    std::printf("editor_keystroke_median_ms: %.2f\n", median(keys));
    std::printf("editor_suggestions_query_ms: %.2f\n", median(queries));
    return 0;
}
