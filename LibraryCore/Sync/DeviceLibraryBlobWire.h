// One audio file from the hub to a phone per request: the request naming the hub's track, the
// reply header, and the blob layout of the reply frame's payload (a 4-byte big-endian header
// length, the JSON header, then the file's bytes: the whole file, or one part of it). The phone
// reads a reply with DeviceLibraryBlobReceiver. Values and stateless functions; any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>

#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Sync/DeviceLibraryFileMark.h"

namespace kavro {

struct DeviceLibraryBlobRequest {
    static constexpr QStringView messageType = u"device_library_blob_request";

    QString deviceId;
    QString deviceName;
    qint64 macTrackId = 0;
    // The proof that the sender holds its pairing's shared secret, filled by the sender just
    // before encoding and checked by the hub; the proof's target is macTrackId.
    std::optional<QString> requestTime;
    std::optional<QString> requestProof;
    // A request for a part ("offset"): the file's bytes from there, at most maxPartBytes of them,
    // when the file still has the mark "ifMark" (when given); from 0 when it changed. Without an
    // offset the whole file comes in one reply, as older devices ask.
    std::optional<qint64> offset;
    std::optional<DeviceLibraryFileMark> ifMark;
    // The file's version the device holds the start of (the reply's "fileVersion"): a file
    // rewritten in place with its size and time kept is not the one those bytes came from.
    std::optional<QString> ifVersion;
    // The most bytes the device wants in this part ("partBytes"), fewer than maxPartBytes on a
    // link that cut its last part short: a smaller part can arrive whole, and is kept. A hub
    // keeps it within [minPartBytes, maxPartBytes]; an older hub sends maxPartBytes.
    std::optional<qint64> partBytes;
    // Bytes the device holds past the offset that no proof vouched for yet (a part it set aside
    // mid-way): how many ("heldBytes", at most maxPartBytes) and their SHA-256 in hex
    // ("heldSha256"). A hub that finds its file's bytes there hash the same sends the part after
    // them and names the hash in its header; else, as an older hub, from the offset.
    std::optional<qint64> heldBytes;
    std::optional<QString> heldSha256;
    // The SHA-256 in hex of the bytes before the offset, as the device holds them ("keptSha256"),
    // sent when it takes up a part an earlier run left: another program may have changed them since.
    // A hub that finds its file's bytes there hash otherwise sends the file from its first byte;
    // one that finds them the same names the hash in its header.
    std::optional<QString> keptSha256;
    // How many bytes from the file's start "keptSha256" covers ("keptBytes"), when fewer than the
    // offset: the device proved the rest its own as they came, read by the hub under a stamp no later
    // write could keep, so the hub reads only these. A hub that knows no such key hashes up to the
    // offset, finds another hash, and sends the file from its first byte.
    std::optional<qint64> keptBytes;
    bool proveReply = false; // the reply is to end in its proof (LANReplyProof)

    friend bool operator==(const DeviceLibraryBlobRequest&, const DeviceLibraryBlobRequest&) = default;

    // "messageType", "deviceId", "deviceName", "macTrackId", and the proof, part and "proveReply"
    // keys when present.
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
    // A part's place: where its bytes begin in the file ("offset") and the file's whole size
    // ("totalBytes"); sent to a request for a part only.
    std::optional<qint64> offset;
    std::optional<qint64> totalBytes;
    // What changes with every write to the file, its mark kept or not ("fileVersion", a part's
    // reply only): the one a later part may be asked for by.
    std::optional<QString> fileVersion;
    // The request's "heldSha256", when the part begins after the held bytes the hub found so.
    std::optional<QString> heldSha256;
    // The request's "keptSha256", when the part begins after the kept bytes the hub found so.
    std::optional<QString> keptSha256;
    // The file's status changed in the second (or just before) the hub read its mark ("markUnsettled",
    // sent only when true): a write later in that second may leave the same mark and version, so they
    // do not prove the bytes sent are the file's, and the phone fetches the file again at its next sync.
    bool markUnsettled = false;

    friend bool operator==(const DeviceLibraryBlobResponseMeta&, const DeviceLibraryBlobResponseMeta&) = default;

    QByteArray jsonBytes() const;
    // Every key but "fileMark", "offset", "totalBytes", "fileVersion", "heldSha256", "keptSha256" and "markUnsettled" required
    // ("messageType" is read but not compared); throws JsonDecodingError.
    static DeviceLibraryBlobResponseMeta fromJson(const QJsonObject& object);
};

namespace DeviceLibraryBlobWire {

// The most bytes of a file one reply to a request for a part carries: a file of any size comes in
// frames far below the frame limit, and a cut transfer loses at most one part's bytes: a part is
// kept only once its proof has held.
inline constexpr qint64 maxPartBytes = 16LL * 1024 * 1024;
// The least a device may ask a part to hold: each part costs a request and a proof.
inline constexpr qint64 minPartBytes = 64LL * 1024;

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

} // namespace DeviceLibraryBlobWire

} // namespace kavro
