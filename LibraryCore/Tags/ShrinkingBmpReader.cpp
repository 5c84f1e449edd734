#include "LibraryCore/Tags/ShrinkingBmpReader.h"
#include "LibraryCore/Tags/BlockAverage.h"

#include <algorithm>
#include <vector>
#include <QBuffer>
#include <QtEndian>

namespace kavro::ShrinkingBmpReader {

namespace {

constexpr qsizetype kHeadersSize = 14 + 40; // the file header and the smallest info header

} // namespace

std::optional<QImage> readShrunk(QIODevice& file, int minSide, quint64 maxPixels)
{
    uchar data[kHeadersSize];
    if (minSide <= 0 || file.isSequential() || !file.seek(0) || file.read(reinterpret_cast<char*>(data), kHeadersSize) != kHeadersSize
        || data[0] != 'B' || data[1] != 'M')
        return std::nullopt;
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
    const quint64 size = quint64(std::max<qint64>(0, file.size()));
    // A cut file is left to Qt's reader, which gives the rows that are there as it always has.
    // Pixels said to start inside the headers are left to Qt's reader too, which reads them after.
    if ((factorX < 2 && factorY < 2) || pixelsAt < 14 + quint64(infoSize) || pixelsAt > size || stride * quint64(height) > size - pixelsAt)
        return std::nullopt;
    const int columns = int(width / factorX);
    const int rows = int(height / factorY);
    QImage image(columns, rows, QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    BlockAverage blocks(image, quint64(width), quint64(height), factorX, factorY);
    std::vector<char> row(stride);
    for (qint64 y = 0; y < height; ++y) {
        // A file that changed under the read since its size was taken gives no picture.
        if (!file.seek(qint64(pixelsAt + stride * quint64(bottomUp ? height - 1 - y : y))) || file.read(row.data(), qint64(stride)) != qint64(stride))
            return std::nullopt;
        const auto* pixel = reinterpret_cast<const uchar*>(row.data());
        for (qint64 x = 0; x < width; ++x, pixel += 3)
            blocks.add(pixel[2], pixel[1], pixel[0], 255);
        blocks.endRow(quint64(y));
    }
    return image;
}

std::optional<QImage> readShrunk(const QByteArray& bytes, int minSide, quint64 maxPixels)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    return readShrunk(buffer, minSide, maxPixels);
}

} // namespace kavro::ShrinkingBmpReader
