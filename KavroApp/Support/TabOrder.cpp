/*
 * Moves the Tab stops of one part of a window next to an anchor. Each function first walks the
 * window's circular focus chain once to collect the stops, then relinks them with setTabOrder; the
 * two passes stay apart because relinking alters the chain being walked.
 */
#include "KavroApp/Support/TabOrder.h"

#include <QList>
#include <QWidget>

namespace kavro::TabOrder {

namespace {

bool within(QWidget* widget, QWidget* part) { return widget == part || part->isAncestorOf(widget); }

} // namespace

void placeAfter(QWidget* anchor, QWidget* part)
{
    // An anchor inside the part would have to follow itself, and a tab order cannot span two
    // windows.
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
                // Overwritten at each match, so the anchor's last control in chain order remains.
                // The part's own controls went to the branch above, even where the part lies
                // inside the anchor.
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

void placeBefore(QWidget* part, QWidget* anchor)
{
    if (!anchor || !part || anchor->focusPolicy() == Qt::NoFocus || anchor->window() != part->window() || within(anchor, part))
        return;
    QWidget* top = part->window();
    QList<QWidget*> stops;
    QWidget* each = top;
    do {
        if ((each->focusPolicy() & Qt::TabFocus) && within(each, part))
            stops.append(each);
        each = each->nextInFocusChain();
    } while (each && each != top);
    if (stops.isEmpty())
        return;
    // The control before the anchor, outside the part, leads into the part.
    QWidget* previous = anchor->previousInFocusChain();
    // Coming round to the anchor again means that no other control can lead in, and the order is
    // left alone.
    while (previous && previous != anchor && (previous->focusPolicy() == Qt::NoFocus || within(previous, part)))
        previous = previous->previousInFocusChain();
    if (!previous || previous == anchor)
        return;
    for (QWidget* stop : std::as_const(stops)) {
        QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
    // Closes the run: with P before the anchor and stops a and b, the order becomes P, a, b,
    // anchor.
    QWidget::setTabOrder(previous, anchor);
}

} // namespace kavro::TabOrder
