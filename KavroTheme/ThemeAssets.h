// The bundled UI assets: the Geist fonts and the symbol icons, drawn from the icon package's SVGs
// through one lookup table (symbol name -> SVG). Icons are outlines stroked in one colour; names
// ending in ".fill" fill their outline and cut the inner marks out of it. Main thread.
#pragma once

#include <optional>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace kavro::ThemeAssets {

inline const QString fontFamily = QStringLiteral("Geist");
inline const QString monospacedFontFamily = QStringLiteral("Geist Mono");

// Geist at `pixels` (rounded, at least 1) in `weight`: the painted surfaces' one way to size text.
QFont uiFont(double pixels, QFont::Weight weight = QFont::Normal);

// Registers the four Geist weights and Geist Mono once; false when one of them failed to load.
bool ensureFontsLoaded();

// Every symbol name of the table, in table order.
QStringList symbolNames();
// The resource path of the SVG that draws the symbol; none for a name not in the table.
std::optional<QString> symbolSvgPath(const QString& symbolName);
// The symbol drawn at `side` logical pixels in `color`; a null pixmap for an unknown name.
QPixmap symbolPixmap(const QString& symbolName, int side, const QColor& color, qreal devicePixelRatio = 1.0);
QIcon symbolIcon(const QString& symbolName, const QColor& color);

} // namespace kavro::ThemeAssets
