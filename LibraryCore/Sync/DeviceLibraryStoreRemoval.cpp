// The store's operations across assignment kinds: taking a track or an album off a device, and
// reviewing the playlists whose tracks changed since the device got them.
#include "LibraryCore/Sync/DeviceLibraryStore.h"

#include <algorithm>

#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Sync/DeviceLibraryError.h"
#include "LibraryCore/Sync/DeviceLibraryRows.h"

namespace kavro {

namespace {

using Kind = DeviceLibraryAssignmentKind;

// Throws when the row is already gone, and inside a write transaction that undoes the work done so
// far. Callers must therefore pass each id once only, and only for a row they have not deleted by
// another route.
void deleteAssignmentRow(Connection& db, qint64 id)
{
    if (!DeviceLibraryAssignmentRecord::deleteById(db, id))
        throw DeviceLibraryError(DeviceLibraryError::Kind::assignmentNotFound);
}

// Replaces the whole stored list and leaves the other columns alone. An id that matches no row
// updates nothing and raises no error, so the caller must have read the row in the same
// transaction.
void writeSnapshot(Connection& db, qint64 assignmentId, const QList<qint64>& trackIds)
{
    db.run(QStringLiteral("UPDATE device_library_assignments\nSET playlist_track_ids_json = ?\nWHERE id = ?"),
           DeviceLibrarySnapshotJson::encode(trackIds), assignmentId);
}

// A playlist assignment's track list as the removals see it: its snapshot, else the current tracks
// read before the transaction; none when neither is there (the assignment is then left alone).
std::optional<QList<qint64>> playlistTracks(const DeviceLibraryAssignment& assignment,
                                            const QHash<qint64, QList<qint64>>& currentWithoutSnapshot)
{
    // Tests whether a snapshot was recorded, not whether it holds tracks: an empty snapshot is
    // returned as it is and never falls back to the playlist's current tracks.
    if (assignment.playlistTrackIds)
        return assignment.playlistTrackIds;
    if (assignment.playlistId) {
        if (const auto found = currentWithoutSnapshot.constFind(*assignment.playlistId); found != currentWithoutSnapshot.cend())
            return *found;
    }
    return std::nullopt;
}

// Drops the ids from each playlist's list; true when any list lost one.
bool removeFromPlaylists(Connection& db, const QList<DeviceLibraryAssignment>& list, const QSet<qint64>& removing,
                         const QHash<qint64, QList<qint64>>& currentWithoutSnapshot)
{
    bool removed = false;
    for (const DeviceLibraryAssignment& assignment : list) {
        if (assignment.kind != Kind::playlist)
            continue;
        const std::optional<QList<qint64>> tracks = playlistTracks(assignment, currentWithoutSnapshot);
        if (!tracks)
            continue;
        // Keeps the playlist's order. With tracks 4, 7, 9 and 7 to remove, kept is 4, 9; two
        // against three means a change, so it is written. With 5 to remove the sizes match and the
        // row is not touched.
        QList<qint64> kept;
        for (qint64 id : *tracks)
            if (!removing.contains(id))
                kept.append(id);
        if (kept.size() == tracks->size())
            continue;
        // For a playlist without a snapshot this records its first one, so from here on the device
        // gets this fixed list and no longer follows the playlist's current tracks. The assignment
        // stays even when no track is left.
        writeSnapshot(db, assignment.id, kept);
        removed = true;
    }
    return removed;
}

// Reads through the caller's connection, unlike assignments(), so a removal sees its own earlier
// deletions and works on the rows as they stand inside its transaction.
QList<DeviceLibraryAssignment> assignmentsOn(Connection& db, const QString& deviceId)
{
    QList<DeviceLibraryAssignment> list;
    for (const DeviceLibraryAssignmentRecord& record : DeviceLibraryAssignmentRecord::fetchAll(db, deviceId))
        list.append(record.assignment());
    return list;
}

bool trackExists(Connection& db, qint64 trackId)
{
    return db.fetchOneInt64(QStringLiteral("SELECT 1 FROM tracks WHERE id = ?"), trackId).has_value();
}

} // namespace

// Runs ahead of the transaction because currentPlaylistTrackIds() takes no connection and so
// cannot join one. A playlist with no tracks gets an empty entry; one that cannot be read gets
// none, which playlistTracks() tells apart.
QHash<qint64, QList<qint64>> DeviceLibraryStore::currentTracksOfPlaylistsWithoutSnapshot(const QString& deviceId) const
{
    QHash<qint64, QList<qint64>> current;
    for (const DeviceLibraryAssignment& assignment : assignments(deviceId)) {
        if (assignment.kind != Kind::playlist || assignment.playlistTrackIds || !assignment.playlistId)
            continue;
        try {
            // Only this read is guarded, so one broken playlist does not stop a track or album
            // from being removed. An error from assignments() itself still reaches the caller.
            current.insert(*assignment.playlistId, currentPlaylistTrackIds(*assignment.playlistId));
        } catch (const std::exception&) {
            // A playlist that cannot be read is passed over by the removals.
        }
    }
    return current;
}

void DeviceLibraryStore::removeTrackFromDevice(const QString& deviceId, qint64 trackId)
{
    const QHash<qint64, QList<qint64>> currentWithoutSnapshot = currentTracksOfPlaylistsWithoutSnapshot(deviceId);
    // One transaction, so a failure half-way (an album's other tracks not all assigned singly yet)
    // leaves the device as it was.
    m_db->dbWriter->write([&](Connection& db) {
        // Read once, before any change: the single assignments inserted further down are not in
        // this list, so the loops never visit them.
        const QList<DeviceLibraryAssignment> list = assignmentsOn(db, deviceId);
        bool removed = false;
        for (const DeviceLibraryAssignment& assignment : list) {
            if (assignment.kind == Kind::track && assignment.trackId == trackId) {
                deleteAssignmentRow(db, assignment.id);
                removed = true;
            }
        }
        // Goes on after a match, since a second assigned album holding the track would still bring
        // it to the device.
        for (const DeviceLibraryAssignment& assignment : list) {
            if (assignment.kind != Kind::album || !assignment.albumArtist || !assignment.albumTitle)
                continue;
            const QSet<qint64> albumTracks = albumTrackIds(
                db, {AlbumName{*assignment.albumArtist, *assignment.albumTitle, assignment.albumRelease.value_or(QString())}});
            if (!albumTracks.contains(trackId))
                continue;
            // With album tracks 11, 12, 13 and 12 to remove, the album row goes and 11 and 13
            // become single assignments.
            deleteAssignmentRow(db, assignment.id);
            QList<qint64> others(albumTracks.cbegin(), albumTracks.cend());
            // A set has no fixed order; sorting makes the rows go in by ascending track id.
            std::sort(others.begin(), others.end());
            for (qint64 other : others) {
                if (other == trackId)
                    continue;
                // Checked only when there is another track to assign, so an album holding just the
                // removed track can be taken off an unpaired device.
                requirePaired(db, deviceId);
                if (!trackExists(db, other))
                    throw DeviceLibraryError(DeviceLibraryError::Kind::trackNotFound);
                // The track may already be assigned singly, by the user or by an album replaced
                // earlier in this loop; a second row would duplicate it.
                if (DeviceLibraryAssignmentRecord::fetchOne(db, deviceId, Kind::track, DatabaseValue(other)))
                    continue;
                // Stamped with the time of the removal, so the singles do not take over the
                // album's place in the assignment order.
                DeviceLibraryAssignmentRecord single{.deviceId = deviceId, .kind = toText(Kind::track), .trackId = other,
                                                     .createdAt = QDateTime::currentDateTimeUtc()};
                single.insert(db);
            }
            removed = true;
        }
        if (removeFromPlaylists(db, list, {trackId}, currentWithoutSnapshot))
            removed = true;
        if (!removed)
            throw DeviceLibraryError(DeviceLibraryError::Kind::assignmentNotFound);
    });
}

void DeviceLibraryStore::removeAlbumFromDevice(const QString& deviceId, const QString& albumKey,
                                               const QString& albumArtist, const QString& albumTitle,
                                               const QString& albumRelease)
{
    const QHash<qint64, QList<qint64>> currentWithoutSnapshot = currentTracksOfPlaylistsWithoutSnapshot(deviceId);
    m_db->dbWriter->write([&](Connection& db) {
        const QSet<qint64> albumTracks = albumTrackIds(db, {AlbumName{albumArtist, albumTitle, albumRelease}});
        // Must come before the list is read. Were the list read first, it would still hold this
        // row, and deleting it again in the loop would throw and undo the whole removal.
        bool removed = DeviceLibraryAssignmentRecord::deleteItem(db, deviceId, Kind::album, DatabaseValue(albumKey)) > 0;
        const QString identity = albumIdentity(albumArtist, albumTitle, albumRelease);
        const QList<DeviceLibraryAssignment> list = assignmentsOn(db, deviceId);
        for (const DeviceLibraryAssignment& assignment : list) {
            // The album assigned under another spelling of its names goes with it.
            if (assignment.kind == Kind::album && assignment.albumArtist && assignment.albumTitle
                && albumIdentity(*assignment.albumArtist, *assignment.albumTitle, assignment.albumRelease.value_or(QString())) == identity) {
                deleteAssignmentRow(db, assignment.id);
                removed = true;
            } else if (assignment.kind == Kind::track && assignment.trackId && albumTracks.contains(*assignment.trackId)) {
                deleteAssignmentRow(db, assignment.id);
                removed = true;
            }
        }
        if (removeFromPlaylists(db, list, albumTracks, currentWithoutSnapshot))
            removed = true;
        if (!removed)
            throw DeviceLibraryError(DeviceLibraryError::Kind::assignmentNotFound);
    });
}

QList<DeviceLibraryPlaylistDiff> DeviceLibraryStore::playlistDiffs(const QString& deviceId) const
{
    QList<DeviceLibraryPlaylistDiff> diffs;
    for (const DeviceLibraryAssignment& assignment : assignments(deviceId)) {
        if (assignment.kind != Kind::playlist || !assignment.playlistId)
            continue;
        // A playlist that cannot be read fails the whole call here, unlike in the removals, which
        // pass over it.
        DeviceLibraryPlaylistDiff diff(*assignment.playlistId, currentPlaylistTrackIds(*assignment.playlistId),
                                       assignment.playlistTrackIds.value_or(QList<qint64>{}));
        if (diff.hasChanges())
            diffs.append(std::move(diff));
    }
    return diffs;
}

void DeviceLibraryStore::updatePlaylistFromMac(const QString& deviceId, qint64 playlistId)
{
    // Read before the writer is taken, so a missing playlist throws without starting a write. An
    // edit made after this read is not in the snapshot and shows up in the next playlistDiffs().
    const QList<qint64> current = currentPlaylistTrackIds(playlistId);
    m_db->dbWriter->write([&](Connection& db) {
        const std::optional<DeviceLibraryAssignmentRecord> row =
            DeviceLibraryAssignmentRecord::fetchOne(db, deviceId, Kind::playlist, DatabaseValue(playlistId));
        if (!row || !row->id)
            throw DeviceLibraryError(DeviceLibraryError::Kind::assignmentNotFound);
        writeSnapshot(db, *row->id, current);
    });
}

// Since nothing is stored, playlistDiffs() goes on reporting the playlist for as long as its
// tracks differ from the snapshot.
void DeviceLibraryStore::keepPlaylistOnDevice(const QString& deviceId, qint64 playlistId) const
{
    for (const DeviceLibraryAssignment& assignment : assignments(deviceId))
        if (assignment.kind == Kind::playlist && assignment.playlistId == playlistId)
            return;
    throw DeviceLibraryError(DeviceLibraryError::Kind::assignmentNotFound);
}

DeviceLibraryShelfSyncStatus DeviceLibraryStore::shelfSyncStatus(const QString& deviceId) const
{
    // Four separate reads, not one transaction, so a write in between can leave the figures from
    // different moments.
    return shelfSyncStatus(assignments(deviceId).size(), settings(deviceId), resolvedTrackIds(deviceId).size(), playlistDiffs(deviceId));
}

DeviceLibraryShelfSyncStatus DeviceLibraryStore::shelfSyncStatus(qsizetype assignmentCount, const std::optional<DeviceLibrarySettings>& stored,
                                                                 qsizetype resolvedTrackCount, const QList<DeviceLibraryPlaylistDiff>& diffs)
{
    DeviceLibraryShelfSyncStatus status;
    status.assignmentCount = int(assignmentCount);
    // Without stored settings the last sync keeps the status's default value.
    if (stored)
        status.lastSyncAt = stored->lastSyncAt;
    status.resolvedTrackCount = int(resolvedTrackCount);
    status.hasPlaylistReview = !diffs.isEmpty();
    return status;
}

} // namespace kavro
