// One playlist_tracks row: a track's place in a playlist. A plain value; any thread.
#pragma once

#include <QHash>
#include <QJsonObject>

namespace kavro {

struct PlaylistTrack {
    qint64 id = 0;
    qint64 playlistId = 0;
    qint64 trackId = 0;
    int position = 0; // unique within the playlist; appending takes the highest plus one, the first 0

    friend bool operator==(const PlaylistTrack&, const PlaylistTrack&) = default;

    QJsonObject toJson() const;
    static PlaylistTrack fromJson(const QJsonObject& object);
};

size_t qHash(const PlaylistTrack& row, size_t seed = 0) noexcept;

} // namespace kavro
