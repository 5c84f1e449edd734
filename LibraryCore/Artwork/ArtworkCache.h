// The album artwork cache: JPEG files in the artwork folder, their artwork_cache rows, and three
// small in-memory caches in front of them. One per open library, owned by the LibrarySession and
// shared by every thread; the in-memory caches are guarded by m_lock.
#pragma once

#include <memory>
#include <optional>
#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QMutex>
#include <QString>

#include "LibraryCore/Database/LibraryDatabase.h"

namespace kavro {

class ArtworkCache {
public:
    static constexpr int kJpegDataCacheLimit = 256;
    static constexpr int kImageCacheLimit = 256;
    static constexpr int kPreviewImageCacheLimit = 384;

    // The folder is artworkDirectory, or Artwork inside the flavour folder when absent; it is created
    // with its parents when missing. Throws StorageError when it cannot be.
    ArtworkCache(std::shared_ptr<LibraryDatabase> db, const std::optional<QString>& artworkDirectory = std::nullopt);
    ArtworkCache(const ArtworkCache&) = delete;
    ArtworkCache& operator=(const ArtworkCache&) = delete;

    const QString& artworkDirectory() const noexcept { return m_artworkDirectory; }
    const std::shared_ptr<LibraryDatabase>& database() const noexcept { return m_db; }

private:
    const std::shared_ptr<LibraryDatabase> m_db;
    const QString m_artworkDirectory;

    mutable QMutex m_lock;
    QCache<QString, QByteArray> m_jpegData{kJpegDataCacheLimit};          // guarded by m_lock
    QCache<QString, QImage> m_images{kImageCacheLimit};                   // guarded by m_lock
    QCache<QString, QImage> m_previewImages{kPreviewImageCacheLimit};     // guarded by m_lock
};

} // namespace kavro
