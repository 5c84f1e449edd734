#include "LibraryCore/Tags/ShrinkingBmpReader.h"
#include "LibraryCore/Tags/BlockAverage.h"

#include <algorithm>
#include <vector>
#include <QtEndian>

namespace kavro::ShrinkingBmpReader {

namespace {

constexpr qsizetype kHeadersSize = 14 + 40; // the file header and the smallest info header

} // namespace

std::optional<QImage> readShrunk(const QByteArray& bytes, int minSide, quint64 maxPixels)
{
    if (bytes.size() < kHeadersSize || !bytes.startsWith("BM") || minSide <= 0)
        return std::nullopt;
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const quint64 pixelsAt = qFromLittleEndian<quint32>(data + 10);
    const quint32 infoSize = qFromLittleEndian<quint32>(data + 14);
    const qint64 width = qFromLittleEndian<qint32>(data + 18);
    const qint64 signedHeight = qFromLittleEndian<qint32>(data + 22);
    // Rows run from the bottom up, or from the top down when the height is negative.
    const bool bottomUp = signedHeight > 0;
    const qint64 height = bottomUp ? signedHeight : -signedHeight;
    if (infoSize < 40 || qFromLittleEndian<quint16>(data + 26) != 1 || qFromLittleEndian<quint16>(data + 28) != 24
        || qFromLittleEndian<quint32>(data + 30) != 0 || width <= 0 || height <= 0
        || quint64(width) * quint64(height) > maxPixels)
        return std::nullopt;
    const int factorX = int(std::max<qint64>(1, width / minSide));
    const int factorY = int(std::max<qint64>(1, height / minSide));
    const quint64 stride = (quint64(width) * 3 + 3) & ~quint64(3);
    // A cut file is left to Qt's reader, which gives the rows that are there as it always has.
    // Pixels said to start inside the headers are left to Qt's reader too, which reads them after.
    if ((factorX < 2 && factorY < 2) || pixelsAt < 14 + quint64(infoSize) || pixelsAt > quint64(bytes.size()) || stride * quint64(height) > quint64(bytes.size()) - pixelsAt)
        return std::nullopt;
    const int columns = int(width / factorX);
    const int rows = int(height / factorY);
    QImage image(columns, rows, QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    BlockAverage blocks(image, quint64(width), quint64(height), factorX, factorY);
    for (qint64 y = 0; y < height; ++y) {
        const uchar* pixel = data + pixelsAt + stride * quint64(bottomUp ? height - 1 - y : y);
        for (qint64 x = 0; x < width; ++x, pixel += 3)
            blocks.add(pixel[2], pixel[1], pixel[0], 255);
        blocks.endRow(quint64(y));
    }
    return image;
}

} // namespace kavro::ShrinkingBmpReader
