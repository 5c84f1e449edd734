// Derives the ten theme colours from a preset, a colour scheme and the tuning, in OKLCH: the preset
// gives a hue and an accent chroma; the tuning spreads lightness (contrast), scales the accent's
// chroma (accent intensity) and the chroma of the chrome colours (chrome tint). Text colours are
// then pushed away from the backgrounds until they meet their contrast floor. Pure; any thread.
#pragma once

#include "KavroTheme/ThemePreferences.h"
#include "KavroTheme/ThemeTokens.h"

namespace kavro::ThemeDerivation {

// Contrast floors (WCAG ratios) every derived theme meets on `background` and `surface`
// (the accent on `background`).
inline constexpr double foregroundMinContrast = 7.0;
inline constexpr double mutedMinContrast = 4.5;
inline constexpr double accentMinContrast = 3.0;

ThemeTokens derive(ThemePreset preset, ColorScheme scheme, const ThemeTuning& tuning);

} // namespace kavro::ThemeDerivation
