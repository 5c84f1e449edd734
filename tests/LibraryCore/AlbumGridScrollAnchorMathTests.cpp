#include <gtest/gtest.h>

#include <cmath>

#include "LibraryCore/Browse/AlbumGridScrollAnchorMath.h"

using namespace kavro;
namespace Math = kavro::AlbumGridScrollAnchorMath;

namespace {

// 5 columns of 177.6 (stride 248.6) and 6 of 145.33 (stride 216.33): a 1000-pt grid, without and with a hold.
const AlbumGridMetrics fiveColumns{1000, 5, 177.6, 16, 24};
const AlbumGridMetrics sixColumns{1000, 6, 145.33, 16, 24};

TEST(AlbumGridScrollAnchorMathTest, OffsetsAndAlbumPositions)
{
    EXPECT_NEAR(Math::rowStride(fiveColumns), 248.6, 1e-9);
    EXPECT_NEAR(Math::albumPosition(497.2, fiveColumns, 0), 10, 1e-9);
    EXPECT_EQ(Math::albumIndex(497.2, fiveColumns, 0), 10);
    EXPECT_NEAR(Math::albumPosition(600, fiveColumns, 0), 12.07, 0.01);
    EXPECT_EQ(Math::albumIndex(600, fiveColumns, 0), 12);
    // Above the inset counts as the top.
    EXPECT_EQ(Math::albumPosition(10, fiveColumns, 28), 0);
    // Not rounded to the start of a row.
    EXPECT_NEAR(Math::scrollOffsetYForAlbumIndex(7, fiveColumns, 0), 348.04, 1e-9);
    EXPECT_NEAR(Math::scrollOffsetYForAlbumIndex(-3, fiveColumns, 28), 28, 1e-9);
    EXPECT_EQ(Math::scrollOffsetYForAlbumPosition(0, fiveColumns, -40), 0);
    EXPECT_NEAR(Math::remappedScrollOffsetY(497.2, fiveColumns, sixColumns, 0), 10.0 / 6 * 216.33, 1e-9);
    // Round trip under an inset lands on the same offset.
    EXPECT_NEAR(Math::remappedScrollOffsetY(700, fiveColumns, fiveColumns, 28), 700, 1e-9);
}

TEST(AlbumGridScrollAnchorMathTest, DegenerateMetricsGiveTheInsets)
{
    const AlbumGridMetrics none{1000, 0, 177.6, 16, 24};
    EXPECT_EQ(Math::albumPosition(800, none, 0), 0);
    EXPECT_EQ(Math::scrollOffsetYForAlbumIndex(12, none, 28), 28);
    EXPECT_EQ(Math::scrollOffsetYForAlbumPosition(12, none, -5), 0);
    EXPECT_EQ(Math::estimatedContentHeight(40, none, 10, 30), 40);
}

TEST(AlbumGridScrollAnchorMathTest, ContentHeightAndClamp)
{
    EXPECT_NEAR(Math::estimatedContentHeight(12, fiveColumns, 10, 30), 765.8, 1e-9);
    EXPECT_EQ(Math::estimatedContentHeight(0, fiveColumns, 10, 30), 40);
    // 765.8 high: a 0.5-pt viewport counts as 1 pt, negative offsets clamp to 0.
    EXPECT_NEAR(Math::clampedScrollOffsetY(5000, 12, fiveColumns, 0.5, 10, 30), 764.8, 1e-9);
    EXPECT_NEAR(Math::clampedScrollOffsetY(5000, 12, fiveColumns, 500, 10, 30), 265.8, 1e-9);
    EXPECT_EQ(Math::clampedScrollOffsetY(-20, 12, fiveColumns, 500, 10, 30), 0);
    EXPECT_EQ(Math::clampedScrollOffsetY(300, 12, fiveColumns, 2000, 10, 30), 0);
}

TEST(AlbumGridScrollAnchorMathTest, FractionRemapAndClipHeightPins)
{
    EXPECT_EQ(Math::remappedScrollOffsetYByFraction(300, 600, 1000), 500);
    EXPECT_EQ(Math::remappedScrollOffsetYByFraction(300, 1, 1000), 300);
    EXPECT_EQ(Math::remappedScrollOffsetYByFraction(900, 600, 1000), 1000);
    EXPECT_EQ(Math::remappedScrollOffsetYByFraction(-50, 600, 1000), 0);
    EXPECT_EQ(Math::remappedScrollOffsetYByFraction(300, 600, -5), 0);

    EXPECT_EQ(Math::simulateAbsolutePinAcrossClipHeightChange(800, 1500, {600, 1000, 0.5}),
              (QList<double>{800, 500, 800}));
    EXPECT_EQ(Math::simulateAbsolutePinAcrossClipHeightChange(2000, 1500, {0.5}), (QList<double>{1499}));
    EXPECT_EQ(Math::simulateMaxYFractionPinAcrossClipHeightChange(450, 1500, 600, {1000, 300}),
              (QList<double>{250, 600}));
    EXPECT_TRUE(Math::simulateMaxYFractionPinAcrossClipHeightChange(450, 1500, 600, {}).isEmpty());

    // Each step remaps from the previous (unclamped) maximum: 300/600 of 1000, then of 400.
    EXPECT_EQ(Math::simulateFractionPinScrollY(300, 600, {1000, 400}), 200);
    EXPECT_EQ(Math::simulateFractionPinScrollY(300, 600, {}), 300);
}

TEST(AlbumGridScrollAnchorMathTest, WidthSimulations)
{
    // 1000 pt wide at tile 160: 5 columns of 177.6; 1270: 7 of 160.86.
    EXPECT_EQ(Math::simulateClampOnlyScrollY(5000, 200, 160, 600, {}, 0), 5000);
    EXPECT_EQ(Math::simulateFrozenPinScrollY(5000, 1000, 200, 160, 600, {}, 0), 5000);

    // Clamp only: only about 2.2 viewports of rows are realised, so a deep offset is pulled up.
    const AlbumGridMetrics at1000 = AlbumGridMetrics::compute({.availableWidth = 1000, .preferredTileSize = 160});
    const double rows = std::ceil(2.2 * 600 / Math::rowStride(at1000));
    const double realisedMax = Math::estimatedContentHeight(qint64(rows) * 5, at1000, 0, 0) - 600;
    EXPECT_NEAR(Math::simulateClampOnlyScrollY(5000, 200, 160, 600, {1000}, 0), realisedMax, 1e-9);

    // Frozen pin keeps the album position of the start width across every width.
    const AlbumGridMetrics at1270 = AlbumGridMetrics::compute({.availableWidth = 1270, .preferredTileSize = 160});
    const double position = Math::albumPosition(2000, at1000, 28);
    EXPECT_NEAR(Math::simulateFrozenPinScrollY(2000, 1000, 200, 160, 600, {1100, 1270}, 28),
                Math::scrollOffsetYForAlbumPosition(position, at1270, 28), 1e-9);
    // ...and clamps at the end for all albums.
    EXPECT_NEAR(Math::simulateFrozenPinScrollY(2000, 1000, 20, 160, 600, {1270}, 28),
                Math::estimatedContentHeight(20, at1270, 28, 0) - 600, 1e-9);
}

} // namespace
