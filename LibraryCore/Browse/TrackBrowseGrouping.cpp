/*
 * Decides the artist name an album is grouped under. The record overload resolves the canonical
 * tags and passes them on; the tag overload takes their effective grouping artist and, for a
 * Various Artists album, returns a headliner built from the album title instead.
 */
#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"

#include "LibraryCore/Browse/VASeriesBrowseHeadliner.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::LibraryBrowseAlbumGrouping {

QString browseAlbumGroupingArtist(const TrackRecord& record)
{
    return browseAlbumGroupingArtist(CanonicalTrackTags::resolving(record), record.artist, record.album);
}

QString browseAlbumGroupingArtist(const CanonicalTrackTags& tags, const QString& artist, const QString& album)
{
    const QString artistName = tags.effectiveBrowseGroupingArtist(artist);
    // A compilation flagged without an album artist is one Various Artists album, not one album per
    // track artist.
    const bool flaggedWithoutAlbumArtist = tags.isCompilation.value_or(false) && !Text::trimmedNonEmpty(tags.albumArtist);
    // The result then depends on the title alone: "Hits Vol. 1" and "Hits Vol. 2" both give "V.A ·
    // Hits".
    if (flaggedWithoutAlbumArtist || isVariousArtistsStyleAlbumArtist(artistName, tags.isCompilation.value_or(false)))
        return VASeriesBrowseHeadliner::headliner(album);
    return artistName;
}

} // namespace kavro::LibraryBrowseAlbumGrouping
