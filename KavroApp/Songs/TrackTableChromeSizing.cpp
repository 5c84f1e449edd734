/*
 * Decides when a measured size becomes the settled size. schedule() rounds the measurement, drops
 * it if nothing changes, and otherwise commits at once or posts a delayed commit; commit() stores
 * the result and calls the listener. layoutSize() is the reading side and prefers settled lengths,
 * where 0 stands for not settled yet.
 */
#include "KavroApp/Songs/TrackTableChromeSizing.h"

#include <cmath>

#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Songs/SongsLiveResizePolicy.h"
#include "LibraryCore/Browse/AlbumGridViewportResizePolicy.h"
#include "LibraryCore/Support/Scheduler.h"

namespace kavro {

using SongsLiveResizePolicy::Mode;

TrackTableChromeSizing::TrackTableChromeSizing(Scheduler& scheduler) : m_scheduler(scheduler) {}

TrackTableChromeSizing::~TrackTableChromeSizing()
{
    cancelPending();
}

double TrackTableChromeSizing::quantised(double length, double step)
{
    // Written as negations so that NaN, which fails every comparison, also ends up at 0. A length
    // of 1003 with step 8 gives 8 * floor(125.375) = 1000.
    if (!(length > 0) || !(step > 0))
        return 0;
    return step * std::floor(length / step);
}

bool TrackTableChromeSizing::liveResizeActive() const
{
    return m_liveResize ? m_liveResize() : BrowseWindowLiveResizeGate::isActive();
}

double TrackTableChromeSizing::step() const
{
    if (!liveResizeActive())
        return kStep;
    switch (SongsLiveResizePolicy::mode()) {
    case Mode::live: return AlbumGridViewportResizePolicy::liveWindowQuantizationStep();
    case Mode::width16: return 16;
    case Mode::freeze:
    case Mode::width8: return kStep;
    }
    return kStep;
}

QSizeF TrackTableChromeSizing::layoutSize(QSizeF measured, bool followsHeight) const
{
    const double s = step();
    // This switch skips the settled size while a resize is live, so the layout follows each
    // measurement directly; the fixed-height form ignores it.
    const bool direct = followsHeight && liveResizeActive()
        && SongsLiveResizePolicy::hasBisect(SongsLiveResizePolicy::TableBisect::directChrome);
    const double width = m_settledWidth > 0 && !direct ? m_settledWidth : quantised(measured.width(), s);
    if (!followsHeight)
        return {width, measured.height()};
    const double height = m_settledHeight > 0 && !direct ? m_settledHeight : quantised(measured.height(), s);
    return {width, height};
}

void TrackTableChromeSizing::schedule(QSizeF measured, bool immediate)
{
    const bool live = liveResizeActive();
    const double s = step();
    const double w = quantised(measured.width(), s);
    double h = quantised(measured.height(), s);
    const Mode mode = SongsLiveResizePolicy::mode();
    if (live) {
        if (SongsLiveResizePolicy::freezesChromeDuringLiveResize())
            return;
        // Taking the settled height makes the height count as unchanged below, which leaves the
        // width alone to trigger a commit.
        if (SongsLiveResizePolicy::liveChromeUpdatesWidthOnly())
            h = m_settledHeight;
    }
    // A length that rounds to 0, as for a collapsed window, counts as no change, so it cannot
    // replace a settled one.
    const bool widthChanges = w > 0 && w != m_settledWidth;
    const bool heightChanges = h > 0 && h != m_settledHeight;
    if (!widthChanges && !heightChanges) {
        // Back at the settled size: a commit of the size just left must not land after it.
        cancelPending();
        return;
    }

    double pause = kPauseSeconds;
    bool atOnce = immediate;
    if (live) {
        switch (mode) {
        // The freeze mode has already returned above; its case just completes the switch.
        case Mode::live: pause = 0, atOnce = true; break;
        case Mode::freeze: pause = kPauseSeconds; break;
        case Mode::width8: pause = 0.016; break;
        case Mode::width16: pause = 0.024; break;
        }
    }
    // Each new size restarts the pause: calls at 0, 20 and 50 ms with the 40 ms pause give one
    // commit, at 90 ms.
    cancelPending();
    if (atOnce) {
        commit(widthChanges ? w : m_settledWidth, heightChanges ? h : m_settledHeight);
        return;
    }
    const CancelToken token;
    m_pending = token;
    m_scheduler.post(
        [this, token, w, h] {
            // Must come before any use of this: the destructor cancels the token, and a task that
            // still runs afterwards may touch nothing but its own captures.
            if (token.isCancelled())
                return;
            m_pending.reset();
            commit(w > 0 ? w : m_settledWidth, h > 0 ? h : m_settledHeight);
        },
        pause);
}

void TrackTableChromeSizing::cancelPending()
{
    if (m_pending)
        m_pending->cancel();
    m_pending.reset();
}

void TrackTableChromeSizing::commit(double width, double height)
{
    if (width == m_settledWidth && height == m_settledHeight)
        return;
    // Both lengths are stored before the callback, so a listener that calls layoutSize() sees the
    // new size.
    m_settledWidth = width;
    m_settledHeight = height;
    if (m_onChanged)
        m_onChanged();
}

} // namespace kavro
