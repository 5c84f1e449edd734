// A background thread's CPU share below the window's: a scan's tag reads fill every core they may
// use, and Qt's painting waits for helper threads that would otherwise get no more than a reader's
// share. Linux keeps a nice value per thread; an unprivileged thread cannot raise it again, so only
// threads that serve nothing else are lowered.
//
// A share is not a wake-up: the scheduler lets a running thread finish its slice (about 3 ms)
// before a woken one runs, whatever their nice values, so a window thread that waits on a helper
// several times in a frame queues behind the readers each time. The window's thread asks for a short
// slice, which a woken thread may take the core with at once; the threads it starts inherit it (Qt's
// painting helpers among them) and a lowered thread gives it back.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kavro {

inline constexpr int kBackgroundNiceStep = 10;
// The kernel takes 0.1 to 100 ms; a frame's few hand-offs each wait at most about this long.
inline constexpr std::uint64_t kResponsiveSliceNs = 300'000;
// For threads that only fill cores: a later deadline than every default-slice thread's, so the
// scheduler picks the window and the threads feeding it first whenever they are due. The weight,
// the share a thread gets over time, stays its nice value's.
inline constexpr std::uint64_t kThroughputSliceNs = 100'000'000;

namespace detail {

// The kernel's sched_attr (linux/sched/types.h), which glibc does not wrap.
struct SchedulingAttributes {
    std::uint32_t size = sizeof(SchedulingAttributes);
    std::uint32_t policy = SCHED_OTHER;
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    std::uint64_t runtime = 0; // for SCHED_OTHER the slice asked for; 0 gives the default back
    std::uint64_t deadline = 0;
    std::uint64_t period = 0;
};

// Kernels before 6.12 ignore the slice and keep the rest; one without the call fails it.
inline bool setCurrentThreadScheduling(int nice, std::uint64_t sliceNs)
{
    SchedulingAttributes attributes;
    attributes.nice = nice;
    attributes.runtime = sliceNs;
    return ::syscall(SYS_sched_setattr, 0, &attributes, 0) == 0;
}

inline int currentThreadNice()
{
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

} // namespace detail

// The calling thread at the process's own nice value plus step (absolute, so a thread made by a
// lowered one is not lowered twice), with the given slice (0: the default). Once per thread: an
// unprivileged thread cannot be raised again, so the first step a thread is given stays.
inline void lowerCurrentThreadPriorityBy(int step, std::uint64_t sliceNs = 0)
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    errno = 0;
    const int processNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    if (errno != 0)
        return;
    const int nice = std::min(processNice + std::max(step, 0), 19);
    if (::sched_getscheduler(0) == SCHED_OTHER && detail::setCurrentThreadScheduling(nice, sliceNs))
        return;
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    (void)::setpriority(PRIO_PROCESS, thread, nice);
}

// The step below the process that background work takes.
inline void lowerCurrentThreadPriority()
{
    lowerCurrentThreadPriorityBy(kBackgroundNiceStep);
}

// The cores the calling thread may run on (its affinity, as taskset or a container sets it), at
// least 1.
inline int usableCoreCount()
{
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (::sched_getaffinity(0, sizeof cores, &cores) != 0)
        return 1;
    return std::max(CPU_COUNT(&cores), 1);
}

// Keeps the calling thread on one of the cores it may use (the index-th, counting round) while it
// lives, then gives the thread its cores back. A thread the system refuses to bind stays as it was.
class CurrentThreadCoreBinding {
public:
    explicit CurrentThreadCoreBinding(int index)
    {
        CPU_ZERO(&m_cores);
        if (::sched_getaffinity(0, sizeof m_cores, &m_cores) != 0)
            return;
        int skip = index % std::max(CPU_COUNT(&m_cores), 1);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &m_cores) || skip-- > 0)
                continue;
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(cpu, &one);
            m_bound = ::sched_setaffinity(0, sizeof one, &one) == 0;
            return;
        }
    }
    ~CurrentThreadCoreBinding()
    {
        if (m_bound)
            (void)::sched_setaffinity(0, sizeof m_cores, &m_cores);
    }
    CurrentThreadCoreBinding(const CurrentThreadCoreBinding&) = delete;
    CurrentThreadCoreBinding& operator=(const CurrentThreadCoreBinding&) = delete;

private:
    cpu_set_t m_cores;
    bool m_bound = false;
};

// The window's thread, before it starts any other: its own nice value with the short slice. Only
// under the normal policy; a thread the user gave another keeps it.
inline void keepCurrentThreadResponsive()
{
    if (::sched_getscheduler(0) != SCHED_OTHER)
        return;
    errno = 0;
    const int nice = detail::currentThreadNice();
    if (errno != 0)
        return;
    (void)detail::setCurrentThreadScheduling(nice, kResponsiveSliceNs);
}

} // namespace kavro
