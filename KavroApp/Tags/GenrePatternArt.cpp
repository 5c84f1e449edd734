/*
 * Draws a line pattern for a genre that depends only on its name, the size and the colours, so a
 * genre looks the same on each repaint. drawGenre hashes the name and derives the variant, the
 * deformation parameters and the noise seed from it; strokes turns these into paths with widths
 * and opacities, and draw pens them over an optional colour wash. The order of random draws inside
 * each shape is part of the result: an added, removed or moved draw changes the existing artwork.
 */
#include "KavroApp/Tags/GenrePatternArt.h"

#include "LibraryCore/Support/StableStringHash.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <QPainter>
#include <QRadialGradient>
#include <QString>

namespace kavro {

namespace {

constexpr double kPi = std::numbers::pi;

// A suffix gives further hashes of the same name, so traits taken from different hashes do not
// move together. Without one the name is hashed directly, with no copy.
quint64 hashOf(QStringView name, QStringView suffix = {})
{
    if (suffix.isEmpty())
        return kavroStableStringHash(name);
    QString text = name.toString();
    text.append(suffix);
    return kavroStableStringHash(text);
}

// The fixed generator: x in 0...233279, advanced before every draw.
class Stream {
public:
    // Seeds that are equal modulo 233280 give the same sequence. Seed 0 is fine: the first step
    // makes x 49297, so next() returns about 0.211 and noise() would be about -0.289.
    explicit Stream(quint64 seed) : m_x(seed % kModulus) {}
    double next()
    {
        // The product can reach about 2.17 billion, beyond a signed 32-bit integer, so the state
        // must stay 64-bit or unsigned.
        m_x = (m_x * 9301 + 49297) % kModulus;
        return double(m_x) / double(kModulus);
    }
    // Ranges from -0.5 up to, but not including, 0.5.
    double noise() { return next() - 0.5; }

private:
    static constexpr quint64 kModulus = 233280;
    quint64 m_x;
};

// Keeps two decimals: 10.126 becomes 10.13.
double hundredths(double v) { return std::round(v * 100.0) / 100.0; }

QPointF rounded(double x, double y) { return {hundredths(x), hundredths(y)}; }

QPainterPath openPath(const QList<QPointF>& points)
{
    QPainterPath path;
    if (points.isEmpty())
        return path;
    path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        path.lineTo(points[i]);
    return path;
}

} // namespace

// Each trait is a remainder of a hash scaled into its range: sides 3 to 12, stretch 0.10 to 0.49,
// wobble 0.10 to 0.39, jitter 0.05 to 0.24, symmetry 0.30 to 0.79. With h0 = 127 the shape has 7 +
// 3 = 10 sides, 127 degrees of rotation and a wobble frequency of 3. Changing a divisor or offset
// redraws every genre.
GenreDeformationParams GenreDeformationParams::make(QStringView genreName)
{
    const quint64 h0 = hashOf(genreName);
    const quint64 h1 = hashOf(genreName, u"a");
    const quint64 h2 = hashOf(genreName, u"b");
    const quint64 h3 = hashOf(genreName, u"c");
    GenreDeformationParams p;
    p.sides = int(h0 % 10) + 3;
    p.ripple = double(h1 % 100) / 100.0;
    p.rotationDegrees = double(h0 % 360);
    p.stretch = double(h2 % 40) / 100.0 + 0.1;
    p.twist = double(h3 % 100) / 100.0;
    p.wobbleFrequency = double(h0 % 5 + 1);
    p.wobble = double(h1 % 30) / 100.0 + 0.1;
    p.jitter = double(h2 % 20) / 100.0 + 0.05;
    p.symmetry = double(h3 % 50) / 100.0 + 0.3;
    return p;
}

GenreDeformationParams GenreDeformationParams::rotatedBy(double deltaDegrees) const
{
    GenreDeformationParams copy = *this;
    // 350 turned by 45 gives 35. fmod keeps the sign, so a negative sum stays negative, which the
    // sines and cosines accept.
    copy.rotationDegrees = std::fmod(rotationDegrees + deltaDegrees, 360.0);
    return copy;
}

// Each index reads the hash 17 bits further up: index 0 shifts by 3, 8 and 12, index 1 by 20, 25
// and 29. The index must not be negative. From index 4 on all shifts pass 63, so the colour is
// always hue 0, saturation 0.32, brightness 0.78.
QColor colorFromHash(quint64 hash, int index)
{
    const int k = 17 * index;
    // Shifting a 64-bit value by 64 or more is undefined in C++, so such shifts count as zero
    // bits.
    const auto bits = [hash](int shift) { return shift >= 64 ? quint64(0) : hash >> shift; };
    const double hue = double(bits(k + 3) % 360) / 360.0;
    // The remainder adds at most 0.17, so only the top value, 0.49, is cut to 0.48.
    const double saturation = std::min(double(bits(k + 8) % 18) / 100.0 + 0.32, 0.48);
    const double brightness = std::min(double(bits(k + 12) % 14) / 100.0 + 0.78, 0.92);
    return QColor::fromHsvF(float(hue), float(saturation), float(brightness));
}

namespace GenreOrganicPattern {

// Walks n corners round the centre (c, c) and bends each one's angle and radius. Twist grows with
// i, wobble shifts the angle, and stretch swells the radius twice per turn. No corners gives an
// empty list.
QList<QPointF> organicPolygonPoints(double c, double R, int n, const GenreDeformationParams& p, quint64 seed)
{
    QList<QPointF> points;
    if (n <= 0)
        return points;
    points.reserve(n);
    const double theta = p.rotationDegrees * kPi / 180.0;
    const double step = 2 * kPi / n;
    const double pull = (1 - p.symmetry) * 0.3;
    Stream stream(seed);
    for (int i = 0; i < n; ++i) {
        double a = theta + step * i + p.twist * (double(i) / n) * 0.4;
        a = a + p.wobble * std::sin(p.wobbleFrequency * a);
        double r = R * (p.stretch * std::sin(2 * a) + 1);
        if (p.ripple > 0.3)
            r = r + R * p.ripple * std::sin(2.0 * n * a) * 0.4;
        // The factor 2 makes the noise span -1 to 1, so a jitter of 0.1 moves a corner by up to a
        // tenth of R.
        r = r + 2 * R * p.jitter * stream.noise();
        // Corners past the halfway point are drawn towards the angle of their mirror index: with n
        // = 6, corner 4 leans towards the plain angle of corner 2. At symmetry 0.5 the pull is
        // 0.15. This branch takes a second noise draw, which shifts the draws of all later
        // corners.
        if (p.symmetry < 1 && i > n / 2) {
            a = pull * (theta + step * (n - i)) + (1 - pull) * a;
            r = r * (1 + 0.2 * pull * stream.noise());
        }
        points.append(rounded(c + std::cos(a) * r, c + std::sin(a) * r));
    }
    return points;
}

// Corners alternate between R and inner, so five sides give ten points. The count comes from
// p.sides, unlike the polygon, which takes its own.
QList<QPointF> organicStarPoints(double c, double R, double inner, const GenreDeformationParams& p, quint64 seed)
{
    QList<QPointF> points;
    const int count = 2 * p.sides;
    if (count <= 0)
        return points;
    points.reserve(count);
    const double theta = p.rotationDegrees * kPi / 180.0;
    Stream stream(seed);
    for (int i = 0; i < count; ++i) {
        const double a = theta + (2 * kPi / count) * i + p.twist * (double(i) / count) * 0.2;
        const double base = i % 2 == 0 ? R : inner;
        const double u = stream.noise();
        const double r = base + R * p.wobble * std::sin(p.wobbleFrequency * a) + R * p.jitter * u;
        points.append(rounded(c + std::cos(a) * r, c + std::sin(a) * r));
    }
    return points;
}

// Samples 21 points from c - R to c + R, with i = 10 at the centre. Vertical swaps the two
// coordinates and leaves the noise as it is.
QPainterPath flowingWavePath(double c, double R, const GenreDeformationParams& p, quint64 seed, bool vertical)
{
    QList<QPointF> points;
    points.reserve(21);
    Stream stream(seed);
    for (int i = 0; i <= 20; ++i) {
        const double t = i / 20.0;
        const double along = c - R + 2 * R * t;
        const double u = stream.noise();
        const double across = c + R * p.wobble * std::sin(p.wobbleFrequency * t * 2 * kPi) + 0.5 * R * p.jitter * u;
        points.append(vertical ? rounded(across, along) : rounded(along, across));
    }
    return openPath(points);
}

QPainterPath closedPolygonPath(const QList<QPointF>& points)
{
    QPainterPath path = openPath(points);
    if (!points.isEmpty())
        path.closeSubpath();
    return path;
}

// Takes 60 equal steps, so two turns advance 12 degrees each. The base radius grows from 0.2 to
// 0.8 of scale, while twist makes it pulse twice along the way. Strong wobble can push the radius
// below zero near the start, which puts the point on the opposite side of the centre.
QPainterPath spiralPath(double c, double startDegrees, double turns, double scale, const GenreDeformationParams& p,
                        quint64 seed)
{
    QList<QPointF> points;
    points.reserve(61);
    const double step = turns * 2 * kPi / 60;
    const double pulse = p.twist * 0.2;
    Stream stream(seed);
    for (int k = 0; k <= 60; ++k) {
        const double a = startDegrees * kPi / 180.0 + step * k;
        const double u = stream.noise();
        const double f = 1 + pulse * std::sin(4 * kPi * k / 60.0);
        const double r = f * scale * (0.2 + 0.6 * k / 60.0 + p.wobble * std::sin(p.wobbleFrequency * a) + p.jitter * u);
        points.append(rounded(c + std::cos(a) * r, c + std::sin(a) * r));
    }
    return openPath(points);
}

QPainterPath blobPath(double c, double R, const GenreDeformationParams& p, quint64 seed)
{
    QList<QPointF> points;
    points.reserve(25);
    Stream stream(seed);
    // The last point has the same angle as the first but its own noise, so the two rarely meet
    // exactly and closing the path bridges the gap.
    for (int l = 0; l <= 24; ++l) {
        const double a = l * 2 * kPi / 24;
        const double u = stream.noise();
        const double r = R * (0.55 + 0.35 * (p.wobble * std::sin(p.wobbleFrequency * a) + p.jitter * u));
        points.append(rounded(c + std::cos(a) * r, c + std::sin(a) * r));
    }
    return closedPolygonPath(points);
}

// Builds the strokes of one variant in painting order, later ones on top. A side of 100 gives w =
// 2.5, c = 50, R = 35 and r = 22.75; the 1.5 floor on w applies below a side of 60. As c serves
// for both x and y, the shape sits in the square of side m at the origin.
std::vector<Stroke> strokes(int variant, const GenreDeformationParams& p, quint64 s, QSizeF size)
{
    const double m = std::min(size.width(), size.height());
    const double w = std::max(0.025 * m, 1.5);
    const double c = 0.5 * m;
    const double R = 0.35 * m;
    const double r = 0.65 * R;
    const int n = p.sides;
    const double theta = p.rotationDegrees;

    const auto poly = [&](int count, const GenreDeformationParams& q, quint64 seed, double radius) {
        return closedPolygonPath(organicPolygonPoints(c, radius, count, q, seed));
    };
    const auto star = [&](const GenreDeformationParams& q, quint64 seed, double base, double inner) {
        return closedPolygonPath(organicStarPoints(c, base, inner, q, seed));
    };
    // Uses p as it is, so a spiral is turned through its start angle, with turned(), whereas
    // polygons and stars take parameters turned by rot().
    const auto spiral = [&](double start, double turns, double scale, quint64 seed) {
        return spiralPath(c, start, turns, scale, p, seed);
    };
    const auto circle = [&](double radius) {
        QPainterPath path;
        path.addEllipse(QRectF(c - radius, c - radius, 2 * radius, 2 * radius));
        return path;
    };
    const auto rot = [&](double delta) { return p.rotatedBy(delta); };
    const auto turned = [&](double delta) { return std::fmod(theta + delta, 360.0); };

    std::vector<Stroke> out;
    const auto add = [&](QPainterPath path, double width, double opacity) {
        out.push_back({std::move(path), width, opacity});
    };
    switch (variant) {
    case 0:
        add(poly(n, p, s, R), w, 0.9);
        // The offset on s gives the inner shape noise of its own. The floor of 3 keeps it a
        // polygon: 8 sides become 6, but 3 stay 3.
        add(poly(std::max(n - 2, 3), rot(45), s + 1000, r), 0.8 * w, 0.7);
        break;
    case 1:
        add(spiral(theta, p.twist + 2, R, s), w, 0.9);
        add(spiral(turned(180), 0.7 * p.twist + 1.5, 0.6 * R, s + 3000), 0.7 * w, 0.6);
        break;
    case 2:
        add(star(p, s + 5000, R, r), w, 0.9);
        add(circle(0.3 * r), 0.8 * w, 0.6);
        break;
    case 3:
        add(flowingWavePath(c, R, p, s + 7000, false), w, 0.9);
        // Moved down by 0.3 R after it is built, so the shift does not disturb the rounded points.
        add(flowingWavePath(c, R, p, s + 7100, false).translated(0, 0.3 * R), 0.7 * w, 0.6);
        break;
    case 4:
        // Each ring is turned, smaller, thinner and fainter: the third is turned by 30 degrees,
        // with radius 0.56 R, width 0.8 w and opacity 0.6.
        for (int t = 0; t < 3; ++t)
            add(poly(n, rot(15 * t), s + 200 * t, R * (1 - 0.22 * t)), w * (1 - 0.1 * t), 0.9 - 0.15 * t);
        break;
    case 5:
        add(poly(n, p, s, R), w, 0.9);
        add(poly(n, rot(30), s + 500, r), 0.85 * w, 0.75);
        break;
    case 6:
        add(poly(n, p, s, R), w, 0.9);
        add(poly(n, rot(60), s + 600, r), 0.8 * w, 0.7);
        break;
    case 7:
        add(poly(n, p, s, R), w, 0.9);
        add(poly(std::max(n - 1, 3), rot(180), s + 700, 1.05 * r), 0.75 * w, 0.65);
        break;
    case 8:
        add(spiral(theta, 1.2, R, s), w, 0.9);
        break;
    case 9:
        add(spiral(theta, 0.5 * p.twist + 2.2, R, s), w, 0.9);
        break;
    case 10:
        add(spiral(theta, p.twist + 3, 0.92 * R, s), 0.9 * w, 0.9);
        break;
    case 11:
        add(spiral(turned(180), p.twist + 2, R, s + 1100), w, 0.9);
        break;
    case 12:
        add(star(p, s, R, r), w, 0.9);
        break;
    case 13:
        add(star(p, s, R, r), w, 0.9);
        add(star(rot(36), s + 1200, 0.55 * R, 0.5 * r), 0.65 * w, 0.55);
        break;
    case 14:
        add(star(p, s + 1300, R, r), w, 0.9);
        break;
    case 15:
        add(star(p, s, R, r), w, 0.9);
        add(circle(0.3 * r), 0.8 * w, 0.6);
        add(circle(0.15 * r), 0.6 * w, 0.45);
        break;
    case 16:
        add(flowingWavePath(c, R, p, s, false), w, 0.9);
        break;
    case 17:
        add(flowingWavePath(c, R, p, s + 1400, true), w, 0.9);
        break;
    case 18:
        add(blobPath(c, R, p, s + 1500), w, 0.9);
        break;
    case 19:
        add(flowingWavePath(c, R, p, s, false), w, 0.85);
        add(flowingWavePath(c, R, p, s + 100, false), 0.85 * w, 0.75);
        break;
    case 20:
        add(poly(n, p, s, R), w, 0.85);
        add(spiral(turned(90), 1.5, 0.9 * r, s + 1600), 0.75 * w, 0.75);
        break;
    case 21:
        add(poly(n, p, s, R), w, 0.8);
        add(star(p, s + 1700, r, 0.55 * r), 0.85 * w, 0.9);
        break;
    case 22:
        add(poly(n, p, s, R), w, 0.85);
        add(star(rot(22), s + 1800, 0.7 * r, 0.4 * r), 0.7 * w, 0.7);
        break;
    case 23:
        add(spiral(theta, 1.8, r, s), 0.8 * w, 0.75);
        add(poly(n, rot(15), s + 1900, R), w, 0.9);
        break;
    case 24:
        for (int k = 0; k < 3; ++k)
            add(poly(std::max(n - k, 3), rot(12 * k), s + 300 * k, R * (1 - 0.18 * k)), w, 0.9 - 0.12 * k);
        break;
    case 25:
        // k / 2 is an integer division, so sides drop every second ring: 8 sides give 8, 8, 7, 7.
        for (int k = 0; k < 4; ++k)
            add(poly(std::max(n - k / 2, 3), rot(10 * k), s + 250 * k, R * (1 - 0.15 * k)), w * (1 - 0.05 * k),
                0.88 - 0.1 * k);
        break;
    case 26:
        // The inner rings gain corners here, so no lower bound is needed.
        for (int k = 0; k < 3; ++k)
            add(poly(n + k, rot(20 + 20 * k), s + 400 * k, R * (1 - 0.2 * k)), w, 0.85);
        break;
    case 27:
        for (int k = 0; k < 4; ++k)
            add(poly(n, rot(25 * k), s + 350 * k, R * (0.95 - 0.17 * k)), 0.95 * w, 0.9 - 0.08 * k);
        break;
    case 28:
        // Spiral arms share the centre and are spread evenly round it: two at 180 degrees here,
        // three at 120 and four at 90 in the next cases.
        for (int k = 0; k < 2; ++k)
            add(spiral(turned(180 * k), 0.5 * p.twist + 1.2, 0.85 * 0.45 * R, s + 800 * k), 0.85 * w, 0.85 - 0.08 * k);
        break;
    case 29:
        for (int k = 0; k < 3; ++k)
            add(spiral(turned(120 * k), 0.5 * p.twist + 1.2, 0.85 * 0.45 * R, s + 2000 + 800 * k), 0.85 * w,
                0.85 - 0.08 * k);
        break;
    case 30:
        for (int k = 0; k < 4; ++k)
            add(spiral(turned(90 * k), 0.5 * p.twist + 1.2, 0.8 * 0.45 * R, s + 2100 + 800 * k), 0.9 * 0.85 * w,
                0.85 - 0.08 * k);
        break;
    case 31:
        add(poly(n, p, s, R), w, 0.88);
        add(poly(std::max(n - 1, 3), rot(40), s + 2200, 0.32 * R), 0.65 * w, 0.75);
        break;
    // A variant outside 0 to 31 still draws one plain polygon.
    default:
        add(poly(n, p, s, R), w, 0.9);
        break;
    }
    return out;
}

// Fills the ellipse inscribed in size, leaving the corners untouched. The middle stays clear and
// the colour deepens outwards.
void drawRadialColorWash(QPainter& painter, const GenreTileColors& colors, QSizeF size)
{
    const double W = size.width();
    const double H = size.height();
    QRadialGradient gradient(QPointF(W / 2, H / 2), 0.72 * std::max(W, H));
    const auto faded = [](QColor colour, double opacity) {
        // Replaces the alpha of the given colour instead of scaling it.
        colour.setAlphaF(float(opacity));
        return colour;
    };
    gradient.setColorAt(0, Qt::transparent);
    gradient.setColorAt(0.42, faded(colors.inner, 0.06));
    gradient.setColorAt(0.72, faded(colors.inner, 0.28));
    gradient.setColorAt(1.0, faded(colors.outer, 0.52));
    QPainterPath ellipse;
    ellipse.addEllipse(QRectF(0, 0, W, H));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(ellipse, gradient);
    painter.restore();
}

// The wash goes first so that the strokes lie on top. Its colours come from the name, not from
// seed, so a caller can vary the pattern without changing them.
void draw(QPainter& painter, QStringView genre, int variant, const GenreDeformationParams& params, quint64 seed,
          QSizeF size, bool usesColorWash, const QColor& primary)
{
    if (usesColorWash) {
        const quint64 h = kavroStableStringHash(genre);
        drawRadialColorWash(painter, {colorFromHash(h, 0), colorFromHash(h, 1)}, size);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Without this, a brush already set on the painter would fill the closed shapes.
    painter.setBrush(Qt::NoBrush);
    for (const Stroke& stroke : strokes(variant, params, seed, size)) {
        QColor colour = primary;
        // Scales the caller's alpha: 0.5 with a stroke opacity of 0.9 gives 0.45.
        colour.setAlphaF(float(primary.alphaF() * stroke.opacity));
        QPen pen(colour, stroke.width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.drawPath(stroke.path);
    }
    painter.restore();
}

void drawGenre(QPainter& painter, QStringView genre, QSizeF size, bool usesColorWash, const QColor& primary)
{
    const quint64 h0 = kavroStableStringHash(genre);
    // The remainder matches the 32 cases in strokes. A hash of 127 picks variant 31: a ten-sided
    // outline around a nine-sided one of radius 0.32 R.
    draw(painter, genre, int(h0 % 32), GenreDeformationParams::make(genre), h0, size, usesColorWash, primary);
}

} // namespace GenreOrganicPattern

} // namespace kavro
