// Drains the analysis queue: puts failed rows back, counts what is pending, then fetches batches of
// pending jobs and analyses each batch on a small pool of low-priority threads, one job starting as
// each ends. A success is stored complete, a failure stored failed with its sentence, a cancelled job
// leaves its row pending. Stops by its own generation (cancel()) or by the drain's stop flag. Its
// operations run one at a time on the caller's thread (the coordinator's drain thread); cancel() may
// be called from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <QThreadPool>

#include "LibraryCore/Analysis/TrackAnalysisTypes.h"

namespace kavro {

class LibraryRepository;

class TrackAnalysisWorker {
public:
    using ProgressCallback = std::function<void(const TrackAnalysisProgress&)>;
    using Clock = std::function<double()>;

    // jobThreads 0: min(8, max(ideal thread count − 1, 2)). The clock is seconds on one absolute
    // scale; by default seconds since 1 January 2001.
    TrackAnalysisWorker(std::shared_ptr<LibraryRepository> repository, std::shared_ptr<TrackAnalyzer> analyzer,
                        Clock now = {}, int jobThreads = 0);
    ~TrackAnalysisWorker(); // waits for the jobs still running
    TrackAnalysisWorker(const TrackAnalysisWorker&) = delete;
    TrackAnalysisWorker& operator=(const TrackAnalysisWorker&) = delete;

    // The running drain stops: no job starts, running ones are cancelled, it returns what it did.
    void cancel();
    // Failed rows back to pending, then the pending count. Throws DatabaseError.
    qint64 preflightPendingCount();
    // Returns the jobs processed (stored or failed). Throws a database error of the queue, the error
    // of a failure that could not be stored (after the batch has wound down), or
    // TrackAnalysisCancelled once stop is set. A drain fetches no job twice.
    int drainPending(int batchSize, const ProgressCallback& onProgress, const std::atomic<bool>* stop = nullptr);
    // Waits at most msecs for the jobs still running; false when some are.
    bool waitForJobs(int msecs);

    static int defaultJobThreads();
    static double absoluteNow();

private:
    std::shared_ptr<LibraryRepository> m_repository;
    std::shared_ptr<TrackAnalyzer> m_analyzer;
    Clock m_now;
    int m_jobThreads;
    std::atomic<quint64> m_activeGeneration{0};
    std::mutex m_serial; // one operation at a time
    QThreadPool m_jobs;
};

} // namespace kavro
