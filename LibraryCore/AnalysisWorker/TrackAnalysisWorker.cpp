/*
 * Moves pending analysis rows from the repository through a thread pool and reports progress on
 * the calling thread. drainPending fetches a batch, starts a window of jobs and sleeps on the
 * batch's condition variable; each job runs analyzeJob, which stores its own result and hands back
 * an Outcome. The drain's thread alone counts outcomes and starts the next job as each arrives.
 * Stopping is cooperative: jobs see a predicate over the batch's flag, the caller's flag and the
 * generation, and the drain waits for the jobs in flight before it leaves a stopped batch.
 */
#include "LibraryCore/AnalysisWorker/TrackAnalysisWorker.h"

#include "LibraryCore/Analysis/TrackAnalysisCancellation.h"
#include "LibraryCore/AnalysisWorker/TrackAnalysisFileAccess.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/BackgroundThreadPriority.h"
#include "LibraryCore/Support/Error.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <QDateTime>
#include <QThread>

namespace kavro {

namespace {

enum class OutcomeKind { completed, failed, cancelled };

struct Outcome {
    OutcomeKind kind = OutcomeKind::cancelled;
    TrackAnalysisJob job;
    std::exception_ptr unrecorded; // the failure could not be stored
};

QString reasonOf(const std::exception& error)
{
    if (const auto* analysis = dynamic_cast<const TrackAnalysisError*>(&error))
        return analysis->description();
    if (const auto* own = dynamic_cast<const Error*>(&error))
        return own->userFacingDescription().value_or(own->description());
    return QString::fromUtf8(error.what());
}

// One batch's jobs in flight and the outcomes they handed back.
struct Batch {
    std::mutex mutex;
    std::condition_variable arrived;
    // In the order jobs finish, which need not be the order they were fetched. Guarded by mutex.
    std::deque<Outcome> outcomes;
    // Jobs started whose outcome the drain has not yet taken, so a finished job still counts while
    // its outcome is queued. Guarded by mutex.
    int inFlight = 0;
    // Atomic because running jobs read it without holding mutex.
    std::atomic<bool> stopped{false};
};

Outcome analyzeJob(const TrackAnalysisJob& job, LibraryRepository& repository, TrackAnalyzer& analyzer,
                   const std::function<bool()>& isStopped)
{
    // Declared outside the try so that it is still in force when the handler below asks
    // isCancelled().
    const TrackAnalysisCancellation::Scope scope(isStopped);
    try {
        TrackAnalysisCancellation::check();
        const TrackAnalysisFeatures features = TrackAnalysisFileAccess::analyze(repository, job.path, job.genre, analyzer);
        // A stop that came during the analysis discards the features here, and the row is left as
        // it was.
        TrackAnalysisCancellation::check();
        repository.saveCompletedTrackAnalysis(job.trackId, job.path, features);
        return {OutcomeKind::completed, job, {}};
    } catch (const TrackAnalysisCancelled&) {
        return {OutcomeKind::cancelled, job, {}};
    } catch (const std::exception& error) {
        // An error raised while stopping counts as a cancellation; otherwise the row would be
        // marked failed for a track that may be fine.
        if (TrackAnalysisCancellation::isCancelled())
            return {OutcomeKind::cancelled, job, {}};
        try {
            repository.markTrackAnalysisFailed(job.trackId, job.path, reasonOf(error));
        } catch (const std::exception&) {
            // Inside this handler the current exception is the one from markTrackAnalysisFailed,
            // not the analysis error, and it is what the drain rethrows.
            return {OutcomeKind::failed, job, std::current_exception()};
        }
        return {OutcomeKind::failed, job, {}};
    }
}

} // namespace

// Leaves one core free within the bounds 2 and 8: 4 cores give 3 threads, 1 gives 2, 16 give 8.
int TrackAnalysisWorker::defaultJobThreads() { return std::min(8, std::max(QThread::idealThreadCount() - 1, 2)); }

double TrackAnalysisWorker::absoluteNow()
{
    static const qint64 epoch2001 = QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    return double(QDateTime::currentMSecsSinceEpoch() - epoch2001) / 1000.0;
}

TrackAnalysisWorker::TrackAnalysisWorker(std::shared_ptr<LibraryRepository> repository,
                                         std::shared_ptr<TrackAnalyzer> analyzer, Clock now, int jobThreads)
    : m_repository(std::move(repository)),
      m_analyzer(std::move(analyzer)),
      m_now(now ? std::move(now) : Clock(&TrackAnalysisWorker::absoluteNow)),
      m_jobThreads(jobThreads > 0 ? jobThreads : defaultJobThreads())
{
    m_jobs.setMaxThreadCount(m_jobThreads);
    // Playback and the window keep their time: the analysis threads yield to them. A low QThread
    // priority alone does nothing under Linux's default scheduler; each job lowers its thread's nice
    // value too (the pool runs nothing else).
    m_jobs.setThreadPriority(QThread::LowPriority);
    m_jobs.setObjectName(QStringLiteral("Track analysis"));
}

TrackAnalysisWorker::~TrackAnalysisWorker()
{
    // Cancelling first keeps the wait short. The wait itself is required because running jobs read
    // m_activeGeneration through this.
    cancel();
    m_jobs.waitForDone();
}

// A drain compares the number it read at its start with the current one, so there is no flag to
// reset: a drain that starts after the cancel reads the new number and runs normally.
void TrackAnalysisWorker::cancel() { m_activeGeneration.fetch_add(1); }

bool TrackAnalysisWorker::waitForJobs(int msecs) { return m_jobs.waitForDone(msecs); }

qint64 TrackAnalysisWorker::preflightPendingCount()
{
    // Blocks until a running drain has returned, so rows are not requeued in the middle of it.
    const std::lock_guard serial(m_serial);
    m_repository->requeueFailedTrackAnalysis();
    return m_repository->trackAnalysisCount(TrackAnalysisStatus::pending);
}

int TrackAnalysisWorker::drainPending(int batchSize, const ProgressCallback& onProgress, const std::atomic<bool>* stop)
{
    const std::lock_guard serial(m_serial);
    const quint64 generation = m_activeGeneration.load();
    const auto report = [&](int completed, int total, std::optional<QString> path, std::optional<double> start) {
        if (onProgress)
            onProgress(TrackAnalysisProgress{completed, total, std::move(path), start});
    };
    const auto taskCancelled = [stop] { return stop && stop->load(); };

    // Done once per drain: a job that fails below stays failed until the next drain or preflight.
    m_repository->requeueFailedTrackAnalysis();
    const int total = int(m_repository->trackAnalysisCount(TrackAnalysisStatus::pending));
    if (total < 1) {
        report(0, 0, std::nullopt, std::nullopt);
        return 0;
    }
    const double start = m_now();
    int processed = 0;
    report(0, total, std::nullopt, start);
    // The most jobs in flight at once. With 8 threads, a batchSize of 20 gives 8, 3 gives 3, and 0
    // or less gives 1.
    const int window = batchSize < 1 ? 1 : std::min(batchSize, m_jobThreads);
    std::optional<qint64> cursor;

    for (;;) {
        // Tested before the stop flag, so when both are set the drain returns its count instead of
        // throwing.
        if (m_activeGeneration.load() != generation)
            return processed;
        if (taskCancelled())
            throw TrackAnalysisCancelled();
        const QList<TrackAnalysisJob> jobs = m_repository->fetchPendingTrackAnalysisJobs(std::max(batchSize, 1), cursor);
        if (jobs.isEmpty())
            return processed;
        // The next fetch continues after this id. Rows left pending by a cancelled job are
        // therefore not picked up again by this drain.
        cursor = jobs.back().trackId;

        // Shared with the jobs: the last one still has to release the mutex after its outcome has
        // woken the drain, which may by then have dropped its own reference.
        const auto batch = std::make_shared<Batch>();
        // A job stops as soon as its batch, its drain or the worker's generation says so.
        const std::function<bool()> isStopped = [batch, stop, generation, this] {
            return batch->stopped.load() || (stop && stop->load()) || m_activeGeneration.load() != generation;
        };
        qsizetype next = 0;
        // Held for the whole batch except inside the waits, progress callbacks included. A job
        // that finishes meanwhile blocks until the drain waits again.
        std::unique_lock lock(batch->mutex);
        const auto enqueueNext = [&] {
            if (m_activeGeneration.load() != generation || batch->inFlight >= window || next >= jobs.size())
                return;
            const TrackAnalysisJob job = jobs[next++];
            // Counted before the start, under the lock, so an outcome cannot arrive for a job that
            // is not yet counted.
            ++batch->inFlight;
            std::shared_ptr<LibraryRepository> repository = m_repository;
            std::shared_ptr<TrackAnalyzer> analyzer = m_analyzer;
            m_jobs.start([job, repository, analyzer, batch, isStopped] {
                lowerCurrentThreadPriority();
                Outcome outcome = analyzeJob(job, *repository, *analyzer, isStopped);
                const std::lock_guard guard(batch->mutex);
                batch->outcomes.push_back(std::move(outcome));
                batch->arrived.notify_one();
            });
        };
        // Stops the batch and waits for its jobs to hand back their outcomes.
        const auto windDown = [&] {
            batch->stopped = true;
            // Taken outcomes have already left both numbers, so equality means every started job
            // has reported: with 3 in flight and 1 queued, it waits for 2 more.
            batch->arrived.wait(lock, [&] { return qsizetype(batch->outcomes.size()) >= batch->inFlight; });
        };
        for (int i = 0; i < std::min<int>(int(jobs.size()), window); ++i)
            enqueueNext();
        bool endDrain = false;
        while (batch->inFlight > 0) {
            batch->arrived.wait(lock, [&] { return !batch->outcomes.empty(); });
            const Outcome outcome = std::move(batch->outcomes.front());
            batch->outcomes.pop_front();
            --batch->inFlight;
            if (taskCancelled()) {
                windDown();
                throw TrackAnalysisCancelled();
            }
            if (m_activeGeneration.load() != generation) {
                windDown();
                endDrain = true;
                break;
            }
            // Ends this batch but not the drain: the outer loop tests both stop conditions again
            // and otherwise fetches the jobs after the cursor.
            if (outcome.kind == OutcomeKind::cancelled) {
                windDown();
                break;
            }
            if (outcome.kind == OutcomeKind::completed) {
                // Both reports follow the finished analysis and carry its path. For the second
                // success of 3 they read 1 of 3, then 2 of 3.
                report(processed, total, outcome.job.path, start);
                ++processed;
                // total was counted before the first batch, so the clamp keeps progress from
                // passing it if more rows turn up during the drain.
                report(std::min(total, processed), total, outcome.job.path, start);
            } else {
                ++processed;
                report(std::min(total, processed), total, std::nullopt, start);
                // A failure that cannot be stored would come back in every batch: the drain ends with it.
                if (outcome.unrecorded) {
                    windDown();
                    std::rethrow_exception(outcome.unrecorded);
                }
            }
            enqueueNext();
        }
        if (endDrain)
            return processed;
    }
}

} // namespace kavro
