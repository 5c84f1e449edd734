// Adding a music folder with the window up, against the bare indexer:
//   bench_indexing_ui [files [rounds [large]]]   (default 20000: read for several seconds, so live
//   refreshes run; 5 rounds and a large folder of 100,000, fewer of both for a quick run of the figures)
// Makes a folder of small tagged files as bench_indexer does, indexes it with the indexer alone into
// a fresh library, then through the model and the indexing coordinator into another, with the main
// window's root view (albums grid and indexing overlay) shown offscreen at 1280x800, its start-up
// settled as before a user's add, and the live browse refresh running; five such rounds, the median
// rates compared. Prints
// "bare_indexer_files_per_s", "ui_files_per_s" and "ui_to_bare_indexer_ratio" over the same work as
// the bare indexer, from the add to the indexer's end (goal >= 0.9: the overlay and live refresh
// cost under a tenth), "ui_run_files_per_s" and "ui_run_to_bare_indexer_ratio" to the end of the
// run, the browse reload after indexing included, "main_thread_block_max_ms" (the longest gap between
// two turns of the main loop from the add to the end of indexing; goal <= 16), the worst round's
// as "main_thread_block_worst_ms", and "main_thread_block_max_reading_ms" (the same over the turns
// that left the files being read, live refreshes included), "reading_seconds" and
// "live_refreshes_while_reading" (album lists the grid received before the indexer ended; goal >= 1
// on a corpus read for several seconds), "scan_tail_after_last_track_s" (from the last track stored,
// where reading ends, to the done state after the artwork warm; goal <= 1.0 at 20,000 files) and
// "scan_tail_to_finished_s" (the same to the run's finished state, where the window stops indexing and
// the artwork warm starts in the background). Each window run's phases and slowest turns follow on
// stderr, to tell where the time and a block come from.
// Then the memory of a large first scan: a fresh process shows the window over an empty library and
// adds a folder of 100,000 generated files; it prints "first_scan_peak_rss_mb_100k" (VmHWM at the end
// of the run and its follow-up work; goal <= 300) and "settled_rss_mb_100k" (VmRSS once the artwork
// warm and the consensus check are over and freed memory went back; goal <= 250). On stderr: each step
// of the memory with its phase, the heap's use, and what one more trim would still give back. Making
// the files takes minutes: KAVRO_BENCH_SKIP_100K=1 leaves this part out; "--scan-memory DATA FOLDER"
// runs only that part over a folder already made.
// Each round also repeats the window run as Kavro Support following it: the indexing performance
// monitor fed by the coordinator, its artwork-cache hooks installed and its panel in the overlay
// (both runs in the support flavour, the other without the monitor). "perf_monitor_indexing_ratio"
// is the median files per second with the monitor over without (goal >= 0.95).
#include "LibraryCore/Support/ProcessMemory.h"
#include "LibraryCore/Support/ProcessStartup.h"
#include "KavroApp/Chrome/OverlayScrollbarStyle.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Indexing/LibraryIndexer.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "KavroApp/Model/SupportHooks.h"
#include "KavroSupport/IndexArtworkPerfMonitor.h"
#include "KavroSupport/KavroSupport.h"
#include "LibraryCore/Artwork/ArtworkCache.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <cmath>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ctime>
#include <unistd.h>

#include "BenchRootWindow.h"
#include "BenchSeed.h"
#include "BenchThreadTimes.h"

using namespace kavro;

namespace {

double bareIndexerFilesPerSecond(const QString& databasePath, const QString& folder, int count)
{
    const auto database = LibraryDatabase::open(databasePath);
    const auto repository = std::make_shared<LibraryRepository>(database);
    const qint64 folderId = repository->insertLibraryFolder(folder, FolderAccessToken::create(folder).encoded(), QStringLiteral("Music"));
    LibraryIndexer indexer(repository);
    QElapsedTimer timer;
    timer.start();
    QFuture<IndexingResult> run = indexer.indexFolder(folder, folderId);
    run.waitForFinished();
    const IndexingResult result = run.result();
    if (result.indexedCount != count)
        std::fprintf(stderr, "bare indexer: indexed %d of %d files\n", result.indexedCount, count);
    return result.discoveredCount / (timer.nsecsElapsed() / 1e9);
}

class StillSources final : public RootModelSources {
public:
    LibraryNavigation::Section sidebarSelection() const override { return LibraryNavigation::Section::albums; }
    QString browseStatusLine() const override { return {}; }
    LanHub lanHub() const override { return {}; }
    std::optional<QString> selectedDeviceLibraryDeviceId() const override { return std::nullopt; }
    void selectSection(LibraryNavigation::Section) override {}
};

// Waits as the window's own loop does (BenchTiming::waitUntil): a spinning wait would take a whole
// core of two from the workers it waits for. A coarse tick looks again where no event says so.
void waitWhile(const std::function<bool()>& busy, const QDeadlineTimer& deadline)
{
    BenchTiming::waitUntil([&] { return !busy(); }, int(std::max<qint64>(0, deadline.remainingTime())), 50);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct UiRun {
    double filesPerSecond = 0;    // add to the indexer's end: the same work as the bare indexer
    double runFilesPerSecond = 0; // add to the end of the run, the browse reload after it included
    double blockMaxMs = 0;
    double readingBlockMaxMs = 0;
    int liveRefreshes = 0;        // album lists the live refresh applied while files were read
    double readingSeconds = 0;
    double tailSeconds = 0;       // the last track stored to the indexing's done state
    double finishedTailSeconds = 0; // the last track stored to finished, before the artwork warm
};

// Only the monitor's part of the support table: the run measures what following it costs.
const SupportHooks& monitorOnlyHooks()
{
    static const SupportHooks table = [] {
        const SupportHooks& all = KavroSupport::hooks();
        SupportHooks h;
        h.noteIndexingProgress = all.noteIndexingProgress;
        h.noteArtworkWarmProgress = all.noteArtworkWarmProgress;
        h.noteLiveBrowseRefresh = all.noteLiveBrowseRefresh;
        h.makeIndexPerfPanel = all.makeIndexPerfPanel;
        return h;
    }();
    return table;
}

// The support flavour for one run, with or without the monitor and its artwork-cache hooks.
struct SupportFlavour {
    explicit SupportFlavour(bool monitored)
    {
        KavroAppStorage::setApplicationIdentifier(QString::fromUtf16(KavroAppStorage::supportBundleIdentifier));
        if (!monitored)
            return;
        static std::function<void(const QString&)> begin;
        static std::function<void(const QString&, double, bool, bool)> end;
        if (!IndexArtworkPerfMonitor::shared().hooksInstalled()) {
            IndexArtworkPerfMonitor::shared().installHooksIfNeeded();
            begin = ArtworkCachePerfHooks::onBeginEnsureCached;
            end = ArtworkCachePerfHooks::onEndEnsureCached;
        }
        ArtworkCachePerfHooks::onBeginEnsureCached = begin;
        ArtworkCachePerfHooks::onEndEnsureCached = end;
        SupportHooksTable::install(&monitorOnlyHooks());
    }
    ~SupportFlavour()
    {
        SupportHooksTable::install(nullptr);
        ArtworkCachePerfHooks::onBeginEnsureCached = nullptr;
        ArtworkCachePerfHooks::onEndEnsureCached = nullptr;
        KavroAppStorage::setApplicationIdentifier({});
    }
};

// One add through the model and the coordinator into a fresh library under dataRoot, with the
// window up.
UiRun uiRun(const QString& dataRoot, const QString& folder, int count)
{
    KavroAppStorage::setDataRootOverride(dataRoot);
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    // Unset after everything below is gone, before the store is.
    const struct Unset {
        ~Unset() { SettingsStore::setStandard(nullptr); }
    } unset;
    settings.setBool(QStringLiteral("firstLibraryFolderImportChoiceRecorded"), true);
    double uiRate = 0;
    double blockMaxMs = 0;
    double readingBlockMaxMs = 0;
    LibraryModel model;
    StillSources sources;
    BenchRootWindow::Window shown(model, settings, sources);
    QMainWindow& window = shown.window;
    model.bootstrapCore();
    if (!model.isLibraryCoreReady()) {
        std::fprintf(stderr, "library not ready: %s\n", qPrintable(model.lastError().value_or(QString())));
        return {};
    }
    model.setStartupPhase(LibraryModel::StartupPhase::ready);
    model.loadBrowseContentFromDatabase();
    window.show();
    QCoreApplication::processEvents();
    // A user's add comes after start-up has settled (the folder dialog alone takes seconds): its
    // first-screen prefetch is over by then and does not run beside the scan.
    waitWhile([&] { return !model.firstScreenPrefetchCompleted(); }, QDeadlineTimer(60000));

    // The main loop's heartbeat: a 1 ms timer, so a long gap is a blocked turn. Not a zero timer,
    // and the loop waits for events: a spinning main thread takes a core from the indexer's
    // readers, which the window's idle loop does not.
    // Each slow turn keeps the main thread's own CPU time in it: a turn far longer than its CPU
    // time waited (a lock, the disk) or was preempted on a loaded machine.
    struct SlowTurn {
        double ms;
        double cpuMs;
        double waitMs; // runnable, queued for a core
        double atMs;
        IndexingPhase phase;
    };
    double beatCpuMs = 0;
    double beatWaitMs = 0;
    const auto mainThreadWaitMs = [] { return BenchThreadTimes::read(QStringLiteral("/proc/thread-self/schedstat")).waitMs; };
    QList<SlowTurn> slowest;
    QElapsedTimer sinceAdd;
    QElapsedTimer beat;
    bool reading = false;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        if (reading) {
            const double gap = beat.nsecsElapsed() / 1e6;
            blockMaxMs = std::max(blockMaxMs, gap);
            // The turn that ends a phase shows the next one: the reading turns leave it reading.
            if (model.indexing.progress().phase == IndexingPhase::readingMetadata)
                readingBlockMaxMs = std::max(readingBlockMaxMs, gap);
            slowest.append({gap, BenchTiming::threadCpuMs() - beatCpuMs, mainThreadWaitMs() - beatWaitMs,
                            sinceAdd.nsecsElapsed() / 1e6 - gap, model.indexing.progress().phase});
            std::sort(slowest.begin(), slowest.end(), [](const SlowTurn& a, const SlowTurn& b) { return a.ms > b.ms; });
            if (slowest.size() > 5)
                slowest.removeLast();
        }
        beat.restart();
        beatCpuMs = BenchTiming::threadCpuMs();
        beatWaitMs = mainThreadWaitMs();
        if (reading)
            BenchSlowEventStacks::heartbeat(); // a gap outside any event (the add itself) is sampled too
    });
    heartbeat.start();
    beat.start();
    beatCpuMs = BenchTiming::threadCpuMs();
    beatWaitMs = mainThreadWaitMs();

    bool done = false;
    QElapsedTimer timer;
    timer.start();
    reading = true;
    auto* timing = static_cast<BenchTiming::TimingApplication*>(QCoreApplication::instance());
    timing->measuring = true;
    sinceAdd.start();
    BenchSlowEventStacks::heartbeat();
    // Where the time goes: each phase of the run and when it began, on stderr.
    QList<std::pair<IndexingPhase, double>> phases;
    // Where the CPU goes while the files are read, thread by thread (threads that ended meanwhile,
    // the live refresh's reads among them, only in the process's total).
    QMap<QString, BenchThreadTimes::Times> readingCpu;
    double readingProcessCpuMs = 0;
    double readingFromS = 0;
    QObject::connect(&model.indexing, &IndexingCoordinator::progressChanged, [&] {
        const IndexingPhase phase = model.indexing.progress().phase;
        if (reading && (phases.isEmpty() || phases.last().first != phase)) {
            if (phase == IndexingPhase::readingMetadata) {
                readingCpu = BenchThreadTimes::byName();
                readingProcessCpuMs = BenchTiming::processCpuMs();
                readingFromS = BenchTiming::monotonicMs() / 1e3;
            } else if (!phases.isEmpty() && phases.last().first == IndexingPhase::readingMetadata) {
                double accounted = 0;
                for (auto it = readingCpu.cbegin(); it != readingCpu.cend(); ++it)
                    accounted -= it->runMs;
                for (const BenchThreadTimes::Times& times : BenchThreadTimes::byName())
                    accounted += times.runMs;
                std::fprintf(stderr, "cpu/wait ms while reading (%.3f to %.3f): %s, ended threads %.0f\n", readingFromS,
                             BenchTiming::monotonicMs() / 1e3, qPrintable(BenchThreadTimes::since(readingCpu)),
                             BenchTiming::processCpuMs() - readingProcessCpuMs - accounted);
            }
            phases.append({phase, timer.nsecsElapsed() / 1e6});
        }
    });
    // The grid grows while the files are read: each album list applied in that phase is a live refresh.
    int liveRefreshes = 0;
    QObject::connect(&model, &LibraryModel::albumsChanged, [&] {
        if (reading && model.indexing.progress().phase == IndexingPhase::readingMetadata)
            ++liveRefreshes;
    });
    model.addLibraryFolder(folder, [&] { done = true; });
    QDeadlineTimer deadline(600000);
    // Timed to the end of indexing; the artwork warm after it is not the indexer's work.
    while ((!done || model.indexing.isIndexing()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    const double seconds = timer.nsecsElapsed() / 1e9;
    reading = false;
    BenchSlowEventStacks::stopHeartbeat();
    timing->measuring = false;
    // The indexer's own work ends where the run first reports finished; the browse reload follows.
    double indexerSeconds = seconds;
    for (const auto& [phase, atMs] : phases) {
        if (phase == IndexingPhase::finished) {
            indexerSeconds = atMs / 1e3;
            break;
        }
    }
    const qint64 indexed = model.indexing.indexedFileCount().value_or(0);
    if (indexed != count)
        std::fprintf(stderr, "through the model: indexed %lld of %d files (%s)\n", indexed, count,
                     qPrintable(model.lastError().value_or(QString())));
    uiRate = indexed / indexerSeconds;
    heartbeat.stop();
    // The artwork warm after the run works on its own pool: let it end, so it takes no CPU from the
    // next round.
    waitWhile([&] { return model.indexing.isWarmingArtwork(); }, deadline);
    const double doneMs = timer.nsecsElapsed() / 1e6;
    model.cancelLibraryIndexing();
    for (const auto& [phase, atMs] : phases)
        std::fprintf(stderr, "phase: %s from %.0f ms\n", qPrintable(toText(phase)), atMs);
    std::fprintf(stderr, "phase: done at %.0f ms\n", seconds * 1e3);
    for (const SlowTurn& turn : slowest)
        std::fprintf(stderr, "slow turn: %.1f ms (%.1f ms on the CPU, %.1f ms waiting for one) at %.0f ms, left in %s\n",
                     turn.ms, turn.cpuMs, turn.waitMs, turn.atMs, qPrintable(toText(turn.phase)));
    QThreadPool::globalInstance()->waitForDone();
    double readingSeconds = 0;
    for (qsizetype i = 0; i < phases.size(); ++i)
        if (phases[i].first == IndexingPhase::readingMetadata)
            readingSeconds += ((i + 1 < phases.size() ? phases[i + 1].second : seconds * 1e3) - phases[i].second) / 1e3;
    std::fprintf(stderr, "live refreshes while reading: %d over %.1f s\n", liveRefreshes, readingSeconds);
    // The last track is stored where the reading phase ends.
    double lastStoredMs = 0;
    for (qsizetype i = 0; i + 1 < phases.size(); ++i)
        if (phases[i].first == IndexingPhase::readingMetadata)
            lastStoredMs = phases[i + 1].second;
    const double tailSeconds = lastStoredMs > 0 ? (doneMs - lastStoredMs) / 1e3 : 0;
    const double finishedTailSeconds = lastStoredMs > 0 ? seconds - lastStoredMs / 1e3 : 0;
    std::fprintf(stderr, "tail: %.2f s from the last track stored to done, %.2f s to finished\n", tailSeconds,
                 finishedTailSeconds);
    return {uiRate, indexed / seconds, blockMaxMs, readingBlockMaxMs, liveRefreshes, readingSeconds, tailSeconds,
            finishedTailSeconds};
}

// The child of the 100,000-file scan: one add with the window up, to the end of its follow-up work.
int scanMemoryRun(const QString& dataRoot, const QString& folder)
{
    KavroAppStorage::setDataRootOverride(dataRoot);
    InMemorySettingsStore settings;
    SettingsStore::setStandard(&settings);
    settings.setBool(QStringLiteral("firstLibraryFolderImportChoiceRecorded"), true);
    int result = 0;
    {
        LibraryModel model;
        StillSources sources;
        BenchRootWindow::Window shown(model, settings, sources);
        model.bootstrapCore();
        model.setStartupPhase(LibraryModel::StartupPhase::ready);
        model.loadBrowseContentFromDatabase();
        shown.window.show();
        bool done = false;
        QElapsedTimer timer;
        timer.start();
        // Where the memory goes: each change of 16 MB with the phase it came in, on stderr.
        double lastRssMb = BenchSeed::statusMegabytes("VmRSS");
        QTimer rssSampler;
        QObject::connect(&rssSampler, &QTimer::timeout, [&] {
            const double rssMb = BenchSeed::statusMegabytes("VmRSS");
            if (std::abs(rssMb - lastRssMb) < 16)
                return;
            std::fprintf(stderr, "rss: %.0f MB at %.1f s in %s%s\n", rssMb, timer.nsecsElapsed() / 1e9,
                         qPrintable(toText(model.indexing.progress().phase)),
                         model.indexing.isWarmingArtwork() ? " (warming artwork)" : "");
            lastRssMb = rssMb;
        });
        rssSampler.start(100);
        model.addLibraryFolder(folder, [&] { done = true; });
        QDeadlineTimer deadline(1800000);
        waitWhile([&] { return !done || model.indexing.isIndexing() || model.indexing.isWarmingArtwork()
                            || model.albumFolderConsensusPendingScope.has_value(); },
                  deadline);
        // The freed memory goes back on a worker after the last of that work: let it run.
        QDeadlineTimer settle(2000);
        waitWhile([&] { return !settle.hasExpired(); }, deadline);
        std::fprintf(stderr, "100k scan: %lld files indexed, %lld albums, %.0f s to settled\n",
                     static_cast<long long>(model.indexing.indexedFileCount().value_or(0)),
                     static_cast<long long>(model.albums().size()), timer.nsecsElapsed() / 1e9);
        if (deadline.hasExpired())
            result = 1;
#if defined(__GLIBC__)
        const struct mallinfo2 heap = mallinfo2();
        std::fprintf(stderr, "100k heap: %.0f MB in use, %.0f MB free in the arenas, %.0f MB in large blocks\n",
                     heap.uordblks / 1048576.0, heap.fordblks / 1048576.0, heap.hblkhd / 1048576.0);
#endif
        const double settledMb = BenchSeed::statusMegabytes("VmRSS");
        ProcessMemory::returnFreedMemory();
        std::fprintf(stderr, "100k settled: %.0f MB, %.0f MB after one more trim (%.0f MB of it anonymous, %.0f of files)\n",
                     settledMb, BenchSeed::statusMegabytes("VmRSS"), BenchSeed::statusMegabytes("RssAnon"),
                     BenchSeed::statusMegabytes("RssFile"));
        std::printf("first_scan_peak_rss_mb_100k: %.0f\n", BenchSeed::statusMegabytes("VmHWM"));
        std::printf("settled_rss_mb_100k: %.0f\n", settledMb);
        std::fflush(stdout);
    }
    SettingsStore::setStandard(nullptr);
    return result;
}

int largeScanMemory(const QString& scratch, int largeCount)
{
    const QString folder = scratch + QStringLiteral("/Large");
    if (!BenchSeed::makeTaggedFolder(folder, largeCount)) {
        std::fprintf(stderr, "could not make the %d files\n", largeCount);
        return 1;
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--scan-memory"), scratch + QStringLiteral("/large-app"), folder});
    child.waitForFinished(-1);
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Times each event it hands out, so KAVRO_BENCH_SLOW_EVENT_MS and its stacks show where a
    // block of the window runs come from.
    BenchTiming::TimingApplication app(argc, argv);
    OverlayScrollbarStyle::install(); // the application's bars, not the stock style's the window never shows
    if (argc > 3 && QByteArray(argv[1]) == "--scan-memory")
        return scanMemoryRun(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20000;
    const int rounds = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 5;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString folder = dir.filePath(QStringLiteral("Music"));
    if (!BenchSeed::makeTaggedFolder(folder, count)) {
        std::fprintf(stderr, "could not make the files with ffmpeg and mutagen\n");
        return 1;
    }
    // Warm the tag libraries and the page cache the same way for both kinds of run.
    bareIndexerFilesPerSecond(dir.filePath(QStringLiteral("warm.sqlite")), folder, count);

    // Bare and window runs alternate, so a slow spell of the machine meets both; the medians are
    // compared, over five rounds so that one slow spell does not set a median. The main thread's
    // longest block is the median of the rounds' longest, and the worst of them follows.
    QList<double> bareRates, uiRates, runRates, blockMaxima, readingBlockMaxima, liveRefreshes, readingSeconds, tails, finishedTails;
    QList<double> unmonitoredRates, monitoredRates;
    // Each run starts with the writes of the one before it on disk: the kernel's writeback would
    // otherwise take the cores from whichever run follows a heavy writer.
    for (int round = 0; round < rounds; ++round) {
        const QString name = QString::number(round);
        ::sync();
        bareRates.append(bareIndexerFilesPerSecond(dir.filePath(QStringLiteral("bare%1.sqlite").arg(name)), folder, count));
        ::sync();
        const UiRun run = uiRun(dir.filePath(QStringLiteral("app") + name), folder, count);
        uiRates.append(run.filesPerSecond);
        runRates.append(run.runFilesPerSecond);
        std::fprintf(stderr, "round %d: bare %.0f files/s, window %.0f files/s (%.0f with the reload)\n", round + 1,
                     bareRates.last(), run.filesPerSecond, run.runFilesPerSecond);
        blockMaxima.append(run.blockMaxMs);
        readingBlockMaxima.append(run.readingBlockMaxMs);
        liveRefreshes.append(run.liveRefreshes);
        readingSeconds.append(run.readingSeconds);
        tails.append(run.tailSeconds);
        finishedTails.append(run.finishedTailSeconds);
        for (const bool monitored : {false, true}) {
            ::sync();
            const SupportFlavour flavour(monitored);
            const UiRun support = uiRun(dir.filePath(QStringLiteral("support%1%2").arg(name).arg(int(monitored))), folder, count);
            (monitored ? monitoredRates : unmonitoredRates).append(support.filesPerSecond);
        }
        std::fprintf(stderr, "round %d: Kavro Support %.0f files/s, followed by the monitor %.0f files/s\n", round + 1,
                     unmonitoredRates.last(), monitoredRates.last());
    }
    const double bareRate = median(bareRates);
    const double uiRate = median(uiRates);

    std::printf("bare_indexer_files_per_s: %.0f\n", bareRate);
    std::printf("ui_files_per_s: %.0f\n", uiRate);
    std::printf("ui_to_bare_indexer_ratio: %.3f\n", uiRate / bareRate);
    std::printf("ui_run_files_per_s: %.0f\n", median(runRates));
    std::printf("ui_run_to_bare_indexer_ratio: %.3f\n", median(runRates) / bareRate);
    std::printf("main_thread_block_max_ms: %.1f\n", median(blockMaxima));
    std::printf("main_thread_block_worst_ms: %.1f\n", *std::max_element(blockMaxima.cbegin(), blockMaxima.cend()));
    std::printf("main_thread_block_max_reading_ms: %.1f\n", median(readingBlockMaxima));
    std::printf("reading_seconds: %.1f\n", median(readingSeconds));
    std::printf("live_refreshes_while_reading: %.0f\n", median(liveRefreshes));
    std::printf("scan_tail_after_last_track_s: %.2f\n", median(tails));
    std::printf("scan_tail_to_finished_s: %.2f\n", median(finishedTails));
    std::printf("perf_monitor_indexing_ratio: %.3f\n", median(monitoredRates) / median(unmonitoredRates));
    std::fflush(stdout);
    if (qEnvironmentVariableIsSet("KAVRO_BENCH_SKIP_100K"))
        return 0;
    return largeScanMemory(dir.path(), argc > 3 ? std::max(1, QString::fromLocal8Bit(argv[3]).toInt()) : 100000);
}
