// The track table scrollbar's arithmetic: thumb length and place, and where a press seeks to.
#include "KavroApp/TrackList/ScrollbarGeometry.h"

#include <gtest/gtest.h>

using namespace kavro;

namespace {

// Thumb length is the visible share of the track: 250 of 1000 on a 200 px track gives 50, leaving
// 150 of travel. Offset 375 is half the scrollable 750, so the thumb sits at 75.
TEST(ScrollbarGeometry, ThumbLengthAndPosition)
{
    const struct {
        const char* name;
        // The minimum thumb is the larger of 8 % of the track and 18 px: a 100 px track gives 8,
        // raised to 18, while a 1000 px track gives 80.
        double track, content, visible, offset;
        double thumb, travel, position;
    } cases[] = {
        {"quarter visible, halfway", 200, 1000, 250, 375, 50, 150, 75},
        {"at the start", 200, 1000, 250, 0, 50, 150, 0},
        {"at the end", 200, 1000, 250, 750, 50, 150, 150},
        {"past the end stays on the track", 200, 1000, 250, 2000, 50, 150, 150},
        {"overscroll before the start stays on the track", 200, 1000, 250, -40, 50, 150, 0},
        {"tiny share raised to 8 %, then to 18 px", 100, 10000, 100, 0, 18, 82, 0},
        {"tiny share raised to 8 %", 1000, 100000, 100, 0, 80, 920, 0},
        {"content shorter than the view fills the track", 200, 100, 300, 0, 200, 0, 0},
        {"no content fills the track", 200, 0, 300, 0, 200, 0, 0},
        {"a short track still gets an 18 px thumb", 10, 0, 0, 0, 18, 0, 0},
    };
    for (const auto& c : cases) {
        const ScrollbarGeometry g(c.track, c.content, c.visible, c.offset);
        EXPECT_DOUBLE_EQ(g.thumbLength(), c.thumb) << c.name;
        EXPECT_DOUBLE_EQ(g.travel(), c.travel) << c.name;
        EXPECT_DOUBLE_EQ(g.thumbPosition(), c.position) << c.name;
        // Only a bar with content beyond the view draws its thumb.
        EXPECT_EQ(g.scrolls(), c.content > c.visible) << c.name;
    }
}

// A seek undoes the placing of the thumb: pointer 100 less half the 50 px thumb is 75, half of the
// 150 travel, so the offset is half of 750, 375. Pointers 0 and 500 are clamped to the two ends.
TEST(ScrollbarGeometry, PressSeeksSoTheThumbCentresOnThePointer)
{
    const ScrollbarGeometry g(200, 1000, 250, 0);
    const struct {
        double pointer;
        double offset;
    } presses[] = {{100, 375}, {25, 0}, {0, 0}, {175, 750}, {500, 750}, {62.5, 187.5}};
    for (const auto& p : presses)
        EXPECT_EQ(g.seekOffset(p.pointer), p.offset) << p.pointer;

    // The seek lands where the thumb was drawn from.
    const ScrollbarGeometry after(200, 1000, 250, *g.seekOffset(100));
    EXPECT_DOUBLE_EQ(after.thumbPosition() + after.thumbLength() / 2, 100);

    // Neither bar can turn a position into an offset: the first has no hidden content, the second
    // an 18 px thumb on a 10 px track, so no travel to divide by.
    EXPECT_EQ(ScrollbarGeometry(200, 100, 300, 0).seekOffset(50), std::nullopt) << "nothing to scroll";
    EXPECT_EQ(ScrollbarGeometry(10, 1000, 250, 0).seekOffset(5), std::nullopt) << "no travel";
}

// The cases fit a track 6 px and a thumb 4 px narrower than the bar, with floors of 4 and 6, so
// even a zero-width bar keeps both drawable.
TEST(ScrollbarGeometry, ThicknessAcrossTheBar)
{
    const struct {
        double cross, track, thumb;
    } cases[] = {{12, 6, 8}, {14, 8, 10}, {6, 4, 6}, {0, 4, 6}};
    for (const auto& c : cases) {
        EXPECT_EQ(ScrollbarGeometry::trackThickness(c.cross), c.track) << c.cross;
        EXPECT_EQ(ScrollbarGeometry::thumbThickness(c.cross), c.thumb) << c.cross;
    }
}

} // namespace
