// Opening an album in the grid's inline panel over a 100,000-track library, with the worker pools
// held to 2 threads:
//   expand_cached_apply_ms      a click on an album whose tracks are cached, to the painted panel
//                               of 64 rows (goal <= 16: one frame)
//   expand_uncached_to_rows_ms  a click on an album not yet read, to its rows from the database
//                               (goal <= 100: feels instant)
//   expand_burst_block_max_ms   ten clicks 50 ms apart: the longest the main thread is held by one
//                               click or one coalesced apply (goal <= 16)
//   bench_expansion [tracks]   (default 100000)
// Prints one "name: value" line per figure (the median of several runs; the burst's maximum).
#include "BenchSeed.h"
#include "KavroApp/AlbumGrid/AlbumGridInlineExpansionPanel.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/Scheduler.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <algorithm>
#include <cstdio>

using namespace kavro;

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Lays the panel out at its height for the band and paints it once, as the frame after the click.
void paintPanel(AlbumGridInlineExpansionPanel& host, QImage& frame)
{
    const int width = 1232;
    const int height = host.panelHeight(width);
    host.resize(width, height);
    if (frame.height() < height)
        frame = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&frame);
    host.render(&painter);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QThreadPool::globalInstance()->setMaxThreadCount(2);
    const int trackCount = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;

    QTemporaryDir root;
    KavroAppStorage::setDataRootOverride(root.path());
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    LibraryModel model(Scheduler::main());
    model.bootstrapCore();
    if (!model.isLibraryCoreReady())
        return std::fprintf(stderr, "the library did not open\n"), 1;
    model.db()->dbWriter->write([&](Connection& db) {
        BenchSeed::seed(db, trackCount);
        LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
    });
    model.invalidateExpandedAlbumTracks();
    const QList<AlbumSummary> albums = model.repository()->albums();
    if (albums.size() < 40)
        return std::fprintf(stderr, "too few albums\n"), 1;
    model.setAlbums(albums);

    AlbumExpandedPanelServices services;
    services.model = &model;
    services.scheduler = &Scheduler::main();
    services.settings = &settings;
    AlbumGridInlineExpansionPanel host(services, {});
    QImage frame(1232, 1200, QImage::Format_ARGB32_Premultiplied);

    // A 64-song album held in the cache, as the hover prefetch leaves it.
    QList<Track> big;
    for (int i = 0; i < 64; ++i) {
        Track t;
        t.id = 10'000'000 + i;
        t.title = QStringLiteral("Song %1").arg(i + 1);
        t.artist = QStringLiteral("Cached Band");
        t.album = QStringLiteral("Cached Album");
        t.trackNumber = i + 1;
        t.durationSeconds = 200 + i;
        big.append(t);
    }
    model.storeExpandedAlbumTracksCache(ArtworkKey::storageKey(u"Cached Band", u"Cached Album"), big);

    const auto settle = [&] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    };

    QList<double> cached;
    for (int run = 0; run < 9; ++run) {
        model.collapseAlbumsExpansion(false);
        settle();
        QElapsedTimer timer;
        timer.start();
        model.expandAlbum({u"Cached Band"_qs, u"Cached Album"_qs});
        paintPanel(host, frame);
        cached.append(timer.nsecsElapsed() / 1e6);
        if (model.albumsExpandedTracks().size() != 64)
            return std::fprintf(stderr, "the cached album did not open\n"), 1;
    }
    std::printf("expand_cached_apply_ms: %.2f\n", median(cached));

    QList<double> uncached;
    for (int run = 0; run < 9; ++run) {
        model.collapseAlbumsExpansion(false);
        model.invalidateExpandedAlbumTracks(); // the first read after a change: nothing cached
        settle();
        const AlbumSummary& album = albums[(run * 97 + 13) % albums.size()];
        QElapsedTimer timer;
        timer.start();
        model.expandAlbum(ArtworkKey::from(album));
        while (model.albumsExpandedTracksLoading())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        paintPanel(host, frame);
        uncached.append(timer.nsecsElapsed() / 1e6);
        if (model.albumsExpandedTracks().isEmpty())
            return std::fprintf(stderr, "no rows for %s\n", qPrintable(album.album)), 1;
    }
    std::printf("expand_uncached_to_rows_ms: %.2f\n", median(uncached));

    // Ten clicks 50 ms apart over albums the hover prefetch has not reached; every main-thread step
    // (a click, a timer, a load result, a paint) is timed.
    model.collapseAlbumsExpansion(false);
    model.invalidateExpandedAlbumTracks();
    settle();
    double blockMax = 0;
    const auto step = [&](const std::function<void()>& work) {
        QElapsedTimer timer;
        timer.start();
        work();
        blockMax = std::max(blockMax, timer.nsecsElapsed() / 1e6);
    };
    for (int click = 0; click < 10; ++click) {
        const AlbumSummary& album = albums[(click * 131 + 7) % albums.size()];
        step([&] { model.expandAlbum(ArtworkKey::from(album)); });
        QElapsedTimer gap;
        gap.start();
        while (gap.elapsed() < 50)
            step([&] {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
                if (model.albumGridExpansionPanelState.expansion())
                    paintPanel(host, frame);
            });
    }
    QElapsedTimer tail;
    tail.start();
    while ((model.albumsExpandedTracksLoading() || model.expandCoalesceTask) && tail.elapsed() < 2000)
        step([&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            paintPanel(host, frame);
        });
    std::printf("expand_burst_block_max_ms: %.2f\n", blockMax);

    SettingsStore::setStandard(nullptr);
    KavroAppStorage::setDataRootOverride({});
    return 0;
}
