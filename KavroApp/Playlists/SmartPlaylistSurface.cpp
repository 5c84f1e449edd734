/*
 * Paints a rounded card in theme colours. The radius and the two opacities are fixed at
 * construction, while setTokens() swaps the colours and repaints; paintEvent() hands both to the
 * static paint(), which needs no instance.
 */
#include "KavroApp/Playlists/SmartPlaylistSurface.h"

#include <algorithm>
#include <QPainter>
#include <QPainterPath>

#include "KavroTheme/ThemeStyles.h"

namespace kavro {

SmartPlaylistSurface::SmartPlaylistSurface(double cornerRadius, double fillOpacity, double edgeOpacity, QWidget* parent)
    : QFrame(parent), m_radius(cornerRadius), m_fillOpacity(fillOpacity), m_edgeOpacity(edgeOpacity)
{
}

void SmartPlaylistSurface::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

void SmartPlaylistSurface::paint(QPainter& painter, const QRectF& rect, double cornerRadius, const QColor& fill,
                                 const QColor& edge)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(rect, cornerRadius, cornerRadius);
    painter.fillPath(shape, fill);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(Qt::NoBrush);
    // The edge's centre line runs half a point inside the fill, so its radius shrinks by the same
    // half to keep the corners concentric: 10 becomes 9.5, and 0 stays 0.
    const double inner = std::max(0.0, cornerRadius - 0.5);
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), inner, inner);
    painter.restore();
}

void SmartPlaylistSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paint(painter, QRectF(rect()), m_radius, withOpacity(m_tokens.surface, m_fillOpacity),
          withOpacity(m_tokens.border, m_edgeOpacity));
}

} // namespace kavro
