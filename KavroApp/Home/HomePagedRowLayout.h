// The arithmetic of Home's paged tile rows: the content width the Home screen publishes, how many
// square carousel tiles or fixed-width tiles fit a width, the tile edge of a page, and the paging.
// Pure functions; any thread.
#pragma once

#include <utility>

namespace kavro::HomePagedRowLayout {

// The gap between carousel tiles, in the arithmetic and in drawing.
inline constexpr double kCarouselSpacing = 16;
// The width Home content may use, from the host's trusted width (the measured one when that is 0):
// 24-point margins each side, never negative, at most 1280.
double homeContentWidth(double trustedOrMeasuredWidth);

// Square tiles between minTile and maxTile: how many fit one page (at least 1; the item count plays
// no part), and the edge for a page holding pageItemCount items (fewer items, larger tiles).
int carouselItemsPerPage(double availableWidth, double minTile, double maxTile);
double carouselTileSize(double availableWidth, double minTile, double maxTile, int pageItemCount);
// Fixed-width tiles: how many fit (at least 1).
int fittingFixedItemCount(double availableWidth, double tileWidth, double spacing);

int pageCount(int itemCount, int itemsPerPage);
// [start, end) of the items on the page; empty past the end.
std::pair<int, int> pageRange(int itemCount, int itemsPerPage, int pageIndex);
// The page index kept valid: 0 without pages, else at most the last page.
int clampPageIndex(int pageIndex, int pageCount);
// m tiles of tileWidth with spacing between them; 0 for none.
double rowWidth(int tileCount, double tileWidth, double spacing);

} // namespace kavro::HomePagedRowLayout
