// The rounded row background of the genre list, shared by the live rows and their skeleton so the
// placeholder has the shape of what replaces it. Main thread.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>

#include "KavroTheme/ThemeTokens.h"

namespace kavro::GenreListRowChrome {

inline constexpr double kCornerRadius = 8;

inline void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

// The album panel's card (real and placeholder alike): the page background, the surface at 0.38
// over it, and a 1-point border inside the edge at 0.42; corner radius 12.
inline void paintPanelCard(QPainter& painter, const QRectF& rect, const ThemeTokens& theme)
{
    constexpr double radius = 12;
    if (!theme.background.isValid())
        return; // no theme yet: nothing to draw the card in
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, rect, radius, theme.background);
    fillRounded(painter, rect, radius, withOpacity(theme.surface, 0.38));
    QPainterPath border;
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    border.addRoundedRect(inner, radius - 0.5, radius - 0.5);
    painter.setPen(QPen(withOpacity(theme.border, 0.42), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(border);
    painter.restore();
}

} // namespace kavro::GenreListRowChrome
