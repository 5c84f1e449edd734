/*
 * Checks how VisualizerSession picks, changes, cycles and remembers presets, using an in-memory
 * store and a clock moved by hand. A new session reads the remembered name and shows a placeholder
 * until installPresets supplies the list and resolves that name. From then on, changes by button
 * are stored at once and restart the cycle timer, and tickAutoCycle changes the preset when the
 * interval has passed. The lock and the interval reach the store only through persistPreferences.
 */
#include "Playback/Visualizer/VisualizerSession.h"

#include "LibraryCore/Support/InMemorySettingsStore.h"

#include <gtest/gtest.h>

#include <limits>
#include <QSet>

using namespace kavro;

namespace {

// Taken from VisualizerPreferences so that the tests seed and read the very entries the session
// uses.
const QString kPresetID = VisualizerPreferences::presetIDKey.toString();
const QString kLocked = VisualizerPreferences::presetLockedKey.toString();
const QString kInterval = VisualizerPreferences::autoCycleSecondsKey.toString();

// The order matters: tests rely on Alpha being first, Gamma at index 2 and Epsilon last. The names
// must also differ, since one test counts distinct ones.
const QStringList kFive = {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma"),
                           QStringLiteral("Delta"), QStringLiteral("Epsilon")};

} // namespace

TEST(VisualizerSession, RestoresTheRememberedPresetWhenTheListArrives)
{
    struct Case {
        const char* name;
        // Empty means the key is never written, which is not the same as storing an empty name.
        std::optional<QString> stored;
        QStringList names;
        QString current;
        int index;
    };
    const QList<Case> cases = {
        {"the third preset", QStringLiteral("Gamma"), kFive, QStringLiteral("Gamma"), 2},
        {"a name listed twice: the first", QStringLiteral("Beta"),
         {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Beta")}, QStringLiteral("Beta"), 1},
        {"no longer listed: the first, stored at once", QStringLiteral("Gone"), kFive, QStringLiteral("Alpha"), 0},
        {"nothing remembered", std::nullopt, kFive, QStringLiteral("Alpha"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InMemorySettingsStore settings;
        if (c.stored)
            settings.setString(kPresetID, *c.stored);
        ManualClock clock;
        VisualizerSession session(settings, clock);
        // Until the list arrives the name is only pending, even when it will turn out to be no
        // longer listed.
        EXPECT_EQ(session.pendingName(), c.stored);
        EXPECT_TRUE(session.current().isPlaceholder());
        EXPECT_FALSE(session.engineReady());

        session.installPresets(c.names);
        EXPECT_TRUE(session.engineReady());
        EXPECT_EQ(session.presets().size(), c.names.size());
        // A preset's name serves as its id as well.
        EXPECT_EQ(session.current(), (VisualizerPresetItem{c.current, c.current}));
        EXPECT_EQ(session.cycleIndex(), c.index);
        // Once resolved, the pending name is cleared whether or not it was found.
        EXPECT_EQ(session.pendingName(), std::nullopt);
        EXPECT_EQ(settings.stringValue(kPresetID), c.current);
    }
}

// The two steps lead from Alpha to Gamma at index 2. In the new list Gamma is at index 1, so the
// session has to search by name again and must not keep the old index.
TEST(VisualizerSession, APageReloadKeepsTheCurrentPresetWhenStillListed)
{
    InMemorySettingsStore settings;
    ManualClock clock;
    VisualizerSession session(settings, clock);
    session.installPresets(kFive);
    session.nextPreset();
    session.nextPreset();
    session.installPresets({QStringLiteral("Zeta"), QStringLiteral("Gamma")});
    EXPECT_EQ(session.current().id, u"Gamma"_qs);
    EXPECT_EQ(session.cycleIndex(), 1);
}

TEST(VisualizerSession, AnEmptyListOrAnEarlyCloseKeepsTheRememberedPreset)
{
    InMemorySettingsStore settings;
    settings.setString(kPresetID, QStringLiteral("Gamma"));
    ManualClock clock;
    {
        VisualizerSession session(settings, clock);
        // The session still shows the placeholder here, and writing that out would wipe the
        // remembered name.
        session.persistPreferences(); // the window closed before the page listed its presets
        EXPECT_EQ(settings.stringValue(kPresetID), u"Gamma"_qs);

        session.installPresets({});
        // The page counts as ready even with no presets; only the choice of a preset is put off.
        EXPECT_TRUE(session.engineReady());
        EXPECT_TRUE(session.current().isPlaceholder());
        // With nothing to choose from, the three changes must leave both the placeholder and the
        // store alone.
        session.nextPreset();
        session.previousPreset();
        session.randomPreset();
        EXPECT_TRUE(session.current().isPlaceholder());
        EXPECT_EQ(settings.stringValue(kPresetID), u"Gamma"_qs);

        // The page reloads with its list: the remembered preset comes back from the store.
        session.installPresets(kFive);
        EXPECT_EQ(session.current().id, u"Gamma"_qs);
    }
}

TEST(VisualizerSession, ManualChangesWrapAndAreStoredAtOnce)
{
    InMemorySettingsStore settings;
    settings.setString(kPresetID, QStringLiteral("Epsilon"));
    ManualClock clock;
    VisualizerSession session(settings, clock);
    session.installPresets(kFive);
    ASSERT_EQ(session.cycleIndex(), 4);

    // Moves the clock off its starting value, so the lastCycle check below can tell a restarted
    // timer from an untouched one.
    clock.advance(3);
    session.nextPreset();
    EXPECT_EQ(session.current().id, u"Alpha"_qs) << "next on the last gives the first";
    EXPECT_EQ(session.lastCycle(), clock.monotonicSeconds());
    EXPECT_EQ(settings.stringValue(kPresetID), u"Alpha"_qs);

    session.previousPreset();
    EXPECT_EQ(session.current().id, u"Epsilon"_qs) << "previous on the first gives the last";
    EXPECT_EQ(settings.stringValue(kPresetID), u"Epsilon"_qs);
}

TEST(VisualizerSession, RandomNeverRepeatsTheCurrentPreset)
{
    InMemorySettingsStore settings;
    ManualClock clock;
    VisualizerSession session(settings, clock);

    session.installPresets({QStringLiteral("Solo")});
    clock.advance(5);
    session.randomPreset();
    session.tickAutoCycle(1);
    EXPECT_EQ(session.current().id, u"Solo"_qs);
    EXPECT_EQ(session.lastCycle(), 0.0) << "one preset: nothing happens, the timer included";

    // Solo is not in this list, so the session falls back to A before the draws begin.
    session.installPresets({QStringLiteral("A"), QStringLiteral("B")});
    for (int i = 0; i < 20; ++i) {
        const QString before = session.current().id;
        session.randomPreset();
        ASSERT_NE(session.current().id, before) << "two presets: always the other one";
    }

    session.installPresets(kFive);
    // Filled only after a draw, so Alpha, where the session starts, counts only if a later draw
    // returns to it.
    QSet<QString> seen;
    // With reasonably even draws, 500 are plenty for each of the five to appear, so a missing one
    // points to a preset that cannot be drawn.
    for (int i = 0; i < 500; ++i) {
        const int before = session.cycleIndex();
        session.randomPreset();
        ASSERT_NE(session.cycleIndex(), before);
        // The current preset and the index are kept side by side and must agree after each change.
        ASSERT_EQ(session.current(), session.presets().at(session.cycleIndex()));
        seen.insert(session.current().id);
    }
    EXPECT_EQ(seen.size(), kFive.size()) << "every other preset can come up";
    EXPECT_EQ(settings.stringValue(kPresetID), session.current().id);
}

// The wait is the default 22 s times the multiplier, so 2.5 gives 55 s and 4.6, the drive's value
// at full calmness, gives 101.2 s. Each case ticks 0.01 s too early and then on time.
TEST(VisualizerSession, AutomaticCyclingWaitsTheScaledInterval)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double multiplier;
        double interval;
    };
    // Below 1, or not a number, counts as 1.
    for (const Case& c : {Case{2.5, 55}, {1.0, 22}, {4.6, 101.2}, {0.3, 22}, {nan, 22}}) {
        SCOPED_TRACE(c.multiplier);
        InMemorySettingsStore settings;
        ManualClock clock;
        VisualizerSession session(settings, clock);
        session.installPresets(kFive);
        clock.advance(c.interval - 0.01);
        session.tickAutoCycle(c.multiplier);
        EXPECT_EQ(session.current().id, u"Alpha"_qs);
        clock.advance(0.01);
        session.tickAutoCycle(c.multiplier);
        // Checks only that the preset changed, not which one came up.
        EXPECT_NE(session.current().id, u"Alpha"_qs);
        EXPECT_EQ(session.lastCycle(), clock.monotonicSeconds());
    }
}

TEST(VisualizerSession, CyclingStopsWhileLockedOffOrWaitingForTheList)
{
    InMemorySettingsStore settings;
    ManualClock clock;
    VisualizerSession session(settings, clock);
    clock.advance(100);
    session.tickAutoCycle(1);
    EXPECT_TRUE(session.current().isPlaceholder()) << "no list yet";

    session.installPresets(kFive);
    // The lock stops the timer alone; a change by hand goes through and restarts the count.
    session.setIsLocked(true);
    session.tickAutoCycle(1);
    EXPECT_EQ(session.current().id, u"Alpha"_qs) << "locked";
    session.nextPreset();
    EXPECT_EQ(session.current().id, u"Beta"_qs) << "the buttons still work while locked";

    // Unlocked, the timer counts from that change by hand.
    session.setIsLocked(false);
    // Only 21 s have passed since the change to Beta, one short of the interval, so unlocking must
    // not trigger a change.
    clock.advance(21);
    session.tickAutoCycle(1);
    EXPECT_EQ(session.current().id, u"Beta"_qs);

    // An interval of 0 means no cycling, not a change on each tick.
    session.setAutoCycleSeconds(0); // the HUD switch off
    clock.advance(1000);
    session.tickAutoCycle(1);
    EXPECT_EQ(session.current().id, u"Beta"_qs);
    // Setting the interval does not restart the timer. More than 1000 s have passed since the last
    // change, so the next tick acts at once.
    session.setAutoCycleSeconds(22); // and on again
    session.tickAutoCycle(1);
    EXPECT_NE(session.current().id, u"Beta"_qs);
}

TEST(VisualizerSession, StoredIntervalAndLockRoundTrip)
{
    struct Case {
        const char* name;
        std::function<void(SettingsStore&)> store;
        double seconds;
    };
    // The value is read whatever type it was stored as, and text may have spaces around the
    // number. Only a missing or unreadable value gives the default 22; zero and negative numbers
    // come back as they are, since they mean that cycling is off.
    const QList<Case> cases = {
        {"absent", [](SettingsStore&) {}, 22},
        {"a double", [](SettingsStore& s) { s.setDouble(kInterval, 5); }, 5},
        {"a whole number", [](SettingsStore& s) { s.setInt(kInterval, 40); }, 40},
        {"zero: cycling off", [](SettingsStore& s) { s.setDouble(kInterval, 0); }, 0},
        {"negative: cycling off", [](SettingsStore& s) { s.setDouble(kInterval, -3); }, -3},
        {"a number as text", [](SettingsStore& s) { s.setString(kInterval, QStringLiteral(" 7.5 ")); }, 7.5},
        {"text that is no number", [](SettingsStore& s) { s.setString(kInterval, QStringLiteral("soon")); }, 22},
    };
    for (const Case& c : cases) {
        InMemorySettingsStore settings;
        c.store(settings);
        EXPECT_EQ(VisualizerPreferences::autoCycleSeconds(settings), c.seconds) << c.name;
    }

    InMemorySettingsStore settings;
    ManualClock clock;
    {
        VisualizerSession session(settings, clock);
        EXPECT_FALSE(session.isLocked());
        EXPECT_EQ(session.autoCycleSeconds(), 22);
        session.installPresets(kFive);
        // The preset is stored right here, so the later session would find Beta even without
        // persistPreferences.
        session.nextPreset();
        session.setIsLocked(true);
        session.setAutoCycleSeconds(0);
        EXPECT_FALSE(settings.contains(kLocked)) << "the lock and interval wait for persistPreferences";
        session.persistPreferences();
    }
    // Built on the same store after the first session is gone, so what it knows can only have come
    // from there. Beta is still pending because this session has no list yet.
    VisualizerSession next(settings, clock);
    EXPECT_TRUE(next.isLocked());
    EXPECT_EQ(next.autoCycleSeconds(), 0);
    EXPECT_EQ(next.pendingName(), u"Beta"_qs);
    // The value set was a plain 0, yet it must be stored as a double, the type an interval such as
    // 7.5 needs.
    EXPECT_EQ(settings.typeOf(kInterval), SettingsStore::ValueType::Double);
    EXPECT_EQ(settings.typeOf(kLocked), SettingsStore::ValueType::Bool);
}
