// The smart playlist composer over a seeded library of 100,000 tracks (twenty genres), half of them
// with a complete analysis (tempo and mood): the composer page open in the main window's root view,
// offscreen at 1280x800, and twenty edits made as its controls make them (a genre, a mood and a
// tempo rule, match any, the sort field and order, a rule deleted, ...).
//   bench_composer [tracks]   (default 100000)
// Prints:
//   "composer_preview_p95_ms": from an edit to its preview published on the main thread (the read
//     runs on the model's composer worker), the 95th percentile of the twenty (goal <= 100: the
//     preview follows at once); beside it the median and the worst;
//   "composer_main_thread_block_max_ms": the longest the main thread was busy meanwhile, every
//     event the edits and reads post included (goal <= 16, one frame).
#include "BenchRootWindow.h"
#include "BenchSeed.h"
#include "BenchTiming.h"
#include "KavroApp/Chrome/OverlayScrollbarStyle.h"
#include "KavroApp/Model/FeatureSpotlightPreferences.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Playlists/SmartPlaylistFilterChoices.h"
#include "KavroApp/SmartPlaylistComposer/SmartPlaylistComposerView.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/ProcessStartup.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

using namespace kavro;
using namespace BenchTiming;

namespace {

using Field = SmartPlaylistRuleField;
using Op = SmartPlaylistRuleOperator;
using Value = SmartPlaylistRuleValue;

SmartPlaylistRule benchRule(Field field, Op op, Value value)
{
    return SmartPlaylistRule{QUuid::createUuid(), field, op, std::move(value)};
}

double percentile(QList<double> values, double p)
{
    std::sort(values.begin(), values.end());
    if (values.isEmpty())
        return 0;
    const qsizetype at = std::clamp<qsizetype>(qsizetype(std::ceil(p * values.size())) - 1, 0, values.size() - 1);
    return values.at(at);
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
    model.db()->dbWriter->write([&](Connection& db) {
        BenchSeed::seed(db, trackCount, BenchSeed::Tags{20, 0});
        LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        // Every other track analysed: a tempo between 60 and 179 and one of the six moods.
        db.execute(QStringLiteral(
            "INSERT OR REPLACE INTO track_analysis (track_id, bpm_analyzed, analysis_mood, status, file_fingerprint)\n"
            "SELECT id, 60 + (id * 7) % 120,\n"
            "  CASE id % 6 WHEN 0 THEN 'party' WHEN 1 THEN 'workout' WHEN 2 THEN 'focus' WHEN 3 THEN 'chill'\n"
            "  WHEN 4 THEN 'meditation' ELSE 'melancholic' END, 'complete', ''\n"
            "FROM tracks WHERE id % 2 = 0"));
    });
    model.repository()->invalidateBrowseForeignKeyCoverageCache();
    model.reloadBrowseMetadata(false);
    // The lists are read: the window opens on them, not under the start-up's skeleton, which would
    // cover the composer page and repaint itself every frame.
    model.setIsBrowseContentLoaded(true);

    // The first-run feature card, once dismissed: it would repaint over the page the bench times.
    FeatureSpotlightPreferences::markSeen(FeatureSpotlightID::playbackFlowWidget, settings);
    OverlayScrollbarStyle::install(); // the application's bars over the page, not the stock style's
    DefaultRootModelSources sources(model);
    BenchRootWindow::Window shown(model, settings, sources);
    shown.window.show();
    sources.selectSection(LibraryNavigation::Section::playlists);
    spinUntil([&] { return model.contentSection() == LibraryNavigation::Section::playlists; });

    // Opened as the Playlists tile opens it, its first rule read once before the timed edits (the
    // first read also builds the library's search index, which indexing has done in a real library).
    model.openSmartPlaylistComposer(QStringLiteral("Bench Mix"), std::nullopt, true, std::nullopt);
    auto* page = shown.window.findChild<SmartPlaylistComposerView*>();
    if (!page)
        return std::fprintf(stderr, "the composer did not open\n"), 1;
    const auto settled = [&] { return spinUntil([&] { return !model.smartPlaylistPreviewRefreshing(); }, 20000, 1); };
    page->appendRule(benchRule(Field::genre, Op::contains, Value::string(BenchSeed::genreName(3))));
    if (!settled())
        return std::fprintf(stderr, "the first preview never came\n"), 1;

    const auto ruleId = [&](Field field) {
        for (const SmartPlaylistRule& rule : model.smartPlaylistComposer()->rules.rules)
            if (rule.field == field)
                return rule.id;
        return QUuid();
    };
    const QList<std::function<void()>> edits = {
        [&] { page->appendRule(makeRule(TempoChoice::groovy)); },
        [&] { page->appendRule(benchRule(Field::analysisMood, Op::equals, Value::string(QStringLiteral("chill")))); },
        [&] { page->setMatch(SmartPlaylistMatch::any); },
        [&] { page->setSortField(Field::artist); },
        [&] { page->setSortAscending(false); },
        [&] { page->deleteRule(ruleId(Field::analysisMood)); },
        [&] { page->replaceRule(ruleId(Field::genre), benchRule(Field::genre, Op::contains, Value::string(BenchSeed::largeGenre))); },
        [&] { page->setMatch(SmartPlaylistMatch::all); },
        [&] { page->replaceRule(ruleId(Field::bpmAnalyzed), makeRule(TempoChoice::intense)); },
        [&] { page->setSortField(Field::year); },
        [&] { page->appendRule(benchRule(Field::analysisMood, Op::equals, Value::string(QStringLiteral("party")))); },
        [&] { page->setSortAscending(true); },
        [&] { page->deleteRule(ruleId(Field::bpmAnalyzed)); },
        [&] { page->setMatch(SmartPlaylistMatch::any); },
        [&] { page->appendRule(makeRule(TempoChoice::relaxed)); },
        [&] { page->setSortField(Field::title); },
        [&] { page->deleteRule(ruleId(Field::bpmAnalyzed)); },
        [&] { page->replaceRule(ruleId(Field::genre), benchRule(Field::genre, Op::contains, Value::string(BenchSeed::genreName(11)))); },
        [&] { page->setLive(false); },
        [&] { page->deleteRule(ruleId(Field::analysisMood)); },
    };
    QList<double> previews;
    app.longestMs = 0;
    app.measuring = true;
    for (const auto& edit : edits) {
        QElapsedTimer timer;
        timer.start();
        app.block(edit);
        if (!settled())
            return std::fprintf(stderr, "an edit's preview never came\n"), 1;
        previews.append(timer.nsecsElapsed() / 1e6);
        spinUntil([] { return false; }, 30, 1); // what the page posts after the preview lands
    }
    app.measuring = false;
    if (model.lastError())
        return std::fprintf(stderr, "model error: %s\n", qPrintable(*model.lastError())), 1;
    std::printf("tracks: %d\nedits: %lld\npreview_tracks_last: %lld\n", trackCount, static_cast<long long>(previews.size()),
                static_cast<long long>(model.smartPlaylistPreviewTracks().size()));
    std::printf("composer_preview_p95_ms: %.2f\n", percentile(previews, 0.95));
    std::printf("composer_preview_median_ms: %.2f\n", median(previews));
    std::printf("composer_preview_max_ms: %.2f\n", *std::max_element(previews.cbegin(), previews.cend()));
    std::printf("composer_main_thread_block_max_ms: %.2f\n", app.longestMs);
    return 0;
}
