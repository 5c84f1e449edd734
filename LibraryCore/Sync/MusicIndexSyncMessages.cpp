/*
 * Converts the sync request, its response and the parts a long reply is cut into to and from wire
 * bytes. Requests and responses are single JSON objects; a part is a small JSON header and raw
 * reply bytes, framed together by DeviceLibraryBlobWire. Writers leave out optional fields that
 * hold nothing, and readers then keep the struct's default. Each key is spelled once in the writer
 * and again in the reader, so a change to one needs the same change in the other.
 */
#include "LibraryCore/Sync/MusicIndexSyncMessages.h"

#include <algorithm>
#include <QRandomGenerator>
#include <QJsonArray>
#include <QJsonDocument>

#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Sync/DeviceLibraryBlobWire.h"

namespace kavro {

QString toText(MusicIndexSyncScope scope)
{
    // These texts go over the wire and must match the ones fromText accepts letter for letter; it
    // gives none for any other text, including a different case.
    return scope == MusicIndexSyncScope::deviceLibrary ? QStringLiteral("device_library") : QStringLiteral("full_corpus");
}

template <> std::optional<MusicIndexSyncScope> fromText(QStringView text)
{
    if (text == u"full_corpus")
        return MusicIndexSyncScope::fullCorpus;
    if (text == u"device_library")
        return MusicIndexSyncScope::deviceLibrary;
    return std::nullopt;
}

namespace {

QJsonArray changesArray(const QList<MusicIndexChange>& changes)
{
    // An empty list still gives an array, which matters because the readers require both
    // "outgoing" and "changes" to be present.
    QJsonArray array;
    for (const MusicIndexChange& change : changes)
        array.append(change.toJson());
    return array;
}

QList<MusicIndexChange> changesOf(const QJsonValue& value, QStringView key)
{
    const QJsonArray array = RecordJson::asArray(value, key);
    QList<MusicIndexChange> changes;
    changes.reserve(array.size());
    // No element is passed over, and the order is kept. The element check gets the list's key too,
    // so an error can name the field it came from.
    for (const QJsonValue& element : array)
        changes.append(MusicIndexChange::fromJson(RecordJson::asObject(element, key)));
    return changes;
}

} // namespace

QByteArray MusicIndexSyncRequest::jsonBytes() const
{
    QJsonObject object{
        {QStringLiteral("cursor"), cursor.toJson()},
        {QStringLiteral("outgoing"), changesArray(outgoing)},
        {QStringLiteral("deviceId"), deviceId},
        {QStringLiteral("deviceName"), deviceName},
        {QStringLiteral("scope"), toText(scope)},
    };
    // From here on a key is written only when there is something to say; a request that uses none
    // of these has just the five fields above. Flags are sent only as true, so a missing key and
    // an unset flag are the same thing.
    if (storageReport)
        object.insert(QStringLiteral("storageReport"), storageReport->toJson());
    if (requestTime)
        object.insert(QStringLiteral("requestTime"), *requestTime);
    if (requestProof)
        object.insert(QStringLiteral("requestProof"), *requestProof);
    if (takesUnchanged)
        object.insert(QStringLiteral("takesUnchanged"), true);
    if (proveReply)
        object.insert(QStringLiteral("proveReply"), true);
    if (replyPartBytes)
        object.insert(QStringLiteral("replyPartBytes"), *replyPartBytes);
    if (replyOffset)
        object.insert(QStringLiteral("replyOffset"), *replyOffset);
    if (replyMark)
        object.insert(QStringLiteral("replyMark"), *replyMark);
    if (listTaken)
        object.insert(QStringLiteral("listTaken"), true);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

MusicIndexSyncRequest MusicIndexSyncRequest::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    MusicIndexSyncRequest request;
    request.cursor = MusicIndexCursor::fromJson(asObject(required(object, u"cursor"), u"cursor"));
    request.outgoing = changesOf(required(object, u"outgoing"), u"outgoing");
    request.deviceId = asString(required(object, u"deviceId"), u"deviceId");
    request.deviceName = asString(required(object, u"deviceName"), u"deviceName");
    // Always written by jsonBytes but optional here, so a request that lacks it is still read,
    // with the struct's default scope.
    if (const std::optional<QJsonValue> scope = optional(object, u"scope"))
        request.scope = asEnum<MusicIndexSyncScope>(*scope, u"scope", [](QStringView text) { return fromText<MusicIndexSyncScope>(text); });
    if (const std::optional<QJsonValue> report = optional(object, u"storageReport"))
        request.storageReport = DeviceLibraryStorageReport::fromJson(asObject(*report, u"storageReport"));
    request.requestTime = optionalString(object, u"requestTime");
    request.requestProof = optionalString(object, u"requestProof");
    if (const std::optional<QJsonValue> takes = optional(object, u"takesUnchanged"))
        request.takesUnchanged = asBool(*takes, u"takesUnchanged");
    if (const std::optional<QJsonValue> prove = optional(object, u"proveReply"))
        request.proveReply = asBool(*prove, u"proveReply");
    request.replyPartBytes = optionalInt64(object, u"replyPartBytes");
    request.replyOffset = optionalInt64(object, u"replyOffset");
    request.replyMark = optionalString(object, u"replyMark");
    if (const std::optional<QJsonValue> taken = optional(object, u"listTaken"))
        request.listTaken = asBool(*taken, u"listTaken");
    // Missing values pass. The smallest accepted are a part size of 1 and an offset of 0. There is
    // no upper limit here because the reply's length is not known yet; encode fits both numbers to
    // it.
    if ((request.replyPartBytes && *request.replyPartBytes < 1) || (request.replyOffset && *request.replyOffset < 0))
        fail(u"replyPartBytes", u"a part of no bytes");
    return request;
}

QByteArray MusicIndexSyncResponse::jsonBytes() const
{
    QJsonObject object{
        {QStringLiteral("cursor"), cursor.toJson()},
        {QStringLiteral("changes"), changesArray(changes)},
    };
    if (storageCap)
        object.insert(QStringLiteral("storageCap"), storageCap->toJson());
    if (unchanged)
        object.insert(QStringLiteral("unchanged"), true);
    // Zero is left out, and fromJson reads a missing count as the default.
    if (uncheckedFiles > 0)
        object.insert(QStringLiteral("uncheckedFiles"), uncheckedFiles);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

MusicIndexSyncResponse MusicIndexSyncResponse::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    MusicIndexSyncResponse response;
    response.cursor = MusicIndexCursor::fromJson(asObject(required(object, u"cursor"), u"cursor"));
    response.changes = changesOf(required(object, u"changes"), u"changes");
    if (const std::optional<QJsonValue> cap = optional(object, u"storageCap"))
        response.storageCap = DeviceLibraryStorageCap::fromJson(asObject(*cap, u"storageCap"));
    if (const std::optional<QJsonValue> unchanged = optional(object, u"unchanged"))
        response.unchanged = asBool(*unchanged, u"unchanged");
    // A negative count is raised to 0 instead of being refused: -3 reads as 0.
    if (const std::optional<QJsonValue> unchecked = optional(object, u"uncheckedFiles"))
        response.uncheckedFiles = std::max<qint64>(asInt64(*unchecked, u"uncheckedFiles"), 0);
    return response;
}

QString MusicIndexSyncReplyPart::newMark()
{
    // Cheaper than a hash of a list of megabytes, and as sure to differ between two lists.
    quint64 words[2];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

QByteArray MusicIndexSyncReplyPart::encode(QByteArrayView reply, const QString& mark, qint64 offset, qint64 partBytes)
{
    // The offset is clamped first so that the slice below stays inside the reply. For a 10-byte
    // reply, offset 8 with parts of 4 gives the last 2 bytes, and offset 25 becomes 10 with an
    // empty part. A part size below 1 counts as 1, so a part is empty only at the end of the
    // reply. The header carries the clamped offset, which tells the reader where the bytes really
    // start.
    offset = std::clamp<qint64>(offset, 0, reply.size());
    const qint64 count = std::min<qint64>(reply.size() - offset, std::max<qint64>(partBytes, 1));
    const QJsonObject header{
        {QStringLiteral("messageType"), messageType.toString()},
        {QStringLiteral("mark"), mark},
        {QStringLiteral("offset"), offset},
        {QStringLiteral("totalBytes"), qint64(reply.size())},
    };
    return DeviceLibraryBlobWire::encode(QJsonDocument(header).toJson(QJsonDocument::Compact), reply.sliced(offset, count));
}

MusicIndexSyncReplyPart MusicIndexSyncReplyPart::decode(QByteArrayView body)
{
    using namespace RecordJson;
    const DeviceLibraryBlobWire::Parts parts = DeviceLibraryBlobWire::decode(body);
    const QJsonObject header = topLevelObject(parts.metaJSON);
    // Checked before the other fields, so another kind of message in the same framing is refused
    // for its type and not for a missing key.
    if (asString(required(header, u"messageType"), u"messageType") != messageType)
        fail(u"messageType", u"another message");
    MusicIndexSyncReplyPart part;
    part.mark = asString(required(header, u"mark"), u"mark");
    part.offset = asInt64(required(header, u"offset"), u"offset");
    part.totalBytes = asInt64(required(header, u"totalBytes"), u"totalBytes");
    // The frame's second section, called audio there, holds the reply bytes that encode put in it.
    part.bytes = parts.audio;
    // The first three tests keep the subtraction between 0 and totalBytes, and comparing with the
    // remainder avoids a sum of offset and size that could overflow. With a total of 10 and offset
    // 8, 2 bytes pass and 3 are refused; offset 10 with no bytes passes, as encode produces it.
    if (part.offset < 0 || part.totalBytes < 0 || part.offset > part.totalBytes || part.bytes.size() > part.totalBytes - part.offset)
        fail(u"offset", u"a part outside its reply");
    return part;
}

} // namespace kavro
