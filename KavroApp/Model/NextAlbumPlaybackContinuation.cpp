#include "KavroApp/Model/NextAlbumPlaybackContinuation.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/TrackAlbumVariantGrouping.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::NextAlbumPlaybackContinuation {

namespace {

QSet<qint64> idsOf(const QList<Track>& tracks)
{
    QSet<qint64> ids;
    for (const Track& track : tracks)
        ids.insert(track.id);
    return ids;
}

// Whether the queue is the album as album playback queues it: one copy of each song position.
bool holdsOneCopyOfEverySong(const QList<Track>& albumTracks, const QList<Track>& queue)
{
    const QList<AlbumTrackSlot> songs = TrackAlbumVariantGrouping::slots(albumTracks);
    if (songs.size() != queue.size())
        return false;
    const QSet<qint64> queued = idsOf(queue);
    if (queued.size() != queue.size())
        return false;
    for (const AlbumTrackSlot& song : songs) {
        const qsizetype copiesQueued = std::count_if(song.variants.cbegin(), song.variants.cend(),
                                                     [&queued](const Track& copy) { return queued.contains(copy.id); });
        if (copiesQueued != 1)
            return false;
    }
    return true;
}

} // namespace

std::optional<QList<Track>> tracksAfterCompletingAlbum(LibraryRepository& repository, const Track& finishedTrack,
                                                       const QList<Track>& sourceQueue, const PlaybackTracks& playbackTracks)
{
    if (sourceQueue.isEmpty() || sourceQueue.constLast().id != finishedTrack.id)
        return std::nullopt;
    // The album as the grid groups it: a guest's name on one track, or a compilation's many
    // artists, leave its tracks in one album under one headliner.
    QList<qint64> ids;
    for (const Track& track : sourceQueue)
        ids.append(track.id);
    const QHash<qint64, ArtworkKey> queued = repository.artworkBrowseAlbumIdentityByTrackId(ids);
    const auto finished = queued.constFind(finishedTrack.id);
    if (finished == queued.cend() || finished->artist.isEmpty())
        return std::nullopt;
    const ArtworkKey album = *finished;
    const auto sameAlbum = [&album](const ArtworkKey& other) {
        return Text::asciiCaseFolded(other.artist) == Text::asciiCaseFolded(album.artist)
            && Text::asciiCaseFolded(other.album) == Text::asciiCaseFolded(album.album) && other.release == album.release;
    };
    for (const qint64 id : ids)
        if (const auto found = queued.constFind(id); found == queued.cend() || !sameAlbum(*found))
            return std::nullopt;

    // Complete means the whole album, whatever the order it was played in.
    const QList<Track> albumTracks = repository.tracksForAlbumArtist(album);
    const bool everyTrack = albumTracks.size() == sourceQueue.size() && idsOf(albumTracks) == idsOf(sourceQueue);
    if (!everyTrack && !holdsOneCopyOfEverySong(albumTracks, sourceQueue))
        return std::nullopt;

    const auto tracksOf = [&](const AlbumSummary& summary) {
        const ArtworkKey key = ArtworkKey::from(summary);
        QList<Track> tracks = repository.tracksForAlbumArtist(key);
        return playbackTracks ? playbackTracks(tracks, key.storageKey()) : tracks;
    };
    if (const std::optional<AlbumSummary> next = repository.nextAlbum(album))
        return tracksOf(*next);
    // The last album (or one the album order does not list): wrap around to the first.
    const QList<AlbumSummary> albums = repository.albums();
    if (albums.isEmpty())
        return std::nullopt;
    return tracksOf(albums.constFirst());
}

} // namespace kavro::NextAlbumPlaybackContinuation
