#include "Playback/Visualizer/MilkDrop/VisualizerGeometry.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace kavro;
using namespace kavro::VisualizerGeometry;

namespace {

QList<VisualizerPoint> geometryCirclePoints(int n)
{
    QList<VisualizerPoint> points;
    for (int k = 0; k < n; ++k)
        points.append({std::cos(2 * kPi * float(k) / float(n)), std::sin(2 * kPi * float(k) / float(n))});
    return points;
}

void expectGeometryNear(VisualizerPoint actual, VisualizerPoint expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
}

} // namespace

TEST(VisualizerGeometry, CatmullPassesThroughItsInnerPointsAndDensifyKeepsTheCounts)
{
    const VisualizerPoint p0{0, 0}, p1{1, 2}, p2{3, 1}, p3{4, 4};
    expectGeometryNear(catmull(p0, p1, p2, p3, 0), p1, "t = 0");
    expectGeometryNear(catmull(p0, p1, p2, p3, 1), p2, "t = 1");
    // Evenly spaced points on a line: the midpoint is the plain midpoint.
    expectGeometryNear(catmull({0, 0}, {1, 1}, {2, 2}, {3, 3}, 0.5f), {1.5f, 1.5f}, "collinear");

    struct Case { int points; bool closed; qsizetype expected; };
    const Case cases[] = {{577, true, 1155}, {576, false, 1151}, {4, true, 9}, {4, false, 7},
                          {3, true, 3}, {1, false, 1}, {0, true, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(densify(geometryCirclePoints(c.points), c.closed).size(), c.expected) << c.points << " " << c.closed;

    // A closed square: the originals stay at the even places, closing on the first point; the
    // open line's first midpoint wraps to the last point as its left neighbour.
    const QList<VisualizerPoint> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const QList<VisualizerPoint> closed = densify(square, true);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(closed[2 * i], square[i]);
    EXPECT_EQ(closed.last(), square[0]);
    expectGeometryNear(closed[1], catmull(square[3], square[0], square[1], square[2], 0.5f), "closed first midpoint");
    expectGeometryNear(closed[1], {0.5f, -0.125f}, "square bulges outward");
    const QList<VisualizerPoint> open = densify(square, false);
    expectGeometryNear(open[1], closed[1], "open first midpoint wraps too");
    EXPECT_EQ(open.last(), square[3]);
}

TEST(VisualizerGeometry, ResampleInterpolatesLinearly)
{
    struct Case { QList<float> source; int count; QList<float> expected; };
    const Case cases[] = {
        {{1, 2, 3}, 0, {}},
        {{1, 2, 3}, -4, {}},
        {{}, 3, {0, 0, 0}},
        {{5, 6, 7}, 3, {5, 6, 7}},
        {{0, 1}, 3, {0, 0.5f, 1}},
        {{0, 10, 20}, 2, {0, 20}},
        {{4, 8, 9}, 1, {4}},
        {{0, 3}, 4, {0, 1, 2, 3}},
        {{2}, 3, {2, 2, 2}},
    };
    for (const Case& c : cases) {
        const QList<float> out = resample(c.source, c.count);
        ASSERT_EQ(out.size(), c.expected.size()) << c.count;
        for (qsizetype i = 0; i < out.size(); ++i)
            EXPECT_NEAR(out[i], c.expected[i], 1e-6f) << c.count << " #" << i;
    }
}

TEST(VisualizerGeometry, SampleUVBlendsTheFourNeighboursAndClampsAtTheEdges)
{
    // uv = (column * 10 + row, row): bilinear sampling of a linear grid is exact.
    const int columns = 5, rows = 4;
    QList<VisualizerPoint> grid;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            grid.append({float(x * 10 + y), float(y)});
    struct Case { float u, v; VisualizerPoint expected; };
    const Case cases[] = {
        {0, 0, {0, 0}},
        {1, 1, {43, 3}},          // the last cell, not one beyond it
        {0.5f, 0.5f, {21.5f, 1.5f}},
        {0.125f, 0, {5, 0}},
        {-1, 2, {3, 3}},          // clamped on both axes
        {0.3f, 0.6f, {13.8f, 1.8f}},
        {std::nanf(""), 0.5f, {1.5f, 1.5f}}, // not a number: the first column
    };
    for (const Case& c : cases)
        expectGeometryNear(sampleUV(grid, columns, rows, c.u, c.v), c.expected, "sample");
}

TEST(VisualizerGeometry, ThickenedOffsetsEachPointAlongItsMeanNormal)
{
    const QList<VisualizerPoint> single{{0.3f, 0.3f}};
    EXPECT_EQ(thickened(single, 0.1f), single);

    const QList<VisualizerPoint> straight = thickened({{0, 0}, {1, 0}}, 0.1f);
    ASSERT_EQ(straight.size(), 4);
    expectGeometryNear(straight[0], {0, 0.1f}, "left of start");
    expectGeometryNear(straight[1], {0, -0.1f}, "right of start");
    expectGeometryNear(straight[2], {1, 0.1f}, "left of end");
    expectGeometryNear(straight[3], {1, -0.1f}, "right of end");

    // A right-angle corner: the offset runs along the bisector, unit length times width.
    const QList<VisualizerPoint> corner = thickened({{0, 0}, {1, 0}, {1, 1}}, 1.0f);
    const float h = std::sqrt(0.5f);
    expectGeometryNear(corner[2], {1 - h, h}, "corner inside");
    expectGeometryNear(corner[3], {1 + h, -h}, "corner outside");

    // Coincident points have no normal: no offset, and nothing that is not finite.
    for (const VisualizerPoint& p : thickened({{0.5f, 0.5f}, {0.5f, 0.5f}}, 0.1f))
        expectGeometryNear(p, {0.5f, 0.5f}, "degenerate");
    // A doubling back (A + B cancels) falls back to the outgoing normal.
    const QList<VisualizerPoint> back = thickened({{0, 0}, {1, 0}, {0, 0}}, 1.0f);
    expectGeometryNear(back[2], {1, -1}, "turnaround takes B");
}

TEST(VisualizerGeometry, SegmentQuadsTakePointsInPairs)
{
    EXPECT_TRUE(thickenedSegments({{0, 0}}, 0.1f).isEmpty());
    const QList<VisualizerPoint> quads = thickenedSegments({{0, 0}, {1, 0}, {5, 5}, {5, 6}, {9, 9}}, 0.5f);
    ASSERT_EQ(quads.size(), 12); // the fifth point has no partner
    const QList<VisualizerPoint> first{{0, 0.5f}, {0, -0.5f}, {1, 0.5f}, {1, 0.5f}, {0, -0.5f}, {1, -0.5f}};
    for (int i = 0; i < 6; ++i)
        expectGeometryNear(quads[i], first[i], "first quad");
    expectGeometryNear(quads[6], {4.5f, 5}, "second quad, left of a");
}
