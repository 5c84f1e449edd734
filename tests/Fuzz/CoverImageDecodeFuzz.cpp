// A seeded mutational fuzzer of the cover decode for GIF, BMP, TIFF, PNG and JPEG (their readers
// that shrink while they read, and Qt's whole decode behind them), built with AddressSanitizer and
// UndefinedBehaviorSanitizer. Its corpus is made here: BMPs and TIFFs by Qt's writers (24 and 32
// bits, a palette, 1 bit, 16 bits a channel), TIFFs of one strip, of planes apart, of tiles or of
// tiles taller than a band, and GIFs (codes of 9 bits, codes widening to 12, interlaced) by small
// writers of its own, each large enough to be shrunk, a PNG plain and interlaced (read from a file
// as it is averaged), a progressive JPEG alone and as a TIFF's strip, JPEG strips whose frame
// comes after large segments (past the first and the second read of a strip's head), a baseline
// JPEG of a scan a component (by jpegtran) and a progressive one of 400 scans (its last one
// repeated, each decoded over the whole picture: kept small for the runs' time); and the files
// that once went wrong: a GIF naming colours past its table (one of them its transparent one), a
// BMP whose pixels are said to start inside its headers, a TIFF of one row of the budget's pixels.
// Each run damages one as a cut download or a tag editor does (a cut, bit flips, a side in the
// header that lies, a span taken out) and decodes it, from its bytes and, every other run, from a
// file; a picture it gives must hold no more pixels than the budget and no side longer than the
// shrink leaves, and a case is held to a cap of CPU time. A sanitizer's stop prints the seed and the run that replays it.
// The layouts of some (tiles, planes apart, CMYK with alpha, subsampled strips, the segments before
// a JPEG strip's frame) are drawn from the seed and printed.
// Usage: cover-image-decode-fuzz [--seed N] [--runs N] [--run K] (seed 134, or KAVRO_FUZZ_SEED)
#include <algorithm>
#include <ctime>
#include <random>
#include <string>
#include <vector>
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include "InterlacedPngWriter.h"
#include "MinimalGifWriter.h"
#include "MinimalTiffWriter.h"
#include "SeededFuzzDriver.h"
#include "LibraryCore/Tags/CoverImageDecoder.h"

namespace {

constexpr int kMinSide = 256;

enum class Kind { Bmp, Tiff, Gif, Png, Jpeg };

struct Picture {
    Kind kind;
    QByteArray bytes;
    bool shrinks = true; // undamaged, gives a shrunk picture (else none)
};

QByteArray encoded(const QImage& image, const char* format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.write(image);
    return bytes;
}

// The JPEG rewritten by jpegtran with a scan of each of its three components alone.
QByteArray scanPerComponent(const QByteArray& jpeg)
{
    QTemporaryDir dir;
    QFile in(dir.filePath(QStringLiteral("in.jpg")));
    QFile scans(dir.filePath(QStringLiteral("scans")));
    if (!in.open(QIODevice::WriteOnly) || in.write(jpeg) != jpeg.size() || !scans.open(QIODevice::WriteOnly)
        || scans.write("0: 0 63 0 0;\n1: 0 63 0 0;\n2: 0 63 0 0;\n") <= 0)
        return {};
    in.close();
    scans.close();
    QProcess jpegtran;
    jpegtran.start(QStringLiteral("jpegtran"), {QStringLiteral("-scans"), scans.fileName(), QStringLiteral("-outfile"),
                                                 dir.filePath(QStringLiteral("out.jpg")), in.fileName()});
    jpegtran.waitForFinished(60000);
    QFile out(dir.filePath(QStringLiteral("out.jpg")));
    return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
}

// The progressive JPEG with its last scan repeated: libjpeg warns and decodes it again.
QByteArray lastScanRepeated(const QByteArray& jpeg, int times)
{
    const qsizetype lastScan = jpeg.lastIndexOf("\xff\xda");
    const qsizetype end = jpeg.lastIndexOf("\xff\xd9");
    if (lastScan < 0 || end < lastScan)
        return {};
    return jpeg.left(end) + jpeg.sliced(lastScan, end - lastScan).repeated(times) + jpeg.sliced(end);
}

// The JPEG with segments of the length given after its start, as EXIF, XMP or a profile come.
QByteArray withSegments(const QByteArray& jpeg, int count, int length)
{
    QByteArray segment("\xff\xe1", 2);
    segment.append(char((length + 2) >> 8)).append(char((length + 2) & 0xff)).append(QByteArray("Exif\0\0", 6));
    segment.append(QByteArray(length - 6, '\0'));
    return jpeg.left(2) + segment.repeated(count) + jpeg.sliced(2);
}

// A layout of strips or tiles drawn from the seed: tiles of 16 to 512 a side (their height apart),
// strips of 1 row to every row.
minimalTiff::Layout drawnLayout(std::mt19937_64& random, bool tiles, int height)
{
    minimalTiff::Layout layout;
    if (tiles) {
        layout.tileSide = 16 * int(1 + random() % 32);
        layout.tileHeight = 16 * int(1 + random() % 32);
    } else {
        layout.rowsPerStrip = int(1 + random() % quint64(height));
    }
    return layout;
}

std::string said(const minimalTiff::Layout& layout)
{
    return layout.tileSide > 0 ? "tiles " + std::to_string(layout.tileSide) + "x" + std::to_string(layout.tileHeight)
                               : "strips of " + std::to_string(layout.rowsPerStrip) + " rows";
}

std::vector<Picture> corpus(quint64 seed)
{
    // Sides no whole band fits: the last column and band take the pixels left over.
    QImage cover(1101, 1057, QImage::Format_ARGB32);
    for (int y = 0; y < cover.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(cover.scanLine(y));
        for (int x = 0; x < cover.width(); ++x)
            line[x] = qRgba((x * 7 + y) & 0xff, (y * 3) & 0xff, (x ^ y) & 0xff, x < 300 && y < 200 ? (x + y) & 0xff : 255);
    }
    const QImage opaque = cover.convertToFormat(QImage::Format_RGB32);
    const QImage palette = opaque.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    const QImage mono = opaque.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    const QByteArray gif = minimalGif::written(palette);
    // A table of 4 colours, where the codes name up to 256.
    QByteArray pastTheTable = gif;
    pastTheTable[10] = char(0xf1);
    pastTheTable.remove(13 + 4 * 3, 252 * 3);
    // The same, its transparent colour past the table too.
    QByteArray transparentPastTheTable = pastTheTable;
    transparentPastTheTable.insert(13 + 4 * 3, QByteArray("!\xf9\x04\x01\x00\x00\xc8\x00", 8));
    QByteArray pixelsInTheHeaders = encoded(opaque, "bmp");
    qToLittleEndian<quint32>(0, pixelsInTheHeaders.data() + 10);
    // Wide enough that a band of rows takes two passes over its one strip.
    const QImage wide = opaque.scaled(2200, 1100);
    const QByteArray progressiveJpeg = encoded(opaque, "jpeg", true);
    // Layouts and segment sizes drawn from the seed, so that each seed damages other ones: Deflate
    // tiles (a tile that fails past its first rows, or at once), planes apart, CMYK with alpha in
    // tiles and planes apart, subsampled strips, and the segments before a JPEG strip's frame past
    // the first read of its head (64 KB) and past the second (1 MB).
    std::mt19937_64 drawn(seed ^ 0x5eedc0feULL);
    minimalTiff::Layout tiles = drawnLayout(drawn, true, opaque.height());
    tiles.deflate = true;
    minimalTiff::Layout planes = drawnLayout(drawn, false, opaque.height());
    planes.planesApart = true;
    planes.deflate = drawn() % 2;
    minimalTiff::Layout cmykTiles = drawnLayout(drawn, true, opaque.height());
    cmykTiles.cmykAlpha = cmykTiles.deflate = true;
    minimalTiff::Layout cmykPlanes = drawnLayout(drawn, false, opaque.height());
    cmykPlanes.cmykAlpha = cmykPlanes.planesApart = cmykPlanes.deflate = true;
    // Strips of whole sampling units.
    const minimalTiff::Layout subsampled{.rowsPerStrip = 2 * int(1 + drawn() % quint64(opaque.height() / 2)), .deflate = true, .subsampled = true};
    const int pastFirstCount = int(2 + drawn() % 14);
    const int pastFirstLength = int(34000 + drawn() % 31000);
    const int pastSecondCount = int(17 + drawn() % 24);
    const int pastSecondLength = int(62000 + drawn() % 3000);
    std::printf("cover-image-decode-fuzz: seed %llu draws Deflate %s; planes apart in %s%s; CMYK and alpha in %s, planes apart in %s; subsampled %s; "
                "%d and %d segments of %d and %d bytes before a JPEG strip's frame\n",
                static_cast<unsigned long long>(seed), said(tiles).c_str(), said(planes).c_str(), planes.deflate ? ", Deflate" : "", said(cmykTiles).c_str(), said(cmykPlanes).c_str(),
                said(subsampled).c_str(), pastFirstCount, pastSecondCount, pastFirstLength, pastSecondLength);
    std::fflush(stdout);
    return {{Kind::Bmp, encoded(opaque, "bmp")},
            {Kind::Bmp, encoded(palette, "bmp")},
            {Kind::Bmp, encoded(mono, "bmp")},
            {Kind::Bmp, pixelsInTheHeaders},
            {Kind::Tiff, encoded(opaque, "tiff")},
            {Kind::Tiff, encoded(cover, "tiff")},
            {Kind::Tiff, encoded(palette, "tiff")},
            {Kind::Tiff, encoded(mono, "tiff")},
            {Kind::Tiff, encoded(opaque.convertToFormat(QImage::Format_RGBX64), "tiff")},
            {Kind::Tiff, minimalTiff::written(wide)},
            {Kind::Tiff, minimalTiff::written(opaque, {0, 256})},
            {Kind::Tiff, minimalTiff::written(opaque, {.planesApart = true})},
            {Kind::Tiff, minimalTiff::written(opaque, {.rowsPerStrip = 300, .planesApart = true})},
            {Kind::Tiff, minimalTiff::written(opaque.copy(0, 0, 40, 1), {1, 0}, QSize(int(kavro::CoverImageDecoder::kMaxPixels), 1)), false},
            {Kind::Gif, gif},
            {Kind::Gif, minimalGif::written(opaque.scaled(1543, 1600).convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither))},
            {Kind::Gif, minimalGif::written(palette, {}, true)},
            {Kind::Gif, minimalGif::written(palette, {}, false, true)},
            {Kind::Gif, pastTheTable},
            {Kind::Gif, transparentPastTheTable},
            {Kind::Png, encoded(cover, "png")},
            {Kind::Png, interlacedPng::written(cover)},
            // Tiles far taller than a band (read in two), one tile's bytes named for all.
            {Kind::Tiff, minimalTiff::written(wide.copy(0, 0, 16, 1100), {0, 16, 2048, true}, wide.size())},
            {Kind::Tiff, minimalTiff::jpegStrip(progressiveJpeg, opaque.size(), 2)},
            {Kind::Tiff, minimalTiff::jpegStrip(withSegments(encoded(opaque, "jpeg"), pastFirstCount, pastFirstLength), opaque.size(), 2)},
            {Kind::Tiff, minimalTiff::jpegStrip(withSegments(progressiveJpeg, pastSecondCount, pastSecondLength), opaque.size(), 2)},
            {Kind::Tiff, minimalTiff::written(opaque, tiles)},
            {Kind::Tiff, minimalTiff::written(opaque, planes)},
            {Kind::Tiff, minimalTiff::written(cover, cmykTiles)},
            {Kind::Tiff, minimalTiff::written(cover, cmykPlanes)},
            {Kind::Tiff, minimalTiff::written(opaque, subsampled)},
            {Kind::Jpeg, progressiveJpeg},
            {Kind::Jpeg, scanPerComponent(encoded(opaque, "jpeg"))},
            {Kind::Jpeg, lastScanRepeated(encoded(opaque.scaled(600, 560), "jpeg", true), 390)}};
}

void put16(QByteArray& bytes, qsizetype at, quint32 value)
{
    if (at + 2 <= bytes.size()) {
        bytes[at] = char(value & 0xff);
        bytes[at + 1] = char((value >> 8) & 0xff);
    }
}

void put32(QByteArray& bytes, qsizetype at, quint32 value)
{
    put16(bytes, at, value & 0xffff);
    put16(bytes, at + 2, value >> 16);
}

// A side the header names, made to lie: a little, wildly, or past what any decode may take.
quint32 lyingSide(std::mt19937_64& random)
{
    switch (random() % 3) {
    case 0:
        return 1 + quint32(random() % 64);
    case 1:
        return 1000 + quint32(random() % 2000);
    default:
        return 8000 + quint32(random() % 60000);
    }
}

void lieAboutTheSize(QByteArray& bytes, Kind kind, std::mt19937_64& random)
{
    switch (kind) {
    case Kind::Bmp: // the info header's width and height (a negative height runs top down)
        put32(bytes, 18 + 4 * qsizetype(random() % 2), random() % 8 ? lyingSide(random) : quint32(-qint32(lyingSide(random))));
        break;
    case Kind::Gif: // the screen's or the frame's width or height
        put16(bytes, random() % 2 ? 6 + 2 * qsizetype(random() % 2) : 6 + 7 + 768 + 5 + 2 * qsizetype(random() % 2), lyingSide(random));
        break;
    case Kind::Png: // the header's width or height, big-endian
        qToBigEndian<quint32>(lyingSide(random), bytes.data() + 16 + 4 * qsizetype(random() % 2));
        break;
    case Kind::Jpeg: { // the frame header's height or width, big-endian
        const qsizetype frame = bytes.indexOf("\xff\xc2");
        if (frame >= 0 && frame + 9 <= bytes.size())
            qToBigEndian<quint16>(quint16(lyingSide(random)), bytes.data() + frame + 5 + 2 * qsizetype(random() % 2));
        break;
    }
    case Kind::Tiff: { // the value of a short or long entry of the first directory (width, height, offsets, counts)
        const qsizetype directory = qsizetype(quint8(bytes[4])) | qsizetype(quint8(bytes[5])) << 8 | qsizetype(quint8(bytes[6])) << 16;
        if (directory + 2 > bytes.size())
            break;
        const int entries = quint8(bytes[directory]) | quint8(bytes[directory + 1]) << 8;
        if (entries > 0)
            put32(bytes, directory + 2 + 12 * qsizetype(random() % quint64(entries)) + 8, lyingSide(random));
        break;
    }
    }
}

QByteArray damaged(const Picture& picture, std::mt19937_64& random)
{
    QByteArray bytes = picture.bytes;
    const auto pick = [&](quint64 below) { return qsizetype(random() % below); };
    switch (pick(5)) {
    case 0: // a cut: in the header, or anywhere
        bytes.truncate(random() % 2 ? pick(64) : pick(quint64(bytes.size())));
        break;
    case 1:
        seededFuzz::flipBits(bytes, random, true);
        break;
    case 2:
        lieAboutTheSize(bytes, picture.kind, random);
        break;
    case 3: // a header byte changed
        bytes[pick(std::min<quint64>(64, bytes.size()))] = char(random());
        break;
    default:
        seededFuzz::removeSpan(bytes, random);
        break;
    }
    return bytes;
}

// What is wrong with the picture a decode gave: not shrunk within the budget (no side of a picture
// of at least 4 times the side on it stays above 4 times it).
std::string outOfBounds(const std::optional<QImage>& image)
{
    if (image && (quint64(image->width()) * quint64(image->height()) > kavro::CoverImageDecoder::kMaxPixels
                  || image->width() >= 4 * kMinSide || image->height() >= 4 * kMinSide))
        return "a " + std::to_string(image->width()) + "x" + std::to_string(image->height()) + " picture, not shrunk within the budget";
    return {};
}

// The picture decoded from a file holding the bytes, as a cover file is read.
std::optional<QImage> decodedFromFile(const QString& path, const QByteArray& bytes, std::string& wrong)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        wrong = "the file could not be written";
        return std::nullopt;
    }
    file.close();
    if (!file.open(QIODevice::ReadOnly)) {
        wrong = "the file could not be read";
        return std::nullopt;
    }
    return kavro::CoverImageDecoder::decodeNear(file, kMinSide);
}

// The most CPU time one damaged case may take, with sanitizers (an undamaged one takes well under
// a second).
constexpr double kCaseCpuSeconds = 30;

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::vector<Picture> pictures = corpus(seededFuzz::seedOf(argc, argv));
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cover.jpg"));
    // Undamaged, each gives what it should, from its file the same as from its bytes. (Damaged, a
    // file may give another picture of what is left: libtiff reads a cut strip further from a file
    // than from memory.)
    const auto corpusHolds = [&]() -> std::string {
        for (size_t i = 0; i < pictures.size(); ++i) {
            const std::optional<QImage> whole = kavro::CoverImageDecoder::decodeNear(pictures[i].bytes, kMinSide);
            // A JPEG is scaled to the side as it decodes.
            const int least = pictures[i].kind == Kind::Jpeg ? kMinSide : 2 * kMinSide;
            if (pictures[i].shrinks != (whole && whole->width() >= least && whole->width() <= 4 * kMinSide && whole->height() >= least))
                return "undamaged, picture " + std::to_string(i) + " of the corpus was " + (whole ? "" : "not ") + "shrunk";
            std::string wrong;
            if (decodedFromFile(path, pictures[i].bytes, wrong) != whole)
                return wrong.empty() ? "undamaged, picture " + std::to_string(i) + " of the corpus gave another picture from its file" : wrong;
        }
        return {};
    };
    return seededFuzz::drive("cover-image-decode-fuzz", argc, argv, 600, corpusHolds, [&](qint64 run, std::mt19937_64& random) -> std::string {
        const Picture& picture = pictures[size_t(random() % pictures.size())];
        const QByteArray bytes = damaged(picture, random);
        // A damaged header must not make a decode of unbounded work: a case is held to a cap of
        // the thread's CPU time (not the clock's, which a busy machine stretches).
        const double started = threadSeconds();
        const auto slow = [&]() -> std::string {
            const double spent = threadSeconds() - started;
            return spent > kCaseCpuSeconds ? "a case took " + std::to_string(spent) + " s of CPU" : std::string();
        };
        if (const std::string wrong = outOfBounds(kavro::CoverImageDecoder::decodeNear(bytes, kMinSide)); !wrong.empty())
            return wrong;
        if (run % 2 == 0)
            return slow();
        std::string wrong;
        const std::optional<QImage> fromFile = decodedFromFile(path, bytes, wrong);
        if (!wrong.empty())
            return wrong;
        if (const std::string out = outOfBounds(fromFile); !out.empty())
            return out;
        return slow();
    });
}
