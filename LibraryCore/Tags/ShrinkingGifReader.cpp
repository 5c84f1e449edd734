#include "LibraryCore/Tags/ShrinkingGifReader.h"
#include "LibraryCore/Tags/BlockAverage.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace kavro::ShrinkingGifReader {

namespace {

constexpr int kMaxCodes = 4096;

// Bytes of a file read from its start at a time, at least.
constexpr qsizetype kWindowBytes = 64 << 10;

// The file's bytes from where the reading is: all of them when they are in memory, else a window
// of them read from the file as the reading moves on.
struct Cursor {
    const uchar* data = nullptr;
    qsizetype size = 0;
    qsizetype at = 0;
    QIODevice* file = nullptr;
    std::vector<uchar> window;

    // Whether count bytes from at are there, reading on in the file when they are not yet.
    bool has(qsizetype count)
    {
        if (count < 0)
            return false;
        if (size - at >= count)
            return true;
        if (!file)
            return false;
        const qsizetype kept = size - at;
        const size_t needed = size_t(std::max(kWindowBytes, count));
        if (window.size() < needed) {
            std::vector<uchar> larger(needed);
            std::copy(data + at, data + size, larger.begin());
            window.swap(larger);
        } else {
            std::memmove(window.data(), data + at, size_t(kept));
        }
        data = window.data();
        at = 0;
        const qint64 read = file->read(reinterpret_cast<char*>(window.data()) + kept, qint64(window.size()) - kept);
        size = kept + std::max<qint64>(0, read);
        return size >= count;
    }
    int word() const { return data[at] | data[at + 1] << 8; }
};

// Skips sub-blocks up to their terminator; false when the file ends first.
bool skipBlocks(Cursor& in)
{
    while (in.has(1)) {
        const int length = in.data[in.at++];
        if (length == 0)
            return true;
        if (!in.has(length))
            return false;
        in.at += length;
    }
    return false;
}

// The frame's LZW codes, from its data sub-blocks, as pixel indices handed out row by row.
class Decoder {
public:
    Decoder(Cursor& in, int minimumCodeSize) : m_in(in), m_minimum(minimumCodeSize) { reset(); }

    // The next index; -1 when the codes end or break before it.
    int next()
    {
        while (m_stackSize == 0) {
            const int code = readCode();
            if (code < 0 || code == m_clear + 1)
                return -1;
            if (code == m_clear) {
                reset();
                continue;
            }
            int current = code;
            if (m_previous < 0) {
                if (code >= m_clear)
                    return -1;
                m_previous = code;
                m_first = code;
                return code;
            }
            if (code > m_nextCode)
                return -1;
            if (code == m_nextCode) { // the code being made: the last string and its first index
                m_stack[size_t(m_stackSize++)] = uchar(m_first);
                current = m_previous;
            }
            while (current >= m_clear) {
                if (m_stackSize >= kMaxCodes)
                    return -1;
                m_stack[size_t(m_stackSize++)] = m_suffix[size_t(current)];
                current = m_prefix[size_t(current)];
            }
            m_first = current;
            m_stack[size_t(m_stackSize++)] = uchar(current);
            if (m_nextCode < kMaxCodes) {
                m_prefix[size_t(m_nextCode)] = short(m_previous);
                m_suffix[size_t(m_nextCode)] = uchar(m_first);
                ++m_nextCode;
                if (m_nextCode == 1 << m_codeSize && m_codeSize < 12)
                    ++m_codeSize;
            }
            m_previous = code;
        }
        return m_stack[size_t(--m_stackSize)];
    }

private:
    void reset()
    {
        m_clear = 1 << m_minimum;
        m_codeSize = m_minimum + 1;
        m_nextCode = m_clear + 2;
        m_previous = -1;
    }
    int readCode()
    {
        while (m_bitCount < m_codeSize) {
            if (m_blockLeft == 0) {
                if (!m_in.has(1) || (m_blockLeft = m_in.data[m_in.at++]) == 0)
                    return -1;
            }
            if (!m_in.has(1))
                return -1;
            m_bits |= quint32(m_in.data[m_in.at++]) << m_bitCount;
            m_bitCount += 8;
            --m_blockLeft;
        }
        const int code = int(m_bits & ((1u << m_codeSize) - 1));
        m_bits >>= m_codeSize;
        m_bitCount -= m_codeSize;
        return code;
    }

    Cursor& m_in;
    const int m_minimum;
    int m_clear = 0;
    int m_codeSize = 0;
    int m_nextCode = 0;
    int m_previous = -1;
    int m_first = 0;
    quint32 m_bits = 0;
    int m_bitCount = 0;
    int m_blockLeft = 0;
    std::array<short, kMaxCodes> m_prefix{};
    std::array<uchar, kMaxCodes> m_suffix{};
    std::array<uchar, kMaxCodes + 1> m_stack{};
    int m_stackSize = 0;
};

} // namespace

namespace {

std::optional<QImage> readShrunk(Cursor& in, int minSide, quint64 maxPixels)
{
    if (minSide <= 0 || !in.has(13) || !(std::equal(in.data, in.data + 6, "GIF87a") || std::equal(in.data, in.data + 6, "GIF89a")))
        return std::nullopt;
    in.at = 6;
    const int width = in.word();
    in.at += 2;
    const int height = in.word();
    in.at += 2;
    const int screenFlags = in.data[in.at];
    in.at += 3;
    if (width <= 0 || height <= 0 || quint64(width) * quint64(height) > maxPixels)
        return std::nullopt;
    const int factorX = std::max(1, width / minSide);
    const int factorY = std::max(1, height / minSide);
    if (factorX < 2 && factorY < 2)
        return std::nullopt;
    std::array<QRgb, 256> colours{};
    int tableSize = 0;
    const auto readTable = [&](int flags) {
        const int count = 2 << (flags & 7);
        if (!in.has(3 * qsizetype(count)))
            return false;
        tableSize = count;
        for (int i = 0; i < count; ++i, in.at += 3)
            colours[size_t(i)] = qRgb(in.data[in.at], in.data[in.at + 1], in.data[in.at + 2]);
        return true;
    };
    if ((screenFlags & 0x80) && !readTable(screenFlags))
        return std::nullopt;
    // Up to the first frame: its transparent colour, if it names one, leaves its pixels clear, as
    // Qt's reader leaves them over the clear picture it starts from.
    int transparent = -1;
    for (;;) {
        if (!in.has(1))
            return std::nullopt;
        const int introducer = in.data[in.at++];
        if (introducer == ',')
            break;
        if (introducer != '!' || !in.has(1))
            return std::nullopt;
        const int label = in.data[in.at++];
        if (label == 0xf9 && in.has(5) && in.data[in.at] >= 4 && (in.data[in.at + 1] & 1))
            transparent = in.data[in.at + 4];
        if (!skipBlocks(in))
            return std::nullopt;
    }
    if (!in.has(9))
        return std::nullopt;
    const auto wordAt = [&](qsizetype offset) { return in.data[in.at + offset] | in.data[in.at + offset + 1] << 8; };
    const int frameLeft = wordAt(0);
    const int frameTop = wordAt(2);
    const int frameWidth = wordAt(4);
    const int frameHeight = wordAt(6);
    const int frameFlags = in.data[in.at + 8];
    in.at += 9;
    if (frameLeft != 0 || frameTop != 0 || frameWidth != width || frameHeight != height)
        return std::nullopt;
    if (frameFlags & 0x80) {
        colours.fill(0);
        if (!readTable(frameFlags))
            return std::nullopt;
    } else if (!(screenFlags & 0x80)) {
        return std::nullopt;
    }
    if (!in.has(1))
        return std::nullopt;
    const int minimumCodeSize = in.data[in.at++];
    if (minimumCodeSize < 2 || minimumCodeSize > 8)
        return std::nullopt;

    const int columns = width / factorX;
    const int rows = height / factorY;
    QImage image(columns, rows, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    const auto decoder = std::make_unique<Decoder>(in, minimumCodeSize);
    BlockAverage blocks(image, quint64(width), quint64(height), factorX, factorY);
    bool translucent = false;
    const auto add = [&](int index) {
        if (index == transparent) {
            translucent = true;
            blocks.add(0, 0, 0, 0);
        } else {
            const QRgb colour = colours[size_t(index)];
            blocks.add(qRed(colour), qGreen(colour), qBlue(colour), 255);
        }
    };
    // The next row's indices, averaged at once or kept; false when the codes end or name a colour
    // the table does not hold (left to Qt's reader, whose pixels it then keeps).
    const auto decodeRow = [&](uchar* kept) {
        for (int x = 0; x < width; ++x) {
            const int index = decoder->next();
            if (index < 0 || index >= tableSize)
                return false;
            if (kept)
                kept[x] = uchar(index);
            else
                add(index);
        }
        return true;
    };
    if (!(frameFlags & 0x40)) {
        for (int y = 0; y < height; ++y) {
            if (!decodeRow(nullptr))
                return std::nullopt;
            blocks.endRow(quint64(y));
        }
    } else {
        // Interlaced, the rows come as 0, 8, 16…, then 4, 12…, then 2, 6…, then the odd ones in
        // order: the even rows are kept as indices (half a byte a pixel) until the odd ones come
        // between them.
        std::vector<uchar> even(size_t((height + 1) / 2) * size_t(width));
        const auto keptRow = [&](int y) { return even.data() + size_t(y / 2) * size_t(width); };
        for (const auto& [start, step] : {std::pair(0, 8), std::pair(4, 8), std::pair(2, 4)})
            for (int y = start; y < height; y += step)
                if (!decodeRow(keptRow(y)))
                    return std::nullopt;
        const auto addKept = [&](int y) {
            std::for_each(keptRow(y), keptRow(y) + width, add);
            blocks.endRow(quint64(y));
        };
        for (int y = 1; y < height; y += 2) {
            addKept(y - 1);
            if (!decodeRow(nullptr))
                return std::nullopt;
            blocks.endRow(quint64(y));
        }
        if (height % 2)
            addKept(height - 1);
    }
    // Opaque all through: the same pixels read as RGB32.
    if (!translucent)
        image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

} // namespace

std::optional<QImage> readShrunk(const QByteArray& bytes, int minSide, quint64 maxPixels)
{
    Cursor in{reinterpret_cast<const uchar*>(bytes.constData()), bytes.size(), 0};
    return readShrunk(in, minSide, maxPixels);
}

std::optional<QImage> readShrunk(QIODevice& file, int minSide, quint64 maxPixels)
{
    if (file.isSequential() || !file.seek(0))
        return std::nullopt;
    Cursor in;
    in.file = &file;
    return readShrunk(in, minSide, maxPixels);
}

} // namespace kavro::ShrinkingGifReader
