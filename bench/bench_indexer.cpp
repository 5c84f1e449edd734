// Times the folder indexer against the tag reads it is made of:
//   bench_indexer [files] [idle|hog|rescan|taglib ...]   (default 5000 files, every case)
// Makes a folder of small, fully tagged MP3, FLAC and M4A files (tools/make-tag-fixtures.py
// --library) under a temporary folder, then:
// - idle: indexes it into a fresh library, three rounds, the median taken (indexer_files_per_s,
//   indexer_cpu_ms_per_file);
// - hog: the same first scan beside a nice-0 spinning child on the bench's own cores, as any other
//   program the user runs, alternating with the idle rounds (index_beside_hog_to_idle_ratio, the
//   median hog time over the median idle time; goal <= 1.3);
// - rescan: indexes the unchanged folder again into the first library (rescan_unchanged_s);
// - taglib: reads every file with TagLib alone on one thread, nothing of ours (taglib_cpu_ms_per_file,
//   and indexer_to_taglib_cpu_ratio, the median of each idle round's ratio to the read right after it;
//   goal <= 2.5);
// then reads the same files' merged tags with six threads and nothing else. Prints one
// "name: value" line per figure, each with the size it was taken at; each round's time goes to stderr.
#include "LibraryCore/Support/ProcessStartup.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Indexing/LibraryIndexer.h"
#include "LibraryCore/Indexing/LibraryScanner.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Tags/AudioMetadataReader.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <sys/wait.h>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "BenchSeed.h"
#include "BenchThreadTimes.h"

using namespace kavro;

namespace {

// Reads every file's merged tags on six threads; returns files per second.
double bareReadFilesPerSecond(const QStringList& files)
{
    std::atomic<qsizetype> next{0};
    std::atomic<int> failures{0};
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> workers;
    for (int t = 0; t < LibraryIndexer::metadataConcurrency; ++t) {
        workers.emplace_back([&] {
            for (qsizetype i = next++; i < files.size(); i = next++) {
                try {
                    AudioMetadataReader::readMergedWithPathInference(files[i]);
                } catch (const std::exception&) {
                    ++failures;
                }
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    if (failures > 0)
        std::fprintf(stderr, "%d files failed to read\n", failures.load());
    return files.size() / (timer.nsecsElapsed() / 1e9);
}

// CPU time of the whole process (every thread) so far, in milliseconds.
double processCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double threadCpuMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// A bare TagLib read of every file on this thread (the file, its audio properties and its property
// map), nothing of ours: its CPU milliseconds per file.
double tagLibCpuMsPerFile(const QStringList& files)
{
    const double before = threadCpuMilliseconds();
    qsizetype keys = 0;
    for (const QString& path : files) {
        const TagLib::FileRef file(QFile::encodeName(path).constData());
        if (!file.isNull() && file.file())
            keys += file.file()->properties().size();
    }
    if (keys == 0)
        std::fprintf(stderr, "TagLib read no tags\n");
    return (threadCpuMilliseconds() - before) / files.size();
}

// Another program on the bench's own cores: a child that spins at the bench's nice value on its
// affinity until it is killed, as "stress-ng --cpu 1" pinned there.
class CpuHog {
public:
    CpuHog()
        : m_child(::fork())
    {
        if (m_child == 0) {
            volatile unsigned long spin = 0;
            for (;;)
                spin = spin + 1;
        }
    }
    ~CpuHog()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
    }
    CpuHog(const CpuHog&) = delete;
    CpuHog& operator=(const CpuHog&) = delete;
    bool running() const { return m_child > 0; }
    BenchThreadTimes::Times times() const
    {
        return BenchThreadTimes::read(QStringLiteral("/proc/%1/schedstat").arg(m_child));
    }

private:
    const pid_t m_child;
};

void removeLibrary(const QString& path)
{
    for (const char* suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

struct ScanTiming {
    double seconds = 0;
    double cpuMs = 0;
    QString threads; // each thread's CPU and wait for a core, in ms
};

// One scan of the folder into the library at databasePath (a new one, or one that holds it).
std::optional<ScanTiming> scan(const QString& databasePath, const QString& folder, int count)
{
    const auto database = LibraryDatabase::open(databasePath);
    const auto repository = std::make_shared<LibraryRepository>(database);
    const QList<LibraryFolderRoot> folders = repository->allLibraryFolders();
    const qint64 folderId = folders.isEmpty()
        ? repository->insertLibraryFolder(folder, FolderAccessToken::create(folder).encoded(), QStringLiteral("Music"))
        : folders.first().id;
    LibraryIndexer indexer(repository);
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = processCpuMilliseconds();
    const QMap<QString, BenchThreadTimes::Times> threadsBefore = BenchThreadTimes::byName();
    QFuture<IndexingResult> run = indexer.indexFolder(folder, folderId);
    run.waitForFinished();
    ScanTiming timing{timer.nsecsElapsed() / 1e9, processCpuMilliseconds() - cpuBefore, BenchThreadTimes::since(threadsBefore)};
    const IndexingResult result = run.result();
    if (result.indexedCount != count || result.failedCount() != 0) {
        std::fprintf(stderr, "indexed %d of %d files, %d failures\n", result.indexedCount, count, result.failedCount());
        return std::nullopt;
    }
    return timing;
}

// What album-folder consensus over the whole indexed folder adds to the resident memory at its
// peak, per track, scaled to an 80,000-track folder (the size that defers it to the caller).
double consensusPeakMegabytesAt80k(const QString& databasePath, const QString& folder, int trackCount)
{
    const auto database = LibraryDatabase::open(databasePath);
    LibraryRepository repository(database);
    const std::optional<qint64> folderId = repository.allLibraryFolders().value(0).id;
    const double before = BenchSeed::statusMegabytes("VmRSS");
    const double fileBefore = BenchSeed::statusMegabytes("RssFile");
    if (!BenchSeed::resetPeakRss())
        return -1;
    repository.reconcileAlbumFolderMetadataConsensus(folder, folderId);
    // Pages of the memory-mapped database count as resident, yet they are the system's file cache,
    // not the consensus's memory: what the map took in is taken out.
    const double mapped = BenchSeed::statusMegabytes("RssFile") - fileBefore;
    return (BenchSeed::statusMegabytes("VmHWM") - before - mapped) / trackCount * 80000.0;
}

} // namespace

int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString folder = dir.filePath(QStringLiteral("Music"));
    if (!BenchSeed::makeTaggedFolder(folder, count)) {
        std::fprintf(stderr, "could not make the files with ffmpeg and mutagen\n");
        return 1;
    }
    const QStringList files = LibraryScanner::collectAudioFileURLs(folder);
    bareReadFilesPerSecond(files.mid(0, 60)); // load the tag libraries and vocabularies before either timing
    QStringList cases;
    for (int i = 2; i < argc; ++i)
        cases.append(QString::fromLocal8Bit(argv[i]));
    const auto wanted = [&](const char* name) { return cases.isEmpty() || cases.contains(QLatin1String(name)); };
    const QString firstLibrary = dir.filePath(QStringLiteral("library.sqlite"));

    // Idle and hog rounds alternate, so a spell of other work on the machine lands on both.
    const bool hog = wanted("hog");
    const bool idle = hog || wanted("idle") || wanted("rescan") || wanted("taglib") || cases.isEmpty();
    QList<double> idleSeconds;
    QList<double> idleCpuMs;
    QList<double> hogSeconds;
    QList<double> tagLibCpuMs;
    QList<double> cpuRatios;
    constexpr int kRounds = 3;
    for (int round = 0; round < kRounds && idle; ++round) {
        const QString idlePath = round == 0 ? firstLibrary : dir.filePath(QStringLiteral("idle-%1.sqlite").arg(round));
        const std::optional<ScanTiming> alone = scan(idlePath, folder, count);
        if (!alone)
            return 1;
        if (round > 0)
            removeLibrary(idlePath);
        idleSeconds.append(alone->seconds);
        idleCpuMs.append(alone->cpuMs);
        std::fprintf(stderr, "idle round %d: %d files in %.2f s, %.3f CPU ms per file; run/wait ms %s\n", round + 1, count,
                     alone->seconds, alone->cpuMs / count, qPrintable(alone->threads));
        // Right after the scan it is compared with, so a spell of other work lands on both.
        if (wanted("taglib")) {
            tagLibCpuMs.append(tagLibCpuMsPerFile(files));
            cpuRatios.append(alone->cpuMs / count / tagLibCpuMs.last());
            std::fprintf(stderr, "taglib round %d: %.3f CPU ms per file, the indexer %.2f times that\n", round + 1,
                         tagLibCpuMs.last(), cpuRatios.last());
        }
        if (!hog)
            continue;
        const QString hogPath = dir.filePath(QStringLiteral("hog-%1.sqlite").arg(round));
        std::optional<ScanTiming> beside;
        BenchThreadTimes::Times hogTimes;
        {
            const CpuHog spinner;
            if (!spinner.running())
                return 1;
            const BenchThreadTimes::Times hogBefore = spinner.times();
            beside = scan(hogPath, folder, count);
            hogTimes = spinner.times();
            hogTimes.runMs -= hogBefore.runMs;
            hogTimes.waitMs -= hogBefore.waitMs;
        }
        removeLibrary(hogPath);
        if (!beside)
            return 1;
        hogSeconds.append(beside->seconds);
        std::fprintf(stderr, "hog round %d: %d files in %.2f s beside a spinning child, %.3f CPU ms per file; run/wait ms %s, "
                     "the child %.0f/%.0f\n", round + 1, count, beside->seconds, beside->cpuMs / count, qPrintable(beside->threads),
                     hogTimes.runMs, hogTimes.waitMs);
    }
    if (idle) {
        std::printf("indexer_files_per_s: %.0f (%d files, first scan, idle)\n", count / median(idleSeconds), count);
        std::printf("indexer_cpu_ms_per_file: %.3f (%d files, first scan, idle)\n", median(idleCpuMs) / count, count);
    }
    if (hog) {
        std::printf("index_beside_hog_s: %.2f (%d files, first scan beside a spinning child)\n", median(hogSeconds), count);
        std::printf("index_beside_hog_to_idle_ratio: %.2f (%d files, first scan)\n", median(hogSeconds) / median(idleSeconds), count);
    }
    if (wanted("rescan")) {
        QList<double> rescans;
        for (int round = 0; round < kRounds; ++round) {
            const std::optional<ScanTiming> again = scan(firstLibrary, folder, count);
            if (!again)
                return 1;
            rescans.append(again->seconds);
            std::fprintf(stderr, "rescan round %d: %d unchanged files in %.2f s\n", round + 1, count, again->seconds);
        }
        std::printf("rescan_unchanged_s: %.2f (%d files, every file unchanged)\n", median(rescans), count);
    }
    if (wanted("taglib")) {
        std::printf("taglib_cpu_ms_per_file: %.3f (%d files, one thread)\n", median(tagLibCpuMs), count);
        std::printf("indexer_to_taglib_cpu_ratio: %.2f (%d files, the median of each round's ratio)\n", median(cpuRatios), count);
    }
    if (cases.isEmpty()) {
        const double bareRate = bareReadFilesPerSecond(files);
        std::printf("bare_read_files_per_s: %.0f\n", bareRate);
        std::printf("indexer_to_bare_ratio: %.2f\n", count / median(idleSeconds) / bareRate);
    }
    std::printf("indexer_peak_rss_mb: %.1f\n", BenchSeed::peakRssMegabytes());
    if (idle)
        std::printf("consensus_peak_rss_mb_80k_equiv: %.1f\n", consensusPeakMegabytesAt80k(firstLibrary, folder, count));
    return 0;
}
