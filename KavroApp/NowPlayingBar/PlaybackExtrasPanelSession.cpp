/*
 * Turns requests to open or close the strip, and reports of pointer, popover and key focus, into
 * one open state with a timed close. setExpanded makes each state change, then starts or drops the
 * timer through onExpandedChanged before it emits changed, so a listener finds the timer already
 * settled. The three hold setters either cancel the timer or start it afresh at its full length.
 * Posted callbacks are not withdrawn from the scheduler; a generation count makes old ones do
 * nothing.
 */
#include "KavroApp/NowPlayingBar/PlaybackExtrasPanelSession.h"

#include "LibraryCore/Support/KavroSupportLog.h"
#include "LibraryCore/Support/Scheduler.h"

namespace kavro {

namespace {
QString extrasFlag(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
} // namespace

PlaybackExtrasPanelSession::PlaybackExtrasPanelSession(QObject* parent) : PlaybackExtrasPanelSession(Scheduler::main(), parent) {}

PlaybackExtrasPanelSession::PlaybackExtrasPanelSession(Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_scheduler(scheduler)
{
}

QString PlaybackExtrasPanelSession::toggleLogLine(bool expanded, bool animated, bool coalesced, bool mounted)
{
    return QStringLiteral("extras.panel.toggle %1 animated=%2 coalesced=%3 mounted=%4")
        .arg(expanded ? QStringLiteral("expand") : QStringLiteral("collapse"), extrasFlag(animated), extrasFlag(coalesced), extrasFlag(mounted));
}

void PlaybackExtrasPanelSession::setExpanded(bool expanded, bool animated)
{
    if (expanded == m_isExpanded)
        return;
    if (expanded) {
        // Runs while isExpanded still reads false and, on a first opening, before the strip counts
        // as mounted.
        if (onWillExpand)
            onWillExpand();
        m_hasMountedStrip = true;
    }
    const double now = m_scheduler.clock().monotonicSeconds();
    bool applyAnimated = animated;
    bool coalesced = false;
    // With 0.2 s, an animated change at 10.0 sets the limit to 10.2; one at 10.1 then applies at
    // once and resets the limit to 0, so a third at 10.15 animates again.
    if (!animated || now < m_animationInFlightUntil) {
        // An earlier animated change still runs: this one shows at once.
        coalesced = animated;
        applyAnimated = false;
        m_animationInFlightUntil = 0;
    } else {
        m_animationInFlightUntil = now + PlaybackExtrasPanelSession::animationSeconds;
    }
    m_isExpanded = expanded;
    m_lastChangeAnimated = applyAnimated;
    onExpandedChanged();
    KavroSupportLog::log(u"PlaybackExtras", toggleLogLine(expanded, applyAnimated, coalesced, m_hasMountedStrip));
    Q_EMIT changed();
}

void PlaybackExtrasPanelSession::onExpandedChanged()
{
    if (m_isExpanded) {
        scheduleAutoCollapseIfNeeded(double(PlaybackExtrasPanelPolicy::autoCollapseSeconds));
        return;
    }
    // The holds end with the strip: one left set would keep the next opening from starting its
    // timer.
    m_isPointerOverStrip = false;
    m_isInteractionHeld = false;
    m_areKeysInStrip = false;
    cancelAutoCollapse();
}

void PlaybackExtrasPanelSession::setPointerOverStrip(bool over)
{
    m_isPointerOverStrip = over;
    if (over)
        cancelAutoCollapse();
    else
        scheduleAutoCollapseIfNeeded(double(PlaybackExtrasPanelPolicy::autoCollapseSeconds));
}

void PlaybackExtrasPanelSession::setInteractionHeld(bool held)
{
    m_isInteractionHeld = held;
    if (held)
        cancelAutoCollapse();
    else
        scheduleAutoCollapseIfNeeded(double(PlaybackExtrasPanelPolicy::autoCollapseSeconds));
}

void PlaybackExtrasPanelSession::setKeysInStrip(bool in)
{
    // Every focus change in the window reports here: only a change moves the timer.
    if (in == m_areKeysInStrip)
        return;
    m_areKeysInStrip = in;
    if (in)
        cancelAutoCollapse();
    else
        scheduleAutoCollapseIfNeeded(double(PlaybackExtrasPanelPolicy::autoCollapseSeconds));
}

void PlaybackExtrasPanelSession::cancelAutoCollapse()
{
    ++m_autoCollapseGeneration;
    m_autoCollapsePending = false;
}

void PlaybackExtrasPanelSession::scheduleAutoCollapseIfNeeded(double delaySeconds)
{
    cancelAutoCollapse();
    if (!PlaybackExtrasPanelPolicy::shouldScheduleAutoCollapse(m_isExpanded, m_isPointerOverStrip,
                                                                  m_isInteractionHeld || m_areKeysInStrip))
        return;
    m_autoCollapsePending = true;
    // Read after cancelAutoCollapse has raised the count. If this post carries 5 and the pointer
    // then enters, the count becomes 6 and the callback returns early.
    const quint64 generation = m_autoCollapseGeneration;
    m_scheduler.post(
        [this, generation] {
            if (generation != m_autoCollapseGeneration)
                return; // cancelled or replaced
            m_autoCollapsePending = false;
            // The holds are asked again at the moment of firing, not taken from the time of
            // posting.
            if (PlaybackExtrasPanelPolicy::shouldScheduleAutoCollapse(m_isExpanded, m_isPointerOverStrip,
                                                                  m_isInteractionHeld || m_areKeysInStrip))
                setExpanded(false, true);
        },
        delaySeconds, this);
}

} // namespace kavro
