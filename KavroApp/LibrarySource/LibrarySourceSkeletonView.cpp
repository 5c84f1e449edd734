/*
 * Paints the placeholder from top to bottom, moving y down by each strip's height plus the stack
 * spacing. stackOrigin() gives the start and paintContent() the width; both must make the same
 * choice about page chrome, or the rows would not line up with the margins.
 */
#include "KavroApp/LibrarySource/LibrarySourceSkeletonView.h"

#include "KavroApp/Browse/BrowseSkeleton.h"
#include "KavroApp/Browse/GenreListAlbumTrackSkeleton.h"

#include <algorithm>
#include <QPainter>

namespace kavro {

LibrarySourceSkeletonView::LibrarySourceSkeletonView(bool includesPageChrome, QWidget* parent)
    : LibrarySourceSkeletonView(BrowseSkeletonTicker::shared(), includesPageChrome, parent)
{
}

LibrarySourceSkeletonView::LibrarySourceSkeletonView(BrowseSkeletonTicker& ticker, bool includesPageChrome, QWidget* parent)
    : BrowseSurfaceSkeleton(ticker, QStringLiteral("Loading library source"), true, parent),
      m_includesPageChrome(includesPageChrome)
{
    setObjectName(QStringLiteral("librarySourceSkeleton"));
}

QPointF LibrarySourceSkeletonView::stackOrigin(double width, bool includesPageChrome)
{
    if (!includesPageChrome)
        return {0, 0};
    // The width frames first, then the paddings.
    return {limitedBlock(width, 1920, true).x() + horizontalPadding, BrowseSkeleton::scrollTopInset};
}

void LibrarySourceSkeletonView::paintContent(QPainter& painter, const Frame& frame)
{
    const QPointF origin = stackOrigin(width(), m_includesPageChrome);
    // With the chrome, a block limited to 1920 leaves 1920 - 48 = 1872 for the track rows; a block
    // narrower than the two paddings gives 0 instead of a negative width. Without it the rows take
    // the widget's full width, as the page has already inset the skeleton.
    const double inner = m_includesPageChrome
                             ? std::max(limitedBlock(width(), 1920, true).width() - 2 * horizontalPadding, 0.0)
                             : double(width());
    double y = origin.y();
    paintCarouselStrip(painter, QPointF(origin.x(), y), 140, 6, frame);
    y += carouselStripHeight(140) + stackSpacing;
    paintCarouselStrip(painter, QPointF(origin.x(), y), 110, 8, frame);
    y += carouselStripHeight(110) + stackSpacing;
    GenreListAlbumTrackSkeleton::paint(painter, QPointF(origin.x(), y), {8, 1, TrackRowDensity::readable, true}, inner,
                                       frame.shimmerSeconds);
}

} // namespace kavro
