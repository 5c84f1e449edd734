/*
 * Turns a shape into a plain triangle list, appended behind whatever the target already holds, so
 * several shapes can share one buffer. The fill comes first and the outline after it, which keeps
 * the border on top when drawn in order.
 */
#include "Playback/Visualizer/MilkDrop/VisualizerMeshFrame.h"

#include <algorithm>
#include <cmath>

namespace kavro::VisualizerGeometry {

void tessellate(const VisualizerShape& shape, float aspect, QList<VisualizerShapeVertex>& into)
{
    const int sides = std::clamp(shape.sides, 3, 64);
    QList<VisualizerPoint> ring;
    ring.reserve(sides + 1);
    for (int j = 0; j < sides; ++j) {
        const float a = shape.angle + 2 * kPi * float(j) / float(sides);
        ring.append(shape.center + VisualizerPoint{aspect * shape.radius * std::cos(a), shape.radius * std::sin(a)});
    }
    const VisualizerColor& c = shape.color;
    // Without a visible inner colour the centre is a dimmed rim colour at 15 % of its alpha.
    const VisualizerColor centreColor = shape.innerColor.a > 0.01f
                                            ? shape.innerColor
                                            : VisualizerColor{c.r * 0.35f, c.g * 0.35f, c.b * 0.35f, c.a * 0.15f};
    into.reserve(into.size() + 3 * sides);
    for (int j = 0; j < sides; ++j) {
        into.append({shape.center, {}, centreColor});
        into.append({ring[j], {}, c});
        into.append({ring[(j + 1) % sides], {}, c});
    }
    // Written as a negation so that a NaN alpha also skips the outline.
    if (!(shape.borderColor.a > 0.03f))
        return;
    ring.append(ring.first());
    const QList<VisualizerPoint> strip = thickened(ring, shape.thickOutline ? 0.012f : 0.005f);
    // Each run of three strip vertices is one triangle: a square has 5 ring points, 10 strip
    // vertices and 8 triangles.
    for (qsizetype k = 0; k + 2 < strip.size(); ++k) {
        into.append({strip[k], {}, shape.borderColor});
        into.append({strip[k + 1], {}, shape.borderColor});
        into.append({strip[k + 2], {}, shape.borderColor});
    }
}

} // namespace kavro::VisualizerGeometry
