// Gradients that outline glass panels and tiles. Pure; main thread (QGradient is a Gui value).
#pragma once

#include "KavroTheme/ThemeTokens.h"

#include <QLinearGradient>

namespace kavro::KavroGlassChromePalette {

// Top-leading to bottom-trailing of the stroked shape (object-bounding coordinates): white, then
// the border colour fading out.
QLinearGradient panelStroke(const ThemeTokens& theme, ColorScheme scheme);
// The borders of glass tiles (chips, cards): the same direction, lighter than a panel's.
QLinearGradient glassStroke(const ThemeTokens& theme, ColorScheme scheme);

} // namespace kavro::KavroGlassChromePalette
