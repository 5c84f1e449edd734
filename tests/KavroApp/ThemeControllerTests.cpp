/*
 * Checks that theme tokens are a function of preset, colour scheme and tuning, and that they are
 * announced only when they change. An in-memory store and a settable scheme source stand in for
 * saved settings and the desktop, so each write is checked on the next line without running an
 * event loop.
 */
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"

#include <gtest/gtest.h>
#include <QList>

using namespace kavro;

TEST(ThemeController, DerivesFromTheStoredKeysAndFollowsTheirChanges)
{
    // The controller follows both of these for the whole test, so they are declared before it and
    // destroyed after it.
    InMemorySettingsStore settings;
    FixedColorSchemeSource system(ColorScheme::Light);
    ThemeController controller(settings, system);
    EXPECT_EQ(controller.preset(), ThemePreset::Rose);
    EXPECT_EQ(controller.colorScheme(), ColorScheme::Light);
    EXPECT_EQ(controller.tokens(), ThemeDerivation::derive(ThemePreset::Rose, ColorScheme::Light, ThemeTuning::defaults()));

    QList<ThemeTokens> spy;
    QObject::connect(&controller, &ThemeController::tokensChanged,
                     [&](const ThemeTokens& tokens, ColorScheme) { spy.append(tokens); });
    settings.setString("themePreset", "blue");
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.at(0), ThemeDerivation::derive(ThemePreset::Blue, ColorScheme::Light, {}));

    // "system" follows the desktop; "dark" forces dark whatever the desktop says.
    system.set(ColorScheme::Dark);
    EXPECT_EQ(controller.colorScheme(), ColorScheme::Dark);
    settings.setString("appearanceMode", "light");
    EXPECT_EQ(controller.colorScheme(), ColorScheme::Light);
    settings.setString("appearanceMode", "dark");
    system.set(ColorScheme::Light);
    EXPECT_EQ(controller.colorScheme(), ColorScheme::Dark);
    // One signal each for blue, desktop dark, forced light and forced dark.
    EXPECT_EQ(spy.size(), 4); // the desktop change under a forced scheme changed nothing

    // Tuning is read clamped, from a double or an integer; an unknown preset counts as rose.
    settings.setDouble("themeContrast", 4.0);
    settings.setInt("themeAccentIntensity", 0);
    settings.setString("themePreset", "teal");
    // Contrast 4.0 is cut to 1.0, the integer 0 reads as 0.0, and the unwritten third value stays
    // at 0.5.
    EXPECT_EQ(controller.tuning(), (ThemeTuning{1.0, 0.0, 0.5}));
    // The preset was blue until now, so an unknown name resets to rose rather than keeping the
    // last valid one.
    EXPECT_EQ(controller.preset(), ThemePreset::Rose);
    EXPECT_EQ(controller.tokens(), ThemeDerivation::derive(ThemePreset::Rose, ColorScheme::Dark, {1.0, 0.0, 0.5}));

    // Counted afresh, so the check does not depend on how many signals the three writes above
    // sent.
    const qsizetype before = spy.size();
    settings.setString("unrelatedKey", "x");
    EXPECT_EQ(spy.size(), before);
}

TEST(ThemeController, PortalValuesMapToSchemes)
{
    EXPECT_EQ(PortalColorSchemeSource::schemeForPortalValue(0), ColorScheme::Light); // no preference
    EXPECT_EQ(PortalColorSchemeSource::schemeForPortalValue(1), ColorScheme::Dark);
    EXPECT_EQ(PortalColorSchemeSource::schemeForPortalValue(2), ColorScheme::Light);
}
