/*
 * Builds and samples the point lists that become lines and meshes: it rounds lines with splines,
 * resizes value lists, looks up positions inside a uv grid and widens lines into triangles. Every
 * function works only on its arguments, so calls need no order. densify takes its midpoints from
 * catmull, while both widening functions get their sideways offset from normalised. Indices are
 * wrapped or clamped to stay inside the list, except that sampleUV relies on the caller for a grid
 * of the promised size.
 */
#include "Playback/Visualizer/MilkDrop/VisualizerGeometry.h"

#include <algorithm>
#include <cmath>

namespace kavro::VisualizerGeometry {

namespace {

// Vectors no longer than 0.0001 come back as they are, so coincident points never cause a division
// by zero. Callers must therefore expect a result that is not of unit length.
VisualizerPoint normalised(VisualizerPoint p) noexcept
{
    const float length = std::hypot(p.x, p.y);
    return length > 0.0001f ? p * (1.0f / length) : p;
}

float length(VisualizerPoint p) noexcept
{
    return std::hypot(p.x, p.y);
}

} // namespace

VisualizerPoint catmull(VisualizerPoint p0, VisualizerPoint p1, VisualizerPoint p2, VisualizerPoint p3,
                        float t) noexcept
{
    const float t2 = t * t;
    const float t3 = t2 * t;
    // At t = 0.5, the value densify uses, the weights come to -1/16, 9/16, 9/16 and -1/16.
    const auto axis = [&](float a0, float a1, float a2, float a3) {
        return 0.5f * (2 * a1 + (a2 - a0) * t + (2 * a0 - 5 * a1 + 4 * a2 - a3) * t2
                       + (3 * a1 - a0 - 3 * a2 + a3) * t3);
    };
    return {axis(p0.x, p1.x, p2.x, p3.x), axis(p0.y, p1.y, p2.y, p3.y)};
}

QList<VisualizerPoint> densify(const QList<VisualizerPoint>& points, bool closed)
{
    const qsizetype n = points.size();
    if (n < 4)
        return points;
    // The remainder of a negative index is negative in C++, hence the second modulo: with n = 10,
    // index -1 gives 9 and index 11 gives 1.
    const auto at = [&](qsizetype i) { return points[((i % n) + n) % n]; };
    const qsizetype segments = closed ? n : n - 1;
    QList<VisualizerPoint> out;
    out.reserve(2 * segments + 1);
    for (qsizetype i = 0; i < segments; ++i) {
        out.append(points[i]);
        out.append(catmull(at(i - 1), at(i), at(i + 1), at(i + 2), 0.5f));
    }
    // A closed line repeats its first point to shut the loop, so 10 points become 21; an open one
    // ends on its own last point and becomes 19.
    out.append(closed ? points[0] : points[n - 1]);
    return out;
}

QList<float> resample(const QList<float>& source, int count)
{
    if (count <= 0)
        return {};
    if (source.isEmpty())
        return QList<float>(count, 0.0f);
    const qsizetype length = source.size();
    if (count == length)
        return source;
    QList<float> out;
    out.reserve(count);
    // Both ends of the source are hit exactly: 5 values resampled to 3 give a step of 2 and pick
    // entries 0, 2 and 4. A count of 1 yields the first value.
    const float step = float(length - 1) / float(std::max(count - 1, 1));
    for (int i = 0; i < count; ++i) {
        const float p = float(i) * step;
        const qsizetype k = std::min<qsizetype>(qsizetype(std::floor(p)), length - 1);
        const float f = p - float(k);
        out.append((1 - f) * source[k] + f * source[std::min(k + 1, length - 1)]);
    }
    return out;
}

VisualizerPoint sampleUV(const QList<VisualizerPoint>& uvs, int columns, int rows, float u, float v) noexcept
{
    // NaN passes through std::clamp; it samples the first column or row instead.
    const auto clamped = [](float f, float hi) { return std::isnan(f) ? 0.0f : std::clamp(f, 0.0f, hi); };
    const float fx = clamped(u * float(columns - 1), float(columns - 1));
    const float fy = clamped(v * float(rows - 1), float(rows - 1));
    // Stopping one short of the last column keeps x0 + 1 inside the grid. With 80 columns and u =
    // 1, fx is 79, x0 is 78 and tx is 1, which lands fully on the last column.
    const int x0 = std::min(int(std::floor(fx)), columns - 2);
    const int y0 = std::min(int(std::floor(fy)), rows - 2);
    const float tx = fx - float(x0);
    const float ty = fy - float(y0);
    const auto at = [&](int x, int y) { return uvs[qsizetype(y) * columns + x]; };
    const VisualizerPoint top = at(x0, y0) * (1 - tx) + at(x0 + 1, y0) * tx;
    const VisualizerPoint bottom = at(x0, y0 + 1) * (1 - tx) + at(x0 + 1, y0 + 1) * tx;
    return top * (1 - ty) + bottom * ty;
}

QList<VisualizerPoint> thickened(const QList<VisualizerPoint>& points, float width)
{
    const qsizetype n = points.size();
    if (n < 2)
        return points;
    const auto leftNormal = [&](qsizetype from, qsizetype to) {
        const VisualizerPoint d = points[to] - points[from];
        return normalised({-d.y, d.x});
    };
    QList<VisualizerPoint> out;
    out.reserve(2 * n);
    for (qsizetype i = 0; i < n; ++i) {
        // At the first point both indices are 0, so this normal is zero and the sum below is just
        // the next segment's normal; the last point mirrors that.
        const VisualizerPoint a = leftNormal(std::max<qsizetype>(i - 1, 0), i);
        const VisualizerPoint b = leftNormal(i, std::min(i + 1, n - 1));
        VisualizerPoint direction = a + b;
        // Normals cancel where the line doubles back on itself, and the next segment's normal then
        // decides. The previous one is left for a repeated point.
        if (length(direction) > 0.0001f)
            direction = normalised(direction);
        else if (length(b) > 0.0001f)
            direction = b;
        else
            direction = a;
        // The offset goes to both sides, so the full line is twice `width` across.
        out.append(points[i] + direction * width);
        out.append(points[i] - direction * width);
    }
    return out;
}

QList<VisualizerPoint> thickenedSegments(const QList<VisualizerPoint>& points, float width)
{
    QList<VisualizerPoint> out;
    if (points.size() < 2)
        return out;
    out.reserve(points.size() / 2 * 6);
    for (qsizetype i = 0; i + 1 < points.size(); i += 2) {
        const VisualizerPoint a = points[i];
        const VisualizerPoint b = points[i + 1];
        const VisualizerPoint d = b - a;
        const VisualizerPoint f = normalised({-d.y, d.x}) * width;
        // The two triangles share the diagonal from b + f to a - f, and no vertices are shared
        // between pairs.
        out.append({a + f, a - f, b + f, b + f, a - f, b - f});
    }
    return out;
}

} // namespace kavro::VisualizerGeometry
