// The browse artwork source over the open library's ArtworkCache, and the loader's view of the
// model. Thread-safe as the cache is.
#pragma once

#include "KavroApp/Artwork/ArtworkBrowseLoader.h"

#include <memory>

namespace kavro {

class ArtworkCache;
class LibraryModel;

class ArtworkCacheBrowseSource final : public BrowseArtworkSource {
public:
    explicit ArtworkCacheBrowseSource(std::shared_ptr<ArtworkCache> cache) : m_cache(std::move(cache)) {}
    std::optional<QImage> cachedArtworkImageIfReady(const QString& albumKey) const override;
    std::optional<QImage> cachedPreviewImageIfReady(const QString& albumKey) const override;
    std::optional<QImage> cachedArtworkImage(const QString& albumKey) const override;
    std::optional<QImage> cachedPreviewImage(const QString& albumKey) const override;
    bool ensureCached(const ArtworkKey& key, const QString& sourceTrackPath, const QString& sourceLabel) override;

    // The model's artwork cache while the library is open, its representative tracks for extraction.
    static ArtworkBrowseLoader::Library libraryOf(LibraryModel& model);

private:
    const std::shared_ptr<ArtworkCache> m_cache;
};

} // namespace kavro
