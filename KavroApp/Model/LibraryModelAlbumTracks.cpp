// Album track lists shared by the expansion panel, the play actions and album pages: the 64-album
// cache, background prefetches, the panel's one-at-a-time load worker, and emptying all of it when a
// committed write changes which tracks an album has or what they say.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/RunOnPool.h"

#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/LiveDebugEvents.h"

#include "LibraryCore/Support/LibraryErrorDescription.h"

#include <QCoreApplication>
#include <QPromise>
#include <QThread>


namespace kavro {

namespace {

} // namespace

void LibraryModel::setAlbumTracksReader(AlbumTracksReader reader)
{
    m_albumTracksReader = std::move(reader);
}

QFuture<LibraryModel::AlbumTracksRead> LibraryModel::readAlbumTracksDetached(const ArtworkKey& album,
                                                                             std::optional<qint64> libraryFolderId)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    AlbumTracksReader reader = m_albumTracksReader;
    return runOnPool(m_albumTracksPool, [repo, reader, album, libraryFolderId]() -> AlbumTracksRead {
        try {
            if (reader)
                return {reader(*repo, album, libraryFolderId), std::nullopt};
            return {repo->tracksForAlbumArtist(album, libraryFolderId), std::nullopt};
        } catch (const std::exception& error) {
            return {{}, LibraryErrorDescription::userMessage(error)};
        }
    });
}

void LibraryModel::storeExpandedAlbumTracksCache(const QString& albumKey, const QList<Track>& tracks)
{
    if (expandedAlbumTracksCache.contains(albumKey)) {
        touchExpandedAlbumTracksCache(albumKey);
        return;
    }
    while (expandedAlbumTracksCache.size() >= kExpandedAlbumTracksCacheLimit && !expandedAlbumTracksCacheOrder.isEmpty())
        expandedAlbumTracksCache.remove(expandedAlbumTracksCacheOrder.takeFirst());
    expandedAlbumTracksCache.insert(albumKey, tracks);
    expandedAlbumTracksCacheOrder.append(albumKey);
}

void LibraryModel::touchExpandedAlbumTracksCache(const QString& albumKey)
{
    expandedAlbumTracksCacheOrder.removeAll(albumKey);
    expandedAlbumTracksCacheOrder.append(albumKey);
}

void LibraryModel::prefetchExpandedAlbumTracks(const ArtworkKey& albumId)
{
    const QString& artist = albumId.artist;
    const QString& album = albumId.album;
    const QString key = albumId.storageKey();
    // The album page's accent colour is asked for here once album pages exist.
    if (expandedAlbumTracksCache.contains(key) || expandedAlbumTracksPrefetchTasks.contains(key)
        || expandedAlbumTracksLoadTask || albumsExpandedTracksLoading() || !repository())
        return;

    const CancelToken cancel;
    const quint64 epoch = m_albumTracksCacheEpoch;
    AlbumTracksPrefetch task{{}, cancel};
    const auto joiners = task.joiners;
    task.tracks = landWhenFinished(readAlbumTracksDetached(albumId, std::nullopt)
                      .then([](const AlbumTracksRead& read) { return read.tracks; }), this,
                      [this, key, artist, album, cancel, epoch, joiners](QFuture<QList<Track>> read) {
                          std::optional<QList<Track>> loaded;
                          try {
                              loaded = read.result();
                          } catch (...) {
                          }
                          // A cancelled prefetch still stores what it read, unless the library changed meanwhile.
                          if (loaded && !loaded->isEmpty() && epoch == m_albumTracksCacheEpoch) {
                              storeExpandedAlbumTracksCache(key, *loaded);
                              AlbumGridLiveDebug::log(u"playback.prefetchDone",
                                                      [&] { return LiveDebugEvents::prefetchDone(loaded->size(), artist, album); });
                          }
                          const auto entry = expandedAlbumTracksPrefetchTasks.constFind(key);
                          if (entry != expandedAlbumTracksPrefetchTasks.cend() && entry->cancel == cancel)
                              expandedAlbumTracksPrefetchTasks.erase(entry);
                          for (const auto& joiner : std::exchange(*joiners, {}))
                              joiner(loaded);
                          return loaded.value_or(QList<Track>{});
                      });
    expandedAlbumTracksPrefetchTasks.insert(key, task);
}

void LibraryModel::cancelExpandedAlbumTracksPrefetchTasks(const std::optional<QString>& keeping)
{
    std::optional<AlbumTracksPrefetch> kept;
    if (keeping)
        if (const auto entry = expandedAlbumTracksPrefetchTasks.constFind(*keeping); entry != expandedAlbumTracksPrefetchTasks.cend())
            kept = *entry;
    for (auto it = expandedAlbumTracksPrefetchTasks.cbegin(); it != expandedAlbumTracksPrefetchTasks.cend(); ++it)
        if (!kept || it.key() != *keeping)
            it->cancel.cancel();
    expandedAlbumTracksPrefetchTasks.clear();
    if (kept)
        expandedAlbumTracksPrefetchTasks.insert(*keeping, *kept);
}

void LibraryModel::ensureExpandedAlbumTracksLoadWorker()
{
    if (expandedAlbumTracksLoadTask)
        return;
    const CancelToken task;
    expandedAlbumTracksLoadTask = task;
    QMetaObject::invokeMethod(this, [this, task] { runExpandedAlbumTracksLoadStep(task); }, Qt::QueuedConnection);
}

void LibraryModel::runExpandedAlbumTracksLoadStep(const CancelToken& task)
{
    while (!task.isCancelled()) {
        if (!pendingExpandedAlbumTracksLoad)
            break;
        const ExpandedAlbumTracksLoadRequest request = *std::exchange(pendingExpandedAlbumTracksLoad, std::nullopt);
        if (request.generation != albumsExpandedTracksLoadGeneration || !repository())
            continue;

        const quint64 epoch = m_albumTracksCacheEpoch;
        SupportWatch::end(std::exchange(expandLoadTracksWatch, 0));
        expandLoadTracksWatch = SupportWatch::begin(QStringLiteral("expand.loadTracks"),
                                                    [&] { return LiveDebugEvents::albumDetail(request.album.artist, request.album.album); });
        landWhenFinished(readAlbumTracksDetached(request.album, std::nullopt), this,
            [this, task, request, epoch, watch = expandLoadTracksWatch](const AlbumTracksRead& read) {
                SupportWatch::end(watch);
                if (expandLoadTracksWatch == watch)
                    expandLoadTracksWatch = 0;
                if (task.isCancelled()) {
                    finishExpandedAlbumTracksLoadWorker(task);
                    return;
                }
                // A newer request, another generation or another open album: the result is stale.
                const bool stale = pendingExpandedAlbumTracksLoad || request.generation != albumsExpandedTracksLoadGeneration
                    || albumsExpanded != request.album;
                if (!stale) {
                    if (request.closeWhenEmptied)
                        m_expandedAlbumFollowGeneration.reset();
                    if (read.error) {
                        AlbumGridLiveDebug::log(u"expand.tracksFailed", [&] {
                            return LiveDebugEvents::expandTracksFailed(request.album.artist, request.album.album, *read.error);
                        });
                        setLastError(read.error);
                        applyExpandedAlbumTracksPayload({}, false);
                        playAlbumWhenExpandedTracksLoad = false;
                        playWhenExpandedEngine.clear();
                    } else if (request.closeWhenEmptied && read.tracks.isEmpty()) {
                        collapseAlbumsExpansion(false);
                        setLastError(emptiedExpandedAlbumSentence(request.album));
                    } else {
                        // An empty album is cached too, so reopening it shows the empty panel at once.
                        if (epoch == m_albumTracksCacheEpoch)
                            storeExpandedAlbumTracksCache(request.albumKey, read.tracks);
                        applyExpandedAlbumTracksPayload(read.tracks, false);
                        AlbumGridLiveDebug::stamp(&AlbumGridLiveDebug::TimingStamps::lastTracksApplyUptime);
                        AlbumGridLiveDebug::log(u"expand.tracksLoaded", [&] {
                            return LiveDebugEvents::expandTracksLoaded(read.tracks.size(), request.album.artist, request.album.album);
                        });
                        maybePlayExpandedAlbumIfRequested(read.tracks);
                    }
                }
                runExpandedAlbumTracksLoadStep(task);
            });
        return;
    }
    finishExpandedAlbumTracksLoadWorker(task);
}

void LibraryModel::finishExpandedAlbumTracksLoadWorker(const CancelToken& task)
{
    // A cancelled worker's slot may already belong to its successor.
    if (expandedAlbumTracksLoadTask != task)
        return;
    expandedAlbumTracksLoadTask.reset();
    if (pendingExpandedAlbumTracksLoad)
        ensureExpandedAlbumTracksLoadWorker();
}

void LibraryModel::cancelExpandedAlbumTracksLoad()
{
    pendingExpandedAlbumTracksLoad.reset();
    if (expandedAlbumTracksLoadTask)
        expandedAlbumTracksLoadTask->cancel();
    expandedAlbumTracksLoadTask.reset();
}

void LibraryModel::applyExpandedAlbumTracksPayload(const QList<Track>& tracks, bool loading)
{
    setAlbumsExpandedTracks(tracks);
    setAlbumsExpandedTracksLoading(loading);
    // The panel shows what arrived for the album it shows (a pending cross-row swap is replaced).
    if (const auto expansion = albumGridExpansionPanelState.expansion())
        albumGridExpansionPanelState.apply(expansion, tracks, loading, false);
}

bool LibraryModel::commitChangesAlbumTracks(const QSet<QString>& tables)
{
    // A listen writes its play_events row and the track's count in one commit, and touches nothing
    // else. A played track's removal also takes its play_events rows, but never those two alone: the
    // search index of the removed row goes with it.
    static const QSet<QString> listen{QStringLiteral("play_events"), QStringLiteral("tracks")};
    if (tables == listen)
        return false;
    return tables.contains(QStringLiteral("tracks")) || tables.contains(QStringLiteral("library_folders"));
}

void LibraryModel::invalidateExpandedAlbumTracks()
{
    ++m_albumTracksCacheEpoch;
    expandedAlbumTracksCache.clear();
    expandedAlbumTracksCacheOrder.clear();
    cancelExpandedAlbumTracksPrefetchTasks();
    const bool panelWaiting = pendingExpandedAlbumTracksLoad || expandedAlbumTracksLoadTask;
    cancelExpandedAlbumTracksLoad();
    // A panel still waiting for its tracks would wait forever: read them again, from the new state.
    if (panelWaiting && albumsExpanded && albumsExpandedTracksLoading()) {
        pendingExpandedAlbumTracksLoad =
            ExpandedAlbumTracksLoadRequest{*albumsExpanded, albumsExpanded->storageKey(), albumsExpandedTracksLoadGeneration};
        ensureExpandedAlbumTracksLoadWorker();
    }
}

void LibraryModel::observeDatabaseCommits()
{
    const std::shared_ptr<DatabasePool> pool = db() ? db()->dbWriter : nullptr;
    if (pool == m_observedPool)
        return;
    if (m_observedPool)
        m_observedPool->removeCommitObserver(m_commitObserver);
    m_observedPool = pool;
    m_commitObserver = 0;
    invalidateExpandedAlbumTracks(); // lists of another library
    m_trackArtworkKeys.clear();      // and its track ids
    forgetTrackArtworkKeys();
    if (!pool)
        return;
    // Commits come from any thread (the indexer's among them); the model is touched only on its own.
    const QPointer<LibraryModel> model(this);
    m_commitObserver = pool->addCommitObserver([model](const QSet<QString>& tables) {
        if (!commitChangesAlbumTracks(tables))
            return;
        // A track's browse album may have moved too: its artwork key is read again.
        const auto invalidate = [model] {
            if (!model)
                return;
            model->invalidateExpandedAlbumTracks();
            model->forgetTrackArtworkKeys();
        };
        QCoreApplication* app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread()) {
            invalidate();
            return;
        }
        if (app)
            QMetaObject::invokeMethod(app, invalidate, Qt::QueuedConnection);
    });
}

} // namespace kavro
