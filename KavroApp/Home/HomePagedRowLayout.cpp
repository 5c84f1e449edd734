/*
 * Every fit starts from usableWidth, then counts down from an estimate to the largest count that
 * really fits, with 1 as the floor. carouselTileSize asks carouselItemsPerPage for its limit, so
 * the edge and the page size agree.
 */
#include "KavroApp/Home/HomePagedRowLayout.h"

#include <algorithm>
#include <cmath>

namespace kavro::HomePagedRowLayout {

namespace {

// W: one point is kept free so rounding never pushes the last tile over the edge.
double usableWidth(double availableWidth)
{
    return std::floor(availableWidth) - 1;
}

double clampTile(double size, double minTile, double maxTile)
{
    return std::min(std::max(size, minTile), maxTile);
}

// The unclamped-then-clamped edge of k tiles across the width G.
double tileForCount(double usable, int k, double minTile, double maxTile)
{
    // A second point comes off here: 720 available gives 719 usable and 718 to divide. Five tiles
    // get (718 - 64) / 5, floored to 130.
    const double g = std::max(usable - 1, 0.0);
    return clampTile(std::floor(std::max(g - kCarouselSpacing * (k - 1), 0.0) / k), minTile, maxTile);
}

} // namespace

double homeContentWidth(double trustedOrMeasuredWidth)
{
    return std::min(std::max(trustedOrMeasuredWidth - 48, 0.0), 1280.0);
}

int carouselItemsPerPage(double availableWidth, double minTile, double maxTile)
{
    const double w = usableWidth(availableWidth);
    if (w <= 0)
        return 1;
    const int n = int(std::floor((w + kCarouselSpacing) / (minTile + kCarouselSpacing)));
    // The estimate assumes minimum tiles, so each count is checked with its real, clamped edge.
    // For 720 with tiles of 120 to 188, n is 5 and 64 + 5 * 130 = 714 fits in 719.
    for (int k = n; k >= 2; --k)
        if (kCarouselSpacing * (k - 1) + tileForCount(w, k, minTile, maxTile) * k <= w)
            return k;
    return 1;
}

double carouselTileSize(double availableWidth, double minTile, double maxTile, int pageItemCount)
{
    const double w = usableWidth(availableWidth);
    if (w <= 0)
        return minTile;
    const int fitting = carouselItemsPerPage(availableWidth, minTile, maxTile);
    // An empty page counts as one tile, which keeps the division in tileForCount off zero.
    const int k = std::max(1, std::min(pageItemCount, fitting));
    return tileForCount(w, k, minTile, maxTile);
}

int fittingFixedItemCount(double availableWidth, double tileWidth, double spacing)
{
    const double w = usableWidth(availableWidth);
    if (w <= 0 || tileWidth <= 0)
        return 1;
    const int n = int(std::floor((w + spacing) / (tileWidth + spacing)));
    for (int k = n; k >= 2; --k)
        if (tileWidth * k + spacing * (k - 1) <= w)
            return k;
    return 1;
}

int pageCount(int itemCount, int itemsPerPage)
{
    if (itemCount <= 0)
        return 0;
    // Rounds up: 11 items at 5 per page make 3 pages.
    return (itemCount + itemsPerPage - 1) / std::max(itemsPerPage, 1);
}

std::pair<int, int> pageRange(int itemCount, int itemsPerPage, int pageIndex)
{
    const int start = pageIndex * itemsPerPage;
    if (itemCount <= 0 || start >= itemCount || start < 0)
        return {0, 0};
    return {start, std::min(itemCount, start + itemsPerPage)};
}

int clampPageIndex(int pageIndex, int pageCount)
{
    return pageCount < 1 ? 0 : std::min(pageIndex, pageCount - 1);
}

double rowWidth(int tileCount, double tileWidth, double spacing)
{
    return tileCount <= 0 ? 0 : tileWidth * tileCount + spacing * (tileCount - 1);
}

} // namespace kavro::HomePagedRowLayout
