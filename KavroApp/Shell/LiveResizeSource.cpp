/*
 * Turns single resize events into the started and ended signals by timing each against the one
 * before, and posts a delayed check that a later resize makes stale.
 */
#include "KavroApp/Shell/LiveResizeSource.h"

#include "LibraryCore/Support/Scheduler.h"

namespace kavro {

LiveResizeSource::LiveResizeSource(Scheduler& scheduler, QObject* parent) : QObject(parent), m_scheduler(scheduler) {}

void LiveResizeSource::noteResize(QSize newSize)
{
    // An announced size is used up by one match; a resize to any other size leaves it standing and
    // is timed as the user's.
    if (m_expected && *m_expected == newSize) {
        m_expected.reset();
        return;
    }
    const double now = m_scheduler.clock().monotonicSeconds();
    const bool withinBurst = m_lastForeignAt && now - *m_lastForeignAt <= quietSeconds;
    m_lastForeignAt = now;
    if (m_active) {
        scheduleQuietCheck();
        return;
    }
    if (!withinBurst)
        return; // a lone resize (maximise, a window manager's placement) is no drag
    m_active = true;
    Q_EMIT started();
    scheduleQuietCheck();
}

void LiveResizeSource::scheduleQuietCheck()
{
    // Resizes at 0.00 s and 0.10 s start a burst whose check is due at 0.28 s; one at 0.20 s
    // raises the generation, so that check does nothing and the next ends the burst at 0.38 s.
    const quint64 generation = ++m_quietGeneration;
    m_scheduler.post(
        [this, generation] {
            if (generation != m_quietGeneration || !m_active)
                return;
            m_active = false;
            m_lastForeignAt.reset();
            Q_EMIT ended();
        },
        quietSeconds, this);
}

} // namespace kavro
