// Turning albums into the tracks the play actions hand to the engine: cache, running prefetch or
// database, limited to the folder the Library section shows, one copy per song position.
#include "KavroApp/Model/LibraryModel.h"

#include "KavroApp/Model/RunOnPool.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/LiveDebugEvents.h"
#include "LibraryCore/Browse/TrackAlbumVariantGrouping.h"
#include "LibraryCore/Support/MainThreadContext.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QElapsedTimer>
#include <QPromise>


namespace kavro {

namespace {

using TracksPromise = std::shared_ptr<QPromise<QList<Track>>>;

// Held in a shared pointer because a QPromise can only be moved, while the continuations that
// share it need copies. Started here, before a result is added; if the last holder drops it
// undelivered, the future ends cancelled instead of with a list.
TracksPromise startedPromise()
{
    auto promise = std::make_shared<QPromise<QList<Track>>>();
    promise->start();
    return promise;
}

// The whole list goes in as a single result, and finishing closes the promise, so each promise is
// delivered once.
void deliver(const TracksPromise& promise, QList<Track> tracks)
{
    promise->addResult(std::move(tracks));
    promise->finish();
}

// One track per song position of one album's tracks (pure; any thread).
QList<Track> mergedPlaybackTracks(const QList<Track>& tracks, const QString& albumKey,
                                  const TrackPlaybackVariantResolver::OverrideTable& overrides,
                                  TrackPlaybackVariantPolicy policy)
{
    if (tracks.size() < 2)
        return tracks;
    return TrackPlaybackVariantResolver::playbackQueue(TrackAlbumVariantGrouping::slots(tracks), albumKey, overrides, policy);
}

// Elapsed time for log lines, with one decimal: 1,234,567 ns gives "1.2".
QString milliseconds(const QElapsedTimer& timer)
{
    return QString::number(double(timer.nsecsElapsed()) / 1e6, 'f', 1);
}

} // namespace

// Empty outside the Library section even when a folder is selected there, so playback started
// elsewhere covers the whole album.
std::optional<qint64> LibraryModel::albumPlaybackFolderScope() const
{
    return navigation.section() == Section::library ? selectedLibraryFolderId() : std::nullopt;
}

QList<Track> LibraryModel::filterTracksToSelectedLibraryFolderIfNeeded(const QList<Track>& tracks) const
{
    // Read at each call, so a list that lands after a wait is narrowed by the scope in force then.
    const std::optional<qint64> folderId = albumPlaybackFolderScope();
    if (!folderId)
        return tracks;
    const auto folder = std::find_if(libraryFolders().cbegin(), libraryFolders().cend(),
                                     [&](const LibraryFolderRoot& f) { return f.id == *folderId; });
    if (folder == libraryFolders().cend())
        return tracks; // no path to narrow by; the folder query already did
    return filterTracks(tracks, folder->pathPrefix);
}

QList<Track> LibraryModel::mergedPlaybackTracksForAlbum(const QList<Track>& tracks, const QString& albumKey) const
{
    // Main-thread form of the merge: it reads the user's overrides and policy at the moment of the
    // call, and a list of one or none needs neither.
    if (tracks.size() < 2)
        return tracks;
    return mergedPlaybackTracks(tracks, albumKey, playbackFormatPreferences->overrides(),
                                playbackFormatPreferences->variantPolicy());
}

// With a folder scope the database answers directly; otherwise the cache is tried, then a running
// prefetch, then the database. The future gives one merged list, which is empty when the album has
// no tracks, the read fails or no repository is open.
QFuture<QList<Track>> LibraryModel::resolveTracksForAlbumPlayback(const ArtworkKey& albumId)
{
    // These refer into the argument, which may be gone when a read lands; the lambdas below
    // capture them by value and so keep their own copies.
    const QString& artist = albumId.artist;
    const QString& album = albumId.album;
    const QString albumKey = albumId.storageKey();
    const std::optional<qint64> folderId = albumPlaybackFolderScope();
    const TracksPromise promise = startedPromise();
    QFuture<QList<Track>> result = promise->future();

    // The database read, scoped to the folder when there is one; only unscoped lists are cached.
    const auto readDatabase = [this, promise, albumKey, albumId, artist, album, folderId] {
        // The detached read dereferences the repository on its worker, so a missing one has to be
        // answered here.
        if (!repository()) {
            deliver(promise, {});
            return;
        }
        QElapsedTimer timer;
        timer.start();
        // Taken before the read starts. If it is 4 now and a commit empties the cache and makes it
        // 5 during the read, the list is still played but not stored, so old rows do not return to
        // the cache.
        const quint64 epoch = m_albumTracksCacheEpoch;
        landWhenFinished(readAlbumTracksDetached(albumId, folderId), this, [=, this](const AlbumTracksRead& read) {
            const QList<Track> filtered = filterTracksToSelectedLibraryFolderIfNeeded(read.tracks);
            // Stored before merging, so a later change of format preference applies to the cached
            // list at its next play.
            if (!folderId && !filtered.isEmpty() && epoch == m_albumTracksCacheEpoch)
                storeExpandedAlbumTracksCache(albumKey, filtered);
            QList<Track> merged = mergedPlaybackTracksForAlbum(filtered, albumKey);
            AlbumGridLiveDebug::log(u"playback.albumTracks", [&] {
                return QStringLiteral("source=dbAsync loadMs=") + milliseconds(timer) + QStringLiteral(" count=%1 raw=%2 ").arg(merged.size()).arg(filtered.size())
                    + LiveDebugEvents::albumDetail(artist, album);
            });
            deliver(promise, std::move(merged));
        });
    };

    // Cached lists and prefetches are read without a folder, so a scoped request passes both by.
    if (folderId) {
        readDatabase();
        return result;
    }

    // The panel's loader also caches empty lists; here such an entry counts as a miss and the
    // album is read again.
    if (const auto cached = expandedAlbumTracksCache.constFind(albumKey);
        cached != expandedAlbumTracksCache.cend() && !cached->isEmpty()) {
        AlbumGridLiveDebug::log(u"playback.albumTracks", [&] {
            return QStringLiteral("source=cache count=%1 ").arg(cached->size()) + LiveDebugEvents::albumDetail(artist, album);
        });
        deliver(promise, mergedPlaybackTracksForAlbum(*cached, albumKey));
        return result;
    }

    if (const auto prefetch = expandedAlbumTracksPrefetchTasks.constFind(albumKey);
        prefetch != expandedAlbumTracksPrefetchTasks.cend()) {
        QElapsedTimer timer;
        timer.start();
        // Joined, not duplicated: the prefetch's own read answers, and it stays registered.
        prefetch->joiners->append([=, this](const std::optional<QList<Track>>& raw) {
            // The prefetch calls its joiners even when it was cancelled or failed. With nothing
            // usable in hand, this request makes its own read, so the promise is still answered.
            const QList<Track> filtered = raw ? filterTracksToSelectedLibraryFolderIfNeeded(*raw) : QList<Track>{};
            if (filtered.isEmpty()) {
                readDatabase();
                return;
            }
            QList<Track> merged = mergedPlaybackTracksForAlbum(filtered, albumKey);
            AlbumGridLiveDebug::log(u"playback.albumTracks", [&] {
                return QStringLiteral("source=prefetch waitMs=") + milliseconds(timer) + QStringLiteral(" count=%1 raw=%2 ").arg(merged.size()).arg(filtered.size())
                    + LiveDebugEvents::albumDetail(artist, album);
            });
            deliver(promise, std::move(merged));
        });
        return result;
    }

    readDatabase();
    return result;
}

// Joins the albums' merged lists in the order given. One shared step function takes either a batch
// of cached albums or a single album, and its landing calls the step again until the albums run
// out or the limit is reached.
QFuture<QList<Track>> LibraryModel::resolveTracksForAlbumsPlayback(const QList<AlbumSummary>& albums,
                                                                   std::optional<qsizetype> limit)
{
    struct Run {
        QList<AlbumSummary> albums;
        qsizetype next = 0;
        QList<Track> tracks;
        TracksPromise promise;
        std::optional<qsizetype> limit;
    };
    auto run = std::make_shared<Run>(Run{albums, 0, {}, startedPromise(), limit});
    qint64 expected = 0;
    // Only sizes the reservation. Counts of 10, -1 and 12 add up to 22, and a limit of 15 reserves
    // 15.
    for (const AlbumSummary& album : albums)
        expected += std::max<qint64>(0, album.trackCount);
    run->tracks.reserve(limit ? std::min<qint64>(expected, *limit) : expected);

    // One album after another, never in parallel; with a limit, no album more than it needs.
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, run, weakStep = std::weak_ptr(step)] {
        // Checked before each step, so a limit of 0 delivers an empty list without a read. One
        // album or cached batch can pass the limit: 95 tracks plus 12 make 107, cut to 100 for a
        // limit of 100.
        const bool full = run->limit && run->tracks.size() >= *run->limit;
        if (run->next >= run->albums.size() || full) {
            if (run->limit && run->tracks.size() > *run->limit)
                run->tracks.resize(*run->limit);
            deliver(run->promise, std::move(run->tracks));
            return;
        }
        // The albums the cache holds next, merged together on a worker: resolved here, a few dozen
        // of them held the main thread for longer than a frame.
        QList<std::pair<QString, QList<Track>>> cached;
        if (!albumPlaybackFolderScope()) {
            // Stops at the first album without a usable entry, which keeps the order. With A, B
            // and D cached but not C, one step takes A and B, the next C, the next D.
            for (; run->next < run->albums.size(); ++run->next) {
                const AlbumSummary& album = run->albums[run->next];
                const QString albumKey = ArtworkKey::from(album).storageKey();
                const auto found = expandedAlbumTracksCache.constFind(albumKey);
                if (found == expandedAlbumTracksCache.cend() || found->isEmpty())
                    break;
                cached.append({albumKey, *found});
            }
        }
        if (!cached.isEmpty()) {
            // This landing runs in the main thread's context, not the model's, so it can arrive
            // after the model is gone; the step must not run then.
            const QPointer<LibraryModel> self(this);
            // Overrides and policy are copied here on the main thread, so the worker never reads
            // the preferences object.
            runOnPoolThenLand(m_albumTracksPool, mainThreadContext(),
                      [cached, overrides = playbackFormatPreferences->overrides(),
                       policy = playbackFormatPreferences->variantPolicy()] {
                          QList<Track> merged;
                          for (const auto& [albumKey, tracks] : cached)
                              merged.append(mergedPlaybackTracks(tracks, albumKey, overrides, policy));
                          return merged;
                      },
                [self, run, again = weakStep.lock()](const QList<Track>& merged) {
                    if (!self)
                        return;
                    run->tracks.append(merged);
                    if (again)
                        (*again)();
                });
            return;
        }
        // An album is surely left here: the end was checked above, and an empty batch means the
        // loop did not advance. Moving on before the read means each step makes progress.
        const AlbumSummary& album = run->albums[run->next++];
        // Each album's continuation holds the chain until the next one takes it over. (A
        // continuation on the result would not: a future keeps one, and the caller's replaces it.)
        landWhenFinished(resolveTracksForAlbumPlayback(ArtworkKey::from(album)), this, [run, again = weakStep.lock()](const QList<Track>& tracks) {
            run->tracks.append(tracks);
            if (again)
                (*again)();
        });
    };
    // Taken before the first step, which may deliver at once and move the tracks out.
    QFuture<QList<Track>> result = run->promise->future();
    (*step)();
    return result;
}

// Carries out a play request made before the album's tracks were there. An empty list leaves the
// request standing.
void LibraryModel::maybePlayExpandedAlbumIfRequested(const QList<Track>& tracks)
{
    if (!playAlbumWhenExpandedTracksLoad || !playWhenExpandedEngine || tracks.isEmpty())
        return;
    // Copied before the member is cleared. Clearing both members now makes the request good for
    // one start, even if tracks arrive again before the queued call runs.
    const QPointer<PlaybackEngine> engine = playWhenExpandedEngine;
    playAlbumWhenExpandedTracksLoad = false;
    playWhenExpandedEngine.clear();
    AlbumGridLiveDebug::log(u"expand.playScheduled", [&] { return LiveDebugEvents::expandTracksCount(tracks.size()); });

    // A start still waiting in the event queue gives way to this one: its token is cancelled, and
    // it returns without playing.
    if (expandPlayDeliveryTask)
        expandPlayDeliveryTask->cancel();
    const CancelToken task;
    expandPlayDeliveryTask = task;
    // Queued so that the caller finishes its own work first; with the model as context, the call
    // is dropped if the model is destroyed.
    QMetaObject::invokeMethod(
        this,
        [this, task, engine, tracks] {
            if (task.isCancelled() || !engine)
                return;
            // Empties the slot only while it holds this call's token, so a later start stays
            // cancellable.
            if (expandPlayDeliveryTask == task)
                expandPlayDeliveryTask.reset();
            AlbumGridLiveDebug::log(u"expand.playStart", [&] { return LiveDebugEvents::expandTracksCount(tracks.size()); });
            engine->playAlbumTracks(tracks, 0, true);
        },
        Qt::QueuedConnection);
}

} // namespace kavro
