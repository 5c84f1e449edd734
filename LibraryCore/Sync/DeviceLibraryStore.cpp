/*
 * Keeps the tracks, albums and playlists assigned to a device along with its sync settings, and
 * works out which track ids and how many bytes they come to. Assigning and changing settings check
 * the pairing first; reading and unassigning do not. Resolution merges everything into one set of
 * ids: a track gives its own, a playlist its stored snapshot or else its current entries, and
 * albums are matched by name against the tracks table. That set is summed by file size, and the
 * storage policy turns the stored settings into the cap shown beside the sum.
 */
#include "LibraryCore/Sync/DeviceLibraryStore.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Database/DatabaseChunking.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/PlaylistEntry.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryError.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Sync/DeviceLibraryError.h"
#include "LibraryCore/Sync/DeviceLibraryRows.h"
#include "LibraryCore/Sync/MusicIndexPairedDeviceStore.h"

namespace kavro {

namespace {

using Kind = DeviceLibraryAssignmentKind;

} // namespace

QString DeviceLibraryStore::albumIdentity(const QString& artist, const QString& title, const QString& release)
{
    // The separator keeps the parts apart: without it, artist "ab" with title "c" would equal
    // artist "a" with title "bc". Artist and title are compared by their browse keys, the release
    // exactly as spelled.
    return MetadataUnicodeNormalization::browseArtistCompareKey(artist) + QChar(0x1F)
        + MetadataUnicodeNormalization::browseAlbumCompareKey(title) + QChar(0x1F) + release;
}

// The repository is built from m_db because the parameter has already been moved from. Members are
// initialized in the order of their declaration, so m_db has to be declared before m_repository.
DeviceLibraryStore::DeviceLibraryStore(std::shared_ptr<LibraryDatabase> db)
    : m_db(std::move(db)), m_repository(std::make_unique<LibraryRepository>(m_db))
{
}

// Defaulted here, where LibraryRepository is a complete type, which unique_ptr needs in order to
// delete it.
DeviceLibraryStore::~DeviceLibraryStore() = default;

// ---- Pairing and library lookups

void DeviceLibraryStore::requirePaired(const QString& deviceId) const
{
    m_db->dbWriter->read([&](Connection& db) { requirePaired(db, deviceId); });
}

// Works on a connection already in hand; the overload above opens a read block for it.
void DeviceLibraryStore::requirePaired(Connection& db, const QString& deviceId)
{
    if (!MusicIndexPairedDeviceStore::device(db, deviceId))
        throw DeviceLibraryError(DeviceLibraryError::Kind::deviceNotPaired);
}

QList<qint64> DeviceLibraryStore::currentPlaylistTrackIds(qint64 playlistId) const
{
    QList<PlaylistEntry> entries;
    try {
        entries = m_repository->entriesInPlaylist(playlistId, {});
    } catch (const LibraryRepositoryError& error) {
        // Only the missing playlist is translated into the store's own error. The bare throw
        // passes any other repository error on with its type intact.
        if (error.kind() == LibraryRepositoryError::Kind::playlistNotFound)
            throw DeviceLibraryError(DeviceLibraryError::Kind::playlistNotFound);
        throw;
    }
    QList<qint64> ids;
    QSet<qint64> seen;
    // Keeps the first occurrence of a track and the playlist's order: entries 5, 9, 5, 2 give 5,
    // 9, 2. The set serves only the duplicate test, since it has no order of its own.
    for (const PlaylistEntry& entry : entries)
        if (!seen.contains(entry.track.id)) {
            seen.insert(entry.track.id);
            ids.append(entry.track.id);
        }
    return ids;
}

// Works in two stages. The SQL picks candidate rows by title alone, and the row callback then
// compares the full identity of artist, title and release. The SQL may therefore return too many
// rows, but a row it misses is lost.
QSet<qint64> DeviceLibraryStore::albumTrackIds(Connection& db, const QList<AlbumName>& albums)
{
    QSet<qint64> ids;
    if (albums.isEmpty())
        return ids;
    // An album is its browse headliner (the artist its tile shows, a compilation's "Various
    // Artists" included) with its title. The titles narrow the scan; the headliner, which can cost
    // a cohort look-up when it is not stored, is worked out for those rows only.
    // A title spelled in plain ASCII keys as its lower case, so a plain row of the album equals a
    // title or a key without ASCII case; a row spelled otherwise has its key made in SQL.
    QSet<QString> wanted;
    // titles holds both the given spelling and the key of each album and is compared with the
    // stored title; keys holds the keys alone and is compared with keys computed in SQL.
    QJsonArray titles;
    QJsonArray keys;
    for (const AlbumName& album : albums) {
        wanted.insert(albumIdentity(album.artist, album.title, album.release));
        titles.append(album.title);
        const QString key = MetadataUnicodeNormalization::browseAlbumCompareKey(album.title);
        titles.append(key);
        keys.append(key);
    }
    // The GLOB tests pick out titles with a character outside the range from space to tilde, a
    // double space, or a space at either end. Only those rows need kavro_album_key, which is not
    // built into SQLite and has to be registered on the connection.
    const QString sql = QStringLiteral("SELECT id, album, (")
        + LibraryBrowseAlbumGrouping::sqliteBrowseGroupingArtistExpr(QStringLiteral("tracks"))
        + QStringLiteral(") AS grouping_artist, browse_album_release\nFROM tracks\n"
                         "WHERE tracks.album COLLATE NOCASE IN (SELECT value FROM json_each(?1))\n"
                         "  OR ((album GLOB '*[^ -~]*' OR album GLOB '*  *' OR album GLOB ' *' OR album GLOB '* ')\n"
                         "      AND kavro_album_key(album) IN (SELECT value FROM json_each(?2)))");
    // Each list is bound as one JSON text that json_each unpacks. The statement thus stays the
    // same for any number of albums and does not run into SQLite's limit on bound variables.
    const auto json = [](const QJsonArray& array) { return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)); };
    db.fetchAll(sql, json(titles), json(keys), [&](const Statement& row) {
        const std::optional<QString> artist = row.optionalText(2);
        // Two artists may each have a "Greatest Hits": both pass the title filter, and this test
        // keeps the wanted one. A row without a headliner is dropped. The title can be read as
        // plain text because a NULL album satisfies neither arm of the WHERE.
        if (artist && wanted.contains(albumIdentity(*artist, row.text(1), row.optionalText(3).value_or(QString()))))
            ids.insert(row.columnInt64(0));
    });
    return ids;
}

QHash<qint64, QString> DeviceLibraryStore::browseAlbumArtists(Connection& db, const QSet<qint64>& trackIds)
{
    QHash<qint64, QString> artists;
    const QString select = QStringLiteral("SELECT id, (") + LibraryBrowseAlbumGrouping::sqliteBrowseGroupingArtistExpr(QStringLiteral("tracks"))
                           + QStringLiteral(")\nFROM tracks\nWHERE id IN (");
    // Chunks bound the number of placeholders per statement, and chunks of equal size produce the
    // same SQL and can share a cached statement. Ids without a row, or with an empty headliner,
    // get no entry, so callers must expect missing keys.
    DatabaseChunking::forEachChunk(QList<qint64>(trackIds.cbegin(), trackIds.cend()), [&](const QList<qint64>& chunk) {
        CachedStatement statement = db.cached(select + DatabaseChunking::placeholders(chunk.size()) + u')');
        statement->bindInt64s(chunk);
        while (statement->step())
            if (const std::optional<QString> artist = statement->optionalText(1); artist && !artist->isEmpty())
                artists.insert(statement->columnInt64(0), *artist);
    });
    return artists;
}

QHash<qint64, QString> DeviceLibraryStore::browseAlbumReleases(Connection& db, const QSet<qint64>& trackIds)
{
    QHash<qint64, QString> releases;
    // The comparison with '' is not true for NULL either, so tracks with a NULL or an empty
    // release are both left out. A missing key in the result therefore means that no release is
    // stored.
    const QString select = QStringLiteral("SELECT id, browse_album_release FROM tracks\nWHERE browse_album_release != '' AND id IN (");
    DatabaseChunking::forEachChunk(QList<qint64>(trackIds.cbegin(), trackIds.cend()), [&](const QList<qint64>& chunk) {
        CachedStatement statement = db.cached(select + DatabaseChunking::placeholders(chunk.size()) + u')');
        statement->bindInt64s(chunk);
        while (statement->step())
            releases.insert(statement->columnInt64(0), statement->text(1));
    });
    return releases;
}

QSet<qint64> DeviceLibraryStore::albumTrackIds(const AlbumName& album) const
{
    return m_db->dbWriter->read([&](Connection& db) { return albumTrackIds(db, {album}); });
}

// ---- Settings

std::optional<DeviceLibrarySettings> DeviceLibraryStore::settings(const QString& deviceId) const
{
    // nullopt means that no settings row has been saved; it says nothing about pairing. The
    // encoder text is decoded after the read block has ended.
    const std::optional<DeviceLibrarySettingsRecord> record =
        m_db->dbWriter->read([&](Connection& db) { return DeviceLibrarySettingsRecord::fetchOne(db, deviceId); });
    if (!record)
        return std::nullopt;
    return record->settings();
}

// Reads the whole record, lets the callback alter some fields and saves it, all in one write
// block, so columns the callback leaves alone keep their stored values. The template is defined in
// this source file, so it can be instantiated only where this definition is visible, as by the
// setters below.
template <typename Change>
void DeviceLibraryStore::updateSettings(const QString& deviceId, const QDateTime& stamp, Change&& change)
{
    requirePaired(deviceId);
    m_db->dbWriter->write([&](Connection& db) {
        // The first change for a device starts from a record with only its id and stamp set, so
        // transcoding is off and the byte counts are absent.
        DeviceLibrarySettingsRecord record = DeviceLibrarySettingsRecord::fetchOne(db, deviceId)
                                                 .value_or(DeviceLibrarySettingsRecord{.deviceId = deviceId, .updatedAt = stamp});
        change(record);
        // Set after the callback, so the stamp holds whatever the callback did to the record.
        record.updatedAt = stamp;
        record.save(db);
    });
}

// nullopt is stored as NULL and removes the user's cap; the policy then goes by the reported free
// space alone.
void DeviceLibraryStore::setMaxBytes(const QString& deviceId, std::optional<qint64> maxBytes)
{
    updateSettings(deviceId, QDateTime::currentDateTimeUtc(),
                   [&](DeviceLibrarySettingsRecord& record) { record.maxBytes = maxBytes; });
}

void DeviceLibraryStore::setAudioTranscode(const QString& deviceId, bool enabled, const LibraryImportEncoderSettings& encoder)
{
    updateSettings(deviceId, QDateTime::currentDateTimeUtc(), [&](DeviceLibrarySettingsRecord& record) {
        record.audioTranscodeEnabled = enabled;
        // Stored even when transcoding is being turned off, so the encoder choice is still there
        // when it is turned on again.
        record.audioTranscodeEncoderJson = QString::fromUtf8(encoder.normalized().jsonText());
    });
}

void DeviceLibraryStore::updateStorageReport(const QString& deviceId, const DeviceLibraryStorageReport& report)
{
    // The figures are stored as they came. A decoded report may hold negative ones, which the
    // policy counts as 0 when it computes the cap.
    updateSettings(deviceId, QDateTime::currentDateTimeUtc(), [&](DeviceLibrarySettingsRecord& record) {
        record.reportedFreeBytes = report.freeBytes;
        record.usedOnDeviceBytes = report.usedDeviceLibraryBytes;
    });
}

void DeviceLibraryStore::recordLastSync(const QString& deviceId, const QDateTime& at)
{
    // The given time serves as both the last sync and the row's updated_at, so here updated_at
    // follows the caller and not the clock.
    updateSettings(deviceId, at, [&](DeviceLibrarySettingsRecord& record) { record.lastSyncAt = at; });
}

// ---- Assignments

QList<DeviceLibraryAssignment> DeviceLibraryStore::assignments(const QString& deviceId) const
{
    const QList<DeviceLibraryAssignmentRecord> records =
        m_db->dbWriter->read([&](Connection& db) { return DeviceLibraryAssignmentRecord::fetchAll(db, deviceId); });
    QList<DeviceLibraryAssignment> list;
    list.reserve(records.size());
    // One row with an unknown kind or an undecodable snapshot makes the whole call throw; such
    // rows are not skipped.
    for (const DeviceLibraryAssignmentRecord& record : records)
        list.append(record.assignment());
    return list;
}

// Returns the assignment that exists, or creates it. fill runs only for a new row, so assigning
// again changes nothing: if a playlist was stored with tracks 1 and 2 and now has 1, 2 and 3, the
// result still carries the snapshot 1, 2.
DeviceLibraryAssignment DeviceLibraryStore::findOrInsert(const QString& deviceId, Kind kind, const DatabaseValue& item,
                                                         const std::function<void(DeviceLibraryAssignmentRecord&)>& fill)
{
    // Look-up and insert share one write block; split in two, they would let another write add the
    // same item in between.
    const DeviceLibraryAssignmentRecord record = m_db->dbWriter->write([&](Connection& db) {
        if (std::optional<DeviceLibraryAssignmentRecord> existing = DeviceLibraryAssignmentRecord::fetchOne(db, deviceId, kind, item))
            return *existing;
        DeviceLibraryAssignmentRecord inserted{.deviceId = deviceId, .kind = toText(kind), .createdAt = QDateTime::currentDateTimeUtc()};
        // fill has to set the column that item is compared with. Otherwise the next look-up would
        // miss this row and insert another.
        fill(inserted);
        inserted.insert(db);
        return inserted;
    });
    return record.assignment();
}

DeviceLibraryAssignment DeviceLibraryStore::assignTrack(const QString& deviceId, qint64 trackId)
{
    requirePaired(deviceId);
    try {
        // Called only for the exception it throws when the track does not exist; the track itself
        // is not used.
        m_repository->fetchTrack(trackId);
    } catch (const LibraryRepositoryError& error) {
        if (error.kind() == LibraryRepositoryError::Kind::trackNotFound)
            throw DeviceLibraryError(DeviceLibraryError::Kind::trackNotFound);
        throw;
    }
    return findOrInsert(deviceId, Kind::track, DatabaseValue(trackId),
                        [&](DeviceLibraryAssignmentRecord& record) { record.trackId = trackId; });
}

DeviceLibraryAssignment DeviceLibraryStore::assignAlbum(const QString& deviceId, const QString& albumKey,
                                                        const QString& albumArtist, const QString& albumTitle,
                                                        const QString& albumRelease)
{
    requirePaired(deviceId);
    // Another spelling of an album the device holds is that album: no second assignment of it.
    const QString identity = albumIdentity(albumArtist, albumTitle, albumRelease);
    // Runs before the look-up by key because the same album can arrive under another key. If it is
    // held under K1 and offered under K2, the K1 assignment is returned. Rows without an artist or
    // title cannot be compared and are passed over here.
    for (const DeviceLibraryAssignment& assignment : assignments(deviceId))
        if (assignment.kind == Kind::album && assignment.albumArtist && assignment.albumTitle
            && albumIdentity(*assignment.albumArtist, *assignment.albumTitle, assignment.albumRelease.value_or(QString())) == identity)
            return assignment;
    // Reached when no identity matched. A row that already has this exact key is still returned
    // unchanged, with the names stored in it.
    return findOrInsert(deviceId, Kind::album, DatabaseValue(albumKey), [&](DeviceLibraryAssignmentRecord& record) {
        record.albumKey = albumKey;
        record.albumArtist = albumArtist;
        record.albumTitle = albumTitle;
        record.albumRelease = albumRelease;
    });
}

DeviceLibraryAssignment DeviceLibraryStore::assignAlbum(const QString& deviceId, const AlbumSummary& album)
{
    return assignAlbum(deviceId, album.albumKey, album.artist, album.album, album.release);
}

DeviceLibraryAssignment DeviceLibraryStore::assignPlaylist(const QString& deviceId, qint64 playlistId)
{
    requirePaired(deviceId);
    // Also serves as the check that the playlist exists, since it throws playlistNotFound. An
    // empty playlist is stored as an empty snapshot, not as NULL.
    const QString snapshot = DeviceLibrarySnapshotJson::encode(currentPlaylistTrackIds(playlistId));
    return findOrInsert(deviceId, Kind::playlist, DatabaseValue(playlistId), [&](DeviceLibraryAssignmentRecord& record) {
        record.playlistId = playlistId;
        record.playlistTrackIdsJson = snapshot;
    });
}

// The pairing is not checked, so assignments of a device that is no longer paired can still be
// removed. A second call with the same id throws assignmentNotFound.
void DeviceLibraryStore::unassign(qint64 assignmentId)
{
    const bool deleted = m_db->dbWriter->write(
        [&](Connection& db) { return DeviceLibraryAssignmentRecord::deleteById(db, assignmentId); });
    if (!deleted)
        throw DeviceLibraryError(DeviceLibraryError::Kind::assignmentNotFound);
}

void DeviceLibraryStore::deleteAssignment(const QString& deviceId, Kind kind, const DatabaseValue& item)
{
    const qint64 deleted =
        m_db->dbWriter->write([&](Connection& db) { return DeviceLibraryAssignmentRecord::deleteItem(db, deviceId, kind, item); });
    // Thrown after the write block has ended; with no row deleted there is nothing to undo.
    if (deleted == 0)
        throw DeviceLibraryError(DeviceLibraryError::Kind::assignmentNotFound);
}

void DeviceLibraryStore::unassignTrack(const QString& deviceId, qint64 trackId)
{
    deleteAssignment(deviceId, Kind::track, DatabaseValue(trackId));
}

// Compares the stored key exactly and not by album identity. The key to pass is the one in the
// assignment that assignAlbum() returned, which can differ from the key given to it.
void DeviceLibraryStore::unassignAlbum(const QString& deviceId, const QString& albumKey)
{
    deleteAssignment(deviceId, Kind::album, DatabaseValue(albumKey));
}

void DeviceLibraryStore::unassignPlaylist(const QString& deviceId, qint64 playlistId)
{
    deleteAssignment(deviceId, Kind::playlist, DatabaseValue(playlistId));
}

// ---- Resolution and sizes

QSet<qint64> DeviceLibraryStore::resolvedTrackIds(const QString& deviceId) const
{
    const QList<DeviceLibraryAssignment> list = assignments(deviceId);
    // A set, so a track reached in several ways counts once: track 7 together with a playlist of 7
    // and 8 gives 7 and 8.
    QSet<qint64> ids;
    QList<AlbumName> albums;
    for (const DeviceLibraryAssignment& assignment : list) {
        switch (assignment.kind) {
        case Kind::track:
            if (assignment.trackId)
                ids.insert(*assignment.trackId);
            break;
        case Kind::album:
            // An album cannot be matched without both names, so it is reported as invalid, whereas
            // a track assignment without an id simply adds nothing. Albums are only collected here
            // and resolved together after the loop.
            if (!assignment.albumArtist || !assignment.albumTitle)
                throw DeviceLibraryError(DeviceLibraryError::Kind::invalidAssignment);
            albums.append(AlbumName{*assignment.albumArtist, *assignment.albumTitle, assignment.albumRelease.value_or(QString())});
            break;
        case Kind::playlist:
            // Tests whether a snapshot is present, not whether it has entries. An empty snapshot
            // adds nothing; only an absent one falls back to the current playlist, and that
            // look-up throws if the playlist is gone.
            if (assignment.playlistTrackIds) {
                for (qint64 id : *assignment.playlistTrackIds)
                    ids.insert(id);
            } else if (assignment.playlistId) {
                for (qint64 id : currentPlaylistTrackIds(*assignment.playlistId))
                    ids.insert(id);
            }
            break;
        }
    }
    // Every album in one pass over the library rather than one pass each.
    if (!albums.isEmpty())
        ids.unite(m_db->dbWriter->read([&](Connection& db) { return albumTrackIds(db, albums); }));
    return ids;
}

// Decides membership without building the device's whole set. It tries the direct assignment
// first, then each playlist as it comes up, and leaves the album scan of the library to the end.
bool DeviceLibraryStore::resolvesTrack(const QString& deviceId, qint64 trackId) const
{
    struct Found {
        bool assigned = false;
        std::optional<QString> album; // the track's title of its album
        QList<DeviceLibraryAssignment> others; // the device's album and playlist assignments
    };
    // Gathers what the one connection can supply. The playlist look-ups go through m_repository
    // instead and run after this block.
    const Found found = m_db->dbWriter->read([&](Connection& db) {
        Found read;
        read.assigned = DeviceLibraryAssignmentRecord::fetchOne(db, deviceId, Kind::track, DatabaseValue(trackId)).has_value();
        // Leaves album and others empty, which holds up only because found.assigned is tested
        // before either is used.
        if (read.assigned)
            return read;
        // Without a row for the track, album stays absent and no album can match, though a
        // playlist snapshot may still contain the id.
        db.fetchAll(QStringLiteral("SELECT album FROM tracks WHERE id = ?"), trackId, [&](const Statement& row) { read.album = row.text(0); });
        // The literal has to equal toText(Kind::track), the text stored in the kind column. Rows
        // are converted inside the block, so an unusable one ends the read with an exception.
        db.fetchAll(QStringLiteral("SELECT * FROM device_library_assignments\nWHERE device_id = ? AND kind != 'track'\nORDER BY created_at, id"),
                    deviceId, [&](const Statement& row) { read.others.append(DeviceLibraryAssignmentRecord::fromRow(row).assignment()); });
        return read;
    });
    if (found.assigned)
        return true;
    QList<AlbumName> albums;
    for (const DeviceLibraryAssignment& assignment : found.others) {
        if (assignment.kind == Kind::album) {
            if (!assignment.albumArtist || !assignment.albumTitle)
                throw DeviceLibraryError(DeviceLibraryError::Kind::invalidAssignment);
            // Only an album of the track's own title can hold it.
            if (found.album && MetadataUnicodeNormalization::browseAlbumCompareKey(*assignment.albumTitle)
                                   == MetadataUnicodeNormalization::browseAlbumCompareKey(*found.album))
                albums.append(AlbumName{*assignment.albumArtist, *assignment.albumTitle, assignment.albumRelease.value_or(QString())});
        } else if (assignment.kind == Kind::playlist) {
            // A snapshot, when present, decides alone. With the snapshot 1, 2, track 3 is not
            // found here even if the playlist has since gained it.
            if (assignment.playlistTrackIds ? assignment.playlistTrackIds->contains(trackId)
                                            : assignment.playlistId && currentPlaylistTrackIds(*assignment.playlistId).contains(trackId))
                return true;
        }
    }
    // An equal title is not enough, so artist and release are still compared by albumTrackIds().
    // The scan is skipped when no title matched.
    return !albums.isEmpty() && m_db->dbWriter->read([&](Connection& db) { return albumTrackIds(db, albums).contains(trackId); });
}

// A payload that lacks the field its kind needs gives an empty set, not an exception. A dropped
// playlist has no snapshot, so its current entries count.
QSet<qint64> DeviceLibraryStore::trackIds(const DeviceLibraryDropPayload& payload) const
{
    switch (payload.kind) {
    case DeviceLibraryDropPayload::Kind::album:
        if (!payload.albumArtist || !payload.albumTitle)
            return {};
        return albumTrackIds(AlbumName{*payload.albumArtist, *payload.albumTitle, payload.albumRelease.value_or(QString())});
    case DeviceLibraryDropPayload::Kind::track:
        return payload.trackId ? QSet<qint64>{*payload.trackId} : QSet<qint64>{};
    case DeviceLibraryDropPayload::Kind::playlist: {
        if (!payload.playlistId)
            return {};
        const QList<qint64> ids = currentPlaylistTrackIds(*payload.playlistId);
        return QSet<qint64>(ids.cbegin(), ids.cend());
    }
    }
    return {};
}

qint64 DeviceLibraryStore::estimatedBytes(const QSet<qint64>& trackIds) const
{
    if (trackIds.isEmpty())
        return 0;
    // The paths in chunks of ids, then one size query per file; a track without a row counts 0.
    QStringList paths;
    paths.reserve(trackIds.size());
    // Only the paths are collected while the database is in use; the file sizes are queried after
    // the block.
    m_db->dbWriter->read([&](Connection& db) {
        DatabaseChunking::forEachChunk(QList<qint64>(trackIds.cbegin(), trackIds.cend()), [&](const QList<qint64>& chunk) {
            CachedStatement statement = db.cached(QStringLiteral("SELECT path FROM tracks WHERE id IN (")
                                                  + DatabaseChunking::placeholders(chunk.size()) + u')');
            statement->bindInt64s(chunk);
            while (statement->step())
                paths.append(statement->text(0));
        });
    });
    qint64 total = 0;
    // Adds the sizes of the library's own files, with a missing file as 0. The device's
    // transcoding settings play no part, so the sum is an estimate of what it will store.
    for (const QString& path : paths)
        total += DeviceLibraryStoragePolicy::fileSize(path);
    return total;
}

qint64 DeviceLibraryStore::estimatedAssignedBytes(const QString& deviceId) const
{
    return estimatedBytes(resolvedTrackIds(deviceId));
}

qint64 DeviceLibraryStore::projectedAssignedBytes(const QString& deviceId, const QList<DeviceLibraryDropPayload>& adding) const
{
    // Joining sets keeps overlaps from counting twice: with 1 and 2 assigned, dropping an album of
    // 2 and 3 is measured as 1, 2, 3. Nothing is saved.
    QSet<qint64> ids = resolvedTrackIds(deviceId);
    for (const DeviceLibraryDropPayload& payload : adding)
        ids.unite(trackIds(payload));
    return estimatedBytes(ids);
}

DeviceLibraryStorageStatus DeviceLibraryStore::storageStatus(const QString& deviceId) const
{
    // The three overloads form a chain from device to ids to bytes. A caller that already has the
    // ids or the byte sum can enter further down and skip the resolution or the file queries.
    return storageStatus(resolvedTrackIds(deviceId), settings(deviceId));
}

DeviceLibraryStorageStatus DeviceLibraryStore::storageStatus(const QSet<qint64>& resolvedTrackIds,
                                                             const std::optional<DeviceLibrarySettings>& stored) const
{
    return storageStatus(estimatedBytes(resolvedTrackIds), stored);
}

DeviceLibraryStorageStatus DeviceLibraryStore::storageStatus(qint64 assignedBytes, const std::optional<DeviceLibrarySettings>& stored)
{
    DeviceLibraryStorageStatus status;
    status.assignedBytes = assignedBytes;
    // Without stored settings the limits stay absent, so no effective cap results and isOverCap()
    // is false.
    if (stored) {
        status.usedOnDeviceBytes = stored->usedOnDeviceBytes.value_or(0);
        status.reportedFreeBytes = stored->reportedFreeBytes;
        status.userMaxBytes = stored->maxBytes;
    }
    // Has to follow the assignments above, whose fields it reads. With a user cap of 1,000 and no
    // report the cap is 1,000, so 1,200 assigned bytes are over it.
    status.effectiveMaxBytes = DeviceLibraryStoragePolicy::effectiveMaxBytes(status.userMaxBytes, status.reportedFreeBytes, status.usedOnDeviceBytes);
    return status;
}

} // namespace kavro
