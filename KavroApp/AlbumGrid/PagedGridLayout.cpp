/*
 * Sizes one row of tiles without keeping any state: the quantised width gives the page capacity,
 * which in turn gives the tile edge and the slice of the list. With 805 points, 12 items, a 140
 * minimum and 16 spacing, 800 is usable, 816 / 156 truncates to 5 tiles, (800 - 64) / 5 makes the
 * edge 147.2, and there are 3 pages.
 */
#include "KavroApp/AlbumGrid/PagedGridLayout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <QtGlobal>

namespace kavro::PagedGridLayout {

double usableWidth(double availableWidth)
{
    if (!std::isfinite(availableWidth) || availableWidth <= 0)
        return 0;
    return std::floor(availableWidth * 0.125) * 8;
}

int itemsPerPage(double usableWidth, double minimumTileSize, double spacing)
{
    const double pitch = minimumTileSize + spacing;
    if (!(pitch > 0))
        return 1;
    const double fitting = std::trunc((usableWidth + spacing) / pitch);
    // Converting a NaN or out-of-range double to int is undefined, so such values become INT_MAX
    // before the cast.
    if (!std::isfinite(fitting) || fitting >= double(INT_MAX))
        return INT_MAX;
    return std::max(1, int(fitting));
}

double tileSize(double usableWidth, int displayCount, int itemsPerPage, double minimumTileSize,
                double maximumTileSize, double spacing)
{
    const int columns = displayCount <= 0 ? 1 : std::max(1, std::min(displayCount, itemsPerPage));
    const double raw = (usableWidth - spacing * (columns - 1)) / columns;
    return std::min(maximumTileSize, std::max(minimumTileSize, raw));
}

int pageCount(int displayCount, int itemsPerPage)
{
    if (displayCount <= 0)
        return 0;
    const int perPage = std::max(1, itemsPerPage);
    // Summed in 64 bits because perPage can be INT_MAX, where the addition would overflow an int.
    return int((qint64(displayCount) + perPage - 1) / perPage);
}

std::pair<int, int> pageRange(int displayCount, int itemsPerPage, int pageIndex)
{
    if (displayCount <= 0 || pageIndex < 0)
        return {0, 0};
    const qint64 perPage = std::max(1, itemsPerPage);
    const qint64 start = qint64(pageIndex) * perPage;
    if (start >= displayCount)
        return {0, 0};
    return {int(start), int(std::min<qint64>(displayCount, start + perPage))};
}

int clampPageIndex(int pageIndex, int pageCount)
{
    if (pageCount < 1)
        return 0;
    return std::clamp(pageIndex, 0, pageCount - 1);
}

} // namespace kavro::PagedGridLayout
