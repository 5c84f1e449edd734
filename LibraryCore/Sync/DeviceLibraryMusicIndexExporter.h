// Builds the snapshot a device-library sync answers with: one "track" change per track assigned to
// the device, carrying its metadata. Made afresh for every request and stored nowhere; it never
// passes through the change log. Stateless; any thread (blocking reads).
#pragma once

#include <memory>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include "LibraryCore/Sync/DeviceLibraryFileMark.h"
#include "LibraryCore/Sync/MusicIndexChange.h"

namespace kavro {

class HubFileLooks;
struct LibraryDatabase;

namespace DeviceLibraryMusicIndexExporter {

// Every resolved track still in the library, in ascending id: id 0, kind track, the decimal id,
// revision 1, one update time for all (the moment of the export), no tombstone, the payload JSON
// with its file's mark and version. Nothing assigned reads no track. Throws the store's, the repository's and
// the encoder's errors (a track whose duration is not a finite number fails the whole export).
QList<MusicIndexChange> exportSnapshot(const QString& deviceId, const std::shared_ptr<LibraryDatabase>& database);
struct SnapshotDigest;
// The same for track ids already resolved; with the marks and versions of a digest, their files
// are not looked at again.
QList<MusicIndexChange> exportSnapshot(const QSet<qint64>& resolvedTrackIds, const std::shared_ptr<LibraryDatabase>& database,
                                       const SnapshotDigest* digest = nullptr);

// What a snapshot of these tracks would carry, without building it: a digest that changes
// whenever a track joins or leaves it, any field of a track's payload changes or its file does
// (its mark or version), the number of tracks it would hold, their files' marks and versions and
// the sum of their sizes (a file that is not there: no mark, 0 bytes). One read of the tracks'
// rows and one look at each file; throws the database's errors.
struct SnapshotDigest {
    QByteArray digest;
    qsizetype trackCount = 0;
    QHash<qint64, DeviceLibraryFileStamp> fileStamps;
    qint64 fileBytes = 0;
    // Files whose look did not answer in time: their stamp is the one of their last look, if any.
    qsizetype uncheckedFiles = 0;
};
// With looks, a file whose look gives no answer in time keeps the stamp of its last look; the
// stamps its looks find changed are written to the library, so they outlast the hub.
SnapshotDigest snapshotDigest(const QSet<qint64>& resolvedTrackIds, const std::shared_ptr<LibraryDatabase>& database,
                              HubFileLooks* looks = nullptr);

// The stamps the hub's looks last took, by path, as the library keeps them (music_index_sync_state,
// "file_stamp." + path): read when a hub starts serving a library, so a file whose disk does not
// answer then stands as it was. Rows of paths no track has are dropped. Throws the database's errors.
QHash<QString, std::optional<DeviceLibraryFileStamp>> keptFileStamps(const std::shared_ptr<LibraryDatabase>& database);

} // namespace DeviceLibraryMusicIndexExporter

} // namespace kavro
