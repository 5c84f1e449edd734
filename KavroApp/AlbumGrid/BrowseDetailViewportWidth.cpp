#include "KavroApp/AlbumGrid/BrowseDetailViewportWidth.h"

#include "KavroApp/AlbumGrid/AlbumGridViewportLayout.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "LibraryCore/Browse/AlbumGridMetrics.h"
#include "LibraryCore/Browse/AlbumGridViewportResizePolicy.h"

namespace kavro::BrowseDetailViewportWidth {

namespace Authority = AlbumGridViewportWidthAuthority;
namespace Policy = AlbumGridViewportResizePolicy;

Authority::Sample sample(double measuredFallback, double browseDetailContentWidth, bool browseSidebarCollapsed,
                         double settledViewportWidth)
{
    Authority::Sample s = AlbumGridViewportLayout::windowAuthoritySample(
        measuredFallback, settledViewportWidth, browseDetailContentWidth, browseSidebarCollapsed);
    s.staleDetailWidth = 0;
    for (double candidate : {browseDetailContentWidth, settledViewportWidth, measuredFallback}) {
        if (candidate > 100) {
            s.staleDetailWidth = candidate;
            break;
        }
    }
    s.minimumBrowseWidth = 580;
    s.fallbackSidebarWidth = 230;
    return s;
}

double resolvedPackingWidth(double measuredFallback, double browseDetailContentWidth, bool browseSidebarCollapsed,
                            double settledViewportWidth)
{
    const double resolved = Authority::resolve(
        sample(measuredFallback, browseDetailContentWidth, browseSidebarCollapsed, settledViewportWidth));
    if (resolved <= 100)
        return 0;
    const double q = AlbumGridMetrics::quantizedViewportWidth(resolved);
    return q > 100 ? q : 0;
}

double trusted(double measured, double browseDetailContentWidth, bool browseSidebarCollapsed,
               double settledViewportWidth)
{
    if (measured <= 0)
        return 0;
    const bool live = BrowseWindowLiveResizeGate::isActive();
    const auto quantize = [live](double w) {
        return live ? Policy::quantizeLiveWindowWidth(w) : AlbumGridMetrics::quantizedViewportWidth(w);
    };
    const double q = quantize(measured);
    const Authority::Sample s = sample(q, browseDetailContentWidth, browseSidebarCollapsed, settledViewportWidth);
    const double sidebar = Authority::occupiedSidebarWidth(s);
    if (!Policy::layoutIntrudesIntoSidebar(q, s.windowContentWidth, sidebar))
        return q;
    const double resolved = Authority::resolve(s);
    return resolved > 100 ? quantize(resolved) : q;
}

} // namespace kavro::BrowseDetailViewportWidth
