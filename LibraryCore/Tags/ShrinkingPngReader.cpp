#include "LibraryCore/Tags/ShrinkingPngReader.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>
#include <QBuffer>
#include <QColorSpace>
#include <QPointF>
#include <QtEndian>

namespace kavro::ShrinkingPngReader {

namespace {

constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr png_uint_32 kMaxSide = 65535;
// What a whole decode may take at Qt's default allocation limit (128 MB at 4 bytes a pixel): a
// larger file is left to QImageReader, which refuses it at once, where every one of its pixels
// would pass through here (a few hundred KB of zeros can name four billion).
constexpr quint64 kMaxPixels = quint64(128) << 20 >> 2;

// Reads the file from where it is, as libpng asks for it.
void readFromDevice(png_structp png, png_bytep out, size_t length)
{
    auto* file = static_cast<QIODevice*>(png_get_io_ptr(png));
    if (file->read(reinterpret_cast<char*>(out), qint64(length)) != qint64(length))
        png_error(png, "cut short");
}

// A file this reader does not take goes back to QImageReader, which says what is wrong with it.
[[noreturn]] void stopReading(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void ignoreWarning(png_structp, png_const_charp) {}

// What the decode changes after setjmp lives on the heap: a longjmp out of libpng leaves no
// local behind in an unknown state, and skips no destructor.
struct Reduction {
    std::vector<unsigned char> row;
    std::vector<quint64> sums; // per output column: red, green and blue premultiplied, then alpha (all x 255)
    QImage image;
    QColorSpace colorSpace;
    bool translucent = false;
};

struct ReadStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~ReadStruct() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

// The colour space QImageReader gives the same file, so the thumbnail carries the same profile.
QColorSpace fileColorSpace(png_structp png, png_infop info)
{
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 length = 0;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) && profile && length > 0) {
        const QColorSpace icc = QColorSpace::fromIccProfile(QByteArray(reinterpret_cast<const char*>(profile), qsizetype(length)));
        if (icc.isValid())
            return icc;
    }
    int intent = 0;
    if (png_get_sRGB(png, info, &intent))
        return QColorSpace::SRgb;
    double gamma = 0;
    // The chunks libpng kept: one it found out of range no longer counts as given.
    if (!png_get_valid(png, info, PNG_INFO_gAMA) || !png_get_gAMA(png, info, &gamma) || gamma <= 0)
        return {};
    double white[2], red[2], green[2], blue[2];
    if (png_get_valid(png, info, PNG_INFO_cHRM) && png_get_cHRM(png, info, &white[0], &white[1], &red[0], &red[1], &green[0], &green[1], &blue[0], &blue[1])) {
        const QColorSpace primaries({white[0], white[1]}, {red[0], red[1]}, {green[0], green[1]}, {blue[0], blue[1]},
                                    QColorSpace::TransferFunction::Gamma, float(1.0 / gamma));
        if (primaries.isValid())
            return primaries;
    }
    return QColorSpace(QColorSpace::Primaries::SRgb, float(1.0 / gamma));
}

// The column sums of one band of rows as one row of the image, then cleared. The last column and
// row take the pixels left over, so that every other one covers exactly its own block and the
// image keeps the geometry a whole decode scaled down has.
void emitRow(Reduction& r, int outY, int bandRows, int factor, int width)
{
    auto* out = reinterpret_cast<QRgb*>(r.image.scanLine(outY));
    const int columns = r.image.width();
    for (int x = 0; x < columns; ++x) {
        const int covered = x + 1 < columns ? factor : width - x * factor;
        const quint64 count = quint64(covered) * quint64(bandRows);
        quint64* s = &r.sums[size_t(x) * 4];
        const quint64 alpha = (s[3] + count / 2) / count;
        const auto channel = [&](quint64 sum) { return int(std::min<quint64>(alpha, (sum + count * 255 / 2) / (count * 255))); };
        out[x] = qRgba(channel(s[0]), channel(s[1]), channel(s[2]), int(alpha));
        std::fill(s, s + 4, 0);
    }
}

// An interlaced picture's seven passes, each of a part of its pixels over all its rows, read as
// they come (libpng's own interlace handling would keep the whole picture): every pixel is added
// to its block's sums, kept for every block until the last pass.
void addPasses(png_structp png, Reduction& r, png_uint_32 width, png_uint_32 height, int factorX, int factorY)
{
    const int columns = r.image.width();
    const int rows = r.image.height();
    r.sums.assign(size_t(columns) * size_t(rows) * 4, 0);
    for (int pass = 0; pass < 7; ++pass) {
        const png_uint_32 passColumns = PNG_PASS_COLS(width, pass);
        const png_uint_32 passRows = PNG_PASS_ROWS(height, pass);
        // libpng skips a pass that holds no pixel.
        if (passColumns == 0 || passRows == 0)
            continue;
        for (png_uint_32 passRow = 0; passRow < passRows; ++passRow) {
            png_read_row(png, r.row.data(), nullptr);
            const png_uint_32 y = PNG_ROW_FROM_PASS_ROW(passRow, pass);
            quint64* line = &r.sums[size_t(std::min(int(y / png_uint_32(factorY)), rows - 1)) * size_t(columns) * 4];
            const unsigned char* pixel = r.row.data();
            for (png_uint_32 c = 0; c < passColumns; ++c, pixel += 4) {
                const png_uint_32 x = PNG_COL_FROM_PASS_COL(c, pass);
                quint64* s = line + size_t(std::min(int(x / png_uint_32(factorX)), columns - 1)) * 4;
                const quint64 alpha = pixel[3];
                s[0] += pixel[0] * alpha;
                s[1] += pixel[1] * alpha;
                s[2] += pixel[2] * alpha;
                s[3] += alpha;
                r.translucent |= alpha != 255;
            }
        }
    }
    // Each row of blocks as emitRow writes one, from its part of the sums.
    std::vector<quint64> all = std::move(r.sums);
    for (int outY = 0; outY < rows; ++outY) {
        r.sums.assign(all.begin() + std::ptrdiff_t(outY) * columns * 4, all.begin() + std::ptrdiff_t(outY + 1) * columns * 4);
        emitRow(r, outY, outY + 1 < rows ? factorY : int(height) - outY * factorY, factorX, int(width));
    }
}

} // namespace

bool isPng(const QByteArray& bytes)
{
    return bytes.size() >= qsizetype(sizeof kSignature) && std::memcmp(bytes.constData(), kSignature, sizeof kSignature) == 0;
}

bool claimsMoreThanItHolds(const QByteArray& bytes, Reach reach)
{
    QBuffer buffer;
    buffer.setData(bytes);
    return buffer.open(QIODevice::ReadOnly) && claimsMoreThanItHolds(buffer, reach);
}

bool claimsMoreThanItHolds(QIODevice& file, Reach reach)
{
    // Chunk by chunk from the signature: each a length, a type, that many bytes and a checksum.
    const qint64 size = file.size();
    qint64 at = qint64(sizeof kSignature);
    if (!file.seek(0) || file.peek(at) != QByteArray::fromRawData(reinterpret_cast<const char*>(kSignature), at))
        return false;
    while (size - at >= 8 && file.seek(at)) {
        const QByteArray header = file.read(8);
        if (header.size() != 8)
            return false;
        const qint64 length = qFromBigEndian<quint32>(header.constData());
        const bool pixels = header.sliced(4) == "IDAT";
        if (pixels && reach == Reach::UpToThePixels)
            return false;
        // Rows cut short take no more than they hold, and still give what came before the cut.
        if (length > size - at - 8)
            return !pixels;
        at += 12 + length;
    }
    return false;
}

std::optional<QImage> readShrunk(const QByteArray& bytes, int minSide)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    return readShrunk(buffer, minSide);
}

std::optional<QImage> readShrunk(QIODevice& file, int minSide)
{
    if (minSide <= 0 || file.isSequential() || !file.seek(0) || !isPng(file.peek(qint64(sizeof kSignature))))
        return std::nullopt;
    ReadStruct read;
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, stopReading, ignoreWarning);
    if (!read.png)
        return std::nullopt;
    read.info = png_create_info_struct(read.png);
    const auto state = std::make_unique<Reduction>();
    if (!read.info)
        return std::nullopt;
    png_set_read_fn(read.png, &file, readFromDevice);
    png_set_user_limits(read.png, kMaxSide, kMaxSide);
    if (setjmp(png_jmpbuf(read.png)))
        return std::nullopt;

    png_read_info(read.png, read.info);
    const png_uint_32 width = png_get_image_width(read.png, read.info);
    const png_uint_32 height = png_get_image_height(read.png, read.info);
    // Each side shrinks by its own whole factor, so that neither ends below minSide nor much above
    // twice it, however long and thin the picture (the square after it is stretched anyway).
    const int factorX = int(std::max<png_uint_32>(1, width / png_uint_32(minSide)));
    const int factorY = int(std::max<png_uint_32>(1, height / png_uint_32(minSide)));
    if ((factorX < 2 && factorY < 2) || quint64(width) * height > kMaxPixels)
        return std::nullopt;
    const bool interlaced = png_get_interlace_type(read.png, read.info) == PNG_INTERLACE_ADAM7;
    const int type = png_get_color_type(read.png, read.info);
    png_set_expand(read.png); // palette and grey below 8 bits to 8 bits, a transparent colour to alpha
    png_set_strip_16(read.png);
    if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(read.png);
    if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(read.png, read.info, PNG_INFO_tRNS))
        png_set_filler(read.png, 0xff, PNG_FILLER_AFTER);
    png_read_update_info(read.png, read.info);
    if (png_get_channels(read.png, read.info) != 4 || png_get_bit_depth(read.png, read.info) != 8
        || png_get_rowbytes(read.png, read.info) != size_t(width) * 4)
        return std::nullopt;
    state->colorSpace = fileColorSpace(read.png, read.info);
    const int columns = int(width / png_uint_32(factorX));
    const int rows = int(height / png_uint_32(factorY));
    state->image = QImage(columns, rows, QImage::Format_ARGB32_Premultiplied);
    if (state->image.isNull())
        return std::nullopt;
    state->row.resize(size_t(width) * 4);
    if (interlaced) {
        addPasses(read.png, *state, width, height, factorX, factorY);
        if (!state->translucent)
            state->image.reinterpretAsFormat(QImage::Format_RGB32);
        if (state->colorSpace.isValid())
            state->image.setColorSpace(state->colorSpace);
        return std::move(state->image);
    }
    state->sums.assign(size_t(columns) * 4, 0);

    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(read.png, state->row.data(), nullptr);
        const unsigned char* pixel = state->row.data();
        for (png_uint_32 x = 0; x < width; ++x, pixel += 4) {
            quint64* s = &state->sums[size_t(std::min(int(x / png_uint_32(factorX)), columns - 1)) * 4];
            const quint64 alpha = pixel[3];
            s[0] += pixel[0] * alpha;
            s[1] += pixel[1] * alpha;
            s[2] += pixel[2] * alpha;
            s[3] += alpha;
            state->translucent |= alpha != 255;
        }
        const int outY = std::min(int(y / png_uint_32(factorY)), rows - 1);
        if (y + 1 == height || (outY + 1 < rows && (y + 1) % png_uint_32(factorY) == 0))
            emitRow(*state, outY, int(y + 1) - outY * factorY, factorX, int(width));
    }
    // Opaque all through: the same pixels read as RGB32, as QImageReader gives an opaque file.
    if (!state->translucent)
        state->image.reinterpretAsFormat(QImage::Format_RGB32);
    if (state->colorSpace.isValid())
        state->image.setColorSpace(state->colorSpace);
    return std::move(state->image);
}

} // namespace kavro::ShrinkingPngReader
