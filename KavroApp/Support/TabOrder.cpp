#include "KavroApp/Support/TabOrder.h"

#include <QList>
#include <QWidget>

namespace kavro::TabOrder {

namespace {

bool within(QWidget* widget, QWidget* part) { return widget == part || part->isAncestorOf(widget); }

} // namespace

void placeAfter(QWidget* anchor, QWidget* part)
{
    if (!anchor || !part || anchor->window() != part->window() || within(anchor, part))
        return;
    QWidget* top = part->window();
    QList<QWidget*> stops;
    // Qt orders only controls that take focus: an anchor that takes none stands for its last one.
    QWidget* previous = anchor->focusPolicy() != Qt::NoFocus ? anchor : nullptr;
    QWidget* each = top;
    do {
        if (each->focusPolicy() != Qt::NoFocus) {
            if (within(each, part)) {
                if (each->focusPolicy() & Qt::TabFocus)
                    stops.append(each);
            } else if (anchor->focusPolicy() == Qt::NoFocus && within(each, anchor)) {
                previous = each;
            }
        }
        each = each->nextInFocusChain();
    } while (each && each != top);
    if (!previous)
        return;
    for (QWidget* stop : std::as_const(stops)) {
        QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
}

} // namespace kavro::TabOrder
