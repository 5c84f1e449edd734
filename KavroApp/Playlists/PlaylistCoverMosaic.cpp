/*
 * Composes a playlist cover from album thumbnails and keeps those thumbnails matched to the album
 * list. setAlbums() reuses, creates and drops thumbnails, and their changed signals are passed on
 * to the host, which repaints. paint() reads that state without altering it: it draws a shadow,
 * then either a cached placeholder or an image put together slice by slice. The host must call
 * appear() and disappear() as it is shown and hidden, as the widget here does from its own events.
 */
#include "KavroApp/Playlists/PlaylistCoverMosaic.h"

#include "KavroApp/Artwork/AlbumArtworkThumb.h"
#include "KavroApp/Artwork/ArtworkCoverChrome.h"
#include "KavroTheme/PaintBlit.h"
#include "KavroTheme/ThemeAssets.h"

#include <cmath>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

namespace kavro {

// Only the size of the rectangle counts; its position is ignored, so callers work from (0, 0). For
// 148 × 148 and three albums, the slices are a left half of 74 × 148 and two 74 × 74 squares at x
// 74.
QList<QRectF> AlbumCoverMosaicLayout::slices(int count, const QRectF& rect)
{
    const double w = rect.width(), h = rect.height();
    switch (count) {
    case 1: return {QRectF(0, 0, w, h)};
    case 2: return {QRectF(0, 0, w / 2, h), QRectF(w / 2, 0, w / 2, h)};
    case 3: return {QRectF(0, 0, w / 2, h), QRectF(w / 2, 0, w / 2, h / 2), QRectF(w / 2, h / 2, w / 2, h / 2)};
    default:
        return {QRectF(0, 0, w / 2, h / 2), QRectF(w / 2, 0, w / 2, h / 2), QRectF(0, h / 2, w / 2, h / 2),
                QRectF(w / 2, h / 2, w / 2, h / 2)};
    }
}

namespace {

const ArtworkCoverSoftLiftShadow& coverShadow()
{
    static const ArtworkCoverSoftLiftShadow shadow{6, 0.1, 12, 5, 0.044, 3, 1.5};
    return shadow;
}

// The placeholder, painted once per size, radius and colours and blitted.
const QImage& placeholderImage(const QSizeF& size, double radius, const ThemeTokens& tokens, qreal dpr)
{
    static PaintedImageCache<5> cache;
    const QColor fill = withOpacity(tokens.foreground, 0.08);
    const QColor glyph = tokens.muted;
    // The key must hold whatever changes the pixels. Width alone stands for the size because
    // paint() passes a square cover.
    return cache.image({size.width(), radius, double(fill.rgba()), double(glyph.rgba()), dpr}, size, dpr,
                       [&](QPainter& p) {
                           QPainterPath path;
                           path.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
                           p.fillPath(path, fill);
                           // The symbol scales with the cover up to a limit: a side of 80 gives
                           // 28.8, rounded to 29, while 148 would give 53.28 and is held at 34.
                           const int side = int(std::round(std::min(34.0, size.width() * 0.36)));
                           const QPixmap symbol = ThemeAssets::symbolPixmap(QStringLiteral("music.note.list"), side, glyph, dpr);
                           p.drawPixmap(QPointF((size.width() - side) / 2, (size.height() - side) / 2), symbol);
                       });
}

} // namespace

PlaylistCoverMosaic::PlaylistCoverMosaic(ArtworkBrowseLoader* loader, BrowseArtworkEnvironment* environment, QObject* parent)
    : QObject(parent), m_loader(loader), m_environment(environment)
{
}

// Defined here, where AlbumArtworkThumb is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
PlaylistCoverMosaic::~PlaylistCoverMosaic() = default;

void PlaylistCoverMosaic::setAlbums(const QList<AlbumSummary>& albums, double displaySize)
{
    // Copied before m_albums is assigned, since hosts pass the mosaic's own list back in when they
    // are resized.
    const QList<AlbumSummary> kept = albums.mid(0, kMaxAlbums);
    const bool sameAlbums = kept == m_albums;
    m_albums = kept;
    if (!m_loader || !m_environment) {
        if (!sameAlbums)
            Q_EMIT changed();
        return;
    }
    // The new row is built beside the old one. Going from albums A, B, C to B, C, D moves the
    // thumbnails of B and C to slots 0 and 1 and creates one for D; the one for A is destroyed
    // when the row is replaced.
    std::vector<std::unique_ptr<AlbumArtworkThumb>> next;
    next.reserve(size_t(kept.size()));
    for (int i = 0; i < kept.size(); ++i) {
        AlbumArtworkThumb::Inputs inputs;
        inputs.album = kept[i];
        inputs.cornerRadius = 0;
        inputs.showsResolvedPresenceBorder = false;
        inputs.displayTier = AlbumArtworkDisplayTier::browsePreviewFirst;
        inputs.displaySize = displaySize;
        inputs.decodesFullOffMain = false;
        std::unique_ptr<AlbumArtworkThumb> thumb;
        // A slice keeps its thumbnail while its album stays, so a shown cover does not reload.
        for (auto& old : m_thumbs)
            if (old && old->inputs().album.albumKey == kept[i].albumKey) {
                thumb = std::move(old);
                break;
            }
        if (thumb) {
            // A kept thumbnail still needs the new inputs, because the display size may have
            // changed.
            thumb->setInputs(inputs);
        } else {
            thumb = std::make_unique<AlbumArtworkThumb>(*m_loader, *m_environment, inputs);
            connect(thumb.get(), &AlbumArtworkThumb::changed, this, &PlaylistCoverMosaic::changed);
            // Before the mosaic has appeared, a new thumbnail waits for appear() to start it along
            // with the rest.
            if (m_appeared)
                thumb->appear();
        }
        next.push_back(std::move(thumb));
    }
    m_thumbs = std::move(next);
    // Emitted after the thumbnails are replaced, so a listener that reads them sees the new set. A
    // mere size change sends nothing from here.
    if (!sameAlbums)
        Q_EMIT changed();
}

QList<const AlbumArtworkThumb*> PlaylistCoverMosaic::thumbs() const
{
    QList<const AlbumArtworkThumb*> list;
    for (const auto& thumb : m_thumbs)
        list << thumb.get();
    return list;
}

// The flag keeps calls paired: a repeated show does not reach the thumbnails twice, and
// setAlbums() reads it to treat late arrivals alike.
void PlaylistCoverMosaic::appear()
{
    if (m_appeared)
        return;
    m_appeared = true;
    for (auto& thumb : m_thumbs)
        thumb->appear();
}

void PlaylistCoverMosaic::disappear()
{
    if (!m_appeared)
        return;
    m_appeared = false;
    for (auto& thumb : m_thumbs)
        thumb->disappear();
}

QRectF PlaylistCoverMosaic::coverRect(const QRectF& bounds)
{
    // Bounds of 200 × 148 at the origin give a side of 148, placed at x 26 and y 0.
    const double side = std::min(bounds.width(), bounds.height());
    return QRectF(bounds.center().x() - side / 2, bounds.center().y() - side / 2, side, side);
}

void PlaylistCoverMosaic::paint(QPainter& painter, const QRectF& bounds, double cornerRadius, const ThemeTokens& tokens) const
{
    const QRectF cover = coverRect(bounds);
    if (cover.width() <= 0)
        return;
    coverShadow().paint(painter, cover);
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (m_albums.isEmpty()) {
        drawImageUnscaled(painter, cover.topLeft(), placeholderImage(cover.size(), cornerRadius, tokens, dpr));
        return;
    }
    // Each album's whole cover is painted at full size and clipped to its slice, so a slice shows the
    // part of the artwork under it rather than a shrunken copy. Rect clips are exact; the rounded
    // corners come from filling a rounded path with the composed image.
    QImage composed((cover.size() * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    composed.setDevicePixelRatio(dpr);
    // This colour remains visible in a slice that has no thumbnail, as when there is no loader.
    composed.fill(AlbumArtworkThumb::loadingFillColor());
    {
        // The enclosing braces end this painter before the image is handed to the brush.
        QPainter p(&composed);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF full(0, 0, cover.width(), cover.height());
        const QList<QRectF> slices = AlbumCoverMosaicLayout::slices(int(m_albums.size()), full);
        for (int i = 0; i < m_albums.size() && i < slices.size(); ++i) {
            p.save();
            p.setClipRect(slices[i]);
            // Artwork is painted full size under its slice; a slice still without artwork shows its
            // placeholder within the slice, so the placeholder's glyph is not cut off.
            if (i < int(m_thumbs.size()) && m_thumbs[size_t(i)]) {
                const AlbumArtworkThumb& thumb = *m_thumbs[size_t(i)];
                thumb.paint(p, thumb.image().isNull() ? slices[i] : full, tokens);
            }
            p.restore();
        }
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QBrush brush(composed);
    // The scale comes first and brings 222 image pixels back to 148 units; the translation then
    // moves the image's corner onto the cover's. Without it the texture would start at the
    // painter's origin.
    brush.setTransform(QTransform::fromScale(1 / dpr, 1 / dpr) * QTransform::fromTranslate(cover.x(), cover.y()));
    painter.setBrush(brush);
    painter.drawRoundedRect(cover, cornerRadius, cornerRadius);
    painter.restore();
}

PlaylistCoverMosaicWidget::PlaylistCoverMosaicWidget(ArtworkBrowseLoader* loader, BrowseArtworkEnvironment* environment,
                                                     double cornerRadius, QWidget* parent)
    : QWidget(parent), m_mosaic(loader, environment), m_cornerRadius(cornerRadius)
{
    setObjectName(QStringLiteral("PlaylistCoverMosaic"));
    connect(&m_mosaic, &PlaylistCoverMosaic::changed, this, qOverload<>(&QWidget::update));
}

void PlaylistCoverMosaicWidget::setAlbums(const QList<AlbumSummary>& albums)
{
    // The shorter side matches the square that coverRect() will fit. A size taken before layout is
    // corrected by resizeEvent.
    m_mosaic.setAlbums(albums, std::min(width(), height()));
}

void PlaylistCoverMosaicWidget::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

void PlaylistCoverMosaicWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_mosaic.paint(painter, QRectF(rect()), m_cornerRadius, m_tokens);
}

void PlaylistCoverMosaicWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_mosaic.appear();
}

void PlaylistCoverMosaicWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_mosaic.disappear();
}

void PlaylistCoverMosaicWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_mosaic.setAlbums(m_mosaic.albums(), std::min(width(), height()));
}

} // namespace kavro
