/*
 * Looks up fixed values for text styles, foreground levels and materials, and builds fonts and
 * colours from them. Both font functions end in the one that takes a pixel size, so font loading
 * and rounding happen in one place.
 */
#include "KavroTheme/ThemeStyles.h"

#include "KavroTheme/ThemeAssets.h"

#include <cmath>

namespace kavro::ThemeStyles {

TextMetrics metrics(TextStyle style)
{
    switch (style) {
    case TextStyle::LargeTitle: return {26, QFont::Normal};
    case TextStyle::Title: return {22, QFont::Normal};
    case TextStyle::Title2: return {17, QFont::Normal};
    case TextStyle::Title3: return {15, QFont::Normal};
    case TextStyle::Headline: return {13, QFont::Bold};
    case TextStyle::Subheadline: return {11, QFont::Normal};
    case TextStyle::Body: return {13, QFont::Normal};
    case TextStyle::Callout: return {12, QFont::Normal};
    case TextStyle::Footnote: return {10, QFont::Normal};
    case TextStyle::Caption: return {10, QFont::Normal};
    case TextStyle::Caption2: return {10, QFont::Normal};
    }
    // The same values as Body, for a value outside the enumerators.
    return {13, QFont::Normal};
}

QFont font(double pixelSize, QFont::Weight weight)
{
    // The fonts must be loaded before the family name is used, or Qt may substitute another
    // family.
    ThemeAssets::ensureFontsLoaded();
    QFont f(ThemeAssets::fontFamily);
    // QFont takes whole pixel sizes above zero, so 12.5 becomes 13 and 0.3, which rounds to 0,
    // becomes 1.
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    f.setWeight(weight);
    return f;
}

QFont font(TextStyle style, std::optional<QFont::Weight> weight)
{
    const TextMetrics m = metrics(style);
    return font(m.pixelSize, weight.value_or(m.weight));
}

double opacity(HierarchicalStyle style)
{
    switch (style) {
    case HierarchicalStyle::Primary: return 1.0;
    case HierarchicalStyle::Secondary: return 0.5;
    case HierarchicalStyle::Tertiary: return 0.25;
    case HierarchicalStyle::Quaternary: return 0.1;
    }
    return 1.0;
}

QColor color(const QColor& base, HierarchicalStyle style)
{
    // withOpacity replaces alpha, so the base's own alpha is multiplied in first: a base at 0.5
    // drawn as Secondary ends at 0.25.
    return withOpacity(base, base.alphaF() * opacity(style));
}

QColor tint(Material material, const ThemeTokens& theme, ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::Dark;
    switch (material) {
    case Material::UltraThin: return withOpacity(theme.surface, dark ? 0.45 : 0.40);
    case Material::Thin: return withOpacity(theme.surface, dark ? 0.60 : 0.55);
    case Material::Regular: return withOpacity(theme.surface, dark ? 0.75 : 0.70);
    case Material::Thick: return withOpacity(theme.surface, dark ? 0.88 : 0.85);
    // Bar is the one material that tints the background colour instead of the surface.
    case Material::Bar: return withOpacity(theme.background, dark ? 0.85 : 0.80);
    }
    return theme.surface;
}

} // namespace kavro::ThemeStyles
