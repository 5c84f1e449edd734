#include "LibraryCore/Tags/ShrinkingTiffReader.h"
#include "LibraryCore/Tags/BlockAverage.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>
#include <QColorSpace>

namespace kavro::ShrinkingTiffReader {

namespace {

struct MemorySource {
    const QByteArray* bytes = nullptr;
    toff_t at = 0;
};

tmsize_t readFromMemory(thandle_t handle, void* out, tmsize_t length)
{
    auto* source = static_cast<MemorySource*>(handle);
    const toff_t size = toff_t(source->bytes->size());
    if (length <= 0 || source->at >= size)
        return 0;
    const tmsize_t taken = tmsize_t(std::min<toff_t>(toff_t(length), size - source->at));
    std::memcpy(out, source->bytes->constData() + source->at, size_t(taken));
    source->at += toff_t(taken);
    return taken;
}

tmsize_t refuseWrite(thandle_t, void*, tmsize_t) { return 0; }

toff_t seekInMemory(thandle_t handle, toff_t offset, int whence)
{
    auto* source = static_cast<MemorySource*>(handle);
    const toff_t size = toff_t(source->bytes->size());
    toff_t base = whence == SEEK_CUR ? source->at : whence == SEEK_END ? size : 0;
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return toff_t(-1);
    source->at = base + offset;
    return source->at;
}

int closeNothing(thandle_t) { return 0; }
toff_t memorySize(thandle_t handle) { return toff_t(static_cast<MemorySource*>(handle)->bytes->size()); }
int mapNothing(thandle_t, void**, toff_t*) { return 0; }
void unmapNothing(thandle_t, void*, toff_t) {}

// A file this reader does not take goes back to QImageReader, which says what is wrong with it.
int quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct Closer {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

} // namespace

std::optional<QImage> readShrunk(const QByteArray& bytes, int minSide, quint64 maxPixels)
{
    if (bytes.size() < 8 || minSide <= 0 || !(bytes.startsWith("II*\0") || bytes.startsWith(QByteArray("MM\0*", 4))))
        return std::nullopt;
    MemorySource source{&bytes, 0};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return std::nullopt;
    TIFFOpenOptionsSetErrorHandlerExtR(options, quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options, quiet, nullptr);
    // No single allocation of libtiff's beyond what a whole decode may take.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(maxPixels * 4));
    const std::unique_ptr<TIFF, Closer> tiff(TIFFClientOpenExt("cover", "rm", &source, readFromMemory, refuseWrite, seekInMemory,
                                                               closeNothing, memorySize, mapNothing, unmapNothing, options));
    TIFFOpenOptionsFree(options);
    if (!tiff)
        return std::nullopt;
    TIFF* const tif = tiff.get();
    uint32_t width = 0, height = 0, rowsPerStrip = 0;
    uint16_t orientation = ORIENTATION_TOPLEFT;
    char message[1024] = "";
    if (TIFFIsTiled(tif) || !TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height)
        || width == 0 || height == 0 || quint64(width) * quint64(height) > maxPixels
        || !TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation) || orientation != ORIENTATION_TOPLEFT
        || !TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip) || !TIFFRGBAImageOK(tif, message))
        return std::nullopt;
    const int factorX = int(std::max<uint32_t>(1, width / uint32_t(minSide)));
    const int factorY = int(std::max<uint32_t>(1, height / uint32_t(minSide)));
    rowsPerStrip = std::clamp<uint32_t>(rowsPerStrip, 1, height);
    if (factorX < 2 && factorY < 2)
        return std::nullopt;
    const int columns = int(width / uint32_t(factorX));
    const int rows = int(height / uint32_t(factorY));
    QImage image(columns, rows, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    // libtiff hands every strip as premultiplied 8-bit RGBA, its rows from the strip's bottom up.
    std::vector<uint32_t> strip(size_t(width) * rowsPerStrip);
    BlockAverage blocks(image, width, height, factorX, factorY);
    bool translucent = false;
    for (uint32_t top = 0; top < height; top += rowsPerStrip) {
        if (!TIFFReadRGBAStrip(tif, top, strip.data()))
            return std::nullopt;
        const uint32_t stripRows = std::min(rowsPerStrip, height - top);
        for (uint32_t r = 0; r < stripRows; ++r) {
            const uint32_t* pixel = strip.data() + size_t(stripRows - 1 - r) * width;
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
    return image;
}

} // namespace kavro::ShrinkingTiffReader
