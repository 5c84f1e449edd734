// Bands, their JSON record, the drawn response curve, the gain axis, the preferences and presets.
#include <cmath>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "Playback/Equalizer/ParametricEQCurve.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"
#include "Playback/Equalizer/ParametricEQPreset.h"

#include "ParametricEQFixtures.h"

using namespace kavro;
using namespace kavro::test;
using T = ParametricEQFilterType;
namespace P = ParametricEQPreferences;

namespace {

// Malformed text gives a null document and so an empty object, not an error; a typo in a literal
// would look like a record with no keys.
QJsonObject object(const char* json) { return QJsonDocument::fromJson(json).object(); }

// Goes through the summing function with a list of one and the equaliser on, so the point checks
// below exercise that path rather than samples().
double curveAt(const ParametricEQBand& b, double hz) { return ParametricEQCurve::combinedMagnitudeDB(hz, {b}, true); }

} // namespace

TEST(ParametricEQModel, ShapesHaveTheirTextsAndGainFlags)
{
    // One flag serves both the gain knob and the graph drag, which have to agree for every shape:
    // the two cuts refuse gain, the other three take it.
    struct Row { T type; const char* raw; const char* label; const char* shortLabel; bool gain; };
    const Row rows[] = {{T::bell, "bell", "Bell", "Bell", true},
                        {T::lowCut, "lowCut", "Low cut", "Low", false},
                        {T::lowShelf, "lowShelf", "Low shelf", "Shelf", true},
                        {T::highCut, "highCut", "High cut", "High", false},
                        {T::bandPass, "bandPass", "Band pass", "Pass", true}};
    // Collected from the table to check that allParametricEQFilterTypes() lists the shapes in this
    // same order, so the order of the rows matters.
    QList<T> order;
    for (const Row& row : rows) {
        order.append(row.type);
        EXPECT_EQ(toText(row.type), row.raw);
        EXPECT_EQ(fromText<T>(QString::fromLatin1(row.raw)), row.type);
        EXPECT_EQ(label(row.type), row.label);
        EXPECT_EQ(shortLabel(row.type), row.shortLabel);
        EXPECT_EQ(gainKnobEnabled(row.type), row.gain);
        EXPECT_EQ(graphGainDragEnabled(row.type), row.gain);
    }
    EXPECT_EQ(allParametricEQFilterTypes(), order);
    // Parsing is case-sensitive and takes the stored text, not the label: "bell" is read while its
    // label "Bell" gives an empty result.
    EXPECT_FALSE(fromText<T>(u"Bell"));
    EXPECT_FALSE(fromText<T>(u"peak"));
}

TEST(ParametricEQModel, BandKeepsOnlySupportedSlopes)
{
    for (const qint64 slope : {6, 12, 24, 48})
        EXPECT_EQ(eqBand(T::bell, 100, 0, 1, slope).slopeDBPerOctave, slope);
    // An unsupported slope falls back to 12 instead of moving to the nearest supported one: 96
    // does not become 48, and -12 does not lose its sign by rule, it is simply replaced.
    for (const qint64 slope : {0, 10, 18, 96, -12})
        EXPECT_EQ(eqBand(T::bell, 100, 0, 1, slope).slopeDBPerOctave, 12) << slope;
    // Nothing else is limited by the band itself.
    const ParametricEQBand wild = eqBand(T::bell, 5, 99, 0.01);
    // 5 Hz and Q 0.01 lie below the 10 Hz and 0.5 that clampedFrequency and clampedQ enforce, so a
    // caller that needs those limits has to clamp separately.
    EXPECT_EQ(wild.frequencyHz, 5);
    EXPECT_EQ(wild.gainDB, 99);
    EXPECT_EQ(wild.q, 0.01);
}

TEST(ParametricEQModel, BandRecordRoundTripsAndDefaultsOptionalKeys)
{
    // Shape, slope and switch all differ from the bell, 12 and on used elsewhere as defaults, so a
    // field lost on the way through JSON makes the bands unequal.
    const ParametricEQBand original = eqBand(T::highCut, 14000, -3.25, 0.8, 24, false);
    EXPECT_EQ(ParametricEQBand::fromJson(original.toJson()), original);

    // This record has neither filterType nor slopeDBPerOctave, the two keys that may be absent;
    // they read as a bell at 12 dB per octave.
    const ParametricEQBand legacy = ParametricEQBand::fromJson(object(
        R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","frequencyHz":80,"gainDB":2,"q":1,"isEnabled":true})"));
    EXPECT_EQ(legacy.filterType, T::bell);
    EXPECT_EQ(legacy.slopeDBPerOctave, 12);
    // The record spells the id in upper case and this line in lower case; they match because QUuid
    // compares the value, not the text.
    EXPECT_EQ(legacy.id, QUuid::fromString(QStringLiteral("6f9619ff-8b86-d011-b42d-00cf4fc964ff")));

    // A null filterType counts as absent. The slope 10 is a whole number, so it decodes and then
    // falls back to 12 like any unsupported slope.
    const ParametricEQBand nulls = ParametricEQBand::fromJson(object(
        R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","frequencyHz":80,"gainDB":2,"q":1,"isEnabled":true,)"
        R"("filterType":null,"slopeDBPerOctave":10})"));
    EXPECT_EQ(nulls.filterType, T::bell);
    EXPECT_EQ(nulls.slopeDBPerOctave, 12);
}

TEST(ParametricEQModel, BrokenBandRecordsFailToDecode)
{
    // Each record is valid JSON with a single fault, so that fault alone must cause the exception.
    // The last one marks the line between kinds of bad slope: 10 is replaced by 12, but the
    // fractional 12.5 is refused.
    const char* broken[] = {
        R"({"frequencyHz":80,"gainDB":2,"q":1,"isEnabled":true})",
        R"({"id":"not-a-uuid","frequencyHz":80,"gainDB":2,"q":1,"isEnabled":true})",
        R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","frequencyHz":"80","gainDB":2,"q":1,"isEnabled":true})",
        R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","frequencyHz":80,"gainDB":2,"q":1})",
        R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","frequencyHz":80,"gainDB":2,"q":1,"isEnabled":1})",
        R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","frequencyHz":80,"gainDB":2,"q":1,"isEnabled":true,"filterType":"notch"})",
        R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","frequencyHz":80,"gainDB":2,"q":1,"isEnabled":true,"slopeDBPerOctave":12.5})",
    };
    for (const char* json : broken)
        EXPECT_THROW(ParametricEQBand::fromJson(object(json)), JsonDecodingError) << json;
}

TEST(ParametricEQModel, DisplayModeReadsTheLegacySimpleNameOnly)
{
    using M = ParametricEQDisplayMode;
    EXPECT_EQ(label(M::bandEQ), "Band EQ");
    EXPECT_EQ(label(M::graphEQ), "Graph EQ");
    // The old name "simple" is an alias for bandEQ that only this reader knows; other unknown
    // names, or a different case, give no mode.
    EXPECT_EQ(parametricEQDisplayModeFromPersisted(u"simple"), M::bandEQ);
    EXPECT_EQ(parametricEQDisplayModeFromPersisted(u"bandEQ"), M::bandEQ);
    EXPECT_EQ(parametricEQDisplayModeFromPersisted(u"graphEQ"), M::graphEQ);
    EXPECT_FALSE(parametricEQDisplayModeFromPersisted(u"GraphEQ"));
    EXPECT_FALSE(parametricEQDisplayModeFromPersisted(u"fabFilter"));
    // Plain fromText rejects the alias, so a stored mode read that way would be lost for settings
    // that still hold "simple".
    EXPECT_FALSE(fromText<M>(u"simple"));
}

TEST(ParametricEQCurve, BandShapesAtReferencePoints)
{
    struct Row { ParametricEQBand band; double hz; double dB; };
    // The drawn curve is not the exact filter response: a cut reads 0 dB at its corner, where a
    // Butterworth filter is about 3 dB down. The bell is symmetric in octaves, so 500 Hz and 2000
    // Hz both read 0.751 dB around 1000 Hz, and negating the gain negates the value. The shelf
    // holds its full 6 dB at 50 Hz, passes 3.508 at 100 Hz and reaches zero by 150 Hz.
    const Row rows[] = {
        {eqBand(T::bell, 1000, 6, 1), 1000, 6.0},
        {eqBand(T::bell, 1000, 6, 1), 500, 0.751},
        {eqBand(T::bell, 1000, 6, 1), 2000, 0.751},
        {eqBand(T::bell, 1000, -6, 1), 2000, -0.751},
        {eqBand(T::lowCut, 100, 0, 1), 100, 0.0},
        {eqBand(T::lowCut, 100, 0, 1), 5000, 0.0},
        {eqBand(T::lowCut, 100, 0, 1), 50, -6.657},
        {eqBand(T::lowCut, 100, 0, 1), 10, -10.972},
        {eqBand(T::lowCut, 100, 0, 1, 24), 50, -7.387},
        {eqBand(T::highCut, 1000, 0, 0.8), 2000, -6.988},
        {eqBand(T::highCut, 1000, 0, 0.8), 1000, 0.0},
        {eqBand(T::highCut, 1000, 0, 0.8), 20, 0.0},
        {eqBand(T::lowShelf, 100, 6, 1), 50, 6.0},
        {eqBand(T::lowShelf, 100, 6, 1), 20, 6.0},
        {eqBand(T::lowShelf, 100, 6, 1), 100, 3.508},
        {eqBand(T::lowShelf, 100, 6, 1), 150, 0.0},
        {eqBand(T::bandPass, 1000, 9, 1.4), 1000, 9.0},
        {eqBand(T::bandPass, 1000, 9, 1.4), 2000, 0.0},
        // Frequencies below 1 Hz are taken as 1 Hz.
        {eqBand(T::lowCut, 100, 0, 1), 0, curveAt(eqBand(T::lowCut, 100, 0, 1), 1)},
    };
    // The tolerance is half a unit in the third decimal, the precision to which the table is
    // written.
    for (const Row& row : rows)
        EXPECT_NEAR(curveAt(row.band, row.hz), row.dB, 0.0005) << toText(row.band.filterType).toStdString() << " at " << row.hz;
}

TEST(ParametricEQCurve, BellGainThresholdAndGrid)
{
    // A gain of 0.0009 dB must draw exactly zero, while 0.001 just below already draws a bump, so
    // the threshold itself counts as gain.
    const auto flat = ParametricEQCurve::samples(eqBand(T::bell, 1000, 0.0009, 1), true);
    ASSERT_EQ(flat.size(), 256);
    for (const auto& s : flat)
        EXPECT_EQ(s.magnitudeDB, 0.0);
    // Kept in a named list because std::ranges::max_element on a temporary container returns a
    // dangling marker that cannot be dereferenced.
    const auto tiny = ParametricEQCurve::samples(eqBand(T::bell, 1000, 0.001, 1), true);
    EXPECT_GT(std::ranges::max_element(tiny, {}, &ParametricEQCurveSample::magnitudeDB)->magnitudeDB, 0.0);

    // The grid runs from 10 Hz to 30000 Hz in equal ratios. With 256 points each step multiplies
    // by 3000^(1/255), about 1.0319, which puts the second point at 10.319 Hz.
    EXPECT_EQ(flat.first().frequencyHz, 10.0);
    EXPECT_NEAR(flat[1].frequencyHz, 10.319, 0.001);
    EXPECT_NEAR(flat.last().frequencyHz, 30000.0, 1e-6);
    const auto icon = ParametricEQCurve::iconSamples(T::bell);
    ASSERT_EQ(icon.size(), 48);
    // The same range in 48 points has the ratio 3000^(1/47), about 1.1857, hence 11.857 Hz.
    EXPECT_NEAR(icon[1].frequencyHz, 11.857, 0.001);
    // With one point there are no steps to divide the range into, so the result is just the lower
    // end.
    EXPECT_EQ(ParametricEQCurve::logSpacedFrequencies(10, 30000, 1), QList<double>{10.0});
}

TEST(ParametricEQCurve, SwitchedOffBandsAndEmptyListsAreFlat)
{
    const ParametricEQBand off = eqBand(T::bell, 1000, 12, 1, 12, false);
    const ParametricEQBand on = eqBand(T::lowShelf, 100, 6, 1);
    for (const auto& s : ParametricEQCurve::samples(off, true))
        EXPECT_EQ(s.magnitudeDB, 0.0);
    for (const auto& s : ParametricEQCurve::samples(on, false))
        EXPECT_EQ(s.magnitudeDB, 0.0);
    // The switched-off bell holds 12 dB, so if it leaked into the sum the result would differ from
    // the shelf alone near 1000 Hz.
    const auto combined = ParametricEQCurve::combinedSamples({off, on}, true);
    const auto alone = ParametricEQCurve::samples(on, true);
    // ASSERT rather than EXPECT, since the loop below indexes 256 entries and must not run on a
    // shorter list.
    ASSERT_EQ(combined.size(), 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_DOUBLE_EQ(combined[i].magnitudeDB, alone[i].magnitudeDB);
    for (const auto& s : ParametricEQCurve::combinedSamples({on}, false))
        EXPECT_EQ(s.magnitudeDB, 0.0);
    for (const auto& s : ParametricEQCurve::combinedSamples({}, true))
        EXPECT_EQ(s.magnitudeDB, 0.0);
    // Bands add in dB.
    EXPECT_NEAR(ParametricEQCurve::combinedMagnitudeDB(1000, {eqBand(T::bell, 1000, 6, 1), eqBand(T::bell, 1000, 3, 1)}, true),
                9.0, 1e-9);
}

TEST(ParametricEQCurve, IconsAndHandleHeights)
{
    // Takes the highest sample instead of the value at a centre frequency, because the fixed
    // 48-point grid need not have a point exactly there.
    const auto peak = [](T type) {
        const auto icon = ParametricEQCurve::iconSamples(type);
        return std::ranges::max_element(icon, {}, &ParametricEQCurveSample::magnitudeDB)->magnitudeDB;
    };
    EXPECT_NEAR(ParametricEQCurve::iconSamples(T::lowCut).first().magnitudeDB, -11.898, 0.001);
    EXPECT_EQ(ParametricEQCurve::iconSamples(T::lowCut).last().magnitudeDB, 0.0);
    EXPECT_NEAR(ParametricEQCurve::iconSamples(T::highCut).last().magnitudeDB, -11.659, 0.001);
    EXPECT_NEAR(ParametricEQCurve::iconSamples(T::lowShelf).first().magnitudeDB, -6.0, 1e-9);
    EXPECT_NEAR(peak(T::bell), 8.999, 0.001);
    EXPECT_NEAR(peak(T::bandPass), 8.821, 0.001);
    // Each call makes a band with a new id, so two canonical bands of the same shape are not
    // interchangeable as keys.
    EXPECT_NE(ParametricEQCurve::iconCanonicalBand(T::bell).id, ParametricEQCurve::iconCanonicalBand(T::bell).id);

    // A cut ignores its gain, so its handle stays on the 0 dB line even though the band holds 5; a
    // band pass uses the value it holds.
    EXPECT_EQ(ParametricEQCurve::displayGainDB(eqBand(T::lowCut, 100, 5, 1)), 0.0);
    EXPECT_EQ(ParametricEQCurve::displayGainDB(eqBand(T::highCut, 100, 5, 1)), 0.0);
    EXPECT_EQ(ParametricEQCurve::displayGainDB(eqBand(T::bandPass, 100, 5, 1)), 5.0);
}

TEST(ParametricEQGraphGainScale, AxisExtendsOnlyForEnabledBandsBeyondTwelveDecibels)
{
    namespace S = ParametricEQGraphGainScale;
    struct Row { QList<ParametricEQBand> bands; double limit; int lines; };
    // The limit is inclusive: 12 dB keeps the ±12 axis and 12.01 in either direction switches to
    // ±30. A switched-off band at 20 dB has no say, and one band beyond the limit is enough. Lines
    // are 3 dB apart with both ends included, so the counts are 24/3 + 1 = 9 and 60/3 + 1 = 21.
    const Row rows[] = {
        {{}, 12, 9},
        {{eqBand(T::bell, 1000, 12, 1)}, 12, 9},
        {{eqBand(T::bell, 1000, -12, 1)}, 12, 9},
        {{eqBand(T::bell, 1000, 12.01, 1)}, 30, 21},
        {{eqBand(T::bell, 1000, -12.01, 1)}, 30, 21},
        {{eqBand(T::bell, 1000, 20, 1, 12, false)}, 12, 9},
        {{eqBand(T::bell, 1000, 1, 1), eqBand(T::lowShelf, 90, 13, 1)}, 30, 21},
    };
    for (const Row& row : rows) {
        const S::Range range = S::visibleRange(row.bands);
        EXPECT_EQ(range, (S::Range{-row.limit, row.limit}));
        const QList<double> lines = S::gridLines(range);
        ASSERT_EQ(lines.size(), row.lines);
        EXPECT_EQ(lines.first(), -row.limit);
        EXPECT_EQ(lines.last(), row.limit);
    }
    EXPECT_EQ(S::gridLines({-12, 12}), (QList<double>{-12, -9, -6, -3, 0, 3, 6, 9, 12}));
    // Here the spacing does not land on the upper end: lines stop at 9, the last one within the
    // range, and 10 gets none.
    EXPECT_EQ(S::gridLines({0, 10}), (QList<double>{0, 3, 6, 9}));
}

TEST(ParametricEQPreferences, ClampsAndSlopeLabels)
{
    // Both ends are allowed values, and 10 and 30000 are also the ends of the curve's frequency
    // grid.
    EXPECT_EQ(P::clampedFrequency(5), 10);
    EXPECT_EQ(P::clampedFrequency(10), 10);
    EXPECT_EQ(P::clampedFrequency(30000), 30000);
    EXPECT_EQ(P::clampedFrequency(30000.5), 30000);
    EXPECT_EQ(P::clampedGain(-31), -30);
    EXPECT_EQ(P::clampedGain(4.5), 4.5);
    EXPECT_EQ(P::clampedQ(0.3), 0.5);
    EXPECT_EQ(P::clampedQ(9), 8);
    // Slopes are not clamped to a range like the others: anything outside the supported set
    // becomes 12, and slopeLabel applies the same rule before it writes the text.
    EXPECT_EQ(P::clampedSlopeDBPerOctave(18), 12);
    EXPECT_EQ(P::clampedSlopeDBPerOctave(48), 48);
    EXPECT_EQ(P::slopeLabel(24), "24 dB/oct");
    EXPECT_EQ(P::slopeLabel(18), "12 dB/oct");
    EXPECT_EQ(P::slopeLabel(0), "12 dB/oct");
}

TEST(ParametricEQPreferences, BandwidthFromQAndSlope)
{
    struct Row { double q; qint64 slope; T type; float octaves; };
    // At 12 dB per octave the expected widths fit 2·asinh(ln 2 / (2Q)) / ln 2, which gives 0.981
    // for Q 1. Q below 0.1 or NaN is taken as 0.1. For cuts and band passes the width is scaled by
    // 12/slope, so 24 halves it to 0.490 and 6 doubles it to 1.962; bells and shelves ignore the
    // slope. Q 8 at slope 48 would give 0.125 / 4 = 0.031 and is held at the minimum of 0.05.
    const Row rows[] = {
        {1, 12, T::bell, 0.9809916f},
        {0.1, 12, T::bell, 5.6445866f},
        {0.05, 12, T::bell, 5.6445866f},
        {NAN, 12, T::bell, 5.6445866f},
        {1, 24, T::lowCut, 0.4904958f},
        {1, 6, T::lowCut, 1.9619832f},
        {1, 18, T::lowCut, 0.9809916f},
        {1, 48, T::bell, 0.9809916f},
        {1, 48, T::lowShelf, 0.9809916f},
        {8, 48, T::highCut, 0.05f},
        {0.5, 6, T::bandPass, 3.7339456f},
    };
    for (const Row& row : rows)
        EXPECT_FLOAT_EQ(P::bandwidthOctaves(row.q, row.slope, row.type), row.octaves) << row.q << " " << row.slope;
    // Leaving out slope and shape gives the unscaled width, the same as a bell at 12 dB per
    // octave.
    EXPECT_FLOAT_EQ(P::bandwidthOctaves(1.0), 0.9809916f);
    EXPECT_NEAR(P::bandwidthOctaves(8.0), 0.1250, 0.0001);
}

TEST(ParametricEQPreferences, FeatureSwitchReadsOnlyAStoredBoolean)
{
    InMemorySettingsStore store;
    EXPECT_FALSE(P::isFeatureAvailable(store));
    // The text "true" is not converted; only a value stored as a boolean can switch the feature
    // on.
    store.setString(P::featureAvailableKey, QStringLiteral("true"));
    EXPECT_FALSE(P::isFeatureAvailable(store));
    store.setBool(P::featureAvailableKey, true);
    EXPECT_TRUE(P::isFeatureAvailable(store));
    // Writes over the boolean under the same key, so the earlier true must not survive.
    store.setInt(P::featureAvailableKey, 0);
    EXPECT_FALSE(P::isFeatureAvailable(store));
}

TEST(ParametricEQPreferences, DefaultBandsAreFreshFlatBells)
{
    // Called twice to show that the ids are new each time while everything else repeats.
    const auto a = P::defaultBands();
    const auto b = P::defaultBands();
    ASSERT_EQ(a.size(), 8);
    const double hz[] = {80, 200, 500, 1000, 2000, 4000, 8000, 12000};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NE(a[i].id, b[i].id);
        // The id takes part in band equality, so it is copied over before the remaining fields can
        // be compared as a whole.
        ParametricEQBand same = b[i];
        same.id = a[i].id;
        EXPECT_EQ(a[i], same);
        EXPECT_EQ(a[i].frequencyHz, hz[i]);
        // All eight bands are flat, but only the first four, 80 to 1000 Hz, start switched on.
        EXPECT_EQ(a[i], ParametricEQBand(a[i].id, hz[i], 0, 1, T::bell, 12, i < 4));
    }
}

TEST(ParametricEQPreset, SlotsConvertToBandsWithoutLimits)
{
    const QUuid id = QUuid::createUuid();
    // The slope 18 turns into 12 as in any band, while Q 0.3 stays although it is below the 0.5
    // that clampedQ allows.
    const ParametricEQBand made = ParametricEQBandPreset(true, T::lowShelf, 200, -3, 0.3, 18).makeBand(id);
    EXPECT_EQ(made, ParametricEQBand(id, 200, -3, 0.3, T::lowShelf, 12, true));
    const ParametricEQBand original = eqBand(T::bandPass, 900, 4, 2, 48);
    // A slot stores no id, so the original one has to be passed back in for the bands to compare
    // equal.
    EXPECT_EQ(ParametricEQBandPreset(original).makeBand(original.id), original);

    const ParametricEQBandPreset slot(true, T::highCut, 14000, 0, 0.8, 24);
    EXPECT_EQ(ParametricEQBandPreset::fromJson(slot.toJson()), slot);
    // Unlike a band record, a slot record needs every key.
    for (const char* key : {"isEnabled", "filterType", "frequencyHz", "gainDB", "q", "slopeDBPerOctave"}) {
        // A fresh copy for each key, so that exactly one key is missing at a time.
        QJsonObject record = slot.toJson();
        record.remove(QString::fromLatin1(key));
        EXPECT_THROW(ParametricEQBandPreset::fromJson(record), JsonDecodingError) << key;
    }
    QJsonObject wrongShape = slot.toJson();
    wrongShape[QStringLiteral("filterType")] = QStringLiteral("shelf");
    EXPECT_THROW(ParametricEQBandPreset::fromJson(wrongShape), JsonDecodingError);
}

TEST(ParametricEQPreset, FactoryPresetsInMenuOrder)
{
    const auto& presets = ParametricEQPreset::factoryPresets();
    QStringList ids, names;
    for (const auto& preset : presets) {
        ids << preset.id;
        names << preset.name;
        // Eight slots match the eight default bands, so a preset can fill them one for one.
        EXPECT_EQ(preset.presetSlots.size(), 8) << preset.id.toStdString();
        EXPECT_EQ(ParametricEQPreset::withID(preset.id), preset);
    }
    EXPECT_EQ(ids, QStringList({"factory", "bassBoost", "trebleBoost", "kavroCurve", "warmth", "cutMud", "presence",
                                "phone", "subtleMaster", "vocal"}));
    EXPECT_EQ(names, QStringList({"Factory", "Bass boost", "Treble boost", "Kavro curve", "Warmth", "Cut mud",
                                  "Presence", "Phone", "Subtle master", "Vocal"}));
    EXPECT_EQ(ParametricEQPreset::all(), presets);
    // "custom" is an id with no preset behind it: withID finds nothing and isCustomID recognises
    // it, in exactly this case. Lookup goes by id and not by name, so "Warmth" is not found
    // either.
    EXPECT_FALSE(ParametricEQPreset::withID(QStringLiteral("custom")));
    EXPECT_FALSE(ParametricEQPreset::withID(QStringLiteral("Warmth")));
    EXPECT_TRUE(ParametricEQPreset::isCustomID(QStringLiteral("custom")));
    EXPECT_FALSE(ParametricEQPreset::isCustomID(QStringLiteral("Custom")));

    using S = ParametricEQBandPreset;
    // The slots left flat keep the default frequencies but are switched off, including 80 and 1000
    // Hz, which are on in defaultBands().
    const QList<S> warmth{S(false, T::bell, 80, 0, 1, 12),     S(true, T::lowShelf, 250, 2.5, 0.5, 12),
                          S(true, T::bell, 900, 1.5, 1.0, 12), S(false, T::bell, 1000, 0, 1, 12),
                          S(false, T::bell, 2000, 0, 1, 12),   S(false, T::bell, 4000, 0, 1, 12),
                          S(false, T::bell, 8000, 0, 1, 12),   S(true, T::highCut, 14000, 0, 0.8, 12)};
    EXPECT_EQ(ParametricEQPreset::warmth().presetSlots, warmth);
    // Converting to slots drops the ids, so the new ids from this call cannot upset the
    // comparison.
    QList<S> factory;
    for (const auto& b : P::defaultBands())
        factory << S(b);
    EXPECT_EQ(ParametricEQPreset::factory().presetSlots, factory);
    // The table's rows land on their bands; vocal keeps its Q 0.3 (the state raises it).
    EXPECT_EQ(ParametricEQPreset::bassBoost().presetSlots[0], S(true, T::lowCut, 25, 0, 1.0, 24));
    EXPECT_EQ(ParametricEQPreset::vocal().presetSlots[7], S(true, T::bell, 10000, 3, 0.3, 12));
    EXPECT_EQ(ParametricEQPreset::phone().presetSlots[3], S(true, T::bell, 3500, 4, 1.2, 12));
}
