// Decoded album artwork the browse surfaces keep in memory, by album key, so a tile coming on
// screen can show its artwork in the frame it appears. Each image is remembered as a preview or the
// full decode, and a preview never replaces a full image. Every image costs width x height x 4
// bytes against one 128 MiB budget that covers both stores: the count-limited cache and the strong
// list of the most recent stores (at most 320 keys). Process-wide; main thread only.
#pragma once

#include <optional>
#include <QImage>
#include <QString>

namespace kavro {

namespace BrowseArtworkMemoryCache {

enum class Quality { preview, full };

struct Box {
    QImage image;
    Quality quality = Quality::preview;
};

inline constexpr int kCacheCountLimit = 640;
inline constexpr int kRecentLimit = 320;
inline constexpr qint64 kCostLimitBytes = 128LL * 1024 * 1024;

// The image held for the key when its quality is at least minimumQuality.
std::optional<Box> entry(const QString& albumKey, Quality minimumQuality);
// Remembers the image unless a full image is held and this one is a preview.
void store(const QImage& image, const QString& albumKey, Quality quality);
std::optional<Quality> quality(const QString& albumKey);

// Empties both stores (the artwork revision change).
void removeAll();

// Bytes the held images are accounted for, each image once however many stores hold it.
qint64 accountedBytes();
// Whether the key is among the most recent stores.
bool isRecent(const QString& albumKey);

} // namespace BrowseArtworkMemoryCache

} // namespace kavro
