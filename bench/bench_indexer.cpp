// Times the folder indexer against the tag reads it is made of:
//   bench_indexer [files]   (default 5000)
// Makes a folder of small, fully tagged MP3, FLAC and M4A files (tools/make-tag-fixtures.py
// --library) under a temporary folder, indexes it into a fresh library, then reads the same files'
// tags with six threads and nothing else. Prints one "name: value" line per figure.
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
#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#include "BenchSeed.h"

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

    double indexerRate = 0;
    double indexerCpuMs = 0;
    {
        const auto database = LibraryDatabase::open(dir.filePath(QStringLiteral("library.sqlite")));
        const auto repository = std::make_shared<LibraryRepository>(database);
        const qint64 folderId = repository->insertLibraryFolder(folder, FolderAccessToken::create(folder).encoded(), QStringLiteral("Music"));
        LibraryIndexer indexer(repository);
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = processCpuMilliseconds();
        QFuture<IndexingResult> run = indexer.indexFolder(folder, folderId);
        run.waitForFinished();
        indexerCpuMs = processCpuMilliseconds() - cpuBefore;
        const IndexingResult result = run.result();
        indexerRate = result.discoveredCount / (timer.nsecsElapsed() / 1e9);
        if (result.indexedCount != count || result.failedCount() != 0) {
            std::fprintf(stderr, "indexed %d of %d files, %d failures\n", result.indexedCount, count, result.failedCount());
            return 1;
        }
    }
    const double bareRate = bareReadFilesPerSecond(files);

    std::printf("indexer_files_per_s: %.0f\n", indexerRate);
    std::printf("bare_read_files_per_s: %.0f\n", bareRate);
    std::printf("indexer_to_bare_ratio: %.2f\n", indexerRate / bareRate);
    std::printf("indexer_cpu_ms_per_file: %.3f\n", indexerCpuMs / count);
    std::printf("indexer_peak_rss_mb: %.1f\n", BenchSeed::peakRssMegabytes());
    std::printf("consensus_peak_rss_mb_80k_equiv: %.1f\n",
                consensusPeakMegabytesAt80k(dir.filePath(QStringLiteral("library.sqlite")), folder, count));
    return 0;
}
