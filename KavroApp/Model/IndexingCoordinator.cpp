/*
 * Drives a library index run from scan to artwork warm as a chain of steps posted to the
 * scheduler: indexing, saving read failures, the session's reload, then the warm. A shared Run
 * record carries the results from step to step, while the coordinator holds the progress that is
 * shown. Resetting raises a session generation, and steps compare their own number with it before
 * they touch shared state, so late calls from an older run fall away. Cancellation is also tested
 * between steps through the run's token.
 */
#include "KavroApp/Model/IndexingCoordinator.h"

#include <cmath>
#include <QPointer>

#include "KavroApp/Model/SupportHooks.h"
#include "LibraryCore/Support/DateText.h"

namespace kavro {

// What one run carries between its queued steps. The closures share it by pointer, so it lives
// until the last of them is gone, even when the coordinator has moved on to newer work. The
// generation is the number current at the start and is not updated later.
struct IndexingCoordinator::Run {
    quint64 generation = 0;
    QString folder;
    std::optional<qint64> libraryFolderId;
    CancelToken cancel;
    Session session;
    std::optional<double> sessionStart;
    IndexingResult result;
    bool warmPrepared = false;
};

namespace {

IndexingProgress phaseValue(IndexingPhase phase, int completed, int total, std::optional<QString> detail,
                            std::optional<double> start)
{
    IndexingProgress p;
    p.phase = phase;
    p.completed = completed;
    p.total = total;
    p.detail = std::move(detail);
    p.sessionStartedAt = start;
    return p;
}

// The warm's extractions start on the albums stored so far once the reads have about a second
// left (or every track is stored), beside the last reads and the browse finish: started when the
// browse finish began, the warm after a large scan was most of the wait for done. Not before half
// the files are stored, so the albums it reads ahead are most of the library.
bool warmMayBePrepared(const IndexingProgress& progress)
{
    if (progress.phase == IndexingPhase::finalizingBrowseFacets)
        return true;
    // Of 1000 files, 499 read is still too early (998 < 1000) and 500 passes.
    if (progress.phase != IndexingPhase::readingMetadata || progress.total < 1 || progress.completed * 2 < progress.total)
        return false;
    constexpr double kReadAheadSeconds = 1.0;
    // With 1000 files at 200 a second this turns true at 800 read, as the 200 left take one
    // second. The rate is tested first because it is the divisor.
    return progress.filesPerSecond > 0 && (progress.total - progress.completed) / progress.filesPerSecond <= kReadAheadSeconds;
}

} // namespace

IndexingCoordinator::IndexingCoordinator(Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
{
    // Kavro Support follows every run live; elsewhere each change costs one pointer test.
    connect(this, &IndexingCoordinator::progressChanged, this, [this] {
        // The table is looked up at each signal, not once at connection, so hooks set later are
        // found as well.
        if (const SupportHooks* hooks = SupportHooksTable::get(); hooks && hooks->noteIndexingProgress)
            hooks->noteIndexingProgress(m_progress);
    });
    connect(this, &IndexingCoordinator::artworkWarmProgressChanged, this, [this] {
        // Clearing the warm progress emits the signal too; the last test keeps that empty value
        // from being dereferenced.
        if (const SupportHooks* hooks = SupportHooksTable::get(); hooks && hooks->noteArtworkWarmProgress && m_artworkWarmProgress)
            hooks->noteArtworkWarmProgress(m_artworkWarmProgress->done, m_artworkWarmProgress->total);
    });
}

IndexingCoordinator::~IndexingCoordinator()
{
    // Asks the index to stop. Calls already queued hold a guarded pointer and do nothing once this
    // object is gone.
    m_runningIndex.cancel();
}

double IndexingCoordinator::now() const
{
    return DateText::secondsSinceReferenceDate(m_scheduler.clock().now());
}

void IndexingCoordinator::setServices(Services services)
{
    m_services = std::move(services);
}

void IndexingCoordinator::bumpArtworkRevision()
{
    setArtworkRevision(m_artworkRevision + 1);
}

void IndexingCoordinator::setArtworkWarmProgress(const OptionalWarmProgress& value)
{
    m_artworkWarmProgress = value;
    Q_EMIT artworkWarmProgressChanged();
}

// The generation goes up before anything else, so a slot reached from the setters below already
// sees the old run as outdated. A warm prepared early for that run is dropped too, since it would
// not be used.
void IndexingCoordinator::resetToIdle()
{
    ++m_sessionGeneration; // unsigned: wraps at the maximum
    m_runningIndex.cancel();
    setIsIndexing(false);
    setIsWarmingArtwork(false);
    setProgress(IndexingProgress{});
    if (m_services.dropArtworkWarmPreparation)
        m_services.dropArtworkWarmPreparation();
}

// Goes further than resetToIdle, which leaves the warm progress, the file counts and the last
// result standing.
void IndexingCoordinator::prepareForNewLibraryWork()
{
    resetToIdle();
    setArtworkWarmProgress(std::nullopt);
    setIndexedFileCount(std::nullopt);
    setIndexingReadFailureCount(std::nullopt);
    m_lastCompletedIndexingResult.reset();
}

void IndexingCoordinator::beginImportSession()
{
    const double start = now();
    setIsIndexing(true);
    setIndexedFileCount(std::nullopt);
    setIndexingReadFailureCount(std::nullopt);
    // The start time travels inside the progress value; indexAndWarm takes it from there when it
    // continues this session.
    setProgress(phaseValue(IndexingPhase::importingFiles, 0, 0, std::nullopt, start));
}

void IndexingCoordinator::resetAfterCancellation(quint64 expectedGeneration)
{
    // An outdated run must not reset the work that replaced it. A second call with the same
    // generation also ends here, since the first one raised the number.
    if (!isCurrent(expectedGeneration))
        return;
    resetToIdle();
    setArtworkWarmProgress(std::nullopt);
}

void IndexingCoordinator::resetAfterFailure(std::optional<quint64> expectedGeneration)
{
    // Without a generation the reset is unconditional; with one, only the run that still is
    // current may reset.
    if (expectedGeneration && !isCurrent(*expectedGeneration))
        return;
    resetToIdle();
    setArtworkWarmProgress(std::nullopt);
}

void IndexingCoordinator::announce(const IndexingProgress& progress, const std::shared_ptr<Run>& run)
{
    setProgress(progress);
    // A new session start alone does not count as a change; keep the stored one in step anyway.
    m_progress.sessionStartedAt = progress.sessionStartedAt;
    if (run->session.onProgress)
        run->session.onProgress(progress);
}

void IndexingCoordinator::indexAndWarm(const QString& folder, std::optional<qint64> libraryFolderId,
                                       bool continuesImportSession, const CancelToken& cancel, Session session)
{
    auto finish = [&session](std::exception_ptr error) {
        if (session.onFinished)
            session.onFinished(error);
    };
    if (!m_services.indexFolder || !m_services.warmArtwork) {
        finish(nullptr);
        return;
    }
    auto run = std::make_shared<Run>();
    // Takes the current generation without raising it: a run becomes outdated through resetToIdle,
    // not through the start of another.
    run->generation = m_sessionGeneration;
    run->folder = folder;
    run->libraryFolderId = libraryFolderId;
    run->cancel = cancel;
    run->session = std::move(session);

    // An import that leads straight into indexing keeps its start time, so one begun at 100 and
    // indexed from 130 still counts from 100. The phase test keeps a start time of some other
    // phase from being taken over.
    if (continuesImportSession && m_isIndexing && m_progress.phase == IndexingPhase::importingFiles) {
        run->sessionStart = m_progress.sessionStartedAt ? *m_progress.sessionStartedAt : now();
    } else {
        run->sessionStart = now();
        setIsIndexing(true);
        setIndexedFileCount(std::nullopt);
        setIndexingReadFailureCount(std::nullopt);
    }
    // The setters above can run connected slots at once, and one of those may have reset the
    // coordinator.
    if (isCurrent(run->generation))
        announce(phaseValue(IndexingPhase::scanningFiles, 0, 0, std::nullopt, run->sessionStart), run);
    if (cancel.isCancelled()) {
        resetAfterCancellation(run->generation);
        finish(nullptr);
        return;
    }

    // Each event becomes one queued call; the ones of an outlived generation are dropped there.
    QPointer<IndexingCoordinator> self(this);
    // Captured by itself so that a handler called from a worker posts without going through the
    // coordinator. The scheduler must therefore outlive the index run.
    Scheduler* scheduler = &m_scheduler;
    const quint64 generation = run->generation;
    LibraryIndexer::ProgressHandler handler = [self, scheduler, generation, run](const IndexingProgress& progress) {
        scheduler->post(
            [self, generation, run, progress] {
                if (!self || !self->isCurrent(generation))
                    return;
                self->announce(progress, run);
                // Progress keeps arriving after the condition first holds; the flag in the run
                // limits the preparation to one call.
                if (warmMayBePrepared(progress) && !run->warmPrepared) {
                    run->warmPrepared = true;
                    if (self->m_services.prepareArtworkWarm)
                        self->m_services.prepareArtworkWarm();
                }
            },
            0, self.data());
    };
    QFuture<IndexingResult> future = m_services.indexFolder(folder, libraryFolderId, handler);
    // Kept so that a reset or the destructor can cancel it.
    m_runningIndex = future;
    // A cancelled future skips then(); onCanceled brings that end to the session too.
    auto deliver = [self, scheduler, run, future] {
        // The future travels with the call, so finishIndexing reads the result or the error
        // itself, in a scheduler turn instead of on the thread that finished the index.
        scheduler->post(
            [self, run, future] {
                if (self)
                    self->finishIndexing(run, future);
            },
            0, self.data());
    };
    QFuture<void> delivered = future.then(QtFuture::Launch::Sync, [deliver](QFuture<IndexingResult>) { deliver(); });
    m_runningIndexFollowUps = {delivered, delivered.onCanceled(deliver)};
}

// Sorts the outcome first: no result, an error, a cancelled token or an outdated generation each
// end the run here. What passes has its counts published and its failures saved before the reload
// is queued.
void IndexingCoordinator::finishIndexing(const std::shared_ptr<Run>& run, QFuture<IndexingResult> future)
{
    auto finish = [&run](std::exception_ptr error) {
        if (run->session.onFinished)
            run->session.onFinished(error);
    };
    auto cancelled = [&] {
        resetAfterCancellation(run->generation);
        finish(nullptr);
    };
    try {
        // No result means either an error or a cancelled future. waitForFinished throws in the
        // first case, into the handlers below; if it returns, the run was cancelled.
        if (future.resultCount() == 0) {
            future.waitForFinished(); // rethrows the run's error, if it had one
            return cancelled();
        }
        run->result = future.result();
    } catch (const IndexingCancelledError&) {
        // The indexer's own cancellation error is an ordinary end: the session gets a null error.
        return cancelled();
    } catch (...) {
        if (!isCurrent(run->generation))
            return finish(nullptr); // newer work took over; its error is nobody's
        resetAfterFailure(run->generation);
        return finish(std::current_exception());
    }
    // The token can be cancelled after the index already produced its result, so having a result
    // is not enough to go on.
    if (run->cancel.isCancelled())
        return cancelled();
    if (!isCurrent(run->generation))
        return finish(nullptr);

    setIndexedFileCount(run->result.indexedCount);
    setIndexingReadFailureCount(run->result.failedCount());

    // Failures are stored per library folder, so a run without a folder id skips this phase. An
    // empty list is passed on as well, which lets a run without failures replace an earlier list.
    // Two failures show as "2 skipped", none as no detail.
    if (run->libraryFolderId && m_services.replaceFailures) {
        const int failed = run->result.failedCount();
        announce(phaseValue(IndexingPhase::savingFailures, run->result.indexedCount, run->result.discoveredCount,
                            failed >= 1 ? std::optional<QString>(QString::number(failed) + QStringLiteral(" skipped"))
                                        : std::nullopt,
                            run->sessionStart),
                 run);
        try {
            m_services.replaceFailures(*run->libraryFolderId, run->result.readFailures);
        } catch (...) {
            // A failed save ends the run as a failure although the files were indexed: the state
            // goes idle, and the session gets the exception instead of a reload.
            resetAfterFailure(run->generation);
            return finish(std::current_exception());
        }
    }
    // Both tests are repeated because announcing and saving run code from outside, which may
    // cancel this run or start newer work.
    if (run->cancel.isCancelled())
        return cancelled();
    if (!isCurrent(run->generation))
        return finish(nullptr);
    announce(phaseValue(IndexingPhase::reloadingLibrary, run->result.discoveredCount, run->result.discoveredCount,
                        std::nullopt, run->sessionStart),
             run);
    // Let the views draw the reloading state before the model's reload runs.
    QPointer<IndexingCoordinator> self(this);
    m_scheduler.post(
        [self, run] {
            if (self)
                self->afterFailuresSaved(run);
        },
        0, this);
}

void IndexingCoordinator::afterFailuresSaved(const std::shared_ptr<Run>& run)
{
    if (!isCurrent(run->generation)) {
        if (run->session.onFinished)
            run->session.onFinished(nullptr);
        return;
    }
    // Recorded first: the after-indexing step reads the deferred consensus from it.
    m_lastCompletedIndexingResult = run->result;
    // A session without a reload step gets a finished future and so goes on in this same turn.
    QFuture<void> reload = run->session.onIndexed ? run->session.onIndexed() : QtFuture::makeReadyFuture();
    if (reload.isFinished())
        return afterReload(run);
    // The reload reads on a worker; the follow-up resumes a turn after it was applied or dropped.
    QPointer<IndexingCoordinator> self(this);
    Scheduler* scheduler = &m_scheduler;
    auto resume = [self, scheduler, run] {
        scheduler->post(
            [self, run] {
                if (self)
                    self->afterReload(run);
            },
            0, self.data());
    };
    // A reload that ends with an error also comes through here, and a cancelled one through the
    // second follow-up, so the run goes on to afterReload in either case.
    QFuture<void> resumed = reload.then(QtFuture::Launch::Sync, [resume](QFuture<void>) { resume(); });
    m_reloadFollowUps = {resumed, resumed.onCanceled(resume)};
}

// Ends the indexing part and starts the warm. The token and the generation are looked at again,
// since turns may have passed while the reload ran.
void IndexingCoordinator::afterReload(const std::shared_ptr<Run>& run)
{
    if (run->cancel.isCancelled()) {
        resetAfterCancellation(run->generation);
        if (run->session.onFinished)
            run->session.onFinished(nullptr);
        return;
    }
    if (!isCurrent(run->generation)) {
        if (run->session.onFinished)
            run->session.onFinished(nullptr);
        return;
    }
    if (run->session.afterIndexed)
        run->session.afterIndexed();
    const int discovered = run->result.discoveredCount;
    // afterIndexed is session code and may have reset the coordinator, so the finished phase is
    // shown only if the run is still current. The tests below are repeated for the same reason
    // after each setter that can run slots.
    if (isCurrent(run->generation))
        announce(phaseValue(IndexingPhase::finished, discovered, discovered, std::nullopt, run->sessionStart), run);
    setIsIndexing(false);
    if (isCurrent(run->generation)) {
        setIsWarmingArtwork(true);
        setArtworkWarmProgress(WarmProgress{0, 0});
        if (isCurrent(run->generation))
            announce(phaseValue(IndexingPhase::warmingArtwork, 0, 0, std::nullopt, run->sessionStart), run);
        startWarm(run->generation, run->sessionStart);
    }
    // Comes once the warm has been started, not when it ends: for the session the run is over
    // while artwork is still being read.
    if (run->session.onFinished)
        run->session.onFinished(nullptr);
}

// The warm needs only the generation and the start time, not the Run. Its progress and its end are
// posted like the index events, and an outdated generation drops both.
void IndexingCoordinator::startWarm(quint64 generation, std::optional<double> sessionStart)
{
    QPointer<IndexingCoordinator> self(this);
    Scheduler* scheduler = &m_scheduler;
    auto onProgress = [self, scheduler, generation, sessionStart](int done, int total) {
        scheduler->post(
            [self, generation, sessionStart, done, total] {
                if (!self || !self->isCurrent(generation))
                    return;
                self->setArtworkWarmProgress(WarmProgress{done, total});
                // The shown total is at least 1, so 0 of 0 becomes 0 of 1 here; the warm progress
                // above keeps the true total.
                self->setProgress(phaseValue(IndexingPhase::warmingArtwork, done, std::max(total, 1), std::nullopt, sessionStart));
            },
            0, self.data());
    };
    QFuture<void> warm = m_services.warmArtwork(onProgress);
    warm.then(QtFuture::Launch::Sync, [self, scheduler, generation](QFuture<void>) {
        scheduler->post(
            [self, generation] {
                if (!self || !self->isCurrent(generation))
                    return;
                self->setIsWarmingArtwork(false);
                // Raised after the warm has ended, so whatever follows the revision looks again
                // when the artwork has been prepared. The empty progress then returns the display
                // to idle.
                self->bumpArtworkRevision();
                self->setProgress(IndexingProgress{});
            },
            0, self.data());
    });
}

// Picks a coarser unit as the time grows. No estimate gives a dash, and a negative one counts as 0
// and reads "Almost done". 42.4 seconds give "~42s left".
QString IndexingCoordinator::remainingTimeText(std::optional<double> estimate)
{
    if (!estimate)
        return QStringLiteral("\u2014");
    const double e = std::max(0.0, *estimate);
    if (e < 5)
        return QStringLiteral("Almost done");
    if (e < 60)
        return QStringLiteral("~%1s left").arg(static_cast<long long>(std::round(e)));
    const long long s = static_cast<long long>(e);
    const long long m = s / 60;
    if (s >= 3600) {
        // 3725 seconds are 62 whole minutes, shown as "~1h 2m left"; 3600 leave no minutes and
        // read "~1h left".
        const long long h = m / 60;
        const long long r = m % 60;
        return r != 0 ? QStringLiteral("~%1h %2m left").arg(h).arg(r) : QStringLiteral("~%1h left").arg(h);
    }
    const long long r = static_cast<long long>(std::round(e)) % 60;
    // Seconds show only from 15 up: 135 gives "~2m 15s left", while 130 gives "~2m left".
    return r > 14 ? QStringLiteral("~%1m %2s left").arg(m).arg(r) : QStringLiteral("~%1m left").arg(m);
}

QString IndexingCoordinator::remainingTimeText(const IndexingProgress& progress, std::optional<double> estimate)
{
    // A phase that counts files but has none done yet, such as 0 of 300, has no rate to estimate
    // from, so it says so instead of showing the dash. An estimate that is present takes
    // precedence.
    if (!estimate && usesFileProgress(progress.phase) && progress.total >= 1 && progress.completed == 0)
        return QStringLiteral("Estimating\u2026");
    return remainingTimeText(estimate);
}

QString IndexingCoordinator::remainingTimeText(const IndexingProgress& progress, const Clock& clock)
{
    return remainingTimeText(progress, progress.estimatedRemainingSeconds(clock));
}

} // namespace kavro
