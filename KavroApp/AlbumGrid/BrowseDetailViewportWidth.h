// The width of the detail column as the browse grids outside the album grid take it: one authority
// sample of what the window measures (the keep-alive container, the window, the sidebar), the packing
// width resolved from it, and a measured width made trustworthy. Main thread.
#pragma once

#include "LibraryCore/Browse/AlbumGridViewportWidthAuthority.h"

namespace kavro::BrowseDetailViewportWidth {

// The stale width is the first of the detail content width, the settled width and the measured
// fallback that is above 100.
AlbumGridViewportWidthAuthority::Sample sample(double measuredFallback, double browseDetailContentWidth,
                                               bool browseSidebarCollapsed, double settledViewportWidth);

// The sample resolved and quantised; 0 when nothing above 100 comes out.
double resolvedPackingWidth(double measuredFallback, double browseDetailContentWidth, bool browseSidebarCollapsed,
                            double settledViewportWidth);

// The measured width quantised (to the live quantum while the window is live-resized), or the resolved
// width when the measurement reaches into the sidebar; 0 for a measured width of 0 or less.
double trusted(double measured, double browseDetailContentWidth, bool browseSidebarCollapsed,
               double settledViewportWidth);

} // namespace kavro::BrowseDetailViewportWidth
