// The rows of device_library_assignments and device_library_settings as DeviceLibraryStore reads
// and writes them, their two JSON columns, and their conversion into the device-library values.
// Nothing but the store uses them. Plain values; the database calls run on the connection's thread.
#pragma once

#include <optional>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Database/DatabaseValue.h"
#include "LibraryCore/Database/Statement.h"
#include "LibraryCore/Model/LibraryImportEncoderSettings.h"
#include "LibraryCore/Sync/DeviceLibraryRecords.h"

namespace kavro {

struct DeviceLibraryAssignmentRecord {
    std::optional<qint64> id; // absent until inserted
    QString deviceId;
    QString kind; // text of DeviceLibraryAssignmentKind; anything else makes the row unusable
    std::optional<QString> albumKey;
    std::optional<QString> albumArtist;
    std::optional<QString> albumTitle;
    QString albumRelease; // "" for the only or the earliest release of the artist's title
    std::optional<qint64> trackId;
    std::optional<qint64> playlistId;
    std::optional<QString> playlistTrackIdsJson; // the device's snapshot; NULL: none recorded
    QDateTime createdAt;                         // UTC

    friend bool operator==(const DeviceLibraryAssignmentRecord&, const DeviceLibraryAssignmentRecord&) = default;

    static constexpr QStringView databaseTableName = u"device_library_assignments";
    static const QStringList& databaseColumns();
    static DeviceLibraryAssignmentRecord fromRow(const Statement& row);
    QList<DatabaseValue> databaseValues() const;

    // Writes the row without an id (the database numbers it) and takes the new id.
    void insert(Connection& db);
    // The column that names the item of a kind: track_id, album_key or playlist_id.
    static QString itemColumn(DeviceLibraryAssignmentKind kind);
    // The device's row of the kind whose item column holds the value.
    static std::optional<DeviceLibraryAssignmentRecord> fetchOne(Connection& db, const QString& deviceId,
                                                                 DeviceLibraryAssignmentKind kind, const DatabaseValue& value);
    // Deletes the device's rows of the kind whose item column holds the value; the number deleted.
    static qint64 deleteItem(Connection& db, const QString& deviceId, DeviceLibraryAssignmentKind kind,
                             const DatabaseValue& value);
    // Every row of the device, by created_at, then id.
    static QList<DeviceLibraryAssignmentRecord> fetchAll(Connection& db, const QString& deviceId);
    // True when a row with the id existed.
    static bool deleteById(Connection& db, qint64 id);

    // The value the store returns. No id, or a kind that is none of the three, throws
    // DeviceLibraryError::invalidAssignment; an undecodable snapshot throws JsonDecodingError.
    DeviceLibraryAssignment assignment() const;
};

struct DeviceLibrarySettingsRecord {
    QString deviceId;
    std::optional<qint64> maxBytes;
    std::optional<qint64> reportedFreeBytes;
    std::optional<qint64> usedOnDeviceBytes;
    std::optional<QDateTime> lastSyncAt;
    bool audioTranscodeEnabled = false;
    std::optional<QString> audioTranscodeEncoderJson;
    QDateTime updatedAt;

    friend bool operator==(const DeviceLibrarySettingsRecord&, const DeviceLibrarySettingsRecord&) = default;

    static constexpr QStringView databaseTableName = u"device_library_settings";
    // Every column but the older audio_transcode_profile, which the records never read or write.
    static const QStringList& databaseColumns();
    static DeviceLibrarySettingsRecord fromRow(const Statement& row);
    QList<DatabaseValue> databaseValues() const;

    static std::optional<DeviceLibrarySettingsRecord> fetchOne(Connection& db, const QString& deviceId);
    // Updates the row of the device, inserting it when there is none.
    void save(Connection& db) const;

    // The stored encoder, or AAC, source channels, 256 kb/s, source rate when the column is NULL or
    // does not decode; bit rate and sample rate forced onto the offered values.
    LibraryImportEncoderSettings decodedEncoderSettings() const;
    DeviceLibrarySettings settings() const;
};

// The playlist_track_ids_json column: a compact JSON array of ids, e.g. [12,7,40].
namespace DeviceLibrarySnapshotJson {
QString encode(const QList<qint64>& trackIds);
// Throws JsonDecodingError when the text is not an array of 64-bit integers.
QList<qint64> decode(const QString& json);
} // namespace DeviceLibrarySnapshotJson

} // namespace kavro
