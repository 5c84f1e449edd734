// A seeded mutational fuzzer of the cover decode for GIF, BMP and TIFF (their readers that shrink
// while they read, and Qt's whole decode behind them), built with AddressSanitizer and
// UndefinedBehaviorSanitizer. Its corpus is made here: BMPs and TIFFs by Qt's writers (24 and 32
// bits, a palette, 1 bit, 16 bits a channel), GIFs by a small writer of its own (codes of 9 bits, and
// codes widening to 12), each large enough to be shrunk. Each run damages one as a cut download or a
// tag editor does (a cut, bit flips, a side in the header that lies, a span taken out) and decodes
// it; a picture it gives must hold no more pixels than the budget and no side longer than the
// shrink leaves. A sanitizer's stop prints the seed and the run that replays it.
// Usage: cover-image-decode-fuzz [--seed N] [--runs N] [--run K] (seed 134, or KAVRO_FUZZ_SEED)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>
#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QString>

#include "FuzzReplay.h"
#include "MinimalGifWriter.h"
#include "LibraryCore/Tags/CoverImageDecoder.h"

namespace {

constexpr int kMinSide = 256;
quint64 g_seed = 134;

enum class Kind { Bmp, Tiff, Gif };

struct Picture {
    Kind kind;
    QByteArray bytes;
};

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

std::vector<Picture> corpus()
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
    return {{Kind::Bmp, encoded(opaque, "bmp")},
            {Kind::Bmp, encoded(palette, "bmp")},
            {Kind::Bmp, encoded(mono, "bmp")},
            {Kind::Tiff, encoded(opaque, "tiff")},
            {Kind::Tiff, encoded(cover, "tiff")},
            {Kind::Tiff, encoded(palette, "tiff")},
            {Kind::Tiff, encoded(mono, "tiff")},
            {Kind::Tiff, encoded(opaque.convertToFormat(QImage::Format_RGBX64), "tiff")},
            {Kind::Gif, minimalGif::written(palette)},
            {Kind::Gif, minimalGif::written(opaque.scaled(1543, 1600).convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither))},
            {Kind::Gif, minimalGif::written(palette, {}, true)}};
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
        for (qsizetype flips = 1 + pick(8); flips > 0; --flips) {
            const qsizetype at = random() % 2 ? pick(std::min<quint64>(64, bytes.size())) : pick(quint64(bytes.size()));
            bytes[at] = char(bytes[at] ^ (1 << pick(8)));
        }
        break;
    case 2:
        lieAboutTheSize(bytes, picture.kind, random);
        break;
    case 3: // a header byte changed
        bytes[pick(std::min<quint64>(64, bytes.size()))] = char(random());
        break;
    default:
        bytes.remove(pick(quint64(bytes.size())), 1 + pick(64));
        break;
    }
    return bytes;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (const char* seed = std::getenv("KAVRO_FUZZ_SEED"))
        g_seed = std::strtoull(seed, nullptr, 10);
    qint64 runs = 600;
    qint64 only = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString option = QString::fromLocal8Bit(argv[i]);
        const qint64 value = std::strtoll(argv[i + 1], nullptr, 10);
        if (option == u"--seed")
            g_seed = quint64(value);
        else if (option == u"--runs")
            runs = value;
        else if (option == u"--run")
            only = value;
    }
    fuzzReplay::install();
    std::printf("cover-image-decode-fuzz: seed %llu, %lld runs\n", static_cast<unsigned long long>(g_seed), static_cast<long long>(runs));
    std::fflush(stdout);
    const std::vector<Picture> pictures = corpus();
    for (const Picture& picture : pictures) {
        // Undamaged, each is shrunk in bands: else the runs would test only the way out.
        const std::optional<QImage> whole = kavro::CoverImageDecoder::decodeNear(picture.bytes, kMinSide);
        if (!whole || whole->width() < 2 * kMinSide || whole->width() > 4 * kMinSide || whole->height() < 2 * kMinSide) {
            std::fprintf(stderr, "cover-image-decode-fuzz: an undamaged picture of the corpus was not shrunk\n");
            return 1;
        }
    }
    for (qint64 run = only >= 0 ? only : 0; run < (only >= 0 ? only + 1 : runs); ++run) {
        fuzzReplay::note("cover-image-decode-fuzz", "", g_seed, run);
        std::mt19937_64 random(g_seed * 1000003 + quint64(run));
        const Picture& picture = pictures[size_t(random() % pictures.size())];
        const QByteArray bytes = damaged(picture, random);
        // Shrunk, no side of a picture of at least 4 times the side on it stays above 4 times it.
        if (const std::optional<QImage> image = kavro::CoverImageDecoder::decodeNear(bytes, kMinSide);
            image && (quint64(image->width()) * quint64(image->height()) > kavro::CoverImageDecoder::kMaxPixels
                      || image->width() >= 4 * kMinSide || image->height() >= 4 * kMinSide)) {
            std::fprintf(stderr, "cover-image-decode-fuzz: a %dx%d picture, not shrunk within the budget%s", image->width(),
                         image->height(), fuzzReplay::line());
            return 1;
        }
    }
    std::printf("cover-image-decode-fuzz: %lld runs held\n", static_cast<long long>(only >= 0 ? 1 : runs));
    return 0;
}
