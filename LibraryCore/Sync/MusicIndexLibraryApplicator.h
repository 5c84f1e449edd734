// The phone side of a device-library snapshot: its track changes become ordinary rows of the
// phone's own tracks table, so browsing, search and playback treat them like any other track. A
// row's path is its placeholder ("kavro-device-library://track/<hub id>") until its audio is in the
// media store, then the file's. Also lists the tracks still waiting for audio, binds a downloaded
// file, mends paths whose file moved, and clears the whole device library at unpairing.
//
// Stateless; every operation runs on the caller's thread. Each step is its own transaction (an apply
// is not one: a later apply of the same snapshot finds what an interrupted one left and updates
// it), so callers run one apply or clear at a time per database. Throws the database's and the
// media store's errors. A null media store means the phone keeps no audio.
#pragma once

#include <memory>
#include <optional>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "LibraryCore/Sync/DeviceLibraryFileMark.h"
#include "LibraryCore/Sync/MusicIndexChange.h"

namespace kavro {

class Connection;
class DeviceLibraryAudioInventory;
class DeviceLibraryMediaStore;
struct DeviceLibraryPartialAudio;
struct LibraryDatabase;
struct MusicIndexTrackPayload;

struct MusicIndexApplyResult {
    int upsertedTracks = 0;
    int removedTracks = 0;

    friend bool operator==(const MusicIndexApplyResult&, const MusicIndexApplyResult&) = default;
};

namespace MusicIndexLibraryApplicator {

// Upserts one row per track payload (other kinds, tombstones and payloads that do not decode are
// passed over) and keeps its file mark as the hub's, removes the device-library rows whose tracks
// left the snapshot with their audio and marks, refreshes the browse facets and mends stale audio
// paths. The media store's files come from the inventory, which follows the removals; without one,
// from a listing.
MusicIndexApplyResult applyDeviceLibrarySnapshot(const QList<MusicIndexChange>& snapshot,
                                                 const std::shared_ptr<LibraryDatabase>& database,
                                                 const DeviceLibraryMediaStore* mediaStore,
                                                 DeviceLibraryAudioInventory* inventory = nullptr);
// Every placeholder row and every row in the media store's audio folder goes with its audio, then
// the folder is emptied. upsertedTracks is 0.
MusicIndexApplyResult clearDeviceLibraryCorpus(const std::shared_ptr<LibraryDatabase>& database,
                                               const DeviceLibraryMediaStore* mediaStore);
// Points the track's row (its placeholder, the file's own path, or a managed file of its id) at
// the file, and keeps the mark and version the hub gave the file as the fetched ones (none given:
// none kept). No row: nothing happens.
void bindLocalAudioFile(qint64 macTrackId, const QString& filePath, const std::shared_ptr<LibraryDatabase>& database,
                        const std::optional<DeviceLibraryFileMark>& fetchedMark = std::nullopt,
                        const std::optional<QString>& fetchedVersion = std::nullopt);
// The hub ids of placeholder rows, of media-store rows whose file is gone, and of those whose file
// is not the hub's latest (the hub's mark differs from the fetched file's, or, where both are
// known, its version; for a file fetched before marks were kept, its size from the hub's), ascending (an id on two rows is listed twice).
// With an inventory, the files are looked up in it rather than on disk.
QList<qint64> macTrackIdsNeedingAudio(const std::shared_ptr<LibraryDatabase>& database, const DeviceLibraryMediaStore& mediaStore,
                                      const DeviceLibraryAudioInventory* inventory = nullptr);
// The hub's latest mark of each track's file, as the snapshots gave them.
QHash<qint64, DeviceLibraryFileMark> hubFileMarks(const std::shared_ptr<LibraryDatabase>& database);
// The track's file on the phone as the hub's latest mark and version name it, when it was fetched
// under a stamp a later write could have kept (its fetched version "unsettled-<version>"): its bytes
// may be the hub's, which the hub can prove by their hash without sending them again. Its
// receivedBytes are the whole file's; none when the file's size, mark or version differ.
std::optional<DeviceLibraryPartialAudio> unsettledCopyOf(qint64 macTrackId, const std::shared_ptr<LibraryDatabase>& database,
                                                         const DeviceLibraryMediaStore& mediaStore,
                                                         const DeviceLibraryAudioInventory* inventory = nullptr);
// Device-library rows whose file is gone but whose track has a file in the media store get that
// file's path; the number of rows mended.
int repairStaleDeviceLibraryAudioPaths(const std::shared_ptr<LibraryDatabase>& database, const DeviceLibraryMediaStore& mediaStore,
                                       const DeviceLibraryAudioInventory* inventory = nullptr);
// The path when a file is there, else the media store's file of the path's track, else none.
std::optional<QString> resolvedDeviceLibraryPlaybackPath(const QString& path, const DeviceLibraryMediaStore& mediaStore);
// The hub track id a placeholder path or a managed file's path stands for.
std::optional<qint64> macTrackIdFromDeviceLibraryPath(const QString& path);

// --- The steps, each inside the caller's write on db ---

// The row of one payload: found by the chosen path, then the placeholder, then a managed file of
// its id; the phone's plays, last play and (when the payload has none) rating kept.
void upsertDeviceLibraryTrackRow(Connection& db, const MusicIndexTrackPayload& payload, const QString& path);
// The row, then the browse facets of its album title.
void upsertDeviceLibraryTrack(Connection& db, const MusicIndexTrackPayload& payload, const QString& path);
int removeOrphanDeviceLibraryTracks(Connection& db, const QSet<qint64>& keepingMacIds, const DeviceLibraryMediaStore* mediaStore,
                                    DeviceLibraryAudioInventory* inventory = nullptr);
void refreshBrowseFacetsAfterDeviceLibraryApply(Connection& db);

} // namespace MusicIndexLibraryApplicator

} // namespace kavro
