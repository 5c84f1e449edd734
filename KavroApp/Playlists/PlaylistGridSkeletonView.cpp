/*
 * Paints placeholder cards from plain arithmetic: tile() turns a width and an index into three
 * rectangles, and paintContent and tileRects both go through it, so the drawn and the reported
 * covers agree. No geometry is stored, so a new width takes effect at the next paint. The shorter
 * constructor uses the shared ticker, the other the one it is given.
 */
#include "KavroApp/Playlists/PlaylistGridSkeletonView.h"

#include "KavroApp/Browse/BrowseSkeleton.h"

#include <algorithm>
#include <cmath>
#include <QPainter>

namespace kavro {

PlaylistGridSkeletonView::PlaylistGridSkeletonView(int tileCount, QWidget* parent)
    : PlaylistGridSkeletonView(BrowseSkeletonTicker::shared(), tileCount, parent)
{
}

PlaylistGridSkeletonView::PlaylistGridSkeletonView(BrowseSkeletonTicker& ticker, int tileCount, QWidget* parent)
    : BrowseSurfaceSkeleton(ticker, QStringLiteral("Loading playlists"), true, parent), m_tileCount(std::max(tileCount, 0))
{
    setObjectName(QStringLiteral("PlaylistGridSkeleton"));
}

PlaylistGridSkeletonView::Tile PlaylistGridSkeletonView::tile(double width, int index)
{
    const QRectF block = limitedBlock(width, 1920, false);
    const double inner = std::max(block.width() - 2 * horizontalPadding, 0.0);
    // n columns need n * 160 + (n - 1) * 12, hence the extra spacing above and below the division.
    // An inner width of 752 gives 764 / 172, so 4 columns of (752 - 36) / 4 = 179. The minimum of
    // one column keeps the divisions by columns valid.
    const int columns = std::max(1, int(std::floor((inner + spacing) / (minimumColumnWidth + spacing))));
    const double columnWidth = std::max((inner - spacing * (columns - 1)) / columns, 0.0);
    // The cover, 10, the title bar, 10, the subtitle bar.
    const double cellHeight = columnWidth + 10 + 14 + 10 + 12;
    const int row = index / columns, column = index % columns;
    const double x = block.x() + horizontalPadding + column * (columnWidth + spacing);
    const double y = BrowseSkeleton::scrollTopInset + row * (cellHeight + spacing);
    static constexpr double titleWidths[] = {118, 96, 108};
    Tile t;
    t.cover = QRectF(x, y, columnWidth, columnWidth);
    t.title = QRectF(x, t.cover.bottom() + 10, titleWidths[index % 3], 14);
    t.subtitle = QRectF(x, t.title.bottom() + 10, index % 2 == 0 ? 72 : 58, 12);
    return t;
}

QList<QRectF> PlaylistGridSkeletonView::tileRects() const
{
    QList<QRectF> rects;
    for (int i = 0; i < m_tileCount; ++i)
        rects.append(tile(width(), i).cover);
    return rects;
}

void PlaylistGridSkeletonView::paintContent(QPainter& painter, const Frame& frame)
{
    for (int i = 0; i < m_tileCount; ++i) {
        const Tile t = tile(width(), i);
        // Tops do not decrease with the index, so the first cover below the bottom edge ends the
        // loop.
        if (t.cover.top() > height())
            break;
        painter.setPen(Qt::NoPen);
        frame.useTileFill(painter, i, 5);
        painter.drawRoundedRect(t.cover, 12, 12);
        painter.setOpacity(BrowseSkeleton::restingOpacity(i));
        BrowseSkeleton::paintBar(painter, t.title, GenreListSkeletonProminence::primary, 3, frame.shimmerSeconds);
        BrowseSkeleton::paintBar(painter, t.subtitle, GenreListSkeletonProminence::secondary, 3, frame.shimmerSeconds);
        // Without this the next tile would start from the dimmed opacity set for these bars.
        painter.setOpacity(1);
    }
}

} // namespace kavro
