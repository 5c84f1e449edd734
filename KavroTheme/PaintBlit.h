// Drawing ready-made images. The raster engine sends every span fill of a filtered (smooth) image
// draw, and of any large antialiased shape, through its thread pool: a thread hand-off per band of
// 64 lines, which on a busy machine costs more than the pixels. Chrome that repeats from tile to
// tile is therefore painted once into an image and blitted unscaled, which is one plain blend.
#pragma once

#include <array>
#include <unordered_map>
#include <QHashFunctions>
#include <QImage>
#include <QPainter>

namespace kavro {

inline void drawImageUnscaled(QPainter& painter, const QPointF& at, const QImage& image)
{
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    if (smooth)
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(at, image);
    if (smooth)
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

// Images painted once per key and blitted afterwards. The key holds every value the painting reads
// (size, colours, device pixel ratio). Main thread; a full cache starts over.
template <size_t N>
class PaintedImageCache {
public:
    using Key = std::array<double, N>;

    explicit PaintedImageCache(qsizetype capacity = 32) : m_capacity(capacity) {}

    // The image for the key, painted by paint(QPainter&) over a transparent size × dpr canvas with
    // antialiasing on, the first time. The reference holds until the cache starts over.
    template <typename Paint>
    const QImage& image(const Key& key, const QSizeF& size, qreal dpr, Paint&& paint)
    {
        if (const auto found = m_images.find(key); found != m_images.end())
            return found->second;
        if (qsizetype(m_images.size()) >= m_capacity)
            m_images.clear();
        QImage image((size * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            paint(painter);
        }
        return m_images.emplace(key, std::move(image)).first->second;
    }

private:
    struct KeyHash {
        size_t operator()(const Key& key) const { return qHashRange(key.begin(), key.end()); }
    };
    std::unordered_map<Key, QImage, KeyHash> m_images;
    qsizetype m_capacity;
};

} // namespace kavro
