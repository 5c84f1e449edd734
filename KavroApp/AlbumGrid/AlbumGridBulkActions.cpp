/*
 * Turns a list of albums into playback, queue, playlist and removal requests, all made through
 * functions of the port or directly on the model. Play, queue and playlist actions resolve the
 * albums to tracks asynchronously in withTracks and act once a non-empty list lands. Shuffle
 * instead draws a first random batch at once and hands over a function that fetches more. Play and
 * shuffle share a generation counter: each raises it, and a play whose number is no longer current
 * when its tracks arrive is dropped.
 */
#include "KavroApp/AlbumGrid/AlbumGridBulkActions.h"

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Support/PlaylistNamePrompt.h"
#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QCoreApplication>
#include <QPointer>

namespace kavro {

// The callbacks can outlive the model and the engine, because pending resolves and a shuffle
// stream keep copies of them. They therefore hold QPointers, which turn null when the object is
// deleted; a callback then does nothing or returns an empty value.
AlbumGridBulkPort AlbumGridBulkPort::live(LibraryModel& model, PlaybackEngine& engine)
{
    QPointer<LibraryModel> m(&model);
    QPointer<PlaybackEngine> e(&engine);
    AlbumGridBulkPort port;
    port.resolveAlbumsTracks = [m](const QList<AlbumSummary>& albums) {
        // Without a model this is a finished future with an empty list, which withTracks drops
        // like albums without tracks.
        return m ? m->resolveTracksForAlbumsPlayback(albums) : QtFuture::makeReadyFuture(QList<Track>());
    };
    port.playAlbumTracks = [e](const QList<Track>& tracks, int startAt, bool preserve) {
        if (e)
            e->playAlbumTracks(tracks, startAt, preserve);
    };
    port.insertNext = [e](const QList<Track>& tracks) {
        if (e)
            e->insertNext(tracks);
    };
    port.appendToQueue = [e](const QList<Track>& tracks) {
        if (e)
            e->appendToQueue(tracks);
    };
    // Each batch reads the library open at that moment, so a stream left in the queue neither keeps
    // a closed library open nor ends because start-up opened it again.
    port.randomTracks = [m](const QList<AlbumSummary>& albums, std::optional<qint64> folder, qint64 limit,
                            const QSet<qint64>& excluding) -> std::optional<QList<Track>> {
        // The shared pointer keeps this repository alive until the batch is read and lets go of it
        // on return.
        const std::shared_ptr<LibraryRepository> repository = m ? m->repository() : nullptr;
        if (!repository)
            return std::nullopt;
        return repository->randomTracksForAlbums(albums, folder, limit, excluding);
    };
    port.shuffleLibraryFolderId = [m]() -> std::optional<qint64> {
        if (!m || m->navigation.section() != LibraryNavigation::Section::library)
            return std::nullopt;
        return m->selectedLibraryFolderId();
    };
    port.startShuffledPlayback = [e](const QList<Track>& firstBatch, LoadMore loadMore) {
        if (e)
            e->startGenreShuffledPlayback(firstBatch, std::move(loadMore));
    };
    port.reportError = [m](const QString& message) {
        if (m)
            m->setLastError(message);
    };
    port.requestRemoval = [m](const LibraryRemovalRequest::Target& target) {
        if (m)
            m->requestRemoval(target);
    };
    port.addToPlaylist = [m](const QList<Track>& tracks, const Playlist& playlist) {
        if (m)
            m->addTracksToPlaylist(tracks, playlist);
    };
    port.createNamedPlaylist = [m]() -> QFuture<std::optional<Playlist>> {
        // The model is tested after the prompt has returned, since it may have gone away while the
        // prompt was open.
        const std::optional<QString> name = PlaylistNamePrompt::request(
            QStringLiteral("New Playlist"), QStringLiteral("Create a playlist and add the selected albums."), QString());
        if (!name || !m)
            return QtFuture::makeReadyFuture(std::optional<Playlist>());
        return m->createPlaylist(*name);
    };
    // Replaces the port's own counter with the model's, so all live ports of one model count
    // together. With separate counters, a play started through one port could not supersede a play
    // started through another.
    port.playGeneration = model.albumGridPlayGeneration;
    return port;
}

namespace {

// Resolves the albums' tracks and hands a non-empty list to use; the task runs on the application
// object, so it finishes even when the menu or bar that started it is gone.
void withTracks(const QList<AlbumSummary>& albums, const AlbumGridBulkPort& port,
                std::function<void(const QList<Track>&)> use)
{
    // Calling an empty std::function throws, so a port without a resolver ends here quietly.
    if (albums.isEmpty() || !port.resolveAlbumsTracks)
        return;
    landWhenFinished(port.resolveAlbumsTracks(albums), QCoreApplication::instance(), [use = std::move(use)](const QList<Track>& tracks) {
        if (!tracks.isEmpty())
            use(tracks);
    });
}

} // namespace

void AlbumGridBulkActions::playSelected(const QList<AlbumSummary>& albums, const AlbumGridBulkPort& port)
{
    if (albums.isEmpty())
        return;
    // A newer play from the grid, its bulk actions or the menu bar supersedes this one while it resolves.
    const quint64 generation = ++*port.playGeneration;
    // The port is captured by value because the overloads taking a model and an engine pass a
    // temporary that is gone before the tracks arrive. Copies still share one counter through its
    // shared pointer.
    withTracks(albums, port, [port, generation](const QList<Track>& tracks) {
        // With the counter at 7, a first play takes 8 and a second takes 9. When the first one's
        // tracks land, 9 differs from 8 and they are dropped, whichever resolve finishes first.
        if (*port.playGeneration != generation)
            return;
        port.playAlbumTracks(tracks, 0, true);
    });
}

void AlbumGridBulkActions::playNextSelected(const QList<AlbumSummary>& albums, const AlbumGridBulkPort& port)
{
    // Takes no generation number, so the tracks are still queued when a newer play began while
    // they resolved. The same holds for playAfterSelected.
    withTracks(albums, port, [port](const QList<Track>& tracks) { port.insertNext(tracks); });
}

void AlbumGridBulkActions::playAfterSelected(const QList<AlbumSummary>& albums, const AlbumGridBulkPort& port)
{
    withTracks(albums, port, [port](const QList<Track>& tracks) { port.appendToQueue(tracks); });
}

void AlbumGridBulkActions::addSelectedToPlaylist(const QList<AlbumSummary>& albums, const Playlist& playlist,
                                                 const AlbumGridBulkPort& port)
{
    if (!port.addToPlaylist)
        return;
    withTracks(albums, port, [port, playlist](const QList<Track>& tracks) { port.addToPlaylist(tracks, playlist); });
}

void AlbumGridBulkActions::addSelectedToNewPlaylist(const QList<AlbumSummary>& albums, const AlbumGridBulkPort& port)
{
    // Checked before the prompt, so the user is not asked to name a playlist that could not take
    // any albums.
    if (!port.addToPlaylist || !port.createNamedPlaylist || albums.isEmpty())
        return;
    // Tracks are resolved only after the playlist exists. If the albums yield none, the new
    // playlist stays, without tracks from here.
    landWhenFinished(port.createNamedPlaylist(), QCoreApplication::instance(),
                     [albums, port](const std::optional<Playlist>& playlist) {
                         if (playlist)
                             addSelectedToPlaylist(albums, *playlist, port);
                     });
}

void AlbumGridBulkActions::shuffleSelected(const QList<AlbumSummary>& albums, const AlbumGridBulkPort& port)
{
    if (albums.isEmpty())
        return;
    // Read once and captured below, so later batches draw from the same folder even after the user
    // has moved to another section.
    const std::optional<qint64> folder = port.shuffleLibraryFolderId ? port.shuffleLibraryFolderId() : std::nullopt;
    std::optional<QList<Track>> first;
    try {
        first = port.randomTracks(albums, folder, kShuffleBatchSize, {});
    } catch (const std::exception& error) {
        // Only a failure of the first batch is reported to the user; playback and the counter are
        // still untouched at this point.
        port.reportError(LibraryErrorDescription::userMessage(error));
        return;
    }
    // No open library and no tracks both end here, before the counter is raised, so a play that is
    // still resolving goes ahead.
    if (!first || first->isEmpty())
        return;
    ++*port.playGeneration; // a Play Selected still resolving must not replace this queue
    // The stream needs this one function only, so it is copied alone rather than keeping the whole
    // port with the queue.
    const auto randomTracks = port.randomTracks;
    port.startShuffledPlayback(*first, [randomTracks, albums, folder](const QSet<qint64>& excluded) {
        try {
            // A library that is closed by now gives no value, which becomes an empty list, the
            // same result as a failure below.
            return randomTracks(albums, folder, kShuffleBatchSize, excluded).value_or(QList<Track>());
        } catch (const std::exception&) {
            return QList<Track>(); // ends the stream at the end of the queue
        }
    });
}

std::optional<LibraryRemovalRequest::Target> AlbumGridBulkActions::removalTarget(const QList<AlbumSummary>& albums)
{
    if (albums.isEmpty())
        return std::nullopt;
    // A target made from a list here therefore has at least two albums.
    if (albums.size() == 1) {
        const AlbumSummary& album = albums.first();
        return LibraryRemovalRequest::Target(LibraryRemovalRequest::Album{album.artist, album.album, int(album.trackCount), album.release});
    }
    return LibraryRemovalRequest::Target(albums);
}

void AlbumGridBulkActions::requestRemoveSelected(const QList<AlbumSummary>& albums, const AlbumGridBulkPort& port)
{
    // An empty selection or a port without a removal function makes no request.
    if (const auto target = removalTarget(albums); target && port.requestRemoval)
        port.requestRemoval(*target);
}

void AlbumGridBulkActions::requestRemoveSelected(const QList<AlbumSummary>& albums, LibraryModel& model)
{
    // The model is used before this returns, so the plain reference needs no guard like those in
    // the live port.
    if (const auto target = removalTarget(albums))
        model.requestRemoval(*target);
}

} // namespace kavro
