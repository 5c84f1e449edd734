#include "LibraryCore/Tags/ShrinkingTiffReader.h"
#include "LibraryCore/Tags/BlockAverage.h"
#include "LibraryCore/Tags/JpegFrame.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>
#include <QBuffer>
#include <QColorSpace>
#include <QScopeGuard>

namespace kavro::ShrinkingTiffReader {

namespace {

// The band of rows libtiff converts at a time, at most (one row, when a row is larger).
constexpr quint64 kBandBytes = quint64(8) << 20;
// The band of rows a strip read a row at a time is converted in: no larger than a cache holds.
constexpr quint64 kScannedBandBytes = quint64(256) << 10;
// Pixels a decode may take through tiles, planes apart or subsampled strips, for each pixel of the
// budget: tiles a little taller than a band are decoded twice.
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

// Samples of 16 bits for CMYK or grey with alpha, of 32 bits, or of 8 bits for CMYK with alpha,
// which libtiff's conversion to RGBA does not take (or takes without the alpha): their top bytes,
// from rows of a strip.
struct WideSamples {
    uint16_t photometric = PHOTOMETRIC_RGB;
    int bytes = 2;
    int samples = 1;
    int colours = 1;
    bool alpha = false;
    bool associated = false;

    quint32 sample(const unsigned char* at) const
    {
        if (bytes == 1)
            return *at;
        if (bytes == 2) {
            uint16_t value = 0;
            std::memcpy(&value, at, 2);
            return value >> 8;
        }
        uint32_t value = 0;
        std::memcpy(&value, at, 4);
        return value >> 24;
    }

    // Pixels of width by rows into out (a row outStride from the one above), their samples at
    // from[] (the colours', then alpha's), a pixel step from the last and a row rowStep below.
    void put(uint32_t* out, size_t outStride, uint32_t width, uint32_t rows, const unsigned char* const* from, size_t step,
             size_t rowStep) const
    {
        for (uint32_t y = 0; y < rows; ++y, out += outStride) {
            const size_t row = size_t(y) * rowStep;
            for (size_t p = 0, at = row; p < width; ++p, at += step) {
                quint32 c[4] = {0, 0, 0, 0};
                for (int i = 0; i < colours; ++i)
                    c[i] = sample(from[i] + at);
                quint32 r, g, b;
                if (photometric == PHOTOMETRIC_SEPARATED) {
                    const quint32 k = 255 - c[3];
                    r = k * (255 - c[0]) / 255;
                    g = k * (255 - c[1]) / 255;
                    b = k * (255 - c[2]) / 255;
                } else if (colours == 1) {
                    r = g = b = photometric == PHOTOMETRIC_MINISWHITE ? 255 - c[0] : c[0];
                } else {
                    r = c[0];
                    g = c[1];
                    b = c[2];
                }
                const quint32 a = alpha ? sample(from[colours] + at) : 255;
                if (alpha && !associated) {
                    r = (r * a + 127) / 255;
                    g = (g * a + 127) / 255;
                    b = (b * a + 127) / 255;
                }
                out[p] = r | (g << 8) | (b << 16) | (a << 24);
            }
        }
    }

    // Rows of whole pixels, one after another.
    void put(uint32_t* out, uint32_t width, uint32_t rows, const unsigned char* in) const
    {
        const unsigned char* from[5];
        for (int i = 0; i <= colours; ++i)
            from[i] = in + i * bytes;
        const size_t step = size_t(bytes) * size_t(samples);
        put(out, width, width, rows, from, step, step * width);
    }
};

std::optional<WideSamples> wideSamples(TIFF* tif)
{
    uint16_t bits = 0, format = SAMPLEFORMAT_UINT, photometric = 0, samples = 1, inks = INKSET_CMYK;
    if (!TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits) || !TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format)
        || !TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) || !TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples)
        || format != SAMPLEFORMAT_UINT || (bits != 8 && bits != 16 && bits != 32))
        return std::nullopt;
    WideSamples wide;
    wide.photometric = photometric;
    wide.bytes = bits / 8;
    wide.samples = samples;
    switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
        wide.colours = 1;
        break;
    case PHOTOMETRIC_RGB:
        wide.colours = 3;
        break;
    case PHOTOMETRIC_SEPARATED:
        if (!TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks) || inks != INKSET_CMYK)
            return std::nullopt;
        wide.colours = 4;
        break;
    default:
        return std::nullopt;
    }
    if (samples < wide.colours)
        return std::nullopt;
    uint16_t extras = 0;
    uint16_t* kinds = nullptr;
    if (samples > wide.colours && TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extras, &kinds) && extras > 0 && kinds
        && (kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA)) {
        wide.alpha = true;
        wide.associated = kinds[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    // libtiff's own conversion reads 16-bit RGB and grey with no alpha as well, and every 8-bit
    // picture but CMYK with alpha.
    if (bits == 16 && photometric != PHOTOMETRIC_SEPARATED && !(wide.colours == 1 && wide.alpha))
        return std::nullopt;
    if (bits == 8 && !(photometric == PHOTOMETRIC_SEPARATED && wide.alpha))
        return std::nullopt;
    return wide;
}

// The bytes libjpeg holds for one strip or tile: the coefficients whole of one of more than one scan,
// read from its markers; as many as the most a block of these pixels can have when that cannot be read.
quint64 jpegCoefficientBytes(TIFF* tif, quint64 mostPixelSamples)
{
    // The frame and its first scan come after whatever segments the strip opens with (a valid
    // strip may carry large ones): more of the strip is read until both are found, up to 16 MB.
    for (qsizetype size = 64 * 1024; size <= 16 * 1024 * 1024; size *= 16) {
        QByteArray head(size, '\0');
        const tmsize_t taken = TIFFIsTiled(tif) ? TIFFReadRawTile(tif, 0, head.data(), head.size())
                                                : TIFFReadRawStrip(tif, 0, head.data(), head.size());
        if (taken <= 0)
            break;
        head.truncate(qsizetype(taken));
        const std::optional<JpegFrame::Frame> frame = JpegFrame::read(head);
        if (frame && frame->scans > 0)
            return frame->heldCoefficientBytes();
        if (taken < size) // the whole strip is read
            return frame ? frame->heldCoefficientBytes() : mostPixelSamples * 2;
    }
    return mostPixelSamples * 2;
}

// Rows from the start of a strip or tile, as many as decode (in steps of whole sampling units): a
// block's read fails for a fault anywhere in what it asks for, and each read starts the block over,
// so the rows before a fault are found by halves. reads(rows) decodes that many.
template <typename Reads>
uint32_t decodingRows(const Reads& reads, uint32_t count, uint32_t step)
{
    if (count == 0 || reads(count))
        return count;
    uint32_t good = 0;
    uint32_t bad = (count + step - 1) / step;
    bool lastGood = true;
    while (bad - good > 1) {
        const uint32_t middle = good + (bad - good) / 2;
        lastGood = reads(std::min(middle * step, count));
        (lastGood ? good : bad) = middle;
    }
    // The last read failed: read the good rows again, so that they are what the buffer holds.
    if (good > 0 && !lastGood && !reads(std::min(good * step, count)))
        good = 0;
    return std::min(good * step, count);
}

uint32_t readDecodingRows(TIFF* tif, uint32_t strip, unsigned char* out, tmsize_t rowBytes, uint32_t count)
{
    return decodingRows([&](uint32_t rows) { return TIFFReadEncodedStrip(tif, strip, out, rowBytes * tmsize_t(rows)) >= 0; }, count, 1);
}

// The shrunk picture as stored, turned as its orientation says it is meant to be seen.
QImage turned(const QImage& stored, uint16_t orientation)
{
    const int w = stored.width();
    const int h = stored.height();
    const bool across = orientation >= ORIENTATION_LEFTTOP;
    QImage out(across ? h : w, across ? w : h, stored.format());
    if (out.isNull())
        return {};
    for (int r = 0; r < h; ++r) {
        const auto* in = reinterpret_cast<const QRgb*>(stored.constScanLine(r));
        for (int c = 0; c < w; ++c) {
            int x = c;
            int y = r;
            switch (orientation) {
            case ORIENTATION_TOPRIGHT: x = w - 1 - c; break;
            case ORIENTATION_BOTRIGHT: x = w - 1 - c; y = h - 1 - r; break;
            case ORIENTATION_BOTLEFT: y = h - 1 - r; break;
            case ORIENTATION_LEFTTOP: x = r; y = c; break;
            case ORIENTATION_RIGHTTOP: x = h - 1 - r; y = c; break;
            case ORIENTATION_RIGHTBOT: x = h - 1 - r; y = w - 1 - c; break;
            case ORIENTATION_LEFTBOT: x = r; y = w - 1 - c; break;
            default: break;
            }
            reinterpret_cast<QRgb*>(out.scanLine(y))[x] = in[c];
        }
    }
    return out;
}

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
    uint16_t orientation = ORIENTATION_TOPLEFT, planar = PLANARCONFIG_CONTIG, samples = 1, compression = COMPRESSION_NONE;
    char message[1024] = "";
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) || width == 0
        || height == 0 || quint64(width) * quint64(height) > maxPixels
        || !TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar) || !TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples)
        || !TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression))
        return {};
    if (!TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation) || orientation < ORIENTATION_TOPLEFT || orientation > ORIENTATION_LEFTBOT)
        orientation = ORIENTATION_TOPLEFT;
    const bool tiled = TIFFIsTiled(tif);
    const bool contiguous = planar == PLANARCONFIG_CONTIG || samples == 1;
    // Samples libtiff's conversion leaves out; in tiles or planes apart only 8-bit CMYK with alpha
    // (whose alpha libtiff drops), the rest as libtiff or Qt's reader reads them.
    const std::optional<WideSamples> wide = [&]() -> std::optional<WideSamples> {
        std::optional<WideSamples> samplesOf = wideSamples(tif);
        if (samplesOf && (tiled || !contiguous) && samplesOf->bytes != 1)
            return std::nullopt;
        return samplesOf;
    }();
    if (!wide && !TIFFRGBAImageOK(tif, message))
        return {};
    // The picture is shrunk as stored, and the small one turned after; one too small to shrink is
    // read the same way (Qt's reader gives no 16-bit CMYK, 32-bit samples or grey's own alpha).
    const int factorX = int(std::max<uint32_t>(1, width / uint32_t(minSide)));
    const int factorY = int(std::max<uint32_t>(1, height / uint32_t(minSide)));
    TIFFRGBAImage reader{};
    // The first band must decode; a fault further on leaves the rest of the picture dark.
    if (!wide && !TIFFRGBAImageBegin(&reader, tif, 1, message))
        return {};
    const auto end = qScopeGuard([&] {
        if (!wide)
            TIFFRGBAImageEnd(&reader);
    });
    // Rows as they are stored.
    reader.req_orientation = reader.orientation;
    uint16_t subX = 1, subY = 1;
    if (!wide && reader.photometric == PHOTOMETRIC_YCBCR && contiguous)
        TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &subX, &subY);
    subX = std::max<uint16_t>(subX, 1);
    subY = std::max<uint16_t>(subY, 1);
    // A strip of whole pixel rows is read a row at a time as it decodes, once; tiles, planes apart
    // and subsampled rows a block at a time, each block as far as a band of rows needs.
    const bool scanned = !tiled && contiguous && subX == 1 && subY == 1 && compression != COMPRESSION_OJPEG
                         && (wide || reader.isContig);
    uint32_t blockRows = 0;
    uint32_t blockColumns = width;
    if (tiled) {
        if (!TIFFGetField(tif, TIFFTAG_TILELENGTH, &blockRows) || !TIFFGetField(tif, TIFFTAG_TILEWIDTH, &blockColumns) || blockColumns == 0)
            return {};
    } else if (!TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &blockRows)) {
        return {};
    }
    // A tile is decoded whole, however few of its rows the picture holds; a strip holds only its own.
    const uint32_t decodedBlockRows = tiled ? std::max<uint32_t>(blockRows, 1) : std::clamp<uint32_t>(blockRows, 1, height);
    blockRows = std::clamp<uint32_t>(blockRows, 1, height);
    // Sizes once libtiff's reading is set up: it has JPEG give RGB at 3 bytes a pixel.
    quint64 blockBytes = scanned ? TIFFScanlineSize64(tif) : tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
    const quint64 planeBlockBytes = blockBytes;
    if (!contiguous)
        blockBytes *= samples;
    if (blockBytes == 0)
        return {};
    const quint64 jpegBytes = compression == COMPRESSION_JPEG
                                  ? jpegCoefficientBytes(tif, quint64(blockColumns) * decodedBlockRows * std::max<uint16_t>(samples, 1))
                                  : 0;
    const quint64 rowBytes = quint64(width) * 4;
    uint32_t bandRows = 1;
    // A strip that fits in a band is decoded whole, at once (faster than row by row).
    const bool stripwise = scanned && (rowBytes + blockBytes) * blockRows <= kBandBytes;
    if (stripwise) {
        bandRows = blockRows;
    } else if (scanned) {
        bandRows = uint32_t(std::clamp<quint64>(kScannedBandBytes / (rowBytes + blockBytes), 1, height));
        if ((rowBytes + blockBytes) * bandRows + jpegBytes > budget)
            return {std::nullopt, true};
    } else {
        const quint64 fitting = std::max<quint64>(1, kBandBytes / rowBytes);
        bandRows = uint32_t(std::min<quint64>(blockRows <= fitting ? blockRows : fitting, height));
        // A band of subsampled rows ends on whole sampling units.
        if (bandRows < blockRows && bandRows > subY)
            bandRows -= bandRows % subY;
        if (blockBytes + rowBytes * bandRows + jpegBytes > budget)
            return {std::nullopt, true};
        // Every band decodes the strips or tiles it crosses whole: pixels decoded are the blocks'
        // area (tiles past the picture's edge too) times the bands each block is read in. Bounded,
        // so that a small file of tall or wide tiles cannot hold a decode for a minute.
        const double passes = std::ceil(double(blockRows) / double(bandRows));
        const double across = std::ceil(double(width) / double(blockColumns));
        const double down = std::ceil(double(height) / double(decodedBlockRows));
        const double planes = contiguous ? 1 : samples;
        if (passes * across * double(blockColumns) * down * double(decodedBlockRows) * planes
            > double(kMaxDecodedPixelsPerPixelBudget) * double(maxPixels))
            return {std::nullopt, true};
    }
    const int columns = int(width / uint32_t(factorX));
    const int rows = int(height / uint32_t(factorY));
    QImage image(columns, rows, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // libtiff hands the rows 8 bits a channel, premultiplied but for grey with its own alpha.
    const bool unassociatedGrey = !wide && reader.alpha == EXTRASAMPLE_UNASSALPHA
                                  && (reader.photometric == PHOTOMETRIC_MINISBLACK || reader.photometric == PHOTOMETRIC_MINISWHITE);
    // Tiles, planes apart and subsampled strips are read a block at a time (old-style JPEG as
    // libtiff reads it). Planes apart: those the conversion takes, the colours' (one or three;
    // CMYK's fourth in alpha's place) then alpha, or every sample of the wide ones.
    const bool blockwise = !scanned && compression != COMPRESSION_OJPEG;
    const bool oneColour = reader.photometric == PHOTOMETRIC_MINISBLACK || reader.photometric == PHOTOMETRIC_MINISWHITE
                           || reader.photometric == PHOTOMETRIC_PALETTE;
    const uint16_t planes = contiguous ? 1
                            : wide     ? uint16_t(wide->colours + (wide->alpha ? 1 : 0))
                                       : uint16_t((oneColour ? 1 : 3) + (reader.alpha ? 1 : 0));
    // A block of subsampled rows holds whole sampling units (else a band's rows would start inside one).
    if (blockwise && (planes > samples || (!contiguous && !wide && !reader.put.separate) || (contiguous && !wide && !reader.put.contig)
                      || (blockRows < height && blockRows % subY != 0)))
        return {};
    std::vector<uint32_t> band(size_t(width) * bandRows);
    std::vector<unsigned char> raw(scanned ? size_t(blockBytes) * bandRows : blockwise ? size_t(planeBlockBytes) * planes : 0);
    // The bytes of a block's first rows: whole sampling units, of one plane.
    const auto blockBytesFor = [&](uint32_t count) -> quint64 {
        if (count == 0)
            return 0;
        return quint64(tiled ? TIFFVTileSize64(tif, count) : TIFFVStripSize64(tif, count));
    };
    // Of a block that failed, the rows that decode: a later band reads it no further, and not at
    // all for rows past them.
    std::unordered_map<uint32_t, uint32_t> decodable;
    const auto readBlock = [&](uint32_t block, unsigned char* out, uint32_t from, uint32_t count) -> uint32_t {
        const auto reads = [&](uint32_t some) {
            const tmsize_t size = tmsize_t(std::min<quint64>(blockBytesFor(some), planeBlockBytes));
            return (tiled ? TIFFReadEncodedTile(tif, block, out, size) : TIFFReadEncodedStrip(tif, block, out, size)) >= 0;
        };
        if (const auto known = decodable.find(block); known != decodable.end())
            count = std::min(count, known->second);
        // A tile is decoded whole, as libtiff's own reading does: a whole Deflate block is
        // inflated at once, several times faster than as a stream.
        else if (tiled && reads(decodedBlockRows))
            return count;
        if (count <= from)
            return count;
        const uint32_t decoded = decodingRows(reads, count, subY);
        if (decoded < count)
            decodable[block] = decoded;
        return decoded;
    };
    BlockAverage blocks(image, width, height, factorX, factorY);
    bool translucent = false;
    // Rows from here on show dark: a strip failed to decode past them.
    uint32_t darkFrom = height;
    for (uint32_t top = 0; top < height; top += bandRows) {
        const uint32_t count = std::min(bandRows, height - top);
        // A fault darkens the rows from it on; one in the first row refuses the picture.
        const auto faultAt = [&](uint32_t row) {
            darkFrom = row;
            return row == 0;
        };
        if (stripwise) {
            if (darkFrom > top) {
                const uint32_t decoded = readDecodingRows(tif, top / blockRows, raw.data(), tmsize_t(blockBytes), count);
                if (decoded < count && faultAt(top + decoded))
                    return {std::nullopt, true};
            }
        } else if (scanned) {
            for (uint32_t r = 0; r < count && top + r < darkFrom; ++r)
                if (TIFFReadScanline(tif, raw.data() + size_t(blockBytes) * r, top + r, 0) < 0 && faultAt(top + r))
                    return {std::nullopt, true};
        } else if (blockwise) {
            // Each block the band crosses, from its first row as far as the band goes: what decodes
            // shows, a block's rows from a fault on dark, and a fault in the picture's first rows
            // (in any block of them) refuses it.
            for (uint32_t r = top; r < top + count;) {
                const uint32_t blockTop = r - r % blockRows;
                const uint32_t until = std::min(blockTop + blockRows, top + count);
                for (uint32_t left = 0; left < width; left += blockColumns) {
                    const uint32_t across = std::min(blockColumns, width - left);
                    uint32_t decoded = until - blockTop;
                    for (uint16_t plane = 0; plane < planes && blockTop + decoded > r; ++plane) {
                        const uint32_t block = tiled ? TIFFComputeTile(tif, left, blockTop, 0, plane) : TIFFComputeStrip(tif, blockTop, plane);
                        decoded = readBlock(block, raw.data() + size_t(planeBlockBytes) * plane, r - blockTop, decoded);
                    }
                    const uint32_t shown = std::clamp(blockTop + decoded, r, until);
                    if (shown == 0)
                        return {std::nullopt, true};
                    uint32_t* const to = band.data() + size_t(r - top) * width + left;
                    if (shown > r) {
                        const size_t skipped = size_t(blockBytesFor(r - blockTop));
                        unsigned char* const first = raw.data() + skipped;
                        const auto plane = [&](int p) { return first + size_t(planeBlockBytes) * size_t(p); };
                        if (wide) {
                            const unsigned char* from[5];
                            for (int i = 0; i <= wide->colours; ++i)
                                from[i] = contiguous ? first + size_t(i) * size_t(wide->bytes) : plane(i);
                            const size_t step = size_t(wide->bytes) * (contiguous ? size_t(wide->samples) : 1);
                            wide->put(to, width, across, shown - r, from, step, step * blockColumns);
                        } else if (contiguous) {
                            reader.put.contig(&reader, to, left, r, across, shown - r, int32_t(blockColumns - across), int32_t(width - across), first);
                        } else {
                            reader.put.separate(&reader, to, left, r, across, shown - r, int32_t(blockColumns - across), int32_t(width - across),
                                                plane(0), oneColour ? plane(0) : plane(1), oneColour ? plane(0) : plane(2),
                                                reader.alpha ? plane(planes - 1) : nullptr);
                        }
                    }
                    // Opaque black, whatever a sample of zero would be in the picture's colours.
                    for (uint32_t y = shown; y < until; ++y)
                        std::fill_n(band.data() + size_t(y - top) * width + left, across, 0xff000000u);
                }
                r = until;
            }
        }
        if (scanned) {
            if (wide)
                wide->put(band.data(), width, count, raw.data());
            else
                reader.put.contig(&reader, band.data(), 0, top, width, count, 0, 0, raw.data());
        } else if (!blockwise) {
            reader.row_offset = int(top);
            reader.col_offset = 0;
            reader.stoponerr = top == 0;
            if (!TIFFRGBAImageGet(&reader, band.data(), width, count) && top == 0) {
                // The fault may be past the first rows: they alone are read as libtiff reads them (the
                // top tiles whole, a strip as far as they go), and the band again past the fault.
                if (!TIFFRGBAImageGet(&reader, band.data(), width, std::min<uint32_t>(subY, count)))
                    return {std::nullopt, true};
                reader.stoponerr = 0;
                TIFFRGBAImageGet(&reader, band.data(), width, count);
            }
        }
        // Opaque black, whatever a sample of zero would be in the picture's colours.
        if (darkFrom < top + count)
            std::fill(band.begin() + qsizetype(width) * (std::max(darkFrom, top) - top), band.begin() + qsizetype(width) * count, 0xff000000u);
        const uint32_t* pixel = band.data();
        for (uint32_t r = 0; r < count; ++r) {
            for (uint32_t x = 0; x < width; ++x, ++pixel) {
                const uint32_t alpha = TIFFGetA(*pixel);
                if (unassociatedGrey) {
                    const uint32_t grey = (TIFFGetR(*pixel) * alpha + 127) / 255;
                    blocks.add(grey, grey, grey, alpha);
                } else {
                    blocks.add(TIFFGetR(*pixel), TIFFGetG(*pixel), TIFFGetB(*pixel), alpha);
                }
                translucent |= alpha != 255;
            }
            blocks.endRow(top + r);
        }
    }
    if (orientation != ORIENTATION_TOPLEFT)
        image = turned(image, orientation);
    if (image.isNull())
        return {};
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
