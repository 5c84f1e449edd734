// The filter shape icons: where the curve lands, what is painted, and the cached images.
#include <algorithm>
#include <cmath>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "KavroApp/Equalizer/ParametricEQBandPalette.h"
#include "KavroApp/Equalizer/ParametricEQFilterIcon.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"

#include "ParametricEQControlsTestSupport.h"

using namespace kavro;
using namespace kavro::test;
using EQShape = ParametricEQFilterType;

namespace {

TEST(ParametricEQFilterIcon, CurvesLandWhereTheirResponseIs)
{
    const auto& bell = ParametricEQFilterIcon::cachedSamples(EQShape::bell);
    ASSERT_EQ(bell.size(), ParametricEQCurve::iconSampleCount);
    const auto peak = std::max_element(bell.begin(), bell.end(),
                                       [](const auto& a, const auto& b) { return a.magnitudeDB < b.magnitudeDB; });
    const QPointF top = ParametricEQFilterIcon::samplePoint(*peak, 14, 10);
    EXPECT_NEAR(top.x(), 14 * 0.575, 0.5);
    EXPECT_NEAR(top.y(), 2.0, 0.5);
    const QPointF shelfStart = ParametricEQFilterIcon::samplePoint(ParametricEQFilterIcon::cachedSamples(EQShape::lowShelf).first(), 14, 10);
    EXPECT_NEAR(shelfStart.x(), 0.0, 1e-9);
    EXPECT_NEAR(shelfStart.y(), 7.0, 0.5);
    // Out-of-range magnitudes are not clamped: +24 dB lies above the icon itself.
    EXPECT_DOUBLE_EQ(ParametricEQFilterIcon::samplePoint({30000, 24}, 14, 10).y(), -3.0);
}

TEST(ParametricEQFilterIcon, PaintsCurveOverZeroLineAndNothingForOneSample)
{
    QImage image(14 * 4, 10 * 4, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(4);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        ParametricEQFilterIcon::paint(painter, QRectF(0, 0, 14, 10), {{1000, 9}}, Qt::red);
    }
    EXPECT_FALSE(eqAnyOpaque(image, QRectF(0, 0, 14, 10)));
    {
        QPainter painter(&image);
        ParametricEQFilterIcon::paint(painter, QRectF(0, 0, 14, 10), ParametricEQFilterIcon::cachedSamples(EQShape::bell), Qt::red);
    }
    EXPECT_GT(eqAlphaAt(image, 14 * 0.575, 2.0), 100); // the bell's peak
    EXPECT_GT(eqAlphaAt(image, 1.0, 5.0), 100);        // the flat low end on the zero line
    EXPECT_EQ(eqAlphaAt(image, 3.0, 1.0), 0);
}

TEST(ParametricEQFilterIconImage, AccentsEqualToThreeDecimalsShareImages)
{
    const QColor a = QColor::fromRgbF(0.2f, 0.4f, 0.6f, 1.0f);
    const QColor b = QColor::fromRgbF(0.20001f, 0.4f, 0.6f, 1.0f);
    EXPECT_EQ(ParametricEQFilterIconImage::colorKey(a), "0.200-0.400-0.600-1.000");
    EXPECT_EQ(ParametricEQFilterIconImage::colorKey(a), ParametricEQFilterIconImage::colorKey(b));
    const QPixmap first = ParametricEQFilterIconImage::make(EQShape::highCut, a);
    const int cached = ParametricEQFilterIconImage::cacheSize();
    EXPECT_EQ(ParametricEQFilterIconImage::make(EQShape::highCut, b).cacheKey(), first.cacheKey());
    EXPECT_EQ(ParametricEQFilterIconImage::cacheSize(), cached);
    EXPECT_NE(ParametricEQFilterIconImage::make(EQShape::highCut, Qt::green).cacheKey(), first.cacheKey());
    EXPECT_EQ(first.deviceIndependentSize(), QSizeF(14, 10));
}

TEST(ParametricEQFilterIconImage, MenuRowsCarryTheMarkOnlyWhenChosenAndAlignTheirIcons)
{
    const QColor accent = ParametricEQBandPalette::color(2);
    const QImage chosen = ParametricEQFilterIconImage::menuRow(EQShape::bell, accent, true).toImage();
    const QImage other = ParametricEQFilterIconImage::menuRow(EQShape::bell, accent, false).toImage();
    EXPECT_EQ(ParametricEQFilterIconImage::menuRow(EQShape::bell, accent, true).deviceIndependentSize(), QSizeF(32, 16));
    EXPECT_TRUE(eqAnyOpaque(chosen, QRectF(1.5, 2.5, 11, 11)));
    EXPECT_FALSE(eqAnyOpaque(other, QRectF(0, 0, 17, 16)));
    for (const QImage& row : {chosen, other}) {
        EXPECT_TRUE(eqAnyOpaque(row, QRectF(18, 3, 14, 10)));
        EXPECT_FALSE(eqAnyOpaque(row, QRectF(13, 0, 4.9, 16)));
    }
}

} // namespace
