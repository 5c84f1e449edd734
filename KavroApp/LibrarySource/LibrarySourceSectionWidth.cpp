/*
 * Turns requested widths into a few stable ones and announces each change. Callers pass target()
 * of the surface's width to schedule(), which snaps it and either assigns it at once or posts it
 * to the scheduler. One token marks the waiting update, and a newer request cancels it first, so a
 * burst of resizes ends in a single widthChanged.
 */
#include "KavroApp/LibrarySource/LibrarySourceSectionWidth.h"

#include <cmath>

#include "LibraryCore/Support/Scheduler.h"

namespace kavro {

LibrarySourceSectionWidth::LibrarySourceSectionWidth(Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_scheduler(scheduler)
{
}

double LibrarySourceSectionWidth::target(double detailWidth) noexcept
{
    const double inner = detailWidth - sideInsets;
    if (!(inner > 0)) // also a width that is not a number
        return 0;
    return std::min(inner, maximumWidth);
}

double LibrarySourceSectionWidth::snapped(double width) noexcept
{
    // Rounds down so the sections never exceed the room there is: 1235 becomes 154 * 8 = 1232.
    // Widths under 8 become 0, which schedule() ignores.
    return width > 0 ? std::floor(width / step) * step : 0;
}

void LibrarySourceSectionWidth::schedule(double targetWidth, bool immediate)
{
    const double width = snapped(targetWidth);
    if (!(width > 0))
        return;
    if (width == m_width) {
        // Back where it is: an update still waiting would land a width nobody asks for any more.
        cancelPending();
        return;
    }
    cancelPending();
    if (immediate) {
        assign(width);
        return;
    }
    const CancelToken task;
    m_pending = task;
    m_scheduler.post(
        [this, task, width] {
            if (task.isCancelled())
                return;
            m_pending.reset();
            assign(width);
        },
        debounceSeconds, this);
}

void LibrarySourceSectionWidth::cancelPending()
{
    if (m_pending)
        m_pending->cancel();
    m_pending.reset();
}

void LibrarySourceSectionWidth::assign(double width)
{
    if (width == m_width)
        return;
    m_width = width;
    Q_EMIT widthChanged(width);
}

} // namespace kavro
