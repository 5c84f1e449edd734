/*
 * Probes an audio file with FFmpeg and decides whether an import copies it or encodes it, and with
 * which settings. read() gathers the facts and leaves unset what it cannot learn; decide() works
 * on those facts alone, without opening the file. It first lowers the request to what the source
 * can offer, then looks for a reason to encode, and copies only when none is left.
 */
#include "LibraryCore/Import/AudioReencodePolicy.h"

#include "LibraryCore/Support/FfmpegResources.h"

#include <cmath>
#include <memory>
#include <QFile>
#include <QFileInfo>
#include <QSet>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace kavro {

namespace {

bool isLosslessCodec(AVCodecID id) noexcept
{
    // ALAC, FLAC and every linear PCM (the PCM ids run up to the first ADPCM id).
    return id == AV_CODEC_ID_ALAC || id == AV_CODEC_ID_FLAC || (id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT);
}

// Only formats an import can write are mapped; for any other codec, FLAC included, decide() finds
// no match with the target and so cannot take its same-codec route to a copy.
std::optional<LibraryImportEncoderSettings::OutputFormat> outputCodec(AVCodecID id) noexcept
{
    switch (id) {
    case AV_CODEC_ID_AAC: return LibraryImportEncoderSettings::OutputFormat::aac;
    case AV_CODEC_ID_ALAC: return LibraryImportEncoderSettings::OutputFormat::alac;
    case AV_CODEC_ID_MP3: return LibraryImportEncoderSettings::OutputFormat::mp3;
    default: return std::nullopt;
    }
}

// Halves away from zero, as the estimate's rounding asks.
int roundedPositive(double value) { return int(std::lround(value)); }

} // namespace

bool SourceAudioProfile::hasLosslessExtension(const QString& path)
{
    static const QSet<QString> extensions{QStringLiteral("flac"), QStringLiteral("wav"), QStringLiteral("aiff"),
                                          QStringLiteral("aif"),  QStringLiteral("caf"), QStringLiteral("alac")};
    return extensions.contains(QFileInfo(path).suffix().toLower());
}

// Each failure returns what is known so far: a file that cannot be opened keeps just the guess
// made from its extension.
SourceAudioProfile SourceAudioProfile::read(const QString& path)
{
    SourceAudioProfile profile;
    profile.isLossless = hasLosslessExtension(path);
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return profile;
    const FfmpegResources::Input format(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0)
        return profile;
    const int index = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return profile;
    const AVCodecParameters* parameters = raw->streams[index]->codecpar;
    if (isLosslessCodec(parameters->codec_id))
        profile.isLossless = true;
    profile.codec = outputCodec(parameters->codec_id);
    // Some streams state no bit rate of their own; the container's total then stands in, which
    // also counts any other streams and overhead.
    const std::int64_t bitRate = parameters->bit_rate > 0 ? parameters->bit_rate : raw->bit_rate;
    if (bitRate > 0)
        profile.bitrateKbps = roundedPositive(double(bitRate) / 1000.0);
    if (parameters->sample_rate > 0)
        profile.sampleRateHz = parameters->sample_rate;
    if (parameters->ch_layout.nb_channels != 0)
        profile.channels = parameters->ch_layout.nb_channels;
    return profile;
}

namespace AudioReencodePolicy {

Decision decide(const LibraryImportEncoderSettings& requested, const SourceAudioProfile& source)
{
    using Format = LibraryImportEncoderSettings::OutputFormat;
    using Channels = LibraryImportEncoderSettings::ChannelMode;
    const LibraryImportEncoderSettings r = requested.normalized();
    // Encoding lossy audio as ALAC would make a larger file without restoring any detail.
    if (!source.isLossless && r.format == Format::alac)
        return CopyOriginal{};

    LibraryImportEncoderSettings settings = r;
    // Zero keeps the source's rate: a 44100 Hz file with 48000 requested is not upsampled.
    if (source.sampleRateHz && *source.sampleRateHz < r.sampleRateHz)
        settings.sampleRateHz = 0;
    if (source.channels == 1 && r.channelMode == Channels::stereo)
        settings.channelMode = Channels::source;
    // The cap is the highest offered rate not above the source's, but at least 96. A 64 kbps
    // source with 256 requested gets 96.
    if (!source.isLossless && r.format != Format::alac && source.bitrateKbps) {
        int cap = 96;
        for (const int offered : LibraryImportEncoderSettings::supportedBitrateKbps())
            if (offered <= *source.bitrateKbps)
                cap = std::max(cap, offered);
        settings.bitrateKbps = std::min(cap, r.bitrateKbps);
    }

    if (!source.codec || *source.codec != r.format)
        return settings;
    // A channel mode or sample rate still set here asks for a conversion, which a copy cannot
    // give.
    if (settings.channelMode != Channels::source || settings.sampleRateHz != 0)
        return settings;
    if (source.isLossless)
        return CopyOriginal{};
    if (!source.bitrateKbps)
        return settings;
    // With 192 requested, a 320 kbps source of the same codec is encoded to shrink it; a 64 kbps
    // one, capped at 96, is copied.
    if (settings.bitrateKbps < *source.bitrateKbps)
        return settings;
    return CopyOriginal{};
}

} // namespace AudioReencodePolicy
} // namespace kavro
