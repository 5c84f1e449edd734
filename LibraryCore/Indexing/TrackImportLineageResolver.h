// Which of an origin track and its managed copy to use for playback and for sync. Pure functions;
// any thread.
#pragma once

#include <optional>

#include "LibraryCore/Model/Track.h"

namespace kavro::TrackImportLineageResolver {

// True exactly when the track is a managed copy (it has an origin id).
constexpr bool isKavroLibraryCopy(std::optional<qint64> originTrackId) noexcept
{
    return originTrackId.has_value();
}

// The id under which the track counts in the managed-library set used for sync: its own id when it
// is a copy, else its linked copy's id (none without one, or before lineage enrichment).
std::optional<qint64> syncCorpusTrackId(const Track& track);

// The origin when the selected track is a copy and the origin is known; else the selected track.
Track playbackTrack(const Track& selected, const std::optional<Track>& origin);

} // namespace kavro::TrackImportLineageResolver
