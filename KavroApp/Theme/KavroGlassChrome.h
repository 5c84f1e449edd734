// The layered glass backdrop of tiles and panels and the gradient that outlines glass tiles.
// Main thread.
#pragma once

#include "KavroTheme/ColorScheme.h"
#include "KavroTheme/ThemeTokens.h"

#include <QLinearGradient>
#include <QRectF>

class QPainter;

namespace kavro {

enum class KavroGlassChromeLayout { tile, panel };

namespace KavroGlassChromeBackground {
void paint(QPainter& painter, const QRectF& rect, double cornerRadius, double highlightRadius,
           KavroGlassChromeLayout layout, const ThemeTokens& theme, ColorScheme scheme);
} // namespace KavroGlassChromeBackground

namespace KavroGlassChromePalette {
QLinearGradient glassStroke(const ThemeTokens& theme, ColorScheme scheme);
} // namespace KavroGlassChromePalette

} // namespace kavro
