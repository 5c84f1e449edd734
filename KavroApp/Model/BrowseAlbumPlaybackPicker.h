// The random-album command's search: draws a random seed track, reads the album the grid shows for
// it, and tries again with a new seed (the empty album's seed excluded) until an album has tracks
// or the attempts run out. Pure over the two reads it is given; the caller's thread.
#pragma once

#include <functional>
#include <optional>
#include <QList>
#include <QSet>

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

struct BrowseAlbumPlaybackPicker {
    static constexpr int maxAttempts = 8;

    enum class Outcome { playing, noRandomSeed, emptyAlbumRetriesExhausted };

    struct Result {
        Outcome outcome = Outcome::noRandomSeed;
        int attempt = 0;            // the attempt that ended the search
        AlbumSummary album;         // playing: the album found
        QList<Track> tracks;        // playing: its tracks, in album order
        std::optional<Track> seed;  // playing: the seed that led to it
    };

    // One random track not among the excluded ids, or none. May throw.
    std::function<std::optional<Track>(const QSet<qint64>& excludedIds)> drawSeed;
    // The album the browse grid shows for a track. Must not throw.
    std::function<AlbumSummary(const Track&)> albumFor;
    // An album's tracks. May throw.
    std::function<QList<Track>(const AlbumSummary&)> tracksOf;
    // Told of each album that came back empty, with its seed and attempt.
    std::function<void(const AlbumSummary&, const Track& seed, int attempt)> onEmptyAlbum;

    // Errors of the reads escape to the caller.
    Result pick() const;
};

} // namespace kavro
