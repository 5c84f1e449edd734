// One finished native visualizer picture, from the MilkDrop runtime to the renderer: the warp mesh,
// the main wave, shapes, custom waves, particles and motion vectors, all in clip space. Plain
// copyable values; the lists share their storage until one copy changes (the renderer copies a
// whole frame every display frame).
#pragma once

#include "Playback/Visualizer/MilkDrop/MilkdropPreset.h"
#include "Playback/Visualizer/MilkDrop/VisualizerGeometry.h"

namespace kavro {

// A filled regular polygon with an outline.
struct VisualizerShape {
    int sides = 4;                // 3 ... 64
    VisualizerPoint center;
    float radius = 0.01f;         // centre to corner, along the vertical axis
    float angle = 0;              // corner k at angle + 2 pi k / sides, counter-clockwise from +x
    VisualizerColor color;        // the corners (the rim of the fill)
    VisualizerColor innerColor;   // the centre, when its alpha is above 0.01
    VisualizerColor borderColor;  // the outline, drawn when its alpha is above 0.03
    bool thickOutline = false;
    bool additive = false;
    friend bool operator==(const VisualizerShape&, const VisualizerShape&) = default;
};

// A custom wave: one open polyline.
struct VisualizerStroke {
    QList<VisualizerPoint> points; // fewer than 2 draw nothing
    VisualizerColor color;
    bool additive = false;
    bool thick = false;
    bool dots = false;
    friend bool operator==(const VisualizerStroke&, const VisualizerStroke&) = default;
};

struct VisualizerParticle {
    VisualizerPoint position;
    VisualizerColor color;
    float size = 0;
    friend bool operator==(const VisualizerParticle&, const VisualizerParticle&) = default;
};

struct VisualizerMeshFrame {
    // Row by row from the top, each row left to right: entry k is column k % columns, row k / columns.
    QList<VisualizerPoint> positions;
    // Texture-space point of the previous image that moves to the vertex of the same index.
    QList<VisualizerPoint> uvs;
    int columns = 0;
    int rows = 0;
    MilkdropPresetValues values;
    QList<VisualizerPoint> wavePoints; // fewer than 2: no main wave
    VisualizerColor waveColor;
    bool waveAdditive = false;
    bool waveThick = false;
    bool waveDots = false;
    QList<float> spectrumBars;               // no pass draws them
    QList<VisualizerPoint> motionVectorPoints; // (start, end) pairs
    QList<VisualizerShape> shapes;
    QList<VisualizerStroke> customWaves;
    QList<VisualizerParticle> particles;
};

} // namespace kavro

namespace kavro {

// One vertex of a tessellated shape as the renderer uploads it: position, two floats of padding
// (always 0) and the colour, 32 bytes.
struct VisualizerShapeVertex {
    VisualizerPoint position;
    VisualizerPoint pad;
    VisualizerColor color;
    friend bool operator==(const VisualizerShapeVertex&, const VisualizerShapeVertex&) = default;
};

namespace VisualizerGeometry {

// Appends the shape's fill (a fan from the centre) and, when its border shows, its outline as
// triangles. `aspect` (height / width of the picture) narrows the horizontal extent so a shape
// stays round on a wide picture.
void tessellate(const VisualizerShape& shape, float aspect, QList<VisualizerShapeVertex>& into);

} // namespace VisualizerGeometry
} // namespace kavro
