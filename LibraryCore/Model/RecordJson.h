// Small helpers for decoding record JSON: a missing key or a wrong type throws JsonDecodingError.
// Pure functions, any thread.
#pragma once

#include <cmath>
#include <limits>
#include <optional>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringView>
#include <QVariant>

#include "LibraryCore/Support/DateText.h"
#include "LibraryCore/Support/JsonDecodingError.h"

namespace kavro::RecordJson {

// Every key-level decoding error goes through here, so the message names the key. It never
// returns, which lets callers use the value straight after their check. Both texts go into one arg
// call, so a "%2" inside the key is not taken for a placeholder.
[[noreturn]] inline void fail(QStringView key, QStringView what)
{
    throw JsonDecodingError(QStringLiteral("Key \"%1\": %2").arg(key, what));
}

// Only an absent key fails here. A null, as in {"id": null}, is returned as it is and then refused
// by the type check of the caller's reader, with "expected an integer" rather than "missing".
inline QJsonValue required(const QJsonObject& object, QStringView key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it->isUndefined())
        fail(key, u"missing");
    return *it;
}

// Absent and null both mean "no value".
inline std::optional<QJsonValue> optional(const QJsonObject& object, QStringView key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it->isNull() || it->isUndefined())
        return std::nullopt;
    return *it;
}

// The check has to come before toString(), which gives an empty string for other types and would
// hide the error. The number 5 is refused, not turned into "5".
inline QString asString(const QJsonValue& value, QStringView key)
{
    if (!value.isString())
        fail(key, u"expected a string");
    return value.toString();
}

// Neither 1 nor "true" counts as a boolean; toBool() alone would quietly read both as false.
inline bool asBool(const QJsonValue& value, QStringView key)
{
    if (!value.isBool())
        fail(key, u"expected a boolean");
    return value.toBool();
}

// JSON has one number type, so 3 and 3.5 both pass.
inline double asDouble(const QJsonValue& value, QStringView key)
{
    if (!value.isDouble())
        fail(key, u"expected a number");
    return value.toDouble();
}

// Integers must be whole numbers within 64 bits; 2.5 is a wrong type, as for a strict decoder.
inline qint64 asInt64(const QJsonValue& value, QStringView key)
{
    if (!value.isDouble())
        fail(key, u"expected an integer");
    // Qt hands over a LongLong when it holds the number as an integer. Taking it from there keeps
    // every digit: through a double, 9007199254740993 would become 9007199254740992.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double number = value.toDouble();
    // The rest is held as a double, where 1000.0 passes and 2.5 does not. The lower bound, -2^63,
    // is itself a valid qint64, but 2^63 is one too large, hence < on one side and >= on the
    // other. The cast below is undefined outside this range.
    if (!std::isfinite(number) || number != std::floor(number) || number < -9.2233720368547758e18
        || number >= 9.2233720368547758e18)
        fail(key, u"expected an integer");
    return static_cast<qint64>(number);
}

inline int asInt(const QJsonValue& value, QStringView key)
{
    const qint64 number = asInt64(value, key);
    // Checked before narrowing: 3000000000 fits 64 bits but would wrap to -1294967296 as an int.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        fail(key, u"integer out of range");
    return static_cast<int>(number);
}

inline QJsonObject asObject(const QJsonValue& value, QStringView key)
{
    if (!value.isObject())
        fail(key, u"expected an object");
    return value.toObject();
}

// A whole file's bytes as its top-level object.
inline QJsonObject topLevelObject(const QByteArray& json)
{
    // These two errors concern the whole input and have no key to name, so they don't go through
    // fail.
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        throw JsonDecodingError(QStringLiteral("The data isn't valid JSON: %1 at offset %2")
                                    .arg(parseError.errorString())
                                    .arg(parseError.offset));
    // An input such as [1, 2] is valid JSON and passes the parse, so it needs its own check.
    if (!document.isObject())
        throw JsonDecodingError(QStringLiteral("Expected a JSON object at the top level"));
    return document.object();
}

// Checks the container only; the caller still has to check each element.
inline QJsonArray asArray(const QJsonValue& value, QStringView key)
{
    if (!value.isArray())
        fail(key, u"expected an array");
    return value.toArray();
}

inline QDateTime asDate(const QJsonValue& value, QStringView key)
{
    // Two different errors can come from here: asString refuses a value that isn't a string, and
    // the check below refuses a string that isn't a date.
    const auto date = DateText::fromIso8601(asString(value, key));
    if (!date)
        fail(key, u"expected an ISO 8601 date");
    return *date;
}

// Optional members by type: absent or null gives no value, a wrong type throws.
inline std::optional<QString> optionalString(const QJsonObject& object, QStringView key)
{
    const std::optional<QJsonValue> value = optional(object, key);
    // The value is wrapped in std::optional because a conditional expression needs a common type,
    // and a bare QString and std::nullopt have none.
    return value ? std::optional(asString(*value, key)) : std::nullopt;
}

inline std::optional<double> optionalDouble(const QJsonObject& object, QStringView key)
{
    const std::optional<QJsonValue> value = optional(object, key);
    return value ? std::optional(asDouble(*value, key)) : std::nullopt;
}

inline std::optional<qint64> optionalInt64(const QJsonObject& object, QStringView key)
{
    const std::optional<QJsonValue> value = optional(object, key);
    return value ? std::optional(asInt64(*value, key)) : std::nullopt;
}

inline std::optional<int> optionalInt(const QJsonObject& object, QStringView key)
{
    // A present 0 stays a value, distinct from an absent key, and the 32-bit range check of asInt
    // still applies.
    const std::optional<QJsonValue> value = optional(object, key);
    return value ? std::optional(asInt(*value, key)) : std::nullopt;
}

// Decodes stored enumeration text with the type's fromText; unknown text is an error.
template <typename E, typename Parse>
E asEnum(const QJsonValue& value, QStringView key, Parse parse)
{
    // Held in a local because the view given to parse only borrows the characters.
    const QString text = asString(value, key);
    const std::optional<E> parsed = parse(QStringView(text));
    if (!parsed)
        fail(key, QStringLiteral("unknown value \"%1\"").arg(text));
    return *parsed;
}

} // namespace kavro::RecordJson
