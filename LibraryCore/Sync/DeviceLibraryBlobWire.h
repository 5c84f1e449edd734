// One audio file from the hub to a phone per request: the request naming the hub's track, the
// reply header, and the blob layout of the reply frame's payload (a 4-byte big-endian header
// length, the JSON header, then the whole file). Also the phone's handling of a reply: check it,
// hold it to the storage cap, store it and point the track at it. Values and stateless functions;
// any thread (storeBlobReply writes files and the database, blocking).
#pragma once

#include <memory>
#include <optional>
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Sync/DeviceLibraryFileMark.h"

namespace kavro {

class DeviceLibraryAudioInventory;
class DeviceLibraryMediaStore;
struct LibraryDatabase;

struct DeviceLibraryBlobRequest {
    static constexpr QStringView messageType = u"device_library_blob_request";

    QString deviceId;
    QString deviceName;
    qint64 macTrackId = 0;
    // The proof that the sender holds its pairing's shared secret, filled by the sender just
    // before encoding and checked by the hub; the proof's target is macTrackId.
    std::optional<QString> requestTime;
    std::optional<QString> requestProof;

    friend bool operator==(const DeviceLibraryBlobRequest&, const DeviceLibraryBlobRequest&) = default;

    // "messageType", "deviceId", "deviceName", "macTrackId", and the proof keys when present.
    QByteArray jsonBytes() const;
    // The first four keys required, any order, unknown keys ignored; a messageType other than this
    // request's throws, as does anything else that does not fit (JsonDecodingError).
    static DeviceLibraryBlobRequest fromJson(const QJsonObject& object);
};

struct DeviceLibraryBlobResponseMeta {
    static constexpr QStringView messageType = u"device_library_blob_response";

    qint64 macTrackId = 0;
    QString fileExtension; // as on the hub, without the dot; "bin" when the file has none
    qint64 byteCount = 0;  // the audio bytes after the header
    // The file sent, as it was when the request was served ("fileMark"); none from a hub that
    // sends none.
    std::optional<DeviceLibraryFileMark> fileMark;

    friend bool operator==(const DeviceLibraryBlobResponseMeta&, const DeviceLibraryBlobResponseMeta&) = default;

    QByteArray jsonBytes() const;
    // Every key but "fileMark" required ("messageType" is read but not compared); throws JsonDecodingError.
    static DeviceLibraryBlobResponseMeta fromJson(const QJsonObject& object);
};

namespace DeviceLibraryBlobWire {

struct Parts {
    QByteArray metaJSON;
    QByteArray audio;
};

// A header longer than 0xFFFFFFFF bytes: payloadTooLarge. The frame limit is the frame layer's.
QByteArray encode(QByteArrayView metaJSON, QByteArrayView audio);
// The same blob as one whole LAN frame (its 4-byte length first), made in one buffer: the hub sends
// it as it comes. A frame over the frame limit: payloadTooLarge.
QByteArray encodeFrame(QByteArrayView metaJSON, QByteArrayView audio);
// That frame with its last audioBytes left for the caller to fill, so a file can be read straight
// into its place.
QByteArray frameWithRoomForAudio(QByteArrayView metaJSON, qint64 audioBytes);
// The same frame's bytes before its audio, for a sender that streams the file after them.
QByteArray frameHead(QByteArrayView metaJSON, qint64 audioBytes);
// Fewer than 4 bytes: invalidLength(the blob's length); a header running past the end:
// invalidLength(the header's length). An empty header or audio part is accepted here.
Parts decode(QByteArrayView blob);

// The phone's steps for the reply to its request for the track: the hub's error reply becomes
// LANClientError::hubRejected with its message; a malformed blob or header throws the layout's or the decoder's
// error; another track or a byte count that differs, badBlob; with a cap, audio that would take
// the store's used bytes past it (equal is allowed), storageCapExceeded. Only then are the track's
// earlier files replaced by the new one (written atomically) and its row pointed at it, with the
// header's file mark as the fetched file's. Returns the stored file's path. Nothing is written on
// any refusal. The used bytes and the earlier files come from the inventory, which follows the
// write; without one, from a listing of the folder.
QString storeBlobReply(QByteArrayView reply, qint64 requestedMacTrackId, const DeviceLibraryMediaStore& mediaStore,
                       const std::shared_ptr<LibraryDatabase>& database, std::optional<qint64> effectiveMaxBytes,
                       DeviceLibraryAudioInventory* inventory = nullptr);

} // namespace DeviceLibraryBlobWire

} // namespace kavro
