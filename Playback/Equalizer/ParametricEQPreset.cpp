/*
 * Defines the built-in presets and the JSON form of a preset's band slot. Each named preset is
 * written as a few numbered rows, which makeSlots lays over a full set of disabled bands, so that
 * every preset carries all eight slots. A preset is built on the first call of its function and
 * then kept, and factoryPresets gathers them into the list that withID searches. Slot records are
 * read more strictly than ParametricEQBand records, with no field optional.
 */
#include "Playback/Equalizer/ParametricEQPreset.h"

#include <cmath>
#include <utility>
#include <QJsonValue>

#include "Playback/Equalizer/ParametricEQJson.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"

namespace kavro {

namespace {

using namespace ParametricEQJson;

using Row = std::pair<int, ParametricEQBandPreset>;

// Eight disabled flat bells at the default frequencies, then each row replaces its band's slot.
QList<ParametricEQBandPreset> makeSlots(const QList<Row>& rows)
{
    // Only the frequencies of defaultBands are used; the enabled state is forced off, although the
    // first four default bands are on.
    QList<ParametricEQBandPreset> presetSlots;
    for (const ParametricEQBand& band : ParametricEQPreferences::defaultBands())
        presetSlots.append(ParametricEQBandPreset(false, ParametricEQFilterType::bell, band.frequencyHz, 0.0, 1.0, 12));
    // Row numbers count from 1, so row 8 fills index 7. A number outside the list is ignored, and
    // if two rows share a number the later one wins.
    for (const auto& [number, slot] : rows)
        if (number >= 1 && number <= presetSlots.size())
            presetSlots[number - 1] = slot;
    return presetSlots;
}

// Shorthand for an enabled slot in the preset rows below: shape, Hz, dB, Q and, where it is not
// 12, the slope. The cut rows pass a gain of 0, as the drawn curve ignores gain for those shapes.
ParametricEQBandPreset on(ParametricEQFilterType type, double hz, double dB, double q, qint64 slope = 12)
{
    return ParametricEQBandPreset(true, type, hz, dB, q, slope);
}

constexpr auto bell = ParametricEQFilterType::bell;
constexpr auto lowCut = ParametricEQFilterType::lowCut;
constexpr auto lowShelf = ParametricEQFilterType::lowShelf;
constexpr auto highCut = ParametricEQFilterType::highCut;

} // namespace

ParametricEQBandPreset ParametricEQBandPreset::fromJson(const QJsonObject& record)
{
    const bool enabled = requiredBool(record, QStringLiteral("isEnabled"));
    const QJsonValue typeValue = required(record, QStringLiteral("filterType"));
    // Null, a number and unknown text all end as nullopt and share one error. There is no fallback
    // to a bell as in ParametricEQBand::fromJson.
    const auto type = typeValue.isString() ? fromText<ParametricEQFilterType>(typeValue.toString()) : std::nullopt;
    if (!type)
        throw JsonDecodingError(QStringLiteral("\"filterType\" is not a filter shape"));
    const double frequency = requiredNumber(record, QStringLiteral("frequencyHz"));
    const double gain = requiredNumber(record, QStringLiteral("gainDB"));
    const double q = requiredNumber(record, QStringLiteral("q"));
    // A missing slope throws in required, a null or fractional one in integerOf.
    const qint64 slope = integerOf(required(record, QStringLiteral("slopeDBPerOctave")), QStringLiteral("slopeDBPerOctave"));
    return ParametricEQBandPreset(enabled, *type, frequency, gain, q, slope);
}

QJsonObject ParametricEQBandPreset::toJson() const
{
    // Writes all six keys that fromJson demands; leaving one out would make the record unreadable.
    return QJsonObject{
        {QStringLiteral("isEnabled"), isEnabled},
        {QStringLiteral("filterType"), toText(filterType)},
        {QStringLiteral("frequencyHz"), frequencyHz},
        {QStringLiteral("gainDB"), gainDB},
        {QStringLiteral("q"), q},
        {QStringLiteral("slopeDBPerOctave"), slopeDBPerOctave},
    };
}

ParametricEQPreset ParametricEQPreset::custom(const QList<ParametricEQBandPreset>& presetSlots)
{
    // Q_ASSERT is compiled out of release builds by default, so the caller must make sure there
    // are eight slots. The result is not added to factoryPresets, so withID does not search it.
    Q_ASSERT(presetSlots.size() == ParametricEQPreferences::bandCount);
    return {customID, customDisplayName, presetSlots};
}

const ParametricEQPreset& ParametricEQPreset::factory()
{
    // Built once, on first use, from whole default bands, whereas makeSlots takes only their
    // frequencies. The returned reference stays valid until static objects are destroyed at exit.
    static const ParametricEQPreset preset = [] {
        QList<ParametricEQBandPreset> presetSlots;
        for (const ParametricEQBand& band : ParametricEQPreferences::defaultBands())
            presetSlots.append(ParametricEQBandPreset(band));
        return ParametricEQPreset{QStringLiteral("factory"), QStringLiteral("Factory"), presetSlots};
    }();
    return preset;
}

// The rows must be variadic: braces do not protect commas from the preprocessor, so {1, on(...)}
// arrives as several arguments, which __VA_ARGS__ joins again inside makeSlots. The id and name
// must be string literals because QStringLiteral needs them.
#define KAVRO_EQ_PRESET(member, idText, nameText, ...)                                                    \
    const ParametricEQPreset& ParametricEQPreset::member()                                                 \
    {                                                                                                      \
        static const ParametricEQPreset preset{QStringLiteral(idText), QStringLiteral(nameText),           \
                                               makeSlots({__VA_ARGS__})};                                  \
        return preset;                                                                                     \
    }

// Slots not named in a row stay disabled. Bass boost has a 24 dB/oct low cut at 25 Hz in slot 1
// and a +5 dB low shelf at 90 Hz in slot 2, while slots 3 to 8 remain disabled flat bells at 500
// to 12000 Hz. An id given here is what withID matches; "warmth" is also
// ParametricEQPreferences::defaultSelectedPresetID, so the two must change together.
KAVRO_EQ_PRESET(bassBoost, "bassBoost", "Bass boost", {1, on(lowCut, 25, 0, 1.0, 24)}, {2, on(lowShelf, 90, 5, 0.7)})
KAVRO_EQ_PRESET(trebleBoost, "trebleBoost", "Treble boost", {7, on(bell, 10000, 4, 0.5)}, {8, on(bell, 14000, 2, 1.2)})
KAVRO_EQ_PRESET(kavroCurve, "kavroCurve", "Kavro curve", {1, on(lowShelf, 120, 3, 0.6)},
                {4, on(bell, 2500, -2.5, 1.0)}, {8, on(bell, 12000, 3, 0.6)})
KAVRO_EQ_PRESET(warmth, "warmth", "Warmth", {2, on(lowShelf, 250, 2.5, 0.5)}, {3, on(bell, 900, 1.5, 1.0)},
                {8, on(highCut, 14000, 0, 0.8)})
KAVRO_EQ_PRESET(cutMud, "cutMud", "Cut mud", {2, on(bell, 320, -4, 1.2)}, {3, on(bell, 500, -2, 1.5)})
KAVRO_EQ_PRESET(presence, "presence", "Presence", {5, on(bell, 4000, 3, 1.5)}, {6, on(bell, 6000, 1.5, 1.2)})
KAVRO_EQ_PRESET(phone, "phone", "Phone", {1, on(lowCut, 300, 0, 1.0)}, {4, on(bell, 3500, 4, 1.2)},
                {8, on(highCut, 12000, 0, 0.8)})
KAVRO_EQ_PRESET(subtleMaster, "subtleMaster", "Subtle master", {1, on(lowShelf, 80, 1, 0.7)},
                {3, on(bell, 400, -1, 1.5)}, {7, on(bell, 8000, 1, 1.0)})
KAVRO_EQ_PRESET(vocal, "vocal", "Vocal", {1, on(lowCut, 30, 0, 1.0)}, {2, on(lowShelf, 200, -3, 0.3)},
                {7, on(bell, 6500, 1, 1.0)}, {8, on(bell, 10000, 3, 0.3)})

#undef KAVRO_EQ_PRESET

const QList<ParametricEQPreset>& ParametricEQPreset::factoryPresets()
{
    // The list holds copies of the ten presets, and building it runs each preset's function. A
    // preset added above must also be listed here, or withID cannot find it.
    static const QList<ParametricEQPreset> presets{factory(), bassBoost(),    trebleBoost(), kavroCurve(),
                                                   warmth(),  cutMud(),       presence(),    phone(),
                                                   subtleMaster(), vocal()};
    return presets;
}

std::optional<ParametricEQPreset> ParametricEQPreset::withID(const QString& id)
{
    // The id must match exactly, including case: "bassBoost" is found, "bassboost" is not. The
    // caller gets its own copy, so changing it leaves the shared list as it was.
    for (const ParametricEQPreset& preset : factoryPresets())
        if (preset.id == id)
            return preset;
    return std::nullopt;
}

} // namespace kavro
