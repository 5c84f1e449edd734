#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QBuffer>
#include <QColorSpace>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>
#include <fcntl.h>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "FakeMetadataItemSource.h"
#include "Fuzz/MinimalGifWriter.h"
#include "Fuzz/MinimalTiffWriter.h"
#include "LibraryCore/Tags/ArtworkExtractor.h"
#include "LibraryCore/Tags/CoverImageDecoder.h"
#include "LibraryCore/Tags/ShrinkingBmpReader.h"
#include "LibraryCore/Tags/ShrinkingGifReader.h"
#include "LibraryCore/Tags/ShrinkingTiffReader.h"
#include "LibraryCore/Tags/FileMetadataItemSource.h"
#include "LibraryCore/Tags/ShrinkingPngReader.h"
#include "TagFixtures.h"
#include "TagWriterTestSupport.h"

namespace kavro {
namespace {

using namespace ArtworkExtractor;
using test::FakeMetadataAsset;
using test::FakeMetadataItemSource;
using test::makeItems;

QByteArray encodeImage(int width, int height, bool noisy = false, const char* format = "PNG")
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    if (noisy) {
        QRandomGenerator random(7);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, random.generate());
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// Width and height of a JPEG as ffprobe reads them.
QString ffprobeGeometry(const QByteArray& jpeg)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("probe.jpg"));
    writeFile(path, jpeg);
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                           QStringLiteral("stream=codec_name,width,height"), QStringLiteral("-of"),
                                           QStringLiteral("csv=p=0"), path});
    probe.waitForFinished(30000);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

TEST(ArtworkExtraction, StemScores)
{
    const struct { const char* stem; int score; } cases[] = {
        {"albumcover", 10300}, {"cover", 10220}, {"folder", 10175}, {"front", 10140}, {"album", 9925},
        {"thumbnail", 280}, {"thumb", 120}, {"label", 0}, {"cd-label", -500}, {"cd1", -450}, {"back", -550},
        {"cover_back", -330}, {"front-back", -360}, {"booklet", -900}, {"tray inlay", -650}, {"matrix", -700},
        {"artwork", 170}, {"scan", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(coverStemScore(QString::fromUtf8(c.stem)), c.score) << c.stem;
}

TEST(ArtworkExtraction, DiscOrCdStems)
{
    const struct { const char* stem; bool expected; } cases[] = {
        {"cd", true}, {"disc", true}, {"cd2", true}, {"disc12", true}, {"cd\u0662", true},
        {"cd 2", false}, {"disc-1", false}, {"discography", false}, {"cda", false}, {"disk1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesDiscOrCdStem(QString::fromUtf8(c.stem)), c.expected) << c.stem;
}

TEST(ArtworkExtraction, BestCoverInAFolder)
{
    const QByteArray small = encodeImage(20, 20);
    const struct {
        const char* label;
        QList<std::pair<const char*, QByteArray>> files;
        std::optional<QString> expected;
    } cases[] = {
        {"ranked whitelist", {{"cover.jpg", small}, {"AlbumCover.png", small}}, "AlbumCover.png"},
        {"names compared lower-cased", {{"Folder.JPG", small}}, "Folder.JPG"},
        {"unsupported and hidden files", {{"cover.gif", small}, {"cover.heic", small}, {"cover.tiff", small}, {".cover.jpg", small}}, std::nullopt},
        {"no minimum score", {{"booklet.jpg", small}}, "booklet.jpg"},
        {"disc face beats back", {{"back.jpg", small}, {"cd1.jpg", small}}, "cd1.jpg"},
        {"larger pixel area", {{"scan1.png", encodeImage(40, 40)}, {"scan2.png", encodeImage(30, 30)}}, "scan1.png"},
        {"larger file on equal area", {{"a.png", encodeImage(20, 20)}, {"b.png", encodeImage(20, 20, true)}}, "b.png"},
        {"first listed on a full tie", {{"a.png", small}, {"b.png", small}}, "a.png"},
        {"undecodable but well named", {{"cover.webp", QByteArray("not a picture")}, {"front.jpg", small}}, "front.jpg"},
        {"empty folder", {}, std::nullopt},
        {"among the audio files", {{"01 a.mp3", small}, {"cover.jpg.flac", small}, {"Front.JpEg", small}, {"b.WEBP", small}}, "Front.JpEg"},
        {"names tie in their own order", {{"b.png", small}, {"B.png", small}, {"a b.png", small}}, "B.png"},
    };
    for (const auto& c : cases) {
        QTemporaryDir dir;
        for (const auto& [name, bytes] : c.files)
            writeFile(dir.filePath(QString::fromUtf8(name)), bytes);
        const std::optional<QString> expected = c.expected ? std::optional(dir.filePath(*c.expected)) : std::nullopt;
        EXPECT_EQ(pickBestDiskCover(dir.path()), expected) << c.label;
    }
    // Folders and links are not regular files.
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(QStringLiteral("cover.jpg"));
    writeFile(dir.filePath(QStringLiteral("elsewhere/real.png")), small);
    QFile::link(dir.filePath(QStringLiteral("elsewhere/real.png")), dir.filePath(QStringLiteral("folder.png")));
    writeFile(dir.filePath(QStringLiteral("scan.png")), small);
    EXPECT_EQ(pickBestDiskCover(dir.path()), dir.filePath(QStringLiteral("scan.png")));
    EXPECT_EQ(pickBestDiskCover(dir.filePath(QStringLiteral("missing"))), std::nullopt);
}

TEST(ArtworkExtraction, SiblingCoverLooksOneFolderUp)
{
    QTemporaryDir root;
    const QString album = root.filePath(QStringLiteral("Album"));
    writeFile(album + QStringLiteral("/cover.jpg"), encodeImage(10, 10));
    writeFile(album + QStringLiteral("/CD1/01.mp3"), QByteArray());
    writeFile(album + QStringLiteral("/CD2/01.mp3"), QByteArray());
    writeFile(album + QStringLiteral("/CD2/cd2.png"), encodeImage(10, 10));
    writeFile(root.filePath(QStringLiteral("Bare/Inner/01.mp3")), QByteArray());

    EXPECT_EQ(siblingCoverURLIfPresent(album + QStringLiteral("/CD1")), album + QStringLiteral("/cover.jpg"));
    EXPECT_EQ(preferredCoverPickerDirectory(album + QStringLiteral("/CD1/01.mp3")), album);
    EXPECT_TRUE(hasSiblingCoverCandidate(album + QStringLiteral("/CD1/01.mp3")));
    // An image in the audio folder wins, however poor its name.
    EXPECT_EQ(siblingCoverURLIfPresent(album + QStringLiteral("/CD2")), album + QStringLiteral("/CD2/cd2.png"));
    EXPECT_EQ(preferredCoverPickerDirectory(album + QStringLiteral("/CD2/01.mp3")), album + QStringLiteral("/CD2"));
    // Only one folder up.
    const QString inner = root.filePath(QStringLiteral("Bare/Inner"));
    EXPECT_EQ(siblingCoverURLIfPresent(inner), std::nullopt);
    EXPECT_FALSE(hasSiblingCoverCandidate(inner + QStringLiteral("/01.mp3")));
    EXPECT_EQ(preferredCoverPickerDirectory(inner + QStringLiteral("/01.mp3")), inner);
}

TEST(ArtworkExtraction, ResizeStretchesToA256SquareJpeg)
{
    QImage halves(300, 100, QImage::Format_RGB32);
    halves.fill(Qt::red);
    for (int y = 0; y < 100; ++y)
        for (int x = 150; x < 300; ++x)
            halves.setPixel(x, y, qRgb(0, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    halves.save(&buffer, "PNG");

    const std::optional<QByteArray> jpeg = resizeToJPEG(png);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(ffprobeGeometry(*jpeg), QStringLiteral("mjpeg,256,256"));
    const QImage decoded = QImage::fromData(*jpeg, "JPEG");
    EXPECT_GT(qRed(decoded.pixel(64, 250)), 200);  // the left half still fills the left half
    EXPECT_GT(qBlue(decoded.pixel(192, 5)), 200);

    EXPECT_EQ(resizeToJPEG(QByteArray("definitely not an image")), std::nullopt);
    EXPECT_EQ(resizeToJPEG(QByteArray()), std::nullopt);
}

// The square every picture went through before opaque ones skipped the premultiplied form.
QByteArray squareThroughPremultiplied(const QByteArray& data)
{
    QBuffer input;
    input.setData(data);
    QImageReader reader(&input);
    const QSize size = reader.size();
    if (size.width() >= kThumbnailSide && size.height() >= kThumbnailSide)
        reader.setScaledSize(QSize(kThumbnailSide, kThumbnailSide));
    const QImage canvas = reader.read()
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                              .scaled(kThumbnailSide, kThumbnailSide, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    QByteArray jpeg;
    QBuffer output(&jpeg);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    writer.setQuality(kJpegQuality);
    writer.write(canvas);
    return jpeg;
}

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TEST(ArtworkExtraction, ResizeGivesEveryKindOfPictureTheSameSquareAsThePremultipliedScale)
{
    QImage translucent(40, 24, QImage::Format_ARGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < translucent.height(); ++y)
        for (int x = 0; x < translucent.width(); ++x)
            translucent.setPixel(x, y, random.generate());
    const QImage grey = QImage::fromData(encodeImage(30, 30, true)).convertToFormat(QImage::Format_Grayscale8);
    const QImage indexed = QImage::fromData(encodeImage(16, 16, true)).convertToFormat(QImage::Format_Indexed8);
    const struct {
        const char* name;
        QByteArray data;
    } pictures[] = {
        {"tiny opaque JPEG", encodeImage(16, 16, true, "JPEG")},
        {"tiny opaque PNG", encodeImage(16, 16, true)},
        {"wide opaque PNG", encodeImage(300, 100, true)},
        {"large JPEG, decoded at the square", encodeImage(600, 600, true, "JPEG")},
        {"grey PNG", encoded(grey, "PNG")},
        {"palette PNG", encoded(indexed, "PNG")},
        {"PNG with alpha", encoded(translucent, "PNG")},
        {"WebP lower than the square", encodeImage(600, 100, true, "WEBP")},
    };
    for (const auto& picture : pictures) {
        const std::optional<QByteArray> jpeg = resizeToJPEG(picture.data);
        ASSERT_TRUE(jpeg) << picture.name;
        EXPECT_EQ(*jpeg, squareThroughPremultiplied(picture.data)) << picture.name;
    }
}

// A large cover with smooth shades, a block of flat colour and a translucent corner.
QImage largeCover()
{
    QImage cover(2048, 1536, QImage::Format_ARGB32);
    for (int y = 0; y < cover.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(cover.scanLine(y));
        for (int x = 0; x < cover.width(); ++x) {
            const int alpha = x < 400 && y < 300 ? (x + y) % 256 : 255;
            const bool block = x > 700 && x < 1300 && y > 500 && y < 1000;
            line[x] = block ? qRgba(240, 240, 30, alpha)
                            : qRgba(128 + int(100 * std::sin(x / 150.0)), y * 255 / cover.height(),
                                    128 + int(100 * std::cos((x + y) / 200.0)), alpha);
        }
    }
    return cover;
}

struct Difference {
    double mean = 0;
    int worst = 0;
};

// How far two squares' colours lie apart, per channel.
Difference difference(const QImage& a, const QImage& b)
{
    double total = 0;
    int worst = 0;
    for (int y = 0; y < kThumbnailSide; ++y)
        for (int x = 0; x < kThumbnailSide; ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            for (const int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q)}) {
                total += std::abs(d);
                worst = std::max(worst, std::abs(d));
            }
        }
    return {total / (3.0 * kThumbnailSide * kThumbnailSide), worst};
}

// The square of a picture too large for the reader's budget (12 MB at full size against 4) next
// to the square its whole decode gives: a cover must be read shrunk to come out at all.
struct ShrunkSquare {
    std::optional<QByteArray> jpeg;
    QImage shrunk;
    QImage whole;
};

ShrunkSquare shrunkBesideWhole(const QByteArray& data)
{
    ShrunkSquare square;
    square.whole = QImage::fromData(squareThroughPremultiplied(data), "JPEG");
    const int defaultLimit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(4);
    square.jpeg = resizeToJPEG(data);
    QImageReader::setAllocationLimit(defaultLimit);
    if (square.jpeg)
        square.shrunk = QImage::fromData(*square.jpeg, "JPEG").convertToFormat(QImage::Format_RGB32);
    return square;
}

// Large covers of every kind of PNG: shrunk while read, they must give the square a whole decode
// gives, to within JPEG's noise.
// The whole decode of a picture Qt reads, averaged by the blocks a shrunk read uses: that read must
// give its very pixels.
std::optional<QImage> blocksOfWhole(const QByteArray& picture)
{
    const QImage whole = QImage::fromData(picture).convertToFormat(QImage::Format_RGB32);
    return ShrinkingBmpReader::readShrunk(encoded(whole, "BMP"), 2 * kThumbnailSide, CoverImageDecoder::kMaxPixels);
}

// The process's peak resident memory so far.
long peakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// The picture decoded from a file holding the bytes, as a cover file is.
std::optional<QImage> decodedFromFile(const QByteArray& bytes)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("cover.jpg")), bytes);
    QFile file(dir.filePath(QStringLiteral("cover.jpg")));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return CoverImageDecoder::decodeNear(file, kThumbnailSide);
}

TEST(ArtworkExtraction, LargePngsAreShrunkWhileReadToTheSameSquare)
{
    const QImage cover = largeCover();
    const QImage opaque = cover.convertToFormat(QImage::Format_RGB32);
    // A palette's bands are all hard edges, which the two averages place a fraction of a pixel apart.
    const struct {
        const char* name;
        QByteArray data;
        double meanLimit;
    } pictures[] = {
        {"RGB", encoded(opaque, "PNG"), 1.0},
        {"RGBA", encoded(cover, "PNG"), 1.0},
        {"16 bits a channel", encoded(opaque.convertToFormat(QImage::Format_RGBX64), "PNG"), 1.0},
        {"grey", encoded(opaque.convertToFormat(QImage::Format_Grayscale8), "PNG"), 1.0},
        {"palette", encoded(opaque.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither), "PNG"), 3.0},
    };
    for (const auto& picture : pictures) {
        const ShrunkSquare square = shrunkBesideWhole(picture.data);
        ASSERT_FALSE(square.whole.isNull()) << picture.name;
        ASSERT_TRUE(square.jpeg) << picture.name << ": decoded whole";
        EXPECT_EQ(ffprobeGeometry(*square.jpeg), QStringLiteral("mjpeg,256,256")) << picture.name;
        const Difference d = difference(square.shrunk, square.whole);
        EXPECT_LT(d.mean, picture.meanLimit) << picture.name;
        EXPECT_LT(d.worst, 64) << picture.name;
        EXPECT_EQ(decodedFromFile(picture.data), CoverImageDecoder::decodeNear(picture.data, kThumbnailSide)) << picture.name;
    }
    // A damaged large PNG gives what the whole decode gives for it (the reader leaves it to that),
    // from its file as from its bytes.
    const QByteArray cut = pictures[0].data.left(pictures[0].data.size() / 2);
    const std::optional<QByteArray> fromCut = resizeToJPEG(cut);
    EXPECT_EQ(fromCut.has_value(), !QImage::fromData(cut).isNull());
    EXPECT_EQ(decodedFromFile(cut), CoverImageDecoder::decodeNear(cut, kThumbnailSide));
}

// A PNG names its size in a few bytes (two colours: a few KB however many pixels): a long thin one
// shrinks on each side by its own factor, and one of more pixels than a whole decode may take is
// left to that decode (which refuses what its budget does not hold) instead of every pixel
// passing through the reader.
TEST(ArtworkExtraction, PngsOfExtremeSizesShrinkWithinTheSquaresBudget)
{
    const auto mono = [](int width, int height) {
        QImage image(width, height, QImage::Format_Mono);
        image.fill(0);
        for (int y = 0; y < height; y += 7)
            image.setPixel(y % width, y, 1);
        return encoded(image, "PNG");
    };
    const struct {
        const char* name;
        QByteArray data;
        std::optional<QSize> shrunk;
    } pictures[] = {
        {"long and thin", mono(30000, 700), QSize(517, 700)},
        {"tall and narrow", mono(300, 30000), QSize(300, 517)},
        {"more pixels than a whole decode may take", mono(8193, 4097), std::nullopt},
    };
    for (const auto& picture : pictures) {
        const std::optional<QImage> image = ShrinkingPngReader::readShrunk(picture.data, 2 * kThumbnailSide);
        EXPECT_EQ(image ? std::optional(image->size()) : std::nullopt, picture.shrunk) << picture.name;
        const std::optional<QByteArray> jpeg = resizeToJPEG(picture.data);
        if (picture.shrunk) {
            ASSERT_TRUE(jpeg) << picture.name;
            EXPECT_EQ(ffprobeGeometry(*jpeg), QStringLiteral("mjpeg,256,256")) << picture.name;
        } else {
            EXPECT_EQ(jpeg.has_value(), !QImage::fromData(picture.data).isNull()) << picture.name;
        }
    }
}

// Width and height of a picture as ImageMagick reads it.
QString identifiedSize(const QByteArray& bytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("picture"));
    writeFile(path, bytes);
    QProcess probe;
    probe.start(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%wx%h"), path + QStringLiteral("[0]")});
    probe.waitForFinished(60000);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

// Large covers of the formats whose readers only decode whole (GIF, BMP, TIFF): shrunk band by band
// after the decode, they must give the square the whole picture scaled at once gives.
TEST(ArtworkExtraction, LargeGifBmpAndTiffCoversGiveTheSquareOfAWholeScale)
{
    const QImage cover = largeCover();
    const QImage opaque = cover.convertToFormat(QImage::Format_RGB32);
    const QImage palette = opaque.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    const QImage mono = opaque.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    // A palette's bands and a dithered picture are all hard edges, which the two averages place a
    // fraction of a pixel apart (for 1 bit a pixel, black beside white).
    const struct {
        const char* name;
        QByteArray data;
        double meanLimit;
        int worstLimit;
    } pictures[] = {
        {"BMP of 24 bits", encoded(opaque, "BMP"), 1.0, 64},
        {"BMP of a palette", encoded(palette, "BMP"), 3.0, 64},
        {"BMP of 1 bit", encoded(mono, "BMP"), 1.5, 256},
        {"TIFF", encoded(opaque, "TIFF"), 1.0, 64},
        {"TIFF with alpha", encoded(cover, "TIFF"), 1.0, 64},
        {"TIFF of 16 bits a channel", encoded(opaque.convertToFormat(QImage::Format_RGBX64), "TIFF"), 1.0, 64},
        {"TIFF of 1 bit", encoded(mono, "TIFF"), 1.5, 256},
        {"GIF", minimalGif::written(palette), 3.0, 64},
    };
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.name);
        ASSERT_EQ(identifiedSize(picture.data), QStringLiteral("2048x1536"));
        const std::optional<QImage> shrunk = CoverImageDecoder::decodeNear(picture.data, kThumbnailSide);
        ASSERT_TRUE(shrunk);
        EXPECT_EQ(shrunk->size(), QSize(512, 512));
        const std::optional<QByteArray> jpeg = resizeToJPEG(picture.data);
        ASSERT_TRUE(jpeg);
        EXPECT_EQ(ffprobeGeometry(*jpeg), QStringLiteral("mjpeg,256,256"));
        const QImage whole = QImage::fromData(squareThroughPremultiplied(picture.data), "JPEG");
        ASSERT_FALSE(whole.isNull());
        const Difference d = difference(QImage::fromData(*jpeg, "JPEG").convertToFormat(QImage::Format_RGB32), whole);
        EXPECT_LT(d.mean, picture.meanLimit);
        EXPECT_LT(d.worst, picture.worstLimit);
    }
}

// A BMP of 24 bits is averaged down straight from its rows, whichever way they run; any other BMP,
// a cut one and one too small to shrink are left to the whole decode.
TEST(ArtworkExtraction, UncompressedBmpsAreShrunkWhileRead)
{
    const QImage opaque = largeCover().convertToFormat(QImage::Format_RGB32);
    const QByteArray bottomUp = encoded(opaque, "BMP");
    // The same picture with its rows from the top down, as a negative height says.
    QByteArray topDown = bottomUp;
    const qsizetype pixelsAt = qFromLittleEndian<quint32>(bottomUp.constData() + 10);
    const qsizetype stride = (opaque.width() * 3 + 3) & ~3;
    for (int y = 0; y < opaque.height(); ++y)
        std::copy_n(bottomUp.constData() + pixelsAt + stride * (opaque.height() - 1 - y), stride, topDown.data() + pixelsAt + stride * y);
    qToLittleEndian<qint32>(-opaque.height(), topDown.data() + 22);
    ASSERT_EQ(QImage::fromData(topDown).convertToFormat(QImage::Format_RGB32), QImage::fromData(bottomUp).convertToFormat(QImage::Format_RGB32));

    const auto shrunk = [](const QByteArray& bmp) { return ShrinkingBmpReader::readShrunk(bmp, 2 * kThumbnailSide, CoverImageDecoder::kMaxPixels); };
    const std::optional<QImage> fromBottom = shrunk(bottomUp);
    ASSERT_TRUE(fromBottom);
    EXPECT_EQ(fromBottom->size(), QSize(512, 512));
    EXPECT_EQ(shrunk(topDown), fromBottom);
    EXPECT_EQ(decodedFromFile(bottomUp), CoverImageDecoder::decodeNear(bottomUp, kThumbnailSide));
    EXPECT_EQ(decodedFromFile(topDown), CoverImageDecoder::decodeNear(bottomUp, kThumbnailSide));
    const QByteArray cut = bottomUp.left(bottomUp.size() / 2);
    EXPECT_FALSE(shrunk(cut));
    EXPECT_EQ(resizeToJPEG(cut).has_value(), !QImage::fromData(cut).isNull());
    EXPECT_FALSE(shrunk(encoded(opaque.convertToFormat(QImage::Format_Indexed8), "BMP")));
    EXPECT_FALSE(shrunk(encoded(opaque.copy(0, 0, 1023, 1023), "BMP")));
    // Pixels said to start inside the headers: Qt's reader reads them after the headers instead.
    QByteArray insideHeaders = bottomUp;
    qToLittleEndian<quint32>(0, insideHeaders.data() + 10);
    ASSERT_FALSE(QImage::fromData(insideHeaders).isNull());
    EXPECT_FALSE(shrunk(insideHeaders));
    EXPECT_FALSE(ShrinkingBmpReader::readShrunk(bottomUp, 2 * kThumbnailSide, quint64(opaque.width()) * opaque.height() - 1));
}

// The picture ImageMagick decodes from the bytes (with the options given), as a BMP of 24 bits.
QByteArray magickBmp(const QByteArray& picture, const QStringList& options = {})
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("in")), picture);
    QProcess convert;
    convert.start(QStringLiteral("convert"), QStringList{dir.filePath(QStringLiteral("in"))} + options
                                                 + QStringList{QStringLiteral("-depth"), QStringLiteral("8"), QStringLiteral("-type"),
                                                               QStringLiteral("truecolor"), QStringLiteral("bmp3:") + dir.filePath(QStringLiteral("out.bmp"))});
    convert.waitForFinished(120000);
    QFile out(dir.filePath(QStringLiteral("out.bmp")));
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

// A TIFF of every kind Qt writes, and of one strip, strips of a few rows or tiles, is averaged down
// a band at a time, with the colour profile a whole decode gives, from bytes or from its file; a cut
// one and one too small to shrink are left to the whole decode, one whose strip the budget cannot
// hold is refused.
TEST(ArtworkExtraction, TiffsAreShrunkStripByStripWhileRead)
{
    const QImage cover = largeCover();
    const QImage opaque = cover.convertToFormat(QImage::Format_RGB32);
    QImage profiled = opaque;
    profiled.setColorSpace(QColorSpace::DisplayP3);
    const auto shrunk = [](const QByteArray& tiff) { return ShrinkingTiffReader::readShrunk(tiff, 2 * kThumbnailSide, CoverImageDecoder::kMaxPixels).image; };
    const struct {
        const char* name;
        QImage image;
    } pictures[] = {
        {"RGB", opaque},
        {"RGBA", cover},
        {"16 bits a channel", opaque.convertToFormat(QImage::Format_RGBX64)},
        {"palette", opaque.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)},
        {"1 bit", opaque.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither)},
        {"with a colour profile", profiled},
    };
    for (const auto& picture : pictures) {
        SCOPED_TRACE(picture.name);
        const QByteArray tiff = encoded(picture.image, "TIFF");
        const std::optional<QImage> image = shrunk(tiff);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSize(512, 512));
        EXPECT_EQ(image->hasAlphaChannel(), picture.image.hasAlphaChannel());
        EXPECT_EQ(image->colorSpace(), QImage::fromData(tiff).colorSpace());
        EXPECT_EQ(decodedFromFile(tiff), CoverImageDecoder::decodeNear(tiff, kThumbnailSide));
    }
    // One strip of every row (read a band of rows at a time, each from the strip's start), strips of
    // 7 rows, planes apart, tiles whose last column and row run past the picture (Qt's reader reads
    // none of 240 or 2048: ImageMagick's decode is the one to match), from the file as from memory
    // (libtiff's own reading of tiles refused uncompressed ones of a size not a multiple of 1 KB
    // from a file).
    const QImage odd = opaque.copy(0, 0, 2047, 1535);
    const struct {
        const char* name;
        minimalTiff::Layout layout;
    } layouts[] = {{"one strip", {}},
                   {"strips of 7 rows", {7, 0}},
                   {"planes apart in strips of 7 rows", {.rowsPerStrip = 7, .planesApart = true}},
                   {"tiles of 240", {0, 240}},
                   {"tiles of 2048", {0, 2048}}};
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        const QByteArray tiff = minimalTiff::written(odd, layout.layout);
        const QByteArray decodedByMagick = magickBmp(tiff);
        ASSERT_EQ(identifiedSize(decodedByMagick), QStringLiteral("2047x1535"));
        const std::optional<QImage> image = shrunk(tiff);
        ASSERT_TRUE(image);
        EXPECT_EQ(image, ShrinkingBmpReader::readShrunk(decodedByMagick, 2 * kThumbnailSide, CoverImageDecoder::kMaxPixels));
        EXPECT_EQ(decodedFromFile(tiff), image);
    }
    const QByteArray whole = encoded(opaque, "TIFF");
    const QByteArray cut = whole.left(whole.size() / 2);
    EXPECT_FALSE(shrunk(cut));
    EXPECT_EQ(resizeToJPEG(cut).has_value(), !QImage::fromData(cut).isNull());
    // Too small to shrink, it is read at its own size.
    const std::optional<QImage> small = shrunk(encoded(opaque.copy(0, 0, 1023, 1023), "TIFF"));
    ASSERT_TRUE(small);
    EXPECT_EQ(*small, opaque.copy(0, 0, 1023, 1023));
    EXPECT_FALSE(ShrinkingTiffReader::readShrunk(whole, 2 * kThumbnailSide, quint64(opaque.width()) * opaque.height() - 1).image);
    // A row of the whole budget's pixels: its one strip and the row it is read into hold more than
    // the budget together, so nothing is allocated for it, and no whole decode is tried.
    const QByteArray wide = minimalTiff::written(opaque.copy(0, 0, 40, 1), {1, 0}, QSize(int(CoverImageDecoder::kMaxPixels), 1));
    EXPECT_TRUE(ShrinkingTiffReader::readShrunk(wide, 2 * kThumbnailSide, CoverImageDecoder::kMaxPixels).refused);
    // Tiles far taller than the picture are decoded whole for every band of rows: 65536 by 512 in
    // tiles of 16 by 4096 would decode 32 times the budget's pixels, a minute's work, for one cover.
    const QByteArray tall = minimalTiff::written(opaque.copy(0, 0, 16, 16), {0, 16, 4096, true}, QSize(65536, 512));
    EXPECT_TRUE(ShrinkingTiffReader::readShrunk(tall, 2 * kThumbnailSide, CoverImageDecoder::kMaxPixels).refused);
    EXPECT_EQ(decodedFromFile(tall), std::nullopt);
    // The same pixels in tiles of 256 give their cover.
    const QByteArray square = minimalTiff::written(opaque.copy(0, 0, 256, 256), {0, 256, 0, true}, QSize(16384, 2048));
    EXPECT_TRUE(ShrinkingTiffReader::readShrunk(square, 2 * kThumbnailSide, CoverImageDecoder::kMaxPixels).image);
    const long before = peakMegabytes();
    EXPECT_EQ(resizeToJPEG(wide), std::nullopt);
    EXPECT_EQ(decodedFromFile(wide), std::nullopt);
    EXPECT_LT(peakMegabytes() - before, 64) << "MB taken for a picture refused";
}

// The picture ImageMagick makes of the bytes with the options given, as a GIF.
QByteArray magickGif(const QByteArray& picture, const QStringList& options)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("in.png")), picture);
    QProcess convert;
    convert.start(QStringLiteral("convert"), QStringList{dir.filePath(QStringLiteral("in.png"))} + options
                                                 + QStringList{dir.filePath(QStringLiteral("out.gif"))});
    convert.waitForFinished(120000);
    QFile out(dir.filePath(QStringLiteral("out.gif")));
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

// A GIF's codes are decoded row by row and averaged as they come, from any encoder's tables (its own
// codes of 9 bits, ImageMagick's of up to 12, with the clears where they fall), to the pixels Qt's
// whole decode gives, interlaced or not, a transparent colour's pixels clear; a cut file is left to
// the whole decode.
TEST(ArtworkExtraction, GifsAreShrunkRowByRowWhileRead)
{
    const QImage palette = largeCover().convertToFormat(QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    const QByteArray png = encoded(palette, "PNG");
    const auto shrunk = [](const QByteArray& gif) { return ShrinkingGifReader::readShrunk(gif, 2 * kThumbnailSide, CoverImageDecoder::kMaxPixels); };
    const struct {
        const char* name;
        QByteArray gif;
    } plain[] = {
        {"codes of 9 bits", minimalGif::written(palette)},
        {"codes widening to 12 bits", minimalGif::written(palette, {}, true)},
        {"ImageMagick's", magickGif(png, {})},
        {"ImageMagick's of 16 colours", magickGif(png, {QStringLiteral("-colors"), QStringLiteral("16")})},
    };
    for (const auto& picture : plain) {
        SCOPED_TRACE(picture.name);
        ASSERT_EQ(identifiedSize(picture.gif), QStringLiteral("2048x1536"));
        const std::optional<QImage> image = shrunk(picture.gif);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSize(512, 512));
        EXPECT_EQ(image, blocksOfWhole(picture.gif));
        EXPECT_EQ(decodedFromFile(picture.gif), CoverImageDecoder::decodeNear(picture.gif, kThumbnailSide));
    }
    // Interlaced: the even rows kept until the odd ones between them come, of an even or odd height.
    const struct {
        const char* name;
        QByteArray gif;
    } interlaced[] = {
        {"ImageMagick's interlaced", magickGif(png, {QStringLiteral("-interlace"), QStringLiteral("GIF")})},
        {"interlaced of an odd height", minimalGif::written(palette.copy(0, 0, 2048, 1533), {}, false, true)},
        {"interlaced of 1029 rows", minimalGif::written(palette.copy(0, 0, 2048, 1029), {}, true, true)},
    };
    for (const auto& picture : interlaced) {
        SCOPED_TRACE(picture.name);
        ASSERT_FALSE(QImage::fromData(picture.gif).isNull());
        const std::optional<QImage> image = shrunk(picture.gif);
        ASSERT_TRUE(image);
        EXPECT_EQ(image, blocksOfWhole(picture.gif));
        EXPECT_EQ(decodedFromFile(picture.gif), CoverImageDecoder::decodeNear(picture.gif, kThumbnailSide));
    }
    EXPECT_EQ(identifiedSize(interlaced[1].gif), QStringLiteral("2048x1533"));
    EXPECT_FALSE(shrunk(interlaced[1].gif.left(interlaced[1].gif.size() * 3 / 4))) << "cut in its odd rows";
    // Codes past a table of 4 colours: Qt's reader gives those pixels its own way, so it reads them.
    QByteArray outOfTable = plain[0].gif;
    outOfTable[10] = char(0xf1);
    outOfTable.remove(13 + 4 * 3, 252 * 3);
    ASSERT_FALSE(QImage::fromData(outOfTable).isNull());
    EXPECT_FALSE(shrunk(outOfTable));
    // A transparent colour leaves its pixels clear, as the whole decode does.
    const QByteArray transparent = magickGif(png, {QStringLiteral("-fuzz"), QStringLiteral("20%"), QStringLiteral("-transparent"), QStringLiteral("yellow")});
    ASSERT_TRUE(QImage::fromData(transparent).hasAlphaChannel());
    const std::optional<QImage> clear = shrunk(transparent);
    ASSERT_TRUE(clear);
    EXPECT_TRUE(clear->hasAlphaChannel());
    EXPECT_EQ(clear->pixel(256, 190), 0u) << "the middle of the yellow block";
    const Difference d = difference(QImage::fromData(*resizeToJPEG(transparent), "JPEG").convertToFormat(QImage::Format_RGB32),
                                    QImage::fromData(squareThroughPremultiplied(transparent), "JPEG"));
    EXPECT_LT(d.mean, 3.0);
    EXPECT_LT(d.worst, 64);
    const QByteArray cut = plain[1].gif.left(plain[1].gif.size() / 2);
    EXPECT_FALSE(shrunk(cut));
    EXPECT_EQ(resizeToJPEG(cut).has_value(), !QImage::fromData(cut).isNull());
    EXPECT_EQ(decodedFromFile(cut), CoverImageDecoder::decodeNear(cut, kThumbnailSide));
}

// Every format is held to one pixel budget by its pixels, not its bytes, whatever limit the decode
// itself is given: a picture of 1 bit a pixel over it gives nothing, one just within it its square
// (shrunk in bands, so that it never exists at 4 bytes a pixel whole).
TEST(ArtworkExtraction, CoversOfMorePixelsThanTheBudgetAreRefusedInEveryFormat)
{
    const auto mono = [](int width, int height) {
        QImage image(width, height, QImage::Format_Mono);
        image.fill(0);
        for (int y = 0; y < height; y += 7)
            image.setPixel(y % width, y, 1);
        return image;
    };
    QImage frame(64, 64, QImage::Format_Indexed8);
    frame.setColorTable({qRgb(200, 20, 20), qRgb(20, 20, 200)});
    frame.fill(1);
    const QImage over = mono(8193, 4097);
    const QImage within = mono(8000, 4000);
    const struct {
        const char* name;
        QByteArray data;
        QString size;
        bool square;
    } pictures[] = {
        {"BMP of 1 bit over the budget", encoded(over, "BMP"), u"8193x4097"_qs, false},
        {"TIFF of 1 bit over the budget", encoded(over, "TIFF"), u"8193x4097"_qs, false},
        {"GIF whose screen is over the budget", minimalGif::written(frame, QSize(8193, 4097)), u"64x64"_qs, false},
        {"BMP of 1 bit within the budget", encoded(within, "BMP"), u"8000x4000"_qs, true},
        {"TIFF of 1 bit within the budget", encoded(within, "TIFF"), u"8000x4000"_qs, true},
    };
    const int defaultLimit = QImageReader::allocationLimit();
    for (const int limit : {defaultLimit, 0}) {
        QImageReader::setAllocationLimit(limit);
        for (const auto& picture : pictures) {
            SCOPED_TRACE(std::string(picture.name) + (limit ? "" : ", the decode's own limit off"));
            if (limit)
                EXPECT_EQ(identifiedSize(picture.data), picture.size);
            const std::optional<QByteArray> jpeg = resizeToJPEG(picture.data);
            EXPECT_EQ(jpeg.has_value(), picture.square);
            if (jpeg && limit)
                EXPECT_EQ(ffprobeGeometry(*jpeg), QStringLiteral("mjpeg,256,256"));
        }
    }
    QImageReader::setAllocationLimit(defaultLimit);
}

// The JPEG jpegtran writes of the bytes with the scans the script names, one scan a line.
QByteArray rescanned(const QByteArray& jpeg, const QStringList& scans)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"in.jpg"_qs), jpeg);
    writeFile(dir.filePath(u"scans"_qs), scans.join(u'\n').toLatin1());
    QProcess jpegtran;
    jpegtran.start(u"jpegtran"_qs, {u"-scans"_qs, dir.filePath(u"scans"_qs), u"-outfile"_qs, dir.filePath(u"out.jpg"_qs), dir.filePath(u"in.jpg"_qs)});
    jpegtran.waitForFinished(120000);
    QFile out(dir.filePath(u"out.jpg"_qs));
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

// A scan of each component alone, all its coefficients in one.
QStringList scanPerComponent(int components)
{
    QStringList scans;
    for (int c = 0; c < components; ++c)
        scans << QString::number(c) + u": 0 63 0 0;"_qs;
    return scans;
}

// A JPEG of more than one scan (progressive, or baseline with a scan a component) holds every
// coefficient of its picture while it decodes, however small the square asked: one whose
// coefficients take more than the budget gives no cover, however its markers are laid out (fill
// bytes before one, thousands of comments), where the same pixels in one baseline scan give theirs.
TEST(ArtworkExtraction, AJpegWhoseCoefficientsPassTheBudgetGivesNoCover)
{
    QTemporaryDir dir;
    const auto written = [&](const char* interlace) {
        const QString path = dir.filePath(QString::fromLatin1(interlace) + u".jpg"_qs);
        QProcess convert;
        convert.start(u"convert"_qs, {u"-size"_qs, u"5792x5792"_qs, u"gradient:red-blue"_qs, u"-sampling-factor"_qs, u"1x1"_qs,
                                      u"-interlace"_qs, QString::fromLatin1(interlace), u"-quality"_qs, u"40"_qs, path});
        convert.waitForFinished(120000);
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray progressive = written("JPEG");
    const QByteArray baseline = written("none");
    ASSERT_FALSE(progressive.isEmpty());
    ASSERT_FALSE(baseline.isEmpty());
    EXPECT_EQ(identifiedSize(progressive), u"5792x5792"_qs);
    const auto afterSoi = [](const QByteArray& jpeg, const QByteArray& inserted) { return jpeg.left(2) + inserted + jpeg.sliced(2); };
    QByteArray comments;
    for (int i = 0; i < 4100; ++i)
        comments += QByteArray::fromHex("fffe000378");
    const QByteArray fill = QByteArray::fromHex("ff");
    const QByteArray multiScan = rescanned(baseline, scanPerComponent(3));
    ASSERT_EQ(identifiedSize(multiScan), u"5792x5792"_qs);
    const struct {
        const char* name;
        QByteArray jpeg;
        bool cover;
    } jpegs[] = {
        {"progressive", progressive, false},
        {"progressive, a fill byte before its first marker", afterSoi(progressive, fill), false},
        {"progressive, 4100 comments first", afterSoi(progressive, comments), false},
        {"baseline, a scan a component", multiScan, false},
        {"baseline, a scan a component, a fill byte", afterSoi(multiScan, fill), false},
        {"baseline", baseline, true},
        {"baseline, a fill byte", afterSoi(baseline, fill), true},
        {"baseline, 4100 comments first", afterSoi(baseline, comments), true},
    };
    for (const auto& jpeg : jpegs) {
        SCOPED_TRACE(jpeg.name);
        EXPECT_EQ(CoverImageDecoder::decodeNear(jpeg.jpeg, kThumbnailSide).has_value(), jpeg.cover);
        EXPECT_EQ(decodedFromFile(jpeg.jpeg).has_value(), jpeg.cover);
    }
    const std::optional<QByteArray> jpeg = resizeToJPEG(baseline);
    ASSERT_TRUE(jpeg.has_value());
    EXPECT_EQ(ffprobeGeometry(*jpeg), QStringLiteral("mjpeg,256,256"));
}

// A JPEG of a scan a component or of many scans within the budget gives the picture ImageMagick
// decodes; one of more scans than an encoder writes (each decoded over the whole picture, a small
// file can hold a decode for minutes) gives none.
TEST(ArtworkExtraction, AJpegOfMoreScansThanAnEncoderWritesGivesNoCover)
{
    const QImage cover = largeCover().convertToFormat(QImage::Format_RGB32).copy(0, 0, 256, 256);
    const QByteArray baseline = encoded(cover, "JPEG");
    const QByteArray grey = encoded(cover.convertToFormat(QImage::Format_Grayscale8), "JPEG");
    QTemporaryDir dir;
    writeFile(dir.filePath(u"in.jpg"_qs), baseline);
    QProcess convert;
    convert.start(u"convert"_qs, {dir.filePath(u"in.jpg"_qs), u"-colorspace"_qs, u"CMYK"_qs, dir.filePath(u"cmyk.jpg"_qs)});
    convert.waitForFinished(120000);
    QFile cmykFile(dir.filePath(u"cmyk.jpg"_qs));
    ASSERT_TRUE(cmykFile.open(QIODevice::ReadOnly));
    const QByteArray cmyk = cmykFile.readAll();
    // A scan of every coefficient alone (64, the most jpegtran writes is 100); its last scan then
    // repeated, as a hostile file does (libjpeg only warns and decodes it over the whole picture
    // again, to the same picture).
    QStringList singly{u"0: 0 0 0 0;"_qs};
    for (int k = 1; k < 64; ++k)
        singly << u"0: %1 %1 0 0;"_qs.arg(k);
    const QByteArray oneByOne = rescanned(grey, singly);
    const qsizetype lastScan = oneByOne.lastIndexOf("\xff\xda");
    const qsizetype end = oneByOne.lastIndexOf("\xff\xd9");
    ASSERT_GT(lastScan, 0);
    const auto repeated = [&](int times) {
        return oneByOne.left(end) + oneByOne.sliced(lastScan, end - lastScan).repeated(times) + oneByOne.sliced(end);
    };
    const struct {
        const char* name;
        QByteArray jpeg;
    } jpegs[] = {
        {"baseline", baseline},
        {"baseline, a scan a component", rescanned(baseline, scanPerComponent(3))},
        {"CMYK, a scan a component", rescanned(cmyk, scanPerComponent(4))},
        {"grey, a scan a coefficient", oneByOne},
    };
    for (const auto& jpeg : jpegs) {
        SCOPED_TRACE(jpeg.name);
        ASSERT_EQ(identifiedSize(jpeg.jpeg), u"256x256"_qs);
        const std::optional<QImage> image = CoverImageDecoder::decodeNear(jpeg.jpeg, kThumbnailSide);
        EXPECT_EQ(decodedFromFile(jpeg.jpeg), image);
        ASSERT_TRUE(image.has_value());
        const QImage magick = QImage::fromData(magickBmp(jpeg.jpeg)).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(image->size(), magick.size());
        const Difference apart = difference(*image, magick);
        EXPECT_LT(apart.mean, 1.0);
        EXPECT_LE(apart.worst, 8);
    }
    const std::optional<QImage> singlyDecoded = CoverImageDecoder::decodeNear(oneByOne, kThumbnailSide);
    for (const auto& [times, cover] : {std::pair{436, true}, std::pair{437, false}}) {
        SCOPED_TRACE(std::to_string(64 + times) + " scans");
        const QByteArray many = repeated(times);
        EXPECT_EQ(CoverImageDecoder::decodeNear(many, kThumbnailSide), cover ? singlyDecoded : std::nullopt);
        EXPECT_EQ(decodedFromFile(many), cover ? singlyDecoded : std::nullopt);
    }
}

// A picture is shown as its orientation says it is meant to be seen: a TIFF stored red above blue
// and tagged to be turned half round gives blue above red, as ImageMagick's auto-orient does.
TEST(ArtworkExtraction, ACoverIsTurnedAsItsOrientationSays)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"turned.tif"_qs);
    QProcess convert;
    convert.start(u"convert"_qs, {u"-size"_qs, u"600x400"_qs, u"xc:red"_qs, u"("_qs, u"-size"_qs, u"600x400"_qs, u"xc:blue"_qs, u")"_qs,
                                  u"-append"_qs, u"-orient"_qs, u"BottomRight"_qs, u"-compress"_qs, u"lzw"_qs, path});
    convert.waitForFinished(120000);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray tiff = file.readAll();
    for (const std::optional<QImage>& image : {CoverImageDecoder::decodeNear(tiff, kThumbnailSide), decodedFromFile(tiff)}) {
        ASSERT_TRUE(image.has_value());
        const QColor top = image->pixelColor(image->width() / 2, image->height() / 8);
        const QColor bottom = image->pixelColor(image->width() / 2, image->height() * 7 / 8);
        EXPECT_GT(top.blue(), 200);
        EXPECT_LT(top.red(), 60);
        EXPECT_GT(bottom.red(), 200);
        EXPECT_LT(bottom.blue(), 60);
    }
}

// The file ImageMagick makes with the arguments given, of the extension given.
QByteArray magickMade(const QStringList& arguments, const QString& extension)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"made."_qs + extension);
    QProcess convert;
    convert.start(u"convert"_qs, arguments + QStringList{path});
    convert.waitForFinished(120000);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The mean of two pictures' colour differences, per channel (none alike when their sizes differ).
double meanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    double total = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            total += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return total / (3.0 * a.width() * a.height());
}

// A TIFF turned any of the eight ways its tag can say, large enough to be shrunk as it is read,
// gives ImageMagick's auto-oriented picture averaged by the same blocks.
TEST(ArtworkExtraction, ATiffTurnedAnyWayIsShrunkAndTurnedAsImageMagickTurnsIt)
{
    const char* orientations[] = {"TopLeft", "TopRight", "BottomRight", "BottomLeft", "LeftTop", "RightTop", "RightBottom", "LeftBottom"};
    for (const char* orientation : orientations) {
        SCOPED_TRACE(orientation);
        const QByteArray tiff = magickMade({u"-size"_qs, u"1100x900"_qs, u"gradient:red-blue"_qs, u"("_qs, u"-size"_qs, u"300x200"_qs,
                                            u"xc:lime"_qs, u")"_qs, u"-geometry"_qs, u"+50+80"_qs, u"-composite"_qs, u"-orient"_qs,
                                            QString::fromLatin1(orientation), u"-compress"_qs, u"zip"_qs},
                                           u"tif"_qs);
        ASSERT_FALSE(tiff.isEmpty());
        const std::optional<QImage> expected
            = ShrinkingBmpReader::readShrunk(magickBmp(tiff, {u"-auto-orient"_qs}), 2 * kThumbnailSide, CoverImageDecoder::kMaxPixels);
        ASSERT_TRUE(expected);
        const std::optional<QImage> image = ShrinkingTiffReader::readShrunk(tiff, 2 * kThumbnailSide, CoverImageDecoder::kMaxPixels).image;
        ASSERT_TRUE(image);
        EXPECT_LT(meanDifference(*image, *expected), 0.5);
        EXPECT_EQ(decodedFromFile(tiff), CoverImageDecoder::decodeNear(tiff, kThumbnailSide));
    }
}

// A picture of 5792 by 5792 in one strip is decoded once, a row at a time, turned or not, and a JPEG
// strip is priced at what libjpeg holds for it: progressive at 4:4:4, its coefficients pass the
// budget and it gives no cover; none of them takes more than a band's memory.
TEST(ArtworkExtraction, ALargeTiffOfOneStripIsReadOnceWithinABandsMemory)
{
    const QStringList gradient{u"-size"_qs, u"5792x5792"_qs, u"gradient:red-blue"_qs};
    const QStringList oneStrip{u"-depth"_qs, u"8"_qs, u"-compress"_qs, u"zip"_qs, u"-define"_qs, u"tiff:rows-per-strip=5792"_qs};
    const QByteArray upright = magickMade(gradient + oneStrip, u"tif"_qs);
    const QByteArray turned = magickMade(gradient + oneStrip + QStringList{u"-orient"_qs, u"BottomRight"_qs}, u"tif"_qs);
    const QByteArray progressive = minimalTiff::jpegStrip(
        magickMade(gradient + QStringList{u"-sampling-factor"_qs, u"1x1"_qs, u"-interlace"_qs, u"JPEG"_qs, u"-quality"_qs, u"40"_qs}, u"jpg"_qs),
        QSize(5792, 5792), 1);
    ASSERT_FALSE(upright.isEmpty());
    ASSERT_FALSE(turned.isEmpty());
    ASSERT_GT(progressive.size(), 1000);
    const long before = peakMegabytes();
    const std::optional<QImage> fromUpright = decodedFromFile(upright);
    const std::optional<QImage> fromTurned = decodedFromFile(turned);
    const ShrinkingTiffReader::Read fromProgressive = ShrinkingTiffReader::readShrunk(progressive, 2 * kThumbnailSide, CoverImageDecoder::kMaxPixels);
    EXPECT_FALSE(CoverImageDecoder::decodeNear(progressive, kThumbnailSide));
    EXPECT_LT(peakMegabytes() - before, 40) << "MB taken";
    EXPECT_TRUE(fromProgressive.refused);
    for (const auto& [image, redOnTop] : {std::pair{fromUpright, true}, std::pair{fromTurned, false}}) {
        ASSERT_TRUE(image);
        EXPECT_EQ(image->size(), QSize(526, 526));
        const QColor top = image->pixelColor(263, 10);
        const QColor bottom = image->pixelColor(263, 515);
        EXPECT_GT((redOnTop ? top : bottom).red(), 240);
        EXPECT_GT((redOnTop ? bottom : top).blue(), 240);
    }
}

// A JPEG in a TIFF's strip, progressive and subsampled, within the budget: ImageMagick's picture of
// the same JPEG.
TEST(ArtworkExtraction, AProgressiveJpegInATiffStripGivesItsPicture)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"in.png"_qs), encoded(largeCover().convertToFormat(QImage::Format_RGB32), "PNG"));
    const QByteArray made = magickMade({dir.filePath(u"in.png"_qs), u"-sampling-factor"_qs, u"2x2"_qs, u"-interlace"_qs, u"JPEG"_qs}, u"jpg"_qs);
    ASSERT_FALSE(made.isEmpty());
    const QByteArray tiff = minimalTiff::jpegStrip(made, QSize(2048, 1536), 2);
    const std::optional<QImage> image = ShrinkingTiffReader::readShrunk(tiff, 2 * kThumbnailSide, CoverImageDecoder::kMaxPixels).image;
    ASSERT_TRUE(image);
    const std::optional<QImage> expected = ShrinkingBmpReader::readShrunk(magickBmp(made), 2 * kThumbnailSide, CoverImageDecoder::kMaxPixels);
    ASSERT_TRUE(expected);
    EXPECT_LT(meanDifference(*image, *expected), 1.5);
}

// A baseline JPEG in a TIFF's strip whose frame comes after large segments (two APP1 of 60,000
// bytes): its frame is found and it holds no coefficients, so it gives its picture.
TEST(ArtworkExtraction, AJpegStripWhoseFrameComesAfterLargeSegmentsGivesItsPicture)
{
    QByteArray jpeg = magickMade({u"-size"_qs, u"5792x5792"_qs, u"gradient:red-blue"_qs, u"-sampling-factor"_qs, u"1x1"_qs,
                                  u"-quality"_qs, u"40"_qs},
                                 u"jpg"_qs);
    ASSERT_EQ(jpeg.left(2), QByteArray("\xff\xd8"));
    QByteArray segment("\xff\xe1");
    segment.append(char(60002 >> 8)).append(char(60002 & 0xff)).append(QByteArray(60000, 'x'));
    jpeg.insert(2, segment + segment);
    const QByteArray tiff = minimalTiff::jpegStrip(jpeg, QSize(5792, 5792), 1);
    const ShrinkingTiffReader::Read read = ShrinkingTiffReader::readShrunk(tiff, 2 * kThumbnailSide, CoverImageDecoder::kMaxPixels);
    EXPECT_FALSE(read.refused);
    ASSERT_TRUE(read.image);
    EXPECT_GT(read.image->pixelColor(read.image->width() / 2, 2).red(), 200);
}

// What tiffinfo says of a TIFF (with the options given).
QString tiffInfo(const QByteArray& tiff, const QStringList& options = {})
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"in.tif"_qs), tiff);
    QProcess info;
    info.start(u"tiffinfo"_qs, options + QStringList{dir.filePath(u"in.tif"_qs)});
    info.waitForFinished(60000);
    return QString::fromUtf8(info.readAllStandardOutput());
}

// The TIFF as tiffcp writes it with the options given.
QByteArray tiffcpMade(const QByteArray& tiff, const QStringList& options)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"in.tif"_qs), tiff);
    QProcess copy;
    copy.start(u"tiffcp"_qs, options + QStringList{dir.filePath(u"in.tif"_qs), dir.filePath(u"out.tif"_qs)});
    copy.waitForFinished(60000);
    QFile out(dir.filePath(u"out.tif"_qs));
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

// TIFFs of samples libtiff's own conversion leaves out (16-bit CMYK, 32-bit RGB) or reads without
// their alpha (16-bit grey and alpha), of every codec, grey and CMYK with an alpha of their own,
// and one whose first strip does not decode (no cover, not a black one).
TEST(ArtworkExtraction, TiffsOfEveryKindOfSampleGiveTheirPictureAndADamagedOneNone)
{
    const QStringList picture{u"-size"_qs, u"1100x900"_qs, u"gradient:red-blue"_qs, u"("_qs, u"-size"_qs, u"300x200"_qs,
                              u"xc:lime"_qs, u")"_qs, u"-geometry"_qs, u"+50+80"_qs, u"-composite"_qs};
    // Every codec in one strip, read a row at a time as it decodes, and in tiles, turned too.
    const QStringList oneStrip{u"-define"_qs, u"tiff:rows-per-strip=900"_qs};
    const struct {
        const char* name;
        QStringList options;
        double meanLimit;
    } wide[] = {{"CMYK of 16 bits", {u"-colorspace"_qs, u"CMYK"_qs, u"-depth"_qs, u"16"_qs}, 1.0},
                {"RGB of 32 bits", {u"-depth"_qs, u"32"_qs, u"-define"_qs, u"quantum:format=unsigned"_qs}, 1.0},
                {"LZW", QStringList{u"-compress"_qs, u"lzw"_qs} + oneStrip, 0.5},
                {"PackBits", QStringList{u"-compress"_qs, u"rle"_qs} + oneStrip, 0.5},
                {"LZMA", QStringList{u"-compress"_qs, u"lzma"_qs} + oneStrip, 0.5},
                {"Zstd", QStringList{u"-compress"_qs, u"zstd"_qs} + oneStrip, 0.5},
                {"JPEG", QStringList{u"-compress"_qs, u"jpeg"_qs} + oneStrip, 1.5},
                {"Group 4", QStringList{u"-monochrome"_qs, u"-compress"_qs, u"group4"_qs} + oneStrip, 1.5},
                {"planes apart", {u"-interlace"_qs, u"plane"_qs, u"-compress"_qs, u"zip"_qs}, 0.5},
                {"CMYK planes apart", {u"-colorspace"_qs, u"CMYK"_qs, u"-interlace"_qs, u"plane"_qs}, 1.0},
                {"tiles turned", {u"-orient"_qs, u"LeftBottom"_qs, u"-define"_qs, u"tiff:tile-geometry=256x256"_qs}, 0.5}};
    for (const auto& [kind, size] : [&] {
             std::vector<std::pair<decltype(wide[0]), QString>> both;
             for (const auto& kind : wide)
                 for (const QString& size : {u"1100x900"_qs, u"601x901"_qs})
                     both.push_back({kind, size});
             return both;
         }()) {
        SCOPED_TRACE(kind.name + (u" "_qs + size).toStdString());
        const QByteArray tiff = magickMade(picture + QStringList{u"-resize"_qs, size + u"!"_qs} + kind.options, u"tif"_qs);
        ASSERT_FALSE(tiff.isEmpty());
        const QByteArray decodedByMagick = magickBmp(tiff, {u"-auto-orient"_qs});
        // One too small to shrink comes at its own size.
        const std::optional<QImage> expected
            = size == u"601x901"_qs ? QImage::fromData(decodedByMagick).convertToFormat(QImage::Format_RGB32)
                                    : ShrinkingBmpReader::readShrunk(decodedByMagick, 2 * kThumbnailSide, CoverImageDecoder::kMaxPixels);
        ASSERT_TRUE(expected);
        const std::optional<QImage> image = decodedFromFile(tiff);
        ASSERT_TRUE(image);
        EXPECT_LT(meanDifference(*image, *expected), kind.meanLimit);
        EXPECT_EQ(image, ShrinkingTiffReader::readShrunk(tiff, 2 * kThumbnailSide, CoverImageDecoder::kMaxPixels).image);
    }
    // Grey at half, half covered: ImageMagick stores the grey as it is (unassociated alpha).
    for (const char* depth : {"8", "16"})
    for (const char* size : {"1100x900", "601x901"}) {
        SCOPED_TRACE(std::string(depth) + " " + size);
        const QByteArray tiff = magickMade({u"-size"_qs, QString::fromLatin1(size), u"xc:gray50"_qs, u"-alpha"_qs, u"set"_qs, u"-channel"_qs, u"A"_qs,
                                            u"-evaluate"_qs, u"set"_qs, u"50%"_qs, u"+channel"_qs, u"-depth"_qs, QString::fromLatin1(depth),
                                            u"-define"_qs, u"tiff:alpha=unassociated"_qs},
                                           u"tif"_qs);
        ASSERT_FALSE(tiff.isEmpty());
        const std::optional<QImage> image = CoverImageDecoder::decodeNear(tiff, kThumbnailSide);
        ASSERT_TRUE(image);
        const QColor centre = image->pixelColor(image->width() / 2, image->height() / 2);
        EXPECT_NEAR(centre.alpha(), 128, 2);
        EXPECT_NEAR(centre.red(), 128, 3);
    }
    // CMYK with its own alpha, 8 and 16 bits a sample, 8 in tiles and planes apart too: its left
    // tenth clear, then rising across.
    QImage clear(1100, 900, QImage::Format_ARGB32);
    for (int y = 0; y < clear.height(); ++y)
        for (int x = 0; x < clear.width(); ++x)
            clear.setPixel(x, y, qRgba(40, 160, 220, x < 110 ? 0 : x * 255 / 1100));
    QTemporaryDir dir;
    ASSERT_TRUE(clear.save(dir.filePath(u"clear.png"_qs)));
    // ImageMagick writes CMYK with alpha of whole pixels only: tiffcp sets its planes apart.
    const QStringList planes{u"-p"_qs, u"separate"_qs};
    const struct {
        const char* depth;
        QStringList tiffcp; // options, else as ImageMagick wrote it
        QStringList said;   // by tiffinfo
    } layouts[] = {{"8", {}, {u"single image plane"_qs}},
                   {"16", {}, {u"single image plane"_qs}},
                   {"8", {u"-t"_qs, u"-w"_qs, u"256"_qs, u"-l"_qs, u"128"_qs}, {u"Tile Width: 256"_qs, u"single image plane"_qs}},
                   {"8", planes + QStringList{u"-r"_qs, u"64"_qs}, {u"separate image planes"_qs}},
                   {"8", planes + QStringList{u"-t"_qs, u"-w"_qs, u"256"_qs, u"-l"_qs, u"128"_qs}, {u"Tile Length: 128"_qs, u"separate image planes"_qs}}};
    for (const auto& [depth, tiffcp, said] : layouts) {
        SCOPED_TRACE(std::string("CMYK and alpha of ") + depth + " " + tiffcp.join(u' ').toStdString());
        const QByteArray made = magickMade({dir.filePath(u"clear.png"_qs), u"-colorspace"_qs, u"CMYK"_qs, u"-alpha"_qs, u"on"_qs, u"-depth"_qs,
                                            QString::fromLatin1(depth), u"-compress"_qs, u"zip"_qs},
                                           u"tif"_qs);
        const QByteArray tiff = tiffcp.isEmpty() ? made : tiffcpMade(made, tiffcp + QStringList{u"-c"_qs, u"zip"_qs});
        const QString info = tiffInfo(tiff);
        ASSERT_TRUE(info.contains(u"Samples/Pixel: 5"_qs) && info.contains(u"unassoc-alpha"_qs)
                    && std::all_of(said.begin(), said.end(), [&](const QString& part) { return info.contains(part); }))
            << info.toStdString();
        for (const std::optional<QImage>& image : {CoverImageDecoder::decodeNear(tiff, kThumbnailSide), decodedFromFile(tiff)}) {
            ASSERT_TRUE(image);
            ASSERT_EQ(image->size(), QSize(550, 900));
            EXPECT_EQ(image->pixelColor(20, 450).alpha(), 0);
            const QColor half = image->pixelColor(275, 450);
            EXPECT_NEAR(half.alpha(), 127, 2);
            EXPECT_NEAR(half.red(), 40, 3);
            EXPECT_NEAR(half.green(), 160, 3);
            EXPECT_NEAR(half.blue(), 220, 3);
        }
    }
    QByteArray damaged = magickMade(picture + QStringList{u"-compress"_qs, u"zip"_qs, u"-define"_qs, u"tiff:rows-per-strip=900"_qs}, u"tif"_qs);
    ASSERT_EQ(damaged.mid(8, 1), QByteArray("\x78"));
    damaged.replace(10, 64, QByteArray(64, '\xff'));
    EXPECT_TRUE(ShrinkingTiffReader::readShrunk(damaged, 2 * kThumbnailSide, CoverImageDecoder::kMaxPixels).refused);
    EXPECT_EQ(CoverImageDecoder::decodeNear(damaged, kThumbnailSide), std::nullopt);
    EXPECT_EQ(decodedFromFile(damaged), std::nullopt);
}

// The byte count of each strip (of each plane in turn) as tiffinfo reads it.
std::vector<qsizetype> stripLengths(const QByteArray& tiff)
{
    std::vector<qsizetype> lengths;
    const QRegularExpression span(uR"(^\s*\d+: \[\s*\d+,\s*(\d+)\])"_qs, QRegularExpression::MultilineOption);
    for (auto it = span.globalMatch(tiffInfo(tiff, {u"-s"_qs})); it.hasNext();)
        lengths.push_back(it.next().captured(1).toLongLong());
    return lengths;
}

// A TIFF whose strip fails to decode past its first rows gives those rows and the rest dark: one
// strip of whole pixels, the first of strips of many rows, the last plane's of planes apart; one
// whose first rows do not decode, in any plane, gives no cover.
TEST(ArtworkExtraction, ATiffDamagedPastItsFirstRowsGivesThemAndTheRestDark)
{
    const QStringList picture{u"-size"_qs, u"1100x700"_qs, u"gradient:red-blue"_qs, u"("_qs, u"-size"_qs, u"300x200"_qs,
                              u"xc:lime"_qs, u")"_qs, u"-geometry"_qs, u"+50+80"_qs, u"-composite"_qs};
    const QStringList oneStrip{u"-define"_qs, u"tiff:rows-per-strip=700"_qs};
    const QStringList planesApart = QStringList{u"-interlace"_qs, u"plane"_qs, u"-compress"_qs, u"zip"_qs} + oneStrip;
    const struct {
        const char* name;
        QStringList options;
        size_t strips; // of the file, every plane's
        size_t cut;
        double kept;   // of the strip's bytes
        int rowsKept;  // at least, of the 700
        int darkFrom;  // at most
    } cases[] = {
        {"one strip of a 4-bit palette", QStringList{u"-colors"_qs, u"14"_qs, u"-type"_qs, u"Palette"_qs, u"-depth"_qs, u"4"_qs,
                                                      u"-compress"_qs, u"zip"_qs} + oneStrip, 1, 0, 0.9, 500, 690},
        {"strips of 304 rows", {u"-compress"_qs, u"lzw"_qs, u"-define"_qs, u"tiff:rows-per-strip=304"_qs}, 3, 0, 0.6, 120, 304},
        {"planes apart", planesApart, 3, 2, 0.9, 500, 690},
        {"planes apart, the last one's first rows", planesApart, 3, 2, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray whole = magickMade(picture + c.options, u"tif"_qs);
        const std::vector<qsizetype> lengths = stripLengths(whole);
        ASSERT_EQ(lengths.size(), c.strips);
        const QByteArray damaged = minimalTiff::withStripCut(whole, c.cut, c.kept);
        ASSERT_EQ(stripLengths(damaged)[c.cut], std::max<qsizetype>(1, qsizetype(double(lengths[c.cut]) * c.kept)));
        const std::optional<QImage> image = CoverImageDecoder::decodeNear(damaged, kThumbnailSide);
        EXPECT_EQ(decodedFromFile(damaged), image);
        if (c.rowsKept == 0) {
            EXPECT_EQ(image, std::nullopt);
            continue;
        }
        const std::optional<QImage> expected = ShrinkingBmpReader::readShrunk(magickBmp(whole), 2 * kThumbnailSide, CoverImageDecoder::kMaxPixels);
        ASSERT_TRUE(image);
        ASSERT_TRUE(expected);
        ASSERT_EQ(image->size(), QSize(550, 700));
        EXPECT_LT(meanDifference(image->copy(0, 0, 550, c.rowsKept), expected->copy(0, 0, 550, c.rowsKept)), 1.0);
        QImage dark(550, 700 - c.darkFrom, QImage::Format_RGB32);
        dark.fill(Qt::black);
        EXPECT_EQ(image->copy(0, c.darkFrom, 550, 700 - c.darkFrom), dark);
    }
}

// A TIFF of tiles, or of YCbCr strips subsampled 2 by 2, one of whose blocks fails to decode past
// its first rows (or at once) shows every other block as it is and that one's rows from the fault
// on dark (not the block read before it, which libtiff's buffer still holds); a fault in the
// picture's first rows, in any block of them, gives no cover.
TEST(ArtworkExtraction, ATiffWithADamagedTileOrSubsampledStripShowsTheOtherBlocksAndThatOneDark)
{
    const QStringList picture{u"-size"_qs, u"1100x700"_qs, u"gradient:red-blue"_qs, u"("_qs, u"-size"_qs, u"300x200"_qs,
                              u"xc:lime"_qs, u")"_qs, u"-geometry"_qs, u"+50+80"_qs, u"-composite"_qs};
    const QStringList tiles{u"-compress"_qs, u"zip"_qs, u"-define"_qs, u"tiff:tile-geometry=256x256"_qs};
    const std::optional<QImage> source = QImage::fromData(magickMade(picture, u"png"_qs));
    ASSERT_TRUE(source && source->size() == QSize(1100, 700));
    const QByteArray subsampled = minimalTiff::written(*source, {.rowsPerStrip = 64, .deflate = true, .subsampled = true});
    // ImageMagick reads subsampled YCbCr as if each pixel had its own chroma: the one to match is
    // its reading of the picture written (its colours' edges fall on whole sampling units).
    const QByteArray written = magickBmp(magickMade(picture, u"png"_qs));
    ASSERT_TRUE(tiffInfo(subsampled).contains(u"YCbCr Subsampling: 2, 2"_qs));
    // Tiles of 256: 5 across, 3 down (15 a plane); the shrunk picture is 550 by 700.
    const struct {
        const char* name;
        QByteArray whole;
        size_t blocks; // of the file, every plane's
        size_t cut;
        double kept;   // of the block's bytes
        QRect area;    // the block's, in the shrunk picture
        int rowsKept;  // at least, of the block's
    } cases[] = {
        {"a top tile past its first rows", magickMade(picture + tiles, u"tif"_qs), 15, 1, 0.6, {128, 0, 128, 256}, 40},
        {"a later tile at once", magickMade(picture + tiles, u"tif"_qs), 15, 6, 0, {128, 256, 128, 256}, 0},
        {"a later tile past its first rows", magickMade(picture + tiles, u"tif"_qs), 15, 12, 0.5, {256, 512, 128, 188}, 20},
        {"a later tile of the second plane", magickMade(picture + tiles + QStringList{u"-interlace"_qs, u"plane"_qs}, u"tif"_qs), 45, 21, 0,
         {128, 256, 128, 256}, 0},
        {"a subsampled strip past its first rows", subsampled, 11, 3, 0.5, {0, 192, 550, 64}, 8},
        {"a top tile's first rows", magickMade(picture + tiles, u"tif"_qs), 15, 3, 0, {}, 0},
        {"a subsampled first strip's first rows", subsampled, 11, 0, 0, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<qsizetype> lengths = stripLengths(c.whole);
        ASSERT_EQ(lengths.size(), c.blocks);
        const QByteArray damaged = minimalTiff::withStripCut(c.whole, c.cut, c.kept);
        ASSERT_EQ(stripLengths(damaged)[c.cut], std::max<qsizetype>(1, qsizetype(double(lengths[c.cut]) * c.kept)));
        const std::optional<QImage> image = CoverImageDecoder::decodeNear(damaged, kThumbnailSide);
        EXPECT_EQ(decodedFromFile(damaged), image);
        if (c.area.isEmpty()) {
            EXPECT_EQ(image, std::nullopt);
            continue;
        }
        const QByteArray reference = c.whole == subsampled ? written : magickBmp(c.whole);
        const std::optional<QImage> intact = ShrinkingBmpReader::readShrunk(reference, 2 * kThumbnailSide, CoverImageDecoder::kMaxPixels);
        ASSERT_TRUE(image);
        ASSERT_TRUE(intact);
        ASSERT_EQ(image->size(), QSize(550, 700));
        // The block's rows from the first that is dark to its end are opaque black; every other
        // pixel is ImageMagick's of the intact file.
        int darkFrom = c.area.bottom() + 1;
        const auto black = [&](int y) {
            for (int x = c.area.left(); x <= c.area.right(); ++x)
                if (image->pixel(x, y) != 0xff000000u)
                    return false;
            return true;
        };
        while (darkFrom > c.area.top() && black(darkFrom - 1))
            --darkFrom;
        EXPECT_GE(darkFrom - c.area.top(), c.rowsKept);
        EXPECT_LE(darkFrom, c.area.bottom()) << "nothing of the block is dark";
        QImage expected = intact->convertToFormat(QImage::Format_RGB32);
        for (int y = darkFrom; y <= c.area.bottom(); ++y)
            std::fill_n(reinterpret_cast<QRgb*>(expected.scanLine(y)) + c.area.left(), c.area.width(), 0xff000000u);
        EXPECT_LT(meanDifference(*image, expected), 1.0);
        EXPECT_LT(meanDifference(image->copy(c.area), expected.copy(c.area)), 1.5);
    }
}

// A BMP of 1 bit a pixel and one row of the budget's pixels (4 MB): the rows a band is converted
// in are bounded in width too, so its 32 bits a pixel never exist for the whole row at once.
TEST(ArtworkExtraction, AWideBmpOfOneRowIsShrunkWithinABandsMemory)
{
    const quint32 width = quint32(CoverImageDecoder::kMaxPixels);
    const quint32 rowBytes = width / 8;
    QByteArray bmp(14 + 40 + 8, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    qToLittleEndian<quint32>(quint32(bmp.size()) + rowBytes, bmp.data() + 2);
    qToLittleEndian<quint32>(quint32(bmp.size()), bmp.data() + 10);
    qToLittleEndian<quint32>(40, bmp.data() + 14);
    qToLittleEndian<qint32>(qint32(width), bmp.data() + 18);
    qToLittleEndian<qint32>(1, bmp.data() + 22);
    qToLittleEndian<quint16>(1, bmp.data() + 26);
    qToLittleEndian<quint16>(1, bmp.data() + 28);
    qToLittleEndian<quint32>(2, bmp.data() + 46);
    // Colour 0 black, 1 white: the row's left half white, its right half black.
    bmp.replace(58, 3, QByteArray(3, '\xff'));
    bmp += QByteArray(rowBytes / 2, '\xff') + QByteArray(rowBytes / 2, '\0');
    QBuffer header;
    header.setData(bmp);
    ASSERT_EQ(QImageReader(&header, "BMP").size(), QSize(int(width), 1));
    const long before = peakMegabytes();
    const std::optional<QImage> image = CoverImageDecoder::decodeNear(bmp, kThumbnailSide);
    EXPECT_LT(peakMegabytes() - before, 48) << "MB taken";
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(512, 1));
    EXPECT_EQ(image->pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image->pixel(255, 0), qRgb(255, 255, 255));
    EXPECT_EQ(image->pixel(256, 0), qRgb(0, 0, 0));
    EXPECT_EQ(image->pixel(511, 0), qRgb(0, 0, 0));
}

// An interlaced PNG is averaged pass by pass as it is read: the very pixels of the same picture not
// interlaced, and a picture of 5792 by 5792 at 16 bits a channel with alpha, whose whole decode
// would pass the budget, gives its cover.
TEST(ArtworkExtraction, InterlacedPngsAreShrunkWhileRead)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"cover.png"_qs), encoded(largeCover(), "PNG"));
    for (const char* size : {"2048x1536", "1031x1025", "3001x2"}) {
        SCOPED_TRACE(size);
        const QStringList picture{dir.filePath(u"cover.png"_qs), u"-resize"_qs, QString::fromLatin1(size) + u"!"_qs};
        const QByteArray plain = magickMade(picture, u"png"_qs);
        const QByteArray interlaced = magickMade(picture + QStringList{u"-interlace"_qs, u"PNG"_qs}, u"png"_qs);
        ASSERT_NE(plain, interlaced);
        const std::optional<QImage> expected = ShrinkingPngReader::readShrunk(plain, 2 * kThumbnailSide);
        ASSERT_TRUE(expected);
        EXPECT_EQ(ShrinkingPngReader::readShrunk(interlaced, 2 * kThumbnailSide), expected);
        EXPECT_EQ(decodedFromFile(interlaced), CoverImageDecoder::decodeNear(plain, kThumbnailSide));
    }
    const QByteArray deep = magickMade({u"-size"_qs, u"5792x5792"_qs, u"gradient:red-blue"_qs, u"-alpha"_qs, u"set"_qs, u"-depth"_qs,
                                        u"16"_qs, u"-interlace"_qs, u"PNG"_qs},
                                       u"png"_qs);
    ASSERT_FALSE(deep.isEmpty());
    const long before = peakMegabytes();
    const std::optional<QImage> image = decodedFromFile(deep);
    EXPECT_LT(peakMegabytes() - before, 48) << "MB taken";
    ASSERT_TRUE(image);
    EXPECT_GT(image->pixelColor(image->width() / 2, 2).red(), 240);
    EXPECT_GT(image->pixelColor(image->width() / 2, image->height() - 3).blue(), 240);
}

// A PNG chunk of the given type and data, its checksum made.
QByteArray pngChunk(const char* type, const QByteArray& data)
{
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    chunk += QByteArray(type, 4) + data;
    quint32 crc = 0xffffffff;
    for (const char byte : chunk.sliced(4)) {
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320 & (0u - (crc & 1)));
    }
    QByteArray sum(4, '\0');
    qToBigEndian<quint32>(~crc, sum.data());
    return chunk + sum;
}

QByteArray bigEndianWords(std::initializer_list<quint32> words)
{
    QByteArray bytes;
    for (const quint32 word : words) {
        QByteArray one(4, '\0');
        qToBigEndian<quint32>(word, one.data());
        bytes += one;
    }
    return bytes;
}

// A shrunk PNG carries the colour space the whole decode reads from the same chunks: a gamma alone,
// a gamma with primaries of its own, primaries out of range (dropped, and the gamma with them), an
// sRGB mark over both.
TEST(ArtworkExtraction, ShrunkPngsKeepTheColourSpaceOfAWholeDecode)
{
    QImage image(1100, 1100, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    const QByteArray plain = encoded(image, "PNG");
    const QByteArray gamma = pngChunk("gAMA", bigEndianWords({45455}));
    const QByteArray wide = pngChunk("cHRM", bigEndianWords({31270, 32900, 70800, 29200, 17000, 79700, 13100, 4600}));
    const QByteArray zero = pngChunk("cHRM", QByteArray(32, '\0'));
    const struct {
        const char* name;
        QByteArray chunks;
    } cases[] = {
        {"gamma", gamma},
        {"gamma and wide primaries", gamma + wide},
        {"gamma and primaries out of range", gamma + zero},
        {"primaries alone", wide},
        {"sRGB over gamma and primaries", pngChunk("sRGB", QByteArray(1, '\0')) + gamma + wide},
    };
    for (const auto& c : cases) {
        const QByteArray png = plain.left(33) + c.chunks + plain.sliced(33);
        const std::optional<QImage> shrunk = ShrinkingPngReader::readShrunk(png, 2 * kThumbnailSide);
        ASSERT_TRUE(shrunk) << c.name;
        EXPECT_EQ(shrunk->colorSpace(), QImage::fromData(png).colorSpace()) << c.name;
    }
    EXPECT_NE(QImage::fromData(plain.left(33) + gamma + wide + plain.sliced(33)).colorSpace(),
              QImage::fromData(plain.left(33) + gamma + plain.sliced(33)).colorSpace());
}

// A text chunk that claims a gigabyte in a file of a few KB: libpng took what it claimed before it
// found the end (2 GB for the largest length) for a picture that gives nothing. Before the pixels
// every read meets it, once to learn a folder cover's size and again to decode it; after them only
// a whole decode does, and the shrunk read of a large cover, which stops at its last row, gives it.
TEST(ArtworkExtraction, APngWhoseChunkClaimsMoreThanTheFileHoldsCostsNoMemory)
{
    const auto png = [](int side) {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        return encoded(image, "PNG");
    };
    QByteArray length(4, '\0');
    qToBigEndian<quint32>(1u << 30, length.data());
    const QByteArray lie = length + "tEXtComment" + '\0' + "a gigabyte, it says";
    const QByteArray large = png(1200);
    const QByteArray small = png(300);
    const auto beforePixels = [&](const QByteArray& whole) { return whole.left(33) + lie + whole.sliced(33); };
    const auto afterPixels = [&](const QByteArray& whole) { return whole.left(whole.size() - 12) + lie + whole.right(12); };
    using ShrinkingPngReader::Reach;
    EXPECT_FALSE(ShrinkingPngReader::claimsMoreThanItHolds(large, Reach::WholeFile));
    EXPECT_TRUE(ShrinkingPngReader::claimsMoreThanItHolds(beforePixels(large), Reach::UpToThePixels));
    EXPECT_FALSE(ShrinkingPngReader::claimsMoreThanItHolds(afterPixels(large), Reach::UpToThePixels));
    EXPECT_TRUE(ShrinkingPngReader::claimsMoreThanItHolds(afterPixels(large), Reach::WholeFile));
    EXPECT_FALSE(ShrinkingPngReader::claimsMoreThanItHolds(large.left(large.size() - 40), Reach::WholeFile)) << "a file cut in its rows";

    QTemporaryDir root;
    const QString audio = root.filePath(QStringLiteral("Album/01.mp3"));
    writeFile(audio, QByteArray());
    writeFile(root.filePath(QStringLiteral("Album/cover.png")), beforePixels(large));
    writeFile(root.filePath(QStringLiteral("Album/folder.jpg")), encodeImage(300, 300, false, "JPEG"));
    FakeMetadataItemSource source;
    source.assets.insert(audio, FakeMetadataAsset{});
    const long before = peakMegabytes();
    EXPECT_EQ(resizeToJPEG(beforePixels(large)), std::nullopt);
    EXPECT_EQ(resizeToJPEG(beforePixels(small)), std::nullopt);
    EXPECT_EQ(resizeToJPEG(afterPixels(small)), std::nullopt);
    EXPECT_EQ(siblingCoverURLIfPresent(root.filePath(QStringLiteral("Album"))), root.filePath(QStringLiteral("Album/folder.jpg")));
    EXPECT_TRUE(extractJPEG(audio, source));
    const std::optional<QByteArray> fromLarge = resizeToJPEG(afterPixels(large));
    EXPECT_LT(peakMegabytes() - before, 256) << "MB taken for the lying chunk";
    ASSERT_TRUE(fromLarge);
    EXPECT_EQ(ffprobeGeometry(*fromLarge), QStringLiteral("mjpeg,256,256"));
}

// Large WebP covers, lossy and lossless, opaque and translucent, with a colour profile or none:
// decoded at the square, they give what a whole decode gives, profile included.
TEST(ArtworkExtraction, LargeWebpsAreDecodedAtTheSquare)
{
    const QImage cover = largeCover();
    QImage wideGamut = cover.convertToFormat(QImage::Format_RGB32);
    wideGamut.setColorSpace(QColorSpace::DisplayP3);
    const auto webp = [](const QImage& image, int quality) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "webp");
        writer.setQuality(quality); // above 99 Qt writes it lossless
        writer.write(image);
        return bytes;
    };
    const struct {
        const char* name;
        QByteArray data;
    } pictures[] = {
        {"lossy, opaque", webp(cover.convertToFormat(QImage::Format_RGB32), 90)},
        {"lossy, translucent", webp(cover, 90)},
        {"lossless, translucent", webp(cover, 100)},
        {"lossy, Display P3", webp(wideGamut, 90)},
    };
    for (const auto& picture : pictures) {
        ASSERT_TRUE(picture.data.startsWith("RIFF") && picture.data.mid(8, 4) == "WEBP") << picture.name;
        const ShrunkSquare square = shrunkBesideWhole(picture.data);
        ASSERT_FALSE(square.whole.isNull()) << picture.name;
        ASSERT_TRUE(square.jpeg) << picture.name << ": decoded whole";
        EXPECT_EQ(ffprobeGeometry(*square.jpeg), QStringLiteral("mjpeg,256,256")) << picture.name;
        const Difference d = difference(square.shrunk, square.whole);
        EXPECT_LT(d.mean, 1.0) << picture.name;
        EXPECT_LT(d.worst, 64) << picture.name;
        EXPECT_EQ(square.shrunk.colorSpace(), square.whole.colorSpace()) << picture.name;
    }
    EXPECT_EQ(QImage::fromData(*resizeToJPEG(pictures[3].data), "JPEG").colorSpace(), QColorSpace(QColorSpace::DisplayP3));

    // What this decode does not take goes the whole way as before: a damaged file, an animation.
    const QByteArray cut = pictures[0].data.left(pictures[0].data.size() / 2);
    EXPECT_EQ(resizeToJPEG(cut).has_value(), !QImage::fromData(cut).isNull());
    QTemporaryDir dir;
    const QString animation = dir.filePath(QStringLiteral("animated.webp"));
    test::runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                             QStringLiteral("-i"), QStringLiteral("testsrc=s=300x300:r=10:d=0.3"),
                                             QStringLiteral("-c:v"), QStringLiteral("libwebp_anim"), QStringLiteral("-loop"),
                                             QStringLiteral("0"), animation});
    const QByteArray animated = test::readFileBytes(animation);
    ASSERT_TRUE(animated.contains("ANIM")) << "ffmpeg wrote no animation";
    const std::optional<QByteArray> fromAnimation = resizeToJPEG(animated);
    ASSERT_TRUE(fromAnimation);
    EXPECT_EQ(*fromAnimation, squareThroughPremultiplied(animated));
}

TEST(ArtworkExtraction, EmbeddedArtworkOfRealFiles)
{
    QString failure;
    const QString dir = test::tagFixturesDir(&failure);
    ASSERT_FALSE(dir.isEmpty()) << failure.toStdString();
    const FileMetadataItemSource source;
    for (const char* name : {"tagged.mp3", "tagged.m4a", "tagged.flac", "ffmpeg-cover.mp3"}) {
        const std::optional<QByteArray> jpeg = extractEmbeddedArtworkJPEG(dir + u'/' + QString::fromUtf8(name), source);
        ASSERT_TRUE(jpeg) << name;
        EXPECT_EQ(ffprobeGeometry(*jpeg), QStringLiteral("mjpeg,256,256")) << name;
    }
    EXPECT_EQ(extractEmbeddedArtworkJPEG(dir + QStringLiteral("/untagged.mp3"), source), std::nullopt);
    EXPECT_EQ(extractEmbeddedArtworkJPEG(dir + QStringLiteral("/notaudio.txt"), source), std::nullopt);
}

TEST(ArtworkExtraction, EmbeddedArtworkOrderOfItems)
{
    QString failure;
    const QString fixtures = test::tagFixturesDir(&failure);
    ASSERT_FALSE(fixtures.isEmpty()) << failure.toStdString();
    const QByteArray jpeg = test::readFileBytes(fixtures + QStringLiteral("/cover.jpg"));
    const QByteArray tinyPng = test::readFileBytes(fixtures + QStringLiteral("/cover.png"));
    ASSERT_GT(jpeg.size(), 1000);
    ASSERT_LE(tinyPng.size(), 1000);
    const QByteArray garbage(5000, 'g');

    const struct { const char* label; std::optional<QList<MetadataItem>> items; bool found; } cases[] = {
        {"first common picture decides", makeItems({{.identifier = "id3/APIC", .commonKey = "artwork", .data = garbage},
                                                    {.identifier = "id3/APIC", .commonKey = "artwork", .data = jpeg}}), false},
        {"empty common picture is passed over", makeItems({{.identifier = "id3/APIC", .commonKey = "artwork", .data = QByteArray()},
                                                           {.identifier = "id3/APIC", .commonKey = "artwork", .data = tinyPng}}), true},
        {"full list: small and undecodable skipped", makeItems({{.identifier = "id3/GEOB", .data = tinyPng},
                                                                {.identifier = "id3/PRIV", .data = garbage},
                                                                {.identifier = "id3/GEOB", .data = jpeg}}), true},
        {"full list: only small pictures", makeItems({{.identifier = "id3/GEOB", .data = tinyPng}}), false},
        {"metadata cannot be loaded", std::nullopt, false},
    };
    for (const auto& c : cases) {
        FakeMetadataItemSource source;
        FakeMetadataAsset asset;
        asset.items = c.items;
        source.assets.insert(QStringLiteral("/music/a.mp3"), asset);
        EXPECT_EQ(extractEmbeddedArtworkJPEG(QStringLiteral("/music/a.mp3"), source).has_value(), c.found) << c.label;
    }
}

TEST(ArtworkExtraction, ExtractFallsBackToTheCoverFile)
{
    QTemporaryDir dir;
    const QString audio = dir.filePath(QStringLiteral("Album/01.mp3"));
    writeFile(audio, QByteArray());
    FakeMetadataItemSource source;
    FakeMetadataAsset asset;
    asset.items = makeItems({{.identifier = "id3/APIC", .commonKey = "artwork", .data = QByteArray(2000, 'x')}});
    source.assets.insert(audio, asset);

    EXPECT_EQ(extractJPEG(audio, source), std::nullopt); // no cover file yet

    writeFile(dir.filePath(QStringLiteral("Album/cover.jpg")), QByteArray(32, 'x'));
    EXPECT_EQ(extractJPEG(audio, source), std::nullopt); // 32 bytes are too few

    writeFile(dir.filePath(QStringLiteral("Album/cover.jpg")), encodeImage(300, 100, false, "JPEG"));
    const std::optional<QByteArray> jpeg = extractJPEG(audio, source);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(ffprobeGeometry(*jpeg), QStringLiteral("mjpeg,256,256"));
}

// A cover file of a format read whole is not read at all when it holds more than a whole decode
// may: a JPEG followed by a gigantic tail (a hole here) gives no cover, where without it it does.
TEST(ArtworkExtraction, ACoverFileTooLargeToReadWholeGivesNoCover)
{
    QTemporaryDir dir;
    const QString audio = dir.filePath(QStringLiteral("Album/01.mp3"));
    writeFile(audio, QByteArray());
    FakeMetadataItemSource source;
    source.assets.insert(audio, FakeMetadataAsset{});
    const QString cover = dir.filePath(QStringLiteral("Album/cover.jpg"));
    const QByteArray jpeg = encodeImage(300, 300, true, "JPEG");
    writeFile(cover, jpeg);
    EXPECT_TRUE(extractJPEG(audio, source));
    QFile file(cover);
    ASSERT_TRUE(file.resize(CoverImageDecoder::kMaxWholeFileBytes + 1));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(CoverImageDecoder::decodeNear(file, kThumbnailSide));
    file.close();
    EXPECT_EQ(extractJPEG(audio, source), std::nullopt);
}

// A 64 by 64 image of one colour, as ffmpeg encodes it (the format follows the extension).
QByteArray ffmpegImage(const char* colour, const QString& extension)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("image.") + extension);
    test::runTool(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                                             QStringLiteral("-i"), QStringLiteral("color=%1:s=64x64").arg(QString::fromUtf8(colour)),
                                             QStringLiteral("-frames:v"), QStringLiteral("1"), path});
    return test::readFileBytes(path);
}

// The mean colour of a JPEG as ffmpeg decodes it: "r,g,b" rounded to red, green, blue or other.
QString ffmpegColourName(const QByteArray& jpeg)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("probe.jpg"));
    writeFile(path, jpeg);
    const QByteArray rgb = test::runTool(QStringLiteral("ffmpeg"),
                                         {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-vf"),
                                          QStringLiteral("scale=1:1"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                                          QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-")});
    if (rgb.size() != 3)
        return QStringLiteral("undecodable");
    const auto high = [&](int i) { return quint8(rgb[i]) > 180; };
    const auto low = [&](int i) { return quint8(rgb[i]) < 70; };
    if (high(0) && low(1) && low(2))
        return QStringLiteral("red");
    if (low(0) && low(1) && high(2))
        return QStringLiteral("blue");
    return QStringLiteral("other");
}

TEST(ArtworkExtraction, CoverFilesThatDoNotDecodeGiveWayToTheNext)
{
    const QByteArray redWebp = ffmpegImage("red", QStringLiteral("webp"));
    const QByteArray blueJpeg = ffmpegImage("blue", QStringLiteral("jpg"));
    ASSERT_TRUE(redWebp.startsWith("RIFF") && redWebp.mid(8, 4) == "WEBP");
    ASSERT_TRUE(blueJpeg.startsWith("\xff\xd8"));
    const QByteArray garbage = QByteArray("this is no picture at all, only text. ").repeated(4);
    // The headers (and so the sizes) are intact, the picture data is cut off.
    const QByteArray truncatedWebp = redWebp.left(redWebp.size() / 2);
    const QByteArray noisyPng = encodeImage(64, 64, true);
    const QByteArray truncatedPng = noisyPng.left(noisyPng.size() / 2);

    const struct {
        const char* label;
        QList<std::pair<const char*, QByteArray>> files; // under the root; the audio is Album/01.mp3
        std::optional<QString> siblingCover;             // relative to the root
        const char* artwork;                             // colour of the extracted JPEG, or "none"
    } cases[] = {
        {"webp cover", {{"Album/cover.webp", redWebp}}, "Album/cover.webp", "red"},
        {"jpeg cover", {{"Album/folder.jpg", blueJpeg}}, "Album/folder.jpg", "blue"},
        {"webp ranks above jpeg", {{"Album/cover.webp", redWebp}, {"Album/folder.jpg", blueJpeg}}, "Album/cover.webp", "red"},
        {"corrupt webp falls through", {{"Album/cover.webp", garbage}, {"Album/folder.jpg", blueJpeg}}, "Album/folder.jpg", "blue"},
        {"webp cut short falls through when decoded",
         {{"Album/cover.webp", truncatedWebp}, {"Album/folder.jpg", blueJpeg}}, "Album/cover.webp", "blue"},
        {"only undecodable files", {{"Album/cover.webp", garbage}, {"Album/front.jpg", garbage}}, std::nullopt, "none"},
        {"only a webp cut short", {{"Album/cover.webp", truncatedWebp}}, "Album/cover.webp", "none"},
        {"png cut short falls through when decoded", {{"Album/cover.png", truncatedPng}, {"Album/folder.jpg", blueJpeg}}, "Album/cover.png", "blue"},
        {"undecodable in the folder, a cover one up", {{"Album/cover.webp", garbage}, {"folder.jpg", blueJpeg}}, "folder.jpg", "blue"},
    };
    // Most cases extract the same picture: ffmpeg and ffprobe read each distinct JPEG once (their
    // start-up is most of this test's time).
    QHash<QByteArray, QString> colours;
    QHash<QByteArray, QString> geometries;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir root;
        const QString audio = root.filePath(QStringLiteral("Album/01.mp3"));
        writeFile(audio, QByteArray());
        for (const auto& [name, bytes] : c.files)
            writeFile(root.filePath(QString::fromUtf8(name)), bytes);
        FakeMetadataItemSource source;
        source.assets.insert(audio, FakeMetadataAsset{});

        const std::optional<QString> expectedCover = c.siblingCover ? std::optional(root.filePath(*c.siblingCover)) : std::nullopt;
        EXPECT_EQ(siblingCoverURLIfPresent(root.filePath(QStringLiteral("Album"))), expectedCover);
        const std::optional<QByteArray> jpeg = extractJPEG(audio, source);
        if (jpeg && !colours.contains(*jpeg)) {
            colours.insert(*jpeg, ffmpegColourName(*jpeg));
            geometries.insert(*jpeg, ffprobeGeometry(*jpeg));
        }
        EXPECT_EQ(jpeg ? colours.value(*jpeg) : QStringLiteral("none"), QString::fromUtf8(c.artwork));
        if (jpeg) {
            EXPECT_EQ(geometries.value(*jpeg), QStringLiteral("mjpeg,256,256"));
        }
    }
}

TEST(ArtworkExtraction, CoverFolderCacheListsEachFolderOnceForAllThreads)
{
    QTemporaryDir root;
    writeFile(root.filePath(QStringLiteral("A/cover.jpg")), encodeImage(10, 10, false, "JPEG"));
    QDir(root.path()).mkpath(QStringLiteral("B"));
    QDir(root.path()).mkpath(QStringLiteral("C"));
    const QString a = root.filePath(QStringLiteral("A"));
    const QString b = root.filePath(QStringLiteral("B"));
    const QString c = root.filePath(QStringLiteral("C"));

    // A has a cover; B and C look one folder up, at the root: four folders in all.
    CoverFolderCache cache;
    const quint64 before = coverFolderListingCount();
    std::vector<std::thread> readers;
    for (int t = 0; t < 6; ++t) {
        readers.emplace_back([&] {
            const CoverFolderCacheScope scope(cache);
            for (int i = 0; i < 20; ++i) {
                EXPECT_EQ(siblingCoverURLIfPresent(a), a + QStringLiteral("/cover.jpg"));
                EXPECT_EQ(siblingCoverURLIfPresent(b), std::nullopt);
                EXPECT_EQ(siblingCoverURLIfPresent(c), std::nullopt);
            }
        });
    }
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(coverFolderListingCount() - before, 4u);

    // Outside the scope every look-up lists again, and sees what changed.
    writeFile(b + QStringLiteral("/folder.png"), encodeImage(10, 10));
    EXPECT_EQ(siblingCoverURLIfPresent(b), b + QStringLiteral("/folder.png"));
    EXPECT_EQ(coverFolderListingCount() - before, 5u);

    // The cache keeps only the folders used last.
    CoverFolderCache small(2);
    const CoverFolderCacheScope scope(small);
    const quint64 start = coverFolderListingCount();
    for (const QString& folder : {a, b, c, a})
        pickBestDiskCover(folder);
    EXPECT_EQ(coverFolderListingCount() - start, 4u);
    pickBestDiskCover(a);
    EXPECT_EQ(coverFolderListingCount() - start, 4u);
}

// A row naming a pipe or a folder: the cover lookup answers at once with nothing, where opening
// the pipe waited for a writer for ever and held the thread.
TEST(ArtworkExtraction, APipeOrAFolderNamedAsASongGivesNoCoverAtOnce)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath(QStringLiteral("pipe.flac"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.flac")));
    const FileMetadataItemSource source;
    for (const QString& path : {pipe, dir.filePath(QStringLiteral("folder.flac"))}) {
        SCOPED_TRACE(path.toStdString());
        auto cover = std::async(std::launch::async, [&] { return ArtworkExtractor::extractEmbeddedArtworkJPEG(path, source); });
        if (cover.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the lookup is still waiting on the pipe";
            ::close(::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_NONBLOCK)); // lets it go
        }
        EXPECT_FALSE(cover.get());
    }
}

} // namespace
} // namespace kavro
