// The pairing QR code read back by zbarimg (an independent decoder), its URL's encoding and scaling,
// the byte counts the storage texts show, and how long ago a sync was.
#include "LibraryCore/Support/ByteCountText.h"
#include "LibraryCore/Support/RelativeDateText.h"
#include "LibraryCore/Sync/KavroLANPairingQR.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>

#include "Support/QtPrinting.h"

namespace kavro {
namespace {

// Only the hub name varies; code, time and id are fixed so that the expected URL can be written
// out. The code begins with a zero, which would be lost if it were ever carried as a number.
KavroLANPairingOffer offer(QString hubName)
{
    return {u"042917"_qs, QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC), u"0f8fad5b-d9cb-469f-a165-70867728950e"_qs,
            std::move(hubName)};
}

// Needs zbarimg on the path; without it the wait below fails. The temporary folder is removed on
// return, by which time the reader has finished with the image.
QString zbarRead(const QImage& image)
{
    QTemporaryDir dir;
    // The reader wants a quiet zone: four modules of white around the code.
    QImage framed(image.width() + 80, image.height() + 80, QImage::Format_Grayscale8);
    // A new QImage has undefined pixels, so the margin has to be filled. With 40 pixels on each
    // side, a 220-pixel code sits in a 300-pixel frame.
    framed.fill(255);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            framed.setPixel(x + 40, y + 40, image.pixel(x, y));
    const QString path = dir.filePath(u"qr.png"_qs);
    EXPECT_TRUE(framed.save(path));
    QProcess zbar;
    // --raw leaves out the symbol type before the text and -q the statistics, so the output is the
    // payload and a line end, which the trim removes.
    zbar.start(u"zbarimg"_qs, {u"--raw"_qs, u"-q"_qs, path});
    EXPECT_TRUE(zbar.waitForFinished(20000));
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

TEST(KavroLANPairingQR, TheImageReadsBackAsThePairingURL)
{
    for (const QString& name : {u"studio"_qs, u"Léa’s Desk & Co = 1+1"_qs}) {
        SCOPED_TRACE(name.toStdString());
        const KavroLANPairingOffer shown = offer(name);
        const std::optional<QString> text = KavroLANPairingQR::payloadString(shown);
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->startsWith(u"kavro://lan-pair?v=1&code=042917&hub="_qs)) << text->toStdString();
        EXPECT_TRUE(text->endsWith(u"&hubId=0f8fad5b-d9cb-469f-a165-70867728950e"_qs));
        // The name survives percent-decoding whole, its "&", "=" and "+" included.
        const QUrlQuery query(QUrl(*text).query(QUrl::FullyEncoded));
        EXPECT_EQ(query.queryItemValue(u"hub"_qs, QUrl::FullyDecoded), name);
        // Exactly v, code, hub and hubId. An unescaped "&" in the name would add a fifth item.
        EXPECT_EQ(query.queryItems().size(), 4);
        const std::optional<QImage> image = KavroLANPairingQR::image(shown, 220);
        ASSERT_TRUE(image);
        EXPECT_EQ(zbarRead(*image), *text);
    }
    // A blank is written as %20, not as a plus.
    EXPECT_TRUE(KavroLANPairingQR::payloadString(offer(u"two words"_qs))->contains(u"hub=two%20words"_qs));
}

TEST(KavroLANPairingQR, ScalesUpUniformlyButNeverDown)
{
    const std::optional<QImage> modules = KavroLANPairingQR::moduleImage(offer(u"studio"_qs));
    ASSERT_TRUE(modules);
    const int natural = modules->width();
    EXPECT_EQ(modules->height(), natural);
    // Asking for 10 pixels gives the natural size instead: shrinking would merge modules and make
    // the code unreadable.
    EXPECT_EQ(KavroLANPairingQR::image(offer(u"studio"_qs), 10)->width(), natural);
    const QImage large = *KavroLANPairingQR::image(offer(u"studio"_qs), 300);
    EXPECT_EQ(large.width(), 300);
    EXPECT_EQ(large.height(), 300);
    // Nearest-neighbour: only black and white, no grey seams between modules.
    for (int y = 0; y < large.height(); y += 7)
        for (int x = 0; x < large.width(); x += 5)
            EXPECT_TRUE(qGray(large.pixel(x, y)) == 0 || qGray(large.pixel(x, y)) == 255);
}

// Rounding comes before the choice of unit: 999,500 bytes would round to 1000 KB and so become 1
// MB. KB show no decimals, MB at most one, GB and TB at most two, with trailing zeros dropped. TB
// is the largest unit, hence 9000 TB.
TEST(ByteCountText, DecimalUnitsWithTheCardsPrecision)
{
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 KB"},
        {400, "0 KB"},
        {500, "1 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"},
        {1'250'000, "1.3 MB"},
        {4'000'000, "4 MB"},
        {1'500'000'000, "1.5 GB"},
        {32'000'000'000, "32 GB"},
        {31'970'000'000, "31.97 GB"},
        {463'129'088, "463.1 MB"},
        {2'345'678'901'234, "2.35 TB"},
        {9'000'000'000'000'000, "9000 TB"},
        {-1'500'000'000, "-1.5 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(ByteCountText::file(bytes), QString::fromLatin1(text)) << bytes;
}

// Offsets are in seconds, negative for the past. The count is cut, not rounded: 3599 seconds are
// 59 minutes, 15 days are 2 weeks, and 90 seconds ahead are "in 1 min.".
TEST(RelativeDateText, TheLargestUnitThatFits)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    const std::pair<qint64, const char*> cases[] = {
        {0, "0 sec. ago"},        {-12, "12 sec. ago"},       {-60, "1 min. ago"},     {-3599, "59 min. ago"},
        {-7200, "2 hr. ago"},     {-86400, "1 day ago"},      {-3 * 86400, "3 days ago"}, {-15 * 86400, "2 wk. ago"},
        {-61 * 86400, "2 mo. ago"}, {-400 * 86400, "1 yr. ago"}, {90, "in 1 min."},
    };
    for (const auto& [offset, text] : cases)
        EXPECT_EQ(RelativeDateText::abbreviated(now.addSecs(offset), now), QString::fromLatin1(text)) << offset;
}

} // namespace
} // namespace kavro
