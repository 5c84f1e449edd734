/*
 * Paints the provenance mark off screen and judges it by its most common opaque colour, so the
 * checks need no reference image. One managed and one local mark go through icon and theme changes
 * in turn, and later checks build on the state that earlier ones left.
 */
#include "KavroApp/Removal/LibraryProvenanceMark.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QPainter>
#include <QPixmap>

using namespace kavro;

namespace {

// The most common opaque colour of the mark as painted.
QColor dominantInk(QWidget& mark)
{
    // Partly transparent edge pixels are left out, since antialiasing blends their colour and
    // would split the count.
    const QImage image = mark.grab().toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                ++counts[image.pixel(x, y)];
    // With no opaque pixel at all this stays 0, a fully transparent black, which equals none of
    // the expected inks.
    QRgb best = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            best = it.key(), most = it.value();
    return QColor::fromRgba(best);
}

} // namespace

TEST(ProvenanceMark, SymbolsIconAndColours)
{
    ThemeTokens tokens;
    tokens.accent = QColor(200, 30, 80);
    tokens.muted = QColor(90, 90, 100);
    // 0.82 of the side: 60 x 0.82 = 49.2.
    EXPECT_DOUBLE_EQ(LibraryProvenanceMark::symbolPointSize(60), 49.2);

    LibraryProvenanceMark managed(LibraryProvenanceMark::Kind::kavroLibrary, 60, tokens);
    managed.setApplicationIcon({});
    EXPECT_EQ(managed.size(), QSize(60, 60));
    EXPECT_FALSE(managed.drawsApplicationIcon());
    EXPECT_EQ(LibraryProvenanceMark::symbolName(managed.kind()), u"music.note.house");
    EXPECT_EQ(dominantInk(managed), tokens.accent) << "without an icon the managed mark is the accent symbol";

    LibraryProvenanceMark local(LibraryProvenanceMark::Kind::deviceLocal, 60, tokens);
    // Pure green occurs in neither token set, so a green result can come from nothing but the
    // icon.
    QPixmap icon(32, 32);
    icon.fill(Qt::green);
    local.setApplicationIcon(QIcon(icon));
    EXPECT_FALSE(local.drawsApplicationIcon()) << "a linked folder never shows the application icon";
    EXPECT_EQ(LibraryProvenanceMark::symbolName(local.kind()), u"folder");
    EXPECT_EQ(dominantInk(local), tokens.muted);

    // A theme change recolours the symbol; the icon variant draws the icon whatever the theme.
    ThemeTokens dark = tokens;
    dark.muted = QColor(200, 200, 210);
    local.setTokens(dark);
    EXPECT_EQ(dominantInk(local), dark.muted);
    managed.setApplicationIcon(QIcon(icon));
    EXPECT_TRUE(managed.drawsApplicationIcon());
    managed.setTokens(dark);
    EXPECT_EQ(dominantInk(managed), QColor(Qt::green));
}
