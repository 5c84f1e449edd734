#include "LibraryCore/Sync/DeviceLibraryBlobWire.h"

#include <QJsonDocument>
#include <QtEndian>

#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Support/JsonWriter.h"
#include "LibraryCore/Sync/DeviceLibraryError.h"
#include "LibraryCore/Sync/DeviceLibraryMediaStore.h"
#include "LibraryCore/Sync/LANFramedTransport.h"
#include "LibraryCore/Sync/LANPairMessages.h"
#include "LibraryCore/Sync/LanClient/LANClientError.h"
#include "LibraryCore/Sync/MusicIndexLibraryApplicator.h"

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

QString storeBlobReply(QByteArrayView reply, qint64 requestedMacTrackId, const DeviceLibraryMediaStore& mediaStore,
                       const std::shared_ptr<LibraryDatabase>& database, std::optional<qint64> effectiveMaxBytes,
                       DeviceLibraryAudioInventory* inventory)
{
    if (const std::optional<QString> message = LANWireErrorResponse::messageOf(reply))
        throw LANClientError::hubRejected(*message);
    const Parts parts = decode(reply);
    const DeviceLibraryBlobResponseMeta meta = DeviceLibraryBlobResponseMeta::fromJson(RecordJson::topLevelObject(parts.metaJSON));
    if (meta.macTrackId != requestedMacTrackId || meta.byteCount != parts.audio.size())
        throw LANClientError::badBlob();
    std::optional<DeviceLibraryAudioInventory> listed;
    if (!inventory)
        inventory = &listed.emplace(mediaStore.inventory());
    if (effectiveMaxBytes && inventory->usedBytes() + parts.audio.size() > *effectiveMaxBytes)
        throw DeviceLibraryError(DeviceLibraryError::Kind::storageCapExceeded);
    const QString path = mediaStore.writeAudio(requestedMacTrackId, meta.fileExtension, parts.audio, *inventory);
    MusicIndexLibraryApplicator::bindLocalAudioFile(requestedMacTrackId, path, database, meta.fileMark);
    return path;
}

} // namespace DeviceLibraryBlobWire

} // namespace kavro
