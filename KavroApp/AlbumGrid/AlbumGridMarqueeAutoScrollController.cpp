/*
 * Scrolls the grid while a drag is held near its top or bottom edge and reports how the marquee
 * grows with it. The pointer is remembered relative to the viewport, because during scrolling it
 * stays still on screen while the document moves beneath it. Drag updates decide through
 * syncTimer() whether a timer exists; each tick moves the scroll bar, and the bar's change notice
 * leads to publish(), which calls the marquee back. Wheel or scroll bar movement takes the same
 * last two steps.
 */
#include "KavroApp/AlbumGrid/AlbumGridMarqueeAutoScrollController.h"

#include <algorithm>
#include <cmath>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace kavro {

namespace {

std::unique_ptr<QObject> makeQtTimer(std::function<void()> onTick)
{
    auto timer = std::make_unique<QTimer>();
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(16); // about 60 a second
    // The timer is also the context of the connection, so destroying it ends both the ticks and
    // the stored callback.
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), std::move(onTick));
    timer->start();
    return timer;
}

QRectF spanned(QPointF a, QPointF b)
{
    return QRectF(QPointF(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPointF(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

} // namespace

AlbumGridMarqueeAutoScrollController::AlbumGridMarqueeAutoScrollController(TimerFactory timers, QObject* parent)
    : QObject(parent), m_timers(timers ? std::move(timers) : TimerFactory(makeQtTimer))
{
}

AlbumGridMarqueeAutoScrollController::~AlbumGridMarqueeAutoScrollController()
{
    // Going away mid-drag stops the timer and the following as end() would.
    end();
}

// Example for a viewport 600 high: a pointer at 14 is 42 deep in the top band, 42 / 56 = 0.75,
// giving -10.5; one at 572 is 28 deep in the bottom band and gives 7. The clamp holds the step at
// 14 for a pointer outside the viewport.
double AlbumGridMarqueeAutoScrollController::scrollStep(double pointerViewportY, double viewportHeight)
{
    if (!(viewportHeight > 0))
        return 0;
    double depth = 0;
    double direction = 0;
    if (pointerViewportY < edgeBand) {
        depth = edgeBand - pointerViewportY;
        direction = -1;
    } else if (pointerViewportY > viewportHeight - edgeBand) {
        depth = pointerViewportY - (viewportHeight - edgeBand);
        direction = 1;
    } else {
        return 0;
    }
    return direction * std::clamp(depth / edgeBand, 0.0, 1.0) * maxStep;
}

void AlbumGridMarqueeAutoScrollController::attach(QAbstractScrollArea* area)
{
    if (area == m_area)
        return;
    // The old bar is let go before m_area changes; otherwise startObservation() would find a
    // connection and not follow the new one.
    stopObservation();
    m_area = area;
    refreshViewport();
    if (m_running) {
        startObservation();
        syncTimer();
    }
}

void AlbumGridMarqueeAutoScrollController::begin(QPointF contentStart, QPointF initialLocation)
{
    m_contentStart = contentStart;
    m_latestDragLocation = initialLocation;
    if (m_running)
        return;
    m_running = true;
    m_pendingScroll = 0;
    startObservation();
    refreshViewport();
    // Needs the origin just read by refreshViewport(): the location is in document coordinates,
    // the edge bands are in viewport coordinates.
    m_pointerViewportY = initialLocation.y() - m_scrollOriginY;
    syncTimer();
}

void AlbumGridMarqueeAutoScrollController::updateDragLocation(QPointF location)
{
    m_latestDragLocation = location;
    refreshViewport();
    m_pointerViewportY = location.y() - m_scrollOriginY;
    syncTimer();
}

// Leaves the viewport values and the callback in place; a leftover scroll fraction is dropped by
// the next begin().
void AlbumGridMarqueeAutoScrollController::end()
{
    m_running = false;
    m_timer.reset();
    stopObservation();
}

void AlbumGridMarqueeAutoScrollController::refreshViewport()
{
    if (!m_area)
        return;
    m_scrollOriginY = m_area->verticalScrollBar()->value();
    m_viewportSize = m_area->viewport()->size();
}

void AlbumGridMarqueeAutoScrollController::syncTimer()
{
    if (m_running && scrollStep(m_pointerViewportY, m_viewportSize.height()) != 0) {
        if (!m_timer)
            m_timer = m_timers([self = QPointer(this)] {
                if (self)
                    self->tick();
            });
        return;
    }
    m_timer.reset();
    // Leaving the band drops the collected fraction, so a later entry, perhaps at the other edge,
    // starts from zero.
    m_pendingScroll = 0;
}

void AlbumGridMarqueeAutoScrollController::startObservation()
{
    if (m_observation || !m_area)
        return;
    m_observation = connect(m_area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (!m_running)
            return;
        refreshViewport();
        // The marquee's end is rebuilt from the new origin plus the pointer's place in the
        // viewport, since the last document point is out of date once the content has moved.
        publish(QPointF(m_latestDragLocation.x(), m_scrollOriginY + m_pointerViewportY));
    });
}

void AlbumGridMarqueeAutoScrollController::stopObservation()
{
    if (m_observation)
        disconnect(m_observation);
    m_observation = {};
}

void AlbumGridMarqueeAutoScrollController::tick()
{
    if (!m_running || !m_area)
        return;
    const double step = scrollStep(m_pointerViewportY, m_viewportSize.height());
    if (step == 0)
        return; // the next drag update stops the timer
    refreshViewport();
    QScrollBar* bar = m_area->verticalScrollBar();
    m_pendingScroll += step;
    // Example at a step of 3.5: the first tick scrolls 3 and keeps 0.5, the second has 4.0 and
    // scrolls 4. Truncation is toward zero, so scrolling up behaves alike.
    const int whole = int(std::trunc(m_pendingScroll));
    if (whole == 0)
        return;
    const int proposed = std::clamp(bar->value() + whole, bar->minimum(), bar->maximum());
    if (proposed == bar->value()) {
        m_pendingScroll = 0; // the document's end: nothing moves and nothing is published
        return;
    }
    // Settled before setValue(), which emits valueChanged at once and so runs the marquee callback
    // before it returns.
    m_pendingScroll -= whole;
    bar->setValue(proposed);
    m_scrollOriginY = bar->value();
    // While following the bar, its change notice has already published this step's marquee.
    if (m_running && !m_observation)
        publish(QPointF(m_latestDragLocation.x(), m_scrollOriginY + m_pointerViewportY));
}

void AlbumGridMarqueeAutoScrollController::publish(QPointF contentEnd)
{
    refreshViewport();
    const QRectF content = spanned(m_contentStart, contentEnd);
    QRectF visible = content;
    if (m_viewportSize.height() > 0) {
        visible = content.intersected(QRectF(QPointF(0, m_scrollOriginY), m_viewportSize));
        if (visible.width() <= 0 || visible.height() <= 0)
            visible = QRectF();
    }
    if (m_onGeometry)
        m_onGeometry(content, visible);
}

} // namespace kavro
