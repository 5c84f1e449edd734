// Where the step watch's deadlines wait: one timer thread with a heap of due times in the app, a
// stepped scheduler in tests. Work runs on the timer's thread (the scheduler's in tests), never
// under the caller's locks. Any thread may schedule and cancel.
#pragma once

#include "LibraryCore/Support/Clock.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include <QtGlobal>

namespace kavro {

class Scheduler;

class SupportDeadlines {
public:
    virtual ~SupportDeadlines() = default;
    virtual const Clock& clock() const = 0;
    // Runs work once delaySeconds have passed on clock(); the token cancels it (0 is never handed out).
    virtual quint64 schedule(double delaySeconds, std::function<void()> work) = 0;
    // A cancelled deadline never runs; one already running finishes.
    virtual void cancel(quint64 token) = 0;
};

class SupportTimerThread final : public SupportDeadlines {
public:
    explicit SupportTimerThread(const Clock& clock = Clock::system());
    ~SupportTimerThread() override;

    const Clock& clock() const override { return m_clock; }
    quint64 schedule(double delaySeconds, std::function<void()> work) override;
    void cancel(quint64 token) override;

private:
    struct Entry {
        double due = 0;
        quint64 token = 0;
        std::function<void()> work;
        bool operator>(const Entry& other) const { return due != other.due ? due > other.due : token > other.token; }
    };
    void run();

    const Clock& m_clock;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Entry> m_heap; // min-heap on (due, token)
    std::vector<quint64> m_cancelled;
    quint64 m_nextToken = 1;
    bool m_stopping = false;
    std::thread m_thread;
};

// Deadlines on a Scheduler (a ManualScheduler in tests): its clock, its stepping.
class SchedulerDeadlines final : public SupportDeadlines {
public:
    explicit SchedulerDeadlines(Scheduler& scheduler) : m_scheduler(scheduler) {}
    const Clock& clock() const override;
    quint64 schedule(double delaySeconds, std::function<void()> work) override;
    void cancel(quint64 token) override;

private:
    Scheduler& m_scheduler;
    std::mutex m_mutex;
    std::vector<quint64> m_cancelled;
    quint64 m_nextToken = 1;
};

} // namespace kavro
