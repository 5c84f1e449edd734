// The effective canonical tags of a stored tracks row.
#include "LibraryCore/Model/CanonicalTrackTags.h"

#include <exception>

#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Model/TrackRecord.h"

namespace kavro {

CanonicalTrackTags CanonicalTrackTags::resolving(const TrackRecord& record)
{
    return resolving(record.canonicalTags, record.toHotShapeTrack());
}

CanonicalTrackTags CanonicalTrackTags::resolving(const std::optional<QString>& storedJson, const Track& hotTrack)
{
    CanonicalTrackTags projection = projectingHotTrack(hotTrack);
    if (!storedJson || storedJson->isEmpty())
        return projection;
    try {
        // Stored facets win; anything blank or missing in them comes from the indexed columns.
        return fromJson(storedJson->toUtf8()).overlayFillingAbsent(projection);
    } catch (const std::exception&) {
        // Unreadable stored tags are not an error for a reader: the indexed columns decide.
        return projection;
    }
}

} // namespace kavro
