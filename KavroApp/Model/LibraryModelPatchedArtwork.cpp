// Artwork after metadata patches and covers for tag writes: re-deriving the cached artwork of the
// albums patched tracks now belong to, and finding a JPEG for a file that is given tags. The file
// and image work runs on the patched-artwork thread, one album and one candidate at a time.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/RunOnPool.h"

#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Tags/ArtworkExtractor.h"
#include "LibraryCore/Tags/FileMetadataItemSource.h"

#include <QDir>
#include <QPointer>
#include <QPromise>

namespace kavro {

namespace {

// Counted after duplicates are removed, so each of these tries is a different path.
constexpr int kEmbedCandidateLimit = 32;
constexpr int kNeighbourAudioLimit = 32;
// In seconds, as the scheduler's post takes it.
constexpr double kDelayedWarmSeconds = 0.42;

// A list of files in which two paths naming the same file never both stand; the first form wins.
class DistinctPaths {
public:
    // Compares the cleaned form but keeps the path as given. Adding /m/x/../b.flac and then
    // /m/b.flac keeps only the first, since both clean to /m/b.flac. The comparison is on text
    // alone: symbolic links are not resolved. An empty path is refused.
    bool add(const QString& path)
    {
        if (path.isEmpty() || m_seen.contains(QDir::cleanPath(path)))
            return false;
        m_seen.insert(QDir::cleanPath(path));
        m_paths.append(path);
        return true;
    }
    const QStringList& paths() const { return m_paths; }

private:
    QStringList m_paths;
    QSet<QString> m_seen;
};

// Gathers the patched files of one album, so that the album is evicted and re-derived once however
// many of its tracks were patched.
struct PatchedAlbumBucket {
    ArtworkKey browseAlbum;
    DistinctPaths patchedPaths;
};

// A missing track and a failed read look the same to the caller: both give nullopt and the track
// is passed over.
std::optional<Track> fetchTrackIfPresent(LibraryRepository& repository, qint64 trackId)
{
    try {
        return repository.fetchTrack(trackId);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Evicts the album's cached cover, then tries `first` followed by the album's files in artwork
// order, at most the warm cap of them, until one gives a cover. Never fails: a failed read leaves
// fewer files to try.
void rederiveAlbumArtwork(ArtworkCache& cache, LibraryRepository& repo, const ArtworkKey& album, DistinctPaths first)
{
    try {
        cache.evictAlbum(album);
    } catch (const std::exception&) {
        // Extraction below overwrites what stayed.
    }
    try {
        for (const QString& path : repo.sortedPathsForAlbumArtwork(album))
            first.add(path);
    } catch (const std::exception&) {
        // Only the files given are tried.
    }
    // The given files come first and use up places under the cap. If they alone fill it, none of
    // the album's other files is tried.
    const QStringList& candidates = first.paths();
    for (qsizetype i = 0; i < std::min<qsizetype>(candidates.size(), ArtworkCache::artworkWarmMaxPathsPerAlbum); ++i)
        if (cache.ensureCached(album, candidates.at(i), ArtworkCachePerfHooks::kSourceWarm))
            break;
}

// Finishes the promise on the main thread after `onMain` ran there, or at once when the model is gone.
template<typename Promise, typename OnMain>
void finishOnMain(const QPointer<LibraryModel>& model, const std::shared_ptr<Promise>& promise, OnMain onMain)
{
    // The promise finishes after onMain, so code waiting on it sees the change. invokeMethod
    // returns false when the call could not be queued, and the promise is then finished right here
    // on the calling thread.
    if (!model || !QMetaObject::invokeMethod(model.data(), [model, promise, onMain] {
            if (model)
                onMain(*model);
            promise->finish();
        }, Qt::QueuedConnection))
        promise->finish();
}

} // namespace

// The single-track form of the batch lookup below. The fallback in value() matters for a track
// with an id of 0 or less, which the batch lookup may leave out.
ArtworkKey LibraryModel::browseAlignedArtworkKey(LibraryRepository* repository, const Track& track)
{
    return browseAlignedArtworkKeys(repository, {track}).value(track.id, ArtworkKey{track.artist, track.album});
}

// Maps each track id to the artist and album the library browses it under. Tracks the repository
// does not answer for get their own tags as the key. The repository may be null; then the tags are
// used for all of them.
QHash<qint64, ArtworkKey> LibraryModel::browseAlignedArtworkKeys(LibraryRepository* repository, const QList<Track>& tracks)
{
    QHash<qint64, ArtworkKey> identities;
    if (repository && !tracks.isEmpty()) {
        QList<qint64> ids;
        ids.reserve(tracks.size());
        for (const Track& track : tracks)
            ids.append(track.id);
        try {
            identities = repository->artworkBrowseAlbumIdentityByTrackId(ids);
        } catch (const std::exception&) {
            identities.clear(); // the tracks' own tags stand in
        }
    }
    // Tracks without a positive id are not filled in: several of them could share the id 0, and
    // one entry cannot stand for them all.
    for (const Track& track : tracks)
        if (track.id > 0 && !identities.contains(track.id))
            identities.insert(track.id, ArtworkKey{track.artist, track.album});
    return identities;
}

ArtworkKey LibraryModel::trackArtworkKey(const Track& track)
{
    if (const auto found = m_trackArtworkKeys.constFind(track.id); found != m_trackArtworkKeys.cend())
        return *found;
    if (track.id > 0 && repository()) {
        // Must be taken before the insert. Only the id that finds the set empty queues a read, so
        // fifty unknown rows asked for in one turn lead to one read of fifty ids.
        const bool first = m_trackArtworkKeysWanted.isEmpty();
        m_trackArtworkKeysWanted.insert(track.id);
        if (first)
            QMetaObject::invokeMethod(this, &LibraryModel::readWantedTrackArtworkKeys, Qt::QueuedConnection);
    }
    return ArtworkKey{track.artist, track.album};
}

void LibraryModel::readWantedTrackArtworkKeys()
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    QList<qint64> ids = m_trackArtworkKeysWanted.values();
    // Emptied before the read starts. An id asked for while the read runs then finds an empty set
    // and queues a read of its own.
    m_trackArtworkKeysWanted.clear();
    if (!repo || ids.isEmpty())
        return;
    const quint64 generation = m_trackArtworkKeysGeneration;
    runOnPoolThenLand(m_trackArtworkKeyPool, this,
        [repo, ids] {
            try {
                return repo->artworkBrowseAlbumIdentityByTrackId(ids);
            } catch (const std::exception&) {
                return QHash<qint64, ArtworkKey>(); // asked again on the next look
            }
        },
        [this, generation](const QHash<qint64, ArtworkKey>& keys) {
            // Drops keys read before the last forget. If the read began at generation 4 and
            // forgetTrackArtworkKeys has since made it 5, its answer may be out of date.
            if (generation == m_trackArtworkKeysGeneration)
                learnTrackArtworkKeys(keys);
        });
}

// Merges the keys and signals at most once, and only when a key is new or different. The empty
// hash of a failed read therefore causes no signal and removes nothing.
void LibraryModel::learnTrackArtworkKeys(const QHash<qint64, ArtworkKey>& keys)
{
    bool changed = false;
    for (auto it = keys.cbegin(); it != keys.cend(); ++it) {
        const auto known = m_trackArtworkKeys.constFind(it.key());
        if (known == m_trackArtworkKeys.cend() || !(*known == it.value())) {
            m_trackArtworkKeys.insert(it.key(), it.value());
            changed = true;
        }
    }
    if (changed)
        Q_EMIT trackArtworkKeysChanged();
}

void LibraryModel::forgetTrackArtworkKeys()
{
    ++m_trackArtworkKeysGeneration;
    // The known keys stay shown until they are read again: no cover flickers through a stand-in.
    const bool first = m_trackArtworkKeysWanted.isEmpty();
    // Every known id is asked for again in one go, and learnTrackArtworkKeys then replaces just
    // the keys that differ.
    for (auto it = m_trackArtworkKeys.cbegin(); it != m_trackArtworkKeys.cend(); ++it)
        m_trackArtworkKeysWanted.insert(it.key());
    // If ids were already waiting, a read is queued for them and will take these along.
    if (first && !m_trackArtworkKeysWanted.isEmpty())
        QMetaObject::invokeMethod(this, &LibraryModel::readWantedTrackArtworkKeys, Qt::QueuedConnection);
}

// Lists the files worth searching for a cover, nearest first: the track's own file, then the
// indexed files of its album, then audio files found near it. The two counts are taken before
// duplicates are removed, so their sum can exceed the number of paths.
LibraryModel::ArtworkHarvestCandidates LibraryModel::artworkHarvestCandidatePaths(LibraryRepository& repository,
                                                                                 const Track& track)
{
    ArtworkHarvestCandidates result;
    DistinctPaths paths;
    paths.add(QDir::cleanPath(track.path));
    const ArtworkKey album = browseAlignedArtworkKey(&repository, track);
    try {
        const QStringList indexed = repository.allIndexedTrackPathsForBrowseAlbum(album);
        result.indexedAlbumPathsRawCount = int(indexed.size());
        for (const QString& path : indexed)
            paths.add(path);
    } catch (const std::exception&) {
        // The album's other files add nothing.
    }
    const QStringList neighbours = LibraryRepository::nearbyAudioPathsForCoverHarvest(track.path, kNeighbourAudioLimit);
    result.folderNeighborAudioCount = int(neighbours.size());
    for (const QString& path : neighbours)
        paths.add(path);
    result.paths = paths.paths();
    return result;
}

// Works out on the artwork thread which albums the patched tracks belong to now, then re-derives
// each of them once. Twelve patched tracks spread over two albums make two buckets and two passes.
// The future finishes on the main thread after the artwork revision was raised, or at once, with
// no new revision, when there is nothing to do.
QFuture<void> LibraryModel::warmArtworkCachesForPatchedTrackIds(const QSet<qint64>& trackIds)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    const std::shared_ptr<ArtworkCache> cache = artworkCache();
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!cache || !repo || trackIds.isEmpty()) {
        promise->finish();
        return future;
    }
    const QPointer<LibraryModel> model(this);
    m_patchedArtworkPool.start([promise, cache, repo, trackIds, model] {
        QHash<qint64, ArtworkKey> identities;
        try {
            identities = repo->artworkBrowseAlbumIdentityByTrackId(trackIds.values());
        } catch (const std::exception&) {
            identities.clear(); // every track falls back to its own tags
        }
        QHash<QString, PatchedAlbumBucket> buckets;
        QStringList bucketOrder;
        // A track that cannot be read is skipped, so its album is left out unless another patched
        // track belongs to it.
        for (const qint64 id : trackIds) {
            const std::optional<Track> track = fetchTrackIfPresent(*repo, id);
            if (!track)
                continue;
            // An id without a browse identity is filed under the tags just read from its row.
            const ArtworkKey album = identities.value(id, ArtworkKey{track->artist, track->album});
            const QString key = album.storageKey();
            auto bucket = buckets.find(key);
            if (bucket == buckets.end()) {
                bucket = buckets.insert(key, PatchedAlbumBucket{album, {}});
                bucketOrder.append(key);
            }
            bucket->patchedPaths.add(track->path);
        }
        for (const QString& key : std::as_const(bucketOrder)) {
            PatchedAlbumBucket& bucket = buckets[key];
            // The bucket's paths are moved out, which is fine because each key is visited once.
            rederiveAlbumArtwork(*cache, *repo, bucket.browseAlbum, std::move(bucket.patchedPaths));
        }
        // Once per call, also when no album got a picture: the views reload what they show.
        finishOnMain(model, promise, [](LibraryModel& m) { m.indexing.bumpArtworkRevision(); });
    });
    return future;
}

// Like the warm for patched tracks, but for an album known by name. The track ids decide which
// albums are re-derived, and there may be several; the given artist and album are used only when
// the ids lead to none.
QFuture<void> LibraryModel::warmArtworkCacheForAlbum(const QString& artist, const QString& album, const QList<qint64>& trackIds)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    const std::shared_ptr<ArtworkCache> cache = artworkCache();
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!cache || !repo) {
        promise->finish();
        return future;
    }
    const QPointer<LibraryModel> model(this);
    m_patchedArtworkPool.start([promise, cache, repo, artist, album, trackIds, model] {
        // A set, so ten tracks of the same album cause one pass instead of ten.
        QSet<ArtworkKey> albums;
        for (const ArtworkKey& key : repo->artworkBrowseAlbumIdentityByTrackId(trackIds))
            albums.insert(key);
        if (albums.isEmpty())
            albums.insert(ArtworkKey{artist, album});
        for (const ArtworkKey& key : std::as_const(albums))
            rederiveAlbumArtwork(*cache, *repo, key, {});
        // Also when nothing gave a cover: the views reload what they show.
        finishOnMain(model, promise, [](LibraryModel& m) { m.indexing.bumpArtworkRevision(); });
    });
    return future;
}

// Runs the warm a little later through the model's scheduler. The ids are copied into the
// callback, so the caller's set need not outlive this call, and nothing happens if the model is
// gone by then.
void LibraryModel::scheduleDelayedArtworkWarmForPatchedTrackIds(const QSet<qint64>& trackIds)
{
    if (trackIds.isEmpty())
        return;
    const QPointer<LibraryModel> model(this);
    m_scheduler.post([model, trackIds] {
        if (model)
            model->warmArtworkCachesForPatchedTrackIds(trackIds);
    }, kDelayedWarmSeconds, this);
}

// Tries to get a cover into the cache before tags are written. The future carries no answer: it
// finishes the same way whether a cover was found, the track is missing or nothing is open. It is
// finished on the artwork thread, so a continuation that changes model state has to move to the
// main thread.
QFuture<void> LibraryModel::ensureBrowseArtworkJPEGReadyForEmbed(qint64 trackId)
{
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    const std::shared_ptr<ArtworkCache> cache = artworkCache();
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!cache || !repo) {
        promise->finish();
        return future;
    }
    m_patchedArtworkPool.start([promise, cache, repo, trackId] {
        if (const std::optional<Track> track = fetchTrackIfPresent(*repo, trackId)) {
            const ArtworkKey album = browseAlignedArtworkKey(repo.get(), *track);
            // The track's own file heads the list, so the cap never cuts it off.
            const QStringList candidates = artworkHarvestCandidatePaths(*repo, *track).paths.mid(0, kEmbedCandidateLimit);
            for (const QString& path : candidates)
                if (cache->ensureCached(album, path))
                    break;
        }
        promise->finish();
    });
    return future;
}

// Only looks in the cache and extracts nothing. It reads the repository on the calling thread and
// gives nullopt when the track cannot be read.
std::optional<QByteArray> LibraryModel::browseCachedArtworkJPEG(qint64 trackId) const
{
    const std::shared_ptr<ArtworkCache> cache = artworkCache();
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!cache || !repo)
        return std::nullopt;
    const std::optional<Track> track = fetchTrackIfPresent(*repo, trackId);
    if (!track)
        return std::nullopt;
    return cache->cachedImageData(browseAlignedArtworkKey(repo.get(), *track).storageKey());
}

// Reads the candidate files directly and leaves the artwork cache alone, unlike
// ensureBrowseArtworkJPEGReadyForEmbed. The first usable picture wins.
QFuture<std::optional<QByteArray>> LibraryModel::extractJPEGForEmbedScanningAlbumPeers(qint64 trackId)
{
    auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
    QFuture<std::optional<QByteArray>> future = promise->future();
    promise->start();
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo) {
        // A result is added even when there is none to give, because reading the result of a
        // finished future without one is not allowed.
        promise->addResult(std::nullopt);
        promise->finish();
        return future;
    }
    m_patchedArtworkPool.start([promise, repo, trackId] {
        std::optional<QByteArray> found;
        if (const std::optional<Track> track = fetchTrackIfPresent(*repo, trackId)) {
            const FileMetadataItemSource source;
            for (const QString& path : artworkHarvestCandidatePaths(*repo, *track).paths.mid(0, kEmbedCandidateLimit)) {
                std::optional<QByteArray> jpeg;
                try {
                    jpeg = ArtworkExtractor::extractJPEG(path, source);
                } catch (const std::exception&) {
                    jpeg.reset(); // the next candidate is tried
                }
                // An empty array counts as no picture, so the search goes on to the next file.
                if (jpeg && !jpeg->isEmpty()) {
                    found = std::move(jpeg);
                    break;
                }
            }
        }
        promise->addResult(found);
        promise->finish();
    });
    return future;
}

} // namespace kavro
