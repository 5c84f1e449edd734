/*
 * Fills the backdrop as one rounded shape in the theme's surface colour, and takes the glass
 * outline from panelStroke.
 */
#include "KavroApp/Theme/KavroGlassChrome.h"

#include "KavroTheme/KavroGlassChromePalette.h"

#include <QPainter>
#include <QPainterPath>

namespace kavro {

void KavroGlassChromeBackground::paint(QPainter& painter, const QRectF& rect, double cornerRadius, double,
                                       KavroGlassChromeLayout, const ThemeTokens& theme, ColorScheme)
{
    QPainterPath path;
    path.addRoundedRect(rect, cornerRadius, cornerRadius);
    // fillPath leaves the painter's pen and brush alone, so nothing is saved or restored here.
    painter.fillPath(path, theme.surface);
}

QLinearGradient KavroGlassChromePalette::glassStroke(const ThemeTokens& theme, ColorScheme scheme)
{
    return panelStroke(theme, scheme);
}

} // namespace kavro
