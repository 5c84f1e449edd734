// Decides, from one sample of the widths the window reports (hosting pane, visible detail area, split
// detail column, window content, sidebar column, the last trusted width), the width a browse grid packs
// its columns into and how much of the window the sidebar takes. The measurements disagree while the
// window or split is resized and while the sidebar is shown or hidden. Pure functions; any thread.
// A width of 100 pt or less counts as not measured, a sidebar of 50 pt or less as no sidebar.
#pragma once

namespace kavro::AlbumGridViewportWidthAuthority {

struct Sample {
    double paneWidth = 0;
    double visibleDetailWidth = 0;
    double splitDetailWidth = 0;     // 0 when not measured
    double windowContentWidth = 0;
    double measuredSidebarWidth = 0; // 0 when not measured
    double staleDetailWidth = 0;     // the last trusted detail width, 0 when none
    double minimumBrowseWidth = 580;
    double fallbackSidebarWidth = 230;
    bool sidebarCollapsed = false;

    friend bool operator==(const Sample&, const Sample&) = default;
};

double resolve(const Sample& sample);
double occupiedSidebarWidth(const Sample& sample);
double resolvedSidebarWidth(const Sample& sample);
double overlaySidebarLeadingInset(const Sample& sample);
// Does not need the measurements to span the window; assumes a sidebar of the fallback (else 230).
double occupiedSidebarWidthDuringLiveWindow(const Sample& sample);

// w > 100 and, when the window is measured, no more than 8 pt wider than its content.
bool isPlausibleDetail(double width, double windowContent);
bool isPlausiblePane(double width, double windowContent);
bool isPlausibleSplitDetail(double width, double windowContent);
// Both measured and the detail spans the window within 40 pt, as when no sidebar is shown.
bool contentLooksSidebarCollapsed(double content, double detail);

} // namespace kavro::AlbumGridViewportWidthAuthority
