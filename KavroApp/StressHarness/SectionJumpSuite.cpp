/*
 * Walks the library through a fixed list of sections and, at each stop, compares two widths worked
 * out from one viewport sample. expectedDetailWidth derives the first from the window's content
 * width and the sidebar; BrowseDetailViewportWidth resolves the second as the packing width.
 * sectionJumpStepOk judges the pair, and each step is logged and timed whether it passes or not.
 * Mismatches are only counted inside the loop, so a bad early jump still leaves lines for the
 * later ones before the run is ended.
 */
#include "KavroApp/StressHarness/SectionJumpSuite.h"

#include "KavroApp/AlbumGrid/BrowseDetailViewportWidth.h"
#include "KavroApp/Browse/BrowseKeepAliveContainer.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/StressHarness/BuiltInDisplayParking.h"
#include "KavroApp/StressHarness/ResizeStressEvents.h"
#include "KavroApp/StressHarness/StressWindow.h"

#include <cmath>
#include <QWidget>

namespace kavro::BrowseGridResizeStress {

// The first case that fits wins, so the order is a ranking of sources. At content 820 a measured
// sidebar of 220 gives 600 and detailEnv is not consulted; with a sidebar reading of 50 or less, a
// detailEnv of 600 is used instead.
double expectedDetailWidth(double content, const AlbumGridViewportWidthAuthority::Sample& s, double detailEnv)
{
    const double sidebar = AlbumGridViewportWidthAuthority::occupiedSidebarWidth(s);
    if (content <= 100)
        return 0;
    if (s.sidebarCollapsed)
        return content;
    if (sidebar > 50)
        return content - sidebar;
    // A width within 80 points of the content leaves no believable room for a sidebar that is not
    // collapsed. At 820 the limit is 740, so 760 is passed over for the next source.
    if (detailEnv > 100 && detailEnv <= content - 80)
        return detailEnv;
    if (s.staleDetailWidth > 100 && s.staleDetailWidth <= content - 80)
        return s.staleDetailWidth;
    if (content - s.fallbackSidebarWidth >= 0)
        return content - s.fallbackSidebarWidth;
    return 0;
}

// The tolerance is inclusive: an expected 600 accepts 552 to 648. The second condition stops an
// expected 0 from passing by matching a packing width of 0.
bool sectionJumpStepOk(double packing, double expect) { return std::abs(packing - expect) <= 48 && expect > 100; }

MainTask<SectionJumpResult> runSectionJumpSuite(QWidget* window, QRectF base)
{
    using S = LibraryNavigation::Section;
    static const QList<S> jumps{S::albums, S::artists, S::genres, S::artists, S::composers, S::artists, S::albums, S::artists};
    const QRectF visible = stressVisibleFrame(base);
    BrowseWindowLiveResizeGate::beginLiveResize(false, window);
    StressWindow::setFrame(window, topLeftAnchoredFrame(QSizeF(820, 520), visible), true);
    StressWindow::layoutNow(window);
    BrowseWindowLiveResizeGate::endLiveResize();
    co_await sleepFor(250.0);

    qint64 mismatches = 0;
    QList<double> stepMs;
    // Read after the resize and its wait, so the suite's duration covers the jumps alone.
    const double suiteStart = StressWindow::uptime();
    for (int i = 0; i < jumps.size(); ++i) {
        const double stepStart = StressWindow::uptime();
        if (LibraryModel* library = state().library)
            library->selectSection(jumps[i], false);
        co_await sleepFor(550.0);
        StressWindow::layoutNow(window);
        BrowseKeepAliveContainer* container = BrowseKeepAliveContainer::activeInstance();
        if (container && container->isVisible())
            StressWindow::layoutNow(container);
        co_await sleepFor(80.0);

        const double content = StressWindow::contentWidth(window);
        // Looked up again because the wait let the event loop run, and the active container may
        // have changed meanwhile.
        container = BrowseKeepAliveContainer::activeInstance();
        const double detailEnv = container ? container->browseDetailContentWidth : 0;
        const bool collapsedHint = container && container->browseSidebarCollapsed;
        AlbumGridViewportWidthAuthority::Sample s = BrowseDetailViewportWidth::sample(0, detailEnv, collapsedHint, 0);
        // The sample takes the content width measured just now, so the sidebar and the expected
        // width rest on the same figure.
        s.windowContentWidth = content;
        const double sidebar = AlbumGridViewportWidthAuthority::occupiedSidebarWidth(s);
        const double expect = expectedDetailWidth(content, s, detailEnv);
        // A detailEnv of 100 or less counts as absent here too, as in expectedDetailWidth, and the
        // stale width stands in.
        const double packing = BrowseDetailViewportWidth::resolvedPackingWidth(0, detailEnv > 100 ? detailEnv : s.staleDetailWidth,
                                                                               s.sidebarCollapsed, 0);
        const bool ok = sectionJumpStepOk(packing, expect);
        if (!ok)
            ++mismatches;
        AlbumGridLiveDebug::log(u"resize.stress.sectionJump", [&] {
            return ResizeStressEvents::sectionJumpStep(i, toText(jumps[i]), packing, expect, content, sidebar, detailEnv,
                                                       std::abs(packing - expect), ok);
        });
        // The step time includes both waits, so compare it with other steps rather than reading it
        // as the cost of a jump.
        stepMs.append((StressWindow::uptime() - stepStart) * 1000);
    }
    const double end = StressWindow::uptime();
    SectionJumpResult result{{PassStats{QStringLiteral("sectionJump.small"), (end - suiteStart) * 1000, 8, stepMs}}, true};
    if (mismatches >= 1) {
        const QString label = hypothesisLabel();
        AlbumGridLiveDebug::log(u"resize.stress.verdict", [&] {
            return ResizeStressEvents::verdict(label, ResizeStressEvents::sectionJumpFailure(mismatches, jumps.size()));
        });
        StressWindow::writeLine(QStringLiteral("[BrowseGridResizeStress] ") + ResizeStressEvents::sectionJumpFailure(mismatches, jumps.size()));
        endRunWithFailure();
        result.carryOn = false;
    }
    co_return result;
}

} // namespace kavro::BrowseGridResizeStress
