/*
 * Checks how one packing width for the grid is chosen from several measurements that can disagree
 * during layout: pane, visible detail, split column, window content, sidebar and an older detail
 * width. The key question is whether a measurement already excludes the sidebar or still spans the
 * whole window, because the sidebar must be subtracted once at most. Separate helpers estimate the
 * sidebar and screen out widths that cannot be right.
 */
#include <gtest/gtest.h>

#include "LibraryCore/Browse/AlbumGridViewportWidthAuthority.h"

using namespace kavro;
namespace Authority = kavro::AlbumGridViewportWidthAuthority;
using Sample = Authority::Sample;

namespace {

// A width that already sits beside the sidebar is used as it is, as with 1150 in a 1400 window.
// When the measurements span the window, the sidebar comes off: 1400 - 240 = 1160.
TEST(AlbumGridViewportWidthAuthorityTest, ResolvesThePackingWidth)
{
    // Fields left out of a sample count as not measured. Without a measured sidebar, a narrower
    // stale width supplies the estimate: 1400 - 1150 = 250. A visible width of 1340 is cut to 1400
    // - 240 + 8 = 1168. With the sidebar collapsed, 1300 exceeds the 1200 window, so the split
    // width of 1180 takes over. With nothing measured the result is 580.
    const struct {
        const char* name;
        Sample sample;
        double expected;
    } cases[] = {
        {"collapsed, visible spans", {.visibleDetailWidth = 1200, .windowContentWidth = 1200, .sidebarCollapsed = true}, 1200},
        {"collapsed, visible too wide",
         {.visibleDetailWidth = 1300, .splitDetailWidth = 1180, .windowContentWidth = 1200, .sidebarCollapsed = true}, 1180},
        {"sidebar beside the detail",
         {.paneWidth = 1150, .visibleDetailWidth = 1150, .windowContentWidth = 1400, .measuredSidebarWidth = 250}, 1150},
        {"everything spans, sidebar measured",
         {.paneWidth = 1400, .visibleDetailWidth = 1400, .splitDetailWidth = 1400, .windowContentWidth = 1400,
          .measuredSidebarWidth = 240}, 1160},
        {"sidebar estimated from a narrow stale width",
         {.paneWidth = 1400, .visibleDetailWidth = 1400, .windowContentWidth = 1400, .staleDetailWidth = 1150}, 1150},
        {"visible limited to window minus sidebar plus 8",
         {.paneWidth = 1400, .visibleDetailWidth = 1340, .windowContentWidth = 1400, .measuredSidebarWidth = 240}, 1168},
        {"no sidebar estimate", {.paneWidth = 1400, .visibleDetailWidth = 1395, .windowContentWidth = 1400}, 1395},
        {"window only", {.windowContentWidth = 1400}, 1400},
        {"nothing measured", {}, 580},
        {"window not measured", {.visibleDetailWidth = 900}, 900},
        {"pane nearer the base than the stale width",
         {.paneWidth = 1300, .windowContentWidth = 1400, .staleDetailWidth = 900}, 1300},
        {"stale width nearer the base", {.paneWidth = 1300, .windowContentWidth = 1400, .staleDetailWidth = 1350}, 1350},
        {"split column still includes the sidebar",
         {.visibleDetailWidth = 50, .splitDetailWidth = 1390, .windowContentWidth = 1400, .measuredSidebarWidth = 240}, 1400},
        {"stale plus sidebar add up to the window",
         {.splitDetailWidth = 1400, .windowContentWidth = 1400, .measuredSidebarWidth = 240, .staleDetailWidth = 1150}, 1150},
        {"narrower split used with a sidebar estimate",
         {.paneWidth = 1400, .splitDetailWidth = 1200, .windowContentWidth = 1400, .measuredSidebarWidth = 240}, 1168},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(Authority::resolve(c.sample), c.expected);
    }
}

TEST(AlbumGridViewportWidthAuthorityTest, SidebarWidths)
{
    // Both pane and visible detail equal the window, so the sidebar must be covering part of them,
    // and its measured 240 counts as occupied.
    const Sample spanning{.paneWidth = 1400, .visibleDetailWidth = 1400, .windowContentWidth = 1400,
                          .measuredSidebarWidth = 240};
    EXPECT_EQ(Authority::occupiedSidebarWidth(spanning), 240);
    EXPECT_EQ(Authority::resolvedSidebarWidth(spanning), 240);
    EXPECT_EQ(Authority::overlaySidebarLeadingInset(spanning), 240);

    Sample collapsed = spanning;
    // Collapsing wins over the measurement: the sample still carries 240, yet nothing is occupied.
    collapsed.sidebarCollapsed = true;
    EXPECT_EQ(Authority::occupiedSidebarWidth(collapsed), 0);
    EXPECT_EQ(Authority::occupiedSidebarWidthDuringLiveWindow(collapsed), 0);

    Sample beside = spanning;
    // The visible detail decides here although the pane still reports 1400: at 1150 it already
    // leaves the sidebar out, and subtracting 240 again would make the grid too narrow.
    beside.visibleDetailWidth = 1150;
    EXPECT_EQ(Authority::occupiedSidebarWidth(beside), 0);

    // Estimated from a narrow stale width when none is measured.
    EXPECT_EQ(Authority::occupiedSidebarWidth({.paneWidth = 1400, .windowContentWidth = 1400, .staleDetailWidth = 1150}), 250);
    // The measurements must span the window.
    EXPECT_EQ(Authority::occupiedSidebarWidth({.paneWidth = 1340, .windowContentWidth = 1400, .measuredSidebarWidth = 240}), 0);

    // During a live resize the window need not be spanned, and a missing fallback gives 230.
    EXPECT_EQ(Authority::occupiedSidebarWidthDuringLiveWindow({.windowContentWidth = 1400, .fallbackSidebarWidth = 0}), 230);
    // A measured sidebar comes first, then a usable fallback, then 230. A 90-wide window is too
    // narrow to hold a sidebar, so the answer is 0.
    EXPECT_EQ(Authority::occupiedSidebarWidthDuringLiveWindow({.windowContentWidth = 1400, .fallbackSidebarWidth = 200}), 200);
    EXPECT_EQ(Authority::occupiedSidebarWidthDuringLiveWindow({.windowContentWidth = 1400, .measuredSidebarWidth = 260}), 260);
    EXPECT_EQ(Authority::occupiedSidebarWidthDuringLiveWindow({.windowContentWidth = 90}), 0);
}

TEST(AlbumGridViewportWidthAuthorityTest, PlausibilityTests)
{
    // A detail may exceed the window by up to 8, the limit included, so 1408 passes and 1408.5
    // does not.
    EXPECT_TRUE(Authority::isPlausibleDetail(1408, 1400));
    EXPECT_FALSE(Authority::isPlausibleDetail(1408.5, 1400));
    // A width of 100 is too small to be a pane even when there is no window width to compare it
    // with.
    EXPECT_FALSE(Authority::isPlausiblePane(100, 0));
    // A window of 100 is too narrow to act as a limit, so the split width is not checked against
    // it.
    EXPECT_TRUE(Authority::isPlausibleSplitDetail(5000, 100));
    // Content within 40 of the window width means that no sidebar takes up room; 1359 is 41 short.
    // A 90-wide window gives no answer either way and counts as not collapsed.
    EXPECT_TRUE(Authority::contentLooksSidebarCollapsed(1400, 1360));
    EXPECT_FALSE(Authority::contentLooksSidebarCollapsed(1400, 1359));
    EXPECT_FALSE(Authority::contentLooksSidebarCollapsed(90, 1360));
}

} // namespace
