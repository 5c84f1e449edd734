#include "KavroApp/Model/NextAlbumPlaybackContinuation.h"

#include <QSet>

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Repository/LibraryRepository.h"

namespace kavro::NextAlbumPlaybackContinuation {

namespace {

QSet<qint64> idsOf(const QList<Track>& tracks)
{
    QSet<qint64> ids;
    for (const Track& track : tracks)
        ids.insert(track.id);
    return ids;
}

} // namespace

std::optional<QList<Track>> tracksAfterCompletingAlbum(LibraryRepository& repository, const Track& finishedTrack,
                                                       const QList<Track>& sourceQueue)
{
    if (sourceQueue.isEmpty() || sourceQueue.constLast().id != finishedTrack.id)
        return std::nullopt;
    for (const Track& track : sourceQueue)
        if (track.artist != finishedTrack.artist || track.album != finishedTrack.album)
            return std::nullopt;

    // Complete means every track of the album, whatever the order it was played in.
    const QList<Track> albumTracks = repository.tracksForAlbumArtist(finishedTrack.artist, finishedTrack.album);
    if (albumTracks.size() != sourceQueue.size() || idsOf(albumTracks) != idsOf(sourceQueue))
        return std::nullopt;

    if (const std::optional<AlbumSummary> next = repository.nextAlbum(finishedTrack.artist, finishedTrack.album))
        return repository.tracksForAlbumArtist(next->artist, next->album);
    // The last album (or one the album order does not list): wrap around to the first.
    const QList<AlbumSummary> albums = repository.albums();
    if (albums.isEmpty())
        return std::nullopt;
    return repository.tracksForAlbumArtist(albums.constFirst().artist, albums.constFirst().album);
}

} // namespace kavro::NextAlbumPlaybackContinuation
