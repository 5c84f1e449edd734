// Readers of required JSON fields shared by the band and slot records; each throws JsonDecodingError.
#pragma once

#include <cmath>
#include <QJsonObject>
#include <QJsonValue>

#include "LibraryCore/Support/JsonDecodingError.h"

namespace kavro::ParametricEQJson {

inline QJsonValue required(const QJsonObject& record, const QString& key)
{
    const QJsonValue value = record.value(key);
    if (value.isUndefined())
        throw JsonDecodingError(QStringLiteral("Missing key \"%1\"").arg(key));
    return value;
}

inline double requiredNumber(const QJsonObject& record, const QString& key)
{
    const QJsonValue value = required(record, key);
    if (!value.isDouble())
        throw JsonDecodingError(QStringLiteral("\"%1\" is not a number").arg(key));
    return value.toDouble();
}

inline bool requiredBool(const QJsonObject& record, const QString& key)
{
    const QJsonValue value = required(record, key);
    if (!value.isBool())
        throw JsonDecodingError(QStringLiteral("\"%1\" is not a boolean").arg(key));
    return value.toBool();
}

// JSON numbers are doubles; an integer field takes only whole values that fit.
inline qint64 integerOf(const QJsonValue& value, const QString& key)
{
    const double number = value.toDouble(0.5);
    if (!value.isDouble() || number != std::floor(number) || std::abs(number) > 9.0e15)
        throw JsonDecodingError(QStringLiteral("\"%1\" is not an integer").arg(key));
    return qint64(number);
}

} // namespace kavro::ParametricEQJson
