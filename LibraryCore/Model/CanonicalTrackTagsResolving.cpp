// The effective canonical tags of a stored tracks row.
#include "LibraryCore/Model/CanonicalTrackTags.h"

#include <exception>

#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Model/TrackRecord.h"

namespace kavro {

CanonicalTrackTags CanonicalTrackTags::resolving(const TrackRecord& record)
{
    CanonicalTrackTags projection = projectingHotTrack(record.toHotShapeTrack());
    if (!record.canonicalTags || record.canonicalTags->isEmpty())
        return projection;
    try {
        // Stored facets win; anything blank or missing in them comes from the indexed columns.
        return fromJson(record.canonicalTags->toUtf8()).overlayFillingAbsent(projection);
    } catch (const std::exception&) {
        // Unreadable stored tags are not an error for a reader: the indexed columns decide.
        return projection;
    }
}

} // namespace kavro
