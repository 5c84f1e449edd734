// The stored theme choices: colour preset, appearance mode and tuning, with their settings keys
// and the rules that turn stored text into values. Plain values and pure functions; any thread.
#pragma once

#include "KavroTheme/ColorScheme.h"

#include <array>
#include <optional>
#include <QString>

namespace kavro {

enum class ThemePreset { Neutral, Rose, Orange, Yellow, Green, Blue, Purple, Slate };

namespace ThemePresets {
inline constexpr std::array<ThemePreset, 8> allCases = {
    ThemePreset::Neutral, ThemePreset::Rose,   ThemePreset::Orange, ThemePreset::Yellow,
    ThemePreset::Green,   ThemePreset::Blue,   ThemePreset::Purple, ThemePreset::Slate};
inline constexpr ThemePreset defaultPreset = ThemePreset::Rose;
inline const QString storageKey = QStringLiteral("themePreset");
QString rawValue(ThemePreset preset);
// Exact case names only; any other text names no preset.
std::optional<ThemePreset> fromRawValue(const QString& raw);
// Stored text as the colour theme reads it: text that names no preset counts as the default.
ThemePreset fromStored(const std::optional<QString>& raw);
inline bool usesNeutralChrome(ThemePreset preset) { return preset == ThemePreset::Neutral; }
} // namespace ThemePresets

enum class AppearanceMode { System, Light, Dark };

namespace AppearanceModes {
inline constexpr std::array<AppearanceMode, 3> allCases = {AppearanceMode::System, AppearanceMode::Light,
                                                           AppearanceMode::Dark};
inline const QString storageKey = QStringLiteral("appearanceMode");
QString rawValue(AppearanceMode mode);
QString label(AppearanceMode mode);
std::optional<AppearanceMode> fromRawValue(const QString& raw);
// The scheme in effect: "dark" and "light" force it; any other text follows the system.
ColorScheme effectiveScheme(const std::optional<QString>& stored, ColorScheme system);
} // namespace AppearanceModes

struct ThemeTuning {
    double contrast = 0.5;
    double accentIntensity = 0.5;
    double chromeTintStrength = 0.5;

    static ThemeTuning defaults() { return {}; }
    bool operator==(const ThemeTuning&) const = default;
};

namespace ThemePreferences {
inline const QString contrastKey = QStringLiteral("themeContrast");
inline const QString accentIntensityKey = QStringLiteral("themeAccentIntensity");
inline const QString chromeTintStrengthKey = QStringLiteral("themeChromeTintStrength");
inline constexpr double defaultContrast = 0.5;
inline constexpr double defaultAccentIntensity = 0.5;
inline constexpr double defaultChromeTintStrength = 0.5;
// Each value clamped into 0...1 (a NaN counts as the default).
ThemeTuning tuning(double contrast, double accentIntensity, double chromeTintStrength);
} // namespace ThemePreferences

} // namespace kavro
