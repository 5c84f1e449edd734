/*
 * Holds the open state of the band and decides when it closes by itself. setExpanded() is the one
 * place that changes the state, for callers and for the idle timer alike, and it chooses between
 * animating and snapping. Pointer and focus reports cancel or re-arm the timer. A posted timer is
 * never withdrawn but outdated by a generation number.
 */
#include "KavroApp/Queue/QueuePanelSession.h"

#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/KavroSupportLog.h"
#include "LibraryCore/Support/Scheduler.h"

namespace kavro {

QueuePanelSession::QueuePanelSession(Scheduler& scheduler, QObject* parent) : QObject(parent), m_scheduler(scheduler) {}

void QueuePanelSession::setExpanded(bool expanded, bool animated)
{
    if (expanded == m_isExpanded)
        return;
    if (expanded) {
        // The other band starts closing and this one's view exists before the open state shows.
        if (onWillExpand)
            onWillExpand();
        m_hasMountedStrip = true;
    }
    const double now = m_scheduler.clock().monotonicSeconds();
    Toggle toggle{expanded, false, false};
    // An animated toggle at 10.0 s keeps the window open until 10.2 s. Another at 10.1 s snaps and
    // counts as coalesced, and one at 10.15 s animates again.
    if (animated && now >= m_animationInFlightUntil) {
        m_animationInFlightUntil = now + toggleAnimationSeconds;
        toggle.animated = true;
    } else {
        // Snapping clears the window, so the toggle after a coalesced one animates again.
        m_animationInFlightUntil = 0;
        toggle.coalesced = animated;
    }
    // The state is set before onExpandedChanged(), which reads it to arm or cancel the timer;
    // changed() comes last, so listeners see the finished state.
    m_isExpanded = expanded;
    m_lastChangeAnimated = toggle.animated;
    m_lastToggle = toggle;
    onExpandedChanged();
    if (KavroAppStorage::isSupportApp())
        KavroSupportLog::log(u"QueuePanel", toggleLogLine(expanded, toggle.animated, toggle.coalesced, m_hasMountedStrip));
    Q_EMIT changed();
}

QString QueuePanelSession::toggleLogLine(bool expanded, bool animated, bool coalesced, bool mounted)
{
    auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringLiteral("queue.panel.toggle ") + (expanded ? QStringLiteral("expand") : QStringLiteral("collapse"))
           + QStringLiteral(" animated=") + flag(animated) + QStringLiteral(" coalesced=") + flag(coalesced)
           + QStringLiteral(" mounted=") + flag(mounted);
}

void QueuePanelSession::onExpandedChanged()
{
    if (m_isExpanded) {
        scheduleAutoCollapseIfNeeded(QueuePanelPolicy::autoCollapseSeconds);
        return;
    }
    // A closed band drops both holds, so neither carries over to the next opening.
    m_isPointerOverStrip = false;
    m_hasFocusInStrip = false;
    cancelAutoCollapse();
}

void QueuePanelSession::setPointerOverStrip(bool over)
{
    m_isPointerOverStrip = over;
    // When the pointer leaves, the focus may still hold the band; scheduleAutoCollapseIfNeeded()
    // passes isHeldOpen(), which covers both.
    if (over)
        cancelAutoCollapse();
    else
        scheduleAutoCollapseIfNeeded(QueuePanelPolicy::autoCollapseSeconds);
}

void QueuePanelSession::setFocusInStrip(bool focused)
{
    m_hasFocusInStrip = focused;
    if (focused)
        cancelAutoCollapse();
    else
        scheduleAutoCollapseIfNeeded(QueuePanelPolicy::autoCollapseSeconds);
}

void QueuePanelSession::cancelAutoCollapse()
{
    // Callbacks already posted carry the older number and do nothing when they run.
    ++m_autoCollapseGeneration;
    m_autoCollapsePending = false;
}

void QueuePanelSession::scheduleAutoCollapseIfNeeded(std::uint64_t delaySeconds)
{
    // Cancelling first means each call restarts the idle time, and at most one posted callback is
    // current.
    cancelAutoCollapse();
    if (!QueuePanelPolicy::shouldScheduleAutoCollapse(m_isExpanded, isHeldOpen()))
        return;
    m_autoCollapsePending = true;
    const quint64 generation = m_autoCollapseGeneration;
    m_scheduler.post([this, generation] {
        if (generation != m_autoCollapseGeneration)
            return; // cancelled or replaced by a newer arming
        m_autoCollapsePending = false;
        // Asked again when the time is up, against the state at that moment rather than at arming.
        if (QueuePanelPolicy::shouldScheduleAutoCollapse(m_isExpanded, isHeldOpen()))
            setExpanded(false, true);
    }, double(delaySeconds), this);
}

} // namespace kavro
