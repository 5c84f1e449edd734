#include "LibraryCore/Tags/CoverImageDecoder.h"

#include <algorithm>
#include <QBuffer>
#include <QColorSpace>
#include <QImageReader>
#include <QSize>

#include "LibraryCore/Tags/JpegFrame.h"
#include "LibraryCore/Tags/ShrinkingBmpReader.h"
#include "LibraryCore/Tags/ShrinkingGifReader.h"
#include "LibraryCore/Tags/ShrinkingPngReader.h"
#include "LibraryCore/Tags/ShrinkingTiffReader.h"
#include "LibraryCore/Tags/ShrinkingWebpReader.h"

namespace kavro::CoverImageDecoder {

namespace {

// Rows of the shrunk picture made from one band of the whole one: a band is converted to 32 bits
// alone, so a picture of 1 or 8 bits a pixel never exists at 4 bytes a pixel all at once.
constexpr int kBandRows = 16;
// Pixels of a band converted at a time: a band wider than this (a picture of few rows and great
// width) is converted in pieces of whole blocks.
constexpr qint64 kBandPixels = qint64(4) << 20;

bool within(QSize size)
{
    return size.isValid() && quint64(size.width()) * quint64(size.height()) <= kMaxPixels;
}

// The whole picture shrunk on each side by its own whole factor, band by band, as the PNG reader
// shrinks while it reads.
QImage shrunkInBands(const QImage& whole, int minSide)
{
    const QImage::Format format = whole.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const int factorX = std::max(1, whole.width() / minSide);
    const int factorY = std::max(1, whole.height() / minSide);
    if (factorX < 2 && factorY < 2)
        return whole.convertToFormat(format);
    const int columns = whole.width() / factorX;
    const int rows = whole.height() / factorY;
    QImage shrunk(columns, rows, format);
    if (shrunk.isNull())
        return {};
    for (int outY = 0; outY < rows; outY += kBandRows) {
        const int outRows = std::min(kBandRows, rows - outY);
        // The last band takes the rows left over, as the last row of a whole shrink does.
        const int fromY = outY * factorY;
        const int fromRows = outY + outRows == rows ? whole.height() - fromY : outRows * factorY;
        const int pieceColumns = int(std::clamp<qint64>(kBandPixels / (qint64(factorX) * fromRows), 1, columns));
        for (int outX = 0; outX < columns; outX += pieceColumns) {
            const int outColumns = std::min(pieceColumns, columns - outX);
            const int fromX = outX * factorX;
            const int fromColumns = outX + outColumns == columns ? whole.width() - fromX : outColumns * factorX;
            const QImage band = whole.copy(fromX, fromY, fromColumns, fromRows)
                                    .convertToFormat(format)
                                    .scaled(outColumns, outRows, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            if (band.isNull() || band.format() != format)
                return {};
            for (int y = 0; y < outRows; ++y)
                std::copy_n(band.constScanLine(y), qsizetype(outColumns) * 4, shrunk.scanLine(outY + y) + qsizetype(outX) * 4);
        }
    }
    shrunk.setColorSpace(whole.colorSpace());
    return shrunk;
}

// A JPEG whose decode would hold more than the budget for its coefficients (however small its
// output) or decode more scans than an encoder writes.
bool jpegBeyondBudget(const QByteArray& bytes)
{
    const std::optional<JpegFrame::Frame> frame = JpegFrame::read(bytes);
    return frame && (frame->heldCoefficientBytes() > kMaxPixels * 4 || frame->scans > JpegFrame::kMaxScans);
}

// Qt's reader over the whole picture, held to the budget.
std::optional<QImage> decodedWhole(QIODevice& input, int minSide)
{
    if (!input.seek(0))
        return std::nullopt;
    QImageReader reader(&input);
    // A photo's orientation (a JPEG's EXIF, a TIFF's tag) is how it is meant to be seen.
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // A size the header names is checked before a pixel is read; a reader that cannot tell it is
    // held to the budget by what it gave, before that is converted to 4 bytes a pixel.
    if (size.isValid() && !within(size))
        return std::nullopt;
    // A reader that cannot scale while it decodes scales the whole picture after it: cheap for one
    // below twice the side, which is left to it as before; a larger one is shrunk in bands below.
    const bool scales = reader.supportsOption(QImageIOHandler::ScaledSize)
                        || (size.width() < 2 * minSide && size.height() < 2 * minSide);
    if (scales && size.isValid() && size.width() >= minSide && size.height() >= minSide)
        reader.setScaledSize(QSize(minSide, minSide));
    const QImage image = reader.read();
    if (image.isNull() || !within(image.size()))
        return std::nullopt;
    QImage shrunk = shrunkInBands(image, 2 * minSide);
    if (shrunk.isNull())
        return std::nullopt;
    return shrunk;
}

// A BMP or TIFF read from where it is, only the rows or strips its shrinking reader averages;
// one that reader does not take is read whole. A TIFF whose strips or tiles the budget cannot hold
// is refused: its whole decode would hold more.
std::optional<QImage> streamedOrWhole(QIODevice& file, int minSide)
{
    if (std::optional<QImage> shrunk = ShrinkingBmpReader::readShrunk(file, 2 * minSide, kMaxPixels))
        return shrunk;
    if (ShrinkingTiffReader::Read tiff = ShrinkingTiffReader::readShrunk(file, 2 * minSide, kMaxPixels); tiff.image || tiff.refused)
        return std::move(tiff.image);
    return decodedWhole(file, minSide);
}


// The bytes decoded, their PNG or GIF reading that shrinks already tried (from their file) or not.
std::optional<QImage> decodedBytes(const QByteArray& bytes, int minSide, bool shrinkingTried)
{
    using ShrinkingPngReader::Reach;
    if (bytes.isEmpty() || minSide <= 0 || ShrinkingPngReader::claimsMoreThanItHolds(bytes, Reach::UpToThePixels))
        return std::nullopt;
    // PNG, TIFF, GIF and an uncompressed BMP of 24 bits are averaged down to twice the side while
    // they are read, WebP and JPEG scale while they decode; the others (other BMPs, a GIF frame
    // that does not fill its picture) only decode whole, within the budget.
    if (!shrinkingTried) {
        if (std::optional<QImage> shrunk = ShrinkingPngReader::readShrunk(bytes, 2 * minSide))
            return shrunk;
    }
    QBuffer input;
    input.setData(bytes);
    if (!input.open(QIODevice::ReadOnly))
        return std::nullopt;
    if (bytes.startsWith("BM") || ShrinkingTiffReader::isTiff(bytes))
        return streamedOrWhole(input, minSide);
    if (!shrinkingTried) {
        if (std::optional<QImage> shrunk = ShrinkingGifReader::readShrunk(bytes, 2 * minSide, kMaxPixels))
            return shrunk;
    }
    if (std::optional<QImage> scaled = ShrinkingWebpReader::readShrunk(bytes, QSize(minSide, minSide)))
        return scaled;
    if (ShrinkingPngReader::claimsMoreThanItHolds(bytes, Reach::WholeFile) || jpegBeyondBudget(bytes))
        return std::nullopt;
    return decodedWhole(input, minSide);
}

} // namespace

std::optional<QImage> decodeNear(const QByteArray& bytes, int minSide)
{
    return decodedBytes(bytes, minSide, false);
}

std::optional<QImage> decodeNear(QIODevice& file, int minSide)
{
    if (minSide <= 0 || file.isSequential() || !file.seek(0))
        return std::nullopt;
    const QByteArray head = file.peek(8);
    if (head.startsWith("BM") || ShrinkingTiffReader::isTiff(head))
        return streamedOrWhole(file, minSide);
    const bool png = ShrinkingPngReader::isPng(head);
    const bool gif = head.startsWith("GIF87a") || head.startsWith("GIF89a");
    if (png) {
        if (ShrinkingPngReader::claimsMoreThanItHolds(file, ShrinkingPngReader::Reach::UpToThePixels))
            return std::nullopt;
        if (std::optional<QImage> shrunk = ShrinkingPngReader::readShrunk(file, 2 * minSide))
            return shrunk;
    } else if (gif) {
        if (std::optional<QImage> shrunk = ShrinkingGifReader::readShrunk(file, 2 * minSide, kMaxPixels))
            return shrunk;
    }
    if (file.size() > kMaxWholeFileBytes || !file.seek(0))
        return std::nullopt;
    return decodedBytes(file.readAll(), minSide, png || gif);
}

} // namespace kavro::CoverImageDecoder
