#include "KavroApp/AlbumDetail/AlbumHeroWashBlur.h"

#include <gtest/gtest.h>
#include <QPainter>

using namespace kavro;

namespace {

double alphaAt(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y)) / 255.0;
}

TEST(AlbumHeroWashBlur, ThreeBoxesAddUpToTheGaussian)
{
    for (const double sigma : {1.5, 6.0, 48.0}) {
        double variance = 0;
        for (const int width : AlbumHeroWashBlur::boxWidthsForGaussian(sigma)) {
            EXPECT_EQ(width % 2, 1) << sigma;
            variance += (double(width) * width - 1) / 12;
        }
        EXPECT_NEAR(std::sqrt(variance), sigma, sigma * 0.1) << sigma;
    }
}

TEST(AlbumHeroWashBlur, AnEdgeBlursLikeAGaussianAndTheBordersFadeOut)
{
    // Opaque left half: the blurred edge follows the normal curve (0.5 at the edge, 0.16 one sigma out).
    const double sigma = 6;
    QImage step(200, 100, QImage::Format_ARGB32_Premultiplied);
    step.fill(Qt::transparent);
    QPainter(&step).fillRect(0, 0, 100, 100, Qt::white);
    const QImage edge = AlbumHeroWashBlur::blurred(step, sigma);
    ASSERT_EQ(edge.size(), step.size());
    EXPECT_NEAR(alphaAt(edge, 40, 50), 1.0, 0.01);
    EXPECT_NEAR((alphaAt(edge, 99, 50) + alphaAt(edge, 100, 50)) / 2, 0.5, 0.04);
    EXPECT_NEAR(alphaAt(edge, 100 + int(sigma), 50), 0.16, 0.04);
    EXPECT_NEAR(alphaAt(edge, 160, 50), 0.0, 0.01);
    // The image's own border counts as transparent outside: it fades (a quarter at a corner).
    EXPECT_NEAR(alphaAt(edge, 0, 50), 0.5, 0.05);
    EXPECT_NEAR(alphaAt(edge, 0, 0), 0.25, 0.05);
    // Colour stays white where there is coverage (premultiplied sums are unbiased).
    EXPECT_EQ(QColor::fromRgba(edge.pixel(40, 50)), QColor(Qt::white));
}

TEST(AlbumHeroWashBlur, RenderFillsTheWashWithoutDistortionAndDarkensDownwards)
{
    QImage artwork(100, 100, QImage::Format_RGB32);
    artwork.fill(Qt::red);
    QPainter(&artwork).fillRect(50, 0, 50, 100, Qt::blue);
    const QImage wash = AlbumHeroWashBlur::render(artwork, QSize(1280, 340));
    ASSERT_EQ(wash.size(), QSize(160, 43));
    const QColor left = QColor::fromRgba(wash.pixel(40, 21));
    const QColor right = QColor::fromRgba(wash.pixel(120, 21));
    EXPECT_GT(left.red(), 3 * left.blue());
    EXPECT_GT(right.blue(), 3 * right.red());
    // Stretched instead of filled, the halves would meet at the same place; cropped, nothing else shows.
    EXPECT_GT(QColor::fromRgba(wash.pixel(70, 21)).red(), QColor::fromRgba(wash.pixel(70, 21)).blue());
    const auto brightness = [&](int y) { return QColor::fromRgba(wash.pixel(40, y)).red(); };
    EXPECT_GT(brightness(12), brightness(30));

    EXPECT_TRUE(AlbumHeroWashBlur::render(QImage(), QSize(1280, 340)).isNull());
    EXPECT_TRUE(AlbumHeroWashBlur::render(artwork, QSize(0, 340)).isNull());
}

} // namespace
