// The observable state of the library work behind the interface (indexing one folder, an import's
// copying, the artwork warm after it) and the one operation that runs an index-and-warm session.
// One instance, owned by LibraryModel; lives on the main thread. Every report from the indexer's
// worker or the warm's thread reaches it as a queued call through the scheduler and is applied only
// while the generation it was started under is still current, so cancel and new work reset it at once.
#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <QFuture>
#include <QObject>

#include "KavroApp/Model/CancelToken.h"
#include "LibraryCore/Indexing/IndexingProgress.h"
#include "LibraryCore/Indexing/IndexingResult.h"
#include "LibraryCore/Indexing/LibraryIndexer.h"
#include "LibraryCore/Support/Observable.h"
#include "LibraryCore/Support/Scheduler.h"

namespace kavro {

class IndexingCoordinator final : public QObject {
    Q_OBJECT
public:
    struct WarmProgress {
        qint64 done = 0;
        qint64 total = 0;
        friend bool operator==(const WarmProgress&, const WarmProgress&) = default;
    };
    using OptionalCount = std::optional<qint64>;
    using OptionalWarmProgress = std::optional<WarmProgress>;

    // The library services a session uses; the model installs them once the library is open.
    // indexFolder runs the indexer (the handler is called on its worker); replaceFailures may be
    // empty (no failures are saved); warmArtwork starts a warm pass and calls its progress from any
    // thread. A session does nothing while indexFolder or warmArtwork is missing.
    using IndexFolder = std::function<QFuture<IndexingResult>(const QString& folder, std::optional<qint64> libraryFolderId,
                                                              LibraryIndexer::ProgressHandler onProgress)>;
    using ReplaceFailures = std::function<void(qint64 libraryFolderId, const QList<IndexingReadFailure>& failures)>;
    using WarmArtwork = std::function<QFuture<void>(std::function<void(int done, int total)> progress)>;
    // Optional: prepareArtworkWarm starts reading ahead what the warm will extract, once the last
    // track is stored; dropArtworkWarmPreparation lets go of it when no warm follows (a reset).
    struct Services {
        IndexFolder indexFolder;
        ReplaceFailures replaceFailures;
        WarmArtwork warmArtwork;
        std::function<void()> prepareArtworkWarm;
        std::function<void()> dropArtworkWarmPreparation;
    };

    // Callbacks of one session, all on the main thread. onFinished comes once: no error when the
    // session ended, was cancelled or was outlived by newer work; else the indexer's or the failure
    // save's error, after the coordinator reset itself. afterIndexed waits for the future onIndexed
    // returns (its reload may read on a worker); a session outlived meanwhile goes no further.
    struct Session {
        std::function<void(const IndexingProgress&)> onProgress;
        std::function<QFuture<void>()> onIndexed;
        std::function<void()> afterIndexed;
        std::function<void(std::exception_ptr)> onFinished;
    };

    explicit IndexingCoordinator(Scheduler& scheduler, QObject* parent = nullptr);
    ~IndexingCoordinator() override;

    KAVRO_OBSERVABLE(bool, isIndexing, setIsIndexing, private, false)
    // The model assigns it itself while it copies files or runs the after-indexing fixes.
    KAVRO_OBSERVABLE(IndexingProgress, progress, setProgress, public)
    KAVRO_OBSERVABLE(OptionalCount, indexedFileCount, setIndexedFileCount, private)
    KAVRO_OBSERVABLE(OptionalCount, indexingReadFailureCount, setIndexingReadFailureCount, private)
    KAVRO_OBSERVABLE(bool, isWarmingArtwork, setIsWarmingArtwork, private, false)
    // Bumped by every finished warm of the current generation and by any model change of artwork.
    KAVRO_OBSERVABLE(qint64, artworkRevision, setArtworkRevision, private, 0)
public:
    // Notifies on every assignment, equal or not.
    const OptionalWarmProgress& artworkWarmProgress() const noexcept { return m_artworkWarmProgress; }
    Q_SIGNAL void artworkWarmProgressChanged();

    quint64 sessionGeneration() const noexcept { return m_sessionGeneration; }
    // The last session that reached its end; read by the model's after-indexing step.
    const std::optional<IndexingResult>& lastCompletedIndexingResult() const noexcept { return m_lastCompletedIndexingResult; }

    void setServices(Services services);
    const Services& services() const noexcept { return m_services; }
    void bumpArtworkRevision();

    // A new generation with every session value cleared.
    void prepareForNewLibraryWork();
    // An import into the managed folder is copying files; indexAndWarm may continue it.
    void beginImportSession();
    // Both reset to idle under a new generation, only for the current generation (failure: or none).
    void resetAfterCancellation(quint64 expectedGeneration);
    void resetAfterFailure(std::optional<quint64> expectedGeneration);

    // One session over one folder; returns at once, the outcome comes through session.onFinished.
    // cancel is the caller's work task: a session whose token is cancelled resets and ends quietly.
    void indexAndWarm(const QString& folder, std::optional<qint64> libraryFolderId, bool continuesImportSession,
                      const CancelToken& cancel, Session session);

    // The overlay's remaining-time text for a progress value and its estimate in seconds: "Estimating…"
    // while a file phase has not finished its first file, else the estimate's text. The one rule of
    // the coordinator and the indexing views.
    static QString remainingTimeText(const IndexingProgress& progress, std::optional<double> estimateSeconds);
    // The same with the estimate the clock gives.
    static QString remainingTimeText(const IndexingProgress& progress, const Clock& clock);
    // The text of an estimate in seconds ("~1m 15s left", ...; none: "—").
    static QString remainingTimeText(std::optional<double> estimateSeconds);

private:
    struct Run;
    double now() const;
    void announce(const IndexingProgress& progress, const std::shared_ptr<Run>& run);
    void resetToIdle();
    void setArtworkWarmProgress(const OptionalWarmProgress& value);
    void finishIndexing(const std::shared_ptr<Run>& run, QFuture<IndexingResult> future);
    void afterFailuresSaved(const std::shared_ptr<Run>& run);
    void afterReload(const std::shared_ptr<Run>& run);
    void startWarm(quint64 generation, std::optional<double> sessionStart);
    bool isCurrent(quint64 generation) const noexcept { return m_sessionGeneration == generation; }

    Scheduler& m_scheduler;
    Services m_services;
    OptionalWarmProgress m_artworkWarmProgress;
    quint64 m_sessionGeneration = 0;
    std::optional<IndexingResult> m_lastCompletedIndexingResult;
    // The indexer run in flight; a reset cancels it so the indexer stops reading for nobody.
    QFuture<IndexingResult> m_runningIndex;
    // Its follow-ups, held as long as it is: cancelling a future marks every continuation after it
    // through plain pointers, so a follow-up freed before would be written after its end.
    QList<QFuture<void>> m_runningIndexFollowUps;
    // The same for the wait on the session's reload.
    QList<QFuture<void>> m_reloadFollowUps;
};

} // namespace kavro
