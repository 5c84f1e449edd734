/*
 * Converts the equaliser's filter shapes and window layouts to and from text, and one band to and
 * from its JSON record. Each enum follows one scheme: toText gives the stored spelling, and
 * fromText finds the way back by trying toText on each entry of the enum's list.
 * ParametricEQBand::fromJson reads fields through the helpers of ParametricEQJson, which throw on
 * bad input, and leaves the slope limit to the constructor. The label functions give display text
 * and take no part in storage.
 */
#include "Playback/Equalizer/ParametricEQBand.h"

#include <cmath>
#include <QJsonValue>

#include "Playback/Equalizer/ParametricEQJson.h"

namespace kavro {

// These spellings go into band and preset records, so changing one makes fromText reject records
// already written with it.
QString toText(ParametricEQFilterType type)
{
    switch (type) {
    case ParametricEQFilterType::bell: return QStringLiteral("bell");
    case ParametricEQFilterType::lowCut: return QStringLiteral("lowCut");
    case ParametricEQFilterType::lowShelf: return QStringLiteral("lowShelf");
    case ParametricEQFilterType::highCut: return QStringLiteral("highCut");
    case ParametricEQFilterType::bandPass: return QStringLiteral("bandPass");
    }
    // Reached only by a value outside the enumerators. With no default case in the switch,
    // compilers that check enum switches can warn when a new shape is left out.
    return {};
}

template <> std::optional<ParametricEQFilterType> fromText(QStringView text)
{
    // Exact, case-sensitive match: "bell" is found but "Bell" is not. A new shape must also join
    // allParametricEQFilterTypes, or its own text is rejected here.
    for (const ParametricEQFilterType type : allParametricEQFilterTypes())
        if (text == toText(type))
            return type;
    return std::nullopt;
}

const QList<ParametricEQFilterType>& allParametricEQFilterTypes()
{
    static const QList<ParametricEQFilterType> types{ParametricEQFilterType::bell, ParametricEQFilterType::lowCut,
                                                     ParametricEQFilterType::lowShelf, ParametricEQFilterType::highCut,
                                                     ParametricEQFilterType::bandPass};
    return types;
}

QString label(ParametricEQFilterType type)
{
    switch (type) {
    case ParametricEQFilterType::bell: return QStringLiteral("Bell");
    case ParametricEQFilterType::lowCut: return QStringLiteral("Low cut");
    case ParametricEQFilterType::lowShelf: return QStringLiteral("Low shelf");
    case ParametricEQFilterType::highCut: return QStringLiteral("High cut");
    case ParametricEQFilterType::bandPass: return QStringLiteral("Band pass");
    }
    return {};
}

QString shortLabel(ParametricEQFilterType type)
{
    // "Low" and "High" mean the two cuts; the low shelf reads "Shelf", so the five texts stay
    // distinct.
    switch (type) {
    case ParametricEQFilterType::bell: return QStringLiteral("Bell");
    case ParametricEQFilterType::lowCut: return QStringLiteral("Low");
    case ParametricEQFilterType::lowShelf: return QStringLiteral("Shelf");
    case ParametricEQFilterType::highCut: return QStringLiteral("High");
    case ParametricEQFilterType::bandPass: return QStringLiteral("Pass");
    }
    return {};
}

bool gainKnobEnabled(ParametricEQFilterType type)
{
    // The two cuts are left out because ParametricEQCurve::bandLinearMagnitude ignores their gain.
    // Keep the two in step when a shape is added.
    return type == ParametricEQFilterType::bell || type == ParametricEQFilterType::lowShelf
        || type == ParametricEQFilterType::bandPass;
}

namespace {

using namespace ParametricEQJson;

ParametricEQFilterType filterTypeOf(const QJsonValue& value)
{
    // Separates a wrong JSON type from unknown text: the number 3 fails here, the text "notch"
    // fails below. fromJson handles missing and null values before calling.
    if (!value.isString())
        throw JsonDecodingError(QStringLiteral("\"filterType\" is not a text"));
    const auto type = fromText<ParametricEQFilterType>(value.toString());
    if (!type)
        throw JsonDecodingError(QStringLiteral("Unknown filter type \"%1\"").arg(value.toString()));
    return *type;
}

} // namespace

ParametricEQBand ParametricEQBand::fromJson(const QJsonObject& record)
{
    const QJsonValue idValue = required(record, QStringLiteral("id"));
    if (!idValue.isString())
        throw JsonDecodingError(QStringLiteral("\"id\" is not a text"));
    // fromString gives the null UUID for malformed text as well as for the genuine all-zero UUID.
    // The text comparison tells them apart: "abc" throws, while the zero UUID written without
    // braces is accepted.
    const QUuid id = QUuid::fromString(idValue.toString());
    if (id.isNull() && idValue.toString() != QUuid().toString(QUuid::WithoutBraces))
        throw JsonDecodingError(QStringLiteral("\"id\" is not a UUID"));
    const double frequency = requiredNumber(record, QStringLiteral("frequencyHz"));
    const double gain = requiredNumber(record, QStringLiteral("gainDB"));
    const double q = requiredNumber(record, QStringLiteral("q"));
    const QJsonValue typeValue = record.value(QStringLiteral("filterType"));
    const ParametricEQFilterType type = typeValue.isUndefined() || typeValue.isNull() ? ParametricEQFilterType::bell
                                                                                      : filterTypeOf(typeValue);
    // Null counts as missing here too. A value of 12.5 throws in integerOf, whereas 18 is a whole
    // number, passes, and becomes 12 in the constructor.
    const QJsonValue slopeValue = record.value(QStringLiteral("slopeDBPerOctave"));
    const qint64 slope = slopeValue.isUndefined() || slopeValue.isNull()
        ? ParametricEQSlopes::defaultSlope
        : integerOf(slopeValue, QStringLiteral("slopeDBPerOctave"));
    const bool enabled = requiredBool(record, QStringLiteral("isEnabled"));
    // Frequency, gain and Q are passed on as read; the ranges in ParametricEQPreferences are not
    // applied here.
    return ParametricEQBand(id, frequency, gain, q, type, slope, enabled);
}

QJsonObject ParametricEQBand::toJson() const
{
    // The id is written in upper case without braces, a form fromJson reads back. The slope is a
    // public field written as it stands, so 18 assigned after construction is stored as 18 and
    // reads back as 12.
    return QJsonObject{
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("frequencyHz"), frequencyHz},
        {QStringLiteral("gainDB"), gainDB},
        {QStringLiteral("q"), q},
        {QStringLiteral("filterType"), toText(filterType)},
        {QStringLiteral("slopeDBPerOctave"), slopeDBPerOctave},
        {QStringLiteral("isEnabled"), isEnabled},
    };
}

QString toText(ParametricEQDisplayMode mode)
{
    // Any value but bandEQ gives "graphEQ", so a third layout would need its own branch here and
    // in label.
    return mode == ParametricEQDisplayMode::bandEQ ? QStringLiteral("bandEQ") : QStringLiteral("graphEQ");
}

template <> std::optional<ParametricEQDisplayMode> fromText(QStringView text)
{
    for (const ParametricEQDisplayMode mode : allParametricEQDisplayModes())
        if (text == toText(mode))
            return mode;
    return std::nullopt;
}

const QList<ParametricEQDisplayMode>& allParametricEQDisplayModes()
{
    static const QList<ParametricEQDisplayMode> modes{ParametricEQDisplayMode::bandEQ, ParametricEQDisplayMode::graphEQ};
    return modes;
}

QString label(ParametricEQDisplayMode mode)
{
    return mode == ParametricEQDisplayMode::bandEQ ? QStringLiteral("Band EQ") : QStringLiteral("Graph EQ");
}

std::optional<ParametricEQDisplayMode> parametricEQDisplayModeFromPersisted(QStringView text)
{
    // toText never produces "simple", so this spelling can only be read. It must be tested here
    // because fromText would return nullopt for it.
    if (text == u"simple")
        return ParametricEQDisplayMode::bandEQ;
    return fromText<ParametricEQDisplayMode>(text);
}

} // namespace kavro
