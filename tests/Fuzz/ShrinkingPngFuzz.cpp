// A seeded mutational fuzzer of the PNG reader that shrinks while it reads, built with
// AddressSanitizer and UndefinedBehaviorSanitizer. Its corpus is made here with Qt's own PNG writer:
// every kind of PNG a cover comes as (RGB, RGBA, grey of 1 and 8 bits, 16 bits a channel, a palette
// with transparency), large enough to be shrunk, and an interlaced one by libpng. Each run damages
// one of them as a cut download or a tag editor does (a cut at or inside a chunk, bit flips, a chunk
// length that lies, a broken CRC, a changed header byte, a span taken out) and reads it; a picture
// it gives must cover the asked side. A sanitizer's stop prints the seed and the run that replays it.
// Usage: shrinking-png-fuzz [--seed N] [--runs N] [--run K] (seed 134, or KAVRO_FUZZ_SEED)
#include <algorithm>
#include <random>
#include <string>
#include <vector>
#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>

#include "InterlacedPngWriter.h"
#include "SeededFuzzDriver.h"
#include "LibraryCore/Tags/ShrinkingPngReader.h"

namespace {

constexpr int kMinSide = 512;
QByteArray encoded(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.write(image);
    return bytes;
}

std::vector<QByteArray> corpus()
{
    // Sides no whole block fits: the last column and row take the pixels left over.
    QImage cover(1101, 1057, QImage::Format_ARGB32);
    for (int y = 0; y < cover.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(cover.scanLine(y));
        for (int x = 0; x < cover.width(); ++x)
            line[x] = qRgba((x * 7 + y) & 0xff, (y * 3) & 0xff, (x ^ y) & 0xff, x < 300 && y < 200 ? (x + y) & 0xff : 255);
    }
    const QImage opaque = cover.convertToFormat(QImage::Format_RGB32);
    const QImage palette = cover.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    return {encoded(opaque),
            encoded(cover),
            encoded(opaque.convertToFormat(QImage::Format_Grayscale8)),
            encoded(opaque.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither)),
            encoded(opaque.convertToFormat(QImage::Format_RGBX64)),
            encoded(cover.convertToFormat(QImage::Format_RGBA64)),
            encoded(palette),
            encoded(opaque.scaled(1543, 1600)),
            interlacedPng::written(cover)};
}

quint32 be32(const QByteArray& bytes, qsizetype at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

void put32(QByteArray& bytes, qsizetype at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char(value >> (24 - 8 * i));
}

std::vector<qsizetype> chunkStarts(const QByteArray& bytes)
{
    std::vector<qsizetype> starts;
    for (qsizetype at = 8; at + 12 <= bytes.size(); at += 12 + qsizetype(be32(bytes, at)))
        starts.push_back(at);
    return starts;
}

QByteArray damaged(const QByteArray& original, const std::vector<qsizetype>& starts, std::mt19937_64& random)
{
    QByteArray bytes = original;
    const auto pick = [&](quint64 below) { return qsizetype(random() % below); };
    const qsizetype chunk = starts[size_t(pick(starts.size()))];
    switch (pick(6)) {
    case 0: // a cut at a chunk, or inside its header
        bytes.truncate(std::min(bytes.size(), chunk + pick(14)));
        break;
    case 1:
        seededFuzz::flipBits(bytes, random, false);
        break;
    case 2: // a length that lies a little, or wildly (kept below 64 KB past the real one)
        put32(bytes, chunk, random() % 2 ? be32(bytes, chunk) + quint32(pick(64)) - 32 : be32(bytes, chunk) + quint32(pick(65536)));
        break;
    case 3:
        if (const qsizetype crc = chunk + 8 + qsizetype(be32(bytes, chunk)); crc < bytes.size())
            bytes[crc] = char(bytes[crc] ^ 0x55);
        break;
    case 4: // the header's width, height, depth, colour type or interlace
        bytes[16 + pick(13)] = char(random());
        break;
    default:
        seededFuzz::removeSpan(bytes, random);
        break;
    }
    return bytes;
}

} // namespace

int main(int argc, char* argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const std::vector<QByteArray> pictures = corpus();
    std::vector<std::vector<qsizetype>> starts;
    for (const QByteArray& picture : pictures)
        starts.push_back(chunkStarts(picture));
    const auto corpusHolds = [&]() -> std::string {
        for (const QByteArray& picture : pictures) {
            const std::optional<QImage> whole = kavro::ShrinkingPngReader::readShrunk(picture, kMinSide);
            if (!whole || whole->width() < kMinSide || whole->height() < kMinSide)
                return "an undamaged picture of the corpus was not shrunk";
        }
        return {};
    };
    return seededFuzz::drive("shrinking-png-fuzz", argc, argv, 2000, corpusHolds, [&](qint64, std::mt19937_64& random) -> std::string {
        const size_t which = size_t(random() % pictures.size());
        const QByteArray bytes = damaged(pictures[which], starts[which], random);
        if (const std::optional<QImage> shrunk = kavro::ShrinkingPngReader::readShrunk(bytes, kMinSide);
            shrunk && (shrunk->width() < kMinSide || shrunk->height() < kMinSide))
            return "a " + std::to_string(shrunk->width()) + "x" + std::to_string(shrunk->height()) + " picture, smaller than the side asked";
        return {};
    });
}
