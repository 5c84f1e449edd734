/*
 * Checks the rules that decide which widths a grid accepts while its window is being resized, and
 * when a new layout is worth applying. Raw widths are rounded to a step, limited by the room
 * beside the sidebar and screened for implausible samples. Metrics from the old and new widths are
 * then compared, so that tiny changes in tile size are not committed or animated. The policies are
 * free functions; the step and the freeze switch come from environment variables, which the tests
 * set for one scope at a time.
 */
#include <gtest/gtest.h>

#include <optional>
#include <QByteArray>

#include "LibraryCore/Browse/AlbumGridMetrics.h"
#include "LibraryCore/Browse/AlbumGridViewportResizePolicy.h"
#include "ScopedEnvironmentVariable.h"

using namespace kavro;
namespace Policy = kavro::AlbumGridViewportResizePolicy;
using kavro::test::ScopedEnvironmentVariable;

namespace {

// Widths round to the nearest multiple with halves going up: 1004 / 8 = 125.5 becomes 126 steps,
// 1008. A positive width gives at least one step, so 3 becomes 8, while a negative one becomes 0.
// A step of 0 leaves 7.5 unrounded. Steps under 1 count as 1, which is why 812.4 at 0.5 gives 812
// and not 812.5.
TEST(AlbumGridResizePolicyTest, QuantizeWidth)
{
    const struct {
        double width, step, expected;
    } cases[] = {
        {1003.9, 8, 1000}, {1004, 8, 1008}, {3, 8, 8},     {-5, 0, 0},     {-5, -2, 0},  {7.5, 0, 7.5},
        {812.5, 1, 813},   {-3, 1, 0},      {812.4, 0.5, 812}, {1001, 2, 1002}, {1000.9, 2, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " step " << c.step);
        EXPECT_DOUBLE_EQ(Policy::quantizeWidth(c.width, c.step), c.expected);
    }
}

// Unset, non-positive or malformed text gives a step of 2. A fraction such as 0.5 is returned as
// it is.
TEST(AlbumGridResizePolicyTest, LiveQuantumComesFromTheEnvironment)
{
    const struct {
        std::optional<QByteArray> value;
        double step;
    } cases[] = {
        {std::nullopt, 2}, {QByteArray("0"), 2}, {QByteArray("-4"), 2}, {QByteArray("abc"), 2},
        {QByteArray(" 4"), 2}, {QByteArray("4"), 4}, {QByteArray("0.5"), 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("<unset>").toStdString());
        ScopedEnvironmentVariable quantum{"KAVRO_ALBUM_GRID_LIVE_QUANT", c.value};
        EXPECT_DOUBLE_EQ(Policy::liveWindowQuantizationStep(), c.step);
    }
    {
        // With the default step, 1001 / 2 = 500.5 rounds up to 501 steps, 1002.
        ScopedEnvironmentVariable quantum{"KAVRO_ALBUM_GRID_LIVE_QUANT", std::nullopt};
        EXPECT_DOUBLE_EQ(Policy::quantizeLiveWindowWidth(1001), 1002);
    }
    // The 0.5 is raised to 1 when rounding, so 1001.6 gives 1002; real half steps would give
    // 1001.5.
    ScopedEnvironmentVariable quantum{"KAVRO_ALBUM_GRID_LIVE_QUANT", "0.5"};
    EXPECT_DOUBLE_EQ(Policy::quantizeLiveWindowWidth(1001.6), 1002);
}

// The value is compared as exact text, not as a number or a boolean word, so "01" and "1 " leave
// the geometry unfrozen.
TEST(AlbumGridResizePolicyTest, FreezeGeometryOnlyForTheTextOne)
{
    const struct {
        std::optional<QByteArray> value;
        bool freezes;
    } cases[] = {
        {std::nullopt, false}, {QByteArray("true"), false}, {QByteArray("yes"), false},
        {QByteArray("01"), false}, {QByteArray("1 "), false}, {QByteArray("1"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("<unset>").toStdString());
        ScopedEnvironmentVariable freeze{"KAVRO_ALBUM_GRID_LIVE_FREEZE_GEOM", c.value};
        EXPECT_EQ(Policy::liveWindowFreezesTileGeometry(), c.freezes);
    }
}

TEST(AlbumGridResizePolicyTest, LiveWidthClampAndDetailWidth)
{
    // A pending width is capped by the authoritative one unless it is trusted, and by window minus
    // sidebar in either case. An authoritative 50 is too small to cap anything, and a window of 0
    // sets no limit. A sidebar of 40 is not subtracted: the cap stays 850, not 810.
    const struct {
        double pending, authoritative, windowContent, sidebar;
        bool trust;
        double expected;
    } clamps[] = {
        {900, 800, 1000, 200, false, 800},
        {900, 800, 1000, 200, true, 800}, // the room beside the sidebar still caps a trusted width
        {700, 800, 1000, 200, true, 700},
        {900, 50, 0, 0, false, 900},
        {900, 800, 0, 0, true, 900},
        {900, 800, 850, 40, true, 850},
        {-5, 800, 1000, 200, false, 0},
    };
    for (const auto& c : clamps) {
        SCOPED_TRACE(testing::Message() << c.pending << "/" << c.authoritative << "/" << c.windowContent << "/"
                                        << c.sidebar << "/" << c.trust);
        EXPECT_DOUBLE_EQ(Policy::clampLiveWidth(c.pending, c.authoritative, c.windowContent, c.sidebar, c.trust),
                         c.expected);
    }

    // The detail is the window minus the sidebar, with the 40-wide sidebar ignored again. A
    // 90-wide window gives 0, and so does a sidebar wider than its window, instead of a negative
    // width.
    EXPECT_DOUBLE_EQ(Policy::liveDetailWidthFromWindow(1200, 230), 970);
    EXPECT_DOUBLE_EQ(Policy::liveDetailWidthFromWindow(1200, 40), 1200);
    EXPECT_DOUBLE_EQ(Policy::liveDetailWidthFromWindow(90, 230), 0);
    EXPECT_DOUBLE_EQ(Policy::liveDetailWidthFromWindow(200, 300), 0);

    // The fallback in the second argument replaces a width that is too small, and the result is at
    // least 1: 50 with a fallback of 0 gives 1, not 50.
    EXPECT_DOUBLE_EQ(Policy::scrollContentWidthCap(900, 580), 900);
    EXPECT_DOUBLE_EQ(Policy::scrollContentWidthCap(100, 580), 580);
    EXPECT_DOUBLE_EQ(Policy::scrollContentWidthCap(50, 0), 1);

    EXPECT_TRUE(Policy::layoutIntrudesIntoSidebar(1000, 1200, 230));   // 978 < 1000
    EXPECT_FALSE(Policy::layoutIntrudesIntoSidebar(978, 1200, 230));   // exactly 8 points of slack
    EXPECT_FALSE(Policy::layoutIntrudesIntoSidebar(1000, 1200, 50));
    // A window of 100 is too narrow to judge by, so even a layout of 1000 does not count as
    // intruding.
    EXPECT_FALSE(Policy::layoutIntrudesIntoSidebar(1000, 100, 230));
}

TEST(AlbumGridResizePolicyTest, ImplausibleSamplesAndPreviewScale)
{
    // The limit is not one fixed ratio: 2120 in 800 is 2.65 times the detail and passes, while
    // 2900 in 1300 is 2.23 times and fails. A detail of 100 or a measurement of 0 gives nothing to
    // judge, so neither is reported.
    const struct {
        double measured, detail;
        bool implausible;
    } samples[] = {
        {2200, 800, true},  {2120, 800, false}, {2900, 1300, true}, {2900, 1400, false},
        {5000, 100, false}, {0, 800, false},
    };
    for (const auto& c : samples) {
        SCOPED_TRACE(testing::Message() << c.measured << " in " << c.detail);
        EXPECT_EQ(Policy::isImplausibleViewportSample(c.measured, c.detail), c.implausible);
    }

    // The scale is live width over committed width, kept within 0.78 to 1.38: 600 / 1000 = 0.6
    // becomes 0.78. A width of 1 on either side yields the neutral 1 instead of one of the bounds.
    EXPECT_DOUBLE_EQ(Policy::livePreviewScale(600, 1000), 0.78);
    EXPECT_DOUBLE_EQ(Policy::livePreviewScale(1500, 1000), 1.38);
    EXPECT_DOUBLE_EQ(Policy::livePreviewScale(900, 1000), 0.9);
    EXPECT_DOUBLE_EQ(Policy::livePreviewScale(600, 1), 1);
    EXPECT_DOUBLE_EQ(Policy::livePreviewScale(1, 1000), 1);
}

TEST(AlbumGridResizePolicyTest, TileGeometryDecisions)
{
    const AlbumGridMetrics five{.layoutWidth = 1000, .columnCount = 5, .tileSize = 177.6, .spacing = 16, .horizontalPadding = 24};
    // The three variants isolate one change each: a tile 0.04 larger, which is within tolerance, a
    // tile 2.4 larger, and an extra column at the same tile size.
    AlbumGridMetrics nudged = five;
    nudged.tileSize = 177.64;
    AlbumGridMetrics grown = five;
    grown.tileSize = 180;
    AlbumGridMetrics six = five;
    six.columnCount = 6;

    EXPECT_FALSE(Policy::shouldCommitLiveTileGeometry(five, nudged));
    EXPECT_TRUE(Policy::shouldCommitLiveTileGeometry(five, grown));
    EXPECT_TRUE(Policy::shouldCommitLiveTileGeometry(five, six));

    // A width change is ignored when it is at most 16 in either direction and the tile geometry is
    // unchanged: 984 against 1000 passes, 1017 does not. A new column count is not ignored even at
    // an equal width.
    EXPECT_TRUE(Policy::shouldIgnorePaddingOnlyChatter(1010, 1000, five, nudged));
    EXPECT_TRUE(Policy::shouldIgnorePaddingOnlyChatter(984, 1000, five, five));
    EXPECT_FALSE(Policy::shouldIgnorePaddingOnlyChatter(1017, 1000, five, five));
    EXPECT_FALSE(Policy::shouldIgnorePaddingOnlyChatter(1000, 1000, five, six));

    // Animation needs both flags off, the same non-zero column count on both sides and a
    // noticeable change in tile size. When the column count changes, the tiles are not animated.
    EXPECT_TRUE(Policy::shouldAnimateTileGeometry(false, false, 5, 177.6, 5, 180));
    EXPECT_FALSE(Policy::shouldAnimateTileGeometry(false, false, 5, 177.6, 5, 177.64));
    EXPECT_FALSE(Policy::shouldAnimateTileGeometry(true, false, 5, 177.6, 5, 180));
    EXPECT_FALSE(Policy::shouldAnimateTileGeometry(false, true, 5, 177.6, 5, 180));
    EXPECT_FALSE(Policy::shouldAnimateTileGeometry(false, false, 5, 177.6, 6, 180));
    EXPECT_FALSE(Policy::shouldAnimateTileGeometry(false, false, 0, 177.6, 0, 180));

    // The flag makes no difference to either call: the leading commit is refused and the trailing
    // settle applied for both values.
    EXPECT_FALSE(Policy::shouldApplyLeadingCommit(true));
    EXPECT_FALSE(Policy::shouldApplyLeadingCommit(false));
    EXPECT_TRUE(Policy::shouldApplyTrailingSettle(true));
    EXPECT_TRUE(Policy::shouldApplyTrailingSettle(false));
}

} // namespace
