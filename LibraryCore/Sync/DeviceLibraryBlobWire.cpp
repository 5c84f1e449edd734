#include "LibraryCore/Sync/DeviceLibraryBlobWire.h"

#include <QJsonDocument>
#include <QtEndian>

#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Support/JsonWriter.h"
#include "LibraryCore/Sync/LANFramedTransport.h"

namespace kavro {

QByteArray DeviceLibraryBlobRequest::jsonBytes() const
{
    JsonWriter writer;
    writer.beginObject()
        .key(u"messageType").value(messageType)
        .key(u"deviceId").value(deviceId)
        .key(u"deviceName").value(deviceName)
        .key(u"macTrackId").value(macTrackId);
    if (requestTime)
        writer.key(u"requestTime").value(*requestTime);
    if (requestProof)
        writer.key(u"requestProof").value(*requestProof);
    if (offset)
        writer.key(u"offset").value(*offset);
    if (ifMark)
        ifMark->writeAs(u"ifMark", writer);
    if (ifVersion)
        writer.key(u"ifVersion").value(*ifVersion);
    if (partBytes)
        writer.key(u"partBytes").value(*partBytes);
    if (heldBytes && heldSha256) {
        writer.key(u"heldBytes").value(*heldBytes);
        writer.key(u"heldSha256").value(*heldSha256);
    }
    if (keptSha256)
        writer.key(u"keptSha256").value(*keptSha256);
    if (keptSha256 && keptBytes)
        writer.key(u"keptBytes").value(*keptBytes);
    if (proveReply)
        writer.key(u"proveReply").value(true);
    writer.endObject();
    return writer.take();
}

DeviceLibraryBlobRequest DeviceLibraryBlobRequest::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    if (asString(required(object, u"messageType"), u"messageType") != messageType)
        fail(u"messageType", u"not a blob request");
    DeviceLibraryBlobRequest request;
    request.deviceId = asString(required(object, u"deviceId"), u"deviceId");
    request.deviceName = asString(required(object, u"deviceName"), u"deviceName");
    request.macTrackId = asInt64(required(object, u"macTrackId"), u"macTrackId");
    request.requestTime = optionalString(object, u"requestTime");
    request.requestProof = optionalString(object, u"requestProof");
    if (const std::optional<QJsonValue> offset = optional(object, u"offset")) {
        request.offset = asInt64(*offset, u"offset");
        if (*request.offset < 0)
            fail(u"offset", u"negative");
    }
    request.ifMark = DeviceLibraryFileMark::fromJson(object, u"ifMark");
    request.ifVersion = optionalString(object, u"ifVersion");
    if (const std::optional<QJsonValue> part = optional(object, u"partBytes")) {
        request.partBytes = asInt64(*part, u"partBytes");
        if (*request.partBytes <= 0)
            fail(u"partBytes", u"not positive");
    }
    if (const std::optional<QJsonValue> held = optional(object, u"heldBytes")) {
        request.heldBytes = asInt64(*held, u"heldBytes");
        if (*request.heldBytes <= 0 || *request.heldBytes > DeviceLibraryBlobWire::maxPartBytes)
            fail(u"heldBytes", u"out of range");
        request.heldSha256 = asString(required(object, u"heldSha256"), u"heldSha256");
    }
    request.keptSha256 = optionalString(object, u"keptSha256");
    if (const std::optional<QJsonValue> kept = optional(object, u"keptBytes")) {
        request.keptBytes = asInt64(*kept, u"keptBytes");
        if (!request.keptSha256 || *request.keptBytes <= 0 || !request.offset || *request.keptBytes > *request.offset)
            fail(u"keptBytes", u"out of range");
    }
    if (const std::optional<QJsonValue> prove = optional(object, u"proveReply"))
        request.proveReply = asBool(*prove, u"proveReply");
    return request;
}

QByteArray DeviceLibraryBlobResponseMeta::jsonBytes() const
{
    JsonWriter writer;
    writer.beginObject()
        .key(u"messageType").value(messageType)
        .key(u"macTrackId").value(macTrackId)
        .key(u"fileExtension").value(fileExtension)
        .key(u"byteCount").value(byteCount);
    if (fileMark)
        fileMark->writeAs(u"fileMark", writer);
    if (offset)
        writer.key(u"offset").value(*offset);
    if (totalBytes)
        writer.key(u"totalBytes").value(*totalBytes);
    if (fileVersion)
        writer.key(u"fileVersion").value(*fileVersion);
    if (heldSha256)
        writer.key(u"heldSha256").value(*heldSha256);
    if (keptSha256)
        writer.key(u"keptSha256").value(*keptSha256);
    if (markUnsettled)
        writer.key(u"markUnsettled").value(true);
    writer.endObject();
    return writer.take();
}

DeviceLibraryBlobResponseMeta DeviceLibraryBlobResponseMeta::fromJson(const QJsonObject& object)
{
    using namespace RecordJson;
    asString(required(object, u"messageType"), u"messageType");
    DeviceLibraryBlobResponseMeta meta;
    meta.macTrackId = asInt64(required(object, u"macTrackId"), u"macTrackId");
    meta.fileExtension = asString(required(object, u"fileExtension"), u"fileExtension");
    meta.byteCount = asInt64(required(object, u"byteCount"), u"byteCount");
    meta.fileMark = DeviceLibraryFileMark::fromJson(object, u"fileMark");
    if (const std::optional<QJsonValue> offset = optional(object, u"offset"))
        meta.offset = asInt64(*offset, u"offset");
    if (const std::optional<QJsonValue> total = optional(object, u"totalBytes"))
        meta.totalBytes = asInt64(*total, u"totalBytes");
    meta.fileVersion = optionalString(object, u"fileVersion");
    meta.heldSha256 = optionalString(object, u"heldSha256");
    meta.keptSha256 = optionalString(object, u"keptSha256");
    if (const std::optional<QJsonValue> unsettled = optional(object, u"markUnsettled"))
        meta.markUnsettled = asBool(*unsettled, u"markUnsettled");
    return meta;
}

namespace DeviceLibraryBlobWire {

namespace {

// The blob after `prefix` bytes left for the caller to fill, its audio part left uninitialised.
QByteArray blobAfter(qsizetype prefix, QByteArrayView metaJSON, qint64 audioBytes)
{
    if (quint64(metaJSON.size()) > 0xFFFFFFFFull)
        throw LANFramedTransportError::payloadTooLarge(metaJSON.size());
    QByteArray blob(prefix + 4 + metaJSON.size() + audioBytes, Qt::Uninitialized);
    qToBigEndian(quint32(metaJSON.size()), blob.data() + prefix);
    std::copy(metaJSON.begin(), metaJSON.end(), blob.begin() + prefix + 4);
    return blob;
}

} // namespace

QByteArray encode(QByteArrayView metaJSON, QByteArrayView audio)
{
    QByteArray blob = blobAfter(0, metaJSON, audio.size());
    std::copy(audio.begin(), audio.end(), blob.end() - audio.size());
    return blob;
}

QByteArray frameWithRoomForAudio(QByteArrayView metaJSON, qint64 audioBytes)
{
    QByteArray frame = frameHead(metaJSON, audioBytes);
    frame.resize(frame.size() + audioBytes);
    return frame;
}

QByteArray frameHead(QByteArrayView metaJSON, qint64 audioBytes)
{
    const qint64 payload = 4 + metaJSON.size() + audioBytes;
    if (payload > qint64(LANFramedTransport::maxPayloadBytes))
        throw LANFramedTransportError::payloadTooLarge(payload);
    QByteArray frame = blobAfter(4, metaJSON, 0);
    qToBigEndian(quint32(payload), frame.data());
    return frame;
}

QByteArray encodeFrame(QByteArrayView metaJSON, QByteArrayView audio)
{
    QByteArray frame = frameWithRoomForAudio(metaJSON, audio.size());
    std::copy(audio.begin(), audio.end(), frame.end() - audio.size());
    return frame;
}

Parts decode(QByteArrayView blob)
{
    if (blob.size() < 4)
        throw LANFramedTransportError::invalidLength(blob.size());
    const quint32 headerLength = qFromBigEndian<quint32>(blob.data());
    if (quint64(blob.size()) < quint64(headerLength) + 4)
        throw LANFramedTransportError::invalidLength(headerLength);
    return Parts{blob.sliced(4, headerLength).toByteArray(), blob.sliced(4 + headerLength).toByteArray()};
}

} // namespace DeviceLibraryBlobWire

} // namespace kavro
