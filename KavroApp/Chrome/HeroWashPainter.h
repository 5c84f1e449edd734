// The layers a page's hero wash is painted from: a flat tint, a three-stop shade from top to bottom
// and a fade over the lower half towards the content below. The album page paints them dark under or
// over its blurred artwork; the artist page paints them in a neutral tint of the colour scheme. Pure
// painting; any thread that owns the painter.
#pragma once

#include <array>
#include <QColor>

class QPainter;
class QRectF;

namespace kavro::HeroWashPainter {

struct Tint {
    QColor base;                 // the flat layer
    std::array<QColor, 3> shade; // at the top, the middle and the bottom
    QColor lowerFade;            // reached at the bottom edge, from transparent at mid-height
};

// Black at 0.45, shaded black 0.2 / 0.5 / 0.75, the lower half fading to black 0.55: the album
// page's wash while no artwork is blurred.
Tint darkNeutral();

// The shade alone (the album's artwork is darkened by it before the blur).
void paintShade(QPainter& painter, const QRectF& rect, const Tint& tint);
void paintLowerFade(QPainter& painter, const QRectF& rect, const Tint& tint);
// Base, shade and lower fade.
void paintFlat(QPainter& painter, const QRectF& rect, const Tint& tint);

} // namespace kavro::HeroWashPainter
