// The repository as the library's read interface: each operation forwards to the repository's own
// query of the same meaning (genres, composers and the browse lists over all listed tracks, no
// folder). Holds the repository; any thread, like the repository itself.
#pragma once

#include <memory>

#include "LibraryCore/Browse/LibraryReading.h"

namespace kavro {

class LibraryRepository;

// Presents one repository through LibraryReading, so code that browses can hold the interface
// without naming the repository. The class adds no state beyond the shared pointer, so two of
// these over the same repository read the same library.
class LibraryRepositoryReading final : public LibraryReading {
public:
    explicit LibraryRepositoryReading(std::shared_ptr<LibraryRepository> repository);

    // The reference is to the member, so it lasts no longer than this object; copy the shared
    // pointer to keep the repository beyond that.
    const std::shared_ptr<LibraryRepository>& repository() const noexcept { return m_repository; }

    qint64 trackCount() override;
    LibraryPage tracksPage(qint64 offset, qint64 limit, SongsSortKey sort, bool ascending) override;
    // The repository answers a blank query with its plain tracksPage. Otherwise offset 50 and
    // limit 25 take the matches at positions 50 to 74, while totalCount still counts every match.
    LibraryPage searchTracksPage(const QString& query, qint64 offset, qint64 limit, SongsSortKey sort,
                                 bool ascending) override;
    TrackListTotals trackTotals(const QString& query) override;
    // The repository splits this in two: its trackIds takes a folder id, its searchTrackIds takes
    // the query and falls back to the whole list when the query is blank.
    QList<qint64> trackIds(const QString& query, SongsSortKey sort, bool ascending) override;
    QList<Track> tracksWithIds(const QList<qint64>& ids) override;
    QList<ArtistSummary> artists() override;
    QList<AlbumSummary> albums() override;
    QList<BrowseTagSummary> genres() override;
    QList<BrowseTagSummary> composers() override;
    QList<Track> tracksForArtist(const QString& artist) override;
    QList<AlbumSummary> albumsForArtist(const QString& artist, const std::optional<QString>& excludingAlbum,
                                        qint64 limit) override;
    QList<AlbumSummary> albumsWhereCompiledBy(const QString& compilerMatches, qint64 limit) override;
    QList<AlbumSummary> albumsForGenre(const QString& genre) override;
    QList<Track> tracksForGenre(const QString& genre) override;
    QList<Track> randomTracksForGenre(const QString& genre, qint64 limit, const QSet<qint64>& excludingIds) override;
    QList<Track> randomBrowseTracks(qint64 limit, const QSet<qint64>& excludingIds,
                                    std::optional<qint64> libraryFolderId) override;
    QList<Track> randomTracksForAlbums(const QList<AlbumSummary>& albums, std::optional<qint64> libraryFolderId,
                                       qint64 limit, const QSet<qint64>& excludingIds) override;
    QList<Track> randomTracksForArtists(const QList<ArtistSummary>& artists, qint64 limit,
                                        const QSet<qint64>& excludingIds) override;
    QList<Track> tracksForComposer(const QString& composer) override;
    QList<Track> tracksForAlbumArtist(const ArtworkKey& album) override;
    std::optional<AlbumSummary> nextAlbum(const ArtworkKey& after) override;
    // Unlike the paged search, the repository's grouped search gives empty results for a blank
    // query, not the whole library.
    SearchResults searchGrouped(const QString& query) override;
    QList<Playlist> playlists() override;
    QList<Track> tracksInPlaylist(qint64 playlistId) override;
    qint64 createPlaylist(const QString& name) override;
    void addTrackToPlaylist(qint64 playlistId, qint64 trackId) override;
    QList<std::pair<ArtworkKey, QString>> representativeTrackPathsPerAlbum() override;
    QList<std::pair<ArtworkKey, QStringList>> sortedAlbumArtworkPathsPerAlbum() override;

private:
    // Shared ownership keeps the repository alive at least as long as this object. The pointer is
    // const, so it is set once in the constructor and this object cannot be assigned to.
    const std::shared_ptr<LibraryRepository> m_repository;
};

} // namespace kavro
