// What the window benches share: an application that times every event it hands out at the
// outermost level (the longest is the main thread's worst block), a wait that keeps the loop
// turning, and the median.
#pragma once

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTimer>

#include "BenchSlowEventStacks.h"

namespace BenchTiming {

// The main thread's own CPU time: a slow event's wall time less this is time the thread waited
// (a busy core, a lock, the disk). The end times are CLOCK_MONOTONIC, to find an event in a profile.
inline double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

inline double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

class TimingApplication : public QApplication {
public:
    TimingApplication(int& argc, char** argv) : QApplication(argc, argv) { BenchSlowEventStacks::installFromEnvironment(); }
    bool notify(QObject* receiver, QEvent* event) override
    {
        observe(receiver, event);
        if (depth > 0)
            return tracing() ? tracedNotify(receiver, event) : QApplication::notify(receiver, event);
        ++depth;
        trace.clear();
        // Read first: the receiver may be gone when the event returns.
        const char* receiverClass = receiver->metaObject()->className();
        const int eventType = int(event->type());
        const double cpuStart = slowEventMs > 0 ? threadCpuMs() : 0;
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
            if (slowEventMs > 0 && ms >= slowEventMs) {
                std::fprintf(stderr, "slow event: %.1f ms (cpu %.1f) %s %d, ended at %.3f\n", ms, threadCpuMs() - cpuStart, receiverClass, eventType, monotonicMs());
                printTrace();
            }
        }
        --depth;
        return handled;
    }
    // A call the bench makes on the main thread counts as one block.
    template <typename Call>
    void block(Call&& call)
    {
        ++depth;
        trace.clear();
        const double cpuStart = slowEventMs > 0 ? threadCpuMs() : 0;
        QElapsedTimer timer;
        timer.start();
        if (measuring)
            BenchSlowEventStacks::begin();
        call();
        BenchSlowEventStacks::end();
        if (measuring) {
            const double ms = timer.nsecsElapsed() / 1e6;
            if (ms > longestMs) {
                longestMs = ms;
                longestWhat = QStringLiteral("the bench's call");
            }
            busyMs += ms;
            if (slowEventMs > 0 && ms >= slowEventMs) {
                std::fprintf(stderr, "slow call: %.1f ms (cpu %.1f), ended at %.3f\n", ms, threadCpuMs() - cpuStart, monotonicMs());
                printTrace();
            }
        }
        --depth;
    }
    int depth = 0;
    bool measuring = false;
    double longestMs = 0;
    // The receiver's class and the event type of the longest block.
    QString longestWhat;
    // Events at least this long are written to stderr as they end (KAVRO_BENCH_SLOW_EVENT_MS), each
    // with the events nested in it that took at least KAVRO_BENCH_SLOW_EVENT_TRACE_MS; their stacks
    // while they run with KAVRO_BENCH_SLOW_EVENT_STACKS_MS (BenchSlowEventStacks.h).
    double slowEventMs = qEnvironmentVariableIntValue("KAVRO_BENCH_SLOW_EVENT_MS");
    // Everything the main thread handled while measuring, added up.
    double busyMs = 0;

protected:
    // Sees every event before it is delivered (counting paints, say).
    virtual void observe(QObject*, QEvent*) {}

private:
    // The nested events of a slow event (KAVRO_BENCH_SLOW_EVENT_TRACE_MS, default 1 ms): where its time went.
    struct Nested {
        int depth;
        double ms;
        double cpuMs;
        QString what;
    };
    bool tracing() const { return measuring && slowEventMs > 0; }
    bool tracedNotify(QObject* receiver, QEvent* event)
    {
        const qsizetype slot = trace.size();
        QString what = QString::fromLatin1(receiver->metaObject()->className());
        if (!receiver->objectName().isEmpty())
            what += QLatin1Char('#') + receiver->objectName();
        what += QLatin1Char(' ') + QString::number(int(event->type()));
        trace.append({depth, 0, 0, std::move(what)});
        ++depth;
        const double cpuStart = threadCpuMs();
        QElapsedTimer timer;
        timer.start();
        const bool handled = QApplication::notify(receiver, event);
        const double ms = timer.nsecsElapsed() / 1e6;
        --depth;
        // Whatever ran inside an event shorter than the threshold was shorter still.
        if (ms < traceMs)
            trace.resize(slot);
        else
            trace[slot].ms = ms, trace[slot].cpuMs = threadCpuMs() - cpuStart;
        return handled;
    }
    void printTrace() const
    {
        for (const Nested& nested : trace)
            std::fprintf(stderr, "  %*s%.1f ms (cpu %.1f) %s\n", 2 * nested.depth, "", nested.ms, nested.cpuMs, qPrintable(nested.what));
    }
    double traceMs = qEnvironmentVariableIsSet("KAVRO_BENCH_SLOW_EVENT_TRACE_MS")
                         ? qEnvironmentVariable("KAVRO_BENCH_SLOW_EVENT_TRACE_MS").toDouble()
                         : 1.0;
    QList<Nested> trace;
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
// A timer (every tickMs) wakes it for conditions no event announces.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 20000, int tickMs = 1)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer tick;
    tick.start(tickMs);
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
