// Opening the album page in the main window's root view, offscreen at 1280x800 over a seeded
// library, with the worker pools held to 2 threads. Each run opens an album whose tracks were not
// read yet (the drill reads them from the database), as a click on a tile does:
//   album_page_first_frame_ms           the open until the hero (its title) has painted (goal <= 33:
//                                       two frames)
//   album_page_rows_ms                  the open until the track list has painted its rows (goal
//                                       <= 100: feels instant)
//   album_page_main_thread_block_max_ms the longest single event the main thread handled, or the open
//                                       call itself, over the open, the rows and the wash's turns
//                                       after them (goal <= 16: no dropped frame)
//   bench_album_page [tracks]   (default 100000)
// The two times are medians of 9 runs, each beside its worst case (…_max_ms).
#include "LibraryCore/Support/ProcessStartup.h"
#include "BenchRootWindow.h"
#include "BenchSeed.h"
#include "BenchTiming.h"
#include "KavroApp/AlbumDetail/AlbumDetailView.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>
#include <optional>

using namespace kavro;
using Section = LibraryNavigation::Section;

using BenchTiming::median;
using BenchTiming::spinUntil;

namespace {

// Counts the paints of the open page's title and of its track list once it holds rows.
class TimingApplication final : public BenchTiming::TimingApplication {
public:
    using BenchTiming::TimingApplication::TimingApplication;
    int heroPaints = 0;
    int rowPaints = 0;

protected:
    void observe(QObject* receiver, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || !receiver->isWidgetType())
            return;
        auto* widget = static_cast<QWidget*>(receiver);
        AlbumDetailView* page = nullptr;
        for (QWidget* up = widget; up && !page; up = up->parentWidget())
            page = qobject_cast<AlbumDetailView*>(up);
        if (!page)
            return;
        if (widget == page->titleLabel())
            ++heroPaints;
        TrackListView* list = page->trackList();
        if (list && list->rowCount() > 0 && (widget == list || list->isAncestorOf(widget)))
            ++rowPaints;
    }
};

void drain()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimingApplication app(argc, argv);
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    const int trackCount = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    KavroAppStorage::setDataRootOverride(dir.path());
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    int status = 0;
    {
        LibraryModel model;
        model.bootstrapCore();
        if (!model.isLibraryCoreReady())
            return std::fprintf(stderr, "the library did not open\n"), 1;
        model.db()->dbWriter->write([&](Connection& db) {
            BenchSeed::seed(db, trackCount);
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
        model.setStartupPhase(LibraryModel::StartupPhase::ready);

        DefaultRootModelSources sources(model);
        BenchRootWindow::Window shown(model, settings, sources);
        QMainWindow& window = shown.window;
        model.loadBrowseContentFromDatabase();
        window.show();
        sources.selectSection(Section::albums);
        if (!spinUntil([&] { return model.contentSection() == Section::albums; }))
            return std::fprintf(stderr, "Albums never showed\n"), 1;
        drain();
        const QList<AlbumSummary> albums = model.albums();
        if (albums.size() < 40)
            return std::fprintf(stderr, "too few albums\n"), 1;
        std::printf("browse_albums: %lld\n", static_cast<long long>(albums.size()));

        QList<double> firstFrame;
        QList<double> rows;
        for (int run = 0; run < 9; ++run) {
            const AlbumSummary& album = albums[(run * 97 + 13) % albums.size()];
            const int heroBefore = app.heroPaints;
            const int rowsBefore = app.rowPaints;
            app.measuring = true;
            QElapsedTimer timer;
            timer.start();
            app.block([&] { model.openAlbumDetail(ArtworkKey::from(album)); });
            std::optional<double> hero;
            std::optional<double> rowsShown;
            const bool done = spinUntil([&] {
                if (!hero && app.heroPaints > heroBefore)
                    hero = timer.nsecsElapsed() / 1e6;
                if (!rowsShown && app.rowPaints > rowsBefore)
                    rowsShown = timer.nsecsElapsed() / 1e6;
                return hero && rowsShown;
            }, 20000, 1);
            if (!done)
                return std::fprintf(stderr, "the page of %s was not painted (hero %d, rows %d)\n", qPrintable(album.album),
                                    hero.has_value(), rowsShown.has_value()),
                       1;
            firstFrame.append(*hero);
            rows.append(*rowsShown);
            // The turns after: the deferred sections, the accent and the wash.
            drain();
            app.measuring = false;
            model.closeDrill();
            drain();
        }
        if (model.lastError())
            std::fprintf(stderr, "model error: %s\n", qPrintable(*model.lastError())), status = 1;

        std::printf("album_page_first_frame_ms: %.2f\n", median(firstFrame));
        std::printf("album_page_first_frame_max_ms: %.2f\n", *std::max_element(firstFrame.cbegin(), firstFrame.cend()));
        std::printf("album_page_rows_ms: %.2f\n", median(rows));
        std::printf("album_page_rows_max_ms: %.2f\n", *std::max_element(rows.cbegin(), rows.cend()));
        std::printf("album_page_main_thread_block_max_ms: %.2f\n", app.longestMs);
    }
    SettingsStore::setStandard(nullptr);
    KavroAppStorage::setDataRootOverride({});
    return status;
}
