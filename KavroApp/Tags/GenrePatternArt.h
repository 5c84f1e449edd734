// The line drawing a genre without a picture shows: one of 32 motifs (organic polygons, stars,
// waves, spirals, rings, a blob) whose proportions, rotation, wobble and noise follow from stable
// hashes of the name, optionally over a two-colour radial wash also taken from the name. Only the
// stable string hash and a fixed linear congruential stream feed it, so a name draws the same on
// every launch and machine, and every point is rounded to hundredths so a size always gives the
// same paths. Pure; any thread (painting itself on the thread that owns the device).
#pragma once

#include <vector>
#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QSizeF>
#include <QStringView>

class QPainter;

namespace kavro {

struct GenreDeformationParams {
    int sides = 3;               // 3...12: polygon corners, half a star's points
    double ripple = 0;           // 0...0.99; ripples polygons only above 0.3
    double rotationDegrees = 0;  // 0...359
    double stretch = 0.1;        // 0.1...0.49: two-lobed swell of polygons
    double twist = 0;            // 0...0.99: angular drift; spiral turns and pulse
    double wobbleFrequency = 1;  // 1...5
    double wobble = 0.1;         // 0.1...0.39
    double jitter = 0.05;        // 0.05...0.24: noise amplitude
    double symmetry = 0.3;       // 0.3...0.79: pulls a polygon's second half towards mirror angles

    static GenreDeformationParams make(QStringView genreName);
    // A copy turned by delta degrees (kept within 0...360).
    GenreDeformationParams rotatedBy(double deltaDegrees) const;

    friend bool operator==(const GenreDeformationParams&, const GenreDeformationParams&) = default;
};

struct GenreTileColors {
    QColor outer;
    QColor inner;
};

// A colour of hue, saturation and brightness read from bit ranges of the hash (index 0 and 1 read
// different ranges); soft: saturation 0.32...0.48, brightness 0.78...0.92.
QColor colorFromHash(quint64 hash, int index);

namespace GenreOrganicPattern {

// One stroked shape of a motif: drawn in the primary colour at `opacity`, round caps and joins.
struct Stroke {
    QPainterPath path;
    double width = 1;
    double opacity = 1;
};

// The shape's centre is (center, center). Each builder seeds its own stream from `seed`.
QList<QPointF> organicPolygonPoints(double center, double baseRadius, int sides, const GenreDeformationParams& params,
                                    quint64 seed);
QList<QPointF> organicStarPoints(double center, double baseRadius, double innerRadius,
                                 const GenreDeformationParams& params, quint64 seed);
QPainterPath flowingWavePath(double center, double baseRadius, const GenreDeformationParams& params, quint64 seed,
                             bool vertical);
QPainterPath closedPolygonPath(const QList<QPointF>& points);
// 61 points winding out from the centre over `turns` turns, starting at startDegrees.
QPainterPath spiralPath(double center, double startDegrees, double turns, double scale,
                        const GenreDeformationParams& params, quint64 seed);
// A closed wobbly ring of 25 points around the centre, radius about 0.55 x baseRadius.
QPainterPath blobPath(double center, double baseRadius, const GenreDeformationParams& params, quint64 seed);

// The motif's strokes, in drawing order, for a surface of `size` (the motif fills the top-left
// square of the shorter side). A variant outside 0...31 draws one polygon.
std::vector<Stroke> strokes(int variant, const GenreDeformationParams& params, quint64 seed, QSizeF size);

void drawRadialColorWash(QPainter& painter, const GenreTileColors& colors, QSizeF size);

// The wash (when asked) under the strokes, in `primary`, with the painter's origin as the top left.
void draw(QPainter& painter, QStringView genre, int variant, const GenreDeformationParams& params, quint64 seed,
          QSizeF size, bool usesColorWash, const QColor& primary);
// draw with the variant, params and seed the name gives.
void drawGenre(QPainter& painter, QStringView genre, QSizeF size, bool usesColorWash, const QColor& primary);

} // namespace GenreOrganicPattern

} // namespace kavro
