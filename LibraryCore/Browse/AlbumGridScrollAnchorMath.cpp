/*
 * Uses a fractional album position as the common measure between two grid layouts: an offset is
 * divided by one layout's row stride and multiplied by the next one's. The conversions do not know
 * where the list ends, so clampedScrollOffsetY has to follow them when the result must stay within
 * the content. The simulations feed these same functions a series of sizes, and differ mainly in
 * whether each step starts from the previous result or from a value frozen at the beginning.
 */
#include "LibraryCore/Browse/AlbumGridScrollAnchorMath.h"

#include <algorithm>
#include <cmath>

namespace kavro::AlbumGridScrollAnchorMath {

namespace {

// No held column count or reference width is passed, so each replayed width is laid out afresh,
// without the column holding a live resize can ask for.
AlbumGridMetrics metricsForWidth(double width, double preferredTileSize)
{
    return AlbumGridMetrics::compute({.availableWidth = width, .preferredTileSize = preferredTileSize});
}

double maxOffsetForClip(double documentHeight, double clipHeight)
{
    return std::max(0.0, documentHeight - (clipHeight < 1 ? 1 : clipHeight));
}

} // namespace

double rowStride(const AlbumGridMetrics& metrics)
{
    return metrics.tileRowContentHeight() + AlbumGridMetrics::rowVerticalSpacing;
}

// With a stride of 297 and 4 columns, an offset 445.5 past the inset is 1.5 rows, or position 6.
// Offsets inside the inset all give 0.
double albumPosition(double scrollOffsetY, const AlbumGridMetrics& metrics, double leadingContentInset)
{
    const double stride = rowStride(metrics);
    if (stride <= 0.5 || metrics.columnCount < 1)
        return 0;
    return std::max(0.0, scrollOffsetY - leadingContentInset) / stride * double(metrics.columnCount);
}

// There is no upper limit: an offset beyond the last row yields an index past the end of the list,
// so check it before indexing.
qint64 albumIndex(double scrollOffsetY, const AlbumGridMetrics& metrics, double leadingContentInset)
{
    return qint64(std::floor(albumPosition(scrollOffsetY, metrics, leadingContentInset)));
}

double scrollOffsetYForAlbumPosition(double position, const AlbumGridMetrics& metrics, double leadingContentInset)
{
    if (metrics.columnCount < 1)
        return std::max(leadingContentInset, 0.0);
    const double y = leadingContentInset + std::max(position, 0.0) / double(metrics.columnCount) * rowStride(metrics);
    return std::max(y, 0.0);
}

double scrollOffsetYForAlbumIndex(qint64 index, const AlbumGridMetrics& metrics, double leadingContentInset)
{
    return scrollOffsetYForAlbumPosition(double(index), metrics, leadingContentInset);
}

// Position 6 at 445.5 in 4 columns of stride 297 moves to about 298.3 in 5 columns of stride
// 248.6. An offset that was still inside the leading inset comes back as the full inset, not as
// itself.
double remappedScrollOffsetY(double fromScrollOffsetY, const AlbumGridMetrics& previous, const AlbumGridMetrics& next,
                             double leadingContentInset)
{
    return scrollOffsetYForAlbumPosition(albumPosition(fromScrollOffsetY, previous, leadingContentInset), next,
                                         leadingContentInset);
}

double estimatedContentHeight(qint64 albumCount, const AlbumGridMetrics& metrics, double leadingContentInset,
                              double trailingContentInset)
{
    if (albumCount < 1 || metrics.columnCount < 1)
        return leadingContentInset + trailingContentInset;
    // Rows round up and the last has no gap below it: 10 albums in 4 columns of stride 297 take 3
    // rows, 871 high without the insets.
    const qint64 rows = (albumCount + metrics.columnCount - 1) / metrics.columnCount;
    return leadingContentInset
        + std::max(0.0, rowStride(metrics) * double(rows) - AlbumGridMetrics::rowVerticalSpacing)
        + trailingContentInset;
}

double clampedScrollOffsetY(double offset, qint64 albumCount, const AlbumGridMetrics& metrics, double viewportHeight,
                            double leadingContentInset, double trailingContentInset)
{
    const double content = estimatedContentHeight(albumCount, metrics, leadingContentInset, trailingContentInset);
    const double maxOffset = std::max(0.0, content - std::max(viewportHeight, 1.0));
    return std::min(maxOffset, std::max(offset, 0.0));
}

double remappedScrollOffsetYByFraction(double fromScrollOffsetY, double previousMaxY, double nextMaxY)
{
    const double next = std::max(nextMaxY, 0.0);
    // A previous range of 1 or less has no useful fraction and could divide by zero, so the offset
    // is kept and only limited to the new range. Otherwise 300 of 600 becomes 450 of 900.
    if (previousMaxY > 1)
        return next * std::clamp(fromScrollOffsetY / previousMaxY, 0.0, 1.0);
    return std::min(next, std::max(fromScrollOffsetY, 0.0));
}

double simulateClampOnlyScrollY(double initialScrollY, qint64 albumCount, double preferredTileSize,
                                double viewportHeight, const QList<double>& widths, double leadingContentInset)
{
    double y = initialScrollY;
    for (double width : widths) {
        const AlbumGridMetrics metrics = metricsForWidth(width, preferredTileSize);
        const double stride = rowStride(metrics);
        // Only part of the list counts as laid out. A viewport of 800 with stride 297 realises 6
        // rows, so the content is 1762 high and the offset cannot exceed 962, however long the
        // full list is. Each clamp feeds the next width, so a lost offset is not regained.
        const qint64 realisedRows = std::max<qint64>(3, qint64(std::ceil(2.2 * viewportHeight / std::max(stride, 1.0))));
        const qint64 realisedAlbums = std::min(albumCount, metrics.columnCount * realisedRows);
        y = clampedScrollOffsetY(y, realisedAlbums, metrics, viewportHeight, leadingContentInset, 0);
    }
    return y;
}

double simulateFrozenPinScrollY(double initialScrollY, double initialWidth, qint64 albumCount,
                                double preferredTileSize, double viewportHeight, const QList<double>& widths,
                                double leadingContentInset)
{
    // Without this return, the final clamp would run on default metrics with no columns and pull
    // the offset towards the top.
    if (widths.isEmpty())
        return initialScrollY;
    const double position =
        albumPosition(initialScrollY, metricsForWidth(initialWidth, preferredTileSize), leadingContentInset);
    double y = initialScrollY;
    AlbumGridMetrics last;
    for (double width : widths) {
        last = metricsForWidth(width, preferredTileSize);
        // Computed from the frozen position and not from the last offset, so errors do not build
        // up and the last width alone decides the result.
        y = scrollOffsetYForAlbumPosition(position, last, leadingContentInset);
    }
    return clampedScrollOffsetY(y, albumCount, last, viewportHeight, leadingContentInset, 0);
}

double simulateFractionPinScrollY(double initialScrollY, double initialMaxY, const QList<double>& nextMaxYs)
{
    double y = initialScrollY;
    double previous = initialMaxY;
    for (double next : nextMaxYs) {
        y = remappedScrollOffsetYByFraction(y, previous, next);
        previous = next;
    }
    return y;
}

QList<double> simulateAbsolutePinAcrossClipHeightChange(double frozenScrollY, double documentHeight,
                                                        const QList<double>& clipHeights)
{
    QList<double> out;
    out.reserve(clipHeights.size());
    // Each clip starts again from the frozen offset. For a document of 2000 and offset 1500, a
    // clip of 800 gives 1200, and a following 400 gives 1500 again.
    for (double clip : clipHeights)
        out.append(std::min(maxOffsetForClip(documentHeight, clip), std::max(frozenScrollY, 0.0)));
    return out;
}

QList<double> simulateMaxYFractionPinAcrossClipHeightChange(double frozenScrollY, double documentHeight,
                                                            double initialClipHeight, const QList<double>& clipHeights)
{
    // Neither the initial maximum nor the fraction is limited, as the strategy being replayed did not.
    const double m0 = documentHeight - (initialClipHeight < 1 ? 1 : initialClipHeight);
    // For a document of 2000 and a first clip of 800, offset 600 is half the range, so a clip of
    // 400 puts it at 800.
    const double fraction = m0 > 1 ? frozenScrollY / m0 : 0;
    QList<double> out;
    out.reserve(clipHeights.size());
    for (double clip : clipHeights)
        out.append(fraction * maxOffsetForClip(documentHeight, clip));
    return out;
}

} // namespace kavro::AlbumGridScrollAnchorMath
