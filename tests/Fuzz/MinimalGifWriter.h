// Writes a GIF of one frame, which Qt cannot write: the palette of an 8-bit image and its pixels as
// LZW codes of single pixels, with a clear code before the table would need a tenth bit, or (growing)
// only once the table is full, its codes widening to 12 bits as a reader's table grows. Larger than a
// real encoder's output, and read by every GIF reader the same.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>
#include <QByteArray>
#include <QImage>

namespace minimalGif {

inline void putWord(QByteArray& out, int value)
{
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

// The image as a GIF of its own size; logicalSize names another size in the header when positive.
// Interlaced, the rows go as 0, 8, 16…, then 4, 12…, then 2, 6…, then the odd ones.
inline QByteArray written(const QImage& source, QSize logicalSize = {}, bool growing = false, bool interlaced = false)
{
    const QImage image = source.format() == QImage::Format_Indexed8 ? source : source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    const QSize screen = logicalSize.isValid() ? logicalSize : image.size();
    QByteArray out("GIF89a");
    putWord(out, screen.width());
    putWord(out, screen.height());
    out.append(char(0xf7)); // a table of 256 colours follows
    out.append(char(0));
    out.append(char(0));
    const QList<QRgb> colours = image.colorTable();
    for (int i = 0; i < 256; ++i) {
        const QRgb colour = i < colours.size() ? colours.at(i) : 0;
        out.append(char(qRed(colour)));
        out.append(char(qGreen(colour)));
        out.append(char(qBlue(colour)));
    }
    out.append(',');
    putWord(out, 0);
    putWord(out, 0);
    putWord(out, image.width());
    putWord(out, image.height());
    out.append(char(interlaced ? 0x40 : 0));
    out.append(char(8)); // the smallest code size
    QByteArray codes;
    quint32 bits = 0;
    int pending = 0;
    int width = 9;
    const auto put = [&](int code) {
        bits |= quint32(code) << pending;
        pending += width;
        while (pending >= 8) {
            codes.append(char(bits & 0xff));
            bits >>= 8;
            pending -= 8;
        }
    };
    // The reader adds an entry for every code after the first since a clear, and reads one bit more
    // once its next entry needs it.
    int sinceClear = 0;
    int next = 258;
    const auto clear = [&] {
        put(256);
        sinceClear = 0;
        next = 258;
        width = 9;
    };
    clear();
    std::vector<int> order;
    for (const auto& [start, step] : interlaced ? std::vector<std::pair<int, int>>{{0, 8}, {4, 8}, {2, 4}, {1, 2}}
                                                : std::vector<std::pair<int, int>>{{0, 1}})
        for (int y = start; y < image.height(); y += step)
            order.push_back(y);
    for (const int y : order) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            if (growing ? next == 4095 : sinceClear == 250)
                clear();
            put(line[x]);
            if (sinceClear++ > 0 && next < 4096 && ++next == 1 << width && width < 12)
                ++width;
        }
    }
    put(257);
    if (pending > 0)
        codes.append(char(bits & 0xff));
    for (qsizetype at = 0; at < codes.size(); at += 255) {
        const qsizetype length = std::min<qsizetype>(255, codes.size() - at);
        out.append(char(length));
        out.append(codes.constData() + at, length);
    }
    out.append(char(0));
    out.append(';');
    return out;
}

} // namespace minimalGif
