/*
 * Both functions branch on whether the track carries an origin id: one picks the id counted for
 * sync, the other the track to play.
 */
#include "LibraryCore/Indexing/TrackImportLineageResolver.h"

namespace kavro::TrackImportLineageResolver {

std::optional<qint64> syncCorpusTrackId(const Track& track)
{
    if (isKavroLibraryCopy(track.originTrackId))
        return track.id;
    return track.linkedKavroCopyTrackId;
}

Track playbackTrack(const Track& selected, const std::optional<Track>& origin)
{
    if (isKavroLibraryCopy(selected.originTrackId) && origin)
        return *origin;
    return selected;
}

} // namespace kavro::TrackImportLineageResolver
