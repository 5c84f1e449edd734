/*
 * Darkens the two bottom corners with radial gradients sized from the shorter side of the
 * rectangle, and draws nothing when the radius or either opacity is zero or less.
 */
#include "KavroApp/AlbumGrid/ArtworkHoverCornerScrim.h"

#include <QPainter>
#include <QRadialGradient>

namespace kavro {

void ArtworkHoverCornerScrim::paint(QPainter& painter, const QRectF& rect, double extentFraction, double peakOpacity,
                                    double opacity)
{
    const double radius = extentFraction * std::min(rect.width(), rect.height());
    if (opacity <= 0 || peakOpacity <= 0 || radius <= 0)
        return;
    painter.save();
    // Multiplying keeps a fade the caller has already set: 0.5 on a painter at 0.5 gives 0.25.
    painter.setOpacity(painter.opacity() * opacity);
    for (const QPointF corner : {rect.bottomLeft(), rect.bottomRight()}) {
        QRadialGradient gradient(corner, radius);
        gradient.setColorAt(0, QColor::fromRgbF(0, 0, 0, float(peakOpacity)));
        gradient.setColorAt(0.5, QColor::fromRgbF(0, 0, 0, float(peakOpacity * 0.22)));
        gradient.setColorAt(1, Qt::transparent);
        painter.fillRect(rect, gradient);
    }
    painter.restore();
}

} // namespace kavro
