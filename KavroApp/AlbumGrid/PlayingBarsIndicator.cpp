/*
 * Tells whether an album is the playing track's by comparing its stored key with two keys derived
 * from the track, one from its canonical tags and one from its plain artist and album.
 */
#include "KavroApp/AlbumGrid/PlayingBarsIndicator.h"

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Browse/VASeriesBrowseHeadliner.h"
#include "LibraryCore/Model/Track.h"

namespace kavro::NowPlayingAlbumIdentity {

QString albumKey(const Track& track)
{
    const CanonicalTrackTags tags = track.resolvedCanonicalTags();
    QString artist = tags.effectiveBrowseGroupingArtist(track.artist);
    // An unset compilation flag counts as false, so the artist text then has to show the credit.
    if (LibraryBrowseAlbumGrouping::isVariousArtistsStyleAlbumArtist(artist, tags.isCompilation.value_or(false)))
        artist = VASeriesBrowseHeadliner::headliner(track.album, tags.compiledBy);
    return ArtworkKey::storageKey(artist, tags.albumForHotRow(track.album));
}

bool matches(const AlbumSummary& album, const Track* track)
{
    return track && matches(album, trackKeys(*track));
}

TrackKeys trackKeys(const Track& track)
{
    return {albumKey(track), ArtworkKey::storageKey(track.artist, track.album)};
}

bool matches(const AlbumSummary& album, const TrackKeys& keys)
{
    // One equal key is enough, so an album filed under the track's plain artist still matches.
    return album.albumKey == keys.grid || album.albumKey == keys.own;
}

} // namespace kavro::NowPlayingAlbumIdentity
