// One ordered row of a playlist with its track; the same track may appear as several entries.
// A plain value; any thread.
#pragma once

#include <QJsonObject>

#include "LibraryCore/Model/Track.h"

namespace kavro {

struct PlaylistEntry {
    qint64 id = 0; // the playlist_tracks row id
    qint64 playlistId = 0;
    int position = 0;
    Track track;

    friend bool operator==(const PlaylistEntry&, const PlaylistEntry&) = default;

    // "track" is the nested Track object.
    QJsonObject toJson() const;
    static PlaylistEntry fromJson(const QJsonObject& object);
};

size_t qHash(const PlaylistEntry& entry, size_t seed = 0) noexcept;

} // namespace kavro
