// The product's logo mark with its soft glow, as the Home screens show it. Main thread.
#pragma once

#include "KavroTheme/ThemeTokens.h"

class QPainter;
class QRectF;

namespace kavro::KavroHeroLogo {

// Draws the mark at a side of square's side × iconScale, centred in `square`, over a glow tinted by
// the theme's accent (or by its border colour with neutralGlow).
void paint(QPainter& painter, const QRectF& square, double iconScale, bool neutralGlow, const ThemeTokens& theme,
           ColorScheme scheme);

} // namespace kavro::KavroHeroLogo
