// Analyze and Fix as the window drives them, over 40,000 seeded tracks (a tenth with metadata
// faults): the user-visible findings scan through the model, from the call to its stored outcome,
// and a 1,000-track patch apply. While each runs, a 1 ms timer on the main thread measures the
// longest stretch the main thread was kept from its events (what the window would freeze for).
// Pin it to two cores: taskset -c 0,1 build/bench/bench_findings_scan
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "BenchSeed.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Metadata/MetadataFixAnalyzeDurationEstimate.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"

using namespace kavro;

namespace {

// The longest gap between main-thread ticks while the future runs, and its wall time.
template <typename T>
std::pair<double, double> runWatchingMainThread(QFuture<T> future)
{
    QElapsedTimer wall;
    wall.start();
    QElapsedTimer sinceTick;
    sinceTick.start();
    double longestMs = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestMs = std::max(longestMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    tick.start();
    // Without a time limit, so the thread sleeps between events as the window's loop does: with one,
    // processEvents never waits, and the spinning main thread holds a pinned core from the workers.
    QDeadlineTimer deadline(600000);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    longestMs = std::max(longestMs, sinceTick.nsecsElapsed() / 1e6);
    return {longestMs, wall.nsecsElapsed() / 1e6};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int trackCount = argc > 1 ? std::atoi(argv[1]) : 40000;
    QTemporaryDir root;
    KavroAppStorage::setDataRootOverride(root.path());
    {
        const auto database = LibraryDatabase::open(KavroAppStorage::applicationSupportDirectory(true) + QStringLiteral("/library.sqlite"));
        database->dbWriter->write([&](Connection& db) {
            BenchSeed::seed(db, trackCount, BenchSeed::Tags{.metadataFaults = true});
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
    }
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    LibraryModel model;
    model.bootstrapCore();
    if (!model.isLibraryCoreReady()) {
        std::fprintf(stderr, "the library did not open\n");
        return 1;
    }
    std::printf("estimate_40k: %s\n",
                qPrintable(MetadataFixAnalyzeDurationEstimate::roundedPhrase(
                    MetadataFixAnalyzeDurationEstimate::localSeconds(trackCount), false)));

    const auto [scanBlockMs, scanMs] =
        runWatchingMainThread(model.scanMetadataFindingsAsync(LibraryModel::MetadataFindingsScanPresentation::userVisibleAnalyze));
    if (model.lastError()) {
        std::fprintf(stderr, "the scan failed: %s\n", qPrintable(*model.lastError()));
        return 1;
    }
    std::printf("scan_40k_s: %.2f\n", scanMs / 1000.0);
    std::printf("scan_findings: %lld\n", qlonglong(model.metadataFindings().size()));
    std::printf("scan_main_thread_block_max_ms: %.1f\n", scanBlockMs);

    QList<MetadataPatchItem> patches;
    for (const Track& track : model.repository()->allTracksForMetadataAudit()) {
        if (patches.size() == 1000)
            break;
        MetadataPatchItem item{track.id, {}, std::nullopt};
        item.patch.title = track.title + QStringLiteral(" (fixed)");
        patches.append(item);
    }
    const auto [applyBlockMs, applyMs] = runWatchingMainThread(model.applyMetadataPatchesAwaitable(
        patches, false, std::nullopt, QStringLiteral("manual"), LibraryModel::MetadataFindingsScanPresentation::skip));
    std::printf("apply_1000_tracks_ms: %.1f\n", applyMs);
    std::printf("apply_main_thread_block_max_ms: %.1f\n", applyBlockMs);
    SettingsStore::setStandard(nullptr);
    return 0;
}
