#include "KavroApp/Support/ReadingOrder.h"

#include <algorithm>
#include <QList>
#include <QWidget>

namespace kavro::ReadingOrder {

namespace {

bool isStop(const QWidget* w)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && w->isEnabled();
}

// The shown widgets under the widget in reading order; from (shown, whatever its policy) among them.
void collect(QWidget* widget, const QWidget* from, QList<QWidget*>& out)
{
    QList<QWidget*> children;
    for (QObject* child : widget->children())
        if (child->isWidgetType()) {
            auto* w = static_cast<QWidget*>(child);
            if (!w->isWindow() && w->isVisible())
                children.append(w);
        }
    // Rows top to bottom: a sibling that starts above the foot of the row so far stands in it (a
    // taller one beside the others keeps its own rows together); each row left to right.
    std::stable_sort(children.begin(), children.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    const bool rightToLeft = widget->layoutDirection() == Qt::RightToLeft;
    for (qsizetype start = 0; start < children.size();) {
        qsizetype end = start + 1;
        for (int foot = children[start]->geometry().bottom(); end < children.size() && children[end]->y() < foot; ++end)
            foot = std::max(foot, children[end]->geometry().bottom());
        std::stable_sort(children.begin() + start, children.begin() + end, [rightToLeft](const QWidget* a, const QWidget* b) {
            return rightToLeft ? a->x() > b->x() : a->x() < b->x();
        });
        start = end;
    }
    for (QWidget* w : std::as_const(children)) {
        if (w == from || isStop(w))
            out.append(w);
        collect(w, from, out);
    }
}

} // namespace

QWidget* stopBeside(QWidget* page, QWidget* from, bool next)
{
    if (!page || !from || !page->isAncestorOf(from))
        return nullptr;
    QList<QWidget*> order;
    collect(page, from, order);
    qsizetype at = order.indexOf(from);
    if (at < 0)
        return nullptr;
    for (at += next ? 1 : -1; at >= 0 && at < order.size(); at += next ? 1 : -1)
        if (order[at] != from && isStop(order[at]))
            return order[at];
    return nullptr;
}

QWidget* edgeStop(QWidget* page, bool first)
{
    if (!page)
        return nullptr;
    QList<QWidget*> order;
    collect(page, nullptr, order);
    if (order.isEmpty())
        return nullptr;
    return first ? order.first() : order.last();
}

} // namespace kavro::ReadingOrder
