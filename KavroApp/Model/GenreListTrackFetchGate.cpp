#include "KavroApp/Model/GenreListTrackFetchGate.h"

namespace kavro {

void GenreListTrackFetchGate::acquire(std::function<void()> turn)
{
    if (m_inFlight < m_maxConcurrent) {
        ++m_inFlight;
        turn();
        return;
    }
    m_waiters.append(std::move(turn));
}

void GenreListTrackFetchGate::release()
{
    if (m_inFlight > 0)
        --m_inFlight;
    if (m_waiters.isEmpty() || m_inFlight >= m_maxConcurrent)
        return;
    ++m_inFlight;
    // Taken off the line before it runs: a turn that finishes at once may release again.
    std::function<void()> next = m_waiters.takeFirst();
    next();
}

} // namespace kavro
