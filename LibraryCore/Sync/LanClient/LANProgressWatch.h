// How an exchange with the hub is judged to be moving: a byte must come within the deadline, and
// each window of twice its length must carry at least a floor of bytes, so a link that trickles
// (a byte every few seconds) ends as surely as one that went silent. The window is twice the
// deadline so a stall the deadline waits out still leaves half a window of flow in it. A value;
// one thread.
#pragma once

#include <algorithm>
#include <QtGlobal>

namespace kavro {

class LANProgressWatch {
public:
    // Below this over one window the link is too slow to carry a song: about 400 bytes a second
    // at the 20-s deadline, far under any home network that still works.
    static inline constexpr qint64 defaultFloorBytes = 16 * 1024;

    enum class Verdict { moving, silent, tooSlow };
    struct Look {
        Verdict verdict = Verdict::moving;
        double nextInSeconds = 0; // when to look again while moving
    };

    explicit LANProgressWatch(double deadlineSeconds, qint64 floorBytes = defaultFloorBytes)
        : m_deadline(deadlineSeconds), m_floor(floorBytes)
    {
    }

    double deadlineSeconds() const noexcept { return m_deadline; }
    double windowSeconds() const noexcept { return 2 * m_deadline; }
    qint64 floorBytes() const noexcept { return m_floor; }

    void start(double now) noexcept
    {
        m_last = m_windowStart = now;
        m_windowBytes = 0;
        m_due = now + m_deadline;
    }
    void moved(double now, qint64 bytes) noexcept
    {
        m_last = now;
        m_windowBytes += bytes;
    }

    // Each look is expected when the last one said; one that comes a deadline later than that
    // means this process was stopped or asleep, not the link: the watch begins again from now,
    // and the bytes waiting in the socket are read before anything is judged.
    Look look(double now) noexcept
    {
        if (now - m_due > m_deadline) {
            start(now);
            return {Verdict::moving, m_deadline};
        }
        if (now - m_last >= m_deadline)
            return {Verdict::silent, 0};
        if (now - m_windowStart >= windowSeconds()) {
            if (m_windowBytes < m_floor)
                return {Verdict::tooSlow, 0};
            m_windowStart = now;
            m_windowBytes = 0;
        }
        const double next = std::min(m_deadline - (now - m_last), windowSeconds() - (now - m_windowStart));
        m_due = now + next;
        return {Verdict::moving, next};
    }

private:
    double m_deadline;
    qint64 m_floor;
    double m_last = 0;
    double m_windowStart = 0;
    qint64 m_windowBytes = 0;
    double m_due = 0;
};

} // namespace kavro
