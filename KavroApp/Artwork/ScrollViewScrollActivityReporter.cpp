/*
 * Funnels scrollbar movement, slider presses, wheel events and a kinetic scroller into one
 * reporting flag. Whatever counts as scrolling raises the flag, which emits scrolling only on the
 * first raise, and then restarts a delayed idle check. That check lowers the flag again unless
 * newer activity has replaced it. Nothing passes while the attach time is still settling or once
 * the scroll area is gone.
 */
#include "KavroApp/Artwork/ScrollViewScrollActivityReporter.h"

#include "KavroApp/Artwork/BrowseGridScrollGate.h"
#include "LibraryCore/Support/Scheduler.h"

#include <cmath>
#include <QAbstractScrollArea>
#include <QEvent>
#include <QScrollBar>
#include <QScroller>

namespace kavro {

ScrollViewScrollActivityReporter::ScrollViewScrollActivityReporter(QAbstractScrollArea& scrollArea, Scheduler* scheduler,
                                                                   QObject* parent)
    : QObject(parent), m_scheduler(scheduler ? *scheduler : Scheduler::main()), m_scrollArea(&scrollArea)
{
    m_attachTime = m_scheduler.clock().monotonicSeconds();
    QScrollBar* bar = scrollArea.verticalScrollBar();
    m_lastReportedOriginY = double(bar->value());
    connect(bar, &QScrollBar::valueChanged, this, [this](int value) { noteBoundsChanged(value); });
    connect(bar, &QScrollBar::sliderPressed, this, &ScrollViewScrollActivityReporter::beginScrollSession);
    scrollArea.viewport()->installEventFilter(this);
    // QScroller::scroller creates a scroller where none exists, so the check keeps this from
    // giving the viewport one; a scroller added after construction is not followed.
    if (QScroller::hasScroller(scrollArea.viewport())) {
        connect(QScroller::scroller(scrollArea.viewport()), &QScroller::stateChanged, this,
                [this](QScroller::State state) {
                    if (state == QScroller::Scrolling)
                        beginScrollSession();
                });
    }
}

// The posted call captures nothing of this object and gets no context object, so it still runs
// after the reporter is gone.
ScrollViewScrollActivityReporter::~ScrollViewScrollActivityReporter()
{
    ++m_idleGeneration;
    if (!m_isReportingScroll)
        return;
    m_isReportingScroll = false;
    // Teardown happens inside layout and view updates; the gate's listeners run later.
    m_scheduler.post([] { BrowseGridScrollGate::end(); });
}

bool ScrollViewScrollActivityReporter::eventFilter(QObject* watched, QEvent* event)
{
    // The wheel event is only observed: the base filter returns false, so the viewport still
    // receives it and scrolls.
    if (event->type() == QEvent::Wheel && m_scrollArea && watched == m_scrollArea->viewport())
        beginScrollSession();
    return QObject::eventFilter(watched, event);
}

bool ScrollViewScrollActivityReporter::settling() const
{
    return m_scheduler.clock().monotonicSeconds() - m_attachTime < kAttachSettleSeconds;
}

void ScrollViewScrollActivityReporter::noteBoundsChanged(double y)
{
    if (!m_scrollArea || settling())
        return;
    Q_EMIT scrollOffsetObserved(y);
    const std::optional<double> previous = m_lastReportedOriginY;
    m_lastReportedOriginY = y;
    // Compared with the previous observed offset, not with the start of the burst: 100 to 101 is
    // not enough, 100 to 102 is.
    if (previous && std::abs(y - *previous) > kMovementThresholdPoints) {
        startReporting();
        rescheduleIdleTimer();
    }
}

void ScrollViewScrollActivityReporter::beginScrollSession()
{
    if (!m_scrollArea || settling())
        return;
    Q_EMIT scrollOffsetObserved(double(m_scrollArea->verticalScrollBar()->value()));
    startReporting();
    rescheduleIdleTimer();
}

void ScrollViewScrollActivityReporter::startReporting()
{
    if (m_isReportingScroll)
        return;
    m_isReportingScroll = true;
    Q_EMIT scrolling();
}

void ScrollViewScrollActivityReporter::rescheduleIdleTimer()
{
    // With a delay of 0.26 s, activity at 1.00 and 1.10 posts checks for 1.26 and 1.36; the first
    // finds a newer generation and returns, the second ends the burst.
    const quint64 generation = ++m_idleGeneration;
    m_scheduler.post(
        [this, generation] {
            if (generation != m_idleGeneration)
                return;
            m_isReportingScroll = false;
            Q_EMIT idle();
        },
        m_idleDelay, this);
}

} // namespace kavro
