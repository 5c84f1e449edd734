/*
 * Moves the two device-library tables between database rows and record structs, and turns those
 * records into the values callers see. fromRow reads columns by name; writing goes through
 * databaseValues(), whose order has to match databaseColumns(). The stricter decoding of the kind
 * and the JSON text waits until assignment() or settings(), so a row with an unusable kind or
 * snapshot can still be fetched and fails only on conversion. The database functions work on the
 * Connection they are given, so several of them can share one read or write block of the caller.
 */
#include "LibraryCore/Sync/DeviceLibraryRows.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include "LibraryCore/Model/RecordJson.h"
#include "LibraryCore/Model/RecordRow.h"
#include "LibraryCore/Support/JsonDecodingError.h"
#include "LibraryCore/Support/JsonWriter.h"
#include "LibraryCore/Sync/DeviceLibraryError.h"

namespace kavro {

namespace {

// Built on the first call and kept for the life of the program. C++ runs the initialization of a
// local static once, even when threads reach it together.
const RecordRow::TableShape& assignmentShape()
{
    static const RecordRow::TableShape shape = RecordRow::makeTableShape(
        DeviceLibraryAssignmentRecord::databaseTableName.toString(), DeviceLibraryAssignmentRecord::databaseColumns());
    return shape;
}

const RecordRow::TableShape& settingsShape()
{
    static const RecordRow::TableShape shape = RecordRow::makeTableShape(
        DeviceLibrarySettingsRecord::databaseTableName.toString(), DeviceLibrarySettingsRecord::databaseColumns());
    return shape;
}

} // namespace

// ---- Assignments

const QStringList& DeviceLibraryAssignmentRecord::databaseColumns()
{
    // Values are matched to columns by position, so this order and that of databaseValues() must
    // change together. The id has to stay first because insert() drops the first value. A new
    // column also needs a line in fromRow() and a place in the SQL text of insert(), which lists
    // its columns by hand.
    static const QStringList columns{
        QStringLiteral("id"),          QStringLiteral("device_id"),  QStringLiteral("kind"),
        QStringLiteral("album_key"),   QStringLiteral("album_artist"), QStringLiteral("album_title"),
        QStringLiteral("album_release"), QStringLiteral("track_id"),    QStringLiteral("playlist_id"), QStringLiteral("playlist_track_ids_json"),
        QStringLiteral("created_at"),
    };
    return columns;
}

// Looks columns up by name, so the order in which SELECT * delivers them does not matter. The kind
// stays raw text here and is checked in assignment(). A NULL album_release becomes the empty
// string, while the optional fields keep NULL as absent.
DeviceLibraryAssignmentRecord DeviceLibraryAssignmentRecord::fromRow(const Statement& row)
{
    using namespace RecordRow;
    return DeviceLibraryAssignmentRecord{
        .id = optionalInt64(row, "id"),
        .deviceId = text(row, "device_id"),
        .kind = text(row, "kind"),
        .albumKey = optionalText(row, "album_key"),
        .albumArtist = optionalText(row, "album_artist"),
        .albumTitle = optionalText(row, "album_title"),
        .albumRelease = optionalText(row, "album_release").value_or(QString()),
        .trackId = optionalInt64(row, "track_id"),
        .playlistId = optionalInt64(row, "playlist_id"),
        .playlistTrackIdsJson = optionalText(row, "playlist_track_ids_json"),
        .createdAt = date(row, "created_at"),
    };
}

QList<DatabaseValue> DeviceLibraryAssignmentRecord::databaseValues() const
{
    return {id, deviceId, kind, albumKey, albumArtist, albumTitle, albumRelease, trackId, playlistId, playlistTrackIdsJson,
            RecordRow::dateValue(createdAt)};
}

void DeviceLibraryAssignmentRecord::insert(Connection& db)
{
    // The id column is left to the database (AUTOINCREMENT: ids are never reused).
    CachedStatement statement = db.cached(QStringLiteral(
        "INSERT INTO device_library_assignments\n"
        "(device_id, kind, album_key, album_artist, album_title, album_release, track_id, playlist_id, playlist_track_ids_json,"
        " created_at)\nVALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    // Dropping the id from the eleven values leaves ten, one for each placeholder above and in the
    // same order.
    statement->bindValues(databaseValues().mid(1));
    statement->run();
    // Has to be read on this connection before it inserts anything else. Without the id,
    // assignment() would reject the record.
    id = db.lastInsertRowId();
}

// The name returned is concatenated into SQL text, where a bound parameter cannot stand for a
// column. It must therefore come from these literals and never from a caller's string.
QString DeviceLibraryAssignmentRecord::itemColumn(DeviceLibraryAssignmentKind kind)
{
    switch (kind) {
    case DeviceLibraryAssignmentKind::album: return QStringLiteral("album_key");
    case DeviceLibraryAssignmentKind::track: return QStringLiteral("track_id");
    case DeviceLibraryAssignmentKind::playlist: return QStringLiteral("playlist_id");
    }
    // Reached only when the argument holds a value outside the three enumerators, which a cast
    // could produce.
    return QStringLiteral("track_id");
}

std::optional<DeviceLibraryAssignmentRecord> DeviceLibraryAssignmentRecord::fetchOne(Connection& db, const QString& deviceId,
                                                                                    DeviceLibraryAssignmentKind kind,
                                                                                    const DatabaseValue& value)
{
    // The value has to suit the column chosen by the kind: text for album_key, an integer for the
    // two others. Should several rows match, the lowest id wins, so of rows 4 and 9 the result is
    // row 4.
    CachedStatement statement =
        db.cached(QStringLiteral("SELECT * FROM device_library_assignments\nWHERE device_id = ? AND kind = ? AND ")
                  + itemColumn(kind) + QStringLiteral(" = ?\nORDER BY id\nLIMIT 1"));
    statement->bindAll(deviceId, toText(kind), value);
    if (!statement->step())
        return std::nullopt;
    return fromRow(*statement);
}

qint64 DeviceLibraryAssignmentRecord::deleteItem(Connection& db, const QString& deviceId, DeviceLibraryAssignmentKind kind,
                                                 const DatabaseValue& value)
{
    // There is no LIMIT here, unlike in fetchOne(), so duplicates of an item go together and the
    // count can exceed 1.
    return db.run(QStringLiteral("DELETE FROM device_library_assignments\nWHERE device_id = ? AND kind = ? AND ")
                      + itemColumn(kind) + QStringLiteral(" = ?"),
                  deviceId, toText(kind), value);
}

QList<DeviceLibraryAssignmentRecord> DeviceLibraryAssignmentRecord::fetchAll(Connection& db, const QString& deviceId)
{
    QList<DeviceLibraryAssignmentRecord> records;
    // The id settles the order of rows that share a created_at, which keeps the list the same from
    // one read to the next.
    db.fetchAll(QStringLiteral("SELECT * FROM device_library_assignments\nWHERE device_id = ?\nORDER BY created_at, id"),
                deviceId, [&](const Statement& row) { records.append(fromRow(row)); });
    return records;
}

bool DeviceLibraryAssignmentRecord::deleteById(Connection& db, qint64 id)
{
    return RecordRow::deleteByKey(db, assignmentShape(), DatabaseValue(id));
}

DeviceLibraryAssignment DeviceLibraryAssignmentRecord::assignment() const
{
    const std::optional<DeviceLibraryAssignmentKind> parsedKind = fromText<DeviceLibraryAssignmentKind>(kind);
    // Checked before anything is copied, because the value's id and kind are plain fields with no
    // way to say "absent".
    if (!id || !parsedKind)
        throw DeviceLibraryError(DeviceLibraryError::Kind::invalidAssignment);
    DeviceLibraryAssignment value;
    value.id = *id;
    value.deviceId = deviceId;
    value.kind = *parsedKind;
    value.albumKey = albumKey;
    value.albumArtist = albumArtist;
    value.albumTitle = albumTitle;
    // An empty release is left unset in the value. The store turns it back into the empty string
    // with value_or before it compares albums.
    if (!albumRelease.isEmpty())
        value.albumRelease = albumRelease;
    value.trackId = trackId;
    value.playlistId = playlistId;
    // NULL and an empty array mean different things. NULL leaves playlistTrackIds absent, and the
    // store then resolves the playlist's current tracks; "[]" gives a present but empty list,
    // which resolves to no tracks.
    if (playlistTrackIdsJson)
        value.playlistTrackIds = DeviceLibrarySnapshotJson::decode(*playlistTrackIdsJson);
    value.createdAt = createdAt;
    return value;
}

// ---- Settings

const QStringList& DeviceLibrarySettingsRecord::databaseColumns()
{
    // device_id must stay first: save() takes the first value as the row's key and moves it to the
    // end for the update.
    static const QStringList columns{
        QStringLiteral("device_id"),          QStringLiteral("max_bytes"),
        QStringLiteral("reported_free_bytes"), QStringLiteral("used_on_device_bytes"),
        QStringLiteral("last_sync_at"),       QStringLiteral("audio_transcode_enabled"),
        QStringLiteral("audio_transcode_encoder_json"), QStringLiteral("updated_at"),
    };
    return columns;
}

DeviceLibrarySettingsRecord DeviceLibrarySettingsRecord::fromRow(const Statement& row)
{
    using namespace RecordRow;
    return DeviceLibrarySettingsRecord{
        .deviceId = text(row, "device_id"),
        .maxBytes = optionalInt64(row, "max_bytes"),
        .reportedFreeBytes = optionalInt64(row, "reported_free_bytes"),
        .usedOnDeviceBytes = optionalInt64(row, "used_on_device_bytes"),
        .lastSyncAt = optionalDate(row, "last_sync_at"),
        .audioTranscodeEnabled = boolean(row, "audio_transcode_enabled"),
        .audioTranscodeEncoderJson = optionalText(row, "audio_transcode_encoder_json"),
        .updatedAt = date(row, "updated_at"),
    };
}

// Follows the order of databaseColumns(). An absent or invalid lastSyncAt is written as NULL; a
// time 1,500 ms after the epoch is written as 1.5.
QList<DatabaseValue> DeviceLibrarySettingsRecord::databaseValues() const
{
    // The column is REAL: the time goes in as seconds since 1970, which the date reader takes back, so
    // the open's check of stored kinds finds nothing to clear.
    const DatabaseValue lastSync = lastSyncAt && lastSyncAt->isValid() ? DatabaseValue(double(lastSyncAt->toMSecsSinceEpoch()) / 1000.0)
                                                                       : DatabaseValue();
    return {deviceId, maxBytes, reportedFreeBytes, usedOnDeviceBytes, lastSync,
            audioTranscodeEnabled, audioTranscodeEncoderJson, RecordRow::dateValue(updatedAt)};
}

std::optional<DeviceLibrarySettingsRecord> DeviceLibrarySettingsRecord::fetchOne(Connection& db, const QString& deviceId)
{
    return RecordRow::fetchOne<DeviceLibrarySettingsRecord>(db, settingsShape(), DatabaseValue(deviceId));
}

void DeviceLibrarySettingsRecord::save(Connection& db) const
{
    const RecordRow::TableShape& shape = settingsShape();
    QList<DatabaseValue> values = databaseValues();
    // The update takes the seven other values first and the key last. The list (device_id,
    // max_bytes, ..., updated_at) is therefore bound as (max_bytes, ..., updated_at, device_id).
    QList<DatabaseValue> updateValues = values.mid(1);
    updateValues.append(values.first());
    CachedStatement update = db.cached(shape.updateSql);
    update->bindValues(updateValues);
    update->run();
    // SQLite counts a matched row as changed even when its values stay the same, so saving an
    // identical record does not fall through to the insert. The count belongs to the latest
    // statement and must be read before another one runs.
    if (db.changes() > 0)
        return;
    RecordRow::insert(db, shape, values);
}

// Unreadable encoder text does not stop the settings from loading, whereas an unreadable playlist
// snapshot makes assignment() throw. Only JsonDecodingError is turned into the defaults; other
// exceptions pass through.
LibraryImportEncoderSettings DeviceLibrarySettingsRecord::decodedEncoderSettings() const
{
    if (!audioTranscodeEncoderJson)
        return LibraryImportEncoderSettings::defaults();
    try {
        return LibraryImportEncoderSettings::fromJson(RecordJson::topLevelObject(audioTranscodeEncoderJson->toUtf8()))
            .normalized();
    } catch (const JsonDecodingError&) {
        return LibraryImportEncoderSettings::defaults();
    }
}

DeviceLibrarySettings DeviceLibrarySettingsRecord::settings() const
{
    return DeviceLibrarySettings(deviceId, maxBytes, reportedFreeBytes, usedOnDeviceBytes, lastSyncAt,
                                 audioTranscodeEnabled, decodedEncoderSettings(), updatedAt);
}

// ---- Snapshot JSON

namespace DeviceLibrarySnapshotJson {

// Keeps the order and any duplicates of the list it is given; currentPlaylistTrackIds() has
// already removed repeats for the store. An empty list still yields an array, not an empty text.
QString encode(const QList<qint64>& trackIds)
{
    JsonWriter writer;
    writer.beginArray();
    for (qint64 id : trackIds)
        writer.value(id);
    writer.endArray();
    return QString::fromUtf8(writer.bytes());
}

QList<qint64> decode(const QString& json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &parseError);
    // Both tests are needed: {"a":1} parses without error but is no array. Empty text already
    // fails as a parse error.
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        throw JsonDecodingError(QStringLiteral("The device's playlist snapshot isn't a JSON array of track ids."));
    QList<qint64> ids;
    // One element that is not a 64-bit integer makes the whole call throw, so a caller never
    // receives part of a snapshot.
    for (const QJsonValue& value : document.array())
        ids.append(RecordJson::asInt64(value, u"playlist_track_ids_json"));
    return ids;
}

} // namespace DeviceLibrarySnapshotJson

} // namespace kavro
