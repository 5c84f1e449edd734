// Writes canonical tags back onto a tracks row: the hot columns with their fallbacks and the
// canonical_tags JSON. Used by the track record builder and by metadata patching inside its write
// transaction. Stateless; any thread.
#pragma once

#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/TrackRecord.h"

namespace kavro::CanonicalTagsHotProjector {

// Sets title, artist, album, track/disc number, year, genre and composer from the tags (each
// falling back to the record's current value), then canonicalTags to the tags' JSON text. Throws
// the JSON encoder's error after the hot columns changed and before canonicalTags does.
void apply(const CanonicalTrackTags& tags, TrackRecord& record);

} // namespace kavro::CanonicalTagsHotProjector
