/*
 * Loads one album's cover for a grid tile and paints it, or a placeholder when there is none.
 * Memory is searched synchronously, then a chain of callbacks tries cached images, with extraction
 * from a track last. A token with a cancel flag and a loader revision travels down the chain, and
 * isCurrent() rejects results left behind. Accepted images go through showAsFull() or
 * showAsPreview(), which also store them in the memory cache and emit changed(). Painting uses a
 * separate scaled copy: quick drafts during a resize, smooth scales from a pool afterwards.
 */
#include "KavroApp/AlbumGrid/AlbumGridArtworkThumb.h"


#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Artwork/BrowseArtworkLoadMode.h"
#include "KavroApp/Model/BrowseArtworkMemoryCache.h"
#include "KavroApp/Artwork/BrowseArtworkSharpenScheduler.h"
#include "KavroApp/Artwork/BrowseGridScrollGate.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Model/RunOnPool.h"
#include "KavroTheme/PaintBlit.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Support/MainThreadContext.h"
#include "LibraryCore/Support/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <QPainter>
#include <QPixmapCache>
#include <QPainterPath>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

namespace kavro {

namespace {

namespace Memory = BrowseArtworkMemoryCache;
using Mode = BrowseArtworkLoadMode;
using OptionalImage = ArtworkBrowseLoader::OptionalImage;

// Returns the centred part of the image that fills the target without distortion. The larger of
// the two scales is taken so that neither side falls short: a 600x400 image in 200x200 gives
// max(0.33, 0.5) = 0.5, a 400x400 source and an origin of (100, 0).
QRectF thumbFillSource(const QSizeF& imageSize, const QSizeF& target)
{
    if (imageSize.isEmpty() || target.isEmpty())
        return QRectF(QPointF(0, 0), imageSize);
    const double scale = std::max(target.width() / imageSize.width(), target.height() / imageSize.height());
    const QSizeF shown(target.width() / scale, target.height() / scale);
    return QRectF(QPointF((imageSize.width() - shown.width()) / 2, (imageSize.height() - shown.height()) / 2), shown);
}

} // namespace

AlbumGridArtworkThumb::AlbumGridArtworkThumb(ArtworkBrowseLoader* loader, BrowseArtworkEnvironment* environment,
                                             AlbumSummary album, double cornerRadius, double displaySize, QObject* parent)
    : QObject(parent),
      m_loader(loader),
      m_environment(environment),
      m_album(std::move(album)),
      m_cornerRadius(cornerRadius),
      m_displaySize(displaySize)
{
    if (environment) {
        connect(environment, &BrowseArtworkEnvironment::browseArtworkLoadModeChanged, this, [this] {
            if (hasLoader() && !artworkLoadsDisabled() && m_environment->browseArtworkLoadMode() == Mode::previewAndFull) {
                seedArtworkSynchronously();
                startUntiedUpgrade();
            }
        });
        connect(environment, &BrowseArtworkEnvironment::browseArtworkSharpenTokenChanged, this, [this] {
            if (!hasLoader() || artworkLoadsDisabled())
                return;
            seedArtworkSynchronously();
            if (!m_imageIsFullQuality)
                startUntiedUpgrade();
        });
    }
    // Heavy work is held back during a scroll; its end is where missing full images get queued for
    // the shared sharpening batch.
    connect(&BrowseGridScrollGate::notifier(), &BrowseGridScrollGateNotifier::ended, this, [this] {
        if (!hasLoader() || artworkLoadsDisabled() || m_imageIsFullQuality)
            return;
        seedArtworkSynchronously();
        if (!m_imageIsFullQuality)
            scheduleHeavySharpen(m_album.albumKey);
    });
    connect(&BrowseArtworkSharpenScheduler::notifier(), &BrowseArtworkSharpenSchedulerNotifier::didPrefetchAlbum, this,
            [this](const QString& albumKey) {
                if (albumKey == m_album.albumKey && !artworkLoadsDisabled() && !m_imageIsFullQuality)
                    seedArtworkSynchronously();
            });
    // requestSmoothCover() refuses to start during a live resize, so drafts left by the drag are
    // replaced from here.
    connect(&BrowseWindowLiveResizeGate::notifier(), &BrowseWindowLiveResizeGateNotifier::ended, this,
            [this] { requestSmoothCover(); });
    // Tokens carrying the old revision now fail isCurrent(), so the steps start over with a fresh
    // one. It is not kept in m_loadTask, hence cancelLoadTask() cannot stop it; the album key and
    // revision checks do.
    connect(&ArtworkBrowseLoader::notifier(), &ArtworkBrowseLoaderNotifier::revisionDidChange, this, [this] {
        if (hasLoader() && !artworkLoadsDisabled())
            runLoadSteps(std::make_shared<Task>());
    });
}

AlbumGridArtworkThumb::~AlbumGridArtworkThumb()
{
    cancelLoadTask();
}

bool AlbumGridArtworkThumb::artworkLoadsDisabled() const
{
    return BrowseArtworkPolicy::isBrowseArtworkDisabled()
        || (m_environment && m_environment->browseArtworkLoadMode() == Mode::disabled);
}

// The strictest of three permissions. With previewAndFull and no scroll all three hold, during a
// scroll this one drops out, in previewOnly mode just browseAllowsCachedFullUpgrade() remains, and
// in disabled mode none. Without an environment the mode counts as unrestricted.
bool AlbumGridArtworkThumb::browseAllowsHeavyWork() const
{
    return browseAllowsSyncFullDecode() && !BrowseGridScrollGate::isActive();
}

bool AlbumGridArtworkThumb::browseAllowsSyncFullDecode() const
{
    return !m_environment || m_environment->browseArtworkLoadMode() == Mode::previewAndFull;
}

bool AlbumGridArtworkThumb::browseAllowsCachedFullUpgrade() const
{
    return !m_environment || m_environment->browseArtworkLoadMode() != Mode::disabled;
}

quint64 AlbumGridArtworkThumb::artworkRevision()
{
    return ArtworkBrowseLoader::revision();
}

// Tells whether a result may still be shown. The flag covers a tile that went away, the revision
// covers a loader that has moved on, and the key covers tasks not held in m_loadTask, which
// setAlbum() cannot cancel.
bool AlbumGridArtworkThumb::isCurrent(const TaskToken& task, const QString& expectedAlbumKey) const
{
    return !task->cancelled && task->revision == ArtworkBrowseLoader::revision() && hasLoader()
        && m_album.albumKey == expectedAlbumKey;
}

int AlbumGridArtworkThumb::priority() const
{
    return m_environment ? m_environment->browseArtworkTaskPriority() : BrowseArtworkEnvironment::kUserInitiatedPriority;
}

void AlbumGridArtworkThumb::after(double seconds, const TaskToken& task, Next next)
{
    m_loader->scheduler().post(
        [task, next = std::move(next)] {
            if (!task->cancelled)
                next();
        },
        seconds, this);
}

void AlbumGridArtworkThumb::setAlbum(const AlbumSummary& album)
{
    const bool newKey = album.albumKey != m_album.albumKey;
    m_album = album;
    if (!newKey)
        return;
    // The old album's image never stands on this tile for the new one.
    cancelLoadTask();
    m_image = QImage();
    m_imageIsFullQuality = false;
    Q_EMIT changed();
    if (m_appeared)
        startLoadTask();
}

void AlbumGridArtworkThumb::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    if (hasLoader() && !artworkLoadsDisabled())
        seedArtworkSynchronously();
    startLoadTask();
}

void AlbumGridArtworkThumb::disappear()
{
    // m_image is kept, so a tile that returns has something to show at once. The cleared flag
    // stops setAlbum() from loading for a hidden tile.
    m_appeared = false;
    cancelLoadTask();
}

void AlbumGridArtworkThumb::cancelLoadTask()
{
    // Queued closures hold their own reference to the token, so dropping the pointer would not
    // stop them; the flag does.
    if (m_loadTask)
        m_loadTask->cancelled = true;
    m_loadTask.reset();
}

void AlbumGridArtworkThumb::startLoadTask()
{
    cancelLoadTask();
    if (!hasLoader() || artworkLoadsDisabled())
        return;
    m_loadTask = std::make_shared<Task>();
    runLoadSteps(m_loadTask);
}

void AlbumGridArtworkThumb::runLoadSteps(const TaskToken& task)
{
    seedArtworkSynchronously();
    if (task->cancelled || m_imageIsFullQuality)
        return;
    const QString key = m_album.albumKey;
    if (BrowseGridScrollGate::isActive()) {
        hydrateWhileScrolling(task, key);
        return;
    }
    // The wait spares tiles that merely pass by: disappear() within the delay cancels the token
    // and no disk lookup starts.
    after(kLoadDelaySeconds, task, [this, task, key] { loadThumbnail(task, key); });
}

// Uses a token that m_loadTask does not hold, so the upgrade outlives disappear(). It ends by
// itself when isCurrent() sees another album or revision.
void AlbumGridArtworkThumb::startUntiedUpgrade()
{
    upgradeCachedFullIfAvailable(std::make_shared<Task>(), m_album.albumKey, [] {});
}

// Stores under the key as well as showing, so an outdated image passed here would reach other
// tiles through the shared cache. Asynchronous callers check isCurrent() first.
void AlbumGridArtworkThumb::showAsFull(const QImage& image, const QString& albumKey)
{
    m_image = image;
    m_imageIsFullQuality = true;
    Memory::store(image, albumKey, Memory::Quality::full);
    Q_EMIT changed();
}

void AlbumGridArtworkThumb::showAsPreview(const QImage& image, const QString& albumKey)
{
    m_image = image;
    m_imageIsFullQuality = false;
    Memory::store(image, albumKey, Memory::Quality::preview);
    Q_EMIT changed();
}

// Memory only: the loader's synchronous lookups never touch disk, so the first frame never waits.
void AlbumGridArtworkThumb::seedArtworkSynchronously()
{
    if (!hasLoader())
        return;
    const QString key = m_album.albumKey;
    const auto source = m_loader->artworkSource();
    // The order is full in memory, preview in memory, images the source has ready, then the
    // loader's own preview and full thumbnails. When nothing is found, the tile keeps what it
    // shows.
    if (auto full = Memory::entry(key, Memory::Quality::full)) {
        showAsFull(full->image, key);
        return;
    }
    // A held preview ends the search even without a full image; finding that one is left to the
    // asynchronous steps.
    if (auto preview = Memory::entry(key, Memory::Quality::preview)) {
        showAsPreview(preview->image, key);
        if (source)
            if (auto ready = source->cachedArtworkImageIfReady(key))
                showAsFull(*ready, key);
        return;
    }
    if (source)
        if (auto ready = source->cachedArtworkImageIfReady(key)) {
            showAsFull(*ready, key);
            return;
        }
    if (auto readyPreview = source ? source->cachedPreviewImageIfReady(key) : std::nullopt) {
        showAsPreview(*readyPreview, key);
    } else if (m_image.isNull()) {
        if (auto preview = m_loader->previewThumbnail(key))
            showAsPreview(*preview, key);
    }
    if (m_imageIsFullQuality)
        return;
    if (browseAllowsSyncFullDecode())
        if (auto full = m_loader->thumbnail(key)) {
            showAsFull(*full, key);
            return;
        }
    if (m_image.isNull())
        m_imageIsFullQuality = false;
}

void AlbumGridArtworkThumb::upgradeCachedFullIfAvailable(const TaskToken& task, const QString& expectedAlbumKey, Next next)
{
    // Calls next() even when there is nothing to do or the task is outdated, so a following step
    // has to check for itself. Once the asynchronous lookup has started, an outdated task ends
    // silently instead.
    if (!browseAllowsCachedFullUpgrade() || !isCurrent(task, expectedAlbumKey) || m_imageIsFullQuality) {
        next();
        return;
    }
    if (auto full = Memory::entry(expectedAlbumKey, Memory::Quality::full)) {
        showAsFull(full->image, expectedAlbumKey);
        next();
        return;
    }
    const auto source = m_loader->artworkSource();
    if (source)
        if (auto ready = source->cachedArtworkImageIfReady(expectedAlbumKey)) {
            showAsFull(*ready, expectedAlbumKey);
            next();
            return;
        }
    landWhenFinished(m_loader->cachedArtworkImage(expectedAlbumKey, priority()), mainThreadContext(),
        [this, alive = QPointer(this), task, expectedAlbumKey, next = std::move(next)](OptionalImage full) {
            if (!alive || !isCurrent(task, expectedAlbumKey))
                return; // left behind: neither shown nor stored
            if (full)
                showAsFull(*full, expectedAlbumKey);
            // An empty result still continues the chain, which lets the caller fall back to a
            // preview or to extraction.
            next();
        });
}

void AlbumGridArtworkThumb::loadBrowsePreviewFromDiskIfNeeded(const TaskToken& task, const QString& expectedAlbumKey,
                                                               Next next)
{
    // One ending for all three sources. It uses the raw this pointer, so the asynchronous path
    // below checks the QPointer before calling it.
    auto apply = [this, task, expectedAlbumKey, next](OptionalImage candidate) {
        if (!isCurrent(task, expectedAlbumKey))
            return;
        // A preview never replaces an image already shown.
        if (candidate && !m_imageIsFullQuality && m_image.isNull())
            showAsPreview(*candidate, expectedAlbumKey);
        next();
    };
    if (!isCurrent(task, expectedAlbumKey))
        return;
    if (auto held = Memory::entry(expectedAlbumKey, Memory::Quality::preview)) {
        apply(held->image);
        return;
    }
    const auto source = m_loader->artworkSource();
    if (source)
        if (auto ready = source->cachedPreviewImageIfReady(expectedAlbumKey)) {
            apply(ready);
            return;
        }
    landWhenFinished(m_loader->cachedPreviewImage(expectedAlbumKey, priority()), mainThreadContext(),
        [alive = QPointer(this), apply](OptionalImage candidate) {
            if (alive)
                apply(std::move(candidate));
        });
}

// Works from caches alone: full, then preview, then full once more in case it arrived meanwhile,
// then one last try after kScrollRetrySeconds. Extraction has no place in this path.
void AlbumGridArtworkThumb::hydrateWhileScrolling(const TaskToken& task, const QString& expectedAlbumKey)
{
    if (!isCurrent(task, expectedAlbumKey))
        return;
    upgradeCachedFullIfAvailable(task, expectedAlbumKey, [this, task, expectedAlbumKey] {
        if (m_imageIsFullQuality)
            return;
        loadBrowsePreviewFromDiskIfNeeded(task, expectedAlbumKey, [this, task, expectedAlbumKey] {
            upgradeCachedFullIfAvailable(task, expectedAlbumKey, [this, task, expectedAlbumKey] {
                if (m_imageIsFullQuality)
                    return;
                after(kScrollRetrySeconds, task, [this, task, expectedAlbumKey] {
                    upgradeCachedFullIfAvailable(task, expectedAlbumKey, [] {});
                });
            });
        });
    });
}

// Goes from cheap to costly: cached full image, stored preview, and extraction from a track just
// when the tile is still empty. The callbacks run after a success too, so they first test whether
// a full image has landed.
void AlbumGridArtworkThumb::loadThumbnail(const TaskToken& task, const QString& expectedAlbumKey)
{
    if (!isCurrent(task, expectedAlbumKey))
        return;
    upgradeCachedFullIfAvailable(task, expectedAlbumKey, [this, task, expectedAlbumKey] {
        if (m_imageIsFullQuality)
            return;
        // Sampled before the preview is read, so a scroll that ends meanwhile does not let this
        // task go on to extraction; the gate's ended signal takes over from there.
        const bool gateWasActive = BrowseGridScrollGate::isActive();
        loadBrowsePreviewFromDiskIfNeeded(task, expectedAlbumKey, [this, task, expectedAlbumKey, gateWasActive] {
            if (gateWasActive || m_imageIsFullQuality)
                return;
            if (!m_image.isNull()) {
                if (browseAllowsHeavyWork())
                    upgradeCachedFullIfAvailable(task, expectedAlbumKey, [] {});
                return;
            }
            // browseAllowsHeavyWork() is false in previewOnly mode, yet an empty tile there needs
            // extraction to get its preview, so that mode is let through by name.
            const bool previewOnly = m_environment && m_environment->browseArtworkLoadMode() == Mode::previewOnly;
            if (!browseAllowsHeavyWork() && !previewOnly)
                return;
            // Extraction hands back no image, so the preview and then the full image are looked up
            // again afterwards.
            extract(task, expectedAlbumKey, [this, task, expectedAlbumKey] {
                loadBrowsePreviewFromDiskIfNeeded(task, expectedAlbumKey, [this, task, expectedAlbumKey] {
                    if (browseAllowsHeavyWork())
                        upgradeCachedFullIfAvailable(task, expectedAlbumKey, [] {});
                });
            });
        });
    });
}

// The track path is a database read and the extraction reads the file: both on the pool.
void AlbumGridArtworkThumb::extract(const TaskToken& task, const QString& expectedAlbumKey, Next next)
{
    const ArtworkKey key{m_album.artist, m_album.album};
    const int pr = priority();
    landWhenFinished(m_loader->representativeTrackPath(ArtworkKey::from(m_album), pr), mainThreadContext(),
        [this, alive = QPointer(this), task, expectedAlbumKey, key, pr, next = std::move(next)](std::optional<QString> path) {
            // Without a track path next is not called: the chain ends and the tile keeps what it
            // shows.
            if (!alive || !isCurrent(task, expectedAlbumKey) || !path)
                return;
            landWhenFinished(m_loader->ensureCached(key, *path, pr), mainThreadContext(), [this, alive, task, expectedAlbumKey, next] {
                if (alive && isCurrent(task, expectedAlbumKey))
                    next();
            });
        });
}

void AlbumGridArtworkThumb::scheduleHeavySharpen(const QString& expectedAlbumKey)
{
    // Here a missing environment means no work, whereas the permission methods treat it as
    // unrestricted.
    if (!m_environment || m_environment->browseArtworkLoadMode() != Mode::previewAndFull
        || BrowseGridScrollGate::isActive() || m_imageIsFullQuality)
        return;
    QPointer<ArtworkBrowseLoader> loader = m_loader;
    const AlbumSummary album = m_album;
    const int pr = priority();
    // The action works on the loader and memory only, never through this thumb: the tile may go or
    // take another album while the batch runs, and its completion must come all the same. The thumb
    // still showing the album picks the image up when the scheduler announces the album.
    BrowseArtworkSharpenScheduler::schedule(expectedAlbumKey, [loader, album, expectedAlbumKey, pr](std::function<void()> done) {
        // Taken when the action starts. If the revision moves on before the image arrives, the
        // image is dropped, but done() is still called.
        const quint64 revision = ArtworkBrowseLoader::revision();
        auto storeFull = [expectedAlbumKey, revision](const OptionalImage& full) {
            if (full && revision == ArtworkBrowseLoader::revision())
                Memory::store(*full, expectedAlbumKey, Memory::Quality::full);
        };
        // The ways through these helpers have to end in done(), also with a missing loader or an
        // empty result. Extraction leads here once and is not tried again if the image is still
        // missing.
        auto fetchFull = [loader, expectedAlbumKey, done, storeFull, pr] {
            if (!loader)
                return done();
            landWhenFinished(loader->cachedArtworkImage(expectedAlbumKey, pr), loader.data(), [done, storeFull](OptionalImage full) {
                storeFull(full);
                done();
            });
        };
        auto extractThenFetch = [loader, album, fetchFull, pr] {
            if (!loader)
                return fetchFull();
            landWhenFinished(loader->representativeTrackPath(ArtworkKey::from(album), pr), loader.data(),
                [loader, album, fetchFull, pr](std::optional<QString> path) {
                    if (!path || !loader)
                        return fetchFull();
                    landWhenFinished(loader->ensureCached(ArtworkKey::from(album), *path, pr), loader.data(), fetchFull);
                });
        };
        if (!loader || Memory::quality(expectedAlbumKey) == Memory::Quality::full)
            return done();
        if (const auto source = loader->artworkSource())
            if (auto ready = source->cachedArtworkImageIfReady(expectedAlbumKey)) {
                storeFull(ready);
                return done();
            }
        landWhenFinished(loader->cachedArtworkImage(expectedAlbumKey, pr), loader.data(),
            [done, storeFull, extractThenFetch](OptionalImage full) {
                if (!full)
                    return extractThenFetch();
                storeFull(full);
                done();
            });
    });
}

// Empty while a cover is shown. The condition mirrors the one in paint(), so label and placeholder
// go together; change both alike.
QString AlbumGridArtworkThumb::accessibleLabel() const
{
    if (m_image.isNull() || artworkLoadsDisabled() || !hasLoader())
        return tr("No artwork");
    return {};
}

// A brush-filled rounded rect instead of a clip path: clipping to a path costs a mask per tile.
namespace {

// Clears what lies outside quarter circles of the radius at the four corners, with a one-pixel
// antialiased edge. The image is premultiplied ARGB32.
void roundCorners(QImage& image, double radius)
{
    const int r = int(std::ceil(radius));
    const int w = image.width(), h = image.height();
    // On an image narrower or lower than two radii the corner squares would overlap and pixels
    // would be scaled twice, so it is left square.
    if (r <= 0 || w < 2 * r || h < 2 * r)
        return;
    uchar* const bits = image.bits(); // one detach, not one per pixel
    const qsizetype stride = image.bytesPerLine();
    for (int dy = 0; dy < r; ++dy) {
        for (int dx = 0; dx < r; ++dx) {
            // Distance of the pixel's centre from the centre of the corner's circle.
            const double cx = std::max(0.0, radius - (dx + 0.5)), cy = std::max(0.0, radius - (dy + 0.5));
            // Example with radius 8: pixel (0, 0) lies 10.6 from the centre, giving -2.1, clamped
            // to 0 and thus clear. Pixel (2, 2) lies 7.78 away and gets 0.72, which becomes a
            // scale of 185 and turns alpha 255 into 184.
            const double coverage = std::clamp(radius - std::sqrt(cx * cx + cy * cy) + 0.5, 0.0, 1.0);
            if (coverage >= 1)
                continue;
            const int scale = int(std::lround(coverage * 256));
            // One coverage value serves the four mirrored pixels. Colours are scaled along with
            // alpha, because premultiplied channels may not exceed it.
            for (const QPoint at : {QPoint(dx, dy), QPoint(w - 1 - dx, dy), QPoint(dx, h - 1 - dy), QPoint(w - 1 - dx, h - 1 - dy)}) {
                auto* pixel = reinterpret_cast<QRgb*>(bits + at.y() * stride) + at.x();
                const QRgb p = *pixel;
                *pixel = qRgba(qRed(p) * scale >> 8, qGreen(p) * scale >> 8, qBlue(p) * scale >> 8, qAlpha(p) * scale >> 8);
            }
        }
    }
}

// The empty cover's rounded fill, painted once per size and colour.
const QImage& roundedPlaceholder(const QSizeF& size, double radius, const QColor& fill, qreal dpr)
{
    static PaintedImageCache<5> cache;
    // The key has to list the values the painting depends on, or a tile would get a fill made for
    // another size or colour. The 32-bit colour fits a double exactly.
    return cache.image({size.width(), size.height(), radius, double(fill.rgba()), dpr}, size, dpr, [&](QPainter& bake) {
        bake.setPen(Qt::NoPen);
        bake.setBrush(fill);
        bake.drawRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    });
}

} // namespace

namespace {

// A scaled cover depends only on its pixel size and its crop, which follows the aspect: a tile a
// fraction of a point larger (each step of a window drag) shows the very same pixels.
bool sameScaledCover(const QSizeF& a, qreal aDpr, const QSizeF& b, qreal bDpr)
{
    if (a.isEmpty() || b.isEmpty())
        return a == b && aDpr == bDpr;
    // At ratio 2, squares of 180 and 180.2 points both round to 360 pixels and count as the same.
    return aDpr == bDpr && (a * aDpr).toSize() == (b * bDpr).toSize()
        && std::abs(a.width() / a.height() - b.width() / b.height()) < 1e-9;
}

} // namespace

bool AlbumGridArtworkThumb::needsCoverScaled(const QSizeF& size, qreal dpr) const
{
    if (!hasLoader() || artworkLoadsDisabled() || m_image.isNull())
        return false;
    // A draft of the right size is good enough here; m_roundedIsDraft decides elsewhere whether a
    // smooth scale follows. The cache key tells a replaced image from the one the cover was made
    // of.
    return m_rounded.isNull() || m_roundedSourceKey != m_image.cacheKey() || !sameScaledCover(m_roundedSize, m_roundedDpr, size, dpr);
}

namespace {

QThreadPool& coverPool()
{
    static QThreadPool* const pool = namedPool(QStringLiteral("kavro.albumGrid.covers"), std::max(2, QThread::idealThreadCount() / 2));
    return *pool;
}

// The cover cropped to fill the size, scaled, and its four corners masked by hand: drawing it
// through a rounded, filtered brush sends every band of lines through the raster engine's pool.
QImage roundedCover(const QImage& image, const QSizeF& size, qreal dpr, double cornerRadius,
                    Qt::TransformationMode mode = Qt::SmoothTransformation)
{
    // A size that rounds to zero is raised to one pixel; a null result would make
    // needsCoverScaled() ask for a new cover at each paint.
    const QSize pixels = (size * dpr).toSize().expandedTo(QSize(1, 1));
    // toAlignedRect() grows the crop outward to whole pixels and can pass the image's edge, where
    // copy() would add transparent pixels; the intersection prevents that.
    const QRect source = thumbFillSource(image.size(), size).toAlignedRect().intersected(image.rect());
    // The whole cover scales without a copy first, and the format changes in place.
    QImage rounded = (source == image.rect() ? image : image.copy(source)).scaled(pixels, Qt::IgnoreAspectRatio, mode);
    // Has to come before roundCorners(), which reads and writes the pixels as premultiplied 32-bit
    // values.
    rounded.convertTo(QImage::Format_ARGB32_Premultiplied);
    rounded.setDevicePixelRatio(dpr);
    // The radius is in points and the image in device pixels: 8 at ratio 2 masks 16 pixels.
    roundCorners(rounded, cornerRadius * dpr);
    return rounded;
}

} // namespace

void AlbumGridArtworkThumb::scaleCovers(const std::vector<const AlbumGridArtworkThumb*>& thumbs, const QSizeF& size, qreal dpr)
{
    draftCovers(thumbs, size, dpr);
    requestSmoothCovers(thumbs);
}

void AlbumGridArtworkThumb::draftCovers(const std::vector<const AlbumGridArtworkThumb*>& thumbs, const QSizeF& size, qreal dpr)
{
    std::vector<const AlbumGridArtworkThumb*> pending;
    for (const AlbumGridArtworkThumb* thumb : thumbs)
        if (thumb->needsCoverScaled(size, dpr))
            pending.push_back(thumb);
    // A few covers are scaled smoothly right here. They are not drafts, so requestSmoothCovers()
    // passes over them.
    if (pending.size() <= kCoversScaledInPlace) {
        for (const AlbumGridArtworkThumb* thumb : pending)
            thumb->scaleCover(size, dpr);
        return;
    }
    // A screen of drafts (every step of a window drag makes one) is shared with the cover pool, the
    // main thread taking its part; each thumb's draft touches only that thumb.
    if (pending.size() < kDraftsSharedFrom) {
        for (const AlbumGridArtworkThumb* thumb : pending)
            thumb->draftCover(size, dpr);
        return;
    }
    // Returns when the last draft is done, so the main thread cannot replace an image under a
    // worker. The same thumb must not be listed twice, as two workers would write its fields at
    // once.
    QtConcurrent::blockingMap(&coverPool(), pending, [size, dpr](const AlbumGridArtworkThumb* thumb) { thumb->draftCover(size, dpr); });
}

void AlbumGridArtworkThumb::requestSmoothCovers(const std::vector<const AlbumGridArtworkThumb*>& thumbs)
{
    for (const AlbumGridArtworkThumb* thumb : thumbs)
        if (thumb->m_roundedIsDraft)
            thumb->requestSmoothCover();
}

void AlbumGridArtworkThumb::scaleCover(const QSizeF& size, qreal dpr) const
{
    m_rounded = roundedCover(m_image, size, dpr, m_cornerRadius);
    m_roundedSourceKey = m_image.cacheKey();
    m_roundedSize = size;
    m_roundedDpr = dpr;
    m_roundedIsDraft = false;
    // Kept as the base for later drafts, which leave it untouched.
    m_smooth = m_rounded;
    m_smoothSourceKey = m_roundedSourceKey;
}

// Unfiltered, from the last smooth scale when it is of this image (its corners already round, and
// near the size during a drag), else from the source cropped and rounded.
void AlbumGridArtworkThumb::draftCover(const QSizeF& size, qreal dpr) const
{
    if (!m_smooth.isNull() && m_smoothSourceKey == m_image.cacheKey()) {
        // Scaled from the last smooth cover and not from the previous draft, so unfiltered errors
        // do not add up over a drag.
        m_rounded = m_smooth.scaled((size * dpr).toSize().expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio, Qt::FastTransformation);
        m_rounded.setDevicePixelRatio(dpr);
    } else {
        m_rounded = roundedCover(m_image, size, dpr, m_cornerRadius, Qt::FastTransformation);
    }
    m_roundedSourceKey = m_image.cacheKey();
    m_roundedSize = size;
    m_roundedDpr = dpr;
    m_roundedIsDraft = true;
}

// One smooth scale in flight per thumb; a landing for an image or size no longer shown starts the
// next one instead of showing.
void AlbumGridArtworkThumb::requestSmoothCover() const
{
    if (!m_roundedIsDraft || m_smoothScaleInFlight || BrowseWindowLiveResizeGate::isActive())
        return;
    m_smoothScaleInFlight = true;
    auto* self = const_cast<AlbumGridArtworkThumb*>(this);
    const qint64 key = m_roundedSourceKey;
    const QSizeF size = m_roundedSize;
    const qreal dpr = m_roundedDpr;
    // The worker gets its own QImage handle, so replacing m_image on the main thread does not
    // disturb the scaling.
    runOnPoolThenLand(
        coverPool(), self, [image = m_image, size, dpr, radius = m_cornerRadius] { return roundedCover(image, size, dpr, radius); },
        [self, key, size, dpr](const QImage& smooth) {
            // Reset before anything else, since the requestSmoothCover() call below would
            // otherwise return at its in-flight test.
            self->m_smoothScaleInFlight = false;
            // scaleCover() may have made a smooth cover in the meantime, which leaves nothing to
            // replace.
            if (!self->m_roundedIsDraft)
                return;
            if (key != self->m_image.cacheKey() || key != self->m_roundedSourceKey
                || !sameScaledCover(size, dpr, self->m_roundedSize, self->m_roundedDpr)) {
                self->requestSmoothCover();
                return;
            }
            self->m_rounded = smooth;
            self->m_roundedIsDraft = false;
            self->m_smooth = smooth;
            self->m_smoothSourceKey = key;
            Q_EMIT self->changed();
        });
}

void AlbumGridArtworkThumb::paint(QPainter& painter, const QRectF& rect, const ThemeTokens& tokens) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    if (hasLoader() && !artworkLoadsDisabled() && !m_image.isNull()) {
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        // Scales smoothly on the spot when no cover of this image and size exists. Covers prepared
        // through draftCovers() for this size skip the step, so painting stays cheap during a
        // drag.
        if (needsCoverScaled(rect.size(), dpr))
            scaleCover(rect.size(), dpr);
        drawImageUnscaled(painter, rect.topLeft(), m_rounded);
    } else {
        const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        drawImageUnscaled(painter, rect.topLeft(),
                          roundedPlaceholder(rect.size(), m_cornerRadius, withOpacity(tokens.foreground, 0.08), dpr));
        // The glyph takes 22% of the shorter side but at least 12: a 180 point tile gives 39, a 40
        // point tile gives 12.
        const int side = std::max(12, int(std::min(rect.width(), rect.height()) * 0.22));
        const QPixmap glyph = ThemeAssets::symbolPixmap(QStringLiteral("photo"), side, withOpacity(tokens.foreground, 0.3), dpr);
        if (!glyph.isNull())
            painter.drawPixmap(QRectF(rect.center() - QPointF(side / 2.0, side / 2.0), QSizeF(side, side)), glyph,
                               QRectF(glyph.rect()));
    }
    painter.restore();
}

} // namespace kavro
