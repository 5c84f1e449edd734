/*
 * Waits on a condition variable that a cancel wakes; the cancelled flag is never cleared, so later
 * sleeps return false at once.
 */
#include "LibraryCore/Support/Sleeper.h"

#include <chrono>

namespace kavro {

bool CancellableSleeper::sleepFor(double seconds)
{
    std::unique_lock lock(m_mutex);
    // The predicate is tested before waiting and after spurious wakes.
    if (seconds > 0)
        m_wake.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return m_cancelled; });
    return !m_cancelled;
}

bool CancellableSleeper::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

void CancellableSleeper::cancel()
{
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = true;
    }
    m_wake.notify_all();
}

} // namespace kavro
