/*
 * Draws theme symbols at 48 pixels and judges them by coverage, tint and the alpha at chosen
 * points, then checks that fonts resolve to the Geist family at the expected weights and sizes.
 * The points are fractions of the image, placed on known parts of each glyph, so a redrawn symbol
 * may need new ones. Pixmaps and the font database need a running QGuiApplication.
 */
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"

#include <gtest/gtest.h>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>

using namespace kavro;

namespace {

// Counts pixels more than half opaque, which leaves out the faint edges of antialiased strokes.
int opaquePixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > 128;
    return n;
}

QImage draw(const QString& name, QColor color = Qt::black)
{
    return ThemeAssets::symbolPixmap(name, 48, color).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(ThemeAssets, EveryTabledSymbolDrawsInItsColour)
{
    QStringList names = ThemeAssets::symbolNames();
    ASSERT_GT(names.size(), 50);
    // removeDuplicates returns how many entries it removed, so zero means that no name is listed
    // twice.
    EXPECT_EQ(names.removeDuplicates(), 0);
    for (const QString& name : ThemeAssets::symbolNames()) {
        SCOPED_TRACE(name.toStdString());
        const QImage image = draw(name, QColor(200, 30, 60));
        ASSERT_EQ(image.size(), QSize(48, 48));
        EXPECT_GT(opaquePixels(image), 20);
        // Tinted: every drawn pixel carries the requested colour.
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 48; ++x) {
                // Edge pixels are partly transparent and their colour can be rounded, so only
                // fully opaque ones are compared exactly.
                if (qAlpha(image.pixel(x, y)) == 255) {
                    ASSERT_EQ(image.pixel(x, y), QColor(200, 30, 60).rgb()) << x << "," << y;
                }
            }
        }
    }
    EXPECT_TRUE(ThemeAssets::symbolPixmap("no.such.symbol", 48, Qt::black).isNull());
    EXPECT_TRUE(ThemeAssets::symbolIcon("no.such.symbol", Qt::black).isNull());
    EXPECT_FALSE(ThemeAssets::symbolIcon("play.fill", Qt::black).pixmap(24).isNull());
}

TEST(ThemeAssets, FillVariantsFillTheOutlineAndCutOutInnerMarks)
{
    // Fractions are cut down to whole pixels: 0.31 of 48 is 14.88, so column 14 is read. They must
    // stay below 1 to remain inside the image.
    const auto alphaAt = [](const QImage& image, double fx, double fy) {
        return qAlpha(image.pixel(int(fx * image.width()), int(fy * image.height())));
    };
    // The heart's middle is empty as an outline and solid when filled.
    EXPECT_EQ(alphaAt(draw("heart"), 0.5, 0.5), 0);
    EXPECT_EQ(alphaAt(draw("heart.fill"), 0.5, 0.5), 255);
    // The cross in the filled circle is cut out; the ring around it is solid.
    const QImage xmark = draw("xmark.circle.fill");
    EXPECT_EQ(alphaAt(xmark, 0.5, 0.5), 0);
    EXPECT_EQ(alphaAt(xmark, 0.5, 0.25), 255);
    // Marks outside the filled shape stay drawn: the speaker's waves.
    const QImage speaker = draw("speaker.wave.2.fill");
    EXPECT_EQ(alphaAt(speaker, 0.30, 0.5), 255);
    // The rightmost quarter of the image, where only the waves are drawn.
    EXPECT_GT(opaquePixels(speaker.copy(36, 0, 12, 48)), 10);
    // Two equal bars both fill.
    const QImage pause = draw("pause.fill");
    EXPECT_EQ(alphaAt(pause, 0.31, 0.5), 255);
    EXPECT_EQ(alphaAt(pause, 0.69, 0.5), 255);
    EXPECT_GT(opaquePixels(draw("star.fill")), opaquePixels(draw("star")) + 200);
}

TEST(ThemeAssets, GeistLoadsInFourWeights)
{
    ASSERT_TRUE(ThemeAssets::ensureFontsLoaded());
    ASSERT_TRUE(QFontDatabase::families().contains("Geist"));
    const QStringList styles = QFontDatabase::styles("Geist");
    for (const char* style : {"Regular", "Medium", "SemiBold", "Bold"})
        EXPECT_TRUE(styles.contains(style)) << style << " in " << styles.join(',').toStdString();
    for (QFont::Weight w : {QFont::Normal, QFont::Medium, QFont::DemiBold, QFont::Bold}) {
        const QFont f = ThemeStyles::font(13, w);
        // QFontInfo describes the font really matched. A QFont would still give the requested
        // family after a substitution.
        EXPECT_EQ(QFontInfo(f).family(), "Geist");
        EXPECT_EQ(QFontInfo(f).weight(), w);
    }
}

TEST(ThemeStyles, TextStylesUseLogicalPixels)
{
    struct Case {
        TextStyle style;
        int pixels;
        QFont::Weight weight;
    } cases[] = {{TextStyle::Body, 13, QFont::Normal}, {TextStyle::Headline, 13, QFont::Bold},
                 {TextStyle::Title2, 17, QFont::Normal}, {TextStyle::Caption, 10, QFont::Normal}};
    for (const Case& c : cases) {
        const QFont f = ThemeStyles::font(c.style);
        EXPECT_EQ(f.family(), "Geist");
        EXPECT_EQ(f.pixelSize(), c.pixels);
        // Qt reports a point size of -1 when a font was sized in pixels.
        EXPECT_EQ(f.pointSize(), -1);
        EXPECT_EQ(f.weight(), c.weight);
    }
    EXPECT_EQ(ThemeStyles::font(TextStyle::Title2, QFont::DemiBold).weight(), QFont::DemiBold);
    // Secondary halves the opacity that the colour already has: 0.8 becomes 0.4.
    EXPECT_NEAR(ThemeStyles::color(withOpacity(Qt::black, 0.8), HierarchicalStyle::Secondary).alphaF(), 0.4, 0.01);
}
