// The genre list's album tracks: a cache by album key, fetches joined per album and admitted eight
// at a time by the gate, the prewarm a block starts when it comes on screen, and the column warm-up
// after a genre's albums show. Results carry the track generation they began under; a reset (a new
// genre, a park, a clear) raises it, so older results are handed back but never cached.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/TrackListHelpers.h"
#include "KavroApp/Model/RunOnPool.h"

#include "LibraryCore/Support/BackgroundThreadPriority.h"
#include "LibraryCore/Support/FreedOffMainThread.h"
#include "LibraryCore/Support/MainThreadContext.h"

#include <QLoggingCategory>
#include <QPointer>

namespace kavro {

namespace {

Q_LOGGING_CATEGORY(lcGenreListTracks, "kavro.genreBrowse")

using TracksPromise = std::shared_ptr<QPromise<QList<Track>>>;

QFuture<QList<Track>> readyTracks(const QList<Track>& tracks)
{
    QPromise<QList<Track>> promise;
    promise.start();
    promise.addResult(tracks);
    promise.finish();
    return promise.future();
}

// Leading albums a warm-up fetches: all of a genre of at most 64, else the first 40.
constexpr qsizetype kWarmupSmallGenre = 64;
constexpr qsizetype kWarmupLeading = 40;

} // namespace

std::optional<QList<Track>> LibraryModel::instantGenreListAlbumTracks(const AlbumSummary& album) const
{
    if (const auto cached = genreListAlbumTracksCache.constFind(album.albumKey); cached != genreListAlbumTracksCache.cend())
        return *cached;
    // The expansion cache holds whole albums; a folder-narrowed Library view must not show them.
    if (navigation.section() == Section::library && selectedLibraryFolderId())
        return std::nullopt;
    if (const auto expanded = expandedAlbumTracksCache.constFind(album.albumKey);
        expanded != expandedAlbumTracksCache.cend() && !expanded->isEmpty())
        return *expanded;
    return std::nullopt;
}

QFuture<QList<Track>> LibraryModel::fetchGenreListAlbumTracks(const AlbumSummary& album)
{
    if (const auto cached = genreListAlbumTracksCache.constFind(album.albumKey); cached != genreListAlbumTracksCache.cend())
        return readyTracks(*cached);
    if (!repository())
        return readyTracks({});
    const TracksPromise promise = std::make_shared<QPromise<QList<Track>>>();
    promise->start();
    if (const auto running = genreListAlbumTracksTasks.constFind(album.albumKey); running != genreListAlbumTracksTasks.cend()) {
        (*running)->waiters.append(promise);
        return promise->future();
    }
    const auto fetch = std::make_shared<GenreListTrackFetch>();
    fetch->waiters.append(promise);
    genreListAlbumTracksTasks.insert(album.albumKey, fetch);
    ++m_genreListTrackFetchCount;
    const quint64 generation = genreListTracksLoadGeneration;
    const QPointer<LibraryModel> self(this);
    m_genreListTrackFetchGate.acquire([self, album, generation, fetch] {
        if (self) {
            self->startGenreListAlbumTracksRead(album, generation, fetch);
            return;
        }
        for (const TracksPromise& waiter : std::as_const(fetch->waiters))
            waiter->finish();
    });
    return promise->future();
}

void LibraryModel::startGenreListAlbumTracksRead(const AlbumSummary& album, quint64 generation,
                                                 const std::shared_ptr<GenreListTrackFetch>& fetch)
{
    const QPointer<LibraryModel> self(this);
    // A cancelled fetch finishes its futures without a result.
    const auto finish = [self, album, fetch](const std::optional<QList<Track>>& tracks) {
        if (self) {
            const auto entry = self->genreListAlbumTracksTasks.constFind(album.albumKey);
            if (entry != self->genreListAlbumTracksTasks.cend() && *entry == fetch)
                self->genreListAlbumTracksTasks.erase(entry);
        }
        for (const TracksPromise& waiter : std::as_const(fetch->waiters)) {
            if (tracks)
                waiter->addResult(*tracks);
            waiter->finish();
        }
        fetch->waiters.clear();
        // The slot frees after the results are handed on, so the next read starts behind them.
        if (self)
            self->m_genreListTrackFetchGate.release();
    };
    const CancelToken cancel = fetch->cancel;
    // A fetch cancelled while it waited in line reads nothing.
    if (cancel.isCancelled()) {
        finish(std::nullopt);
        return;
    }
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo) {
        finish(QList<Track>{});
        return;
    }
    const std::optional<qint64> folderId = albumPlaybackFolderScope();
    const AlbumTracksReader reader = m_albumTracksReader;
    const ArtworkKey key = ArtworkKey::from(album);
    runOnPoolThenLand(m_genreListTracksPool, mainThreadContext(),
              [repo, reader, key, folderId, cancel]() -> QList<Track> {
                  // Reads behind what is on screen: on a busy machine the window's turns come first.
                  lowerCurrentThreadPriority();
                  if (cancel.isCancelled())
                      return {};
                  try {
                      return reader ? reader(*repo, key, folderId) : repo->tracksForAlbumArtist(key, folderId);
                  } catch (const std::exception& error) {
                      qCDebug(lcGenreListTracks) << "albumTracks.readFailed" << error.what();
                      return {};
                  }
              },
        [self, album, generation, cancel, finish](const QList<Track>& read) {
            if (!self || cancel.isCancelled()) {
                finish(std::nullopt);
                return;
            }
            const QList<Track> tracks = self->filterTracksToSelectedLibraryFolderIfNeeded(read);
            if (generation == self->genreListTracksLoadGeneration)
                self->storeGenreListAlbumTracks(album.albumKey, tracks);
            finish(tracks);
        });
}

void LibraryModel::storeGenreListAlbumTracks(const QString& albumKey, const QList<Track>& tracks)
{
    if (!genreListAlbumTracksCache.contains(albumKey))
        while (genreListAlbumTracksCache.size() >= kGenreListAlbumTracksCacheLimit)
            genreListAlbumTracksCache.erase(genreListAlbumTracksCache.begin());
    genreListAlbumTracksCache.insert(albumKey, tracks);
    // Folder-narrowed lists stay out of the shared cache, which holds whole albums.
    if (!albumPlaybackFolderScope() && !tracks.isEmpty())
        storeExpandedAlbumTracksCache(albumKey, tracks);
    Q_EMIT genreListAlbumTracksStored(albumKey);
}

void LibraryModel::scheduleGenreListAlbumPrewarm(const AlbumSummary& album)
{
    if (!instantGenreListAlbumTracks(album) && album.trackCount > 0)
        fetchGenreListAlbumTracks(album); // fills the cache; the result is not needed here
    prewarmBrowseArtwork({album}, true, 1);
}

void LibraryModel::scheduleGenreListColumnWarmup(const QList<AlbumSummary>& albums)
{
    if (genreListWarmupTask)
        genreListWarmupTask->cancel();
    const CancelToken task;
    genreListWarmupTask = task;
    const bool large = albums.size() > kWarmupSmallGenre;
    const QList<AlbumSummary> leading = large ? albums.first(kWarmupLeading) : albums;
    prewarmBrowseArtwork(leading, true, 6);
    if (leading.isEmpty())
        return;
    // One query for the whole genre's tracks; a large genre also fetches its leading albums one by
    // one beside it, so the first screen fills without waiting for the whole genre.
    // After the turn that shows the albums, so their first frame does not wait on it.
    if (const std::optional<QString> genre = genreListSelection()) {
        const QPointer<LibraryModel> self(this);
        const QString name = *genre;
        m_scheduler.post(
            [self, task, name, albums] {
                if (self && !task.isCancelled())
                    self->warmGenreListTracksCache(name, albums);
            },
            0.1, this);
    }
    if (!large)
        return;
    const quint64 generation = genreListTracksLoadGeneration;
    // Eight in progress at a time, the next one started as one finishes, in list order; the gate
    // then keeps the blocks' own fetches in line behind the ones already asked for.
    struct Progress {
        QList<AlbumSummary> albums;
        qsizetype next = 0;
        qsizetype running = 0;
    };
    const auto progress = std::make_shared<Progress>(Progress{leading});
    const QPointer<LibraryModel> self(this);
    const auto step = std::make_shared<std::function<void()>>();
    *step = [self, progress, task, generation, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        if (!self || task.isCancelled() || generation != self->genreListTracksLoadGeneration)
            return;
        while (progress->running < GenreListTrackFetchGate::kMaxConcurrent && progress->next < progress->albums.size()) {
            const AlbumSummary album = progress->albums.at(progress->next++);
            if (self->instantGenreListAlbumTracks(album) || album.trackCount <= 0)
                continue;
            ++progress->running;
            landWhenFinished(self->fetchGenreListAlbumTracks(album), mainThreadContext(), [progress, weakStep](QFuture<QList<Track>>) {
                --progress->running;
                if (const auto next = weakStep.lock())
                    (*next)();
            });
        }
        if (progress->running == 0 && progress->next >= progress->albums.size()) {
            if (self->genreListWarmupTask && *self->genreListWarmupTask == task)
                self->genreListWarmupTask.reset();
            self->setGenreListTracksCacheRevision(self->genreListTracksCacheRevision() + 1);
        }
    };
    // The model holds the newest warm-up's step; the fetches call back through weak pointers, so a
    // newer warm-up (or the model going) ends an older one.
    m_genreListWarmupStep = step;
    QMetaObject::invokeMethod(
        this, [weak = std::weak_ptr<std::function<void()>>(step)] {
            if (const auto run = weak.lock())
                (*run)();
        },
        Qt::QueuedConnection);
}

void LibraryModel::warmGenreListTracksCache(const QString& genre, const QList<AlbumSummary>& albums)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo)
        return;
    const quint64 generation = genreListTracksLoadGeneration;
    const QPointer<LibraryModel> self(this);
    // Its own thread below the window's: a large genre's read and grouping take a second or more
    // of CPU at start-up, while the first screen paints.
    runOnPoolThenLand(m_genreListWarmPool, mainThreadContext(),
              [repo, genre, albums]() -> std::shared_ptr<const GenreListTrackGroups> {
                  lowerCurrentThreadPriority();
                  // On the worker: a large genre's key set took the main thread tens of milliseconds.
                  QSet<QString> keys;
                  keys.reserve(albums.size());
                  for (const AlbumSummary& album : albums)
                      keys.insert(album.albumKey);
                  QList<Track> tracks;
                  QHash<qint64, ArtworkKey> identities;
                  try {
                      tracks = repo->tracksForGenre(genre);
                  } catch (const std::exception&) {
                      return std::make_shared<const GenreListTrackGroups>();
                  }
                  QList<qint64> ids;
                  ids.reserve(tracks.size());
                  for (const Track& track : std::as_const(tracks))
                      ids.append(track.id);
                  try {
                      identities = repo->artworkBrowseAlbumIdentityByTrackId(ids);
                  } catch (const std::exception&) {
                      identities.clear();
                  }
                  QHash<QString, QList<Track>> groups;
                  for (const Track& track : std::as_const(tracks)) {
                      const auto identity = identities.constFind(track.id);
                      const QString key = identity != identities.cend() ? identity->storageKey()
                                                                        : ArtworkKey::storageKey(track.artist, track.album);
                      if (keys.contains(key))
                          groups[key].append(track);
                  }
                  // Disc (a missing one counts as 0), then number, then title as people read it.
                  GenreListTrackGroups ordered;
                  ordered.reserve(groups.size());
                  for (auto it = groups.begin(); it != groups.end(); ++it) {
                      TrackListHelpers::sortInAlbumOrder(it.value(), 0);
                      ordered.append({it.key(), std::move(it.value())});
                  }
                  // The main thread stores them a stride at a time and drops them after the last:
                  // a large genre's tracks beyond the caches took it some 70 ms to free.
                  return sharedFreedOffMainThread(std::move(ordered));
              },
        [self, genre, generation](const std::shared_ptr<const GenreListTrackGroups>& groups) {
            if (self)
                self->storeGenreListTracksWarm(genre, generation, groups, 0);
        });
}

void LibraryModel::storeGenreListTracksWarm(const QString& genre, quint64 generation,
                                            const std::shared_ptr<const GenreListTrackGroups>& groups, qsizetype from)
{
    if (generation != genreListTracksLoadGeneration || genreListSelection() != genre)
        return;
    const qsizetype end = std::min(groups->size(), from + kGenreListWarmStoreStride);
    for (qsizetype i = from; i < end; ++i)
        storeGenreListAlbumTracks(groups->at(i).first, filterTracksToSelectedLibraryFolderIfNeeded(groups->at(i).second));
    if (end < groups->size()) {
        const QPointer<LibraryModel> self(this);
        m_scheduler.post(
            [self, genre, generation, groups, end] {
                if (self)
                    self->storeGenreListTracksWarm(genre, generation, groups, end);
            },
            0, this);
        return;
    }
    setGenreListTracksCacheRevision(genreListTracksCacheRevision() + 1);
}

} // namespace kavro
