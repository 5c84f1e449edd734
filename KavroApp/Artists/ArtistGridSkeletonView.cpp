/*
 * Draws the placeholder discs shown while artists load. The caller hands over the grid's packed
 * layout, the static functions turn it into a tile count and disc positions, and paintContent
 * fills those discs with the brush the base class's frame supplies for each tile. The geometry
 * functions depend only on their arguments, so they can be used without a widget.
 */
#include "KavroApp/Artists/ArtistGridSkeletonView.h"

#include "KavroApp/Browse/BrowseSkeleton.h"

#include <algorithm>
#include <cmath>
#include <QPainter>

namespace kavro {

ArtistGridSkeletonView::ArtistGridSkeletonView(QWidget* parent)
    : ArtistGridSkeletonView(BrowseSkeletonTicker::shared(), parent)
{
}

ArtistGridSkeletonView::ArtistGridSkeletonView(BrowseSkeletonTicker& ticker, QWidget* parent)
    : BrowseSurfaceSkeleton(ticker, QStringLiteral("Loading artists"), true, parent)
{
    setObjectName(QStringLiteral("artistGridSkeleton"));
}

void ArtistGridSkeletonView::setGridLayout(const ArtistGridMetrics::Layout& layout)
{
    if (layout == m_layout)
        return;
    m_layout = layout;
    update();
}

// The row pitch with a tile of 160 and a row spacing of 20 is 230, so a viewport of 500 gives
// 2.17, rounded up to 3 rows. The floor of 1 on the pitch rules out a division by zero, and the
// clamp holds very short and very tall viewports to 2 and 4.
qint64 ArtistGridSkeletonView::rowCount(const ArtistGridMetrics::Layout& layout, double viewportHeight) noexcept
{
    const double pitch = std::max(layout.tileSize + 6 + 44 + layout.rowSpacing, 1.0);
    return qint64(std::clamp(std::ceil(std::max(viewportHeight, 1.0) / pitch), 2.0, 4.0));
}

qint64 ArtistGridSkeletonView::tileCount(const ArtistGridMetrics::Layout& layout, double viewportHeight) noexcept
{
    return std::max<qint64>(layout.columnCount, 1) * rowCount(layout, viewportHeight);
}

QRectF ArtistGridSkeletonView::discRect(const ArtistGridMetrics::Layout& layout, qint64 index, double width) noexcept
{
    const qint64 columns = std::max<qint64>(layout.columnCount, 1);
    const double band = double(columns) * layout.tileSize + double(columns - 1) * layout.spacing;
    // Five tiles of 177.6 with gaps of 16 make a band of 952; in a width of 1100 with padding 24
    // the spare 100 is halved, so the first disc starts at 74. A band wider than the room starts
    // at the padding instead of moving left of it.
    const double leading = layout.horizontalPadding + std::max((width - 2 * layout.horizontalPadding - band) / 2, 0.0);
    const qint64 row = index / columns, column = index % columns;
    return {leading + double(column) * (layout.tileSize + layout.spacing),
            topPadding + double(row) * (layout.tileSize + bottomPaddingUnderDisc + layout.rowSpacing), layout.tileSize,
            layout.tileSize};
}

void ArtistGridSkeletonView::paintContent(QPainter& painter, const Frame& frame)
{
    const qint64 columns = std::max<qint64>(m_layout.columnCount, 1);
    const qint64 count = tileCount(m_layout, viewportHeight());
    painter.setPen(Qt::NoPen);
    for (qint64 index = 0; index < count; ++index) {
        const QRectF disc = discRect(m_layout, index, width());
        // Tiles run row by row, so once one disc starts below the widget the rest do too.
        if (disc.top() > height())
            break;
        frame.useTileFill(painter, index, columns);
        painter.drawEllipse(disc);
    }
}

} // namespace kavro
