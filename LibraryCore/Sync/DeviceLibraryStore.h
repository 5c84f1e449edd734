// The one place that reads and changes what is assigned to a paired device and that device's
// settings (device_library_assignments and device_library_settings), and resolves the assignments
// into library track ids and sizes. It never writes the music-index change log: a device learns of
// a change when its next snapshot is exported from resolvedTrackIds().
//
// No state beyond the database and a repository of its own over it; cheap to make, so callers make
// one where they need it. Every call is synchronous and blocks its caller: the application runs
// them on its workers. Any thread. Reads run beside each other; writes go through the pool's one
// writer. Throws DeviceLibraryError as each operation says, and passes the database's and the JSON
// decoder's errors through. The store never checks a cap: callers compare the projected bytes with
// storageStatus() themselves.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "LibraryCore/Database/DatabaseValue.h"
#include "LibraryCore/Model/LibraryImportEncoderSettings.h"
#include "LibraryCore/Sync/DeviceLibraryDropPayload.h"
#include "LibraryCore/Sync/DeviceLibraryRecords.h"
#include "LibraryCore/Sync/DeviceLibraryStorage.h"

namespace kavro {

class Connection;
class LibraryRepository;
struct AlbumSummary;
struct DeviceLibraryAssignmentRecord;
struct LibraryDatabase;

class DeviceLibraryStore {
public:
    explicit DeviceLibraryStore(std::shared_ptr<LibraryDatabase> db);
    ~DeviceLibraryStore();
    DeviceLibraryStore(const DeviceLibraryStore&) = delete;
    DeviceLibraryStore& operator=(const DeviceLibraryStore&) = delete;

    // --- Settings. The setters need a paired device (deviceNotPaired) and create the row with
    // defaults when there is none; every other field keeps its stored value. ---

    std::optional<DeviceLibrarySettings> settings(const QString& deviceId) const;
    // No value clears the user's cap.
    void setMaxBytes(const QString& deviceId, std::optional<qint64> maxBytes);
    // Stores the encoder in its normalised form.
    void setAudioTranscode(const QString& deviceId, bool enabled, const LibraryImportEncoderSettings& encoder);
    void updateStorageReport(const QString& deviceId, const DeviceLibraryStorageReport& report);
    // Sets both the last sync and the update time to at.
    void recordLastSync(const QString& deviceId, const QDateTime& at);

    // --- Assignments ---

    // In order of assignment (created_at, then id). A row that cannot be converted fails the call
    // (invalidAssignment, or the JSON decoder's error for a bad snapshot).
    QList<DeviceLibraryAssignment> assignments(const QString& deviceId) const;
    // Each creator returns the device's existing assignment of the item unchanged, else inserts one;
    // look-up and insert share one transaction, so concurrent calls make one row.
    // A track that is not in the library: trackNotFound.
    DeviceLibraryAssignment assignTrack(const QString& deviceId, qint64 trackId);
    // No check is made that the album has tracks.
    DeviceLibraryAssignment assignAlbum(const QString& deviceId, const QString& albumKey, const QString& albumArtist,
                                        const QString& albumTitle, const QString& albumRelease = {});
    DeviceLibraryAssignment assignAlbum(const QString& deviceId, const AlbumSummary& album);
    // Records the playlist's current tracks as the device's snapshot. No playlist: playlistNotFound.
    DeviceLibraryAssignment assignPlaylist(const QString& deviceId, qint64 playlistId);
    // The deletions need no pairing; one that deletes nothing throws assignmentNotFound.
    void unassign(qint64 assignmentId);
    void unassignTrack(const QString& deviceId, qint64 trackId);
    void unassignAlbum(const QString& deviceId, const QString& albumKey);
    void unassignPlaylist(const QString& deviceId, qint64 playlistId);

    // --- Resolution and sizes (no pairing check) ---

    // Every track the device gets: its tracks, its albums' tracks (looked up afresh: the browse
    // headliner and the title, ASCII case-insensitive, and the release), its playlists' snapshots (or their current
    // tracks when no snapshot was recorded). Ids are not checked against the library. An album
    // without artist or title: invalidAssignment.
    QSet<qint64> resolvedTrackIds(const QString& deviceId) const;
    // Whether resolvedTrackIds holds the track, worked out for it alone: its own assignment, then
    // the device's albums of its title and its playlists, so a device with thousands of tracks
    // costs a blob request no more than one with ten.
    bool resolvesTrack(const QString& deviceId, qint64 trackId) const;
    // The browse headliner each track's album is grouped under (the artist the Albums grid keys the
    // album and its artwork by), for the tracks that have one.
    static QHash<qint64, QString> browseAlbumArtists(Connection& db, const QSet<qint64>& trackIds);
    // The release of each track's album, for the tracks of a release other than the only or earliest.
    static QHash<qint64, QString> browseAlbumReleases(Connection& db, const QSet<qint64>& trackIds);
    // The tracks a dropped item would add; an item lacking the fields of its kind adds none.
    QSet<qint64> trackIds(const DeviceLibraryDropPayload& payload) const;
    // The sizes of the tracks' files on this computer; a track gone, a missing file or an unreadable
    // size counts 0.
    qint64 estimatedBytes(const QSet<qint64>& trackIds) const;
    qint64 estimatedAssignedBytes(const QString& deviceId) const;
    // What the device would hold with the items added; a track counts once.
    qint64 projectedAssignedBytes(const QString& deviceId, const QList<DeviceLibraryDropPayload>& adding) const;
    DeviceLibraryStorageStatus storageStatus(const QString& deviceId) const;
    // The same from what a caller has already read of the device (its resolved tracks and settings).
    DeviceLibraryStorageStatus storageStatus(const QSet<qint64>& resolvedTrackIds, const std::optional<DeviceLibrarySettings>& stored) const;
    // The same from the assigned tracks' size as the caller summed it.
    static DeviceLibraryStorageStatus storageStatus(qint64 assignedBytes, const std::optional<DeviceLibrarySettings>& stored);

    // --- Removal across kinds and playlist review (no pairing check but where a removal assigns) ---

    // Takes the track off the device whatever brings it there: its track assignments go; an album
    // holding it is replaced by single assignments of the album's other tracks (these need the
    // pairing and their tracks); playlist snapshots lose it. One transaction: a failure changes
    // nothing. Nothing bringing it: assignmentNotFound.
    void removeTrackFromDevice(const QString& deviceId, qint64 trackId);
    // The album assignment with the key, the single assignments of the album's tracks, and those
    // tracks in playlist snapshots go. One transaction; nothing to remove: assignmentNotFound.
    void removeAlbumFromDevice(const QString& deviceId, const QString& albumKey, const QString& albumArtist,
                               const QString& albumTitle, const QString& albumRelease = {});
    // The assigned playlists whose current tracks differ from the device's snapshot (no snapshot
    // counts as empty), in assignment order.
    QList<DeviceLibraryPlaylistDiff> playlistDiffs(const QString& deviceId) const;
    // Sends this computer's version: the current tracks become the snapshot.
    void updatePlaylistFromMac(const QString& deviceId, qint64 playlistId);
    // Keeps the device's version: checks the assignment exists and changes nothing.
    void keepPlaylistOnDevice(const QString& deviceId, qint64 playlistId) const;
    DeviceLibraryShelfSyncStatus shelfSyncStatus(const QString& deviceId) const;
    // The same from what a caller has already read of the device.
    static DeviceLibraryShelfSyncStatus shelfSyncStatus(qsizetype assignmentCount, const std::optional<DeviceLibrarySettings>& stored,
                                                        qsizetype resolvedTrackCount, const QList<DeviceLibraryPlaylistDiff>& diffs);

    // One album to the device, by the keys the browse groups its names by: "Café" by "Björk" and
    // "CAFÉ" by "BJÖRK" (one tile) are one album, whichever spelling it was assigned under.
    static QString albumIdentity(const QString& artist, const QString& title, const QString& release);

private:
    struct AlbumName {
        QString artist;
        QString title;
        QString release;
    };

    void requirePaired(const QString& deviceId) const;
    static void requirePaired(Connection& db, const QString& deviceId);
    // The playlist's distinct track ids in playlist order (live smart playlists evaluated, with
    // no favourites). No playlist: playlistNotFound.
    QList<qint64> currentPlaylistTrackIds(qint64 playlistId) const;
    // The ids of every library track of the albums, whatever its folder or visibility.
    static QSet<qint64> albumTrackIds(Connection& db, const QList<AlbumName>& albums);
    QSet<qint64> albumTrackIds(const AlbumName& album) const;
    // The settings upserts' shared shape.
    template <typename Change>
    void updateSettings(const QString& deviceId, const QDateTime& stamp, Change&& change);
    DeviceLibraryAssignment findOrInsert(const QString& deviceId, DeviceLibraryAssignmentKind kind,
                                         const DatabaseValue& item, const std::function<void(DeviceLibraryAssignmentRecord&)>& fill);
    void deleteAssignment(const QString& deviceId, DeviceLibraryAssignmentKind kind, const DatabaseValue& item);
    // The current tracks of the playlists whose assignment has no snapshot, read before a removal's
    // transaction; a playlist whose contents cannot be read is left out.
    QHash<qint64, QList<qint64>> currentTracksOfPlaylistsWithoutSnapshot(const QString& deviceId) const;

    std::shared_ptr<LibraryDatabase> m_db;
    std::unique_ptr<LibraryRepository> m_repository;
};

} // namespace kavro
