/*
 * Runs the page's reveal as a chain of scheduler steps: schedule() posts the chrome step, which
 * starts polling, which leads to revealBelowFold(). The flags change first and changed() follows,
 * so a listener reads a settled state. m_generation ties the pending steps to one appearance.
 */
#include "KavroApp/AlbumDetail/AlbumDetailPhases.h"

#include "LibraryCore/Support/Scheduler.h"

namespace kavro {

AlbumDetailPhases::AlbumDetailPhases(Scheduler& scheduler, Hooks hooks, QObject* parent)
    : QObject(parent), m_scheduler(scheduler), m_hooks(std::move(hooks))
{
}

void AlbumDetailPhases::post(double delay, std::function<void()> step)
{
    const quint64 generation = m_generation;
    m_scheduler.post(
        [this, generation, step = std::move(step)] {
            // A step posted under generation 3 finds 4 after a reset() and does nothing.
            if (generation == m_generation)
                step();
        },
        delay, this);
}

void AlbumDetailPhases::reset()
{
    ++m_generation;
    const bool was = m_showsDeferredChrome || m_showsBelowFoldContent || m_showsTrackListBody || m_visibleMergedSlotLimit;
    m_showsDeferredChrome = m_showsBelowFoldContent = m_showsTrackListBody = false;
    m_visibleMergedSlotLimit.reset();
    if (was)
        Q_EMIT changed();
}

void AlbumDetailPhases::schedule()
{
    reset();
    post(0, [this] {
        m_showsDeferredChrome = true;
        Q_EMIT changed();
        // The deadline is taken after changed() returns, so time spent in its slots doesn't
        // shorten the wait: 10.0 s gives 11.5 s.
        poll(m_scheduler.clock().monotonicSeconds() + kWaitSeconds);
    });
}

void AlbumDetailPhases::poll(double deadline)
{
    // Past the deadline the reveal goes ahead without tracks; tracksChanged() then handles their
    // late arrival.
    if (!m_hooks.albumHasTracks() && m_scheduler.clock().monotonicSeconds() < deadline) {
        post(kPollSeconds, [this, deadline] { poll(deadline); });
        return;
    }
    post(0, [this] { revealBelowFold(); });
}

void AlbumDetailPhases::revealBelowFold()
{
    m_showsBelowFoldContent = true;
    m_lastStaggered = m_hooks.wantsStaggeredReveal && m_hooks.wantsStaggeredReveal();
    m_showsTrackListBody = true;
    if (m_lastStaggered) {
        m_visibleMergedSlotLimit = kStaggeredSlotLimit;
        post(0, [this] {
            setLimit(std::nullopt);
            if (m_hooks.trackListRevealed)
                m_hooks.trackListRevealed(true);
        });
    }
    Q_EMIT changed();
    // Called after changed(), so listeners have already updated for the full list.
    if (!m_lastStaggered && m_hooks.trackListRevealed)
        m_hooks.trackListRevealed(false);
}

void AlbumDetailPhases::tracksChanged(bool hadSlots, bool hasSlots)
{
    if (hadSlots || !hasSlots || !m_showsTrackListBody)
        return;
    if (!m_hooks.wantsStaggeredReveal || !m_hooks.wantsStaggeredReveal())
        return;
    setLimit(kStaggeredSlotLimit);
    post(0, [this] { setLimit(std::nullopt); });
}

void AlbumDetailPhases::setLimit(std::optional<int> limit)
{
    // An equal limit emits nothing, which spares listeners a needless refresh.
    if (m_visibleMergedSlotLimit == limit)
        return;
    m_visibleMergedSlotLimit = limit;
    Q_EMIT changed();
}

} // namespace kavro
