/*
 * Puts a narrower interface in front of a shared LibraryRepository: after the constructor has made
 * sure there is one, each method is a single call passed on to it. Nothing is cached or caught
 * here, so results come back as the repository gives them and its exceptions reach the caller.
 * What this layer does itself is small: it fits some limits to int, fills in optional arguments
 * its callers don't see, and gives a few calls another name. Not all of it is reading, since
 * playlists can be created and added to through it as well.
 */
#include "LibraryCore/Repository/LibraryRepositoryReading.h"

#include <algorithm>
#include <limits>

#include "LibraryCore/Playlists/Playlist.h"
#include "LibraryCore/Repository/LibraryRepositoryError.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"

namespace kavro {

namespace {

// The repository's album queries take an int limit; larger asks mean "all of them".
int intLimit(qint64 limit)
{
    // Clamped before the cast, since a plain narrowing could wrap: 4294967297 would turn into 1,
    // while here it becomes 2147483647 with a 32-bit int. Negative limits within the range pass
    // unchanged.
    return int(std::clamp<qint64>(limit, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

// Shares ownership, so the repository lives at least as long as this object.
LibraryRepositoryReading::LibraryRepositoryReading(std::shared_ptr<LibraryRepository> repository)
    : m_repository(std::move(repository))
{
    // Tests the member, because the parameter is empty after the move. Throwing here means no
    // object exists without a repository, which is why the methods below use the pointer
    // unchecked.
    if (!m_repository)
        throw Error(QStringLiteral("LibraryRepositoryReading needs a repository"));
}

qint64 LibraryRepositoryReading::trackCount()
{
    return m_repository->trackCount();
}

LibraryPage LibraryRepositoryReading::tracksPage(qint64 offset, qint64 limit, SongsSortKey sort, bool ascending)
{
    return m_repository->tracksPage(offset, limit, sort, ascending);
}

LibraryPage LibraryRepositoryReading::searchTracksPage(const QString& query, qint64 offset, qint64 limit, SongsSortKey sort,
                                                       bool ascending)
{
    return m_repository->searchTracksPage(query, offset, limit, sort, ascending);
}

TrackListTotals LibraryRepositoryReading::trackTotals(const QString& query)
{
    return m_repository->trackTotals(query);
}

QList<qint64> LibraryRepositoryReading::trackIds(const QString& query, SongsSortKey sort, bool ascending)
{
    // Goes to searchTrackIds with the query as given; an empty query gets no special treatment at
    // this level.
    return m_repository->searchTrackIds(query, sort, ascending);
}

QList<Track> LibraryRepositoryReading::tracksWithIds(const QList<qint64>& ids)
{
    // The ids are passed on in the caller's order, which the repository's method takes as
    // significant; don't sort or thin them out here.
    return m_repository->tracksMatchingOrderedIds(ids);
}

QList<ArtistSummary> LibraryRepositoryReading::artists()
{
    // The optional argument is filled with nullopt here, as in albums() and genres(), so callers
    // of this interface have no way to set it.
    return m_repository->artists(std::nullopt);
}

QList<AlbumSummary> LibraryRepositoryReading::albums()
{
    return m_repository->albums(std::nullopt);
}

QList<BrowseTagSummary> LibraryRepositoryReading::genres()
{
    // The plain name stands for the repository's variant with a no-genre bucket, so swapping in
    // another genre query would change what callers get in the list.
    return m_repository->genresIncludingNoGenreBucket(std::nullopt);
}

QList<BrowseTagSummary> LibraryRepositoryReading::composers()
{
    return m_repository->composers();
}

QList<Track> LibraryRepositoryReading::tracksForArtist(const QString& artist)
{
    return m_repository->tracksForArtist(artist);
}

QList<AlbumSummary> LibraryRepositoryReading::albumsForArtist(const QString& artist,
                                                              const std::optional<QString>& excludingAlbum, qint64 limit)
{
    // The limit is qint64 in this interface and has to go through intLimit, here and in
    // albumsWhereCompiledBy.
    return m_repository->albumsForArtist(artist, excludingAlbum, intLimit(limit));
}

QList<AlbumSummary> LibraryRepositoryReading::albumsWhereCompiledBy(const QString& compilerMatches, qint64 limit)
{
    return m_repository->albumsWhereCompiledBy(compilerMatches, intLimit(limit));
}

QList<AlbumSummary> LibraryRepositoryReading::albumsForGenre(const QString& genre)
{
    return m_repository->albumsForGenre(genre);
}

QList<Track> LibraryRepositoryReading::tracksForGenre(const QString& genre)
{
    return m_repository->tracksForGenre(genre);
}

QList<Track> LibraryRepositoryReading::randomTracksForGenre(const QString& genre, qint64 limit,
                                                            const QSet<qint64>& excludingIds)
{
    // Unlike the two album queries above, the random picks hand their limit on without intLimit.
    return m_repository->randomTracksForGenre(genre, limit, excludingIds);
}

QList<Track> LibraryRepositoryReading::randomBrowseTracks(qint64 limit, const QSet<qint64>& excludingIds,
                                                          std::optional<qint64> libraryFolderId)
{
    return m_repository->randomBrowseTracks(limit, excludingIds, libraryFolderId);
}

QList<Track> LibraryRepositoryReading::randomTracksForAlbums(const QList<AlbumSummary>& albums,
                                                             std::optional<qint64> libraryFolderId, qint64 limit,
                                                             const QSet<qint64>& excludingIds)
{
    return m_repository->randomTracksForAlbums(albums, libraryFolderId, limit, excludingIds);
}

QList<Track> LibraryRepositoryReading::randomTracksForArtists(const QList<ArtistSummary>& artists, qint64 limit,
                                                              const QSet<qint64>& excludingIds)
{
    return m_repository->randomTracksForArtists(artists, limit, excludingIds);
}

QList<Track> LibraryRepositoryReading::tracksForComposer(const QString& composer)
{
    return m_repository->tracksForComposer(composer);
}

QList<Track> LibraryRepositoryReading::tracksForAlbumArtist(const ArtworkKey& album)
{
    return m_repository->tracksForAlbumArtist(album);
}

std::optional<AlbumSummary> LibraryRepositoryReading::nextAlbum(const ArtworkKey& after)
{
    return m_repository->nextAlbum(after);
}

SearchResults LibraryRepositoryReading::searchGrouped(const QString& query)
{
    return m_repository->searchGrouped(query);
}

QList<Playlist> LibraryRepositoryReading::playlists()
{
    return m_repository->playlists();
}

QList<Track> LibraryRepositoryReading::tracksInPlaylist(qint64 playlistId)
{
    return m_repository->tracksInPlaylist(playlistId);
}

qint64 LibraryRepositoryReading::createPlaylist(const QString& name)
{
    // Changes the library rather than reading it. The returned number is the repository's, in the
    // type addTrackToPlaylist and tracksInPlaylist take as playlistId.
    return m_repository->createPlaylist(name);
}

void LibraryRepositoryReading::addTrackToPlaylist(qint64 playlistId, qint64 trackId)
{
    m_repository->addTrackToPlaylist(playlistId, trackId);
}

QList<std::pair<ArtworkKey, QString>> LibraryRepositoryReading::representativeTrackPathsPerAlbum()
{
    return m_repository->representativeTrackPathsPerAlbum();
}

QList<std::pair<ArtworkKey, QStringList>> LibraryRepositoryReading::sortedAlbumArtworkPathsPerAlbum()
{
    return m_repository->sortedAlbumArtworkPathsPerAlbum();
}

} // namespace kavro
