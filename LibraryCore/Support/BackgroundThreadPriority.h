// A background thread's CPU share below the window's: a scan's tag reads fill every core they may
// use, and Qt's painting waits for helper threads that would otherwise get no more than a reader's
// share. Linux keeps a nice value per thread; an unprivileged thread cannot raise it again, so only
// threads that serve nothing else are lowered.
#pragma once

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace kavro {

inline constexpr int kBackgroundNiceStep = 10;

// The calling thread at the process's own nice value plus the step (absolute, so a thread made by
// a lowered one is not lowered twice).
inline void lowerCurrentThreadPriority()
{
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    errno = 0;
    const int processNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
    if (errno != 0)
        return;
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    (void)::setpriority(PRIO_PROCESS, thread, std::min(processNice + kBackgroundNiceStep, 19));
}

} // namespace kavro
