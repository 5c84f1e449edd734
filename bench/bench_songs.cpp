// The Songs list over a seeded library, read the way the list reads it: through the store, its
// worker pool and the read interface, applied on the main thread.
//   bench_songs [tracks]   (default 100000)
// Prints "songs_page_fetch_ms" (the page at offset 90,000: asked on the main thread until applied
// there; goal 16), "songs_page_fetch_p50_ms" (the median of the nine pages after it; the machine is
// shared, so one figure alone is noisy) and "songs_page_main_thread_ms" (the longest the main thread
// was held by applying one of those pages).
#include "BenchSeed.h"
#include "KavroApp/Model/SongsBrowseStore.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryReading.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/Scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace kavro;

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 100000;
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    QTemporaryDir root;
    const auto database = LibraryDatabase::open(root.filePath(QStringLiteral("library.sqlite")));
    database->dbWriter->write([&](Connection& db) {
        BenchSeed::seed(db, trackCount);
        LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
    });
    const auto repository = std::make_shared<LibraryRepository>(database);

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
    SettingsStore::setStandard(nullptr);
    return 0;
}
