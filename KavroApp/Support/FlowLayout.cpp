/*
 * Wraps children into lines with two passes over the same size hints: sizeThatFits measures the
 * height for heightForWidth and sizeHint, and placement computes the corners that setGeometry
 * applies. Both must break lines at the same places, or the height reported to the parent would
 * not match the lines laid out, so a change to one wrap test belongs in the other too.
 */
#include "KavroApp/Support/FlowLayout.h"

#include <algorithm>
#include <cmath>
#include <QWidget>

namespace kavro {

FlowLayout::FlowLayout(double spacing, QWidget* parent)
    : OwnedItemsLayout(parent), m_spacing(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

QSizeF FlowLayout::sizeThatFits(const QList<QSizeF>& childSizes, std::optional<double> width,
                                                 double spacing)
{
    const double maxWidth = width.value_or(0);
    double rowWidth = 0;
    double rowHeight = 0;
    double totalHeight = 0;
    for (const QSizeF& size : childSizes) {
        // With width 90, spacing 10 and three children of 40 by 20, rowWidth is 50 after the
        // first; 50 + 40 does not exceed 90, so the second fits exactly. The third sees 100 + 40
        // and wraps, for a height of 20 + 10 + 20 = 50.
        if (rowWidth > 0 && rowWidth + size.width() > maxWidth) {
            totalHeight += rowHeight + spacing;
            // An invalid hint has a height of -1, which must not reduce the total.
            rowHeight = std::max(size.height(), 0.0);
            rowWidth = 0;
        } else {
            rowHeight = std::max(rowHeight, size.height());
        }
        // Carries the spacing after the last child, which is what the wrap test above compares.
        rowWidth += size.width() + spacing;
    }
    // The loop adds a line's height only when the next line starts, so the last one is added here;
    // no children give a height of 0.
    return QSizeF(maxWidth, totalHeight + rowHeight);
}

QList<QPointF> FlowLayout::placement(const QList<QSizeF>& childSizes, const QRectF& bounds,
                                                      double spacing)
{
    QList<QPointF> origins;
    origins.reserve(childSizes.size());
    double x = bounds.left();
    double y = bounds.top();
    double rowHeight = 0;
    for (const QSizeF& size : childSizes) {
        // The first test keeps an overwide child from wrapping off an empty line, which would
        // leave a gap above it.
        if (x > bounds.left() && x + size.width() > bounds.right()) {
            x = bounds.left();
            y += rowHeight + spacing;
            rowHeight = 0;
        }
        origins.append(QPointF(x, y));
        rowHeight = std::max(rowHeight, size.height());
        x += size.width() + spacing;
    }
    return origins;
}

QList<QSizeF> FlowLayout::childSizes(const QList<QLayoutItem*>& items) const
{
    QList<QSizeF> sizes;
    sizes.reserve(items.size());
    for (QLayoutItem* item : items)
        sizes.append(QSizeF(item->sizeHint()));
    return sizes;
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    const QSizeF size = sizeThatFits(childSizes(visibleItems()), double(width - m.left() - m.right()), m_spacing);
    // Rounded up so that a fractional height does not clip the last line.
    return int(std::ceil(size.height())) + m.top() + m.bottom();
}

QSize FlowLayout::sizeHint() const
{
    const QList<QSizeF> sizes = childSizes(visibleItems());
    double oneLine = 0;
    // Spacing goes before every child but the first: three of 40 with spacing 10 make 140.
    for (const QSizeF& size : sizes)
        oneLine += size.width() + (oneLine > 0 ? m_spacing : 0);
    const QMargins m = contentsMargins();
    // Measured at exactly that width, the last child ends at 100 + 40 = 140 and does not wrap, so
    // the height is that of the tallest child.
    const QSizeF fitted = sizeThatFits(sizes, oneLine, m_spacing);
    return QSize(int(std::ceil(oneLine)) + m.left() + m.right(), int(std::ceil(fitted.height())) + m.top() + m.bottom());
}

QSize FlowLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    // The height is margins only as well; the room the lines really need comes from
    // heightForWidth.
    return QSize(m.left() + m.right(), m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    // The base class records the rectangle that geometry() reports.
    QLayout::setGeometry(rect);
    const QList<QLayoutItem*> items = visibleItems();
    const QList<QSizeF> sizes = childSizes(items);
    const QRect inner = rect.marginsRemoved(contentsMargins());
    // QRect's right() is one short of the edge; the placement wants the edge itself.
    const QList<QPointF> origins = placement(sizes, QRectF(inner.x(), inner.y(), inner.width(), inner.height()), m_spacing);
    // One index serves all three lists because sizes and origins were built from items in order.
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i]->setGeometry(QRect(origins[i].toPoint(), sizes[i].toSize()));
}

} // namespace kavro
