#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"

#include "LibraryCore/Browse/VASeriesBrowseHeadliner.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/TrackRecord.h"

namespace kavro::LibraryBrowseAlbumGrouping {

QString browseAlbumGroupingArtist(const TrackRecord& record)
{
    const QString artistName = CanonicalTrackTags::resolving(record).effectiveBrowseGroupingArtist(record.artist);
    if (isVariousArtistsStyleAlbumArtist(artistName))
        return VASeriesBrowseHeadliner::headliner(record.album);
    return artistName;
}

} // namespace kavro::LibraryBrowseAlbumGrouping
