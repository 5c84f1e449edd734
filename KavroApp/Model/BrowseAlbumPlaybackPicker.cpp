/*
 * Loops until one of three returns ends it; attempt counts the draws, the failed one included, so
 * two empty albums and then no seed report attempt 3.
 */
#include "KavroApp/Model/BrowseAlbumPlaybackPicker.h"

namespace kavro {

BrowseAlbumPlaybackPicker::Result BrowseAlbumPlaybackPicker::pick() const
{
    QSet<qint64> excluded;
    for (int attempt = 1;; ++attempt) {
        const std::optional<Track> seed = drawSeed(excluded);
        if (!seed)
            return {Outcome::noRandomSeed, attempt, {}, {}, std::nullopt};
        const AlbumSummary album = albumFor(*seed);
        QList<Track> tracks = tracksOf(album);
        if (!tracks.isEmpty())
            return {Outcome::playing, attempt, album, std::move(tracks), seed};
        // Only this seed is excluded, so another track of the same album can still be drawn and
        // use up an attempt.
        excluded.insert(seed->id);
        if (onEmptyAlbum)
            onEmptyAlbum(album, *seed, attempt);
        if (attempt == maxAttempts)
            return {Outcome::emptyAlbumRetriesExhausted, attempt, {}, {}, std::nullopt};
    }
}

} // namespace kavro
