// The one table of text styles (Geist at a pixel size and weight; spec points are logical pixels),
// the hierarchical foreground levels (opacities of a colour) and the materials, which are tints of
// the theme's surface. Main thread (fonts need the Gui application).
#pragma once

#include "KavroTheme/ThemeTokens.h"

#include <optional>
#include <QFont>

namespace kavro {

enum class TextStyle { LargeTitle, Title, Title2, Title3, Headline, Subheadline, Body, Callout, Footnote, Caption, Caption2 };
enum class HierarchicalStyle { Primary, Secondary, Tertiary, Quaternary };
enum class Material { UltraThin, Thin, Regular, Thick, Bar };

namespace ThemeStyles {

struct TextMetrics {
    int pixelSize;
    QFont::Weight weight;
};
TextMetrics metrics(TextStyle style);
// Geist in the style's size and weight; `weight` overrides the style's own.
QFont font(TextStyle style, std::optional<QFont::Weight> weight = std::nullopt);
// Geist at an explicit size in points of the Parts (logical pixels).
QFont font(double pixelSize, QFont::Weight weight = QFont::Normal);

double opacity(HierarchicalStyle style);
QColor color(const QColor& base, HierarchicalStyle style);

QColor tint(Material material, const ThemeTokens& theme, ColorScheme scheme);

} // namespace ThemeStyles

} // namespace kavro
