/*
 * Checks the colours derived from a preset, a scheme and three tuning values, together with the
 * Oklch conversions by which they are measured. Most checks are on relations, such as contrast
 * floors, lightness order and chroma differences, so the derivation can be adjusted while these
 * hold. Opacities of the washes and of the panel stroke are pinned as numbers. The Oklch test
 * backs the others: an error in its lightness, chroma or contrast would make their results
 * meaningless.
 */
#include "KavroTheme/KavroGlassChromePalette.h"
#include "KavroTheme/Oklch.h"
#include "KavroTheme/ThemeDerivation.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace kavro;

namespace {

QString describe(ThemePreset preset, ColorScheme scheme, const ThemeTuning& t)
{
    return QStringLiteral("%1 %2 contrast=%3 accent=%4 tint=%5")
        .arg(ThemePresets::rawValue(preset), scheme == ColorScheme::Dark ? "dark" : "light")
        .arg(t.contrast)
        .arg(t.accentIntensity)
        .arg(t.chromeTintStrength);
}

} // namespace

TEST(ThemeDerivation, EveryPresetSchemeAndTuningCornerMeetsTheContrastFloors)
{
    // Both ends and the middle of each tuning value, which makes 3 * 3 * 3 = 27 tunings for each
    // preset and scheme.
    const double corners[] = {0.0, 0.5, 1.0};
    int checked = 0;
    for (ThemePreset preset : ThemePresets::allCases)
        for (ColorScheme scheme : {ColorScheme::Light, ColorScheme::Dark})
            for (double contrast : corners)
                for (double accent : corners)
                    for (double tint : corners) {
                        const ThemeTuning tuning{contrast, accent, tint};
                        const ThemeTokens t = ThemeDerivation::derive(preset, scheme, tuning);
                        SCOPED_TRACE(describe(preset, scheme, tuning).toStdString());
                        // Text has to be readable on both backgrounds, while the accent is held to
                        // its lower floor on the main background only.
                        for (const QColor& bg : {t.background, t.surface}) {
                            EXPECT_GE(Oklch::contrastRatio(t.foreground, bg), 7.0);
                            EXPECT_GE(Oklch::contrastRatio(t.muted, bg), 4.5);
                        }
                        EXPECT_GE(Oklch::contrastRatio(t.accent, t.background), 3.0);
                        ++checked;
                    }
    // 432 combinations. The count shows that the loops really ran over eight presets, so adding a
    // preset means changing it.
    EXPECT_EQ(checked, 8 * 2 * 27);
}

TEST(ThemeDerivation, SchemeDecidesWhichSideTheBackgroundIsOn)
{
    for (ThemePreset preset : ThemePresets::allCases) {
        SCOPED_TRACE(ThemePresets::rawValue(preset).toStdString());
        const ThemeTokens light = ThemeDerivation::derive(preset, ColorScheme::Light, ThemeTuning::defaults());
        const ThemeTokens dark = ThemeDerivation::derive(preset, ColorScheme::Dark, ThemeTuning::defaults());
        EXPECT_GT(Oklch::fromColor(light.background).l, 0.9);
        EXPECT_LT(Oklch::fromColor(dark.background).l, 0.3);
        // The main text lies further from the background than the muted text: darker in the light
        // scheme, lighter in the dark one.
        EXPECT_LT(Oklch::fromColor(light.foreground).l, Oklch::fromColor(light.muted).l);
        EXPECT_GT(Oklch::fromColor(dark.foreground).l, Oklch::fromColor(dark.muted).l);
        // The washes follow the accent at their fixed opacities.
        EXPECT_EQ(light.accentSelectionBackground.rgb(), light.accent.rgb());
        EXPECT_NEAR(light.accentSelectionBackground.alphaF(), 0.18, 0.01);
        EXPECT_NEAR(dark.playingRowBackground.alphaF(), 0.10, 0.01);
    }
}

TEST(ThemeDerivation, TuningMovesTheColoursItNames)
{
    // Takes contrast, accent intensity and chrome tint in that order, always for the light scheme.
    const auto derive = [](ThemePreset p, double contrast, double accent, double tint) {
        return ThemeDerivation::derive(p, ColorScheme::Light, {contrast, accent, tint});
    };
    // Contrast spreads text from the background.
    EXPECT_GT(Oklch::contrastRatio(derive(ThemePreset::Blue, 1, .5, .5).foreground, derive(ThemePreset::Blue, 1, .5, .5).background),
              Oklch::contrastRatio(derive(ThemePreset::Blue, 0, .5, .5).foreground, derive(ThemePreset::Blue, 0, .5, .5).background));
    // Accent intensity is the accent's chroma; chrome tint the background's.
    EXPECT_GT(Oklch::fromColor(derive(ThemePreset::Rose, .5, 1, .5).accent).c,
              Oklch::fromColor(derive(ThemePreset::Rose, .5, 0, .5).accent).c + 0.03);
    EXPECT_GT(Oklch::fromColor(derive(ThemePreset::Rose, .5, .5, 1).surface).c,
              Oklch::fromColor(derive(ThemePreset::Rose, .5, .5, 0).surface).c + 0.01);
    // Without tint even a coloured preset has a practically grey surface.
    EXPECT_LT(Oklch::fromColor(derive(ThemePreset::Rose, .5, .5, 0).surface).c, 0.002);
    // Neutral chrome stays grey at full tint; out-of-range tuning counts as clamped.
    EXPECT_LT(Oklch::fromColor(derive(ThemePreset::Neutral, .5, .5, 1).surface).c, 0.002);
    // 7 counts as 1, -3 as 0 and 2 as 1, so both calls must give equal tokens.
    EXPECT_EQ(derive(ThemePreset::Green, 7, -3, 2), derive(ThemePreset::Green, 1, 0, 1));
}

TEST(ThemeDerivation, PresetHuesAreDistinct)
{
    // Hues in degrees, read by the index of the preset in allCases, so the table must keep the
    // same order and length.
    const double expectedHue[] = {-1, 10, 50, 90, 150, 255, 300, 250}; // -1: no hue (neutral)
    for (std::size_t i = 0; i < ThemePresets::allCases.size(); ++i) {
        const ThemePreset preset = ThemePresets::allCases[i];
        SCOPED_TRACE(ThemePresets::rawValue(preset).toStdString());
        const Oklch::Lch accent = Oklch::fromColor(ThemeDerivation::derive(preset, ColorScheme::Light, {}).accent);
        // A grey has no meaningful hue, so only its missing chroma is checked.
        if (expectedHue[i] < 0) {
            EXPECT_LT(accent.c, 0.002);
            continue;
        }
        // Wraps the difference round the circle: a hue of 358 against an expected 10 gives 348 +
        // 180 = 528, which leaves 168, then -12, so they are 12 degrees apart.
        const double diff = std::fmod(std::abs(accent.h - expectedHue[i]) + 180.0, 360.0) - 180.0;
        EXPECT_LT(std::abs(diff), 8.0);
    }
}

TEST(Oklch, RoundTripsAndKnownContrastRatios)
{
    for (const QColor& c : {QColor(Qt::white), QColor(Qt::black), QColor(255, 0, 0), QColor(30, 120, 200), QColor(250, 220, 10)}) {
        const QColor back = Oklch::toColor(Oklch::fromColor(c));
        // The tolerance is about half of one 8-bit step (1/255 is 0.0039), so a colour comes back
        // as the same 8-bit value.
        EXPECT_NEAR(back.redF(), c.redF(), 0.002);
        EXPECT_NEAR(back.greenF(), c.greenF(), 0.002);
        EXPECT_NEAR(back.blueF(), c.blueF(), 0.002);
    }
    EXPECT_NEAR(Oklch::fromColor(Qt::white).l, 1.0, 1e-4);
    // The highest ratio there is: (1 + 0.05) / (0 + 0.05) = 21.
    EXPECT_NEAR(Oklch::contrastRatio(Qt::white, Qt::black), 21.0, 1e-6);
    // This grey falls just short of the 4.5 asked of muted text above.
    EXPECT_NEAR(Oklch::contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
    // Out of gamut: chroma gives way, lightness stays.
    const QColor mapped = Oklch::toColor({0.9, 0.4, 264});
    EXPECT_NEAR(Oklch::fromColor(mapped).l, 0.9, 0.01);
}

TEST(ThemeTokens, ArtworkAccentVariantsReplaceOnlyTheAccentRoles)
{
    const ThemeTokens base = ThemeDerivation::derive(ThemePreset::Rose, ColorScheme::Light, {});
    const QColor art(40, 160, 90);
    struct Case {
        ColorScheme scheme;
        // The pending variant takes its colour from the muted text and ignores the artwork colour.
        // Its washes are fainter than the derived ones in the same scheme, by 0.04 for the
        // selection and 0.02 for the playing row.
        bool pending;
        double selection, playing;
    } cases[] = {
        {ColorScheme::Light, false, 0.18, 0.08},
        {ColorScheme::Dark, false, 0.16, 0.10},
        {ColorScheme::Light, true, 0.14, 0.06},
        {ColorScheme::Dark, true, 0.12, 0.08},
    };
    for (const Case& c : cases) {
        const ThemeTokens t = c.pending ? base.withPendingArtworkAccentChrome(c.scheme)
                                        : base.withDerivedArtworkAccent(art, c.scheme);
        const QColor expected = c.pending ? base.muted : art;
        EXPECT_EQ(t.accent, expected);
        // rgb() leaves out the opacity, so colour and alpha are compared separately.
        EXPECT_EQ(t.accentSelectionBackground.rgb(), expected.rgb());
        EXPECT_NEAR(t.accentSelectionBackground.alphaF(), c.selection, 0.005);
        EXPECT_EQ(t.playingRowBackground.rgb(), expected.rgb());
        EXPECT_NEAR(t.playingRowBackground.alphaF(), c.playing, 0.005);
        // With the three accent roles put back, the tokens must equal the base again, so a variant
        // that changed another compared token fails here.
        ThemeTokens rest = t;
        rest.accent = base.accent;
        rest.accentSelectionBackground = base.accentSelectionBackground;
        rest.playingRowBackground = base.playingRowBackground;
        EXPECT_EQ(rest, base);
    }
}

TEST(KavroGlassChromePalette, PanelStrokeStops)
{
    ThemeTokens theme;
    theme.border = QColor(10, 20, 30);
    struct Case {
        ColorScheme scheme;
        // Opacities of the three stops in order: white first, then the border colour twice.
        double white, mid, end;
    } cases[] = {{ColorScheme::Dark, 0.18, 0.38, 0.22}, {ColorScheme::Light, 0.55, 0.42, 0.32}};
    for (const Case& c : cases) {
        const QLinearGradient g = KavroGlassChromePalette::panelStroke(theme, c.scheme);
        // In object mode the coordinates run from 0 to 1 across the painted shape, so the gradient
        // goes from top left to bottom right at any size.
        EXPECT_EQ(g.coordinateMode(), QGradient::ObjectMode);
        EXPECT_EQ(g.start(), QPointF(0, 0));
        EXPECT_EQ(g.finalStop(), QPointF(1, 1));
        const QGradientStops stops = g.stops();
        // Asserted, not just expected, because the stops are indexed below.
        ASSERT_EQ(stops.size(), 3);
        EXPECT_EQ(stops[0].second.rgb(), QColor(Qt::white).rgb());
        EXPECT_NEAR(stops[0].second.alphaF(), c.white, 0.005);
        EXPECT_EQ(stops[1].second.rgb(), theme.border.rgb());
        EXPECT_NEAR(stops[1].second.alphaF(), c.mid, 0.005);
        EXPECT_EQ(stops[2].second.rgb(), theme.border.rgb());
        EXPECT_NEAR(stops[2].second.alphaF(), c.end, 0.005);
    }
}
