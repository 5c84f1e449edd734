#include "LibraryCore/Sync/DeviceLibraryMusicIndexExporter.h"

#include <algorithm>

#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Sync/DeviceLibraryStore.h"
#include "LibraryCore/Sync/MusicIndexTrackPayload.h"

namespace kavro::DeviceLibraryMusicIndexExporter {

QList<MusicIndexChange> exportSnapshot(const QString& deviceId, const std::shared_ptr<LibraryDatabase>& database)
{
    const QSet<qint64> resolved = DeviceLibraryStore(database).resolvedTrackIds(deviceId);
    if (resolved.isEmpty())
        return {};
    const QHash<qint64, Track> tracks = LibraryRepository(database).fetchTracks(resolved);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<qint64> ids(resolved.cbegin(), resolved.cend());
    std::sort(ids.begin(), ids.end());
    QList<MusicIndexChange> changes;
    changes.reserve(tracks.size());
    for (qint64 id : ids) {
        const auto track = tracks.constFind(id);
        if (track == tracks.cend())
            continue;
        changes.append(MusicIndexChange{
            .id = 0,
            .entityKind = MusicIndexEntityKind::track,
            .entityId = QString::number(id),
            .revision = 1,
            .updatedAt = now,
            .isTombstone = false,
            .payloadJSON = QString::fromUtf8(MusicIndexTrackPayload::fromTrack(*track).jsonBytes()),
        });
    }
    return changes;
}

} // namespace kavro::DeviceLibraryMusicIndexExporter
