// The icons theme's glyph on a genre tile: a symbol of the icon pack drawn through the theme's
// symbol assets, or, for the pack's two guitar names, a guitar drawn here from rounded rectangles
// and ellipses (outline with a sound hole, or filled), leaning a fourteenth of a half turn. Pure
// painting; main thread.
#pragma once

#include <algorithm>
#include <QColor>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

namespace kavro {

struct GenreSingleGuitarGlyph {
    static inline const QString outlineName = QStringLiteral("kavro.guitar");
    static inline const QString filledName = QStringLiteral("kavro.guitar.fill");
    static constexpr double kInsetFraction = 0.12;

    // The guitar (headstock, neck, two body ellipses) in a frame, turned about its square's centre.
    static QPainterPath path(const QRectF& frame);
    // The sound hole, not turned.
    static QPainterPath soundHole(const QRectF& frame);
    static double outlineWidth(double side) { return std::max(0.045 * side, 1.6); }
    static double soundHoleWidth(double side) { return std::max(0.032 * side, 1.2); }

    static void paint(QPainter& painter, const QRectF& frame, bool filled, const QColor& foreground);
};

namespace GenreIconGlyph {

inline constexpr double kOpacity = 0.88; // of the foreground colour
inline constexpr double kSymbolFraction = 0.48;
inline constexpr double kMinimumSymbolSize = 16;

// The symbol's size for a glyph frame of this shorter side: 0.48 of it, never under 16.
inline double symbolSize(double side) { return std::max(kSymbolFraction * side, kMinimumSymbolSize); }
inline bool isGuitar(const QString& symbolName)
{
    return symbolName == GenreSingleGuitarGlyph::outlineName || symbolName == GenreSingleGuitarGlyph::filledName;
}
// The glyph centred in frame; false when the name is neither a guitar nor a symbol of the assets.
bool paint(QPainter& painter, const QRectF& frame, const QString& symbolName, const QColor& foreground);

} // namespace GenreIconGlyph

} // namespace kavro
