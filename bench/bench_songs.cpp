// The Songs list over a seeded library, read the way the list reads it: through the store, its
// worker pool and the read interface, applied on the main thread.
//   bench_songs [tracks]   (default 100000)
// Prints "songs_page_fetch_ms" (the page at offset 90,000: asked on the main thread until applied
// there; goal 16), "songs_page_fetch_p50_ms" (the median of the nine pages after it; the machine is
// shared, so one figure alone is noisy) and "songs_page_main_thread_ms" (the longest the main thread
// was held by applying one of those pages).
// Then the Songs surface itself, offscreen at 1280x800 over the model's own library:
// "songs_first_rows_ms" (entering Songs with the ordering kept, to painted rows; goal 16),
// "songs_resort_ms" (a header click to re-sorted rows painted; goal 250), "songs_scroll_frame_p95_ms"
// (one wheel step handled and painted, over 300 steps through 20,000 loaded rows; goal 16) and
// "songs_main_thread_block_max_ms" (the longest single event the main thread handled, or call the
// bench made on it, during the surface figures; goal 16). The surface runs with small covers through
// the artwork loader; KAVRO_BENCH_SONGS_COVERS=0 leaves the artwork cells as placeholders.
#include "LibraryCore/Support/ProcessStartup.h"
#include "BenchSeed.h"
#include "BenchTiming.h"
#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Artwork/ArtworkCacheBrowseSource.h"
#include "KavroApp/Artwork/BrowseArtworkLoadMode.h"
#include "KavroApp/Artwork/TrackArtworkThumb.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/SongsListView.h"
#include "KavroApp/Songs/TrackTableModel.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "KavroApp/Model/SongsBrowseStore.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryReading.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/Scheduler.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace kavro;

using namespace BenchTiming;

namespace {

// The application's scheduler, timing each piece of work it runs on the main thread.
class TimingScheduler final : public Scheduler {
public:
    const Clock& clock() const override { return Scheduler::main().clock(); }
    void post(std::function<void()> work, double delaySeconds, QObject* context) override
    {
        Scheduler::main().post(
            [this, work = std::move(work)] {
                QElapsedTimer timer;
                timer.start();
                work();
                longestMs = std::max(longestMs, timer.nsecsElapsed() / 1e6);
            },
            delaySeconds, context);
    }
    double longestMs = 0;
};

// One page through the store; returns the elapsed milliseconds, or -1 when the read failed.
double loadNextPage(SongsBrowseStore& store, bool reset)
{
    QEventLoop loop;
    QElapsedTimer timer;
    bool failed = false;
    timer.start();
    store.loadPage(reset, [&](std::exception_ptr error) {
        if (error) {
            failed = true;
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "page failed: %s\n", qPrintable(LibraryErrorDescription::userMessage(e)));
            }
        }
        loop.quit();
    });
    loop.exec();
    const double elapsed = timer.nsecsElapsed() / 1e6;
    return failed ? -1 : elapsed;
}

// Counts the paints of one widget.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
    int paints = 0;
};

int benchSurface(TimingApplication& app, LibraryModel& model)
{
    model.navigation.setSection(LibraryNavigation::Section::songs);
    // Covers on (small artwork, the window's loader), unless KAVRO_BENCH_SONGS_COVERS=0.
    ArtworkBrowseLoader loader(ArtworkCacheBrowseSource::libraryOf(model));
    BrowseArtworkEnvironment artwork;
    SongsListView view(model, nullptr, Scheduler::main());
    view.resize(1280, 800);
    ConfigurableTrackTable& table = view.list().table();
    const bool covers = qEnvironmentVariable("KAVRO_BENCH_SONGS_COVERS") != u"0";
    std::printf("songs_covers: %d\n", covers ? 1 : 0);
    if (covers) {
        model.setTrackListArtworkMode(TrackListArtworkMode::small);
        table.setArtworkFactory([&](const Track& track, double size) {
            TrackArtworkThumb::Inputs inputs;
            inputs.track = track;
            inputs.cornerRadius = 4;
            inputs.displayTier = AlbumArtworkDisplayTier::browsePreviewFirst;
            inputs.displaySize = size;
            return std::make_unique<TrackArtworkThumb>(loader, artwork, inputs);
        });
    }
    PaintCounter paints(table.viewport());
    SongsBrowseStore& store = model.songsBrowse;
    const auto settled = [&] { return !store.isLoading() && !store.isRefreshing(); };

    // The first visit loads the first page; the timed one keeps it (same order) and only paints.
    view.show();
    if (!spinUntil([&] { return settled() && store.tracks().size() >= 200 && paints.paints > 0; }))
        return std::fprintf(stderr, "the first page did not arrive\n"), 1;
    view.hide();
    QCoreApplication::processEvents();
    app.measuring = true;
    int before = paints.paints;
    QElapsedTimer timer;
    timer.start();
    app.block([&] { view.show(); });
    if (!spinUntil([&] { return paints.paints > before; }))
        return std::fprintf(stderr, "no rows were painted\n"), 1;
    const double firstRowsMs = timer.nsecsElapsed() / 1e6;

    // A click on the Artist header re-sorts the list from the top.
    const int artist = int(table.rows().columns().indexOf(TrackListColumnID::artist));
    if (artist < 0)
        return std::fprintf(stderr, "no artist column\n"), 1;
    const qint64 firstId = store.tracks().first().id;
    timer.restart();
    app.block([&] { table.clickHeader(artist); });
    bool resorted = false;
    before = paints.paints;
    if (!spinUntil([&] {
            if (!resorted && settled() && !store.tracks().isEmpty() && store.tracks().first().id != firstId) {
                resorted = true;
                before = paints.paints;
                table.viewport()->update();
            }
            return resorted && paints.paints > before;
        }))
        return std::fprintf(stderr, "the list was not re-sorted\n"), 1;
    const double resortMs = timer.nsecsElapsed() / 1e6;

    // 20,000 rows loaded, then 300 wheel steps down from the first row, each handled and painted.
    app.measuring = false;
    while (store.tracks().size() < 20000 && store.hasMore()) {
        model.loadSongsPage(false);
        if (!spinUntil(settled))
            return std::fprintf(stderr, "paging stalled\n"), 1;
    }
    QCoreApplication::processEvents();
    table.verticalScrollBar()->setValue(0);
    QCoreApplication::processEvents();
    app.measuring = true;
    QList<double> frames;
    const QPointF at(640, 300);
    for (int step = 0; step < 300; ++step) {
        timer.restart();
        QWheelEvent wheel(at, table.viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(table.viewport(), &wheel);
        app.block([&] { table.viewport()->repaint(); });
        frames.append(timer.nsecsElapsed() / 1e6);
    }
    app.measuring = false;
    std::sort(frames.begin(), frames.end());
    std::printf("songs_scroll_rows_loaded: %lld\n", static_cast<long long>(table.rows().rowCount()));
    std::printf("songs_scroll_offset_px: %d\n", table.verticalScrollBar()->value());
    std::printf("songs_first_rows_ms: %.2f\n", firstRowsMs);
    std::printf("songs_resort_ms: %.2f\n", resortMs);
    std::printf("songs_scroll_frame_p95_ms: %.2f\n", frames[int(frames.size() * 95 / 100)]);
    std::printf("songs_main_thread_block_max_ms: %.2f\n", app.longestMs);
    return 0;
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
    SettingsStore::setStandard(&settings);
    QTemporaryDir root;
    KavroAppStorage::setDataRootOverride(root.path());
    LibraryModel model;
    model.bootstrapCore();
    if (!model.isLibraryCoreReady())
        return std::fprintf(stderr, "the library did not open\n"), 1;
    const auto database = model.db();
    database->dbWriter->write([&](Connection& db) {
        BenchSeed::seed(db, trackCount);
        LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
    });
    const auto repository = model.repository();

    TimingScheduler scheduler;
    SongsBrowseStore store(scheduler);
    store.bind(std::make_shared<LibraryRepositoryReading>(repository));
    const qint64 deepOffset = std::min<qint64>(90000, trackCount - SongsBrowseStore::kPageSize);
    if (loadNextPage(store, true) < 0)
        return 1;
    while (store.offset() < deepOffset && store.hasMore())
        if (loadNextPage(store, false) < 0)
            return 1;
    if (store.offset() != deepOffset) {
        std::fprintf(stderr, "could not reach offset %lld\n", static_cast<long long>(deepOffset));
        return 1;
    }
    scheduler.longestMs = 0;
    const double fetchMs = loadNextPage(store, false);
    QList<double> following;
    for (int i = 0; i < 9 && store.hasMore(); ++i)
        following.append(loadNextPage(store, false));
    if (fetchMs < 0 || following.contains(-1))
        return 1;
    std::sort(following.begin(), following.end());
    std::printf("songs_rows_loaded: %lld\n", static_cast<long long>(store.tracks().size()));
    std::printf("songs_page_fetch_ms: %.2f\n", fetchMs);
    if (!following.isEmpty())
        std::printf("songs_page_fetch_p50_ms: %.2f\n", following[following.size() / 2]);
    std::printf("songs_page_main_thread_ms: %.2f\n", scheduler.longestMs);
    const int surface = benchSurface(app, model);
    SettingsStore::setStandard(nullptr);
    return surface;
}
