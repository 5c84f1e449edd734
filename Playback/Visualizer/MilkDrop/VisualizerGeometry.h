// The plain geometry of one native visualizer frame: points and colours in clip space, and the
// pure line and mesh helpers the MilkDrop runtime and the renderer share. No state, any thread.
#pragma once

#include <QList>

namespace kavro {

// A point in clip space (or texture space for mesh uvs): two 32-bit floats.
struct VisualizerPoint {
    float x = 0;
    float y = 0;
    friend bool operator==(const VisualizerPoint&, const VisualizerPoint&) = default;
    friend VisualizerPoint operator+(VisualizerPoint a, VisualizerPoint b) { return {a.x + b.x, a.y + b.y}; }
    friend VisualizerPoint operator-(VisualizerPoint a, VisualizerPoint b) { return {a.x - b.x, a.y - b.y}; }
    friend VisualizerPoint operator*(VisualizerPoint a, float s) { return {a.x * s, a.y * s}; }
    friend VisualizerPoint operator*(float s, VisualizerPoint a) { return {a.x * s, a.y * s}; }
};

// Red, green, blue, alpha.
struct VisualizerColor {
    float r = 0;
    float g = 0;
    float b = 0;
    float a = 0;
    friend bool operator==(const VisualizerColor&, const VisualizerColor&) = default;
};

namespace VisualizerGeometry {

// The single-precision pi the wave and shape layouts use.
inline constexpr float kPi = 3.1415925f;

// Uniform Catmull-Rom spline through p1 (t = 0) and p2 (t = 1).
VisualizerPoint catmull(VisualizerPoint p0, VisualizerPoint p1, VisualizerPoint p2, VisualizerPoint p3,
                        float t) noexcept;
// A spline midpoint after every point; fewer than 4 points come back unchanged. Neighbour indices
// wrap for open lines too, so an open line's end segments lean toward its other end.
QList<VisualizerPoint> densify(const QList<VisualizerPoint>& points, bool closed);
// `count` values linearly interpolated over the source; an empty source gives zeros.
QList<float> resample(const QList<float>& source, int count);
// The row-major grid of columns x rows uvs sampled bilinearly at (u, v) in 0 ... 1. The grid
// must hold columns x rows entries, with columns and rows at least 2.
VisualizerPoint sampleUV(const QList<VisualizerPoint>& uvs, int columns, int rows, float u, float v) noexcept;

// A line widened to a triangle strip: two vertices per point, offset along the mean normal.
QList<VisualizerPoint> thickened(const QList<VisualizerPoint>& points, float width);
// Every pair of points (a, b) as a quad of two triangles; an unpaired last point is dropped.
QList<VisualizerPoint> thickenedSegments(const QList<VisualizerPoint>& points, float width);

} // namespace VisualizerGeometry
} // namespace kavro
