// The album artwork cache as the browse artwork code calls it: memory-only lookups that are safe on
// the main thread, and lookups and extraction that may read files, which callers run on the artwork
// pool. Implementations are thread-safe; tests use a fake.
#pragma once

#include <optional>
#include <QImage>
#include <QString>

#include "LibraryCore/Browse/ArtworkKey.h"

namespace kavro {

class BrowseArtworkSource {
public:
    virtual ~BrowseArtworkSource() = default;

    // Decoded images already in memory; never touch disk or database. Any thread.
    virtual std::optional<QImage> cachedArtworkImageIfReady(const QString& albumKey) const = 0;
    virtual std::optional<QImage> cachedPreviewImageIfReady(const QString& albumKey) const = 0;

    // May read the cached JPEG and decode it. Never called on the main thread.
    virtual std::optional<QImage> cachedArtworkImage(const QString& albumKey) const = 0;
    virtual std::optional<QImage> cachedPreviewImage(const QString& albumKey) const = 0;

    // Makes sure the album has cached artwork, extracting it from the audio file when needed;
    // sourceLabel names the caller for the cache's timing hooks. Blocks; never on the main thread.
    virtual bool ensureCached(const ArtworkKey& key, const QString& sourceTrackPath, const QString& sourceLabel) = 0;
};

} // namespace kavro
