/*
 * Converts the pairing messages and the error reply to and from JSON. The key names are written
 * out separately in the writers and the readers, so renaming one means changing both. messageOf
 * starts from raw bytes rather than an object, because the reply it is given may not be JSON.
 */
#include "LibraryCore/Sync/LANPairMessages.h"

#include <QJsonDocument>

#include "LibraryCore/Model/RecordJson.h"

namespace kavro {

namespace {

// QJsonObject keeps its keys sorted, so the output follows that order and not the order of the
// lists passed in.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

QByteArray LANPairRequest::jsonBytes() const
{
    return compact({{QStringLiteral("code"), code}, {QStringLiteral("deviceId"), deviceId}, {QStringLiteral("deviceName"), deviceName}, {QStringLiteral("platform"), platform}});
}

LANPairRequest LANPairRequest::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    // The values are matched to the fields by position; all are texts, so a swapped pair would
    // still compile.
    return LANPairRequest{
        asString(required(object, u"code"), u"code"),
        asString(required(object, u"deviceId"), u"deviceId"),
        asString(required(object, u"deviceName"), u"deviceName"),
        asString(required(object, u"platform"), u"platform"),
    };
}

QByteArray LANPairResponse::jsonBytes() const
{
    return compact({{QStringLiteral("hubDeviceId"), hubDeviceId}, {QStringLiteral("hubName"), hubName}, {QStringLiteral("sharedSecret"), sharedSecret}});
}

LANPairResponse LANPairResponse::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    return LANPairResponse{
        asString(required(object, u"hubDeviceId"), u"hubDeviceId"),
        asString(required(object, u"hubName"), u"hubName"),
        asString(required(object, u"sharedSecret"), u"sharedSecret"),
    };
}

QByteArray LANWireErrorResponse::jsonBytes() const
{
    return compact({{QStringLiteral("messageType"), messageType}, {QStringLiteral("message"), message}});
}

std::optional<QString> LANWireErrorResponse::messageOf(QByteArrayView reply)
{
    // Turns away other replies by their first byte, before the copy and the parse below. Leading
    // white space is refused too.
    if (reply.isEmpty() || reply.front() != '{')
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(reply.toByteArray());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // toString gives an empty text for a value that is not a string, so the types are tested
    // first; a numeric message would otherwise pass as an empty one.
    if (!object.value(u"messageType").isString() || object.value(u"messageType").toString() != errorMessageType
        || !object.value(u"message").isString())
        return std::nullopt;
    return object.value(u"message").toString();
}

} // namespace kavro
