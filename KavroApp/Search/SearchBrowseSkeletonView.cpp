/*
 * Paints the placeholder in one downward pass: paintContent keeps a running y, and each section is
 * drawn there and returns its height for the next. The time and tile fills come in through the
 * base class's Frame, driven by the ticker given at construction, the shared one by default.
 */
#include "KavroApp/Search/SearchBrowseSkeletonView.h"

#include "KavroApp/Browse/BrowseSkeleton.h"
#include "KavroApp/Browse/GenreListAlbumTrackSkeleton.h"

#include <algorithm>
#include <QPainter>

namespace kavro {

SearchBrowseSkeletonView::SearchBrowseSkeletonView(QWidget* parent)
    : SearchBrowseSkeletonView(BrowseSkeletonTicker::shared(), parent)
{
}

SearchBrowseSkeletonView::SearchBrowseSkeletonView(BrowseSkeletonTicker& ticker, QWidget* parent)
    : BrowseSurfaceSkeleton(ticker, QStringLiteral("Loading search results"), true, parent)
{
    setObjectName(QStringLiteral("searchSkeleton"));
}

// Repeats the calculation of left in paintContent; change both together, or whatever is aligned to
// this value drifts from the painted content.
double SearchBrowseSkeletonView::contentLeading(double width)
{
    return limitedBlock(width, 1920, true).x() + horizontalPadding;
}

double SearchBrowseSkeletonView::paintSearchSection(QPainter& painter, double left, double top, double titleWidth,
                                                    int tileCount, const Frame& frame)
{
    BrowseSkeleton::paintBar(painter, QRectF(left, top, titleWidth, 16), GenreListSkeletonProminence::primary, 3,
                             frame.shimmerSeconds);
    painter.save();
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < tileCount; ++i) {
        frame.useTileFill(painter, i, tileCount);
        // Tiles stand 132 apart, so five span 4 * 132 + 120 = 648. The row is not shortened for a
        // narrower view.
        painter.drawRoundedRect(QRectF(left + i * (tileSide + 12), top + 16 + 12, tileSide, tileSide), 8, 8);
    }
    painter.restore();
    // 148 in all: bar, gap and tile. The space after the section is left to the caller.
    return 16 + 12 + tileSide;
}

void SearchBrowseSkeletonView::paintContent(QPainter& painter, const Frame& frame)
{
    const QRectF block = limitedBlock(width(), 1920, true);
    const double left = block.x() + horizontalPadding;
    // Clamped because a block narrower than its two paddings, 48 together, would give a negative
    // width.
    const double inner = std::max(block.width() - 2 * horizontalPadding, 0.0);
    double y = 0; // no top inset: the search field stands above
    // With sections 148 high and 28 between them, the second starts at 176, the last title bar at
    // 352 and the track rows at 380.
    y += paintSearchSection(painter, left, y, 96, 5, frame) + sectionSpacing;
    y += paintSearchSection(painter, left, y, 72, 5, frame) + sectionSpacing;
    BrowseSkeleton::paintBar(painter, QRectF(left, y, 88, 16), GenreListSkeletonProminence::primary, 3, frame.shimmerSeconds);
    y += 16 + 12;
    GenreListAlbumTrackSkeleton::paint(painter, QPointF(left, y), {6, 1, TrackRowDensity::readable, false}, inner,
                                       frame.shimmerSeconds);
}

} // namespace kavro
