/*
 * Paints the wash either as a flat tone or as a blurred cover taken from a cache, and drives the
 * work that fills that cache. Showing the widget or allowing the blur posts a one-turn arm; the
 * arm, an album change or a resize then asks for a blur. That request loads and renders on worker
 * threads and lands on the main thread, where the image enters the cache and a repaint follows if
 * it is still the current one. Painting starts no work.
 */
#include "KavroApp/AlbumDetail/AlbumHeroWash.h"

#include <QPainter>
#include <QPointer>
#include <QtConcurrent/QtConcurrent>

#include "KavroApp/AlbumDetail/AlbumAccentChrome.h"
#include "KavroApp/AlbumDetail/AlbumHeroWashBlur.h"
#include "KavroApp/Chrome/HeroWashPainter.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/BrowseSurfaceReadyProbe.h"
#include "KavroApp/Model/LiveDebugEvents.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "KavroApp/Model/LiveDebugGridEvents.h"
#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Support/MainThreadContext.h"
#include "LibraryCore/Support/Scheduler.h"

namespace kavro {

namespace {

QString layerName(AlbumHeroWash::Layer layer)
{
    return layer == AlbumHeroWash::Layer::blurredArtwork ? QStringLiteral("blurredArtwork")
                                                         : QStringLiteral("neutralStandIn");
}

} // namespace

AlbumHeroWashCache& AlbumHeroWashCache::shared()
{
    static AlbumHeroWashCache cache;
    return cache;
}

QString AlbumHeroWashCache::key(const QString& albumKey, qint64 artworkRevision)
{
    // The revision comes last and holds no bar, so different pairs cannot share a key even when
    // the album key contains bars: "a|b" at revision 3 gives "a|b|3".
    return albumKey + u'|' + QString::number(artworkRevision);
}

AlbumHeroWash::ArtworkLoader AlbumHeroWash::artworkCacheLoader(std::shared_ptr<ArtworkCache> cache)
{
    return [cache = std::move(cache)](const QString& albumKey) -> QFuture<std::optional<QImage>> {
        if (!cache)
            return QtFuture::makeReadyFuture(std::optional<QImage>());
        return QtConcurrent::run(&AlbumAccentChrome::artworkPool(), [cache, albumKey]() -> std::optional<QImage> {
            try {
                return cache->cachedArtworkImage(albumKey);
            } catch (const std::exception&) {
                return std::nullopt; // unreadable artwork: the neutral wash
            }
        });
    };
}

AlbumHeroWash::AlbumHeroWash(ArtworkLoader loader, Scheduler& scheduler, AlbumHeroWashCache& cache, QWidget* parent)
    : QWidget(parent), m_loader(std::move(loader)), m_scheduler(scheduler), m_cache(cache)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setMinimumHeight(defaultHeight);
}

AlbumHeroWash::AlbumHeroWash(ArtworkLoader loader, QWidget* parent)
    : AlbumHeroWash(std::move(loader), Scheduler::main(), AlbumHeroWashCache::shared(), parent)
{
}

void AlbumHeroWash::setAlbum(const QString& albumKey, const QString& title, qint64 artworkRevision)
{
    if (albumKey == m_albumKey && artworkRevision == m_revision && title == m_title)
        return;
    m_albumKey = albumKey;
    m_title = title;
    m_revision = artworkRevision;
    // Does nothing until the blur is armed; the arm makes the request itself, for whichever album
    // is set by then.
    requestBlurIfNeeded();
    update();
}

void AlbumHeroWash::setAllowsHeavyBlur(bool allows)
{
    if (allows == m_allowsHeavyBlur)
        return;
    m_allowsHeavyBlur = allows;
    // While hidden only the flag is kept and showEvent reads it later, so showing and allowing may
    // come in either order.
    if (allows && isVisible())
        scheduleHeavyBlurIfAllowed();
}

AlbumHeroWash::Layer AlbumHeroWash::layer() const
{
    const AlbumHeroWashCache::Entry* entry = currentEntry();
    // The entry's size is not compared, so after a resize the old picture stays up, stretched,
    // until the new one lands.
    return m_showsHeavyBlur && entry && !entry->image.isNull() ? Layer::blurredArtwork : Layer::neutralStandIn;
}

const AlbumHeroWashCache::Entry* AlbumHeroWash::currentEntry() const
{
    if (m_albumKey.isEmpty())
        return nullptr;
    // The cache owns the entry and a later insert may evict or replace it, so use the pointer at
    // once.
    return m_cache.find(AlbumHeroWashCache::key(m_albumKey, m_revision));
}

void AlbumHeroWash::scheduleHeavyBlurIfAllowed()
{
    if (!m_allowsHeavyBlur || m_showsHeavyBlur || m_armPending)
        return;
    m_armPending = true;
    // One turn later, so the frame being built now is painted with the flat layer first.
    m_scheduler.post(
        [self = QPointer(this), appearance = m_appearance] {
            // Hiding raises the counter, so a turn posted in showing 0 that runs in showing 1
            // stops here, before it could clear the pending flag that belongs to the newer arm.
            if (!self || appearance != self->m_appearance)
                return;
            self->m_armPending = false;
            self->m_showsHeavyBlur = true;
            AlbumGridLiveDebug::log(u"albumDetail.heroBlurArmed", [] { return AlbumGridLiveDebug::albumDetailTimingSuffix(); });
            self->requestBlurIfNeeded();
            self->update();
        },
        0, this);
}

void AlbumHeroWash::requestBlurIfNeeded()
{
    if (!m_showsHeavyBlur || m_albumKey.isEmpty() || !m_loader || size().isEmpty())
        return;
    const QString key = AlbumHeroWashCache::key(m_albumKey, m_revision);
    const AlbumHeroWashCache::Entry* entry = m_cache.find(key);
    if (entry && (entry->image.isNull() || entry->washSize == size()))
        return; // no artwork, or made for this size
    if (m_blurInFlight == key)
        return; // its end checks the size again
    m_blurInFlight = key;
    const QSize washSize = size();
    // The size is captured by value because the worker must not touch the widget. Missing artwork
    // becomes a null image, which is cached too and stops further tries for this key.
    const QFuture<QImage> blurred = m_loader(m_albumKey).then(&AlbumAccentChrome::artworkPool(), [washSize](const std::optional<QImage>& artwork) {
        return artwork ? AlbumHeroWashBlur::render(*artwork, washSize) : QImage();
    });
    landWhenFinished(blurred, mainThreadContext(),
        [self = QPointer(this), key, washSize](const QImage& image) {
            if (!self)
                return;
            // Valid for its album and revision whatever the page shows now.
            self->m_cache.insert(key, AlbumHeroWashCache::Entry{image, washSize});
            // Another album may have started its blur meanwhile: if A lands while B runs, the
            // field holds B's key and must stay.
            if (self->m_blurInFlight == key)
                self->m_blurInFlight.clear();
            if (AlbumHeroWashCache::key(self->m_albumKey, self->m_revision) == key) {
                // A blur begun at 900 wide may land when the wash is 1000 wide: the stored size
                // differs, so another round starts at 1000. Once the sizes match, the call returns
                // at the entry check.
                self->requestBlurIfNeeded(); // resized meanwhile
                self->update();
            }
        });
}

void AlbumHeroWash::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF area = rect();
    const HeroWashPainter::Tint tint = HeroWashPainter::darkNeutral();
    if (layer() == Layer::blurredArtwork) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(area, currentEntry()->image);
        // The lower half darkens towards the content below.
        HeroWashPainter::paintLowerFade(painter, area, tint);
    } else {
        HeroWashPainter::paintFlat(painter, area, tint);
    }
}

void AlbumHeroWash::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    AlbumGridLiveDebug::log(u"albumDetail.heroAppear", [&] {
        const AlbumHeroWashCache::Entry* entry = currentEntry();
        return LiveDebugEvents::albumDetailHeroAppear(entry && !entry->image.isNull(), layerName(layer()),
                                                      AlbumGridLiveDebug::albumDetailTimingSuffix(), m_title);
    });
    if (KavroAppStorage::isSupportApp()) {
        const AlbumHeroWashCache::Entry* entry = currentEntry();
        BrowseSurfaceReadyProbe::markContentReady(QStringLiteral("AlbumDetail.hero"),
                                                  QStringLiteral("hasThumbnail=") + LiveDebugEvents::flag(entry && !entry->image.isNull())
                                                      + QStringLiteral(" layer=") + layerName(layer()));
    }
    scheduleHeavyBlurIfAllowed();
}

void AlbumHeroWash::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The next showing starts from the neutral layer again.
    ++m_appearance;
    // Without this reset the next showing would see an arm still pending and post none, while the
    // late turn returns early.
    m_armPending = false;
    m_showsHeavyBlur = false;
}

void AlbumHeroWash::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Also makes up for a request refused while the widget had an empty size.
    requestBlurIfNeeded();
}

} // namespace kavro
