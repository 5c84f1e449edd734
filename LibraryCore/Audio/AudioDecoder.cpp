#include "LibraryCore/Audio/AudioDecoder.h"

#include "LibraryCore/Support/FfmpegResources.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <QFile>
#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace kavro {

namespace decoding {

using FormatCloser = FfmpegResources::InputCloser;
using FfmpegResources::CodecFreer;
using FfmpegResources::FrameFreer;
using FfmpegResources::PacketFreer;
using FfmpegResources::SwrFreer;

QString ffmpegErrorText(int code) { return FfmpegResources::errorText(code); }

} // namespace decoding

using namespace decoding;

struct AudioDecoder::Private {
    QString path;
    std::unique_ptr<AVFormatContext, FormatCloser> format;
    std::unique_ptr<AVCodecContext, CodecFreer> codec;
    std::unique_ptr<AVFrame, FrameFreer> frame{av_frame_alloc()};
    std::unique_ptr<AVPacket, PacketFreer> packet{av_packet_alloc()};
    // Converts the codec's sample format to interleaved float; null while the codec gives that already.
    std::unique_ptr<SwrContext, SwrFreer> toFloat;
    int swrFormat = -1;
    AVStream* stream = nullptr;
    AVChannelLayout layout{};
    int rate = 0;
    double duration = std::numeric_limits<double>::quiet_NaN();

    bool draining = false;     // the demuxer ended; the codec is being flushed
    bool hasPending = false;   // frame holds a decoded frame not yet returned by read()
    qint64 startPts = 0;       // pts of the first frame: file position 0
    qint64 nextFrame = 0;      // position of the next decoded frame when its pts says nothing
    qint64 seekTarget = -1;    // frames before it are dropped; -1: none
    bool retriedFromStart = false;

    std::vector<float> samples;
    int samplesOffset = 0; // frames dropped at the head of samples
    qint64 position = 0;

    [[noreturn]] void fail(const QString& what, int code) const
    {
        throw AudioDecoderError(QStringLiteral("%1 “%2”: %3").arg(what, path, ffmpegErrorText(code)));
    }

    // A damaged frame is skipped as the ffmpeg tool skips it: one bad spot in a file must not end the
    // track. A stretch with nothing decodable is a broken file.
    static constexpr int kMaxConsecutiveDecodeErrors = 32;
    int consecutiveDecodeErrors = 0;
    void skipDamagedPacket(int code)
    {
        if (++consecutiveDecodeErrors > kMaxConsecutiveDecodeErrors)
            fail(QStringLiteral("Cannot decode"), code);
    }

    // The next frame of the codec into frame; false at the end of the stream.
    bool decodeFrame()
    {
        for (;;) {
            int result = avcodec_receive_frame(codec.get(), frame.get());
            if (result == 0) {
                consecutiveDecodeErrors = 0;
                return true;
            }
            if (result == AVERROR_EOF)
                return false;
            if (result != AVERROR(EAGAIN)) {
                skipDamagedPacket(result);
                continue;
            }
            if (draining)
                return false;
            result = av_read_frame(format.get(), packet.get());
            if (result == AVERROR_EOF) {
                draining = true;
                avcodec_send_packet(codec.get(), nullptr);
                continue;
            }
            if (result < 0)
                fail(QStringLiteral("Cannot read"), result);
            if (packet->stream_index != stream->index) {
                av_packet_unref(packet.get());
                continue;
            }
            result = avcodec_send_packet(codec.get(), packet.get());
            av_packet_unref(packet.get());
            if (result < 0 && result != AVERROR(EAGAIN))
                skipDamagedPacket(result);
        }
    }

    // Copies frame into samples as interleaved float.
    void convertFrame()
    {
        const int frames = frame->nb_samples;
        const int channels = layout.nb_channels;
        samples.resize(size_t(frames) * size_t(channels));
        if (frame->format == AV_SAMPLE_FMT_FLT) {
            std::memcpy(samples.data(), frame->data[0], samples.size() * sizeof(float));
            return;
        }
        if (!toFloat || swrFormat != frame->format) {
            SwrContext* raw = nullptr;
            int result = swr_alloc_set_opts2(&raw, &layout, AV_SAMPLE_FMT_FLT, rate, &layout,
                                             AVSampleFormat(frame->format), rate, 0, nullptr);
            toFloat.reset(raw);
            if (result >= 0)
                result = swr_init(raw);
            if (result < 0)
                fail(QStringLiteral("Cannot convert the samples of"), result);
            swrFormat = frame->format;
        }
        uint8_t* out = reinterpret_cast<uint8_t*>(samples.data());
        const int converted = swr_convert(toFloat.get(), &out, frames, const_cast<const uint8_t**>(frame->extended_data), frames);
        if (converted < 0)
            fail(QStringLiteral("Cannot convert the samples of"), converted);
        samples.resize(size_t(converted) * size_t(channels));
    }

    qint64 framePosition() const
    {
        const qint64 pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE)
            return nextFrame;
        return av_rescale_q(pts - startPts, stream->time_base, AVRational{1, rate});
    }

    void seekTo(qint64 target)
    {
        const qint64 timestamp = startPts + av_rescale_q(target, AVRational{1, rate}, stream->time_base);
        // The keyframe at or before the target; the frames up to the target are decoded and dropped.
        int result = avformat_seek_file(format.get(), stream->index, std::numeric_limits<qint64>::min(), timestamp,
                                        timestamp, 0);
        if (result < 0)
            result = av_seek_frame(format.get(), stream->index, timestamp, AVSEEK_FLAG_BACKWARD);
        // A target the index cannot reach (near the end of a short FLAC, say) is still in the file:
        // from the start, the frames up to it are decoded and dropped.
        if (result < 0)
            result = avformat_seek_file(format.get(), stream->index, std::numeric_limits<qint64>::min(), startPts,
                                        startPts, 0);
        if (result < 0)
            fail(QStringLiteral("Cannot seek in"), result);
        avcodec_flush_buffers(codec.get());
        draining = false;
        hasPending = false;
        nextFrame = target;
        seekTarget = target;
    }
};

AudioDecoder::AudioDecoder(const QString& path) : d(new Private)
{
    d->path = path;
    if (!d->frame || !d->packet)
        d->fail(QStringLiteral("Cannot decode"), AVERROR(ENOMEM));
    // A row's path may name a pipe, which would hold this open until someone writes to it, or a
    // device: only a regular file is played (a path that is not there gets the reader's own words).
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISREG(status.st_mode))
        throw AudioDecoderError(QStringLiteral("Cannot open \u201C%1\u201D: it is a folder, a device or a pipe, not a sound file").arg(path));
    AVFormatContext* rawFormat = nullptr;
    int result = avformat_open_input(&rawFormat, QFile::encodeName(path).constData(), nullptr, nullptr);
    if (result < 0)
        d->fail(QStringLiteral("Cannot open"), result);
    d->format.reset(rawFormat);
    result = avformat_find_stream_info(rawFormat, nullptr);
    if (result < 0)
        d->fail(QStringLiteral("Cannot read the streams of"), result);
    const AVCodec* decoder = nullptr;
    result = av_find_best_stream(rawFormat, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (result < 0)
        d->fail(QStringLiteral("No audio to decode in"), result);
    d->stream = rawFormat->streams[result];
    for (unsigned i = 0; i < rawFormat->nb_streams; ++i)
        if (rawFormat->streams[i] != d->stream)
            rawFormat->streams[i]->discard = AVDISCARD_ALL;

    d->codec.reset(avcodec_alloc_context3(decoder));
    if (!d->codec)
        d->fail(QStringLiteral("Cannot decode"), AVERROR(ENOMEM));
    result = avcodec_parameters_to_context(d->codec.get(), d->stream->codecpar);
    if (result >= 0) {
        d->codec->pkt_timebase = d->stream->time_base;
        result = avcodec_open2(d->codec.get(), decoder, nullptr);
    }
    if (result < 0)
        d->fail(QStringLiteral("Cannot decode"), result);

    // The first frame settles the stream's real layout, rate and start; a file without one is no audio file.
    if (!d->decodeFrame())
        d->fail(QStringLiteral("No audio frames in"), AVERROR_INVALIDDATA);
    d->hasPending = true;
    d->rate = d->frame->sample_rate > 0 ? d->frame->sample_rate : d->codec->sample_rate;
    if (d->frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || d->frame->ch_layout.nb_channels <= 0)
        av_channel_layout_default(&d->layout, d->frame->ch_layout.nb_channels > 0 ? d->frame->ch_layout.nb_channels
                                                                                  : d->codec->ch_layout.nb_channels);
    else
        av_channel_layout_copy(&d->layout, &d->frame->ch_layout);
    if (d->rate <= 0 || d->layout.nb_channels <= 0)
        d->fail(QStringLiteral("No audio format in"), AVERROR_INVALIDDATA);
    if (d->frame->best_effort_timestamp != AV_NOPTS_VALUE)
        d->startPts = d->frame->best_effort_timestamp;

    if (d->stream->duration != AV_NOPTS_VALUE && d->stream->duration > 0)
        d->duration = double(d->stream->duration) * av_q2d(d->stream->time_base);
    else if (rawFormat->duration != AV_NOPTS_VALUE && rawFormat->duration > 0)
        d->duration = double(rawFormat->duration) / AV_TIME_BASE;
}

AudioDecoder::~AudioDecoder()
{
    av_channel_layout_uninit(&d->layout);
}

int AudioDecoder::sampleRate() const noexcept { return d->rate; }
int AudioDecoder::channels() const noexcept { return d->layout.nb_channels; }
const AVChannelLayout& AudioDecoder::channelLayout() const noexcept { return d->layout; }
double AudioDecoder::durationSeconds() const noexcept { return d->duration; }
const float* AudioDecoder::samples() const noexcept { return d->samples.data() + size_t(d->samplesOffset) * size_t(d->layout.nb_channels); }
qint64 AudioDecoder::position() const noexcept { return d->position; }

int AudioDecoder::read()
{
    for (;;) {
        if (!d->hasPending && !d->decodeFrame())
            return 0;
        d->hasPending = false;
        const qint64 start = d->framePosition();
        d->convertFrame();
        const int frames = int(d->samples.size() / size_t(d->layout.nb_channels));
        av_frame_unref(d->frame.get());
        d->nextFrame = start + frames;
        d->samplesOffset = 0;
        d->position = start;
        if (d->seekTarget >= 0) {
            if (start > d->seekTarget && !d->retriedFromStart) {
                // The demuxer landed past the target: decode from the very start instead.
                const qint64 target = d->seekTarget;
                d->retriedFromStart = true;
                d->seekTo(0);
                d->seekTarget = target;
                continue;
            }
            if (start + frames <= d->seekTarget)
                continue;
            if (start < d->seekTarget) {
                d->samplesOffset = int(d->seekTarget - start);
                d->position = d->seekTarget;
            }
            d->seekTarget = -1;
        }
        const int count = frames - d->samplesOffset;
        if (count > 0)
            return count;
    }
}

void AudioDecoder::seek(qint64 frame)
{
    d->retriedFromStart = false;
    d->seekTo(qMax<qint64>(0, frame));
}

} // namespace kavro
