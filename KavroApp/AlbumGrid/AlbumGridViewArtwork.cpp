// Painting and artwork quality: the state's artwork mode reaching the tiles, covers scaled in
// parallel, and the scroll gate.

#include "KavroApp/AlbumGrid/AlbumGridView.h"

#include "KavroApp/AlbumGrid/AlbumGridArtworkThumb.h"
#include "KavroApp/AlbumGrid/AlbumGridCell.h"
#include "KavroApp/AlbumGrid/AlbumGridMarquee.h"
#include "KavroApp/AlbumGrid/AlbumGridYearSectionsHost.h"
#include "KavroApp/Artwork/BrowseArtworkLoadMode.h"
#include "KavroApp/Artwork/BrowseGridScrollGate.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Support/AlbumGridVisualProbe.h"

#include <QFontInfo>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace kavro {

void AlbumGridView::syncBrowseArtwork()
{
    m_state->setLayoutResizePreviewOnly(m_layout->layoutResizePreviewOnly);
    m_state->setFreezeLiveMorphMetricsUntilUptime(m_layout->freezeLiveMorphMetricsUntilUptime);
    m_artwork->setBrowseArtworkTaskPriority(m_model.isIndexing() ? BrowseArtworkEnvironment::kUtilityPriority
                                                                 : BrowseArtworkEnvironment::kUserInitiatedPriority);
    m_artwork->setBrowseArtworkLoadMode(m_state->effectiveBrowseArtworkLoadMode());
    m_artwork->setBrowseArtworkSharpenToken(m_state->browseArtworkSharpenToken());
}

void AlbumGridView::browseArtworkSharpenRequested()
{
    m_state->requestBrowseArtworkSharpen();
    syncBrowseArtwork(); // also when the request was refused: the resize that held previews ended
}

void AlbumGridView::paintEvent(QPaintEvent* event)
{
    QPainter painter(viewport());
    const QColor background = m_tokens.background.isValid() ? m_tokens.background : palette().color(QPalette::Base);
    if (m_contentCase != ContentCase::grid) {
        painter.fillRect(viewport()->rect(), background);
        return;
    }
    // The background goes only where no opaque cover is drawn over it: most of a grid's frame is
    // covers, and filling under them doubled the pixels a frame writes.
    const double top = verticalScrollBar()->value();
    const QRect bounds = event->region().boundingRect();
    QRegion covered;
    for (const auto& [index, row] : m_rows)
        row->addOpaqueCoverInteriors(covered, m_geometry, m_geometry.rowTop(index) - top, bounds);
    for (const QRect& part : event->region() - covered)
        painter.fillRect(part, background);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double scroll = verticalScrollBar()->value();
    const QRectF exposed = QRectF(event->rect()).adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin, kShadowMargin);
    scaleNewCovers(viewport()->devicePixelRatioF());
    const double now = m_scheduler.clock().monotonicSeconds();
    m_years->paint(painter, scroll, m_tokens, exposed);
    for (const auto& [index, row] : m_rows)
        row->paint(painter, m_geometry, m_geometry.rowTop(index) - scroll, m_tokens, now, event->region(),
                   kShadowMargin); // a marquee step's region is a few strips and tiles, not its bounding rect
    paintKeyTileRing(painter);
    if (const std::optional<QRectF> band = m_marquee->band())
        AlbumGridMarquee::paintBand(painter, band->translated(0, -scroll), m_tokens);
    // The smooth scales start once the frame is out: their threads would share its cores.
    if (!std::exchange(m_smoothCoversAsked, true))
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_smoothCoversAsked = false;
                AlbumGridArtworkThumb::requestSmoothCovers(liveThumbs());
            },
            Qt::QueuedConnection);
    if (AlbumGridVisualProbe::isArmed())
        reportPaintedTilesToProbe();
}

// The resize stress harnesses read where this pass drew each tile in view, in window coordinates.
void AlbumGridView::reportPaintedTilesToProbe()
{
    const QPointF origin = viewport()->mapTo(window(), QPoint(0, 0));
    const QRectF visible = viewport()->rect();
    QList<AlbumGridVisualProbe::PaintedTile> tiles;
    for (const auto& [index, row] : m_rows)
        for (qsizetype i = 0; i < row->cellCount(); ++i) {
            const QRectF tile = tileRect(index, i);
            if (!tile.intersects(visible))
                continue;
            const QRectF inWindow = tile.translated(origin);
            tiles.append({row->cell(i).inputs().album.albumKey, inWindow.top(), inWindow.left(), inWindow.right()});
        }
    AlbumGridVisualProbe::notePaintPass(quintptr(this), tiles);
    if (m_panel && m_panel->isVisible()) {
        const QRectF panel = QRectF(m_panel->geometry()).translated(m_panel->parentWidget()->mapTo(window(), QPoint(0, 0)));
        AlbumGridVisualProbe::panelXRange() = AlbumGridVisualProbe::Range{panel.left(), panel.right()};
    } else {
        AlbumGridVisualProbe::panelXRange().reset();
    }
}

// A cold build's first screen: its captions, covers and the tile shadow are made before the first
// paint, in a turn of their own, so that paint only draws.
void AlbumGridView::prepareFirstPaint()
{
    if (m_contentCase != ContentCase::grid || m_rows.empty())
        return;
    for (const auto& [index, row] : m_rows)
        for (qsizetype i = 0; i < row->cellCount(); ++i)
            row->cell(i).prepareCaptions();
    AlbumGridCell::prepareShadow(m_geometry.metrics.tileSize);
    scaleNewCovers(viewport()->devicePixelRatioF());
}

// A list change or a jump puts a screen of new covers into one frame: they are scaled side by side
// on the cover pool while the frame waits, rather than one after another in the paint.
void AlbumGridView::scaleNewCovers(qreal dpr)
{
    const QSizeF cover(m_geometry.metrics.tileSize, m_geometry.metrics.tileSize);
    AlbumGridArtworkThumb::draftCovers(liveThumbs(), cover, dpr);
}

std::vector<const AlbumGridArtworkThumb*> AlbumGridView::liveThumbs() const
{
    std::vector<const AlbumGridArtworkThumb*> thumbs;
    for (const auto& [index, row] : m_rows)
        for (qsizetype i = 0; i < row->cellCount(); ++i)
            thumbs.push_back(&row->cell(i).thumb());
    return thumbs;
}

// A grid hidden or gone mid-scroll never goes idle: the process-wide gate it raised would stay up
// and keep every grid's hover chrome and sharp artwork off.
void AlbumGridView::dropScrollGate()
{
    if (std::exchange(m_raisedScrollGate, false))
        BrowseGridScrollGate::end();
}

} // namespace kavro
