#include "LibraryCore/Indexing/LibraryIndexer.h"

#include "LibraryCore/Indexing/EarlierFolderReadings.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"

#include "LibraryCore/Indexing/IndexedTrackRecord.h"
#include "LibraryCore/Indexing/RunFolderIds.h"
#include "LibraryCore/Support/BackgroundThreadPriority.h"
#include "LibraryCore/Support/DateText.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <variant>
#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QPromise>

#include "LibraryCore/Tags/ArtworkExtractor.h"
#include "LibraryCore/Indexing/FormatPolicy.h"
#include "LibraryCore/Support/LibraryIOStressHooks.h"
#include "LibraryCore/Support/ProcessMemory.h"
#include "LibraryCore/Indexing/LibraryScanner.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Tags/AudioMetadataReader.h"
#include "LibraryCore/Tags/EmbeddedTagPayload.h"

namespace kavro {

static_assert(LibraryIndexer::batchSize == FormatPolicy::indexBatchSize);
static_assert(LibraryIndexer::metadataConcurrency == FormatPolicy::indexMetadataConcurrency);

constexpr int kTrimStrideFiles = 16384;
// Finished reads the run's worker takes at a time: the stride of its progress reports.
constexpr size_t kResultsPerWake = 64;

namespace {

// A file read: its record, and its fingerprint as the reader found it when it read the file.
struct ReadTrack {
    TrackRecord record;
    EmbeddedFileFingerprint file;
};

// The outcome of reading one file.
using MetadataReadResult = std::variant<ReadTrack, IndexingReadFailure>;

QString errorMessage(const std::exception& error)
{
    if (const auto* ours = dynamic_cast<const Error*>(&error))
        return ours->description();
    return QString::fromLocal8Bit(error.what());
}

// The tag reads of one run: W reader loops on the reader pool take the files in list order, one
// read at a time each, so at most W reads are in flight; their results queue up in finishing order
// for the run's worker, which takes them a stride at a time: woken for every read, it was switched to
// and from hundreds of times a second, and its readers with it. A loop starts its next read as soon
// as its last one finished, so reads go on while the worker writes a batch; it pauses while two
// batches' worth of results wait unhandled, which bounds what a slow write can pile up. Leaving the
// scope (a finished run, an error, a cancellation) stops the loops after their current read and
// waits for them, so no read outlives its run.
class ReadGroup {
public:
    ReadGroup(QThreadPool& pool, const LibraryIndexer::MetadataReader& readMetadata, const QString& libraryFolder,
              const QStringList& files, RunFolderIds folderIds, int width, bool oneCoreEach,
              std::function<bool()> isCancelled)
        : m_state(std::make_shared<State>())
    {
        m_state->isCancelled = std::move(isCancelled);
        m_state->libraryFolder = libraryFolder;
        m_state->files = files;
        m_state->readMetadata = readMetadata;
        m_state->folderIds = std::move(folderIds);
        m_state->activeLoops = width;
        for (int i = 0; i < width; ++i)
            pool.start([state = m_state, core = oneCoreEach ? std::optional<int>(i) : std::nullopt] { readLoop(*state, core); });
    }
    ReadGroup(const ReadGroup&) = delete;
    ReadGroup& operator=(const ReadGroup&) = delete;
    ~ReadGroup() { cancelAndWait(); }

    // Blocks until at least `wanted` reads have finished (no more than remain to finish), or one has
    // and the run is cancelled, then moves every finished result into `into` (empty), in finishing
    // order.
    void takeFinished(std::deque<MetadataReadResult>& into, size_t wanted)
    {
        std::unique_lock lock(m_state->mutex);
        m_state->writerWants = std::max<size_t>(wanted, 1);
        m_state->resultsReady.wait(lock, [&] {
            return m_state->finished.size() >= m_state->writerWants || (!m_state->finished.empty() && m_state->isCancelled());
        });
        m_state->writerWants = 0;
        into.swap(m_state->finished);
        const bool readersWait = m_state->readersWaiting > 0;
        lock.unlock();
        if (readersWait)
            m_state->roomFree.notify_all();
    }

    void cancelAndWait()
    {
        std::unique_lock lock(m_state->mutex);
        m_state->cancelled = true;
        m_state->roomFree.notify_all();
        m_state->loopsDone.wait(lock, [&] { return m_state->activeLoops == 0; });
        m_state->finished.clear();
    }

private:
    static constexpr size_t kMaxUnhandled = 2 * LibraryIndexer::batchSize;

    struct State {
        QString libraryFolder;
        QStringList files;
        LibraryIndexer::MetadataReader readMetadata;
        RunFolderIds folderIds;
        std::function<bool()> isCancelled; // the run's; a cancelled run's worker is woken at the next read
        std::mutex mutex;
        std::condition_variable resultsReady; // the worker waits here
        std::condition_variable roomFree;     // readers wait here
        std::condition_variable loopsDone;
        qsizetype nextFile = 0;                  // guarded by mutex
        int activeLoops = 0;                     // guarded by mutex
        int readersWaiting = 0;                  // guarded by mutex
        size_t writerWants = 0;                  // guarded by mutex; 0 while the worker is not waiting
        bool cancelled = false;                  // guarded by mutex
        std::deque<MetadataReadResult> finished; // guarded by mutex
        // The readers look for cover files beside each file: each folder is listed once per run.
        ArtworkExtractor::CoverFolderCache covers;
    };

    static void readLoop(State& state, std::optional<int> core)
    {
        std::optional<CurrentThreadCoreBinding> binding;
        if (core)
            binding.emplace(*core);
        // At the process's own priority: below it, any other program took nine tenths of every core
        // it shared with the readers. A long slice, not the window's short one: the window's turns
        // and the writer are picked ahead of a reader whenever they are due, and the readers keep
        // their share of the cores.
        lowerCurrentThreadPriorityBy(0, kThroughputSliceNs);
        const ArtworkExtractor::CoverFolderCacheScope coverScope(state.covers);
        std::unique_lock lock(state.mutex);
        for (;;) {
            ++state.readersWaiting;
            state.roomFree.wait(lock, [&] { return state.cancelled || state.finished.size() < kMaxUnhandled; });
            --state.readersWaiting;
            if (state.cancelled || state.nextFile >= state.files.size())
                break;
            const QString path = state.files.at(state.nextFile++);
            lock.unlock();
            MetadataReadResult result = readOne(state, path);
            lock.lock();
            state.finished.push_back(std::move(result));
            if (state.writerWants != 0 && (state.finished.size() >= state.writerWants || state.isCancelled()))
                state.resultsReady.notify_one();
        }
        if (--state.activeLoops == 0)
            state.loopsDone.notify_all();
    }

    static MetadataReadResult readOne(const State& state, const QString& path)
    {
        try {
            // Taken before the tags: a file changed while it is read gets a fingerprint that its next
            // scan finds stale, never one newer than what was read.
            EmbeddedFileFingerprint file = EmbeddedFileFingerprint::fromFilePath(path);
            const AudioMetadataReader::ReadBundle bundle = state.readMetadata(path, state.libraryFolder);
            applyDelay();
            return ReadTrack{IndexedTrackRecord::fromMergedPathInferenceRead(path, state.folderIds.idFor(path), bundle,
                                                                             state.libraryFolder),
                             std::move(file)};
        } catch (const std::exception& error) {
            applyDelay();
            return IndexingReadFailure{path, errorMessage(error)};
        } catch (...) {
            applyDelay();
            return IndexingReadFailure{path, QStringLiteral("The file could not be read.")};
        }
    }

    // A stress run's extra pause; its own failures do not count against the file.
    static void applyDelay() noexcept
    {
        try {
            LibraryIOStressHooks::applyMetadataReadDelay();
        } catch (...) {
        }
    }

    const std::shared_ptr<State> m_state;
};

} // namespace

LibraryIndexer::LibraryIndexer(std::shared_ptr<LibraryRepository> repository) noexcept
    : LibraryIndexer(std::move(repository), [](const QString& path, const QString& libraryFolder) {
          return AudioMetadataReader::readMergedWithPathInference(path, libraryFolder);
      })
{
}

LibraryIndexer::LibraryIndexer(std::shared_ptr<LibraryRepository> repository, MetadataReader readMetadata, const Clock& clock) noexcept
    : m_repository(std::move(repository)), m_readMetadata(std::move(readMetadata)), m_clock(clock)
{
    m_readerPool.setMaxThreadCount(metadataConcurrency);
    m_readerPool.setObjectName(QStringLiteral("kavro.indexer.readers"));
    m_serialPool.setMaxThreadCount(1);
    m_serialPool.setObjectName(QStringLiteral("kavro.indexer"));
}

LibraryIndexer::~LibraryIndexer()
{
    cancel();
    m_serialPool.waitForDone();
    m_readerPool.waitForDone();
}

void LibraryIndexer::cancel() noexcept
{
    ++m_generation;
}

LibraryIndexer::ProgressHandler LibraryIndexer::progressDeliveredTo(QObject* context, std::function<void(const IndexingProgress&)> sink)
{
    return [context = QPointer<QObject>(context), sink = std::move(sink)](const IndexingProgress& progress) {
        if (QObject* target = context.data())
            QMetaObject::invokeMethod(target, [sink, progress] { sink(progress); }, Qt::QueuedConnection);
    };
}

QFuture<IndexingResult> LibraryIndexer::indexFolder(const QString& folderURL, std::optional<qint64> libraryFolderId,
                                                    ProgressHandler onProgress)
{
    auto promise = std::make_shared<QPromise<IndexingResult>>();
    QFuture<IndexingResult> future = promise->future();
    const quint64 generation = m_generation.load();
    promise->start();
    m_serialPool.start([this, promise, generation, folderURL, libraryFolderId, onProgress = std::move(onProgress)] {
        // The run's own thread writes the batches the readers hand it: at the window's priority it
        // took a third of a core from the turns and the painting helpers the window waits for.
        // The run's own thread keeps the caller's priority and slice, so it gets the core back as
        // soon as a batch is ready: one writer behind as many readers as cores sets the pace.
        const auto isCancelled = [&] { return promise->isCanceled() || m_generation.load() != generation; };
        try {
            if (isCancelled())
                throw IndexingCancelledError();
            promise->addResult(run(folderURL, libraryFolderId, onProgress, isCancelled));
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    });
    return future;
}

IndexingResult LibraryIndexer::run(const QString& folderURL, std::optional<qint64> libraryFolderId,
                                   const ProgressHandler& onProgress, const std::function<bool()>& isCancelled)
{
    const double startedAt = DateText::secondsSinceReferenceDate(m_clock.now());
    const double startedMonotonic = m_clock.monotonicSeconds();
    const auto rate = [&](int completed) {
        return completed / std::max(m_clock.monotonicSeconds() - startedMonotonic, 0.001);
    };
    const auto report = [&](IndexingPhase phase, int completed, int total, double filesPerSecond,
                            std::optional<QString> detail = std::nullopt) {
        if (onProgress)
            onProgress(IndexingProgress{phase, completed, total, filesPerSecond, std::move(detail), startedAt});
    };

    // The folder's one path, as the registry stores it: absolute, symbolic links resolved. Tracks
    // are stored under it and consensus matches them by it, whatever spelling the caller used.
    const QString pathPrefix = LibraryRepository::normalizeLibraryPathPrefix(folderURL);
    report(IndexingPhase::scanningFiles, 0, 0, 0);
    LibraryScanner::FolderScan scan = LibraryScanner::scanFolder(pathPrefix);
    const QStringList& files = scan.audioFiles;
    const int discovered = static_cast<int>(files.size());
    const int unusableNames = static_cast<int>(scan.unusableNames.size());
    if (discovered == 0) {
        report(IndexingPhase::finished, 0, 0, 0);
        IndexingResult result;
        result.discoveredCount = unusableNames;
        result.readFailures = std::move(scan.unusableNames);
        return result;
    }

    // A folder renamed inside this one: its songs keep their rows.
    if (libraryFolderId)
        m_repository->followFilesMovedWithinFolder(pathPrefix, files);
    report(IndexingPhase::readingMetadata, 0, discovered, 0);
    int processed = 0;
    qint64 saved = 0;
    QSet<QString> touchedAlbumTitles;
    QList<IndexingReadFailure> readFailures = std::move(scan.unusableNames);
    QList<TrackRecord> batch;
    batch.reserve(batchSize);
    QList<EmbeddedFileFingerprint> batchFiles;
    batchFiles.reserve(batchSize);

    const auto albumsDetail = [&]() -> std::optional<QString> {
        if (touchedAlbumTitles.isEmpty())
            return std::nullopt;
        return QString::number(touchedAlbumTitles.size()) + QStringLiteral(" albums in library");
    };
    // Once the run's finish is sure to be the whole-library pass, each stored batch gets the browse
    // keys that pass would give it, so the finish after the last track rewrites only what changed
    // since; the rows stored before that wait for the next batch.
    QList<qint64> keysPending;
    QList<qint64> keyedAhead;
    std::optional<LibraryRepository::BrowseEntityIds> keysAhead;
    const auto writeBatch = [&](bool giveKeys) {
        // A file unchanged since its row was saved keeps what the library says about it (fixes made
        // in the library, consensus among them), whatever its siblings did: a rescan re-reads only
        // the files that changed.
        // The keys ahead go into the batch's own write: one commit per batch.
        LibraryRepository::BatchWithKeysAhead stored;
        if (giveKeys)
            stored = m_repository->upsertTracksBatchWithKeysAhead(batch, batchFiles, touchedAlbumTitles, keysPending, true);
        else
            stored.written = m_repository->upsertTracksBatch(batch, batchFiles, false, true, true);
        UpsertTracksBatchResult& written = stored.written;
        saved += written.savedCount;
        touchedAlbumTitles.unite(written.touchedAlbumTitles);
        batch.clear(); // keeps its reserved room
        batchFiles.clear();
        keysPending.append(std::move(written.keylessTrackIds));
        if (stored.keysAheadBefore) {
            if (!keysAhead)
                keysAhead = stored.keysAheadBefore;
            keyedAhead.append(keysPending);
            keysPending.clear();
        }
    };
    // A run that ends without its finish (cancelled, failed) leaves its rows without keys, as it
    // would have without keys given ahead: the next run of the folder finishes their albums.
    const auto withdrawKeysAhead = [&] {
        if (!keysAhead)
            return;
        try {
            m_repository->withdrawBrowseKeysAhead(keyedAhead, *keysAhead);
        } catch (...) {
        }
    };

    const bool aligns = m_alignsFolderSpellings;
    const bool deferConsensus = aligns && discovered >= FormatPolicy::deferAlbumFolderConsensusDuringIndexTrackThreshold;
    // Files beyond the folder's rows are taken for new ones: many of them (a first scan) go in
    // without the tracks' secondary indexes, which are built after the last batch.
    std::optional<LibraryRepository::TrackBulkLoad> bulkLoad;
    {
        const auto [inFolder, stored] = m_repository->storedRowsForBulkLoad(libraryFolderId);
        if (LibraryRepository::TrackBulkLoad::pays(discovered - inFolder, stored))
            bulkLoad.emplace(*m_repository);
    }
    try {
        {
            // As many reads as the cores the process may use (six at most): more only queue for them
            // and crowd out the writer they feed. With a read for every core, each keeps to its own:
            // left to place them, the scheduler put the readers and the writer, which wake each
            // other, on one core and left any other program a core to itself, so beside one busy
            // program the scan ran on one core of two. With spare cores it finds them an idle one,
            // and a bound reader could not leave a core another program took.
            const int cores = usableCoreCount();
            const int width = std::min(discovered, LibraryIOStressHooks::effectiveMetadataConcurrency(
                                                       std::min<int>(metadataConcurrency, cores)));
            const bool oneCoreEach = width == cores && cores > 1;
            // The scanner's paths start with the canonical folder path: path inference reads nothing above it.
            // A folder registered inside this one keeps its tracks (a run after a move finds them too).
            RunFolderIds folderIds(pathPrefix, libraryFolderId,
                                   libraryFolderId ? m_repository->allLibraryFolders() : QList<LibraryFolderRoot>{});
            ReadGroup reads(m_readerPool, m_readMetadata, pathPrefix, files, std::move(folderIds), width, oneCoreEach, isCancelled);
            std::deque<MetadataReadResult> ready;
            while (processed < discovered) {
                if (ready.empty())
                    reads.takeFinished(ready, std::min<size_t>(kResultsPerWake, size_t(discovered - processed)));
                MetadataReadResult result = std::move(ready.front());
                ready.pop_front();
                if (isCancelled())
                    throw IndexingCancelledError(); // the read group stops and awaits the rest
                ++processed;
                if (auto* failure = std::get_if<IndexingReadFailure>(&result)) {
                    readFailures.append(std::move(*failure));
                } else {
                    ReadTrack& read = std::get<ReadTrack>(result);
                    batch.append(std::move(read.record));
                    batchFiles.append(std::move(read.file));
                    if (batch.size() >= batchSize) {
                        writeBatch(processed < discovered);
                        report(IndexingPhase::readingMetadata, processed, discovered, rate(processed), albumsDetail());
                    }
                }
                if (processed % 64 == 0 && processed < discovered)
                    report(IndexingPhase::readingMetadata, processed, discovered, rate(processed), albumsDetail());
                // The reads free as much as they keep: at 100,000 files the arenas held half the
                // process free. It goes back as they go, off the main thread.
                if (processed % kTrimStrideFiles == 0)
                    ProcessMemory::returnFreedMemory();
            }
        }
        // The browse finish and the reload after it build on what the reads left.
        ProcessMemory::returnFreedMemory();

        if (!batch.isEmpty())
            writeBatch(false); // the finish gives these their keys
        if (isCancelled())
            throw IndexingCancelledError();
        if (bulkLoad) {
            report(IndexingPhase::finalizingBrowseFacets, discovered, discovered, 0, QStringLiteral("Updating browse index…"));
            bulkLoad->finish();
        }
        // After a cleared index, copies and their sources are tied again as their rows come back.
        m_repository->restoreKeptImportLineage();

        if (!bulkLoad || !deferConsensus)
            report(IndexingPhase::finalizingBrowseFacets, discovered, discovered, 0,
                   deferConsensus ? QStringLiteral("Updating browse index…") : QStringLiteral("Checking folder metadata…"));
        if (aligns && !deferConsensus)
            m_repository->reconcileAlbumFolderMetadataConsensus(pathPrefix, libraryFolderId);
        if (isCancelled())
            throw IndexingCancelledError();

        if (!touchedAlbumTitles.isEmpty()) {
            report(IndexingPhase::finalizingBrowseFacets, discovered, discovered, 0,
                   QStringLiteral("Updating browse index (") + QString::number(touchedAlbumTitles.size()) + QStringLiteral(" albums)…"));
            m_repository->finalizeBrowseAlbumFacets(touchedAlbumTitles, keysAhead);
        }
        // Songs owed a reading since the upgrade (their folder out of reach then) are read once it is.
        m_repository->database().dbWriter->write([](Connection& db) { EarlierFolderReadings::readAgainWhereOwed(db); });
    } catch (...) {
        bulkLoad.reset(); // the withdrawal below finds the rows through the indexes
        withdrawKeysAhead();
        throw;
    }
    report(IndexingPhase::finished, discovered, discovered, rate(discovered));

    IndexingResult result;
    result.discoveredCount = discovered + unusableNames;
    result.indexedCount = static_cast<int>(saved);
    result.readFailures = std::move(readFailures);
    if (deferConsensus) {
        result.deferredConsensusPathPrefix = pathPrefix;
        result.deferredConsensusLibraryFolderId = libraryFolderId;
    }
    return result;
}

} // namespace kavro
