// The library's read interface: what the browse stores (the Songs list, the browse catalogue, the
// artwork warm-up) may ask of the library without knowing the repository. A pure interface with no
// state; an implementation is held through an owning pointer. Every operation is synchronous and may
// throw the implementation's errors; which thread may call it is the implementation's to say (the
// repository's conformance may be called from any thread). Declared in this order on purpose: it is
// the order of the interface's requirements.
#pragma once

#include <optional>
#include <utility>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/ArtistSummary.h"
#include "LibraryCore/Browse/BrowseTagSummary.h"
#include "LibraryCore/Browse/LibraryPage.h"
#include "LibraryCore/Browse/SearchResults.h"
#include "LibraryCore/Model/SongsSortKey.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Playlists/Playlist.h"

namespace kavro {

// Declared only (a later layer); callers of the artwork operations include its header.
struct ArtworkKey;

class LibraryReading {
public:
    virtual ~LibraryReading() = default;

    // The tracks the browse surfaces list.
    virtual qint64 trackCount() = 0;
    // One page of that list in Songs order; totalCount counts the whole list.
    virtual LibraryPage tracksPage(qint64 offset, qint64 limit, SongsSortKey sort, bool ascending) = 0;
    // The same paging over the listed tracks matching the search text; totalCount counts the matches.
    virtual LibraryPage searchTracksPage(const QString& query, qint64 offset, qint64 limit, SongsSortKey sort,
                                         bool ascending) = 0;
    // The count and summed length of those lists (the matches of the search text; every listed
    // track for a blank one). By default read off the whole list's rows; the library's answer
    // reads no row and orders nothing.
    virtual TrackListTotals trackTotals(const QString& query)
    {
        const auto page = [&](qint64 limit) {
            return query.trimmed().isEmpty() ? tracksPage(0, limit, SongsSortKey::title, true)
                                             : searchTracksPage(query, 0, limit, SongsSortKey::title, true);
        };
        TrackListTotals totals;
        for (const Track& track : page(page(0).totalCount).tracks) {
            ++totals.count;
            totals.seconds += track.durationSeconds;
        }
        return totals;
    }
    // The ids of that list (the search text's matches for a non-blank one) in its order, without
    // reading whole rows. By default read off the list's rows.
    virtual QList<qint64> trackIds(const QString& query, SongsSortKey sort, bool ascending)
    {
        const auto page = [&](qint64 limit) {
            return query.trimmed().isEmpty() ? tracksPage(0, limit, sort, ascending)
                                             : searchTracksPage(query, 0, limit, sort, ascending);
        };
        QList<qint64> ids;
        for (const Track& track : page(page(0).totalCount).tracks)
            ids.append(track.id);
        return ids;
    }
    // The listed tracks with these ids, in the order given (an id no longer listed is left out). By
    // default read off the whole list's rows.
    virtual QList<Track> tracksWithIds(const QList<qint64>& ids)
    {
        QHash<qint64, Track> byId;
        for (const Track& track : tracksPage(0, tracksPage(0, 0, SongsSortKey::title, true).totalCount, SongsSortKey::title, true).tracks)
            byId.insert(track.id, track);
        QList<Track> tracks;
        for (qint64 id : ids)
            if (const auto found = byId.constFind(id); found != byId.cend())
                tracks.append(*found);
        return tracks;
    }
    virtual QList<ArtistSummary> artists() = 0;
    virtual QList<AlbumSummary> albums() = 0;
    // Genre tiles, the no-genre tile last when some tracks have no genre.
    virtual QList<BrowseTagSummary> genres() = 0;
    virtual QList<BrowseTagSummary> composers() = 0;
    virtual QList<Track> tracksForArtist(const QString& artist) = 0;
    virtual QList<AlbumSummary> albumsForArtist(const QString& artist, const std::optional<QString>& excludingAlbum,
                                                qint64 limit) = 0;
    virtual QList<AlbumSummary> albumsWhereCompiledBy(const QString& compilerMatches, qint64 limit) = 0;
    virtual QList<AlbumSummary> albumsForGenre(const QString& genre) = 0;
    virtual QList<Track> tracksForGenre(const QString& genre) = 0;
    virtual QList<Track> randomTracksForGenre(const QString& genre, qint64 limit, const QSet<qint64>& excludingIds) = 0;
    virtual QList<Track> randomBrowseTracks(qint64 limit, const QSet<qint64>& excludingIds,
                                            std::optional<qint64> libraryFolderId) = 0;
    virtual QList<Track> randomTracksForAlbums(const QList<AlbumSummary>& albums, std::optional<qint64> libraryFolderId,
                                               qint64 limit, const QSet<qint64>& excludingIds) = 0;
    virtual QList<Track> randomTracksForArtists(const QList<ArtistSummary>& artists, qint64 limit,
                                                const QSet<qint64>& excludingIds) = 0;
    virtual QList<Track> tracksForComposer(const QString& composer) = 0;
    virtual QList<Track> tracksForAlbumArtist(const ArtworkKey& album) = 0;
    // The album after the given one in the order of albums(); none after the last or for an unknown one.
    virtual std::optional<AlbumSummary> nextAlbum(const ArtworkKey& after) = 0;
    virtual SearchResults searchGrouped(const QString& query) = 0;
    virtual QList<Playlist> playlists() = 0;
    virtual QList<Track> tracksInPlaylist(qint64 playlistId) = 0;
    // Returns the new playlist's id.
    virtual qint64 createPlaylist(const QString& name) = 0;
    virtual void addTrackToPlaylist(qint64 playlistId, qint64 trackId) = 0;
    virtual QList<std::pair<ArtworkKey, QString>> representativeTrackPathsPerAlbum() = 0;
    virtual QList<std::pair<ArtworkKey, QStringList>> sortedAlbumArtworkPathsPerAlbum() = 0;
};

} // namespace kavro
