// Whether an album of a browse grid is the album of the playing track. The bars that mark it are the
// track rows' indicator, shared from the track list floor. Pure.
#pragma once

#include "KavroApp/TrackList/PlayingBarsIndicator.h"

#include <QString>

namespace kavro {

struct AlbumSummary;
struct Track;

namespace NowPlayingAlbumIdentity {

// The key of the album the grids file the track under: the album artist (or the track artist),
// a Various Artists credit read as its series headliner, and the canonical album title.
QString albumKey(const Track& track);
// False without a track; else the album key against the track's grid key, then against the key of
// the track's own artist and album.
bool matches(const AlbumSummary& album, const Track* track);

// Both keys of one track, for asking about many albums without recomputing them per album.
struct TrackKeys {
    QString grid; // albumKey(track)
    QString own;  // the key of the track's own artist and album
};
TrackKeys trackKeys(const Track& track);
bool matches(const AlbumSummary& album, const TrackKeys& keys);

} // namespace NowPlayingAlbumIdentity

} // namespace kavro
