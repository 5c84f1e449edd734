// A JPEG's frame header, read before any pixel: whether it is progressive, and what a progressive
// decode holds for its coefficients (every block of every component for the whole picture at
// once, 64 coefficients of 2 bytes, whatever size it is scaled to). Stateless; any thread.
#pragma once

#include <algorithm>
#include <optional>
#include <QByteArray>
#include <QIODevice>

namespace kavro::JpegFrame {

struct Frame {
    bool progressive = false;
    quint64 coefficientBytes = 0;
};

// The first frame header of the JPEG the device holds from its start; none for another file or a
// header that cannot be read (markers are read as laid out, with no fill bytes between them).
inline std::optional<Frame> read(QIODevice& input)
{
    if (!input.seek(0))
        return std::nullopt;
    const QByteArray head = input.read(2);
    if (head.size() != 2 || quint8(head[0]) != 0xff || quint8(head[1]) != 0xd8)
        return std::nullopt;
    for (int segments = 0; segments < 4096; ++segments) {
        const QByteArray marker = input.read(4);
        if (marker.size() != 4 || quint8(marker[0]) != 0xff)
            return std::nullopt;
        const int kind = quint8(marker[1]);
        const int length = (quint8(marker[2]) << 8) | quint8(marker[3]);
        if (length < 2)
            return std::nullopt;
        // A start of frame: 0xc0-0xcf but for the tables (0xc4, 0xc8, 0xcc).
        if (kind >= 0xc0 && kind <= 0xcf && kind != 0xc4 && kind != 0xc8 && kind != 0xcc) {
            const QByteArray frame = input.read(length - 2);
            if (frame.size() < 6)
                return std::nullopt;
            const quint64 height = (quint8(frame[1]) << 8) | quint8(frame[2]);
            const quint64 width = (quint8(frame[3]) << 8) | quint8(frame[4]);
            const int components = quint8(frame[5]);
            if (frame.size() < 6 + 3 * components || components == 0)
                return std::nullopt;
            int maxH = 1;
            int maxV = 1;
            for (int c = 0; c < components; ++c) {
                maxH = std::max(maxH, quint8(frame[6 + 3 * c + 1]) >> 4);
                maxV = std::max(maxV, quint8(frame[6 + 3 * c + 1]) & 0x0f);
            }
            Frame result;
            result.progressive = kind == 0xc2 || kind == 0xc6 || kind == 0xca || kind == 0xce;
            for (int c = 0; c < components; ++c) {
                const int h = std::max(1, quint8(frame[6 + 3 * c + 1]) >> 4);
                const int v = std::max(1, quint8(frame[6 + 3 * c + 1]) & 0x0f);
                const quint64 columns = (width * quint64(h) + quint64(maxH) * 8 - 1) / (quint64(maxH) * 8);
                const quint64 rows = (height * quint64(v) + quint64(maxV) * 8 - 1) / (quint64(maxV) * 8);
                result.coefficientBytes += columns * rows * 64 * 2;
            }
            return result;
        }
        if (kind == 0xda || kind == 0xd9 || !input.seek(input.pos() + length - 2))
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace kavro::JpegFrame
