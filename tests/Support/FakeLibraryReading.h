// A read interface over nothing: every list empty, every count 0. Tests override what they read.
#pragma once

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Browse/LibraryReading.h"

namespace kavro::test {

// Answers each call at once from a constant, with no state and no database behind it. Because
// nothing is remembered, the calls don't affect one another: after createPlaylist or
// addTrackToPlaylist, playlists and tracksInPlaylist still come back empty. A test derives from it
// and overrides the few reads its subject makes, and the rest keep these answers.
class FakeLibraryReading : public LibraryReading {
public:
    qint64 trackCount() override { return 0; }
    // Hands the requested window back with no rows and a 0 between them: offset 50 and limit 25
    // give {{}, 0, 50, 25}. The sort key and the flag have no effect.
    LibraryPage tracksPage(qint64 offset, qint64 limit, SongsSortKey, bool) override { return {{}, 0, offset, limit}; }
    // Same answer as tracksPage, whatever the search text.
    LibraryPage searchTracksPage(const QString&, qint64 offset, qint64 limit, SongsSortKey, bool) override
    {
        return {{}, 0, offset, limit};
    }
    QList<ArtistSummary> artists() override { return {}; }
    QList<AlbumSummary> albums() override { return {}; }
    QList<BrowseTagSummary> genres() override { return {}; }
    QList<BrowseTagSummary> composers() override { return {}; }
    QList<Track> tracksForArtist(const QString&) override { return {}; }
    QList<AlbumSummary> albumsForArtist(const QString&, const std::optional<QString>&, qint64) override { return {}; }
    QList<AlbumSummary> albumsWhereCompiledBy(const QString&, qint64) override { return {}; }
    QList<AlbumSummary> albumsForGenre(const QString&) override { return {}; }
    QList<Track> tracksForGenre(const QString&) override { return {}; }
    QList<Track> randomTracksForGenre(const QString&, qint64, const QSet<qint64>&) override { return {}; }
    QList<Track> randomBrowseTracks(qint64, const QSet<qint64>&, std::optional<qint64>) override { return {}; }
    QList<Track> randomTracksForAlbums(const QList<AlbumSummary>&, std::optional<qint64>, qint64, const QSet<qint64>&) override
    {
        return {};
    }
    QList<Track> randomTracksForArtists(const QList<ArtistSummary>&, qint64, const QSet<qint64>&) override { return {}; }
    QList<Track> tracksForComposer(const QString&) override { return {}; }
    QList<Track> tracksForAlbumArtist(const ArtworkKey&) override { return {}; }
    // No value rather than an empty summary, so a caller sees that no album follows.
    std::optional<AlbumSummary> nextAlbum(const ArtworkKey&) override { return std::nullopt; }
    SearchResults searchGrouped(const QString&) override { return {}; }
    QList<Playlist> playlists() override { return {}; }
    QList<Track> tracksInPlaylist(qint64) override { return {}; }
    // Returns 0 for each name, so a test that tells new playlists apart by this result has to
    // override it.
    qint64 createPlaylist(const QString&) override { return 0; }
    void addTrackToPlaylist(qint64, qint64) override {}
    QList<std::pair<ArtworkKey, QString>> representativeTrackPathsPerAlbum() override { return {}; }
    QList<std::pair<ArtworkKey, QStringList>> sortedAlbumArtworkPathsPerAlbum() override { return {}; }
};

} // namespace kavro::test
