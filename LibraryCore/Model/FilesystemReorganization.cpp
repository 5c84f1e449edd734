/*
 * Converts the naming profile and the move proposals between plain values and JSON objects.
 * Reading is strict: required() checks presence and type before a value is converted, so a bad
 * object ends in JsonDecodingError, not in a silently defaulted field.
 */
#include "LibraryCore/Model/FilesystemReorganization.h"

#include <QJsonValue>

#include "LibraryCore/Support/JsonDecodingError.h"

namespace kavro {

namespace {

QJsonValue required(const QJsonObject& object, const QString& key, QJsonValue::Type type)
{
    const QJsonValue value = object.value(key);
    // One test covers both failures, as a missing key yields a value of type Undefined. Null and
    // near types fail too: the text "7" does not pass for a number.
    if (value.type() != type)
        throw JsonDecodingError(QStringLiteral("The key “%1” is missing or has the wrong type.").arg(key));
    return value;
}

} // namespace

FilesystemNamingProfile FilesystemNamingProfile::fromJson(const QJsonObject& object)
{
    return {required(object, QStringLiteral("templateRelativePath"), QJsonValue::String).toString()};
}

QJsonObject FilesystemTrackMoveProposal::toJson() const
{
    QJsonObject object{{QStringLiteral("trackId"), trackId},
                       {QStringLiteral("fromPath"), fromPath},
                       {QStringLiteral("toPath"), toPath},
                       {QStringLiteral("missingSecurityScopedRoot"), missingSecurityScopedRoot}};
    if (note)
        object.insert(QStringLiteral("note"), *note);
    return object;
}

FilesystemTrackMoveProposal FilesystemTrackMoveProposal::fromJson(const QJsonObject& object)
{
    FilesystemTrackMoveProposal proposal;
    const double id = required(object, QStringLiteral("trackId"), QJsonValue::Double).toDouble();
    // JSON numbers arrive as doubles, so a fraction shows up in the round trip: 7.0 casts to 7 and
    // compares equal, 7.5 also casts to 7 but differs and throws.
    if (id != double(qint64(id)))
        throw JsonDecodingError(QStringLiteral("The key “trackId” is not a whole number."));
    proposal.trackId = qint64(id);
    proposal.fromPath = required(object, QStringLiteral("fromPath"), QJsonValue::String).toString();
    proposal.toPath = required(object, QStringLiteral("toPath"), QJsonValue::String).toString();
    proposal.missingSecurityScopedRoot = required(object, QStringLiteral("missingSecurityScopedRoot"), QJsonValue::Bool).toBool();
    // Missing and null both leave the note absent, while an empty text counts as a present note.
    const QJsonValue note = object.value(QStringLiteral("note"));
    if (note.isString())
        proposal.note = note.toString();
    else if (!note.isUndefined() && !note.isNull())
        throw JsonDecodingError(QStringLiteral("The key “note” has the wrong type."));
    return proposal;
}

} // namespace kavro
