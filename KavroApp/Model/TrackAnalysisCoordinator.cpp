/*
 * Runs track analysis off the main thread and turns its reports into observable state there. After
 * bind has made the worker, startDrain puts a session on the one-thread pool, which counts the
 * pending tracks, drains them in batches and posts its results back as queued calls. Generation
 * and stop flag work as a pair: the first discards what an old session has already posted, the
 * second tells its thread to stop. Generation and progress are touched only on the main thread;
 * the stop flag is atomic because both sides use it.
 */
#include "KavroApp/Model/TrackAnalysisCoordinator.h"

#include "LibraryCore/Analysis/HeuristicTrackAnalyzer.h"
#include "LibraryCore/AnalysisWorker/TrackAnalysisWorker.h"
#include "LibraryCore/Repository/LibraryRepository.h"

#include <QCoreApplication>
#include <QPointer>

namespace kavro {

TrackAnalysisCoordinator::TrackAnalysisCoordinator(QObject* parent) : QObject(parent)
{
    // With one thread, a new session cannot start until the superseded one has left the pool, so
    // two sessions never overlap on it.
    m_drainPool.setMaxThreadCount(1);
    m_drainPool.setObjectName(QStringLiteral("Track analysis drain"));
    m_workerFactory = [](std::shared_ptr<LibraryRepository> repository) {
        return std::make_shared<TrackAnalysisWorker>(std::move(repository), std::make_shared<HeuristicTrackAnalyzer>());
    };
}

TrackAnalysisCoordinator::~TrackAnalysisCoordinator()
{
    stopSession();
    m_drainPool.waitForDone(terminationWaitMs);
}

void TrackAnalysisCoordinator::setWorkerFactory(WorkerFactory factory) { m_workerFactory = std::move(factory); }

bool TrackAnalysisCoordinator::waitForSessionThread(int msecs) { return m_drainPool.waitForDone(msecs); }

void TrackAnalysisCoordinator::setProgress(const TrackAnalysisProgress& progress)
{
    // The start time is tested separately, so a new session whose other values equal the last
    // report still notifies.
    if (m_progress == progress && m_progress.sessionStartedAt == progress.sessionStartedAt)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

void TrackAnalysisCoordinator::bind(std::shared_ptr<LibraryRepository> repository, std::function<void()> onSessionUpdate)
{
    // Set before the count is read: if counting throws, the coordinator is still bound and shows 0
    // failed tracks.
    m_worker = m_workerFactory(repository);
    m_onSessionUpdate = std::move(onSessionUpdate);
    int failed = 0;
    try {
        failed = int(repository->trackAnalysisCount(TrackAnalysisStatus::failed));
    } catch (const std::exception&) {
        failed = 0;
    }
    setFailedTrackCount(failed);
    registerAppTerminationObserverIfNeeded();
}

void TrackAnalysisCoordinator::stopSession()
{
    // Raising the generation makes reports already queued stale; the flag and the worker's cancel
    // then reach the work still running. Visible state is left alone, so callers reset it
    // themselves.
    ++m_sessionGeneration;
    if (m_drainStop)
        m_drainStop->store(true);
    if (m_worker)
        m_worker->cancel();
}

void TrackAnalysisCoordinator::startDrain()
{
    if (!m_worker)
        return;
    const quint64 generation = ++m_sessionGeneration;
    if (m_drainStop)
        m_drainStop->store(true);
    setIsCancelling(false);
    // Each session gets its own flag. Clearing a shared one would let a superseded drain carry on.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    m_drainStop = stop;
    const std::shared_ptr<TrackAnalysisWorker> worker = m_worker;
    const QPointer<TrackAnalysisCoordinator> self(this);
    // Runs f on the main thread while this session is still the current one.
    const auto onMain = [self, generation](auto f) {
        if (!self)
            return; // the coordinator went away with the model
        QMetaObject::invokeMethod(
            self.data(),
            [self, generation, f = std::move(f)] {
                // Tested when the call runs, not when it is posted: a report queued by session 4
                // is dropped once a cancel has raised the generation to 5.
                if (self && generation == self->m_sessionGeneration)
                    f(*self);
            },
            Qt::QueuedConnection);
    };
    m_drainPool.start([worker, stop, onMain] {
        // A session superseded while it waited for the pool's thread ends here without asking the
        // worker for anything.
        if (stop->load())
            return;
        qint64 pending = 0;
        try {
            pending = worker->preflightPendingCount();
        } catch (const std::exception&) {
            onMain([](TrackAnalysisCoordinator& c) { c.endSession(c.m_sessionGeneration); });
            return;
        }
        if (pending < 1) {
            onMain([](TrackAnalysisCoordinator& c) {
                c.setIsAnalyzing(false);
                if (c.m_onSessionUpdate)
                    c.m_onSessionUpdate();
            });
            return;
        }
        onMain([](TrackAnalysisCoordinator& c) { c.setIsAnalyzing(true); });
        try {
            // The closure's shared pointers keep the worker and the flag alive during this call,
            // even if bind replaces the worker meanwhile.
            worker->drainPending(batchSize, [onMain](const TrackAnalysisProgress& report) {
                onMain([report](TrackAnalysisCoordinator& c) {
                    c.setProgress(report);
                    if (c.m_onSessionUpdate)
                        c.m_onSessionUpdate();
                });
            }, stop.get());
        } catch (const std::exception&) {
            // A failing or cancelled drain ends like a finished one; nothing is shown.
        }
        onMain([](TrackAnalysisCoordinator& c) { c.endSession(c.m_sessionGeneration); });
    });
}

void TrackAnalysisCoordinator::endSession(quint64 generation)
{
    if (generation != m_sessionGeneration)
        return;
    setIsAnalyzing(false);
    setIsCancelling(false);
    setProgress({});
    if (m_onSessionUpdate)
        m_onSessionUpdate();
}

void TrackAnalysisCoordinator::requestCancellation()
{
    if (!isAnalyzing())
        return;
    // This makes the drain's own closing call stale, so the state is reset here and not through
    // endSession.
    stopSession();
    setIsAnalyzing(false);
    setIsCancelling(false);
    setProgress({});
}

void TrackAnalysisCoordinator::prepareForAppTermination()
{
    stopSession();
    setIsAnalyzing(false);
    setIsCancelling(false);
    // The session's posts are queued and do not wait for the main thread, so blocking it here does
    // not hold them up.
    if (m_worker)
        m_worker->waitForJobs(terminationWaitMs);
    m_drainPool.waitForDone(terminationWaitMs);
}

void TrackAnalysisCoordinator::registerAppTerminationObserverIfNeeded()
{
    // bind may run more than once; a second connection would run the quit handler twice.
    if (m_didRegisterTerminationObserver)
        return;
    m_didRegisterTerminationObserver = true;
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &TrackAnalysisCoordinator::prepareForAppTermination);
}

} // namespace kavro
