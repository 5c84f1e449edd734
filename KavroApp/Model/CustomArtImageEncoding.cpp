/*
 * Scales, encodes and decodes pictures in memory. Both decoders end in one reader setup, so bytes
 * and files get the same rotation and memory limit, and the encoder scales before it compresses.
 * Input that can't be read or encoded comes back as a null image or an empty optional.
 */
#include "KavroApp/Model/CustomArtImageEncoding.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

namespace kavro {

namespace CustomArtImageEncoding {

namespace {

QImage readUpright(QImageReader& reader)
{
    // Both settings act on the read below, so they must be made before it.
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMegabytes);
    return reader.read();
}

} // namespace

QImage resized(const QImage& image, int maxDimension)
{
    const int w = image.width();
    const int h = image.height();
    if (w <= 0 || h <= 0 || maxDimension <= 0)
        return image;
    const double ratio = double(maxDimension) / double(std::max(w, h));
    if (ratio >= 1.0)
        return image;
    // 2000 by 1000 at 512 gives ratio 0.256 and 512 by 256. A 4000 by 2 strip would round to
    // height 0, and scaling to an empty size gives a null image, so each side stays at least 1.
    const QSize target(std::max(1, qRound(w * ratio)), std::max(1, qRound(h * ratio)));
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::optional<QByteArray> jpegData(const QImage& image, int maxDimension, double quality)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    // 0.85 becomes 85; values outside 0 to 1 are clamped to the ends.
    writer.setQuality(qBound(0, qRound(quality * 100.0), 100));
    if (!writer.write(resized(image, maxDimension)) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

QImage decode(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return readUpright(reader);
}

QImage decodeFile(const QString& path)
{
    QImageReader reader(path);
    return readUpright(reader);
}

} // namespace CustomArtImageEncoding

namespace ArtistCustomArtStore {

std::optional<QByteArray> jpegData(const QImage& image, int maxDimension, double quality)
{
    return CustomArtImageEncoding::jpegData(image, maxDimension, quality);
}

} // namespace ArtistCustomArtStore

} // namespace kavro
