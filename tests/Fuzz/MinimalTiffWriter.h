// Writes an 8-bit RGB TIFF of one picture in the layouts Qt's writer never makes: one strip of any
// number of rows, its planes apart, or square tiles (the picture's edge tiles padded, as the format
// has them), each block as it is or Deflate-compressed; or as CMYK with its alpha, or YCbCr with
// its chroma subsampled 2 by 2. A size other than the picture's may be named in the header, over
// the picture's bytes. Also a JPEG file as a TIFF's one strip, and any little-endian TIFF with a
// strip or tile cut short.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QtEndian>

namespace minimalTiff {

inline void put(QByteArray& out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xff));
}

// A TIFF of the pixel data given (its offsets at 8 onwards) and its directory's entries in tag
// order: tag, type (3 short, 4 long), values; more than 4 bytes go after the directory.
struct Entry {
    quint16 tag;
    quint16 type;
    std::vector<quint32> values;
};

inline QByteArray assembled(QByteArray data, const std::vector<Entry>& entries)
{
    if (data.size() % 2)
        data.append('\0');
    const quint32 directoryAt = quint32(8 + data.size());
    quint32 extraAt = directoryAt + 2 + 12 * quint32(entries.size()) + 4;
    QByteArray out("II*\0", 4);
    put(out, directoryAt, 4);
    out += data;
    QByteArray extra;
    put(out, quint32(entries.size()), 2);
    for (const Entry& entry : entries) {
        const int bytes = entry.type == 3 ? 2 : 4;
        put(out, entry.tag, 2);
        put(out, entry.type, 2);
        put(out, quint32(entry.values.size()), 4);
        QByteArray values;
        for (const quint32 value : entry.values)
            put(values, value, bytes);
        if (values.size() <= 4) {
            out += values.leftJustified(4, '\0');
        } else {
            put(out, extraAt + quint32(extra.size()), 4);
            extra += values;
        }
    }
    put(out, 0, 4);
    return out + extra;
}

struct Layout {
    int rowsPerStrip = 0; // 0: every row in one strip
    int tileSide = 0;     // above 0: tiles of this side (a multiple of 16), in place of strips
    int tileHeight = 0;   // above 0: the tiles' height, where it differs from their width
    bool oneTileForAll = false; // every tile's offset names the first tile's bytes: a large picture in a small file
    int orientation = 1;        // the orientation tag's value: how the stored rows are to be turned
    bool planesApart = false;   // strips of each colour in turn, in place of whole pixels
    bool deflate = false;       // each block compressed
    bool cmykAlpha = false;     // CMYK and the picture's own (unassociated) alpha, five samples
    bool subsampled = false;    // YCbCr, a Cb and a Cr for each 2 by 2 pixels (strips of whole pixels only)
};

// The colour of the picture (RGB888 or ARGB32) in YCbCr as JPEG has it.
inline void toYCbCr(QRgb c, int& y, int& cb, int& cr)
{
    const double r = qRed(c), g = qGreen(c), b = qBlue(c);
    y = std::clamp(int(std::lround(0.299 * r + 0.587 * g + 0.114 * b)), 0, 255);
    cb = std::clamp(int(std::lround(128 - 0.168736 * r - 0.331264 * g + 0.5 * b)), 0, 255);
    cr = std::clamp(int(std::lround(128 + 0.5 * r - 0.418688 * g - 0.081312 * b)), 0, 255);
}

inline QByteArray written(const QImage& source, Layout layout = {}, QSize claimed = {})
{
    const QImage image = source.convertToFormat(layout.cmykAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    const int width = image.width();
    const int height = image.height();
    const int samplesPerPixel = layout.cmykAlpha ? 5 : 3;
    int plane = -1; // the one sample written, planes apart
    const auto pixel = [&](int x, int y, QByteArray& out) {
        const int samples = plane < 0 ? samplesPerPixel : 1;
        if (x >= width || y >= height) {
            out.append(samples, '\0');
        } else if (layout.cmykAlpha) {
            const QRgb c = image.pixel(x, y);
            const char all[5] = {char(255 - qRed(c)), char(255 - qGreen(c)), char(255 - qBlue(c)), 0, char(qAlpha(c))};
            out.append(all + std::max(plane, 0), samples);
        } else {
            out.append(reinterpret_cast<const char*>(image.constScanLine(y)) + 3 * x + std::max(plane, 0), samples);
        }
    };
    // Rows of 2 by 2 units: four Y (a row's two, then the next row's), then Cb and Cr averaged.
    const auto units = [&](int top, int blockHeight, QByteArray& out) {
        for (int y = top; y < top + blockHeight; y += 2)
            for (int x = 0; x < width; x += 2) {
                int luma[4], cb = 0, cr = 0;
                for (int i = 0; i < 4; ++i) {
                    int u = 0, v = 0;
                    toYCbCr(image.pixel(std::min(x + i % 2, width - 1), std::min(y + i / 2, height - 1)), luma[i], u, v);
                    cb += u;
                    cr += v;
                }
                for (const int l : luma)
                    out.append(char(l));
                out.append(char((cb + 2) / 4)).append(char((cr + 2) / 4));
            }
    };
    QByteArray data;
    std::vector<quint32> offsets, counts;
    const auto block = [&](int left, int top, int blockWidth, int blockHeight) {
        if (layout.oneTileForAll && !offsets.empty()) {
            offsets.push_back(offsets.front());
            counts.push_back(counts.front());
            return;
        }
        QByteArray bytes;
        if (layout.subsampled)
            units(top, blockHeight, bytes);
        else
            for (int y = top; y < top + blockHeight; ++y)
                for (int x = left; x < left + blockWidth; ++x)
                    pixel(x, y, bytes);
        if (layout.deflate)
            bytes = qCompress(bytes).sliced(4); // a zlib stream, less Qt's length before it
        offsets.push_back(quint32(8 + data.size()));
        counts.push_back(quint32(bytes.size()));
        data += bytes;
    };
    const int rowsPerStrip = layout.rowsPerStrip > 0 ? std::min(layout.rowsPerStrip, height) : height;
    const int tileHeight = layout.tileHeight > 0 ? layout.tileHeight : layout.tileSide;
    // One tile for all covers the size named, the picture's pixels in its first tile.
    const QSize tiled = layout.oneTileForAll && claimed.isValid() ? claimed : image.size();
    if (layout.tileSide > 0) {
        for (int top = 0; top < tiled.height(); top += tileHeight)
            for (int left = 0; left < tiled.width(); left += layout.tileSide)
                block(left, top, layout.tileSide, tileHeight);
    } else {
        for (plane = layout.planesApart ? 0 : -1; plane < (layout.planesApart ? samplesPerPixel : 0); ++plane)
            for (int top = 0; top < height; top += rowsPerStrip)
                block(0, top, width, std::min(rowsPerStrip, height - top));
    }
    const QSize size = claimed.isValid() ? claimed : image.size();
    std::vector<Entry> entries{{256, 4, {quint32(size.width())}},
                               {257, 4, {quint32(size.height())}},
                               {258, 3, std::vector<quint32>(size_t(samplesPerPixel), 8)},
                               {259, 3, {layout.deflate ? 8u : 1u}},
                               {262, 3, {layout.cmykAlpha ? 5u : layout.subsampled ? 6u : 2u}}};
    const std::vector<Entry> turned{{274, 3, {quint32(layout.orientation)}}};
    if (layout.tileSide <= 0)
        entries.push_back({273, 4, offsets});
    if (layout.orientation != 1)
        entries.push_back(turned.front());
    entries.push_back({277, 3, {quint32(samplesPerPixel)}});
    if (layout.tileSide <= 0) {
        entries.push_back({278, 4, {quint32(rowsPerStrip)}});
        entries.push_back({279, 4, counts});
    }
    entries.push_back({284, 3, {layout.planesApart ? 2u : 1u}});
    if (layout.tileSide > 0) {
        entries.push_back({322, 4, {quint32(layout.tileSide)}});
        entries.push_back({323, 4, {quint32(tileHeight)}});
        entries.push_back({324, 4, offsets});
        entries.push_back({325, 4, counts});
    }
    if (layout.cmykAlpha)
        entries.push_back({338, 3, {2}});
    if (layout.subsampled)
        entries.push_back({530, 3, {2, 2}});
    return assembled(data, entries);
}

// One strip of JPEG (a whole JPEG file, its own tables in it) as a TIFF's YCbCr picture of the size
// the JPEG has and the subsampling its chroma has.
inline QByteArray jpegStrip(const QByteArray& jpeg, QSize size, int subsampling)
{
    return assembled(jpeg, {{256, 4, {quint32(size.width())}},
                            {257, 4, {quint32(size.height())}},
                            {258, 3, {8, 8, 8}},
                            {259, 3, {7}},
                            {262, 3, {6}},
                            {273, 4, {8}},
                            {277, 3, {3}},
                            {278, 4, {quint32(size.height())}},
                            {279, 4, {quint32(jpeg.size())}},
                            {284, 3, {1}},
                            {530, 3, {quint32(subsampling), quint32(subsampling)}}});
}

// The little-endian TIFF with its first directory's strip (of all planes' strips, in turn) or tile
// said to hold only the part of its bytes given, as a block cut short reads: its decode runs out of
// them.
inline QByteArray withStripCut(QByteArray tiff, size_t strip, double kept)
{
    if (tiff.size() < 8 || !tiff.startsWith("II"))
        return {};
    const qsizetype directory = qFromLittleEndian<quint32>(tiff.constData() + 4);
    if (directory + 2 > tiff.size())
        return {};
    const int entries = qFromLittleEndian<quint16>(tiff.constData() + directory);
    for (int i = 0; i < entries && directory + 2 + 12 * (i + 1) <= tiff.size(); ++i) {
        const qsizetype entry = directory + 2 + 12 * qsizetype(i);
        if (const quint16 tag = qFromLittleEndian<quint16>(tiff.constData() + entry); tag != 279 && tag != 325)
            continue;
        const qsizetype size = qFromLittleEndian<quint16>(tiff.constData() + entry + 2) == 3 ? 2 : 4;
        const qsizetype count = qFromLittleEndian<quint32>(tiff.constData() + entry + 4);
        const qsizetype values = count * size <= 4 ? entry + 8 : qsizetype(qFromLittleEndian<quint32>(tiff.constData() + entry + 8));
        const qsizetype at = values + size * qsizetype(strip);
        if (qsizetype(strip) >= count || at + size > tiff.size())
            return {};
        const quint32 length = size == 2 ? qFromLittleEndian<quint16>(tiff.constData() + at) : qFromLittleEndian<quint32>(tiff.constData() + at);
        const auto cut = quint32(std::max(1.0, double(length) * kept));
        if (size == 2)
            qToLittleEndian<quint16>(quint16(cut), tiff.data() + at);
        else
            qToLittleEndian<quint32>(cut, tiff.data() + at);
        return tiff;
    }
    return {};
}

} // namespace minimalTiff
