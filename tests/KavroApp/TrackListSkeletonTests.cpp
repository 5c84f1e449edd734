// The track-list skeleton: placeholder rows laid out in readable density, the first row stronger,
// and a painted widget that takes no input and stands still under reduce motion.
#include "KavroApp/Browse/BrowseSkeleton.h"
#include "KavroApp/Browse/BrowseTrackListSkeletonView.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "LibraryCore/Support/Clock.h"

#include <gtest/gtest.h>
#include <QImage>

using namespace kavro;

namespace {

using V = BrowseTrackListSkeletonView;

// Checks the placeholder rows twice: rowBars as plain geometry against hand-worked rectangles,
// then a live widget by the pixels it paints. The second test takes its sample points from rowBars
// too, so it leans on the geometry the first one pins down. Time and motion come from a manual
// clock and a fixed preference handed to the ticker, which runs while the view is shown and stops
// once it is hidden.
TEST(BrowseTrackListSkeleton, RowsStackBelowTheInsetWithTitleWidthsByIndex)
{
    // 1000 wide: the title slot runs from 24+8+38+12 = 82 to 1000-24-8-52-12 = 904, so 822 wide.
    struct Case {
        int index;
        double top, titleWidth;
        bool strong, divider;
    };
    // Title widths repeat every four rows: row 15 is 15 mod 4 = 3 and gets 0.58 again. Strength
    // does not repeat, so row 4 has row 0's width without being strong.
    const Case cases[] = {
        {0, 28, 0.88 * 822, true, true},
        {1, 28 + 35, 0.72 * 822, false, true},
        {2, 28 + 70, 0.80 * 822, false, true},
        {3, 28 + 105, 0.58 * 822, false, true},
        {4, 28 + 140, 0.88 * 822, false, true},
        {15, 28 + 15 * 35, 0.58 * 822, false, false}, // the last row: no divider below
    };
    for (const Case& c : cases) {
        const V::RowBars bars = V::rowBars(c.index, 16, 1000);
        EXPECT_EQ(bars.strong, c.strong) << c.index;
        EXPECT_EQ(bars.number, QRectF(32, c.top + 10, 18, 14)) << c.index;
        EXPECT_EQ(bars.title, QRectF(82, c.top + 9, c.titleWidth, 16)) << c.index;
        EXPECT_EQ(bars.duration, QRectF(968 - 40, c.top + 10, 40, 14)) << c.index;
        EXPECT_EQ(bars.divider.isEmpty(), !c.divider) << c.index;
        if (c.divider)
            EXPECT_EQ(bars.divider, QRectF(32, c.top + 34, 1000 - 64, 1)) << c.index;
    }
    // A narrow skeleton keeps its title bars at least 48 wide.
    EXPECT_EQ(V::rowBars(3, 16, 200).title.width(), 48);
}

TEST(BrowseTrackListSkeleton, PaintedRowsTakeNoInputAndRestUnderReduceMotion)
{
    ManualClock clock;
    FixedMotionPreference motion{false};
    BrowseSkeletonTicker ticker{clock, motion};
    V view{ticker, 16, QStringLiteral("Loading favourites")};
    view.resize(900, 400);
    // On a black window a red level of 0 means nothing was painted there.
    QPalette black = view.palette();
    black.setColor(QPalette::Window, Qt::black);
    view.setPalette(black);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    EXPECT_EQ(view.accessibleName(), QStringLiteral("Loading favourites")) << "the caller's label";
    EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(view.findChildren<QWidget*>().isEmpty());
    EXPECT_TRUE(ticker.isRunning());

    const QImage frame = view.grab().toImage();
    // Count and width must match the view's, or the sample points miss the bars.
    const V::RowBars first = V::rowBars(0, 16, 900);
    const auto level = [&](const QPointF& at) { return qRed(frame.pixel(at.toPoint())); };
    const V::RowBars second = V::rowBars(1, 16, 900);
    EXPECT_EQ(level(QPointF(5, 5)), 0) << "nothing above the inset";
    EXPECT_GT(level(second.number.center()), 0) << "bars are painted";
    EXPECT_GT(level(first.title.center()), level(second.title.center())) << "the first row is the strong one";

    motion.set(true);
    // Taken after the switch, so both compared frames are resting ones.
    const QImage resting = view.grab().toImage();
    clock.advance(1.1);
    EXPECT_EQ(view.grab().toImage(), resting) << "no shimmer under reduce motion";
    view.hide();
    EXPECT_FALSE(ticker.isRunning());
}

} // namespace
