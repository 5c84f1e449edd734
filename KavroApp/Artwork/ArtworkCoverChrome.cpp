#include "KavroApp/Artwork/ArtworkCoverChrome.h"

#include "KavroTheme/PaintBlit.h"
#include "LibraryCore/Support/NamedThreadPool.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <QCache>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <vector>

namespace kavro {

namespace {

// Three box blurs of the alpha channel approximate a Gaussian of the given radius. The alpha is
// blurred as a plane of its own, each pass from one plane into the other a row at a time: walking
// the image's columns four bytes apart held a slider step that grew the tiles for milliseconds.
void blurAlpha(QImage& image, double radius)
{
    const int box = std::max(1, int(std::round(radius / 2)));
    const int w = image.width(), h = image.height();
    if (w <= 0 || h <= 0)
        return;
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    const size_t count = size_t(w) * size_t(h);
    std::vector<uchar> from(count), to(count);
    for (int y = 0; y < h; ++y) {
        const uchar* pixel = bits + y * stride + 3;
        uchar* const row = from.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x)
            row[x] = pixel[x * 4];
    }
    // The window's mean by a multiply and a shift, exact for every sum of windows below 256 pixels
    // (a division per pixel and pass was most of the blur's time); wider ones divide.
    const int window = 2 * box + 1;
    const quint32 reciprocal = ((quint32(1) << 24) + quint32(window) - 1) / quint32(window);
    const auto passes = [&](auto mean) {
        // Samples past an edge repeat the edge's own.
        const auto horizontal = [&] {
            for (int y = 0; y < h; ++y) {
                const uchar* const in = from.data() + size_t(y) * size_t(w);
                uchar* const out = to.data() + size_t(y) * size_t(w);
                int sum = 0;
                for (int i = -box; i <= box; ++i)
                    sum += in[std::clamp(i, 0, w - 1)];
                for (int x = 0; x < w; ++x) {
                    out[x] = mean(sum);
                    sum += in[std::min(x + box + 1, w - 1)] - in[std::max(x - box, 0)];
                }
            }
        };
        std::vector<int> sums(static_cast<size_t>(w));
        const auto vertical = [&] {
            const auto row = [&](int y) { return from.data() + size_t(std::clamp(y, 0, h - 1)) * size_t(w); };
            std::fill(sums.begin(), sums.end(), 0);
            for (int i = -box; i <= box; ++i) {
                const uchar* const in = row(i);
                for (int x = 0; x < w; ++x)
                    sums[size_t(x)] += in[x];
            }
            for (int y = 0; y < h; ++y) {
                uchar* const out = to.data() + size_t(y) * size_t(w);
                const uchar* const entering = row(y + box + 1);
                const uchar* const leaving = row(y - box);
                for (int x = 0; x < w; ++x) {
                    out[x] = mean(sums[size_t(x)]);
                    sums[size_t(x)] += entering[x] - leaving[x];
                }
            }
        };
        for (int k = 0; k < 3; ++k) {
            horizontal();
            from.swap(to);
            vertical();
            from.swap(to);
        }
    };
    if (window < 256)
        passes([reciprocal](int sum) { return uchar((quint32(sum) * reciprocal) >> 24); });
    else
        passes([window](int sum) { return uchar(sum / window); });
    for (int y = 0; y < h; ++y) {
        uchar* pixel = bits + y * stride + 3;
        const uchar* const row = from.data() + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x)
            pixel[x * 4] = row[x];
    }
}

struct ShadowKey {
    QSize size;
    ArtworkCoverSoftLiftShadow shadow;
    bool operator==(const ShadowKey&) const = default;
};

size_t qHash(const ShadowKey& key, size_t seed = 0)
{
    const auto& p = key.shadow;
    return qHashMulti(seed, key.size.width(), key.size.height(), p.cornerRadius, p.primaryOpacity, p.primaryRadius,
                      p.primaryYOffset, p.secondaryOpacity, p.secondaryRadius, p.secondaryYOffset);
}

// The shadow's image and the part of it that is not fully transparent: far from the cover the blur
// rounds to nothing, and blending those pixels changes none of the frame's.
struct ShadowImage {
    QImage image;
    QRect visible;
};

QRect nonTransparentBounds(const QImage& image)
{
    const uchar* const bits = image.constBits();
    const qsizetype stride = image.bytesPerLine();
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(bits + y * stride);
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) == 0)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Both layers of the shadow in one image per cover size and parameters, so a paint is one blit.
// Made on the main thread or a worker; the cache hands out shared images, so one evicted on another
// thread stays whole for the paint that holds it.
struct ShadowCache {
    std::mutex mutex;
    QCache<ShadowKey, std::shared_ptr<const ShadowImage>> images{64};
};

ShadowCache& shadowCache()
{
    static ShadowCache cache;
    return cache;
}

QSize shadowSize(const QSizeF& cover, double margin)
{
    return {int(std::ceil(cover.width() + 2 * margin)), int(std::ceil(cover.height() + 2 * margin))};
}

std::shared_ptr<const ShadowImage> cachedShadowImage(const ShadowKey& key)
{
    ShadowCache& cache = shadowCache();
    std::lock_guard lock(cache.mutex);
    const std::shared_ptr<const ShadowImage>* held = cache.images.object(key);
    return held ? *held : nullptr;
}

std::shared_ptr<const ShadowImage> shadowImage(const QSizeF& cover, const ArtworkCoverSoftLiftShadow& p, double margin)
{
    const QSize size = shadowSize(cover, margin);
    const ShadowKey key{size, p};
    if (std::shared_ptr<const ShadowImage> held = cachedShadowImage(key))
        return held;
    QImage result(size, QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    QPainter out(&result);
    const struct {
        double opacity, radius, yOffset;
    } layers[] = {{p.primaryOpacity, p.primaryRadius, p.primaryYOffset}, {p.secondaryOpacity, p.secondaryRadius, p.secondaryYOffset}};
    for (const auto& layer : layers) {
        if (layer.opacity <= 0)
            continue;
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor::fromRgbF(0, 0, 0, float(layer.opacity)));
            painter.drawRoundedRect(QRectF(QPointF(margin, margin + layer.yOffset), cover), p.cornerRadius, p.cornerRadius);
        }
        blurAlpha(image, layer.radius);
        out.drawImage(0, 0, image);
    }
    out.end();
    const QRect visible = nonTransparentBounds(result);
    auto made = std::make_shared<const ShadowImage>(ShadowImage{std::move(result), visible});
    ShadowCache& cache = shadowCache();
    std::lock_guard lock(cache.mutex);
    // Made twice at once (a paint did not wait for the worker): the first one stays.
    if (const std::shared_ptr<const ShadowImage>* held = cache.images.object(key))
        return *held;
    cache.images.insert(key, new std::shared_ptr<const ShadowImage>(made));
    return made;
}

// Its own thread: a blur on the global pool would hold a thread Qt's painting splits its work onto.
QThreadPool& shadowPool()
{
    static QThreadPool* const pool = namedPool(QStringLiteral("kavro.coverShadows"), 1);
    return *pool;
}

std::atomic<quint64> latestShadowRequest{0};

} // namespace

double ArtworkCoverSoftLiftShadow::margin() const
{
    return std::ceil(std::max(primaryRadius * 2 + std::abs(primaryYOffset), secondaryRadius * 2 + std::abs(secondaryYOffset)));
}

void ArtworkCoverSoftLiftShadow::prepare(const QSizeF& cover) const
{
    if (!cover.isEmpty())
        shadowImage(cover, *this, margin());
}

bool ArtworkCoverSoftLiftShadow::isPrepared(const QSizeF& cover) const
{
    return cachedShadowImage({shadowSize(cover, margin()), *this}) != nullptr;
}

void ArtworkCoverSoftLiftShadow::prepareOnWorker(const QSizeF& cover) const
{
    if (cover.isEmpty() || isPrepared(cover))
        return;
    const quint64 request = ++latestShadowRequest;
    shadowPool().start([shadow = *this, cover, request] {
        if (request == latestShadowRequest.load())
            shadowImage(cover, shadow, shadow.margin());
    });
}

void ArtworkCoverSoftLiftShadow::paint(QPainter& painter, const QRectF& cover, bool coverIsOpaque) const
{
    const double m = margin();
    const std::shared_ptr<const ShadowImage> held = shadowImage(cover.size(), *this, m);
    const ShadowImage& shadow = *held;
    const QImage& image = shadow.image;
    const QPointF at(cover.left() - m, cover.top() - m);
    // The hole stays two pixels inside the corner radius and the cover's rounded-down edges; sub-images
    // drawn at whole-pixel offsets from the same origin land on the very pixels of the whole blit.
    const int inset = int(std::ceil(cornerRadius)) + 2;
    const QRect hole(int(m) + inset, int(m) + inset, int(std::floor(cover.width())) - 2 * inset,
                     int(std::floor(cover.height())) - 2 * inset);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (!coverIsOpaque || hole.isEmpty() || dpr != 1 || painter.transform().type() > QTransform::TxTranslate) {
        drawImageUnscaled(painter, at, image);
        return;
    }
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect whole = image.rect();
    for (const QRect full : {QRect(0, 0, whole.width(), hole.top()), QRect(0, hole.bottom() + 1, whole.width(), whole.height() - hole.bottom() - 1),
                             QRect(0, hole.top(), hole.left(), hole.height()),
                             QRect(hole.right() + 1, hole.top(), whole.width() - hole.right() - 1, hole.height())})
        if (const QRect band = full.intersected(shadow.visible); !band.isEmpty())
            painter.drawImage(at + QPointF(band.topLeft()), image, QRectF(band));
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

double ArtworkHoverCornerScrim::radius(const QRectF& artwork) const
{
    return extentFraction * std::min(artwork.width(), artwork.height());
}

void ArtworkHoverCornerScrim::paint(QPainter& painter, const QRectF& artwork) const
{
    const double r = radius(artwork);
    if (!isVisible || peakOpacity <= 0 || r <= 0)
        return;
    painter.save();
    painter.setPen(Qt::NoPen);
    for (const QPointF& corner : {artwork.bottomLeft(), artwork.bottomRight()}) {
        QRadialGradient gradient(corner, r);
        gradient.setColorAt(0, QColor::fromRgbF(0, 0, 0, float(peakOpacity)));
        gradient.setColorAt(0.5, QColor::fromRgbF(0, 0, 0, float(peakOpacity * 0.22)));
        gradient.setColorAt(1, Qt::transparent);
        painter.setBrush(gradient);
        painter.drawRect(artwork.intersected(QRectF(corner - QPointF(r, r), QSizeF(2 * r, 2 * r))));
    }
    painter.restore();
}

bool BrowseAlbumPresentationPreferences::resolvedAbbreviateVariousArtistsArtistLabel(const SettingsStore& settings)
{
    return settings.boolValue(kAbbreviateVariousArtistsKey).value_or(false);
}

} // namespace kavro
