// A JPEG's frame and scans, read from its markers before any pixel as libjpeg reads them: what its
// decode holds for its coefficients and how many scans it decodes. Stateless; any thread.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>
#include <QByteArray>
#include <QIODevice>

namespace kavro::JpegFrame {

// The most scans a JPEG may have to be decoded: libjpeg decodes every scan over the whole picture,
// so a small file repeating a tiny scan holds a decode thread for minutes. Encoders write about ten;
// this is libjpeg-turbo's own scan limit for untrusted files.
inline constexpr int kMaxScans = 500;

struct Frame {
    bool progressive = false;
    // More than one scan to decode (progressive, or a first scan that carries fewer components
    // than the frame): libjpeg then holds every coefficient of the picture at once.
    bool multipleScans = false;
    // Those coefficients: every block of every component, 64 of 2 bytes, whatever size the picture
    // is scaled to.
    quint64 coefficientBytes = 0;
    // The scans up to the picture's end, counted no further than one past kMaxScans.
    int scans = 0;

    // What the decode holds for its coefficients: none when it goes a row of blocks at a time (a
    // progressive frame whose first scan is not in the bytes read is still priced).
    quint64 heldCoefficientBytes() const { return progressive || multipleScans ? coefficientBytes : 0; }
};

// The frame of the JPEG the bytes hold; none for another file or one with no frame before its
// first scan. As libjpeg does, bytes before a marker and fill bytes (0xff) are passed over, and the
// markers are read to the picture's end or the bytes' end, however many there are.
inline std::optional<Frame> read(const QByteArray& bytes)
{
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype size = bytes.size();
    if (size < 2 || data[0] != 0xff || data[1] != 0xd8)
        return std::nullopt;
    qsizetype at = 2;
    // The kind of the next marker, or -1 at the end; 0xff 0x00 is a byte of a scan's data.
    const auto nextMarker = [&]() -> int {
        while (at < size) {
            const void* found = std::memchr(data + at, 0xff, size_t(size - at));
            if (!found)
                return -1;
            at = static_cast<const uchar*>(found) - data + 1;
            while (at < size && data[at] == 0xff)
                ++at;
            if (at >= size)
                return -1;
            if (const int kind = data[at++]; kind != 0)
                return kind;
        }
        return -1;
    };
    struct Sampling {
        quint64 h;
        quint64 v;
    };
    std::vector<Sampling> components;
    quint64 width = 0;
    quint64 height = 0;
    std::optional<Frame> frame;
    for (int kind = nextMarker(); kind >= 0 && kind != 0xd9; kind = nextMarker()) {
        // Markers with no length: a restart within a scan's data, TEM, SOI.
        if ((kind >= 0xd0 && kind <= 0xd8) || kind == 0x01)
            continue;
        if (at + 2 > size)
            break;
        const qsizetype length = (qsizetype(data[at]) << 8) | data[at + 1];
        if (length < 2)
            break;
        const qsizetype body = at + 2;
        const qsizetype bodySize = std::min(length - 2, size - body);
        // A start of frame: 0xc0-0xcf but for the tables (0xc4, 0xc8, 0xcc). libjpeg takes the first.
        if (!frame && kind >= 0xc0 && kind <= 0xcf && kind != 0xc4 && kind != 0xc8 && kind != 0xcc) {
            if (bodySize < 6)
                return std::nullopt;
            height = (quint64(data[body + 1]) << 8) | data[body + 2];
            width = (quint64(data[body + 3]) << 8) | data[body + 4];
            const int count = data[body + 5];
            if (count == 0 || bodySize < 6 + 3 * count)
                return std::nullopt;
            for (int c = 0; c < count; ++c) {
                const uchar sampling = data[body + 6 + 3 * c + 1];
                components.push_back({quint64(std::max(1, sampling >> 4)), quint64(std::max(1, sampling & 0x0f))});
            }
            frame = Frame{};
            frame->progressive = kind == 0xc2 || kind == 0xc6 || kind == 0xca || kind == 0xce;
            quint64 maxH = 1;
            quint64 maxV = 1;
            for (const Sampling& component : components) {
                maxH = std::max(maxH, component.h);
                maxV = std::max(maxV, component.v);
            }
            // libjpeg's whole-picture buffer: each component's blocks, rounded up to its sampling.
            const auto roundedUp = [](quint64 value, quint64 step) { return (value + step - 1) / step * step; };
            for (const Sampling& component : components) {
                const quint64 columns = (width * component.h + maxH * 8 - 1) / (maxH * 8);
                const quint64 rows = (height * component.v + maxV * 8 - 1) / (maxV * 8);
                frame->coefficientBytes += roundedUp(columns, component.h) * roundedUp(rows, component.v) * 64 * 2;
            }
        } else if (kind == 0xda) {
            if (!frame || bodySize < 1)
                return frame;
            if (++frame->scans == 1)
                frame->multipleScans = frame->progressive || int(data[body]) < int(components.size());
            if (frame->scans > kMaxScans)
                break;
        }
        // A scan's data after its header is passed over by the search for the next marker.
        at = body + (length - 2);
    }
    return frame;
}

// The same for the JPEG a device holds from its start, read whole (a small one, as a TIFF's strip).
inline std::optional<Frame> read(QIODevice& input)
{
    if (!input.seek(0) || input.peek(2) != QByteArrayView("\xff\xd8"))
        return std::nullopt;
    return read(input.readAll());
}

} // namespace kavro::JpegFrame
