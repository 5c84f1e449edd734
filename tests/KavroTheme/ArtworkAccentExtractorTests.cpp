/*
 * Checks which accent colour is picked from cover art and how the picks are remembered. Covers are
 * painted in memory and encoded as PNG, so extract works on a decoded image and accentSync and
 * accent on raw bytes, all with known colours. The second test keeps one extractor throughout and
 * its extraction counts add up from step to step, so a call added or moved there changes the later
 * expected counts.
 */
#include "KavroTheme/ArtworkAccentExtractor.h"
#include "KavroTheme/Oklch.h"

#include <cmath>
#include <gtest/gtest.h>
#include <QBuffer>
#include <QImage>
#include <QPainter>

using namespace kavro;

namespace {

// A PNG mostly of `fill`, with a patch of `patch` covering a quarter.
QByteArray png(QColor fill, QColor patch)
{
    QImage image(64, 64, QImage::Format_RGB32);
    image.fill(fill);
    // The painter is a temporary that ends at the semicolon, so painting is finished before the
    // image is saved.
    QPainter(&image).fillRect(0, 0, 32, 32, patch);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Shortest way round the hue circle, in degrees. Adding 540 keeps the value given to fmod positive
// for hues from 0 to 360: for 350 and 10, 880 leaves 160, and 160 - 180 gives a distance of 20.
double hueDistance(double a, double b) { return std::abs(std::fmod(a - b + 540.0, 360.0) - 180.0); }

} // namespace

TEST(ArtworkAccentExtractor, FindsTheVividHueForEachScheme)
{
    // Grey cover with a blue patch: the blue wins over the larger grey area.
    const QImage cover = QImage::fromData(png(QColor(128, 128, 128), QColor(20, 80, 220)));
    const auto light = ArtworkAccentExtractor::extract(cover, ColorScheme::Light);
    const auto dark = ArtworkAccentExtractor::extract(cover, ColorScheme::Dark);
    ASSERT_TRUE(light && dark);
    const double blueHue = Oklch::fromColor(QColor(20, 80, 220)).h;
    EXPECT_LT(hueDistance(Oklch::fromColor(*light).h, blueHue), 10);
    EXPECT_LT(Oklch::fromColor(*light).l, Oklch::fromColor(*dark).l);
    EXPECT_GE(Oklch::contrastRatio(*light, Qt::white), 3.0);

    // The last grey has channels up to four steps apart, so a faint tint must count as no colour
    // too.
    for (QColor grey : {QColor(Qt::black), QColor(Qt::white), QColor(120, 118, 122)})
        EXPECT_EQ(ArtworkAccentExtractor::extract(QImage::fromData(png(grey, grey)), ColorScheme::Light), std::nullopt);
    EXPECT_EQ(ArtworkAccentExtractor::extract(QImage(), ColorScheme::Light), std::nullopt);
}

TEST(ArtworkAccentExtractor, RemembersFoundColoursPerKeyAndSchemeButNotNone)
{
    ArtworkAccentExtractor extractor;
    const QByteArray red = png(QColor(200, 30, 30), QColor(200, 30, 30));
    const QByteArray grey = png(QColor(90, 90, 90), QColor(90, 90, 90));

    // No or empty bytes: none, without looking.
    EXPECT_EQ(extractor.accentSync(std::nullopt, ColorScheme::Light, "k"), std::nullopt);
    EXPECT_EQ(extractor.accentSync(QByteArray(), ColorScheme::Light, "k"), std::nullopt);
    EXPECT_EQ(extractor.extractionCount(), 0);

    const auto found = extractor.accentSync(red, ColorScheme::Light, "album");
    ASSERT_TRUE(found);
    EXPECT_EQ(extractor.cachedAccent("album", ColorScheme::Light), found);
    EXPECT_EQ(extractor.cachedAccent("album", ColorScheme::Dark), std::nullopt);
    // A hit answers from the memo, whatever the bytes now are.
    EXPECT_EQ(extractor.accentSync(grey, ColorScheme::Light, "album"), found);
    EXPECT_EQ(extractor.extractionCount(), 1);

    // No usable colour is not remembered: the next call looks again.
    EXPECT_EQ(extractor.accentSync(grey, ColorScheme::Light, "plain"), std::nullopt);
    EXPECT_EQ(extractor.accentSync(QByteArray("not an image"), ColorScheme::Light, "plain"), std::nullopt);
    // One for red, one for grey and one for the bytes that are no image: a failed decode counts as
    // an extraction.
    EXPECT_EQ(extractor.extractionCount(), 3);
    EXPECT_EQ(extractor.cachedAccent("plain", ColorScheme::Light), std::nullopt);

    // The asynchronous form shares the memo.
    auto dark = extractor.accent(red, ColorScheme::Dark, "album");
    dark.waitForFinished();
    ASSERT_TRUE(dark.result());
    EXPECT_EQ(extractor.cachedAccent("album", ColorScheme::Dark), dark.result());
    auto again = extractor.accent(red, ColorScheme::Dark, "album");
    again.waitForFinished();
    EXPECT_EQ(again.result(), dark.result());
    EXPECT_EQ(extractor.extractionCount(), 4);
    // Empty bytes give none even though this key and scheme have a remembered accent, and the
    // future is finished on return.
    auto empty = extractor.accent(QByteArray(), ColorScheme::Dark, "album");
    EXPECT_TRUE(empty.isFinished());
    EXPECT_EQ(empty.result(), std::nullopt);
}
