// The sync exchange of the hub protocol: a device's request (its cursor, its own changes, who it
// is, the scope, its storage report and the request proof) and the hub's response (changes, a
// cursor and, for the device library, the storage cap). Message keys as written here ("deviceId",
// "storageReport"), change records in their snake-case form, dates as whole-second UTC text. Plain
// values; any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>

#include "LibraryCore/Model/EnumText.h"
#include "LibraryCore/Sync/DeviceLibraryStorage.h"
#include "LibraryCore/Sync/MusicIndexChange.h"

namespace kavro {

// "full_corpus": the device's changes are merged and the hub's later changes go back;
// "device_library": the snapshot of what is assigned to the device, with its storage cap.
enum class MusicIndexSyncScope { fullCorpus, deviceLibrary };

QString toText(MusicIndexSyncScope scope);
template <> std::optional<MusicIndexSyncScope> fromText(QStringView text);

struct MusicIndexSyncRequest {
    MusicIndexCursor cursor;           // the highest hub change id the device took in
    QList<MusicIndexChange> outgoing;  // the device's own changes, any order
    QString deviceId;
    QString deviceName;
    MusicIndexSyncScope scope = MusicIndexSyncScope::fullCorpus;
    std::optional<DeviceLibraryStorageReport> storageReport;
    std::optional<QString> requestTime;  // the proof's time text, exactly as sent
    std::optional<QString> requestProof; // Base64 of the HMAC-SHA256; the target is cursor.changeId
    // "takesUnchanged": the device holds the device-library snapshot of its cursor whole and takes
    // an empty reply marked unchanged when nothing in it changed. Written only when true; a device
    // without it always gets the whole snapshot.
    bool takesUnchanged = false;
    // "proveReply": the reply is to end in its proof (LANReplyProof). Written only when true.
    bool proveReply = false;
    // "replyPartBytes": the device takes a device-library reply in parts of at most this many
    // bytes (MusicIndexSyncReplyPart), so a link that drops a long reply costs one part, not the
    // run. "replyOffset" and "replyMark": the part from there of the reply of that mark, which the
    // hub holds from the request that began it; a reply it no longer holds comes anew from its
    // start under a new mark. The proof then also covers the offset.
    std::optional<qint64> replyPartBytes;
    std::optional<qint64> replyOffset;
    std::optional<QString> replyMark;
    // "listTaken": the device holds the whole reply of replyMark (replyOffset is its length). The
    // hub records the sync then, and answers an empty part. Written only when true.
    bool listTaken = false;

    friend bool operator==(const MusicIndexSyncRequest&, const MusicIndexSyncRequest&) = default;

    // The report, the proof, "takesUnchanged", "proveReply" and the reply part's keys only when present.
    QByteArray jsonBytes() const;
    // "cursor", "outgoing", "deviceId", "deviceName" required; "scope" absent or null is
    // fullCorpus, any text but the two raw values fails; "storageReport" null is none. A change that
    // does not decode fails the whole request. Throws JsonDecodingError.
    static MusicIndexSyncRequest fromJson(const QJsonObject& object);
};

struct MusicIndexSyncResponse {
    MusicIndexCursor cursor;
    QList<MusicIndexChange> changes;
    std::optional<DeviceLibraryStorageCap> storageCap;
    // "unchanged": the snapshot of the request's cursor is still the device's; no changes come.
    // Sent only to a request that takes it; written only when true.
    bool unchanged = false;
    // "uncheckedFiles": the hub's disk was slow, and this many files were not looked at in time
    // (they stand as last seen). Written only when some were.
    qint64 uncheckedFiles = 0;

    friend bool operator==(const MusicIndexSyncResponse&, const MusicIndexSyncResponse&) = default;

    QByteArray jsonBytes() const;
    // "cursor" and "changes" required; "storageCap", "unchanged" and "uncheckedFiles" optional.
    // Throws JsonDecodingError.
    static MusicIndexSyncResponse fromJson(const QJsonObject& object);
};

// One part of a device-library reply's bytes (the JSON of MusicIndexSyncResponse), in the blob
// layout (DeviceLibraryBlobWire: a 4-byte header length, the JSON header, then the bytes), so it
// never begins with "{" as a whole reply or a refusal does. The mark names one reply the hub made
// (random, never made twice): parts of two marks are never put together. Each part is proven.
struct MusicIndexSyncReplyPart {
    static constexpr QStringView messageType = u"music_index_sync_reply_part";

    QString mark;
    qint64 offset = 0;
    qint64 totalBytes = 0;
    QByteArray bytes;

    // A mark for a reply made now.
    static QString newMark();
    // The part of reply from offset, at most partBytes of it.
    static QByteArray encode(QByteArrayView reply, const QString& mark, qint64 offset, qint64 partBytes);
    // Throws JsonDecodingError or LANFramedTransportError for bytes of another shape, and
    // JsonDecodingError for a part that does not fit inside its whole.
    static MusicIndexSyncReplyPart decode(QByteArrayView body);
};

} // namespace kavro
