// Injectable main-thread scheduling: posts, delays and timers of the playback engine and the
// central model go through a Scheduler so tests step time instead of waiting. post() may be called
// from any thread; the work always runs on the main thread, in order of due time, then of posting.
#pragma once

#include "LibraryCore/Support/Clock.h"

#include <functional>
#include <mutex>
#include <QObject>
#include <QPointer>
#include <QList>

namespace kavro {

class Scheduler {
public:
    virtual ~Scheduler() = default;

    // The clock the delays are measured on.
    virtual const Clock& clock() const = 0;

    // Runs work on the main thread once delaySeconds have passed (0 or less: at the next turn).
    // When a context is given and it is destroyed first, the work is dropped. Any thread.
    virtual void post(std::function<void()> work, double delaySeconds = 0, QObject* context = nullptr) = 0;

    // The application's scheduler: Qt's event loop and the system clock.
    static Scheduler& main();
};

// A scheduler that runs nothing until told to; its clock moves only when advanced. For tests.
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(QDateTime start = QDateTime::fromMSecsSinceEpoch(0, Qt::UTC)) : m_clock(std::move(start)) {}

    const Clock& clock() const override { return m_clock; }
    ManualClock& manualClock() { return m_clock; }
    void post(std::function<void()> work, double delaySeconds = 0, QObject* context = nullptr) override;

    // Runs every event already due, including due events that running ones post. Returns how many ran.
    int runDue();
    // One turn of the main queue: runs the events already due now, but not the ones they post.
    int runTurn();
    // Moves the clock forward, running each event when its time comes (in due order).
    void advance(double seconds);
    // Events waiting, due or not.
    int pendingCount() const;

private:
    struct Event {
        double due = 0;
        quint64 sequence = 0;
        std::function<void()> work;
        QPointer<QObject> context;
        bool hasContext = false;
    };
    bool takeNextDue(double until, Event& event, quint64 postedBefore = ~quint64(0));

    ManualClock m_clock;
    mutable std::mutex m_mutex; // guards m_events and m_sequence: posts may come from other threads
    QList<Event> m_events;
    quint64 m_sequence = 0;
};

} // namespace kavro
