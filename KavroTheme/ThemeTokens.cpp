/*
 * Builds changed copies of a token set, leaving the original as it was. Only the accent and its
 * two washes differ in a copy.
 */
#include "KavroTheme/ThemeTokens.h"

namespace kavro {

QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(float(opacity));
    return color;
}

ThemeTokens ThemeTokens::withDerivedArtworkAccent(const QColor& color, ColorScheme scheme) const
{
    const bool dark = scheme == ColorScheme::Dark;
    ThemeTokens tokens = *this;
    tokens.accent = color;
    tokens.accentSelectionBackground = withOpacity(color, dark ? 0.16 : 0.18);
    tokens.playingRowBackground = withOpacity(color, dark ? 0.10 : 0.08);
    return tokens;
}

ThemeTokens ThemeTokens::withPendingArtworkAccentChrome(ColorScheme scheme) const
{
    const bool dark = scheme == ColorScheme::Dark;
    ThemeTokens tokens = *this;
    tokens.accent = muted;
    // These washes are fainter than the derived accent's: 0.12 against 0.16 for a selection in the
    // dark scheme.
    tokens.accentSelectionBackground = withOpacity(muted, dark ? 0.12 : 0.14);
    tokens.playingRowBackground = withOpacity(muted, dark ? 0.08 : 0.06);
    return tokens;
}

} // namespace kavro
