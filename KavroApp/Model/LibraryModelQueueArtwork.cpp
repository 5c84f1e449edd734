// Warming the album artwork of the up-next queue: one target per album, tried on the model's queue
// artwork pool; the revision is bumped back on the main thread when anything new was cached.
#include "KavroApp/Model/LibraryModel.h"

#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Repository/LibraryRepository.h"

#include <QDir>
#include <QPointer>
#include <QPromise>
#include <QSet>

namespace kavro {

namespace {

struct WarmTarget {
    ArtworkKey key;
    QString preferredPath;
};

} // namespace

QFuture<void> LibraryModel::prewarmArtworkForQueueTracks(const QList<Track>& tracks)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    const std::shared_ptr<ArtworkCache> cache = artworkCache();
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!cache || !repo || tracks.isEmpty()) {
        promise->finish();
        return future;
    }
    QPointer<LibraryModel> model(this);
    m_queueArtworkPool.start([promise, cache, repo, tracks, model] {
        // Each album under the key its artwork is stored by (a compilation's headliner), as the
        // queue's thumbnails look it up.
        const QHash<qint64, ArtworkKey> keys = browseAlignedArtworkKeys(repo.get(), tracks);
        QList<WarmTarget> targets;
        QSet<QString> seen;
        for (const Track& track : tracks) {
            ArtworkKey key = keys.value(track.id, ArtworkKey{track.artist, track.album});
            if (!seen.contains(key.storageKey())) {
                seen.insert(key.storageKey());
                targets.append({std::move(key), track.path});
            }
        }
        bool newlyCached = false;
        for (const WarmTarget& target : targets) {
            if (promise->isCanceled())
                break;
            const QString storageKey = target.key.storageKey();
            if (cache->cachedArtworkImageIfReady(storageKey))
                continue;
            const bool wasOnDisk = cache->cachedArtworkFilePath(storageKey).has_value();
            QStringList candidates;
            auto offer = [&candidates](const QString& path) {
                const QString standard = QDir::cleanPath(path);
                if (!path.isEmpty() && !candidates.contains(standard) && candidates.size() < ArtworkCache::artworkWarmMaxPathsPerAlbum)
                    candidates.append(standard);
            };
            offer(target.preferredPath);
            QStringList albumPaths;
            try {
                albumPaths = repo->sortedPathsForAlbumArtwork(target.key);
            } catch (const std::exception&) {
                albumPaths.clear(); // an unreadable album offers only the track's own file
            }
            for (qsizetype i = 0; i < std::min<qsizetype>(albumPaths.size(), ArtworkCache::artworkWarmMaxPathsPerAlbum); ++i)
                offer(albumPaths.at(i));
            for (const QString& path : std::as_const(candidates)) {
                if (cache->ensureCached(target.key, path, ArtworkCachePerfHooks::kSourceWarm)) {
                    cache->cachedArtworkImage(storageKey);
                    newlyCached = newlyCached || !wasOnDisk;
                    break;
                }
            }
        }
        if (newlyCached) {
            QMetaObject::invokeMethod(model.data(), [model, promise] {
                if (model)
                    model->indexing.bumpArtworkRevision();
                promise->finish();
            }, Qt::QueuedConnection);
            return;
        }
        promise->finish();
    });
    return future;
}

} // namespace kavro
