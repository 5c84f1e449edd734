// What the user can do with albums selected in bulk in the album grid: play, shuffle, queue next or
// last, add to a playlist, ask to remove. Each action works on exactly the list it is given (the
// callers pass the selected albums in the grid's display order) and leaves the selection alone. The
// model and the engine are reached through a port, so the queue logic runs against fakes in tests.
// Main thread only; the asynchronous actions return at once and finish when the tracks resolve.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>

#include "KavroApp/Model/LibraryRemovalCoordinator.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Playlists/Playlist.h"

namespace kavro {

class LibraryModel;
class PlaybackEngine;

struct AlbumGridBulkPort {
    using LoadMore = std::function<QList<Track>(const QSet<qint64>& excludedIds)>;

    // Each album's playable tracks in album order, concatenated; empty without a library.
    std::function<QFuture<QList<Track>>(const QList<AlbumSummary>& albums)> resolveAlbumsTracks;
    std::function<void(const QList<Track>& tracks, int startAt, bool preserveAuthoredOrder)> playAlbumTracks;
    std::function<void(const QList<Track>& tracks)> insertNext;
    std::function<void(const QList<Track>& tracks)> appendToQueue;
    // A random batch of the albums' tracks; none when no library is open. May throw.
    std::function<std::optional<QList<Track>>(const QList<AlbumSummary>& albums, std::optional<qint64> libraryFolderId,
                                              qint64 limit, const QSet<qint64>& excludingIds)>
        randomTracks;
    // The library folder a shuffle draws from: the chosen one while the Library section shows, else none.
    std::function<std::optional<qint64>()> shuffleLibraryFolderId;
    std::function<void(const QList<Track>& firstBatch, LoadMore loadMore)> startShuffledPlayback;
    // A sentence for the user (the model's last error).
    std::function<void(const QString& message)> reportError;
    // Builds the removal request for the target and opens its confirmation.
    std::function<void(const LibraryRemovalRequest::Target& target)> requestRemoval;
    // Appends tracks to a playlist; unset while the library cannot add to playlists.
    std::function<void(const QList<Track>& tracks, const Playlist& playlist)> addToPlaylist;
    // Asks for a new playlist's name and creates it; the future ends with it once stored, or with
    // none when cancelled, blank or failed.
    std::function<QFuture<std::optional<Playlist>>()> createNamedPlaylist;
    // Shared with the album grid's own plays: a Play Selected whose tracks arrive after a newer
    // play began drops them.
    std::shared_ptr<quint64> playGeneration = std::make_shared<quint64>(0);

    static AlbumGridBulkPort live(LibraryModel& model, PlaybackEngine& engine);
};

struct AlbumGridBulkActions {
    static constexpr qint64 kShuffleBatchSize = 19;

    static void playSelected(const QList<AlbumSummary>& albums, const AlbumGridBulkPort& port);
    static void shuffleSelected(const QList<AlbumSummary>& albums, const AlbumGridBulkPort& port);
    static void playNextSelected(const QList<AlbumSummary>& albums, const AlbumGridBulkPort& port);
    static void playAfterSelected(const QList<AlbumSummary>& albums, const AlbumGridBulkPort& port);
    static void addSelectedToPlaylist(const QList<AlbumSummary>& albums, const Playlist& playlist,
                                      const AlbumGridBulkPort& port);
    // "New Playlist…": a name first, then the new playlist takes the albums' tracks.
    static void addSelectedToNewPlaylist(const QList<AlbumSummary>& albums, const AlbumGridBulkPort& port);
    static void requestRemoveSelected(const QList<AlbumSummary>& albums, const AlbumGridBulkPort& port);
    // The removal target of the albums: one album by name, several as a list; none for no album.
    static std::optional<LibraryRemovalRequest::Target> removalTarget(const QList<AlbumSummary>& albums);

    // The same on the model and engine of the window.
    static void playSelected(const QList<AlbumSummary>& albums, LibraryModel& model, PlaybackEngine& playback)
    {
        playSelected(albums, AlbumGridBulkPort::live(model, playback));
    }
    static void shuffleSelected(const QList<AlbumSummary>& albums, LibraryModel& model, PlaybackEngine& playback)
    {
        shuffleSelected(albums, AlbumGridBulkPort::live(model, playback));
    }
    static void playNextSelected(const QList<AlbumSummary>& albums, LibraryModel& model, PlaybackEngine& playback)
    {
        playNextSelected(albums, AlbumGridBulkPort::live(model, playback));
    }
    static void playAfterSelected(const QList<AlbumSummary>& albums, LibraryModel& model, PlaybackEngine& playback)
    {
        playAfterSelected(albums, AlbumGridBulkPort::live(model, playback));
    }
    static void requestRemoveSelected(const QList<AlbumSummary>& albums, LibraryModel& model);
};

} // namespace kavro
