// A layout that places its children left to right at their size hints and wraps them onto further
// lines: a child starts a new line only when it is not the first on its line and would cross the
// available width, so a child wider than the width stands alone and runs past the right edge. Lines
// are left-aligned, children top-aligned; `spacing` separates neighbours and lines alike. The
// placement is a pure function of the child sizes, the width and the spacing (the two static
// functions), which the layout only applies. Main thread.
#pragma once

#include <optional>
#include "KavroApp/Support/OwnedItemsLayout.h"
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace kavro {

class FlowLayout : public OwnedItemsLayout {
public:
    explicit FlowLayout(double spacing, QWidget* parent = nullptr);

    double flowSpacing() const noexcept { return m_spacing; }

    // The size wanted for a proposed width: that width (0 without one) by the sum of the line
    // heights and the spacing between lines. Without a width every child has a line of its own.
    static QSizeF sizeThatFits(const QList<QSizeF>& childSizes, std::optional<double> width, double spacing);
    // The top-left corner of each child, in order, placed inside `bounds`.
    static QList<QPointF> placement(const QList<QSizeF>& childSizes, const QRectF& bounds, double spacing);

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The children on one line; the layout has no minimum width of its own.
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    QList<QSizeF> childSizes(const QList<QLayoutItem*>& items) const;

    double m_spacing;
};

} // namespace kavro
