// Shared JSON plumbing of the browse summary records: parse bytes that must hold one JSON object,
// and write optional fields. Pure; any thread.
#pragma once

#include <optional>
#include <QByteArrayView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include "LibraryCore/Support/JsonDecodingError.h"
#include "LibraryCore/Support/JsonWriter.h"

namespace kavro::BrowseSummaryJson {

// A summary decodes only from a keyed container.
inline QJsonObject objectFromBytes(QByteArrayView utf8)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(utf8.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonDecodingError(QStringLiteral("Invalid JSON: %1").arg(error.errorString()));
    if (!document.isObject())
        throw JsonDecodingError(QStringLiteral("Expected a JSON object"));
    return document.object();
}

template <typename T>
void insertIfPresent(QJsonObject& object, QStringView key, const std::optional<T>& value)
{
    if (value)
        object.insert(key, QJsonValue(*value));
}

template <typename T>
void writeIfPresent(JsonWriter& writer, QStringView key, const std::optional<T>& value)
{
    if (value)
        writer.key(key).value(*value);
}

} // namespace kavro::BrowseSummaryJson
