// What a paired device's library shelf shows of its sync state: the last sync, how much is assigned
// and resolves to tracks, and per assigned playlist how the device's copy differs. Plain values.
#pragma once

#include <optional>
#include <QDateTime>
#include <QList>

namespace kavro {

struct DeviceLibraryShelfSyncStatus {
    std::optional<QDateTime> lastSyncAt;
    int assignmentCount = 0;
    int resolvedTrackCount = 0;
    bool hasPlaylistReview = false;
    friend bool operator==(const DeviceLibraryShelfSyncStatus&, const DeviceLibraryShelfSyncStatus&) = default;
};

struct DeviceLibraryPlaylistDiff {
    qint64 playlistId = 0;
    QList<qint64> macTrackIds;
    QList<qint64> deviceTrackIds;
    QList<qint64> addedTrackIds;
    QList<qint64> removedTrackIds;
    friend bool operator==(const DeviceLibraryPlaylistDiff&, const DeviceLibraryPlaylistDiff&) = default;
};

} // namespace kavro
