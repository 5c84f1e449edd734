// Stand-in until the track list columns land: the columns the Songs sort mapping names, and one other.
#pragma once

namespace kavro {

enum class TrackListColumnID {
    artwork,
    title,
    artist,
    album,
    genre,
    year,
    trackNumber,
    discNumber,
    duration,
    rating,
    plays,
    lastPlayed,
};

} // namespace kavro
