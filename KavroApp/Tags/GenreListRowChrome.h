// The rounded row background of the genre list, shared by the live rows and their skeleton so the
// placeholder has the shape of what replaces it. Main thread.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

namespace kavro::GenreListRowChrome {

inline constexpr double kCornerRadius = 8;

inline void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

} // namespace kavro::GenreListRowChrome
