/*
 * Converts presets and appearance modes to their stored text and back, and cleans the tuning
 * numbers. Reading text back searches the list of cases and compares each one's stored text, so
 * the spelling lives in one switch per type. Absent or unknown text ends in a fallback value
 * instead of an error.
 */
#include "KavroTheme/ThemePreferences.h"

#include <algorithm>
#include <cmath>

namespace kavro {

namespace ThemePresets {

QString rawValue(ThemePreset preset)
{
    switch (preset) {
    case ThemePreset::Neutral: return QStringLiteral("neutral");
    case ThemePreset::Rose: return QStringLiteral("rose");
    case ThemePreset::Orange: return QStringLiteral("orange");
    case ThemePreset::Yellow: return QStringLiteral("yellow");
    case ThemePreset::Green: return QStringLiteral("green");
    case ThemePreset::Blue: return QStringLiteral("blue");
    case ThemePreset::Purple: return QStringLiteral("purple");
    case ThemePreset::Slate: return QStringLiteral("slate");
    }
    return {};
}

// A preset must be listed in allCases as well as in the switch above, or its stored text is not
// recognised here.
std::optional<ThemePreset> fromRawValue(const QString& raw)
{
    for (ThemePreset preset : allCases)
        if (rawValue(preset) == raw)
            return preset;
    return std::nullopt;
}

ThemePreset fromStored(const std::optional<QString>& raw)
{
    return raw ? fromRawValue(*raw).value_or(defaultPreset) : defaultPreset;
}

} // namespace ThemePresets

namespace AppearanceModes {

QString rawValue(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::System: return QStringLiteral("system");
    case AppearanceMode::Light: return QStringLiteral("light");
    case AppearanceMode::Dark: return QStringLiteral("dark");
    }
    return {};
}

// Display text, not storage text: "Dark" with a capital is not matched by fromRawValue.
QString label(AppearanceMode mode)
{
    switch (mode) {
    case AppearanceMode::System: return QStringLiteral("System");
    case AppearanceMode::Light: return QStringLiteral("Light");
    case AppearanceMode::Dark: return QStringLiteral("Dark");
    }
    return {};
}

std::optional<AppearanceMode> fromRawValue(const QString& raw)
{
    for (AppearanceMode mode : allCases)
        if (rawValue(mode) == raw)
            return mode;
    return std::nullopt;
}

ColorScheme effectiveScheme(const std::optional<QString>& stored, ColorScheme system)
{
    // Nothing stored, unknown text and "system" all take the same path and return the caller's
    // system scheme.
    switch (stored ? fromRawValue(*stored).value_or(AppearanceMode::System) : AppearanceMode::System) {
    case AppearanceMode::Light: return ColorScheme::Light;
    case AppearanceMode::Dark: return ColorScheme::Dark;
    case AppearanceMode::System: break;
    }
    return system;
}

} // namespace AppearanceModes

namespace ThemePreferences {

static double clampUnit(double value, double fallback)
{
    // NaN has to be caught first, because std::clamp would hand it back unchanged. Infinities
    // clamp to 0 or 1.
    return std::isnan(value) ? fallback : std::clamp(value, 0.0, 1.0);
}

// For example, a contrast of 1.7 becomes 1.0, -0.2 becomes 0.0 and NaN becomes 0.5.
ThemeTuning tuning(double contrast, double accentIntensity, double chromeTintStrength)
{
    return {clampUnit(contrast, defaultContrast), clampUnit(accentIntensity, defaultAccentIntensity),
            clampUnit(chromeTintStrength, defaultChromeTintStrength)};
}

} // namespace ThemePreferences

} // namespace kavro
