/*
 * Connects the browse loader to a library model: lookups are forwarded to the artwork cache, and
 * libraryOf() builds the functions through which a loader reaches the model. Those functions hold
 * the model weakly, while the source and reader they hand out share ownership of the cache or
 * repository and so can be used on the pool. When the model is gone, each function falls back to
 * an empty answer or the track's own artist and album.
 */
#include "KavroApp/Artwork/ArtworkCacheBrowseSource.h"

#include <QPointer>

#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Repository/LibraryRepository.h"

namespace kavro {

std::optional<QImage> ArtworkCacheBrowseSource::cachedArtworkImageIfReady(const QString& albumKey) const
{
    // Used unchecked, as in the other forwards: libraryOf() makes a source only for a non-null
    // cache.
    return m_cache->cachedArtworkImageIfReady(albumKey);
}

std::optional<QImage> ArtworkCacheBrowseSource::cachedPreviewImageIfReady(const QString& albumKey) const
{
    return m_cache->cachedPreviewImageIfReady(albumKey);
}

std::optional<QImage> ArtworkCacheBrowseSource::cachedArtworkImage(const QString& albumKey) const
{
    return m_cache->cachedArtworkImage(albumKey);
}

std::optional<QImage> ArtworkCacheBrowseSource::cachedPreviewImage(const QString& albumKey) const
{
    return m_cache->cachedPreviewImage(albumKey);
}

bool ArtworkCacheBrowseSource::ensureCached(const ArtworkKey& key, const QString& sourceTrackPath, const QString& sourceLabel)
{
    return m_cache->ensureCached(key, sourceTrackPath, sourceLabel);
}

ArtworkBrowseLoader::Library ArtworkCacheBrowseSource::libraryOf(LibraryModel& model)
{
    const QPointer<LibraryModel> weakModel(&model);
    ArtworkBrowseLoader::Library library;
    // Main thread: the loader asks before it leaves for the pool.
    library.artworkSource = [weakModel]() -> std::shared_ptr<BrowseArtworkSource> {
        const auto cache = weakModel ? weakModel->artworkCache() : nullptr;
        // The wrapper only shares the cache, so making one per call is cheap.
        return cache ? std::make_shared<ArtworkCacheBrowseSource>(cache) : nullptr;
    };
    // The reader holds the open repository (thread-safe), never the model.
    library.representativeTrackPathReader = [weakModel]() -> ArtworkBrowseLoader::TrackPathReader {
        const std::shared_ptr<LibraryRepository> repository = weakModel ? weakModel->repository() : nullptr;
        // Given an empty reader, the loader answers at once without a pool task.
        if (!repository)
            return {};
        return [repository](const ArtworkKey& album) -> std::optional<QString> {
            return LibraryModel::representativeTrackPath(*repository, album);
        };
    };
    library.trackArtworkKey = [weakModel](const Track& track) {
        return weakModel ? weakModel->trackArtworkKey(track) : ArtworkKey{track.artist, track.album};
    };
    library.followTrackArtworkKeys = [weakModel](QObject* context, std::function<void()> changed) {
        // If the model is already gone, changed is never called; otherwise the connection ends
        // with the model or the context, whichever goes first.
        if (weakModel)
            QObject::connect(weakModel.data(), &LibraryModel::trackArtworkKeysChanged, context, std::move(changed));
    };
    return library;
}

} // namespace kavro
