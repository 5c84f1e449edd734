#include <gtest/gtest.h>

#include "LibraryCore/Browse/PanelAutoCollapsePolicy.h"

namespace kavro {
namespace {

TEST(PanelAutoCollapsePolicy, DelaysAndTheTruthTablesOfBothStrips)
{
    EXPECT_EQ(PlaybackExtrasPanelPolicy::autoCollapseSeconds, 5u);
    EXPECT_EQ(QueuePanelPolicy::autoCollapseSeconds, 5u);
    EXPECT_EQ(QueuePanelPolicy::autoCollapseAfterQueueEditSeconds, 30u);

    // Every combination: true exactly where the table says.
    for (int bits = 0; bits < 16; ++bits) {
        const bool a = bits & 1, b = bits & 2, c = bits & 4, d = bits & 8;
        SCOPED_TRACE(bits);
        EXPECT_EQ(PlaybackExtrasPanelPolicy::shouldScheduleAutoCollapse(a, b, c), a && !b && !c);
        EXPECT_EQ(QueuePanelPolicy::shouldScheduleAutoCollapse(a, b), a && !b);
        EXPECT_EQ(QueuePanelPolicy::shouldCollapseWhenIdle(a, b, c), a && !b);
        EXPECT_EQ(QueuePanelPolicy::shouldRevealPending(a, b, c, d), a && b && c && d);
    }
    // The cases people get wrong: a hold with the pointer away keeps the extras open; an empty queue
    // closes the strip even with a track current.
    EXPECT_FALSE(PlaybackExtrasPanelPolicy::shouldScheduleAutoCollapse(true, false, true));
    EXPECT_TRUE(QueuePanelPolicy::shouldCollapseWhenIdle(true, false, true));
}

} // namespace
} // namespace kavro
