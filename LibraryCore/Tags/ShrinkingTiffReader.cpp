#include "LibraryCore/Tags/ShrinkingTiffReader.h"
#include "LibraryCore/Tags/BlockAverage.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include <QBuffer>
#include <QColorSpace>
#include <QScopeGuard>

namespace kavro::ShrinkingTiffReader {

namespace {

// The band of rows libtiff converts at a time, at most (one row, when a row is larger).
constexpr quint64 kBandBytes = quint64(8) << 20;
// Pixels a decode may take through strips and tiles, for each pixel of the budget: a picture at the
// budget in one strip, read again from its start for each band, is sixteen.
constexpr quint64 kMaxDecodedPixelsPerPixelBudget = 16;

// The file as libtiff reads it: from where it is, at the place libtiff last sought.
struct DeviceSource {
    QIODevice* device = nullptr;
    toff_t size = 0;
    toff_t at = 0;
};

tmsize_t readFromDevice(thandle_t handle, void* out, tmsize_t length)
{
    auto* source = static_cast<DeviceSource*>(handle);
    if (length <= 0 || source->at >= source->size
        || (source->device->pos() != qint64(source->at) && !source->device->seek(qint64(source->at))))
        return 0;
    const qint64 taken = source->device->read(static_cast<char*>(out), qint64(std::min<toff_t>(toff_t(length), source->size - source->at)));
    if (taken <= 0)
        return 0;
    source->at += toff_t(taken);
    return tmsize_t(taken);
}

tmsize_t refuseWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t seekInDevice(thandle_t handle, toff_t offset, int whence)
{
    auto* source = static_cast<DeviceSource*>(handle);
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return toff_t(-1);
    const toff_t base = whence == SEEK_CUR ? source->at : whence == SEEK_END ? source->size : 0;
    source->at = base + offset;
    return source->at;
}

int closeNothing(thandle_t) { return 0; }
toff_t deviceSize(thandle_t handle) { return static_cast<DeviceSource*>(handle)->size; }
// Bytes already in memory are read where they are, with no copy of libtiff's; a file is not
// mapped (one cut while it is read would end the process).
int mapBuffer(thandle_t handle, void** base, toff_t* size)
{
    const auto* buffer = qobject_cast<const QBuffer*>(static_cast<DeviceSource*>(handle)->device);
    if (!buffer)
        return 0;
    *base = const_cast<char*>(buffer->data().constData());
    *size = toff_t(buffer->data().size());
    return 1;
}

void unmapNothing(thandle_t, void*, toff_t) {}

// A file this reader does not take goes back to QImageReader, which says what is wrong with it.
int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct Closer {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

} // namespace

bool isTiff(const QByteArray& head)
{
    return head.startsWith("II*\0") || head.startsWith(QByteArray("MM\0*", 4));
}

Read readShrunk(QIODevice& file, int minSide, quint64 maxPixels)
{
    if (minSide <= 0 || file.isSequential() || file.size() < 8 || !file.seek(0) || !isTiff(file.peek(4)))
        return {};
    DeviceSource source{&file, toff_t(file.size()), 0};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return {};
    TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
    // No single allocation of libtiff's beyond what a whole decode may take.
    const quint64 budget = maxPixels * 4;
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(budget));
    const std::unique_ptr<TIFF, Closer> tiff(TIFFClientOpenExt("cover", "r", &source, readFromDevice, refuseWrite, seekInDevice,
                                                               closeNothing, deviceSize, mapBuffer, unmapNothing, options));
    TIFFOpenOptionsFree(options);
    if (!tiff)
        return {};
    TIFF* const tif = tiff.get();
    uint32_t width = 0, height = 0;
    uint16_t orientation = ORIENTATION_TOPLEFT, planar = PLANARCONFIG_CONTIG, samples = 1;
    char message[1024] = "";
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) || width == 0
        || height == 0 || quint64(width) * quint64(height) > maxPixels
        || !TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation) || orientation != ORIENTATION_TOPLEFT
        || !TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar) || !TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples)
        || !TIFFRGBAImageOK(tif, message))
        return {};
    const int factorX = int(std::max<uint32_t>(1, width / uint32_t(minSide)));
    const int factorY = int(std::max<uint32_t>(1, height / uint32_t(minSide)));
    if (factorX < 2 && factorY < 2)
        return {};
    // libtiff decodes one strip or tile (of every plane, when planes are apart) at a time; the rows
    // it gives go into a band of ours, of one strip or row of tiles where it fits in kBandBytes,
    // else of as many rows as fit (a strip then decoded again from its start for each band).
    uint32_t blockRows = 0;
    uint32_t blockColumns = width;
    quint64 blockBytes = 0;
    if (TIFFIsTiled(tif)) {
        if (!TIFFGetField(tif, TIFFTAG_TILELENGTH, &blockRows) || !TIFFGetField(tif, TIFFTAG_TILEWIDTH, &blockColumns) || blockColumns == 0)
            return {};
        blockBytes = TIFFTileSize64(tif);
    } else {
        if (!TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &blockRows))
            return {};
        blockBytes = TIFFStripSize64(tif);
    }
    if (planar == PLANARCONFIG_SEPARATE)
        blockBytes *= std::max<uint16_t>(samples, 1);
    // A tile is decoded whole, however few of its rows the picture holds; a strip holds only its own.
    const uint32_t decodedBlockRows = TIFFIsTiled(tif) ? std::max<uint32_t>(blockRows, 1) : std::clamp<uint32_t>(blockRows, 1, height);
    blockRows = std::clamp<uint32_t>(blockRows, 1, height);
    const quint64 rowBytes = quint64(width) * 4;
    const quint64 fitting = std::max<quint64>(1, kBandBytes / rowBytes);
    const uint32_t bandRows = uint32_t(std::min<quint64>(blockRows <= fitting ? blockRows : fitting, height));
    if (blockBytes == 0)
        return {};
    if (blockBytes + rowBytes * bandRows > budget)
        return {std::nullopt, true};
    // Every band decodes the strips or tiles it crosses whole: pixels decoded are the blocks' area
    // (tiles past the picture's edge too) times the bands each block is read in. Bounded, so that
    // a small file of tall or wide tiles cannot hold a decode for a minute.
    {
        const double passes = std::ceil(double(blockRows) / double(bandRows));
        const double across = std::ceil(double(width) / double(blockColumns));
        const double down = std::ceil(double(height) / double(decodedBlockRows));
        const double planes = planar == PLANARCONFIG_SEPARATE ? std::max<uint16_t>(samples, 1) : 1;
        if (passes * across * double(blockColumns) * down * double(decodedBlockRows) * planes
            > double(kMaxDecodedPixelsPerPixelBudget) * double(maxPixels))
            return {std::nullopt, true};
    }
    const int columns = int(width / uint32_t(factorX));
    const int rows = int(height / uint32_t(factorY));
    QImage image(columns, rows, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    TIFFRGBAImage reader{};
    if (!TIFFRGBAImageBegin(&reader, tif, 0, message))
        return {};
    const auto end = qScopeGuard([&] { TIFFRGBAImageEnd(&reader); });
    // libtiff hands the rows premultiplied, 8 bits a channel, from the top down as asked.
    reader.req_orientation = ORIENTATION_TOPLEFT;
    std::vector<uint32_t> band(size_t(width) * bandRows);
    BlockAverage blocks(image, width, height, factorX, factorY);
    bool translucent = false;
    for (uint32_t top = 0; top < height; top += bandRows) {
        const uint32_t count = std::min(bandRows, height - top);
        reader.row_offset = int(top);
        reader.col_offset = 0;
        if (!TIFFRGBAImageGet(&reader, band.data(), width, count))
            return {};
        const uint32_t* pixel = band.data();
        for (uint32_t r = 0; r < count; ++r) {
            for (uint32_t x = 0; x < width; ++x, ++pixel) {
                blocks.add(TIFFGetR(*pixel), TIFFGetG(*pixel), TIFFGetB(*pixel), TIFFGetA(*pixel));
                translucent |= TIFFGetA(*pixel) != 255;
            }
            blocks.endRow(top + r);
        }
    }
    if (!translucent)
        image.reinterpretAsFormat(QImage::Format_RGB32);
    uint32_t profileSize = 0;
    void* profile = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &profileSize, &profile) && profile && profileSize > 0) {
        const QColorSpace space = QColorSpace::fromIccProfile(QByteArray(static_cast<const char*>(profile), qsizetype(profileSize)));
        if (space.isValid())
            image.setColorSpace(space);
    }
    return {std::move(image), false};
}

Read readShrunk(const QByteArray& bytes, int minSide, quint64 maxPixels)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return readShrunk(buffer, minSide, maxPixels);
}

} // namespace kavro::ShrinkingTiffReader
