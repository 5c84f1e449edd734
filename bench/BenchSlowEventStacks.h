// Where a long main-thread event spends its time: with KAVRO_BENCH_SLOW_EVENT_STACKS_MS=N, a watchdog
// thread signals the main thread once an outermost event has run N ms, and again every 4 ms (six
// times at most), and the handler writes the main thread's stack to stderr. The frames of the bench
// itself print as offsets: `addr2line -f -C -e BENCH OFFSET` names them. For finding the cost of a
// block the timing application reports; off unless the variable is set. A bench that marks a
// heartbeat (its 1 ms tick) has the gaps between beats sampled the same way: a gap made of many
// short events, or of the main thread waiting outside any event, shows there.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <execinfo.h>
#include <pthread.h>
#include <csignal>
#include <thread>
#include <unistd.h>
#include <QtGlobal>

namespace BenchSlowEventStacks {

inline std::atomic<long long> eventStartNs{0};
inline std::atomic<int> samples{0};
inline std::atomic<long long> heartbeatNs{0};
inline std::atomic<int> heartbeatSamples{0};

inline long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

inline void writeStack(int)
{
    void* frames[80];
    const int count = backtrace(frames, 80);
    static const char header[] = "---- main thread stack\n";
    (void)!write(STDERR_FILENO, header, sizeof header - 1);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
}

// An outermost event begins or ends on the main thread.
inline void begin()
{
    samples.store(0, std::memory_order_relaxed);
    eventStartNs.store(monotonicNs(), std::memory_order_release);
}
inline void end() { eventStartNs.store(0, std::memory_order_release); }

// The bench's tick ran; stopHeartbeat() when it stops ticking.
inline void heartbeat()
{
    heartbeatSamples.store(0, std::memory_order_relaxed);
    heartbeatNs.store(monotonicNs(), std::memory_order_release);
}
inline void stopHeartbeat() { heartbeatNs.store(0, std::memory_order_release); }

// Starts the watchdog when the variable is set; call on the main thread.
inline void installFromEnvironment()
{
    const int thresholdMs = qEnvironmentVariableIntValue("KAVRO_BENCH_SLOW_EVENT_STACKS_MS");
    if (thresholdMs <= 0)
        return;
    void* warm[2];
    backtrace(warm, 2); // loads the unwinder now, not inside the handler
    const pthread_t mainThread = pthread_self();
    std::signal(SIGUSR2, writeStack);
    std::thread([mainThread, thresholdNs = thresholdMs * 1000000LL] {
        for (;;) {
            usleep(1000);
            const long long beat = heartbeatNs.load(std::memory_order_acquire);
            const int beatTaken = heartbeatSamples.load(std::memory_order_relaxed);
            if (beat && beatTaken < 6 && monotonicNs() - beat >= thresholdNs + beatTaken * 4000000LL) {
                heartbeatSamples.store(beatTaken + 1, std::memory_order_relaxed);
                std::fprintf(stderr, "==== %.1f ms since the last heartbeat\n", (monotonicNs() - beat) / 1e6);
                pthread_kill(mainThread, SIGUSR2);
                continue;
            }
            const long long started = eventStartNs.load(std::memory_order_acquire);
            const int taken = samples.load(std::memory_order_relaxed);
            if (!started || taken >= 6 || monotonicNs() - started < thresholdNs + taken * 4000000LL)
                continue;
            samples.store(taken + 1, std::memory_order_relaxed);
            std::fprintf(stderr, "==== %.1f ms into the event\n", (monotonicNs() - started) / 1e6);
            pthread_kill(mainThread, SIGUSR2);
        }
    }).detach();
}

} // namespace BenchSlowEventStacks
