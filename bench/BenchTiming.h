// What the window benches share: an application that times every event it hands out at the
// outermost level (the longest is the main thread's worst block), a wait that keeps the loop
// turning, and the median.
#pragma once

#include <algorithm>
#include <cstdio>
#include <functional>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTimer>

#include "BenchSlowEventStacks.h"

namespace BenchTiming {

class TimingApplication : public QApplication {
public:
    TimingApplication(int& argc, char** argv) : QApplication(argc, argv) { BenchSlowEventStacks::installFromEnvironment(); }
    bool notify(QObject* receiver, QEvent* event) override
    {
        observe(receiver, event);
        if (depth > 0)
            return QApplication::notify(receiver, event);
        ++depth;
        // Read first: the receiver may be gone when the event returns.
        const char* receiverClass = receiver->metaObject()->className();
        const int eventType = int(event->type());
        QElapsedTimer timer;
        timer.start();
        if (measuring)
            BenchSlowEventStacks::begin();
        const bool handled = QApplication::notify(receiver, event);
        BenchSlowEventStacks::end();
        if (measuring) {
            const double ms = timer.nsecsElapsed() / 1e6;
            if (ms > longestMs) {
                longestMs = ms;
                longestWhat = QString::fromLatin1(receiverClass) + QLatin1Char(' ') + QString::number(eventType);
            }
            busyMs += ms;
            if (slowEventMs > 0 && ms >= slowEventMs)
                std::fprintf(stderr, "slow event: %.1f ms %s %d\n", ms, receiverClass, eventType);
        }
        --depth;
        return handled;
    }
    // A call the bench makes on the main thread counts as one block.
    template <typename Call>
    void block(Call&& call)
    {
        ++depth;
        QElapsedTimer timer;
        timer.start();
        call();
        if (measuring) {
            const double ms = timer.nsecsElapsed() / 1e6;
            if (ms > longestMs) {
                longestMs = ms;
                longestWhat = QStringLiteral("the bench's call");
            }
            busyMs += ms;
        }
        --depth;
    }
    int depth = 0;
    bool measuring = false;
    double longestMs = 0;
    // The receiver's class and the event type of the longest block.
    QString longestWhat;
    // Events at least this long are written to stderr as they end (KAVRO_BENCH_SLOW_EVENT_MS); their
    // stacks while they run with KAVRO_BENCH_SLOW_EVENT_STACKS_MS (BenchSlowEventStacks.h).
    double slowEventMs = qEnvironmentVariableIntValue("KAVRO_BENCH_SLOW_EVENT_MS");
    // Everything the main thread handled while measuring, added up.
    double busyMs = 0;

protected:
    // Sees every event before it is delivered (counting paints, say).
    virtual void observe(QObject*, QEvent*) {}
};

inline bool spinUntil(const std::function<bool()>& condition, int timeoutMs = 20000, int stepMs = 5)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, stepMs);
    }
    return true;
}

// As spinUntil, but between events the thread sleeps in its event loop, as the window's own loop
// does: a spinning main thread holds one of a pinned bench's two cores from the workers it waits for.
// A 1 ms timer wakes it for conditions no event announces.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20000)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer tick;
    tick.start(1);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

} // namespace BenchTiming
