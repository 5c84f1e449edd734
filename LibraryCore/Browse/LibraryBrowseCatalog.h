// The whole browse lists of the library (albums, artists, playlists, genres, composers) as one
// observable object, loaded through a LibraryReading, with the drill-down reads of a browse surface.
// A preview mode serves fixed sample data instead, so a view can show content without a library.
// Never writes the library. One thread at a time (the main thread when views observe it); the
// reads block that thread.
#pragma once

#include <memory>
#include <optional>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/ArtistSummary.h"
#include "LibraryCore/Browse/BrowseTagSummary.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Playlists/Playlist.h"
#include "LibraryCore/Support/Observable.h"

namespace kavro {

class LibraryReading;

class LibraryBrowseCatalog final : public QObject {
    Q_OBJECT
    KAVRO_OBSERVABLE(QList<AlbumSummary>, albums, setAlbums, private)
    KAVRO_OBSERVABLE(QList<ArtistSummary>, artists, setArtists, private)
    KAVRO_OBSERVABLE(QList<Playlist>, playlists, setPlaylists, private)
    KAVRO_OBSERVABLE(QList<BrowseTagSummary>, genres, setGenres, private)
    KAVRO_OBSERVABLE(QList<BrowseTagSummary>, composers, setComposers, private)
    // True only while reload() runs.
    KAVRO_OBSERVABLE(bool, isLoading, setIsLoading, private, false)
    // The user message of the last failed reload, until the next reload or preview.
    KAVRO_OBSERVABLE(std::optional<QString>, lastError, setLastError, private)

public:
    using TracksByAlbumKey = QHash<QString, QList<Track>>;
    using TracksByPlaylistId = QHash<qint64, QList<Track>>;

    explicit LibraryBrowseCatalog(QObject* parent = nullptr);
    ~LibraryBrowseCatalog() override;

    // Keeps the reader (replacing an earlier one); loads nothing. It stays bound across both modes.
    void bind(std::shared_ptr<LibraryReading> reader);
    // Live mode with a reader: albums, artists, playlists, genres, composers, each stored as it
    // arrives. The first failing read ends it: the lists read before it keep their new content, the
    // rest their old, and lastError holds the message. Never throws.
    void reload();

    // Drill-down reads: from the sample data in preview mode, else from the reader (its errors are
    // passed on, nothing here changes), else empty.
    QList<Track> tracksFor(const AlbumSummary& album) const;
    QList<Track> tracksInPlaylist(qint64 playlistId) const;
    QList<Track> tracksForArtist(const QString& artist) const;
    // Preview: tracks whose trimmed genre equals the name exactly (case and blanks of the name count).
    QList<Track> tracksForGenre(const QString& genre) const;
    // Preview: albums whose trimmed representative genre equals the trimmed name ignoring case.
    QList<AlbumSummary> albumsForGenre(const QString& genre) const;
    QList<Track> tracksForComposer(const QString& composer) const;

    void applyPreview(const QList<AlbumSummary>& albums, const QList<ArtistSummary>& artists,
                      const QList<Playlist>& playlists, const TracksByAlbumKey& tracksByAlbumKey,
                      const TracksByPlaylistId& tracksByPlaylistId, const QList<Track>& allTracks);
    // Leaves preview mode and drops the sample data; the lists keep what they hold until a reload.
    void clearPreview();
    bool isPreview() const noexcept { return m_usingPreviewData; }
    QList<Track> allPreviewTracks() const;
    // Preview only: adds the track to the sample playlist unless a track with its id is there.
    void appendPreviewTrack(const Track& track, qint64 playlistId);
    // Preview only: removes every track with the id from the sample data; genres and composers follow.
    void removePreviewTrack(qint64 trackId);

    // One summary per distinct trimmed non-blank value of the facet, counting tracks and keeping the
    // largest id, sorted by name with the locale's case-insensitive order (stable: names equal that
    // way keep the order they were first seen in).
    static QList<BrowseTagSummary> tagSummaries(const QList<Track>& tracks, std::optional<QString> Track::*facet);

private:
    std::shared_ptr<LibraryReading> m_reader;
    TracksByAlbumKey m_previewTracksByAlbumKey;
    TracksByPlaylistId m_previewTracksByPlaylistId;
    QList<Track> m_previewAllTracks;
    bool m_usingPreviewData = false;
};

} // namespace kavro
