#include "Playback/Engine/QueueStripScrollModel.h"

#include <gtest/gtest.h>
#include <limits>

using namespace kavro;
namespace M = QueueStripScrollMetrics;
namespace S = QueueStripScrollModel;

TEST(QueueStripScrollModel, MetricsAndOverflow)
{
    EXPECT_EQ(M::queueChipRowWidth(0), 0);
    EXPECT_EQ(M::queueChipRowWidth(1), 92);
    EXPECT_EQ(M::queueChipRowWidth(3), 300);

    struct Case { int64_t n; double w; bool overflows; };
    for (const Case c : {Case{1, 87, true}, {1, 88, false}, {1, 100, false}, {2, 200, true}, {2, 208, false},
                         {3, 300, true}, {0, 600, false}, {5, 1, false}, {5, -30, false}})
        EXPECT_EQ(S::queueExceedsViewport(c.n, c.w), c.overflows) << c.n << " chips in " << c.w;

    struct Width { double w; int64_t neighbours, page, capacity; double sidePad; };
    for (const Width c : {Width{700, 2, 2, 6, 304}, {176, 0, 1, 1, 42}, {100, 0, 1, 1, 4}, {50, 0, 1, 1, 0},
                          {208, 0, 1, 2, 58}, {311, 0, 1, 2, 109.5}, {600, 2, 2, 5, 254}}) {
        EXPECT_EQ(M::centeredNeighborCapacity(c.w), c.neighbours) << c.w;
        EXPECT_EQ(S::pageStride(c.w), c.page) << c.w;
        EXPECT_EQ(M::visibleChipCapacity(c.w), c.capacity) << c.w;
        EXPECT_DOUBLE_EQ(M::centeredSidePadding(c.w), c.sidePad) << c.w;
    }
    EXPECT_EQ(M::centeredSidePadding(std::nan("")), 0);
    EXPECT_EQ(M::visibleChipCapacity(std::numeric_limits<double>::infinity()), 1) << "not finite: no overflow of the cast";

    EXPECT_EQ(M::naturalChipCenterX(-3), 46);
    EXPECT_EQ(M::naturalChipCenterX(0), 46);
    EXPECT_EQ(M::naturalChipCenterX(2), 254);
    EXPECT_DOUBLE_EQ(S::centerAnchorX(800), 0.45);
    EXPECT_DOUBLE_EQ(S::centerAnchorX(60), 0.08);
    EXPECT_DOUBLE_EQ(S::centerAnchorX(1), 0.5);
}

TEST(QueueStripScrollModel, LayoutAnchorsTheChipAsItPassesTheMiddle)
{
    using K = QueueStripScrollAnchorKind;
    struct Case { int64_t anchor, n; bool insets; QueueStripScrollLayout expected; };
    const Case cases[] = {
        {0, 10, true, {0, 254, K::leading, 0.5}},
        {2, 10, true, {0, 254, K::leading, 0.5}}, // centre 254, short of 300
        {3, 10, true, {214, 294, K::center, 0.5 - 40.0 / 600}},
        {9, 10, true, {254, 0, K::trailing, 0.5}},
        {3, 10, false, {0, 0, K::leading, 0.5}},
        {9, 10, false, {0, 0, K::leading, 0.5}},
        {1, 2, true, {0, 254, K::leading, 0.5}}, // two chips never anchor trailing
    };
    for (const Case& c : cases) {
        const QueueStripScrollLayout layout = S::scrollLayout(c.anchor, c.n, 600, c.insets);
        EXPECT_EQ(layout.anchorKind, c.expected.anchorKind) << "anchor " << c.anchor << " of " << c.n;
        EXPECT_DOUBLE_EQ(layout.leadingPad, c.expected.leadingPad) << "anchor " << c.anchor;
        EXPECT_DOUBLE_EQ(layout.trailingPad, c.expected.trailingPad) << "anchor " << c.anchor;
        EXPECT_DOUBLE_EQ(layout.centerAnchorX, c.expected.centerAnchorX) << "anchor " << c.anchor;
    }

    struct Follow { int64_t now; bool overflow; int64_t expected; };
    for (const Follow c : {Follow{2, true, 0}, {3, true, 3}, {12, true, 9}, {-4, true, 0}, {3, false, 0}, {9, false, 0}})
        EXPECT_EQ(S::followScrollTrackIndex(c.now, 10, 600, c.overflow), c.expected) << "now " << c.now;
    EXPECT_EQ(S::followScrollTrackIndex(4, 0, 600, true), 0);
}

TEST(QueueStripScrollModel, FollowAnimationAndQueueReset)
{
    EXPECT_TRUE(S::shouldAnimateFollow(3, 11));
    EXPECT_FALSE(S::shouldAnimateFollow(3, 12));
    EXPECT_FALSE(S::shouldAnimateFollow(5, 0));
    EXPECT_DOUBLE_EQ(S::followAnimationDuration(0), 0.28);
    EXPECT_DOUBLE_EQ(S::followAnimationDuration(2), 0.56);
    EXPECT_DOUBLE_EQ(S::followAnimationDuration(-7), 1.12);

    struct Case { QList<qint64> oldIds, newIds; bool reset; };
    const Case cases[] = {
        {{1, 2, 3}, {1, 2, 3, 4}, false}, {{1, 2, 3}, {1, 2}, true}, {{1, 2, 3}, {9, 2, 3}, true},
        {{1, 2, 3}, {}, false},           {{}, {5}, true},           {{1, 2, 3}, {1, 2, 3}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S::queueSessionDidReset(c.oldIds, c.newIds), c.reset) << c.oldIds.size() << " -> " << c.newIds.size();
}
