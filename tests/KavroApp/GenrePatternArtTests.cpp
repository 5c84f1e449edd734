// The generated genre art: the parameters and colours a name gives, the motif's strokes (sizes,
// side counts, the ripple threshold, the wider-than-tall square) and their stability.
#include "KavroApp/Tags/GenrePatternArt.h"
#include "LibraryCore/Support/StableStringHash.h"

#include <cmath>
#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>

using namespace kavro;
using namespace kavro::GenreOrganicPattern;

namespace genre_pattern_art_tests {

QList<QPointF> pointsOf(const QPainterPath& path)
{
    QList<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points.append(QPointF(path.elementAt(i).x, path.elementAt(i).y));
    return points;
}

// A closed polygon's corners: closing adds a line back to the first point.
int corners(const QPainterPath& path) { return path.elementCount() - 1; }

std::vector<Stroke> strokesOf(const QString& name, QSizeF size)
{
    const quint64 h0 = kavroStableStringHash(name);
    return strokes(int(h0 % 32), GenreDeformationParams::make(name), h0, size);
}

TEST(GenrePatternArt, TheNameAbcGivesItsParametersSpiralAndColours)
{
    ASSERT_EQ(kavroStableStringHash(u"abc"), 0xe71fa2190541574bULL);
    const GenreDeformationParams p = GenreDeformationParams::make(u"abc");
    EXPECT_EQ(p.sides, 4);
    EXPECT_DOUBLE_EQ(p.rotationDegrees, 291);
    EXPECT_DOUBLE_EQ(p.ripple, 0.62);
    EXPECT_DOUBLE_EQ(p.stretch, 0.21);
    EXPECT_DOUBLE_EQ(p.twist, 0.4);
    EXPECT_DOUBLE_EQ(p.wobbleFrequency, 2);
    EXPECT_DOUBLE_EQ(p.wobble, 0.22);
    EXPECT_DOUBLE_EQ(p.jitter, 0.16);
    EXPECT_DOUBLE_EQ(p.symmetry, 0.7);

    // Variant 11: one open spiral of 61 points.
    const std::vector<Stroke> art = strokesOf(u"abc"_qs, {100, 100});
    ASSERT_EQ(art.size(), 1u);
    EXPECT_DOUBLE_EQ(art[0].width, 2.5);
    EXPECT_DOUBLE_EQ(art[0].opacity, 0.9);
    const QList<QPointF> points = pointsOf(art[0].path);
    ASSERT_EQ(points.size(), 61);
    EXPECT_NE(points.first(), points.last());
    const QPointF start[] = {{48.93, 52.79}, {48.7, 51.83}, {49.45, 50.46}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(points[i].x(), start[i].x(), 1e-9) << i;
        EXPECT_NEAR(points[i].y(), start[i].y(), 1e-9) << i;
    }

    const quint64 h = kavroStableStringHash(u"abc");
    struct Wash {
        int index;
        int hue;
        double saturation, brightness;
    };
    for (const Wash& w : {Wash{0, 81, 0.41, 0.85}, Wash{1, 188, 0.44, 0.78}}) {
        const QColor colour = colorFromHash(h, w.index);
        EXPECT_NEAR(colour.hsvHueF() * 360, w.hue, 0.05) << w.index;
        EXPECT_NEAR(colour.hsvSaturationF(), w.saturation, 0.001) << w.index;
        EXPECT_NEAR(colour.valueF(), w.brightness, 0.001) << w.index;
    }
}

TEST(GenrePatternArt, NamesDrawTheSameAtASizeAndScaleWithTheShorterSide)
{
    // The empty name hashes to the FNV offset basis: variant 5, two polygons.
    ASSERT_EQ(kavroStableStringHash(u""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(strokesOf(QString(), {100, 100}).size(), 2u);

    for (const QString& name : {u"Rock"_qs, u"Drum & Bass"_qs, u"Électronique"_qs, QString()}) {
        const std::vector<Stroke> once = strokesOf(name, {100, 100});
        const std::vector<Stroke> again = strokesOf(name, {100, 100});
        const std::vector<Stroke> twice = strokesOf(name, {200, 200});
        // Wider than tall: the motif of the H x H square, at its left.
        const std::vector<Stroke> wide = strokesOf(name, {300, 100});
        ASSERT_EQ(once.size(), twice.size());
        for (size_t i = 0; i < once.size(); ++i) {
            EXPECT_EQ(once[i].path, again[i].path) << name.toStdString();
            EXPECT_EQ(once[i].path, wide[i].path) << name.toStdString();
            const QList<QPointF> small = pointsOf(once[i].path);
            const QList<QPointF> large = pointsOf(twice[i].path);
            ASSERT_EQ(small.size(), large.size());
            for (qsizetype k = 0; k < small.size(); ++k) {
                EXPECT_NEAR(large[k].x(), 2 * small[k].x(), 0.021) << name.toStdString();
                EXPECT_NEAR(large[k].y(), 2 * small[k].y(), 0.021) << name.toStdString();
            }
        }
    }
    // Case and Unicode form are not folded: different art.
    EXPECT_NE(strokesOf(u"Rock"_qs, {100, 100})[0].path, strokesOf(u"rock"_qs, {100, 100})[0].path);
    EXPECT_NE(strokesOf(u"Caf\u00e9"_qs, {100, 100})[0].path, strokesOf(u"Cafe\u0301"_qs, {100, 100})[0].path);
}

TEST(GenrePatternArt, LineWidthsSideCountsAndTheRippleThreshold)
{
    GenreDeformationParams p = GenreDeformationParams::make(u"abc");
    // The base width is 2.5% of the shorter side, never under 1.5 (variant 0's first polygon is at w).
    const std::pair<QSizeF, double> widths[] = {{{100, 100}, 2.5}, {{40, 40}, 1.5}, {{59, 200}, 1.5}, {{400, 200}, 5}};
    for (const auto& [size, width] : widths)
        EXPECT_DOUBLE_EQ(strokes(0, p, 7, size)[0].width, width) << size.width() << "x" << size.height();

    struct Sides {
        int variant;
        int sides;
        std::vector<int> corners;
    };
    const Sides cases[] = {
        {0, 3, {3, 3}}, {0, 5, {5, 3}}, {0, 8, {8, 6}},   // the inner polygon two fewer, at least 3
        {7, 3, {3, 3}}, {7, 4, {4, 3}}, {31, 4, {4, 3}}, // one fewer, at least 3
        {26, 6, {6, 7, 8}},
        {99, 5, {5}},                                      // outside the table: one polygon
    };
    for (const Sides& c : cases) {
        p.sides = c.sides;
        const std::vector<Stroke> art = strokes(c.variant, p, 11, {100, 100});
        std::vector<int> got;
        for (const Stroke& s : art)
            got.push_back(corners(s.path));
        EXPECT_EQ(got, c.corners) << "variant " << c.variant << " sides " << c.sides;
    }

    // Ripple bends polygons only above 0.3.
    GenreDeformationParams flat = p;
    flat.ripple = 0;
    GenreDeformationParams atThreshold = p;
    atThreshold.ripple = 0.30;
    GenreDeformationParams above = p;
    above.ripple = 0.31;
    EXPECT_EQ(organicPolygonPoints(50, 35, 6, atThreshold, 3), organicPolygonPoints(50, 35, 6, flat, 3));
    EXPECT_NE(organicPolygonPoints(50, 35, 6, above, 3), organicPolygonPoints(50, 35, 6, flat, 3));
    EXPECT_TRUE(organicPolygonPoints(50, 35, 0, p, 3).isEmpty());
    EXPECT_TRUE(closedPolygonPath({}).isEmpty());
}

TEST(GenrePatternArt, VariantThreesSecondWaveIsTheFirstMovedDown)
{
    const GenreDeformationParams p = GenreDeformationParams::make(u"abc");
    const std::vector<Stroke> art = strokes(3, p, 40, {100, 100});
    ASSERT_EQ(art.size(), 2u);
    const QList<QPointF> first = pointsOf(art[0].path);
    const QList<QPointF> second = pointsOf(art[1].path);
    ASSERT_EQ(first.size(), 21);
    ASSERT_EQ(second.size(), 21);
    const double R = 35;
    double meanDrop = 0;
    for (int i = 0; i < 21; ++i) {
        EXPECT_NEAR(second[i].x(), first[i].x(), 1e-9); // the same course along
        meanDrop += (second[i].y() - first[i].y()) / 21;
    }
    // Down by 0.3R, give or take the two waves' own noise (at most 0.25 R jitter each way).
    EXPECT_NEAR(meanDrop, 0.3 * R, 0.5 * R * p.jitter);
    EXPECT_NE(art[0].path.translated(0, 0.3 * R), art[1].path);
}

TEST(GenrePatternArt, DrawingPutsTheWashUnderStrokesOfThePrimaryColour)
{
    const auto render = [](bool wash) {
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        drawGenre(painter, u"abc", {100, 100}, wash, Qt::black);
        return image;
    };
    const QImage lines = render(false);
    const QImage washed = render(true);
    // The corner lies outside the wash's ellipse; the wash's rim shows at the edge's middle.
    EXPECT_EQ(washed.pixelColor(1, 1).alpha(), 0);
    EXPECT_EQ(lines.pixelColor(2, 50).alpha(), 0);
    EXPECT_GT(washed.pixelColor(2, 50).alpha(), 30);
    // The spiral's first point carries the primary colour in both.
    EXPECT_GT(lines.pixelColor(48, 52).alpha(), 100);
    EXPECT_LT(lines.pixelColor(48, 52).lightness(), 30);
}

} // namespace genre_pattern_art_tests
