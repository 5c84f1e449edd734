// The floating widget's stored settings: the width migration, readers' fallbacks and clamps, and
// the display picker's labels and resolution over fixed screens.
#include "KavroApp/Model/PlaybackFlowPreferences.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"

#include <gtest/gtest.h>

using namespace kavro;
namespace Prefs = PlaybackFlowPreferences;

namespace {

QString prefKey(QStringView key) { return key.toString(); }

TEST(PlaybackFlowPreferences, MigratesTheOldTrackInfoWidthOnceWithinRange)
{
    const struct {
        double old;
        double expected;
    } cases[] = {{100, 352}, {0, 252}, {-50, 240}, {300, 480}, {-12, 240}, {228, 480}};
    for (const auto& c : cases) {
        InMemorySettingsStore store;
        store.setDouble(prefKey(Prefs::legacyTrackInfoWidthKey), c.old);
        Prefs::migrateExpandedBarWidthIfNeeded(store);
        EXPECT_EQ(store.doubleValue(prefKey(Prefs::expandedBarWidthKey)), c.expected) << c.old;
        EXPECT_TRUE(store.contains(prefKey(Prefs::legacyTrackInfoWidthKey))) << "the old key stays";
    }

    InMemorySettingsStore integer; // a whole number stored as an int is still a number
    integer.setInt(prefKey(Prefs::legacyTrackInfoWidthKey), 100);
    Prefs::migrateExpandedBarWidthIfNeeded(integer);
    EXPECT_EQ(integer.doubleValue(prefKey(Prefs::expandedBarWidthKey)), 352.0);
}

TEST(PlaybackFlowPreferences, MigrationLeavesAStoredWidthOrNonNumberAlone)
{
    InMemorySettingsStore stored;
    stored.setDouble(prefKey(Prefs::expandedBarWidthKey), 0);
    stored.setDouble(prefKey(Prefs::legacyTrackInfoWidthKey), 100);
    Prefs::migrateExpandedBarWidthIfNeeded(stored);
    EXPECT_EQ(stored.doubleValue(prefKey(Prefs::expandedBarWidthKey)), 0.0);

    InMemorySettingsStore text;
    text.setString(prefKey(Prefs::legacyTrackInfoWidthKey), QStringLiteral("100"));
    Prefs::migrateExpandedBarWidthIfNeeded(text);
    EXPECT_FALSE(text.contains(prefKey(Prefs::expandedBarWidthKey)));

    InMemorySettingsStore empty;
    Prefs::migrateExpandedBarWidthIfNeeded(empty);
    EXPECT_FALSE(empty.contains(prefKey(Prefs::expandedBarWidthKey)));
}

TEST(PlaybackFlowPreferences, ReadersFallBackAndClampToTheStoredStyle)
{
    InMemorySettingsStore store;
    EXPECT_FALSE(Prefs::isEnabled(store));
    EXPECT_TRUE(Prefs::alwaysShowInitialBar(store));
    EXPECT_EQ(Prefs::anchor(store), PlaybackFlowWidgetAnchor::topCenter);
    EXPECT_EQ(Prefs::collapsedBarWidth(store), 40);
    EXPECT_EQ(Prefs::expandedBarWidth(store), 360);
    EXPECT_EQ(Prefs::cardWidth(store), 216);

    store.setString(prefKey(Prefs::anchorKey), QStringLiteral("middle"));
    store.setString(prefKey(Prefs::enabledKey), QStringLiteral("yes")); // not a Boolean
    store.setDouble(prefKey(Prefs::collapsedBarWidthKey), 300);
    store.setDouble(prefKey(Prefs::expandedBarWidthKey), 900);
    store.setDouble(prefKey(Prefs::cardWidthKey), 10);
    EXPECT_EQ(Prefs::anchor(store), PlaybackFlowWidgetAnchor::topCenter);
    EXPECT_FALSE(Prefs::isEnabled(store));
    EXPECT_EQ(Prefs::collapsedBarWidth(store), 120);
    EXPECT_EQ(Prefs::expandedBarWidth(store), 480);
    EXPECT_EQ(Prefs::cardWidth(store), 180);

    store.setString(prefKey(Prefs::collapsedStyleKey), QStringLiteral("artworkTicker"));
    EXPECT_EQ(Prefs::collapsedBarWidth(store), 300);
    Prefs::pickCollapsedStyle(store, PlaybackFlowCollapsedStyle::artworkTicker);
    EXPECT_EQ(store.doubleValue(prefKey(Prefs::collapsedBarWidthKey)), 160.0);

    store.setInt(prefKey(Prefs::displayIDKey), -4);
    EXPECT_EQ(Prefs::displayID(store), 0u);
    store.setInt(prefKey(Prefs::displayIDKey), 4294967295LL);
    EXPECT_EQ(Prefs::displayID(store), 4294967295u);
}

TEST(PlaybackFlowPreferences, EnumerationsRoundTripTheirStoredText)
{
    for (const auto anchor : {PlaybackFlowWidgetAnchor::bottomCenter, PlaybackFlowWidgetAnchor::bottomTrailing,
                              PlaybackFlowWidgetAnchor::bottomLeading, PlaybackFlowWidgetAnchor::topCenter,
                              PlaybackFlowWidgetAnchor::topTrailing, PlaybackFlowWidgetAnchor::topLeading})
        EXPECT_EQ(fromText<PlaybackFlowWidgetAnchor>(toText(anchor)), anchor);
    EXPECT_EQ(title(PlaybackFlowWidgetAnchor::bottomTrailing), QStringLiteral("Bottom right"));
    EXPECT_FALSE(fromText<PlaybackFlowWidgetAnchor>(u"TopCenter"));
    EXPECT_EQ(fromText<PlaybackFlowCollapsedStyle>(u"artworkTicker"), PlaybackFlowCollapsedStyle::artworkTicker);
    EXPECT_EQ(fromText<PlaybackFlowExpandedStyle>(u"card"), PlaybackFlowExpandedStyle::card);
    EXPECT_FALSE(fromText<PlaybackFlowExpandedStyle>(u"Card"));
}

FlowWidgetScreen namedScreen(quint32 id, const QString& name, QRect geometry, bool primary = false)
{
    return {id, name, geometry, geometry, primary};
}

TEST(PlaybackFlowWidgetDisplays, LabelsNameSharedModelsBySizeAndMarkTheMain)
{
    const struct {
        const char* what;
        QList<FlowWidgetScreen> screens;
        QStringList labels;
    } cases[] = {
        {"unique names carry no size",
         {namedScreen(1, "DELL U2720Q", {0, 0, 2560, 1440}, true), namedScreen(2, "LG HDR", {2560, 0, 1920, 1080})},
         {"DELL U2720Q (main)", "LG HDR"}},
        {"a shared name carries the size, before (main)",
         {namedScreen(1, "LG HDR", {0, 0, 1920, 1080}), namedScreen(2, "LG HDR", {1920, 0, 2560, 1440}, true)},
         {QStringLiteral("LG HDR \u00B7 1920\u00D71080"), QStringLiteral("LG HDR \u00B7 2560\u00D71440 (main)")}},
        {"no screens", {}, {}},
    };
    for (const auto& c : cases) {
        QStringList labels;
        for (const auto& choice : PlaybackFlowWidgetDisplays::connectedChoices(c.screens))
            labels.append(choice.label);
        EXPECT_EQ(labels, c.labels) << c.what;
    }
    EXPECT_EQ(PlaybackFlowWidgetDisplays::displayName(QStringLiteral("  "), QStringLiteral(" \n")), QStringLiteral("Display"));
    EXPECT_EQ(PlaybackFlowWidgetDisplays::displayName(QString(), QStringLiteral(" HDMI-1 ")), QStringLiteral("HDMI-1"));
    EXPECT_EQ(PlaybackFlowWidgetDisplays::displayName(QStringLiteral("U2720Q"), QStringLiteral("DP-1")), QStringLiteral("U2720Q"));
}

TEST(PlaybackFlowWidgetDisplays, IdsAreStableNonZeroAndTellOutputsApart)
{
    const quint32 dp1 = PlaybackFlowWidgetDisplays::displayID(QStringLiteral("DP-1"), QStringLiteral("ABC123"));
    EXPECT_NE(dp1, 0u);
    EXPECT_EQ(dp1, PlaybackFlowWidgetDisplays::displayID(QStringLiteral("DP-1"), QStringLiteral("ABC123")));
    EXPECT_NE(dp1, PlaybackFlowWidgetDisplays::displayID(QStringLiteral("DP-2"), QStringLiteral("ABC123")));
    EXPECT_NE(dp1, PlaybackFlowWidgetDisplays::displayID(QStringLiteral("DP-1"), QStringLiteral("ABC124")));
    // FNV-1a of "DP-1\0": the id is stored, so it must not change between releases.
    EXPECT_EQ(PlaybackFlowWidgetDisplays::displayID(QStringLiteral("DP-1"), QString()), 0x44213055u);
}

TEST(PlaybackFlowWidgetDisplays, StoredIdResolvesToItsScreenElseTheMainOne)
{
    const QList<FlowWidgetScreen> screens{namedScreen(7, "A", {0, 0, 100, 100}), namedScreen(9, "B", {100, 0, 100, 100}, true)};
    EXPECT_EQ(PlaybackFlowWidgetDisplays::screen(7, screens)->id, 7u);
    EXPECT_EQ(PlaybackFlowWidgetDisplays::screen(0, screens)->id, 9u);
    EXPECT_EQ(PlaybackFlowWidgetDisplays::screen(1234, screens)->id, 9u);
    const QList<FlowWidgetScreen> noPrimary{namedScreen(7, "A", {0, 0, 100, 100}), namedScreen(9, "B", {100, 0, 100, 100})};
    EXPECT_EQ(PlaybackFlowWidgetDisplays::screen(0, noPrimary)->id, 7u);
    EXPECT_FALSE(PlaybackFlowWidgetDisplays::screen(7, {}));
}

TEST(PlaybackFlowWidgetDisplays, OnlyWaylandRefusesTheFloatingPanel)
{
    EXPECT_TRUE(PlaybackFlowWidgetDisplays::floatingPanelUnsupportedReason(QStringLiteral("xcb")).isEmpty());
    EXPECT_TRUE(PlaybackFlowWidgetDisplays::floatingPanelUnsupportedReason(QStringLiteral("offscreen")).isEmpty());
    EXPECT_FALSE(PlaybackFlowWidgetDisplays::floatingPanelUnsupportedReason(QStringLiteral("wayland")).isEmpty());
    EXPECT_FALSE(PlaybackFlowWidgetDisplays::floatingPanelUnsupportedReason(QStringLiteral("wayland-egl")).isEmpty());
}

} // namespace
