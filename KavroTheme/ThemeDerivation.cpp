/*
 * Turns a preset, a scheme and three tuning values into a full set of theme colours. The tuning is
 * clamped first; then it scales the preset's chroma and shifts each starting lightness linearly.
 * The backgrounds are computed before the text, accent and destructive colours, because those are
 * measured against them. The accent washes are filled in last, by the same token method that
 * applies an artwork accent.
 */
#include "KavroTheme/ThemeDerivation.h"

#include "KavroTheme/Oklch.h"

#include <algorithm>
#include <initializer_list>

namespace kavro::ThemeDerivation {

namespace {

struct PresetHue {
    double hue;          // degrees
    double accentChroma; // at accent intensity 0.5
    double chromeChroma; // chroma of the chrome tint at strength 1
};

PresetHue presetHue(ThemePreset preset)
{
    switch (preset) {
    case ThemePreset::Neutral: return {260, 0.0, 0.0};
    case ThemePreset::Rose: return {10, 0.17, 0.022};
    case ThemePreset::Orange: return {50, 0.16, 0.022};
    case ThemePreset::Yellow: return {90, 0.15, 0.022};
    case ThemePreset::Green: return {150, 0.15, 0.020};
    case ThemePreset::Blue: return {255, 0.16, 0.024};
    case ThemePreset::Purple: return {300, 0.17, 0.024};
    case ThemePreset::Slate: return {250, 0.05, 0.026};
    }
    // Reached only by a value outside the enumerators; hue and both chromas are then zero, which
    // means grey.
    return {};
}

// Moves the colour's lightness away from the backgrounds (darker on light ones, lighter on dark
// ones) until it meets the ratio on all of them.
QColor meetContrast(Oklch::Lch lch, std::initializer_list<QColor> backgrounds, double ratio, ColorScheme scheme)
{
    // With steps of 0.01, the 100 rounds below are enough to cross the whole lightness range.
    const double step = scheme == ColorScheme::Dark ? 0.01 : -0.01;
    QColor color = Oklch::toColor(lch);
    for (int i = 0; i < 100; ++i) {
        const bool meets = std::all_of(backgrounds.begin(), backgrounds.end(),
                                       [&](const QColor& bg) { return Oklch::contrastRatio(color, bg) >= ratio; });
        // The test comes before the step, so a colour that already meets the ratio is returned as
        // given. If lightness reaches 0 or 1 first, that end colour is returned whatever its
        // ratio.
        if (meets || lch.l <= 0 || lch.l >= 1)
            break;
        lch.l = std::clamp(lch.l + step, 0.0, 1.0);
        color = Oklch::toColor(lch);
    }
    return color;
}

} // namespace

ThemeTokens derive(ThemePreset preset, ColorScheme scheme, const ThemeTuning& rawTuning)
{
    // Clamping here keeps k within 0 to 1, so the starting lightnesses below stay between 0 and 1
    // too.
    const ThemeTuning t = ThemePreferences::tuning(rawTuning.contrast, rawTuning.accentIntensity,
                                                   rawTuning.chromeTintStrength);
    const PresetHue p = presetHue(preset);
    const bool dark = scheme == ColorScheme::Dark;
    const double h = p.hue;
    const double tint = ThemePresets::usesNeutralChrome(preset) ? 0.0 : p.chromeChroma * t.chromeTintStrength;
    // Intensity scales the preset's chroma by 0.5 to 1.5: Rose has 0.085 at 0, 0.17 at 0.5 and
    // 0.255 at 1.
    const double accentChroma = p.accentChroma * (0.5 + t.accentIntensity);
    const double k = t.contrast;

    ThemeTokens tokens;
    if (dark) {
        tokens.background = Oklch::toColor({0.19 - 0.03 * k, tint * 0.8, h});
        tokens.surface = Oklch::toColor({0.235 - 0.02 * k, tint, h});
        tokens.border = Oklch::toColor({0.38 + 0.06 * k, tint * 1.2, h});
        tokens.foreground = meetContrast({0.92 + 0.06 * k, tint * 0.4, h}, {tokens.background, tokens.surface},
                                         foregroundMinContrast, scheme);
        tokens.muted = meetContrast({0.70 + 0.06 * k, tint * 0.8, h}, {tokens.background, tokens.surface},
                                    mutedMinContrast, scheme);
        tokens.accent = meetContrast({0.72 + 0.04 * k, accentChroma, h}, {tokens.background}, accentMinContrast, scheme);
        // Hue and chroma are fixed here, whatever the preset or accent intensity. Like the accent,
        // it is checked against the background only, not the surface.
        tokens.destructive = meetContrast({0.68 + 0.04 * k, 0.19, 25}, {tokens.background}, accentMinContrast, scheme);
    } else {
        // Contrast lowers every lightness in this branch, but text falls faster than its
        // backgrounds. From k = 0 to 1 the foreground starts at 0.25 and drops to 0.16, while the
        // background only goes from 0.985 to 0.975.
        tokens.background = Oklch::toColor({0.985 - 0.01 * k, tint * 0.6, h});
        tokens.surface = Oklch::toColor({0.955 - 0.015 * k, tint, h});
        tokens.border = Oklch::toColor({0.87 - 0.06 * k, tint * 1.2, h});
        tokens.foreground = meetContrast({0.25 - 0.09 * k, tint * 0.4, h}, {tokens.background, tokens.surface},
                                         foregroundMinContrast, scheme);
        tokens.muted = meetContrast({0.50 - 0.06 * k, tint * 0.8, h}, {tokens.background, tokens.surface},
                                    mutedMinContrast, scheme);
        tokens.accent = meetContrast({0.56 - 0.05 * k, accentChroma, h}, {tokens.background}, accentMinContrast, scheme);
        tokens.destructive = meetContrast({0.56 - 0.04 * k, 0.20, 25}, {tokens.background}, accentMinContrast, scheme);
    }
    tokens.destructiveBackground = withOpacity(tokens.destructive, dark ? 0.16 : 0.12);
    // The accent washes follow the same rule as an artwork accent does.
    return tokens.withDerivedArtworkAccent(tokens.accent, scheme);
}

} // namespace kavro::ThemeDerivation
