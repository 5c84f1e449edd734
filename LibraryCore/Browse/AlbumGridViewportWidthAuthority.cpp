/*
 * Turns one set of conflicting width measurements into a packing width and a matching sidebar
 * width. Terms wraps a Sample for the length of one call and holds the shared tests and fallback
 * chains, from which resolve and the sidebar functions choose. A width up to the window content
 * less 80 is taken to leave out the sidebar already, one from the content less 40 upward is taken
 * to span the window, and the band between counts as neither.
 */
#include "LibraryCore/Browse/AlbumGridViewportWidthAuthority.h"

#include <algorithm>
#include <cmath>

namespace kavro::AlbumGridViewportWidthAuthority {

namespace {

bool measured(double width) { return width > 100; }

// Holds a reference, so a Terms must not outlive its Sample. The member s has to stay declared
// before c, because c is initialised from it.
struct Terms {
    const Sample& s;
    double c = s.windowContentWidth;

    bool windowMeasured() const { return measured(c); }
    bool plausible(double w) const { return isPlausibleDetail(w, c); }
    bool staleNarrow() const { return s.staleDetailWidth > 100 && s.staleDetailWidth < c - 80; }
    // Beside the sidebar: clearly narrower than the window.
    bool besideSidebar(double w) const { return w > 100 && w <= c - 80; }

    // Caps a width to the window and, given a sidebar, to the room beside it, each with 8 pt of
    // slack. With content 1200 and sidebar 230, a width of 1200 becomes min(1200, 1208, 978) =
    // 978.
    double fit(double w, double sidebar) const
    {
        if (!windowMeasured())
            return w;
        double x = std::min(w, c + 8);
        if (sidebar > 50)
            x = std::min(x, c - sidebar + 8);
        return x;
    }

    double fallback(double sidebar) const
    {
        const bool window = windowMeasured();
        // Content 1200 with sidebar 230 gives a base of 970. With content 700 the default minimum
        // lifts 470 to 580, but fit then cuts a returned base to 478.
        const double base = window ? std::max(s.minimumBrowseWidth, c - sidebar) : 0;
        const double stale = s.staleDetailWidth;
        if (plausible(stale)) {
            // Stale width and sidebar add up to the window: the stale width is still right.
            if (window && s.measuredSidebarWidth > 50 && std::abs(stale + (s.measuredSidebarWidth - c)) <= 48)
                return fit(stale, sidebar);
            // The pane wins only when it is nearer the base than the stale width by more than 8
            // pt; a smaller gain keeps the stale width.
            if (window && plausible(s.paneWidth) && std::abs(s.paneWidth - base) + 8 < std::abs(stale - base))
                return fit(s.paneWidth, sidebar);
            return fit(stale, sidebar);
        }
        if (plausible(s.paneWidth))
            return fit(s.paneWidth, sidebar);
        if (window)
            return fit(base, sidebar);
        return s.minimumBrowseWidth;
    }

    double splitOrFallback() const
    {
        const double split = s.splitDetailWidth;
        // A split column that spans the window while a sidebar is measured still includes the sidebar.
        const bool includesSidebar = windowMeasured() && split >= c - 40 && s.measuredSidebarWidth > 50;
        if (plausible(split) && !includesSidebar)
            return split;
        return fallback(0);
    }

    double visiblePath() const
    {
        const double v = s.visibleDetailWidth;
        if (!plausible(v))
            return splitOrFallback();
        if (v < c - 40)
            return v;
        // A spanning width is doubted when the last trusted width left room for a sidebar, because
        // it may still include that sidebar.
        if (staleNarrow())
            return splitOrFallback();
        return v;
    }

    // True when no measurement already excludes the sidebar.
    bool sidebarMayOverlap() const
    {
        return !s.sidebarCollapsed && windowMeasured() && !besideSidebar(s.visibleDetailWidth)
            && !besideSidebar(s.paneWidth);
    }
};

} // namespace

// With no measured window only the lower bound applies. A NaN width fails the first comparison.
bool isPlausibleDetail(double width, double windowContent)
{
    return width > 100 && (windowContent <= 100 || width <= windowContent + 8);
}
bool isPlausiblePane(double width, double windowContent) { return isPlausibleDetail(width, windowContent); }
bool isPlausibleSplitDetail(double width, double windowContent) { return isPlausibleDetail(width, windowContent); }

bool contentLooksSidebarCollapsed(double content, double detail)
{
    return content > 100 && detail > 100 && detail >= content - 40;
}

double resolve(const Sample& s)
{
    const Terms t{s};
    const double c = t.c;
    const double v = s.visibleDetailWidth;
    if (s.sidebarCollapsed || !t.windowMeasured()) {
        if (t.plausible(v))
            return v;
        if (t.plausible(s.splitDetailWidth))
            return s.splitDetailWidth;
        return t.fallback(0);
    }
    if (t.besideSidebar(v))
        return v;
    // The pane leaves room for a sidebar while the visible width is missing or wider, so the
    // fallbacks run without subtracting a sidebar.
    if (t.besideSidebar(s.paneWidth))
        return measured(v) ? t.visiblePath() : t.splitOrFallback();
    const double wider = std::max(v, s.paneWidth);
    // These conditions mirror occupiedSidebarWidth and must change with it: for content and
    // visible width 1200 and a measured sidebar of 230, this returns 970 and that returns 230,
    // which together fill the window.
    if (wider > 100 && wider >= c - 40) {
        double sidebar = 0;
        if (s.measuredSidebarWidth > 50)
            sidebar = s.measuredSidebarWidth;
        else if (t.staleNarrow())
            sidebar = c - s.staleDetailWidth;
        if (sidebar > 0) {
            if (t.plausible(v))
                return v < c - 40 ? t.fit(v, sidebar) : c - sidebar;
            if (t.plausible(s.splitDetailWidth) && s.splitDetailWidth < c - 40)
                return t.fit(s.splitDetailWidth, sidebar);
            return t.fallback(sidebar);
        }
    }
    return measured(v) ? t.visiblePath() : t.splitOrFallback();
}

double occupiedSidebarWidth(const Sample& s)
{
    const Terms t{s};
    if (!t.sidebarMayOverlap())
        return 0;
    const double wider = std::max(s.visibleDetailWidth, s.paneWidth);
    if (!(wider > 100) || wider < t.c - 40)
        return 0;
    if (s.measuredSidebarWidth > 50)
        return s.measuredSidebarWidth;
    if (t.staleNarrow())
        return t.c - s.staleDetailWidth;
    return 0;
}

double resolvedSidebarWidth(const Sample& s) { return occupiedSidebarWidth(s); }

double overlaySidebarLeadingInset(const Sample& s)
{
    const double occupied = occupiedSidebarWidth(s);
    return occupied > 50 ? occupied : 0;
}

double occupiedSidebarWidthDuringLiveWindow(const Sample& s)
{
    const Terms t{s};
    if (!t.sidebarMayOverlap())
        return 0;
    if (s.measuredSidebarWidth > 50)
        return s.measuredSidebarWidth;
    if (s.fallbackSidebarWidth > 50)
        return s.fallbackSidebarWidth;
    return 230;
}

} // namespace kavro::AlbumGridViewportWidthAuthority
