/*
 * Builds two three-stop diagonal gradients that start in translucent white and move into theme
 * colours, with separate opacities for dark and light schemes.
 */
#include "KavroTheme/KavroGlassChromePalette.h"

namespace kavro::KavroGlassChromePalette {

QLinearGradient panelStroke(const ThemeTokens& theme, ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::Dark;
    QLinearGradient gradient(0, 0, 1, 1);
    // Object mode maps 0...1 onto the painted shape's bounds; otherwise the gradient would span a
    // single unit.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0.0, withOpacity(Qt::white, dark ? 0.18 : 0.55));
    gradient.setColorAt(0.5, withOpacity(theme.border, dark ? 0.38 : 0.42));
    gradient.setColorAt(1.0, withOpacity(theme.border, dark ? 0.22 : 0.32));
    return gradient;
}

QLinearGradient glassStroke(const ThemeTokens& theme, ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::Dark;
    QLinearGradient gradient(0, 0, 1, 1);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0.0, withOpacity(Qt::white, dark ? 0.28 : 0.70));
    gradient.setColorAt(0.45, withOpacity(theme.border, dark ? 0.30 : 0.36));
    // Unlike the panel's, this gradient ends in the accent colour.
    gradient.setColorAt(1.0, withOpacity(theme.accent, dark ? 0.18 : 0.16));
    return gradient;
}

} // namespace kavro::KavroGlassChromePalette
