/*
 * Runs delayed work in two ways: on a dedicated thread with its own heap of due times, or through
 * an existing scheduler. In both, schedule returns a token and cancel only marks it; the mark is
 * checked when the work comes due, and the work is then dropped. Work runs with the mutex
 * released, so it may schedule or cancel in turn.
 */
#include "KavroSupport/SupportDeadlines.h"

#include "LibraryCore/Support/Scheduler.h"

#include <algorithm>
#include <chrono>

namespace kavro {

// The thread starts in the initialiser list and run uses the mutex, heap and flags at once, so
// m_thread has to be declared after them.
SupportTimerThread::SupportTimerThread(const Clock& clock) : m_clock(clock), m_thread([this] { run(); }) {}

SupportTimerThread::~SupportTimerThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    // Waits for work already running, while entries still in the heap are discarded unrun. Work
    // must not destroy its own timer thread, which would then join itself.
    m_thread.join();
}

quint64 SupportTimerThread::schedule(double delaySeconds, std::function<void()> work)
{
    const double due = m_clock.monotonicSeconds() + std::max(0.0, delaySeconds);
    bool earliest = false;
    quint64 token = 0;
    {
        std::lock_guard lock(m_mutex);
        token = m_nextToken++;
        earliest = m_heap.empty() || due < m_heap.front().due;
        m_heap.push_back(Entry{due, token, std::move(work)});
        std::push_heap(m_heap.begin(), m_heap.end(), std::greater<>());
    }
    // The thread sleeps until the earliest due time: only a new earliest one must wake it.
    if (earliest)
        m_wake.notify_one();
    return token;
}

void SupportTimerThread::cancel(quint64 token)
{
    std::lock_guard lock(m_mutex);
    // Only tokens still queued are recorded, so a late cancel leaves no mark behind. The entry
    // keeps its captures alive until its due time.
    if (std::any_of(m_heap.begin(), m_heap.end(), [token](const Entry& e) { return e.token == token; }))
        m_cancelled.push_back(token);
}

void SupportTimerThread::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_heap.empty()) {
            m_wake.wait(lock);
            continue;
        }
        const double wait = m_heap.front().due - m_clock.monotonicSeconds();
        if (wait > 0) {
            // Any wake-up leads back to the top of the loop, where the front is read again, so a
            // spurious or early one does no harm.
            m_wake.wait_for(lock, std::chrono::duration<double>(wait));
            continue;
        }
        std::pop_heap(m_heap.begin(), m_heap.end(), std::greater<>());
        Entry entry = std::move(m_heap.back());
        m_heap.pop_back();
        if (const auto found = std::find(m_cancelled.begin(), m_cancelled.end(), entry.token); found != m_cancelled.end()) {
            m_cancelled.erase(found);
            continue;
        }
        // The work takes locks of its own and writes lines: never under ours.
        lock.unlock();
        entry.work();
        lock.lock();
    }
}

const Clock& SchedulerDeadlines::clock() const { return m_scheduler.clock(); }

quint64 SchedulerDeadlines::schedule(double delaySeconds, std::function<void()> work)
{
    quint64 token = 0;
    {
        std::lock_guard lock(m_mutex);
        token = m_nextToken++;
    }
    // Posted outside the lock, because the task takes the same mutex. The task captures this, so
    // the object must outlive what it has posted.
    m_scheduler.post(
        [this, token, work = std::move(work)] {
            {
                std::lock_guard lock(m_mutex);
                if (const auto found = std::find(m_cancelled.begin(), m_cancelled.end(), token); found != m_cancelled.end()) {
                    m_cancelled.erase(found);
                    return;
                }
            }
            work();
        },
        delaySeconds);
    return token;
}

void SchedulerDeadlines::cancel(quint64 token)
{
    std::lock_guard lock(m_mutex);
    m_cancelled.push_back(token);
}

} // namespace kavro
