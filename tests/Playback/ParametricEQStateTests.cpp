// The equaliser state: loading (empty, corrupt and legacy stores), normalising, committing and
// what it writes back, read by an independent JSON reader.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/QSettingsStore.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"
#include "Playback/Equalizer/ParametricEQState.h"

#include "ParametricEQFixtures.h"

using namespace kavro;
using namespace kavro::test;
using T = ParametricEQFilterType;
namespace P = ParametricEQPreferences;

namespace {

const QStringList everyKeyButCustomAndEver{P::enabledKey,      P::applyToNowPlayingKey, P::displayModeKey,
                                           P::showBandEQCurveKey, P::selectedPresetIDKey, P::bandsJSONKey,
                                           P::hasCustomPresetKey};

QByteArray bandsJSON(QList<ParametricEQBand> bands) { return *ParametricEQState::encodeBands(bands); }

// Bands as /usr/bin/python3's json module reads the stored bytes: one line per band.
QStringList pythonReadBands(const QByteArray& json)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import json,sys\n"
                                 "raw=sys.stdin.buffer.read()\n"
                                 "assert b' ' not in raw and b'\\n' not in raw, 'not compact'\n"
                                 "for b in json.loads(raw):\n"
                                 "  assert sorted(b)==sorted(['id','frequencyHz','gainDB','q','filterType','slopeDBPerOctave','isEnabled']), b\n"
                                 "  assert len(b['id'])==36 and isinstance(b['slopeDBPerOctave'], int)\n"
                                 "  print(b['id'].lower(), repr(float(b['frequencyHz'])), repr(float(b['gainDB'])), repr(float(b['q'])),"
                                 " b['filterType'], b['slopeDBPerOctave'], b['isEnabled'])\n")});
    python.write(json);
    python.closeWriteChannel();
    python.waitForFinished(30000);
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

QString pythonLine(const ParametricEQBand& b)
{
    // Python's repr of a float: the shortest text that reads back, with ".0" on whole numbers.
    const auto number = [](double v) {
        const QString text = QString::number(v, 'g', QLocale::FloatingPointShortest);
        return text.contains(u'.') || text.contains(u'e') ? text : text + QStringLiteral(".0");
    };
    return QStringList{b.id.toString(QUuid::WithoutBraces), number(b.frequencyHz), number(b.gainDB), number(b.q),
                       toText(b.filterType), QString::number(b.slopeDBPerOctave),
                       b.isEnabled ? QStringLiteral("True") : QStringLiteral("False")}
        .join(u' ');
}

// Counts a signal's emissions (the Playback tests link no Qt Test).
struct Emissions {
    template <typename Sender, typename Signal>
    Emissions(Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, &context, [this] { ++n; });
    }
    int count() const { return n; }
    QObject context;
    int n = 0;
};

bool sameButIds(const QList<ParametricEQBand>& a, const QList<ParametricEQBand>& b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        ParametricEQBand copy = b[i];
        copy.id = a[i].id;
        if (!(copy == a[i]))
            return false;
    }
    return true;
}

} // namespace

TEST(ParametricEQState, EmptyStoreGivesDefaultsAndWritesThemBack)
{
    InMemorySettingsStore store;
    ParametricEQState state(store);
    EXPECT_FALSE(state.isEnabled());
    EXPECT_FALSE(state.applyToNowPlaying());
    EXPECT_EQ(state.displayMode(), ParametricEQDisplayMode::graphEQ);
    EXPECT_FALSE(state.showBandEQCurve());
    // The preset a fresh install names is the one its bands show (and the first switch-on loads).
    EXPECT_EQ(state.selectedPresetID(), "warmth");
    QList<ParametricEQBand> warmth;
    for (const ParametricEQBandPreset& slot : ParametricEQPreset::warmth().presetSlots)
        warmth << slot.makeBand(QUuid::createUuid());
    EXPECT_TRUE(sameButIds(state.bands(), ParametricEQState::normalizedBands(warmth)));
    EXPECT_FALSE(state.hasCustomPreset());
    EXPECT_EQ(state.selectedBandIndex(), 1);
    EXPECT_EQ(state.enabledBandCount(), 3);
    for (const QString& key : everyKeyButCustomAndEver)
        EXPECT_TRUE(store.contains(key)) << key.toStdString();
    EXPECT_FALSE(store.contains(P::customPresetJSONKey));
    EXPECT_FALSE(store.contains(P::hasEverEnabledKey));
    EXPECT_EQ(store.stringValue(P::displayModeKey), "graphEQ");

    // The stored bands as another JSON reader sees them: compact, every key, the same values.
    QStringList expected;
    for (const ParametricEQBand& b : state.bands())
        expected << pythonLine(b);
    EXPECT_EQ(pythonReadBands(*store.bytesValue(P::bandsJSONKey)).join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    EXPECT_EQ(ParametricEQState(store).bands(), state.bands()) << "the next launch reads them back";
}

TEST(ParametricEQState, FirstSwitchOnLoadsWarmthOnce)
{
    InMemorySettingsStore store;
    ParametricEQState state(store);
    int pushes = 0;
    state.onBandsChanged = [&] { ++pushes; };
    const QList<QUuid> ids = [&] { QList<QUuid> l; for (const auto& b : state.bands()) l << b.id; return l; }();

    state.setEnabled(true);
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(store.boolValue(P::hasEverEnabledKey), true);
    EXPECT_TRUE(state.applyToNowPlaying());
    EXPECT_EQ(store.boolValue(P::applyToNowPlayingKey), true);
    QList<ParametricEQBand> warmth;
    for (int i = 0; i < 8; ++i)
        warmth << ParametricEQPreset::warmth().presetSlots[i].makeBand(ids[i]);
    EXPECT_EQ(state.bands(), ParametricEQState::normalizedBands(warmth));
    EXPECT_EQ(state.bands()[1].filterType, T::lowShelf);
    EXPECT_EQ(state.selectedBandIndex(), 1);

    state.setEnabled(false);
    EXPECT_FALSE(state.applyToNowPlaying());
    state.updateBand(1, [](ParametricEQBand& b) { b.gainDB = 9; });
    pushes = 0;
    state.setEnabled(true);
    EXPECT_EQ(pushes, 0);
    EXPECT_EQ(state.bands()[1].gainDB, 9);
}

TEST(ParametricEQState, FirstSwitchOnKeepsAnotherChosenPreset)
{
    InMemorySettingsStore store;
    ParametricEQState state(store);
    state.applyPreset(QStringLiteral("phone"));
    const auto bands = state.bands();
    state.setEnabled(true);
    EXPECT_EQ(state.bands(), bands);
    EXPECT_EQ(store.boolValue(P::hasEverEnabledKey), true);
}

TEST(ParametricEQState, StoredOnStateMarksTheFirstSwitchOnAsDone)
{
    InMemorySettingsStore store;
    store.setBool(P::enabledKey, true);
    store.setBool(P::applyToNowPlayingKey, false);
    ParametricEQState state(store);
    EXPECT_TRUE(state.isEnabled());
    EXPECT_TRUE(state.applyToNowPlaying());
    EXPECT_EQ(store.boolValue(P::applyToNowPlayingKey), true);
    EXPECT_EQ(store.boolValue(P::hasEverEnabledKey), true);
}

TEST(ParametricEQState, CorruptOrMisSizedBandsLoadAsDefaults)
{
    auto sevenBands = P::defaultBands();
    sevenBands.removeLast();
    const QByteArray cases[] = {QByteArray("not json"), QByteArray("{}"), QByteArray("[1,2,3,4,5,6,7,8]"),
                                bandsJSON(sevenBands), QByteArray("")};
    for (const QByteArray& stored : cases) {
        InMemorySettingsStore store;
        store.setBytes(P::bandsJSONKey, stored);
        ParametricEQState state(store);
        EXPECT_TRUE(sameButIds(state.bands(), P::defaultBands())) << stored.toStdString();
        EXPECT_EQ(ParametricEQState::decodeBands(*store.bytesValue(P::bandsJSONKey)), state.bands());
    }
    // Another kind of value under the key counts as absent.
    InMemorySettingsStore store;
    store.setString(P::bandsJSONKey, QStringLiteral("[]"));
    EXPECT_TRUE(sameButIds(ParametricEQState(store).bands(), P::defaultBands()));
}

TEST(ParametricEQState, LoadedBandsAreNormalised)
{
    InMemorySettingsStore store;
    auto bands = P::defaultBands();
    bands[0] = ParametricEQBand(bands[0].id, 5, 40, 9, T::bell, 36, true);
    bands[1] = ParametricEQBand(bands[1].id, 100, 5, 0.3, T::lowCut, 24, true);
    bands[2].slopeDBPerOctave = 36; // bypasses the constructor: the stored record carries 36
    store.setBytes(P::bandsJSONKey, bandsJSON(bands));
    ParametricEQState state(store);
    EXPECT_EQ(state.bands()[0], ParametricEQBand(bands[0].id, 10, 30, 8, T::bell, 12, true));
    EXPECT_EQ(state.bands()[1], ParametricEQBand(bands[1].id, 100, 0, 0.5, T::lowCut, 24, true));
    EXPECT_EQ(state.bands()[2].slopeDBPerOctave, 12);
    EXPECT_EQ(ParametricEQState::decodeBands(*store.bytesValue(P::bandsJSONKey)), state.bands());
}

TEST(ParametricEQState, LegacyAndUnknownStoredValuesAreRewritten)
{
    struct Row { const char* mode; ParametricEQDisplayMode loaded; const char* stored; };
    const Row rows[] = {{"simple", ParametricEQDisplayMode::bandEQ, "bandEQ"},
                        {"bandEQ", ParametricEQDisplayMode::bandEQ, "bandEQ"},
                        {"fabFilter", ParametricEQDisplayMode::graphEQ, "graphEQ"},
                        {"Simple", ParametricEQDisplayMode::graphEQ, "graphEQ"}};
    for (const Row& row : rows) {
        InMemorySettingsStore store;
        store.setString(P::displayModeKey, QString::fromLatin1(row.mode));
        store.setString(P::selectedPresetIDKey, QStringLiteral("spaceEcho"));
        ParametricEQState state(store);
        EXPECT_EQ(state.displayMode(), row.loaded) << row.mode;
        EXPECT_EQ(store.stringValue(P::displayModeKey), row.stored) << row.mode;
        EXPECT_EQ(store.stringValue(P::selectedPresetIDKey), "warmth");
    }
    InMemorySettingsStore store;
    store.setString(P::selectedPresetIDKey, QStringLiteral("presence"));
    EXPECT_EQ(ParametricEQState(store).selectedPresetID(), "presence");
}

TEST(ParametricEQState, BrokenCustomPresetCountsAsAbsent)
{
    const ParametricEQSlotList eight = ParametricEQPreset::vocal().presetSlots;
    ParametricEQSlotList nine = eight;
    nine << eight.first();
    struct Row { bool flag; QByteArray json; bool loaded; };
    const Row rows[] = {{true, *ParametricEQState::encodeSlots(eight), true},
                        {false, *ParametricEQState::encodeSlots(eight), false},
                        {true, *ParametricEQState::encodeSlots(nine), false},
                        {true, QByteArray("[{\"isEnabled\":true}]"), false},
                        {true, QByteArray(), false}};
    for (const Row& row : rows) {
        InMemorySettingsStore store;
        store.setBool(P::hasCustomPresetKey, row.flag);
        store.setString(P::selectedPresetIDKey, QStringLiteral("custom"));
        if (!row.json.isNull())
            store.setBytes(P::customPresetJSONKey, row.json);
        ParametricEQState state(store);
        EXPECT_EQ(state.hasCustomPreset(), row.loaded);
        EXPECT_EQ(state.selectedPresetID(), row.loaded ? "custom" : "warmth");
        EXPECT_EQ(store.boolValue(P::hasCustomPresetKey), row.loaded);
        EXPECT_EQ(state.menuPresets().size(), row.loaded ? 11 : 10);
        if (row.loaded) {
            EXPECT_EQ(state.customPresetSlots(), eight);
            EXPECT_EQ(state.menuPresets().last(), ParametricEQPreset::custom(eight));
            EXPECT_EQ(state.menuPresets().last().name, "Custom");
        }
    }
}

TEST(ParametricEQState, EnableNextBandTurnsOnTheFirstOffBand)
{
    InMemorySettingsStore store;
    store.setBool(P::hasEverEnabledKey, true); // the default bands, four of them on
    ParametricEQState state(store);
    state.updateBand(3, [](ParametricEQBand& b) { b.isEnabled = false; });
    int pushes = 0;
    state.onBandsChanged = [&] { ++pushes; };
    EXPECT_EQ(state.enableNextBand(1000.0, 50), 3);
    EXPECT_EQ(state.bands()[3].frequencyHz, 1000);
    EXPECT_EQ(state.bands()[3].gainDB, 30);
    EXPECT_TRUE(state.bands()[3].isEnabled);
    EXPECT_EQ(state.selectedBandIndex(), 3);
    EXPECT_EQ(pushes, 1);

    // A cut keeps no gain; no frequency keeps the band's own.
    state.updateBand(4, [](ParametricEQBand& b) { b.filterType = T::lowCut; });
    EXPECT_EQ(state.enableNextBand(std::nullopt, 6), 4);
    EXPECT_EQ(state.bands()[4].gainDB, 0);
    EXPECT_EQ(state.bands()[4].frequencyHz, 2000);

    while (state.enableNextBand(500.0, 1)) {}
    EXPECT_EQ(state.enabledBandCount(), 8);
    Emissions writes(&store, &SettingsStore::valueChanged);
    pushes = 0;
    EXPECT_FALSE(state.enableNextBand(100.0, 3));
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(pushes, 0);
}

TEST(ParametricEQState, OutOfRangeEditsDoNothing)
{
    InMemorySettingsStore store;
    ParametricEQState state(store);
    int pushes = 0;
    state.onBandsChanged = [&] { ++pushes; };
    Emissions writes(&store, &SettingsStore::valueChanged);
    Emissions revisions(&state, &ParametricEQState::curveRevisionChanged);
    const auto before = state.bands();
    state.disableBand(8);
    state.updateBand(-1, [](ParametricEQBand& b) { b.gainDB = 3; });
    EXPECT_EQ(state.bands(), before);
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(revisions.count(), 0);
    EXPECT_EQ(pushes, 0);
    EXPECT_EQ(state.clampedBand(12), state.bands().first());
    EXPECT_EQ(state.clampedBand(-1), state.bands().first());
    EXPECT_EQ(state.clampedBand(2), state.bands()[2]);
}

TEST(ParametricEQState, EditsFollowTheSelectedPreset)
{
    InMemorySettingsStore store;
    ParametricEQState state(store);
    state.saveCurrentBandsAsCustom();
    EXPECT_EQ(state.selectedPresetID(), "custom");
    EXPECT_EQ(store.boolValue(P::hasCustomPresetKey), true);

    state.updateBand(2, [](ParametricEQBand& b) { b.gainDB = -4.5; });
    EXPECT_EQ(state.customPresetSlots()[2].gainDB, -4.5);
    EXPECT_EQ(ParametricEQState::decodeSlots(*store.bytesValue(P::customPresetJSONKey)), state.customPresetSlots());

    state.applyPreset(QStringLiteral("presence"));
    EXPECT_EQ(state.selectedPresetID(), "presence");
    EXPECT_EQ(state.selectedBandIndex(), 4); // first enabled slot of the preset
    state.updateBand(0, [](ParametricEQBand& b) { b.gainDB = 2; });
    EXPECT_EQ(state.selectedPresetID(), "presence");
    EXPECT_EQ(state.customPresetSlots()[2].gainDB, -4.5);
    EXPECT_EQ(state.customPresetSlots()[0].gainDB, 0);

    // Loading the custom preset brings its slots back, the ids stay.
    const QUuid firstID = state.bands()[0].id;
    state.applyPreset(QStringLiteral("custom"));
    EXPECT_EQ(state.bands()[2].gainDB, -4.5);
    EXPECT_EQ(state.bands()[0].id, firstID);
}

TEST(ParametricEQState, PresetsLoadNormalisedAndUnknownIdsDoNothing)
{
    InMemorySettingsStore store;
    ParametricEQState state(store);
    state.applyPreset(QStringLiteral("vocal"));
    EXPECT_EQ(state.bands()[1].q, 0.5);
    EXPECT_EQ(state.bands()[7].q, 0.5);
    EXPECT_EQ(state.bands()[0].filterType, T::lowCut);

    const auto bands = state.bands();
    Emissions writes(&store, &SettingsStore::valueChanged);
    state.applyPreset(QStringLiteral("custom"));
    state.applyPreset(QStringLiteral("nothing"));
    EXPECT_EQ(state.bands(), bands);
    EXPECT_EQ(writes.count(), 0);

    // A preset with every slot off keeps the selection.
    state.setSelectedBandIndex(6);
    ParametricEQSlotList off = ParametricEQPreset::factory().presetSlots;
    for (auto& slot : off)
        slot.isEnabled = false;
    state.applyPreset(ParametricEQPreset{QStringLiteral("factory"), QStringLiteral("Factory"), off});
    EXPECT_EQ(state.selectedBandIndex(), 6);
}

TEST(ParametricEQState, AssignmentsPersistButNotifyOnlyOnChange)
{
    InMemorySettingsStore store;
    ParametricEQState state(store);
    Emissions modes(&state, &ParametricEQState::displayModeChanged);
    store.remove(P::displayModeKey);
    state.setDisplayMode(ParametricEQDisplayMode::graphEQ);
    EXPECT_EQ(modes.count(), 0);
    EXPECT_EQ(store.stringValue(P::displayModeKey), "graphEQ");

    Emissions revisions(&state, &ParametricEQState::curveRevisionChanged);
    store.remove(P::enabledKey);
    state.setEnabled(false);
    EXPECT_EQ(revisions.count(), 1);
    EXPECT_EQ(store.boolValue(P::enabledKey), false);
}

TEST(ParametricEQState, UnencodableBandsKeepTheStoredJSON)
{
    InMemorySettingsStore store;
    ParametricEQState state(store);
    const QByteArray stored = *store.bytesValue(P::bandsJSONKey);
    state.updateBand(0, [](ParametricEQBand& b) { b.gainDB = std::nan(""); });
    EXPECT_EQ(store.bytesValue(P::bandsJSONKey), stored);
    state.setShowBandEQCurve(true);
    EXPECT_EQ(store.boolValue(P::showBandEQCurveKey), true);
}

TEST(ParametricEQState, SurvivesARelaunchThroughTheSettingsFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("settings.ini"));
    QList<ParametricEQBand> saved;
    {
        QSettingsStore store(path);
        ParametricEQState state(store);
        state.setEnabled(true);
        state.updateBand(5, [](ParametricEQBand& b) { b = ParametricEQBand(b.id, 4321.5, -7.25, 2.5, T::bandPass, 48, true); });
        state.saveCurrentBandsAsCustom();
        state.setDisplayMode(ParametricEQDisplayMode::bandEQ);
        saved = state.bands();
        store.sync();
    }
    QSettingsStore store(path);
    ParametricEQState state(store);
    EXPECT_EQ(state.bands(), saved);
    EXPECT_TRUE(state.isEnabled());
    EXPECT_EQ(state.selectedPresetID(), "custom");
    EXPECT_EQ(state.displayMode(), ParametricEQDisplayMode::bandEQ);
    QStringList expected;
    for (const ParametricEQBand& b : saved)
        expected << pythonLine(b);
    EXPECT_EQ(pythonReadBands(*store.bytesValue(P::bandsJSONKey)).join(u'\n').toStdString(), expected.join(u'\n').toStdString());
}
