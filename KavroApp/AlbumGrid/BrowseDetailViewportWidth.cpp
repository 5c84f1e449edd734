/*
 * Decides how wide browse surfaces pack when the window's width readings disagree.
 * currentSurroundings reads the window, sample turns that reading and the caller's values into
 * input for the width authority, and resolvedPackingWidth and trusted weigh the authority's answer
 * against the other readings. A content width of 100 or less counts as no reading. The forms
 * without Surroundings read the window anew on each call, so pass one Surroundings to get results
 * that belong together.
 */
#include "KavroApp/AlbumGrid/BrowseDetailViewportWidth.h"

#include "KavroApp/Browse/BrowseGridLiveWidthSession.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "LibraryCore/Browse/AlbumGridMetrics.h"
#include "LibraryCore/Browse/AlbumGridViewportResizePolicy.h"

#include <algorithm>
#include <cmath>
#include <QMainWindow>

namespace kavro::BrowseDetailViewportWidth {

namespace Authority = AlbumGridViewportWidthAuthority;

namespace {
double Q(double width) { return AlbumGridMetrics::quantizedViewportWidth(width); }
double Qlive(double width)
{
    return AlbumGridViewportResizePolicy::quantizeWidth(width, AlbumGridViewportResizePolicy::liveWindowQuantizationStep());
}
} // namespace

Surroundings currentSurroundings()
{
    Surroundings around;
    BrowseKeepAliveContainer* container = BrowseKeepAliveContainer::activeInstance();
    // A container without a parent is its own window() and tells nothing about a host, so the
    // live-width session's window is used instead.
    QWidget* window = container && container->window() != container ? container->window() : nullptr;
    if (!window)
        window = BrowseGridLiveWidthSession::hostWindow();
    if (container) {
        around.hasContainer = true;
        around.containerWidth = container->width();
        around.containerVisibleDetailWidth = container->visibleDetailWidth();
        around.containerDetailContentWidth = container->browseDetailContentWidth;
        around.containerSidebarCollapsed = container->browseSidebarCollapsed;
        around.split = BrowseKeepAliveContainer::splitColumnWidths(container);
    } else if (window) {
        const auto* main = qobject_cast<const QMainWindow*>(window);
        around.split = BrowseKeepAliveContainer::splitColumnWidths(main && main->centralWidget() ? main->centralWidget() : window);
    }
    around.windowContentWidth = window ? window->width() : 0;
    around.liveResize = BrowseWindowLiveResizeGate::isActive();
    return around;
}

Authority::Sample sample(const Surroundings& around, double f, double K, bool collapsed, double s)
{
    const double d = K > 100 ? K : (around.hasContainer ? around.containerDetailContentWidth : 0);
    Authority::Sample sample;
    // No keep-alive container hosts the surfaces here: the surface's own measurement is the pane.
    sample.paneWidth = around.hasContainer ? around.containerWidth : f;
    sample.visibleDetailWidth = around.hasContainer ? around.containerVisibleDetailWidth : f;
    sample.splitDetailWidth = around.split.detailWidth.value_or(0);
    sample.windowContentWidth = around.windowContentWidth;
    sample.measuredSidebarWidth = around.split.sidebarWidth.value_or(0);
    // The first width above 100 wins: with d at 0, s at 900 and f at 1000 the stale width is 900.
    sample.staleDetailWidth = d > 100 ? d : s > 100 ? s : f > 100 ? f : 0;
    sample.minimumBrowseWidth = 580;
    sample.fallbackSidebarWidth = 230;
    sample.sidebarCollapsed = around.hasContainer ? around.containerSidebarCollapsed : collapsed;
    return sample;
}

double resolvedPackingWidth(const Surroundings& around, double f, double K, bool collapsed, double s)
{
    const Authority::Sample smp = sample(around, f, K, collapsed, s);
    const double A = Authority::resolve(smp);
    const double W = smp.windowContentWidth;
    const double S = smp.staleDetailWidth;
    const double O = Authority::occupiedSidebarWidth(smp);
    const double measuredSidebar = smp.measuredSidebarWidth;
    const bool sidebarCollapsed = smp.sidebarCollapsed;

    // The detail width the window itself implies.
    double D = 0;
    if (W > 100) {
        // With the sidebar open, a stale width counts only if it leaves at least 80 beside it: in
        // a window of 1200, 960 is taken but 1150 is not, and with no sidebar width known the
        // fallback of 230 gives 970.
        if (sidebarCollapsed)
            D = W;
        else if (S > 100 && S <= W - 80)
            D = S;
        else
            D = std::max(W - (O > 50 ? O : measuredSidebar > 50 ? measuredSidebar : smp.fallbackSidebarWidth), 0.0);
    }

    std::optional<double> V;
    for (double candidate : {smp.visibleDetailWidth, smp.splitDetailWidth, smp.paneWidth})
        if (candidate > 100)
            V = std::max(V.value_or(0), candidate);
    if (V && (W <= 100 || *V <= W + 8)) {
        bool passes = true;
        // With the sidebar open, a reading that nearly fills the window is doubted: at W 1200 and
        // a measured sidebar of 230, 1190 fails the limit of 1160 while 970 passes. With no
        // sidebar width known, it fails only if the stale width leaves room for one.
        if (W > 100 && !sidebarCollapsed) {
            if (O > 50 || measuredSidebar > 50)
                passes = *V < W - 40;
            else
                passes = S <= 100 || *V < W - 40 || S > W - 80;
        }
        // The reading also needs a second source to agree: the authority at most 8 above it, or D
        // within 48 of it.
        if (passes && (A <= *V + 8 || (D > 100 && std::abs(*V - D) <= 48)))
            return Q(*V);
    }

    // A wide window with a narrow stale width: the window wins over a stale authority.
    if (W > 100 && S > 100 && W > S + 200) {
        double B = W;
        if (!sidebarCollapsed) {
            // Without a measured sidebar, the gap between window and stale width stands for it
            // when below 360: W 1400 and S 1150 give 250. With S at 900 the gap is 500, so the
            // fallback of 230 applies and B is 1170.
            const double b = measuredSidebar > 50 ? measuredSidebar
                             : (W - S > 50 && W - S < 360) ? W - S
                                                            : smp.fallbackSidebarWidth;
            B = std::max(W - b, 0.0);
        }
        if (A + 48 < B)
            return Q(B);
    }

    if (D > 100) {
        // Once all these tests fail, A is above 100 and more than 48 below D, so the authority's
        // width is used only when it is clearly the narrower one.
        if (D + 16 < A || D + 16 < S || (S > 100 && S <= W - 80 && std::abs(A - W) <= 40) || A <= 100
            || std::abs(A - D) <= 48)
            return Q(D);
        return Q(A);
    }
    return A > 100 ? Q(A) : 0;
}

double trusted(const Surroundings& around, double m, double K, bool collapsed, double s)
{
    if (m <= 0)
        return 0;
    const bool live = around.liveResize;
    const auto quantize = [live](double width) { return live ? Qlive(width) : Q(width); };
    const double qm = quantize(m);
    const Authority::Sample smp = sample(around, qm, K, collapsed, s);
    const double A = Authority::resolve(smp);
    const double qA = quantize(A);
    const double W = smp.windowContentWidth;
    const double O = Authority::occupiedSidebarWidth(smp);
    const double cap = qA > 100 ? qA : qm;
    const double upgrade = qA > 100 ? qA : Q(K);

    double H = 0;
    if (W > 100) {
        H = O > 50 ? W - O : W;
        if (H >= 0) {
            // While live, exceeding the window by more than 8 is the one case that can replace the
            // measurement.
            if (qm > W + 8)
                return cap;
            // A measurement wider than K is still kept if it fits beside the sidebar: W 1200 and O
            // 230 give H 970, so 960 is within the limit of 986 even with K at 900.
            if (!live && K > 100 && qm > K + 8)
                return H > 100 && qm <= H + 16 ? qm : upgrade;
        } else {
            if (qm > W + 8)
                return cap;
            if (live)
                return qm;
            if (K > 100 && qm > K + 8)
                return upgrade;
            H = 0;
        }
    } else {
        if (live)
            return qm;
        if (K > 100 && qm > K + 8)
            return upgrade;
        H = 0;
    }
    if (qA <= 100)
        return qm;
    if (std::abs(qm - qA) <= 8 || live)
        return qm;
    // Within the column the wider value wins: with H at 970, a measured 960 stays against an
    // authority of 900, but a measured 800 gives way to it.
    if (H > 100 && qm <= H + 16)
        return qA <= qm + 8 ? qm : qA;
    return qA;
}

Authority::Sample sample(double f, double K, bool collapsed, double s) { return sample(currentSurroundings(), f, K, collapsed, s); }

double resolvedPackingWidth(double f, double K, bool collapsed, double s)
{
    return resolvedPackingWidth(currentSurroundings(), f, K, collapsed, s);
}

double trusted(double m, double K, bool collapsed, double s) { return trusted(currentSurroundings(), m, K, collapsed, s); }

} // namespace kavro::BrowseDetailViewportWidth
