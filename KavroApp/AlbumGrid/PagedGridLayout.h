// The arithmetic of the paged album and artist strips: the width quantised to 8-point steps, how
// many tiles a page holds, the tile edge, the pages and the page index kept in range. Pure; any
// thread.
#pragma once

#include <utility>

namespace kavro::PagedGridLayout {

// The width rounded down to a multiple of 8 (jitter below a step changes nothing); 0 when the width
// is not above 0 or not finite.
double usableWidth(double availableWidth);
// (usable + spacing) / (minimum + spacing) tiles, truncated, at least 1; 1 when minimum + spacing
// is not above 0.
int itemsPerPage(double usableWidth, double minimumTileSize, double spacing);
// The edge when `columns` tiles (1 for an empty list, else at most a page) share the usable width,
// held between the bounds; when they cross, the maximum wins.
double tileSize(double usableWidth, int displayCount, int itemsPerPage, double minimumTileSize,
                double maximumTileSize, double spacing);
// 0 for an empty list, else the pages needed.
int pageCount(int displayCount, int itemsPerPage);
// [start, end) of the items on the page; empty past the end.
std::pair<int, int> pageRange(int displayCount, int itemsPerPage, int pageIndex);
// 0 without pages, else at most the last page.
int clampPageIndex(int pageIndex, int pageCount);

} // namespace kavro::PagedGridLayout
