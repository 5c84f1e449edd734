// An artwork cache in memory for the browse artwork tests, and the small helpers around it.
#pragma once

#include "KavroApp/Artwork/BrowseArtworkSource.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Browse/AlbumSummary.h"

#include <atomic>
#include <QColor>
#include <QCoreApplication>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QStringList>
#include <QThread>

namespace kavro::testing {

inline QImage solid(int side, QColor color)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// An artwork cache in memory. "Memory" maps answer the IfReady lookups; "disk" maps are what a file
// read and decode would give, and a disk read fills the memory map as the real cache does.
// Extraction moves a track's artwork to disk. Every call that may touch disk notes its thread.
class FakeArtworkSource final : public BrowseArtworkSource {
public:
    std::optional<QImage> cachedArtworkImageIfReady(const QString& key) const override { return find(fullMemory, key); }
    std::optional<QImage> cachedPreviewImageIfReady(const QString& key) const override { return find(previewMemory, key); }
    std::optional<QImage> cachedArtworkImage(const QString& key) const override
    {
        noteFileRead();
        if (auto image = find(fullMemory, key))
            return image;
        auto image = find(fullDisk, key);
        if (image) {
            ++fullDecodes;
            QMutexLocker locker(&lock);
            fullMemory.insert(key, *image);
        }
        return image;
    }
    std::optional<QImage> cachedPreviewImage(const QString& key) const override
    {
        noteFileRead();
        if (auto image = find(previewMemory, key))
            return image;
        return find(previewDisk, key);
    }
    bool ensureCached(const ArtworkKey& key, const QString& path, const QString& label) override
    {
        noteFileRead();
        QMutexLocker locker(&lock);
        ensuredPaths.append(path);
        labels.append(label);
        if (!extractable.contains(path))
            return false;
        fullDisk.insert(key.storageKey(), extractable.value(path));
        previewDisk.insert(key.storageKey(), extractable.value(path).scaled(8, 8));
        return true;
    }

    mutable QMutex lock; // guards every map and list: the pool calls in
    mutable QHash<QString, QImage> fullMemory, previewMemory, fullDisk, previewDisk;
    QHash<QString, QImage> extractable; // by track path
    QStringList ensuredPaths, labels;
    mutable std::atomic<int> fileReads{0}, guiThreadFileReads{0}, fullDecodes{0};

private:
    std::optional<QImage> find(const QHash<QString, QImage>& map, const QString& key) const
    {
        QMutexLocker locker(&lock);
        const auto it = map.constFind(key);
        return it == map.cend() ? std::nullopt : std::optional<QImage>(*it);
    }
    void noteFileRead() const
    {
        ++fileReads;
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++guiThreadFileReads;
    }
};

inline AlbumSummary coverAlbum(const QString& artist, const QString& title)
{
    AlbumSummary summary;
    summary.artist = artist;
    summary.album = title;
    summary.albumKey = ArtworkKey::storageKey(artist, title);
    return summary;
}

} // namespace kavro::testing
