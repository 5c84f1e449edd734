// Stand-in: the dark gradient from the two bottom corners of hovered artwork.
#pragma once

#include <QRectF>

class QPainter;

namespace kavro {

struct ArtworkHoverCornerScrim {
    // Paints the scrim over rect at the given opacity (0 draws nothing).
    static void paint(QPainter& painter, const QRectF& rect, double extentFraction, double peakOpacity, double opacity);
};

} // namespace kavro
