/*
 * Paints a hidden section into throwaway images so that its first visible frame has less left to
 * do. step() is a small state machine that re-arms itself with a timer: it waits for readiness,
 * lays the section out, then paints one band per run until the rows are used up. The object is a
 * child of the section and dies with it; finish() and the destructor share the duty of calling the
 * callback once.
 */
#include "KavroApp/Browse/BrowseFirstPaintWarmup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QRegion>
#include <QTimer>
#include <QWidget>

namespace kavro {

namespace {

// What a show would deliver first: a hidden widget's moves and resizes wait for it, and without them
// a scroll area's page and what follows its width keep their old geometry.
void sendPendingGeometryEvents(QWidget& widget)
{
    // The parent's events go out before its children are visited, since its resize handler may
    // move them and leave them with pending events of their own. Clearing each attribute keeps the
    // later show from sending the same event again.
    if (widget.testAttribute(Qt::WA_PendingMoveEvent)) {
        QMoveEvent moved(widget.pos(), widget.pos());
        QCoreApplication::sendEvent(&widget, &moved);
        widget.setAttribute(Qt::WA_PendingMoveEvent, false);
    }
    if (widget.testAttribute(Qt::WA_PendingResizeEvent)) {
        QResizeEvent resized(widget.size(), QSize());
        QCoreApplication::sendEvent(&widget, &resized);
        widget.setAttribute(Qt::WA_PendingResizeEvent, false);
    }
    for (QObject* child : widget.children())
        if (auto* childWidget = qobject_cast<QWidget*>(child); childWidget && !childWidget->isWindow())
            sendPendingGeometryEvents(*childWidget);
}

} // namespace

BrowseFirstPaintWarmup* BrowseFirstPaintWarmup::start(QWidget& section, QSize size, std::function<void()> done)
{
    return new BrowseFirstPaintWarmup(section, size, std::move(done));
}

BrowseFirstPaintWarmup::BrowseFirstPaintWarmup(QWidget& section, QSize size, std::function<void()> done)
    : QObject(&section), m_section(&section), m_size(size), m_done(std::move(done))
{
    QTimer::singleShot(0, this, &BrowseFirstPaintWarmup::step);
}

BrowseFirstPaintWarmup::~BrowseFirstPaintWarmup()
{
    // Emptied before the call, so a finish() followed by destruction runs the callback once. When
    // the section's deletion brings us here, the section is already being torn down, so the
    // callback must not use it.
    if (m_done)
        std::exchange(m_done, nullptr)();
}

void BrowseFirstPaintWarmup::step()
{
    QWidget* section = m_section;
    if (!section || section->isVisible() || m_size.isEmpty()) {
        finish();
        return;
    }
    // Implementing the readiness interface is optional. A section that stays unready is painted
    // after 60 polls of 50 ms, about three seconds.
    if (const auto* readiness = dynamic_cast<const BrowseFirstPaintReadiness*>(section);
        readiness && !readiness->readyForFirstPaint() && m_readinessPolls < readinessPolls) {
        ++m_readinessPolls;
        QTimer::singleShot(readinessPollMs, this, &BrowseFirstPaintWarmup::step);
        return;
    }
    if (!m_resized) {
        // Laid out at the shown size first, so the show itself finds nothing to move; a hidden
        // widget's resize paints nothing. The bands start on the next turn.
        m_resized = true;
        section->resize(m_size);
        sendPendingGeometryEvents(*section);
        QTimer::singleShot(0, this, &BrowseFirstPaintWarmup::step);
        return;
    }
    // Clipping shortens the last band and ends the loop: at a height of 100 with bands of 24, the
    // fifth starts at row 96 and has 4 rows, and the next, from row 100, is empty.
    const QRect painted = QRect(0, m_top, m_size.width(), m_bandHeight).intersected(QRect(QPoint(), m_size));
    if (painted.isEmpty()) {
        finish();
        return;
    }
    QElapsedTimer timer;
    timer.start();
    // The image is sized in device pixels: at a ratio of 2, a band of 24 rows is 48 pixels high.
    const qreal dpr = section->devicePixelRatioF();
    QImage image(painted.size() * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    // render maps the region's top left corner to the image's origin, so the image needs to be no
    // taller than the band.
    section->render(&image, QPoint(), QRegion(painted));
    ++m_bandsPainted;
    m_top = painted.bottom() + 1;
    const qint64 ns = timer.nsecsElapsed();
    if (ns < growUnderNs)
        m_bandHeight = std::min(m_bandHeight * 2, maximumBandHeight);
    else if (ns > shrinkOverNs)
        m_bandHeight = std::max(m_bandHeight / 2, minimumBandHeight);
    QTimer::singleShot(0, this, &BrowseFirstPaintWarmup::step);
}

void BrowseFirstPaintWarmup::finish()
{
    if (m_done)
        std::exchange(m_done, nullptr)();
    // Deferred because step(), a slot of this object, is still on the call stack.
    deleteLater();
}

} // namespace kavro
