/*
 * Routes wheel events between two nested scroll areas from an event filter on the application. The
 * attach view's show, move and layout events lead to attach(), which looks up both areas, and then
 * to installing the filter once content sits above the table. From there each wheel event over a
 * widget passes through handleScrollWheel(), which either sends a copy to the chosen viewport and
 * consumes the original, or leaves it alone. The areas are held in QPointers, so a deleted one
 * reads as null.
 */
#include "KavroApp/Playlists/PinnedTrackTableScrollChain.h"

#include <cmath>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

namespace kavro {

PinnedTrackTableScrollChainController::PinnedTrackTableScrollChainController(QObject* parent) : QObject(parent) {}

// qApp is null once the application object is gone, so a controller that outlives it skips the
// removal.
PinnedTrackTableScrollChainController::~PinnedTrackTableScrollChainController()
{
    if (m_monitorInstalled && qApp)
        qApp->removeEventFilter(this);
}

void PinnedTrackTableScrollChainController::attach(QWidget* view)
{
    // Cleared first, so a null view or one outside a scroll area leaves no earlier page behind.
    outerScrollView = nullptr;
    for (QWidget* up = view ? view->parentWidget() : nullptr; up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
            outerScrollView = area;
            break;
        }
    }
    innerScrollView = view ? findVerticalTableScrollViewInHierarchy(view->window()) : nullptr;
}

void PinnedTrackTableScrollChainController::installMonitorIfNeeded()
{
    if (m_monitorInstalled || !qApp)
        return;
    qApp->installEventFilter(this);
    m_monitorInstalled = true;
}

QAbstractScrollArea* PinnedTrackTableScrollChainController::findVerticalTableScrollViewInHierarchy(QWidget* start)
{
    if (!start)
        return nullptr;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(start); area && area->objectName() == verticalTableScrollIdentifier)
        return area;
    for (QObject* child : start->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child))
            if (QAbstractScrollArea* found = findVerticalTableScrollViewInHierarchy(widget))
                return found;
    }
    return nullptr;
}

// An application filter runs before the receiver, so returning true keeps the event from the
// widget under the pointer.
bool PinnedTrackTableScrollChainController::eventFilter(QObject* watched, QEvent* event)
{
    // Widgets only: the window receives the same event before its widgets do.
    if (event->type() == QEvent::Wheel && watched->isWidgetType())
        return handleScrollWheel(static_cast<QWheelEvent*>(event));
    return QObject::eventFilter(watched, event);
}

// The flag is checked again here because the filter stays installed after hasAboveContent is
// turned off.
bool PinnedTrackTableScrollChainController::handleScrollWheel(QWheelEvent* event)
{
    if (!hasAboveContent || m_forwarding)
        return false;
    QAbstractScrollArea* outer = outerScrollView;
    if (!outer)
        return false;
    if (!innerScrollView) {
        // The table was rebuilt: find its new scroll area by name.
        innerScrollView = findVerticalTableScrollViewInHierarchy(outer->window());
        if (!innerScrollView)
            return false;
    }
    QAbstractScrollArea* inner = innerScrollView;
    if (!outer->isVisible())
        return false;
    // The filter also sees wheel events outside the page, so the pointer must lie within the outer
    // area.
    const QPointF global = event->globalPosition();
    if (!QRectF(outer->rect()).contains(outer->mapFromGlobal(global)))
        return false;
    // Only sign and proportion are used below, so pixel and angle units can stand in for each
    // other. A delta of (10, 10) is still routed; (11, 10) is not.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() : event->pixelDelta();
    // Mostly sideways gestures are not chained.
    if (std::abs(delta.x()) > std::abs(delta.y()))
        return false;

    // With a maximum of 600, a page at 598 still scrolls itself, while at 599 it counts as at its
    // end and the table's position decides. A page with nothing to scroll starts out at its end.
    const int range = std::max(0, outer->verticalScrollBar()->maximum());
    const int y0 = outer->verticalScrollBar()->value();
    const int y1 = inner->verticalScrollBar()->value();
    const int d = delta.y(); // positive toward the top of the content

    QAbstractScrollArea* target = nullptr;
    // A page within a point of its end counts as at its end, a table within a point of its top as
    // at its top.
    if (y0 < range - 1)
        target = outer;
    else if (d > 0 && y1 <= 1)
        target = outer;
    else if (d < 0 || y1 > 1)
        target = inner;
    // Reached with a zero vertical delta when the page is at its end and the table at its top.
    if (!target)
        return false;

    // sendEvent passes through this same filter again. The flag makes that nested call return
    // false, so the copy reaches the viewport instead of being routed without end.
    m_forwarding = true;
    QWidget* viewport = target->viewport();
    QWheelEvent handed(viewport->mapFromGlobal(global), global, event->pixelDelta(), event->angleDelta(),
                       event->buttons(), event->modifiers(), event->phase(), event->inverted(), event->source());
    QCoreApplication::sendEvent(viewport, &handed);
    m_forwarding = false;
    return true;
}

PinnedTrackTableScrollChainAttachView::PinnedTrackTableScrollChainAttachView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PinnedTrackTableScrollChainAttachView"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(0, 0);
}

bool PinnedTrackTableScrollChainAttachView::event(QEvent* event)
{
    // The base class handles the event first, so attach() walks the parents as they are
    // afterwards.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::LayoutRequest:
        reattach();
        break;
    default:
        break;
    }
    return handled;
}

void PinnedTrackTableScrollChainAttachView::reattach()
{
    PinnedTrackTableScrollChainController* chain = controller;
    if (!chain)
        return;
    chain->attach(this);
    if (chain->hasAboveContent)
        chain->installMonitorIfNeeded();
}

} // namespace kavro
