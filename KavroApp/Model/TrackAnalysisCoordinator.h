// The main thread's driver of background track analysis: owns the worker, starts, follows and
// cancels drains of the queue, and publishes whether one runs, its progress and how many tracks
// failed. Each drain session runs on a one-thread pool; its reports reach the main thread one queued
// call each and apply only while the session's generation is still the current one. Main thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <QObject>
#include <QThreadPool>

#include "LibraryCore/Analysis/TrackAnalysisTypes.h"
#include "LibraryCore/Support/Observable.h"

namespace kavro {

class LibraryRepository;
class TrackAnalysisWorker;

class TrackAnalysisCoordinator : public QObject {
    Q_OBJECT
    KAVRO_OBSERVABLE(bool, isAnalyzing, setIsAnalyzing, private, false)
    // Never set by the coordinator itself: cancelling ends the visible session at once.
    KAVRO_OBSERVABLE(bool, isCancelling, setIsCancelling, private, false)
    KAVRO_OBSERVABLE(int, failedTrackCount, setFailedTrackCount, public, 0)

public:
    using WorkerFactory = std::function<std::shared_ptr<TrackAnalysisWorker>(std::shared_ptr<LibraryRepository>)>;

    static constexpr int batchSize = 8;

    explicit TrackAnalysisCoordinator(QObject* parent = nullptr);
    ~TrackAnalysisCoordinator() override; // stops the drain and waits (bounded) for it

    // The last report of the session; compared on all four fields (the start time too).
    const TrackAnalysisProgress& progress() const noexcept { return m_progress; }
    Q_SIGNAL void progressChanged();

    // A new worker (a previous one is replaced, not cancelled), the callback, the failed count and
    // the quit observer (once).
    void bind(std::shared_ptr<LibraryRepository> repository, std::function<void()> onSessionUpdate);
    bool isBound() const noexcept { return m_worker != nullptr; }
    // Supersedes any running session; nothing before bind.
    void startDrain();
    // Ends the visible session at once and stops the worker; nothing unless analysing.
    void requestCancellation();
    // Ends any session and stops the worker, keeping the last progress; waits at most
    // terminationWaitMs for the jobs. Called when the application is about to quit.
    void prepareForAppTermination();
    void registerAppTerminationObserverIfNeeded();

    static constexpr int terminationWaitMs = 2000;

    // Tests and benches: how workers are made (the heuristic analyser on the repository by default).
    void setWorkerFactory(WorkerFactory factory);
    // Waits until no drain session runs on the pool (events are not processed).
    bool waitForSessionThread(int msecs);
    std::shared_ptr<TrackAnalysisWorker> worker() const { return m_worker; }

private:
    void setProgress(const TrackAnalysisProgress& progress);
    void endSession(quint64 generation);
    void stopSession();

    TrackAnalysisProgress m_progress;
    std::shared_ptr<TrackAnalysisWorker> m_worker;
    std::shared_ptr<std::atomic<bool>> m_drainStop; // the running session's stop flag
    quint64 m_sessionGeneration = 0;
    std::function<void()> m_onSessionUpdate;
    bool m_didRegisterTerminationObserver = false;
    WorkerFactory m_workerFactory;
    QThreadPool m_drainPool;
};

} // namespace kavro
