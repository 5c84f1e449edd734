/*
 * Pins the keys and texts under which the theme settings are stored, and what is used when a
 * stored value is absent, unknown or out of range. A saved choice is recognised only while its key
 * and text stay the same, so these strings must not change along with a renamed enum value.
 */
#include "KavroTheme/ThemePreferences.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace kavro;

TEST(ThemePreferences, PresetTextsAndDefaults)
{
    QStringList raws;
    for (ThemePreset p : ThemePresets::allCases)
        raws << ThemePresets::rawValue(p);
    // The joined text fixes the order of the presets as well as their names.
    EXPECT_EQ(raws.join(','), "neutral,rose,orange,yellow,green,blue,purple,slate");
    EXPECT_EQ(ThemePresets::storageKey, "themePreset");
    EXPECT_EQ(ThemePresets::fromRawValue("slate"), ThemePreset::Slate);
    EXPECT_EQ(ThemePresets::fromRawValue("Rose"), std::nullopt); // exact names only
    EXPECT_EQ(ThemePresets::fromRawValue(""), std::nullopt);
    // fromRawValue gives none for an unknown text, while fromStored falls back to Rose, for an
    // absent value too.
    EXPECT_EQ(ThemePresets::fromStored(QStringLiteral("magenta")), ThemePreset::Rose);
    EXPECT_EQ(ThemePresets::fromStored(std::nullopt), ThemePreset::Rose);
    EXPECT_EQ(ThemePresets::fromStored(QStringLiteral("green")), ThemePreset::Green);
    EXPECT_TRUE(ThemePresets::usesNeutralChrome(ThemePreset::Neutral));
    EXPECT_FALSE(ThemePresets::usesNeutralChrome(ThemePreset::Slate));
}

TEST(ThemePreferences, AppearanceModeDecidesTheScheme)
{
    EXPECT_EQ(AppearanceModes::storageKey, "appearanceMode");
    QStringList labels;
    for (AppearanceMode m : AppearanceModes::allCases)
        labels << AppearanceModes::rawValue(m) + ':' + AppearanceModes::label(m);
    EXPECT_EQ(labels.join(','), "system:System,light:Light,dark:Dark");

    struct Case {
        std::optional<QString> stored;
        // The light and dark choices are paired with the opposite system scheme, so a stored
        // choice that was ignored would show.
        ColorScheme system, expected;
    } cases[] = {
        {QStringLiteral("dark"), ColorScheme::Light, ColorScheme::Dark},
        {QStringLiteral("light"), ColorScheme::Dark, ColorScheme::Light},
        {QStringLiteral("system"), ColorScheme::Dark, ColorScheme::Dark},
        {QStringLiteral("Dark"), ColorScheme::Light, ColorScheme::Light}, // unknown text follows the system
        {std::nullopt, ColorScheme::Dark, ColorScheme::Dark},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppearanceModes::effectiveScheme(c.stored, c.system), c.expected) << c.stored.value_or("<none>").toStdString();
}

TEST(ThemePreferences, TuningIsClampedIntoUnitRange)
{
    EXPECT_EQ(ThemePreferences::contrastKey, "themeContrast");
    EXPECT_EQ(ThemePreferences::accentIntensityKey, "themeAccentIntensity");
    EXPECT_EQ(ThemePreferences::chromeTintStrengthKey, "themeChromeTintStrength");
    EXPECT_EQ(ThemeTuning::defaults(), (ThemeTuning{0.5, 0.5, 0.5}));
    EXPECT_EQ(ThemePreferences::tuning(-0.2, 1.7, 0.3), (ThemeTuning{0.0, 1.0, 0.3}));
    // NaN has no place in the range to be clamped to, so it takes the default of 0.5.
    EXPECT_EQ(ThemePreferences::tuning(NAN, 0, 1), (ThemeTuning{0.5, 0.0, 1.0}));
}
