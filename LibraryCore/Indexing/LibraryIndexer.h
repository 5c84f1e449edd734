// The folder indexer: lists a library folder's audio files, reads their tags as many at a time as the
// process may use cores (six at most), writes the tracks through the repository in batches of 250 and
// reports progress all the way through.
// One per open library, owned by the LibrarySession. A serial service: runs execute one at a time on
// its own one-thread pool, tag reads on its own pool of at most six threads; callers use it from any
// thread (normally the main thread) and get the outcome through a QFuture. It keeps nothing from one
// run to the next.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <QFuture>
#include <QString>
#include <QThreadPool>

#include "LibraryCore/Indexing/IndexingProgress.h"
#include "LibraryCore/Indexing/IndexingResult.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Model/AudioMetadataReadBundle.h"

namespace kavro {

// A run stopped because it was cancelled. What it wrote before stays.
class IndexingCancelledError : public Error {
public:
    IndexingCancelledError() : Error(QStringLiteral("The indexing run was cancelled.")) {}
};

class LibraryIndexer {
public:
    static constexpr int batchSize = 250;           // track records per upsert
    static constexpr int metadataConcurrency = 6;   // tag reads at once, at most

    // Called on the indexer's worker thread, in report order; must not block for long.
    using ProgressHandler = std::function<void(const IndexingProgress&)>;
    // Reads one file's merged tags, given the library folder the file was found in; throws when the
    // file cannot be read. Called on reader threads, up to six at once (no more than the cores).
    using MetadataReader =
        std::function<AudioMetadataReader::ReadBundle(const QString& filePath, const QString& libraryFolder)>;

    // Reads tags with the production tag reader. Does no input or output and cannot fail.
    explicit LibraryIndexer(std::shared_ptr<LibraryRepository> repository) noexcept;
    // Test seam: another tag reader and clock (the clock must outlive the indexer).
    LibraryIndexer(std::shared_ptr<LibraryRepository> repository, MetadataReader readMetadata,
                   const Clock& clock = Clock::system()) noexcept;
    // Cancels every run and waits for the running one to stop.
    ~LibraryIndexer();
    LibraryIndexer(const LibraryIndexer&) = delete;
    LibraryIndexer& operator=(const LibraryIndexer&) = delete;

    const std::shared_ptr<LibraryRepository>& repository() const noexcept { return m_repository; }

    // Queues a run over the folder and returns at once. Every track record carries libraryFolderId.
    // The folder is taken by its canonical path (LibraryRepository::normalizeLibraryPathPrefix), so
    // a relative or linked spelling stores the same track paths the registry's prefix matches.
    // The future gives the IndexingResult, or the run's error: a DatabaseError (or other repository
    // error) of a write, or IndexingCancelledError. Cancelling the future or calling cancel() stops
    // the run cooperatively after the read that finishes next; batches already written stay. The
    // folder and its files must stay readable for the whole run.
    QFuture<IndexingResult> indexFolder(const QString& folderURL, std::optional<qint64> libraryFolderId,
                                        ProgressHandler onProgress = {});

    // Whether a run ends by bringing each release folder's artist and album spellings in line (an
    // audited "album_folder_consensus" batch). Off unless switched on (the app follows its low-risk
    // auto-fix setting); a run reads it when it ends. Off, indexing changes no value the files gave.
    void setAlignsFolderSpellings(bool on) noexcept { m_alignsFolderSpellings = on; }

    // Cancels the running run and every queued one; runs queued afterwards are not affected.
    void cancel() noexcept;

    // A progress handler that hands each report to sink on the context object's thread by a queued
    // call, in order; reports arriving after the context is gone are dropped.
    static ProgressHandler progressDeliveredTo(QObject* context, std::function<void(const IndexingProgress&)> sink);

private:
    IndexingResult run(const QString& folderURL, std::optional<qint64> libraryFolderId, const ProgressHandler& onProgress,
                       const std::function<bool()>& isCancelled);

    const std::shared_ptr<LibraryRepository> m_repository;
    const MetadataReader m_readMetadata;
    const Clock& m_clock;
    // Bumped by cancel(); a run whose generation is no longer current is cancelled.
    std::atomic<quint64> m_generation{0};
    std::atomic<bool> m_alignsFolderSpellings{false};
    QThreadPool m_readerPool;   // tag reads of the running run
    QThreadPool m_serialPool;   // one thread: the runs, one at a time
};

} // namespace kavro
