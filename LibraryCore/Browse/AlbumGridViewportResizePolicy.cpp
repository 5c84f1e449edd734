/*
 * Decides which widths a grid should believe during a resize and whether a new layout is worth
 * applying or animating. Samples are limited by the window and sidebar sizes, where small values
 * count as not yet measured, and layouts are compared by column count and tile size. No state is
 * kept between calls; the two live settings come from the environment.
 */
#include "LibraryCore/Browse/AlbumGridViewportResizePolicy.h"

#include <algorithm>
#include <cmath>

#include "LibraryCore/Browse/AlbumGridEnvironment.h"
#include "LibraryCore/Browse/AlbumGridMetrics.h"

namespace kavro::AlbumGridViewportResizePolicy {

namespace {

// Matches the tolerance in AlbumGridMetrics::layoutAffectsTileGeometry; if one changes alone, the
// two tests disagree on what counts as a changed tile.
constexpr double kTileSizeTolerance = 0.05;

bool tileGeometryDiffers(qint64 previousColumns, double previousTile, qint64 nextColumns, double nextTile)
{
    return previousColumns != nextColumns || std::abs(previousTile - nextTile) > kTileSizeTolerance;
}

} // namespace

double liveWindowQuantizationStep()
{
    if (const std::optional<QString> text = AlbumGridEnvironment::processValue(liveQuantizationEnvironmentKey)) {
        if (const std::optional<double> value = AlbumGridEnvironment::wholeDouble(*text); value && *value > 0)
            return *value;
    }
    return 2;
}

bool liveWindowFreezesTileGeometry()
{
    return AlbumGridEnvironment::processValue(liveFreezeGeometryEnvironmentKey) == QStringLiteral("1");
}

double quantizeWidth(double width, double step)
{
    if (step <= 0)
        return std::max(width, 0.0);
    if (step <= 1)
        return std::max(std::round(width), 0.0);
    // Rounds to the nearest step, unlike AlbumGridMetrics::quantizedViewportWidth, which rounds
    // down: 1001 with step 2 gives 1002. A zero width gives one step, not zero.
    return std::max(step, step * std::round(width / step));
}

double quantizeLiveWindowWidth(double width)
{
    return quantizeWidth(width, liveWindowQuantizationStep());
}

double liveDetailWidthFromWindow(double windowContentWidth, double sidebarWidth)
{
    if (windowContentWidth <= 100)
        return 0;
    if (sidebarWidth <= 50)
        return windowContentWidth;
    return std::max(0.0, windowContentWidth - sidebarWidth);
}

double clampLiveWidth(double pending, double authoritative, double windowContent, double sidebarWidth,
                      bool trustPendingOverAuthority)
{
    // Trusting the pending width skips only the authoritative limit; the window still applies.
    // Pending 1200, authoritative 1000, window 1100 and sidebar 240 give 860.
    double width = trustPendingOverAuthority || authoritative <= 100 ? pending : std::min(authoritative, pending);
    if (windowContent > 100) {
        width = std::min(windowContent, width);
        if (sidebarWidth > 50)
            width = std::min(std::max(0.0, windowContent - sidebarWidth), width);
    }
    return width <= 0 ? 0 : width;
}

double scrollContentWidthCap(double viewportWidth, double minimumBrowseWidth)
{
    if (viewportWidth > 100)
        return viewportWidth;
    return std::max(minimumBrowseWidth, 1.0);
}

bool layoutIntrudesIntoSidebar(double layoutWidth, double windowContent, double sidebarWidth)
{
    if (layoutWidth <= 100 || windowContent <= 100 || sidebarWidth <= 50)
        return false;
    // The 8 points are tolerance: a window of 1200 with a sidebar of 240 accepts layouts up to
    // 968.
    return windowContent - sidebarWidth + 8 < layoutWidth;
}

bool isImplausibleViewportSample(double measured, double detailWidth)
{
    if (detailWidth <= 100 || measured <= 0)
        return false;
    if (measured > 2.5 * detailWidth + 120)
        return true;
    // Catches what the ratio lets through: for a detail width of 1200 the ratio limit is 3120, yet
    // a sample of 2900 is rejected here.
    return measured > 2800 && detailWidth < 1400;
}

double livePreviewScale(double liveWidth, double settledWidth, double minimum, double maximum)
{
    // Written as a negated test so that a NaN width also gives the neutral scale 1.
    if (!(liveWidth > 1 && settledWidth > 1))
        return 1;
    return std::min(std::max(liveWidth / settledWidth, minimum), maximum);
}

bool shouldCommitLiveTileGeometry(const AlbumGridMetrics& previous, const AlbumGridMetrics& next)
{
    return tileGeometryDiffers(previous.columnCount, previous.tileSize, next.columnCount, next.tileSize);
}

bool shouldIgnorePaddingOnlyChatter(double liveWidth, double settledWidth,
                                    const AlbumGridMetrics& previous, const AlbumGridMetrics& next)
{
    if (tileGeometryDiffers(previous.columnCount, previous.tileSize, next.columnCount, next.tileSize))
        return false;
    return std::abs(liveWidth - settledWidth) <= paddingChatterIgnorePoints;
}

bool shouldAnimateTileGeometry(bool isViewportDriven, bool force, qint64 previousColumnCount,
                               double previousTileSize, qint64 nextColumnCount, double nextTileSize)
{
    // A changed column count moves tiles between rows, so only a pure size change is animated; a
    // previous count below 1 means there is no earlier layout to start from.
    if (isViewportDriven || force || previousColumnCount < 1 || previousColumnCount != nextColumnCount)
        return false;
    return std::abs(previousTileSize - nextTileSize) > kTileSizeTolerance;
}

bool shouldApplyLeadingCommit(bool)
{
    return false;
}

bool shouldApplyTrailingSettle(bool)
{
    return true;
}

} // namespace kavro::AlbumGridViewportResizePolicy
