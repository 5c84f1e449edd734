/*
 * Runs posted work later, either on Qt's event loop or on a clock moved by hand. The event loop
 * version wraps the work with a check of its context and hands it to the application's thread,
 * through a timer when there is a delay. The manual version only queues events with a due time and
 * a sequence number; its run methods take them out one at a time and run them on the calling
 * thread.
 */
#include "LibraryCore/Support/Scheduler.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace kavro {

namespace {

class EventLoopScheduler final : public Scheduler {
public:
    const Clock& clock() const override { return Clock::system(); }

    void post(std::function<void()> work, double delaySeconds, QObject* context) override
    {
        // Without an application object there is no loop to run on, and the work is dropped.
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return;
        // Rounded up, so work never comes early and a small delay such as 0.0001 s becomes 1 ms,
        // not 0.
        const int delayMs = delaySeconds > 0 ? int(std::ceil(delaySeconds * 1000.0)) : 0;
        QPointer<QObject> guard = context;
        // Kept apart from the guard, which is null both when no context was given and when the
        // context has died.
        const bool hasContext = context != nullptr;
        auto run = [work = std::move(work), guard, hasContext]() {
            if (hasContext && !guard)
                return;
            work();
        };
        // Timers can only be started from a thread with an event loop: hop to the main thread first.
        auto arm = [run = std::move(run), delayMs, app]() mutable {
            if (delayMs == 0)
                run();
            else
                QTimer::singleShot(delayMs, app, std::move(run));
        };
        // On the main thread a delayed post arms its timer at once (going through a timer first
        // would wait the delay twice).
        if (QThread::currentThread() == app->thread() && delayMs > 0)
            arm();
        else
            QMetaObject::invokeMethod(app, std::move(arm), Qt::QueuedConnection);
    }
};

} // namespace

Scheduler& Scheduler::main()
{
    static EventLoopScheduler scheduler;
    return scheduler;
}

void ManualScheduler::post(std::function<void()> work, double delaySeconds, QObject* context)
{
    std::lock_guard lock(m_mutex);
    Event event;
    event.due = m_clock.monotonicSeconds() + std::max(0.0, delaySeconds);
    // Breaks ties between events due at the same moment, in order of posting.
    event.sequence = m_sequence++;
    event.work = std::move(work);
    event.context = context;
    event.hasContext = context != nullptr;
    m_events.append(std::move(event));
}

// Removes the earliest due event under the lock and returns it, so the caller runs the work
// unlocked and that work may itself post.
bool ManualScheduler::takeNextDue(double until, Event& event, quint64 postedBefore)
{
    std::lock_guard lock(m_mutex);
    qsizetype best = -1;
    for (qsizetype i = 0; i < m_events.size(); ++i) {
        const Event& candidate = m_events[i];
        // The small tolerance keeps an event from being missed when adding up delays leaves its
        // due time a rounding error late.
        if (candidate.due > until + 1e-12 || candidate.sequence >= postedBefore)
            continue;
        if (best < 0 || candidate.due < m_events[best].due
            || (candidate.due == m_events[best].due && candidate.sequence < m_events[best].sequence))
            best = i;
    }
    if (best < 0)
        return false;
    event = m_events.takeAt(best);
    return true;
}

int ManualScheduler::runDue()
{
    int ran = 0;
    Event event;
    // Clock and queue are read anew on each pass, so work that keeps posting itself without delay
    // keeps this loop going.
    while (takeNextDue(m_clock.monotonicSeconds(), event)) {
        if (event.hasContext && !event.context)
            continue;
        event.work();
        ++ran;
    }
    return ran;
}

int ManualScheduler::runTurn()
{
    quint64 end = 0;
    {
        std::lock_guard lock(m_mutex);
        // Events posted from here on get this number or a higher one, which takeNextDue passes
        // over.
        end = m_sequence;
    }
    int ran = 0;
    Event event;
    while (takeNextDue(m_clock.monotonicSeconds(), event, end)) {
        if (event.hasContext && !event.context)
            continue;
        event.work();
        ++ran;
    }
    return ran;
}

void ManualScheduler::advance(double seconds)
{
    const double target = m_clock.monotonicSeconds() + std::max(0.0, seconds);
    Event event;
    while (takeNextDue(target, event)) {
        // The clock stands at the event's due time while its work runs, so a delay posted there
        // counts from that time. Overdue events do not move it back.
        if (event.due > m_clock.monotonicSeconds())
            m_clock.advance(event.due - m_clock.monotonicSeconds());
        if (event.hasContext && !event.context)
            continue;
        event.work();
    }
    // Covers the stretch after the last event, or all of it when none was due.
    if (target > m_clock.monotonicSeconds())
        m_clock.advance(target - m_clock.monotonicSeconds());
}

int ManualScheduler::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return int(m_events.size());
}

} // namespace kavro
