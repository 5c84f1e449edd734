#include "LibraryCore/Repository/RepositoryRows.h"

#include "LibraryCore/Model/CanonicalTrackTags.h"

namespace kavro::RepositoryRows {

Track trackFromRecord(const TrackRecord& record)
{
    Track track = record.toHotShapeTrack();
    track.canonicalTags = CanonicalTrackTags::resolving(record);
    return track;
}

QString releaseFolderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace kavro::RepositoryRows
