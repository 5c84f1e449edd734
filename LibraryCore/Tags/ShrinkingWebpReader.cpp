#include "LibraryCore/Tags/ShrinkingWebpReader.h"

#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <QColorSpace>
#include <QtEndian>

namespace kavro::ShrinkingWebpReader {

namespace {

// What a whole decode may take at Qt's default allocation limit (128 MB at 4 bytes a pixel): a
// lossless picture is decoded whole inside libwebp however small the output, and a larger one is
// left to QImageReader, which refuses it at once.
constexpr quint64 kMaxPixels = quint64(128) << 20 >> 2;

// The profile Qt's reader gives the same file, so the thumbnail carries the same colours.
QColorSpace fileColorSpace(const QByteArray& bytes)
{
    const WebPData data{reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
    WebPDemuxer* demux = WebPDemux(&data);
    if (!demux)
        return {};
    QColorSpace space;
    WebPChunkIterator chunk;
    if ((WebPDemuxGetI(demux, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG) && WebPDemuxGetChunk(demux, "ICCP", 1, &chunk)) {
        space = QColorSpace::fromIccProfile(QByteArray(reinterpret_cast<const char*>(chunk.chunk.bytes), qsizetype(chunk.chunk.size)));
        WebPDemuxReleaseChunkIterator(&chunk);
    }
    WebPDemuxDelete(demux);
    return space.isValid() ? space : QColorSpace();
}

} // namespace

bool isWebp(const QByteArray& bytes)
{
    return bytes.size() >= 12 && std::memcmp(bytes.constData(), "RIFF", 4) == 0 && std::memcmp(bytes.constData() + 8, "WEBP", 4) == 0;
}

std::optional<QImage> readShrunk(const QByteArray& bytes, QSize size)
{
    if (!isWebp(bytes) || size.isEmpty())
        return std::nullopt;
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return std::nullopt;
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    if (WebPGetFeatures(data, size_t(bytes.size()), &config.input) != VP8_STATUS_OK)
        return std::nullopt;
    // An animation's frames are composed by the container; a small picture is scaled up, not down.
    if (config.input.has_animation || config.input.width < size.width() || config.input.height < size.height()
        || quint64(config.input.width) * quint64(config.input.height) > kMaxPixels)
        return std::nullopt;
    const bool alpha = config.input.has_alpha;
    QImage image(size, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull())
        return std::nullopt;
    // QImage keeps a pixel as one native 32-bit word: B, G, R, A in memory on a little-endian machine.
    constexpr bool little = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    config.output.colorspace = alpha ? (little ? MODE_bgrA : MODE_Argb) : (little ? MODE_BGRA : MODE_ARGB);
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.bits();
    config.output.u.RGBA.stride = int(image.bytesPerLine());
    config.output.u.RGBA.size = size_t(image.sizeInBytes());
    config.options.use_scaling = 1;
    config.options.scaled_width = size.width();
    config.options.scaled_height = size.height();
    const VP8StatusCode status = WebPDecode(data, size_t(bytes.size()), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        return std::nullopt;
    const QColorSpace space = fileColorSpace(bytes);
    if (space.isValid())
        image.setColorSpace(space);
    return image;
}

} // namespace kavro::ShrinkingWebpReader
