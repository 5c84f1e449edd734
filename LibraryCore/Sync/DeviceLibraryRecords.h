// What the Mac side keeps for each paired phone or tablet (a device, named by the id it paired
// under): the items assigned to it, its settings, and how an assigned playlist's membership differs
// between this computer and the device. Plain values compared field by field; any thread. The rows
// that hold them are DeviceLibraryRows; DeviceLibraryStore reads and writes them.
#pragma once

#include <optional>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringView>

#include "LibraryCore/Model/EnumText.h"
#include "LibraryCore/Model/LibraryImportEncoderSettings.h"

namespace kavro {

// Also the stored kind text and the JSON form ("album", "track", "playlist"; exact case).
enum class DeviceLibraryAssignmentKind { album, track, playlist };

QString toText(DeviceLibraryAssignmentKind kind);
template <> std::optional<DeviceLibraryAssignmentKind> fromText(QStringView text);

// One item assigned to one device. Only the fields of its kind are set: an album carries its key,
// artist and title; a track its id; a playlist its id and, once recorded, the membership held for
// the device (absent: none recorded yet).
struct DeviceLibraryAssignment {
    qint64 id = 0; // row id; the identity lists key their rows on
    QString deviceId;
    DeviceLibraryAssignmentKind kind = DeviceLibraryAssignmentKind::album;
    std::optional<QString> albumKey;
    std::optional<QString> albumArtist; // the browse headliner the album's tracks are found under
    std::optional<QString> albumTitle;
    std::optional<QString> albumRelease; // which release of the artist's title; absent for the only or the earliest
    std::optional<qint64> trackId;
    std::optional<qint64> playlistId;
    std::optional<QList<qint64>> playlistTrackIds; // in playlist order
    QDateTime createdAt;                            // UTC

    friend bool operator==(const DeviceLibraryAssignment&, const DeviceLibraryAssignment&) = default;

    // Keys are the field names; absent optionals left out; dates ISO 8601. fromJson throws
    // JsonDecodingError on a missing or mistyped required key, or a mistyped optional one.
    QJsonObject toJson() const;
    static DeviceLibraryAssignment fromJson(const QJsonObject& object);
};

size_t qHash(const DeviceLibraryAssignment& assignment, size_t seed = 0) noexcept;

// The settings of one device: the user's cap, what the device last reported, its last sync, and
// how audio sent to it is transcoded. The encoder is always held in its normalised form.
struct DeviceLibrarySettings {
    DeviceLibrarySettings(QString deviceId, std::optional<qint64> maxBytes, std::optional<qint64> reportedFreeBytes,
                          std::optional<qint64> usedOnDeviceBytes, std::optional<QDateTime> lastSyncAt,
                          bool audioTranscodeEnabled, const LibraryImportEncoderSettings& audioTranscodeEncoder,
                          QDateTime updatedAt);

    QString deviceId;
    std::optional<qint64> maxBytes;          // the user's cap; absent: none
    std::optional<qint64> reportedFreeBytes; // free bytes on the device's volume, as last reported
    std::optional<qint64> usedOnDeviceBytes; // device-library audio on the device, as last reported
    std::optional<QDateTime> lastSyncAt;     // end of the last completed sync
    bool audioTranscodeEnabled = false;
    LibraryImportEncoderSettings audioTranscodeEncoder;
    QDateTime updatedAt;

    friend bool operator==(const DeviceLibrarySettings&, const DeviceLibrarySettings&) = default;

    // As for the assignment; the encoder is a nested object with its own keys.
    QJsonObject toJson() const;
    static DeviceLibrarySettings fromJson(const QJsonObject& object);
};

size_t qHash(const DeviceLibrarySettings& settings, size_t seed = 0) noexcept;

// An assigned playlist's membership on this computer against the one held for the device. Only
// membership counts: order and the repeat counts of ids present on both sides do not.
struct DeviceLibraryPlaylistDiff {
    DeviceLibraryPlaylistDiff(qint64 playlistId, QList<qint64> macTrackIds, QList<qint64> deviceTrackIds);

    qint64 playlistId = 0;
    QList<qint64> macTrackIds;     // current, in playlist order
    QList<qint64> deviceTrackIds;  // the device's snapshot (empty when none was recorded)
    QList<qint64> addedTrackIds;   // here, missing on the device (repeats kept)
    QList<qint64> removedTrackIds; // on the device, no longer here (repeats kept)

    bool hasChanges() const noexcept { return !addedTrackIds.isEmpty() || !removedTrackIds.isEmpty(); }

    friend bool operator==(const DeviceLibraryPlaylistDiff&, const DeviceLibraryPlaylistDiff&) = default;
};

size_t qHash(const DeviceLibraryPlaylistDiff& diff, size_t seed = 0) noexcept;

} // namespace kavro
