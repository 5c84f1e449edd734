// The width of the browse detail column as the browse surfaces outside the album grid pack to it
// (the artist and tag grids, the library source): one width-authority sample of what the window
// measures (the active keep-alive container, the split view's columns, the window content), the
// packing width resolved from it, and a surface's own measurement accepted or replaced. Every result
// is quantised with the grid metrics. Main thread (the current forms read views and windows).
#pragma once

#include "KavroApp/Browse/BrowseKeepAliveContainer.h"
#include "LibraryCore/Browse/AlbumGridViewportWidthAuthority.h"

#include <optional>

namespace kavro::BrowseDetailViewportWidth {

// What the window shows at one moment; currentSurroundings() reads it, tests give their own.
struct Surroundings {
    bool hasContainer = false;
    double containerWidth = 0;
    double containerVisibleDetailWidth = 0;
    double containerDetailContentWidth = 0;
    bool containerSidebarCollapsed = false;
    BrowseKeepAliveContainer::SplitColumnWidths split;
    double windowContentWidth = 0; // 0 without a window
    bool liveResize = false;       // the window live-resize gate
};
Surroundings currentSurroundings();

// f: the surface's own measurement as fallback, K: the detail content width handed to browse
// surfaces, s: the width the surface last packed for. Without an active keep-alive container the
// measurement stands for the container's width and visible width.
AlbumGridViewportWidthAuthority::Sample sample(const Surroundings& around, double measuredFallback,
                                               double browseDetailContentWidth, bool browseSidebarCollapsed,
                                               double settledViewportWidth);
// The width to pack for, quantised; 0 when no source gives one.
double resolvedPackingWidth(const Surroundings& around, double measuredFallback, double browseDetailContentWidth,
                            bool browseSidebarCollapsed, double settledViewportWidth);
// The measurement quantised (to the live step during a live resize), or the authority's width where
// the measurement reaches beyond the window or the detail column; 0 for a measurement of 0 or less.
double trusted(const Surroundings& around, double measured, double browseDetailContentWidth, bool browseSidebarCollapsed,
               double settledViewportWidth);

// The same over the current window.
AlbumGridViewportWidthAuthority::Sample sample(double measuredFallback, double browseDetailContentWidth,
                                               bool browseSidebarCollapsed, double settledViewportWidth);
double resolvedPackingWidth(double measuredFallback, double browseDetailContentWidth, bool browseSidebarCollapsed,
                            double settledViewportWidth);
double trusted(double measured, double browseDetailContentWidth, bool browseSidebarCollapsed, double settledViewportWidth);

} // namespace kavro::BrowseDetailViewportWidth
