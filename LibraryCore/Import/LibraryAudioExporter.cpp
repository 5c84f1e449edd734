/*
 * Runs the whole transcode in one call: packets are read from the source, decoded, resampled into
 * a buffer of 16-bit samples, cut into encoder-sized frames, encoded and muxed. exportAudio
 * prepares the reader, then the writer, then the converters, and its lambdas hand the data on:
 * receiveDecoded calls appendDecoded and encodeFrames, and encodeFrames calls drainEncoder. At the
 * end of input the stages are flushed in that same order, decoder, resampler, sample buffer and
 * encoder, before the trailer is written. Failures found here are thrown as
 * LibraryAudioExporterError, and Output deletes a file that was not completed.
 */
#include "LibraryCore/Import/LibraryAudioExporter.h"

#include "LibraryCore/Support/FfmpegResources.h"

#include <memory>
#include <vector>
#include <QDir>
#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libswresample/swresample.h>
}

namespace kavro::LibraryAudioExporter {

namespace {

using Kind = LibraryAudioExporterError::Kind;

using FfmpegResources::CodecFreer;
using FfmpegResources::FrameFreer;
using FfmpegResources::InputCloser;
using FfmpegResources::PacketFreer;
using FfmpegResources::SwrFreer;

// The output file: closed (and, unless kept, removed) however the export ends.
struct Output {
    AVFormatContext* context = nullptr;
    QString path;
    // Set once avio_open has succeeded. Until then nothing at the path belongs to this export, so
    // the destructor neither closes nor removes anything there.
    bool opened = false;
    // Set only after the trailer is written and the file is closed; an earlier exit, exceptions
    // included, leaves it false and the partial file is deleted.
    bool keep = false;
    ~Output()
    {
        // The I/O handle is closed before its context is freed, since avformat_free_context does
        // not close it. After a finished export pb is already null, which avio_closep accepts.
        if (context) {
            if (opened)
                avio_closep(&context->pb);
            avformat_free_context(context);
        }
        if (opened && !keep)
            QFile::remove(path);
    }
};

// A code of 0 means there is no FFmpeg reason to add, so the text stands alone; callers passing 0
// therefore end it with a full stop. Any other code puts a colon and FFmpeg's error text after it.
[[noreturn]] void fail(Kind kind, const QString& what, int code)
{
    throw LibraryAudioExporterError(kind, code ? what + QStringLiteral(": ") + FfmpegResources::errorText(code) : what);
}

// Returns an initialised resampler that the caller owns and must free; both callers put it
// straight into a SwrFreer pointer.
SwrContext* makeConverter(const AVChannelLayout& outLayout, AVSampleFormat outFormat, int outRate,
                          const AVChannelLayout& inLayout, AVSampleFormat inFormat, int inRate)
{
    SwrContext* raw = nullptr;
    int result = swr_alloc_set_opts2(&raw, const_cast<AVChannelLayout*>(&outLayout), outFormat, outRate,
                                     const_cast<AVChannelLayout*>(&inLayout), inFormat, inRate, 0, nullptr);
    if (result >= 0)
        result = swr_init(raw);
    if (result < 0) {
        // No owner holds the context yet, so it has to be freed before the throw.
        swr_free(&raw);
        fail(Kind::readerFailed, QStringLiteral("Could not convert the audio"), result);
    }
    return raw;
}

} // namespace

// A 6-channel 48000 Hz source with stereo and 44100 requested gives 2 channels at 44100; with
// "source" and a rate of 0 it gives 6 at 48000. A source rate of 0 can pass through, and
// exportAudio rejects it.
ResolvedAudioFormat resolveAudioFormat(int sourceChannels, int sourceSampleRate, const LibraryImportEncoderSettings& settings)
{
    ResolvedAudioFormat format;
    switch (settings.channelMode) {
    case LibraryImportEncoderSettings::ChannelMode::source: format.channels = std::max(sourceChannels, 1); break;
    case LibraryImportEncoderSettings::ChannelMode::mono: format.channels = 1; break;
    case LibraryImportEncoderSettings::ChannelMode::stereo: format.channels = 2; break;
    }
    format.sampleRate = settings.sampleRateHz < 1 ? sourceSampleRate : settings.sampleRateHz;
    return format;
}

// AAC and Apple Lossless share the M4A container. Naming the muxer means the container doesn't
// depend on the destination's extension.
const char* muxerName(LibraryImportEncoderSettings::OutputFormat format) noexcept
{
    return format == LibraryImportEncoderSettings::OutputFormat::mp3 ? "mp3" : "ipod";
}

const char* encoderName(LibraryImportEncoderSettings::OutputFormat format) noexcept
{
    switch (format) {
    case LibraryImportEncoderSettings::OutputFormat::aac: return "aac";
    case LibraryImportEncoderSettings::OutputFormat::alac: return "alac";
    case LibraryImportEncoderSettings::OutputFormat::mp3: return "libmp3lame";
    }
    // Reached only by a value outside the enumerators. Without a default case, compilers can warn
    // when a new format is not handled above.
    return "aac";
}

void exportAudio(const QString& source, const QString& destination, const LibraryImportEncoderSettings& requested)
{
    const LibraryImportEncoderSettings settings = requested.normalized();
    // The encoders' statistics lines are not for the user's terminal.
    av_log_set_level(AV_LOG_ERROR);

    // The reader: the first audio stream, decoded.
    AVFormatContext* rawInput = nullptr;
    int result = avformat_open_input(&rawInput, QFile::encodeName(source).constData(), nullptr, nullptr);
    if (result < 0)
        fail(Kind::readerFailed, QStringLiteral("Could not open “%1”").arg(source), result);
    // Ownership starts only after a successful open, because avformat_open_input frees the context
    // itself when it fails. rawInput remains as a plain alias.
    const std::unique_ptr<AVFormatContext, InputCloser> input(rawInput);
    if ((result = avformat_find_stream_info(rawInput, nullptr)) < 0)
        fail(Kind::readerFailed, QStringLiteral("Could not read the streams of “%1”").arg(source), result);
    const AVCodec* decoderCodec = nullptr;
    // Takes the audio stream FFmpeg ranks best together with its decoder. A file whose audio has
    // no available decoder also ends as noAudioTrack.
    const int streamIndex = av_find_best_stream(rawInput, AVMEDIA_TYPE_AUDIO, -1, -1, &decoderCodec, 0);
    if (streamIndex < 0 || !decoderCodec)
        throw LibraryAudioExporterError(Kind::noAudioTrack, QStringLiteral("“%1” has no audio track.").arg(source));
    AVStream* inStream = rawInput->streams[streamIndex];
    // Lets the demuxer skip the other streams' data, such as a cover picture. The read loop still
    // compares the stream index, as discarding is only a request.
    for (unsigned i = 0; i < rawInput->nb_streams; ++i)
        if (int(i) != streamIndex)
            rawInput->streams[i]->discard = AVDISCARD_ALL;
    const std::unique_ptr<AVCodecContext, CodecFreer> decoder(avcodec_alloc_context3(decoderCodec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), inStream->codecpar) < 0)
        fail(Kind::readerFailed, QStringLiteral("Reader failed to start."), 0);
    if ((result = avcodec_open2(decoder.get(), decoderCodec, nullptr)) < 0)
        fail(Kind::readerFailed, QStringLiteral("Reader failed to start"), result);
    // Some sources state a channel count without speaker positions, which the resampler needs.
    // FFmpeg's default layout for the count replaces it: 2 unspecified channels become stereo, and
    // 0 is treated as 1, mono. This must precede resolveAudioFormat and makeConverter, which use
    // the layout.
    if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || decoder->ch_layout.nb_channels < 1) {
        const int channels = std::max(decoder->ch_layout.nb_channels, 1);
        av_channel_layout_uninit(&decoder->ch_layout);
        av_channel_layout_default(&decoder->ch_layout, channels);
    }
    const ResolvedAudioFormat format = resolveAudioFormat(decoder->ch_layout.nb_channels, decoder->sample_rate, settings);
    // Happens when the settings keep the source's rate and the decoder reports none. The rate
    // becomes the denominator of the encoder's time base, so it must be positive.
    if (format.sampleRate < 1)
        throw LibraryAudioExporterError(Kind::noAudioTrack, QStringLiteral("“%1” has no audio format.").arg(source));

    // The writer.
    if (!QDir().mkpath(QFileInfo(destination).absolutePath()))
        throw LibraryAudioExporterError(Kind::fileSystem,
                                        QStringLiteral("The folder of “%1” couldn’t be created.").arg(destination));
    // An existing file is given up only here, after the source was opened and its decoder started,
    // so an unreadable source leaves it in place.
    if (QFileInfo::exists(destination) && !QFile::remove(destination))
        throw LibraryAudioExporterError(Kind::fileSystem, QStringLiteral("“%1” couldn’t be replaced.").arg(destination));
    const AVCodec* encoderCodec = avcodec_find_encoder_by_name(encoderName(settings.format));
    if (!encoderCodec)
        fail(Kind::writerFailed, QStringLiteral("No %1 encoder is available.").arg(QString::fromLatin1(encoderName(settings.format))), 0);
    Output output;
    output.path = destination;
    const QByteArray encodedPath = QFile::encodeName(destination);
    if ((result = avformat_alloc_output_context2(&output.context, nullptr, muxerName(settings.format), encodedPath.constData())) < 0)
        fail(Kind::writerFailed, QStringLiteral("Writer failed to start"), result);
    const std::unique_ptr<AVCodecContext, CodecFreer> encoder(avcodec_alloc_context3(encoderCodec));
    if (!encoder)
        fail(Kind::writerFailed, QStringLiteral("Could not add writer input."), 0);
    av_channel_layout_default(&encoder->ch_layout, format.channels);
    encoder->sample_rate = format.sampleRate;
    // One tick is one sample, so timestamps are plain sample counts: frames of 1024 samples get 0,
    // 1024, 2048 and so on.
    encoder->time_base = AVRational{1, format.sampleRate};
    // The encoder's preferred sample format: the first it lists (aac fltp, alac s16p, lame s16p).
    const AVSampleFormat* formats = encoderCodec->sample_fmts;
    encoder->sample_fmt = formats ? formats[0] : AV_SAMPLE_FMT_S16;
    // Apple Lossless is told the real depth of the 16-bit PCM and has no target bit rate. The
    // others take bits per second, so 256 kbps becomes 256000.
    if (settings.format == LibraryImportEncoderSettings::OutputFormat::alac) {
        encoder->bits_per_raw_sample = 16;
    } else {
        encoder->bit_rate = std::int64_t(settings.bitrateKbps) * 1000;
    }
    // Containers of the MP4 family keep the codec's setup data in the file header instead of the
    // packets. The flag has to be set before the encoder is opened.
    if (output.context->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((result = avcodec_open2(encoder.get(), encoderCodec, nullptr)) < 0)
        fail(Kind::writerFailed, QStringLiteral("Could not add writer input"), result);
    AVStream* outStream = avformat_new_stream(output.context, nullptr);
    // Copied after avcodec_open2, since opening fills in the setup data the muxer needs.
    if (!outStream || avcodec_parameters_from_context(outStream->codecpar, encoder.get()) < 0)
        fail(Kind::writerFailed, QStringLiteral("Could not add writer input."), 0);
    // Only a suggestion: avformat_write_header may choose another time base, which is why
    // drainEncoder rescales each packet.
    outStream->time_base = encoder->time_base;
    // The source's tags go with the audio (title, artist, album, numbers, date): a copy without them
    // would lose what the file said about itself. Artwork is embedded by the importer afterwards.
    av_dict_copy(&output.context->metadata, rawInput->metadata, 0);
    // The container's tags were copied first and win; the stream's tags only fill gaps. A title
    // present in both keeps the container's text.
    av_dict_copy(&output.context->metadata, inStream->metadata, AV_DICT_DONT_OVERWRITE);
    if ((result = avio_open(&output.context->pb, encodedPath.constData(), AVIO_FLAG_WRITE)) < 0)
        fail(Kind::writerFailed, QStringLiteral("Writer failed to start"), result);
    output.opened = true;
    if ((result = avformat_write_header(output.context, nullptr)) < 0)
        fail(Kind::writerFailed, QStringLiteral("Writer failed to start"), result);

    // Decoded samples become 16-bit interleaved PCM at the resolved format; whole encoder frames of
    // it are converted to the encoder's own sample format.
    AVChannelLayout outLayout{};
    av_channel_layout_default(&outLayout, format.channels);
    // Built by appendDecoded from the first decoded frame, whose sample format is then known for
    // certain, and still null if nothing was decoded.
    std::unique_ptr<SwrContext, SwrFreer> toPcm;
    int pcmInputFormat = -1;
    // Rate and layout are equal on both sides, so only the sample format changes: n samples in
    // give n out, and nothing is held back that would need a flush.
    const std::unique_ptr<SwrContext, SwrFreer> toEncoder(
        makeConverter(outLayout, encoder->sample_fmt, format.sampleRate, outLayout, AV_SAMPLE_FMT_S16, format.sampleRate));
    // A frame size of 0 means the encoder accepts any number of samples, so blocks of 4096 are
    // used.
    const int frameSize = encoder->frame_size > 0 ? encoder->frame_size : 4096;
    std::vector<int16_t> pcm; // interleaved, not yet encoded
    // Counted from the samples sent to the encoder; the source's own timestamps are not used.
    std::int64_t nextPts = 0;
    const std::unique_ptr<AVFrame, FrameFreer> decoded(av_frame_alloc());
    const std::unique_ptr<AVFrame, FrameFreer> encoderFrame(av_frame_alloc());
    const std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    const std::unique_ptr<AVPacket, PacketFreer> encoded(av_packet_alloc());
    if (!decoded || !encoderFrame || !packet || !encoded)
        fail(Kind::exportFailed, QStringLiteral("Could not append audio sample."), AVERROR(ENOMEM));

    // Writes out every packet the encoder has ready. EAGAIN (it wants more input) and EOF (it is
    // fully flushed) are both normal ends.
    const auto drainEncoder = [&] {
        for (;;) {
            const int got = avcodec_receive_packet(encoder.get(), encoded.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return;
            if (got < 0)
                fail(Kind::exportFailed, QStringLiteral("Could not append audio sample"), got);
            // If the muxer chose a time base of 1/1000, a timestamp of 44100 at 44100 Hz becomes
            // 1000.
            av_packet_rescale_ts(encoded.get(), encoder->time_base, outStream->time_base);
            encoded->stream_index = outStream->index;
            // The call takes over the packet's reference and leaves the packet blank, so it can be
            // reused without an unref.
            const int written = av_interleaved_write_frame(output.context, encoded.get());
            if (written < 0)
                fail(Kind::exportFailed, QStringLiteral("Could not append audio sample"), written);
        }
    };
    const auto encodeFrames = [&](bool flush) {
        const size_t channels = size_t(format.channels);
        size_t offset = 0;
        // pcm.size() counts single values, not samples per channel. With a frame size of 1024 in
        // stereo a full frame is 2048 values: 5000 buffered values give two frames and leave 904,
        // which a flush sends as a last frame of 452. Encoders with a fixed frame size accept a
        // short frame only at the end, so flush must wait until then.
        while (pcm.size() - offset >= size_t(frameSize) * channels || (flush && pcm.size() > offset)) {
            const int frames = int(std::min(size_t(frameSize), (pcm.size() - offset) / channels));
            // The encoder may still refer to the previous buffers, so each round drops them and
            // allocates new ones. Format, sample count and layout must be set between the unref,
            // which clears them, and av_frame_get_buffer, which reads them.
            av_frame_unref(encoderFrame.get());
            encoderFrame->format = encoder->sample_fmt;
            encoderFrame->sample_rate = format.sampleRate;
            encoderFrame->nb_samples = frames;
            av_channel_layout_copy(&encoderFrame->ch_layout, &outLayout);
            if ((result = av_frame_get_buffer(encoderFrame.get(), 0)) < 0)
                fail(Kind::exportFailed, QStringLiteral("Could not append audio sample"), result);
            const uint8_t* in = reinterpret_cast<const uint8_t*>(pcm.data() + offset);
            if ((result = swr_convert(toEncoder.get(), encoderFrame->data, frames, &in, frames)) < 0)
                fail(Kind::exportFailed, QStringLiteral("Could not append audio sample"), result);
            encoderFrame->pts = nextPts;
            nextPts += frames;
            if ((result = avcodec_send_frame(encoder.get(), encoderFrame.get())) < 0)
                fail(Kind::exportFailed, QStringLiteral("Could not append audio sample"), result);
            // Emptying the encoder after each frame keeps it ready for the next one; a full
            // encoder would answer EAGAIN, which the send above treats as a failure.
            drainEncoder();
            offset += size_t(frames) * channels;
        }
        // Removed once after the loop, so the remaining samples are moved a single time.
        pcm.erase(pcm.begin(), pcm.begin() + std::ptrdiff_t(offset));
    };
    // A null frame drains what the resampler still holds.
    const auto appendDecoded = [&](const AVFrame* frame) {
        if (frame && (!toPcm || pcmInputFormat != frame->format)) {
            toPcm.reset(makeConverter(outLayout, AV_SAMPLE_FMT_S16, format.sampleRate, decoder->ch_layout,
                                      AVSampleFormat(frame->format), decoder->sample_rate));
            pcmInputFormat = frame->format;
        }
        // An upper bound that includes samples held from earlier calls. For 1024 samples going
        // from 48000 to 44100 Hz about 941 come out, so the buffer is enlarged to the bound and
        // then cut to what was really converted.
        const int room = swr_get_out_samples(toPcm.get(), frame ? frame->nb_samples : 0);
        if (room <= 0)
            return;
        const size_t start = pcm.size();
        pcm.resize(start + size_t(room) * size_t(format.channels));
        // Taken after the resize, which may move the buffer.
        uint8_t* out = reinterpret_cast<uint8_t*>(pcm.data() + start);
        // extended_data covers all planes, while data stops at eight, too few for planar audio
        // with more channels.
        const int converted = swr_convert(toPcm.get(), &out, room,
                                          frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                                          frame ? frame->nb_samples : 0);
        if (converted < 0)
            fail(Kind::readerFailed, QStringLiteral("Reader failed during export"), converted);
        pcm.resize(start + size_t(converted) * size_t(format.channels));
    };
    // One packet can give no frame or several, so frames are taken until the decoder asks for
    // more. Encoding after each one keeps less than one encoder frame waiting in pcm.
    const auto receiveDecoded = [&] {
        for (;;) {
            const int got = avcodec_receive_frame(decoder.get(), decoded.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return;
            if (got < 0)
                fail(Kind::readerFailed, QStringLiteral("Reader failed during export"), got);
            appendDecoded(decoded.get());
            av_frame_unref(decoded.get());
            encodeFrames(false);
        }
    };

    for (;;) {
        result = av_read_frame(rawInput, packet.get());
        if (result == AVERROR_EOF)
            break;
        if (result < 0)
            fail(Kind::readerFailed, QStringLiteral("Reader failed during export"), result);
        if (packet->stream_index == streamIndex) {
            const int sent = avcodec_send_packet(decoder.get(), packet.get());
            // A damaged packet is passed over, as the ffmpeg tool does; reading goes on.
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
                fail(Kind::readerFailed, QStringLiteral("Reader failed during export"), sent);
            receiveDecoded();
        }
        av_packet_unref(packet.get());
    }
    // A null packet tells the decoder that input has ended, so it releases the frames it was
    // delaying.
    avcodec_send_packet(decoder.get(), nullptr);
    receiveDecoded();
    if (toPcm)
        appendDecoded(nullptr); // what the resampler still holds
    // Only now is the last sample in pcm, so the short final frame may go out.
    encodeFrames(true);
    avcodec_send_frame(encoder.get(), nullptr);
    drainEncoder();
    // Completes the file while it is still open; an M4A gets its index here and can't be played
    // without it.
    if ((result = av_write_trailer(output.context)) < 0)
        fail(Kind::exportFailed, QStringLiteral("Export did not complete"), result);
    // Closed here and not left to the destructor because the close writes the last buffered bytes,
    // and an error such as a full disk can still be reported.
    if ((result = avio_closep(&output.context->pb)) < 0) {
        output.opened = true;
        fail(Kind::exportFailed, QStringLiteral("Export did not complete"), result);
    }
    output.keep = true;
    av_channel_layout_uninit(&outLayout);
}

} // namespace kavro::LibraryAudioExporter
