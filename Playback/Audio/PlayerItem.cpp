#include "Playback/Audio/PlayerItem.h"

#include "LibraryCore/Audio/AudioDecoder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

namespace kavro {

namespace {

using namespace std::chrono_literals;

// How long the decoding thread waits while the ring is full (a chunk plays for about 23 ms, so it
// stays well ahead) or at the end of the file; a seek or a stop wakes it at once.
constexpr auto kFullRingNap = 10ms;
constexpr auto kIdleNap = 1s;
constexpr double kRingSeconds = 2.0;

// The decoder's float frames in the output's rate and channel layout. Passes them through untouched
// when both already match, so such files play sample for sample as decoded. Resampled, the stream
// is extended past each end by its odd reflection (a wave going on with its last value and slope),
// whose output is dropped: the resampler's own padding at an end (a mirror, or silence) bends the
// wave there, which a gapless join then plays as a kink.
class OutputConverter {
public:
    OutputConverter(const AudioDecoder& decoder, const AudioFormat& output)
        : m_inRate(decoder.sampleRate()), m_outRate(output.sampleRate), m_channels(output.channels)
    {
        av_channel_layout_copy(&m_inLayout, &decoder.channelLayout());
        av_channel_layout_default(&m_outLayout, output.channels);
        m_inChannels = std::max(1, m_inLayout.nb_channels);
        m_passThrough = m_inRate == m_outRate && av_channel_layout_compare(&m_inLayout, &m_outLayout) == 0;
        m_reflected = m_inRate != m_outRate && m_inRate > 0 && m_outRate > 0;
        if (m_reflected) {
            // A whole number of input periods of the two rates' grid, so the frames dropped for the
            // reflection leave the output on the same grid; at least as long as the filter reaches.
            const int step = m_inRate / std::gcd(m_inRate, m_outRate);
            m_reflection = step * std::max(1, (kLeastReflection + step - 1) / step);
        }
        reset();
    }
    ~OutputConverter()
    {
        swr_free(&m_swr);
        av_channel_layout_uninit(&m_inLayout);
        av_channel_layout_uninit(&m_outLayout);
    }
    OutputConverter(const OutputConverter&) = delete;
    OutputConverter& operator=(const OutputConverter&) = delete;

    // Forgets the resampler's history, for a seek.
    void reset()
    {
        if (m_passThrough)
            return;
        swr_free(&m_swr);
        int result = swr_alloc_set_opts2(&m_swr, &m_outLayout, AV_SAMPLE_FMT_FLT, m_outRate, &m_inLayout,
                                         AV_SAMPLE_FMT_FLT, m_inRate, 0, nullptr);
        if (result >= 0)
            result = swr_init(m_swr);
        if (result < 0)
            throw AudioDecoderError(QStringLiteral("Cannot convert %1 Hz audio to %2 Hz").arg(m_inRate).arg(m_outRate));
        m_head.clear();
        m_tail.clear();
        m_primed = false;
        m_flushed = false;
        m_inFrames = 0;
        m_emitted = 0;
        m_drop = 0;
    }

    // Converts the frames; the result is in data(). Returns how many output frames.
    int convert(const float* input, int frames)
    {
        if (m_passThrough) {
            m_data = input;
            return frames;
        }
        m_buffer.clear();
        if (!m_reflected) {
            run(input, frames);
            return emit();
        }
        m_inFrames += frames;
        keepTail(input, frames);
        if (m_primed) {
            run(input, frames);
            return emit();
        }
        // The reflection before the start needs the frames after it.
        m_head.insert(m_head.end(), input, input + size_t(frames) * size_t(m_inChannels));
        if (qsizetype(m_head.size()) <= qsizetype(m_reflection) * m_inChannels)
            return emit();
        std::vector<float> before(size_t(m_reflection) * size_t(m_inChannels));
        for (int k = 0; k < m_reflection; ++k)
            for (int c = 0; c < m_inChannels; ++c)
                before[size_t(k) * m_inChannels + c] =
                    2 * m_head[size_t(c)] - m_head[size_t(m_reflection - k) * m_inChannels + c];
        m_primed = true;
        m_drop = qint64(m_reflection) * m_outRate / m_inRate;
        run(before.data(), m_reflection);
        run(m_head.data(), int(m_head.size() / size_t(m_inChannels)));
        m_head.clear();
        m_head.shrink_to_fit();
        return emit();
    }
    // The frames the resampler still holds, at the end of the file; 0 once empty.
    int flush()
    {
        if (m_passThrough || m_flushed)
            return 0;
        m_flushed = true;
        m_buffer.clear();
        if (m_reflected && m_primed && qsizetype(m_tail.size()) > qsizetype(m_reflection) * m_inChannels) {
            const size_t last = m_tail.size() / size_t(m_inChannels) - 1;
            std::vector<float> after(size_t(m_reflection) * size_t(m_inChannels));
            for (int k = 0; k < m_reflection; ++k)
                for (int c = 0; c < m_inChannels; ++c)
                    after[size_t(k) * m_inChannels + c] =
                        2 * m_tail[last * m_inChannels + c] - m_tail[(last - 1 - size_t(k)) * m_inChannels + c];
            run(after.data(), m_reflection);
            while (run(nullptr, 0) > 0) {
            }
            // As many frames as the stream holds at the output's rate, as a plain flush gives.
            const qint64 whole = (m_inFrames * m_outRate + m_inRate - 1) / m_inRate;
            const qint64 frames = qint64(m_buffer.size()) / m_channels;
            const qint64 dropped = std::min(m_drop, frames);
            const qint64 keep = std::clamp<qint64>(whole - m_emitted, 0, frames - dropped);
            m_buffer.resize(size_t(dropped + keep) * size_t(m_channels));
            return emit();
        }
        // Too short to reflect: as it came.
        if (!m_head.empty())
            run(m_head.data(), int(m_head.size() / size_t(m_inChannels)));
        m_head.clear();
        while (run(nullptr, 0) > 0) {
        }
        return emit();
    }
    const float* data() const noexcept { return m_data; }

private:
    static constexpr int kLeastReflection = 256;

    // Appends what the resampler gives for the frames to the buffer; returns how many.
    int run(const float* input, int frames)
    {
        const int capacity = swr_get_out_samples(m_swr, frames);
        if (capacity <= 0)
            return 0;
        const size_t had = m_buffer.size();
        m_buffer.resize(had + size_t(capacity) * size_t(m_channels));
        uint8_t* out = reinterpret_cast<uint8_t*>(m_buffer.data() + had);
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(input)};
        const int converted = swr_convert(m_swr, &out, capacity, input ? in : nullptr, frames);
        if (converted < 0)
            throw AudioDecoderError(QStringLiteral("Cannot convert %1 Hz audio to %2 Hz").arg(m_inRate).arg(m_outRate));
        m_buffer.resize(had + size_t(converted) * size_t(m_channels));
        return converted;
    }
    // Hands out the buffer past the frames the reflection before the start gave.
    int emit()
    {
        const qint64 frames = qint64(m_buffer.size()) / m_channels;
        const qint64 dropped = std::min(m_drop, frames);
        m_drop -= dropped;
        m_data = m_buffer.data() + size_t(dropped) * size_t(m_channels);
        m_emitted += frames - dropped;
        return int(frames - dropped);
    }
    void keepTail(const float* input, int frames)
    {
        const size_t keep = size_t(m_reflection + 1) * size_t(m_inChannels);
        m_tail.insert(m_tail.end(), input, input + size_t(frames) * size_t(m_inChannels));
        if (m_tail.size() > 2 * keep)
            m_tail.erase(m_tail.begin(), m_tail.end() - qsizetype(keep));
    }

    const int m_inRate;
    const int m_outRate;
    const int m_channels;
    int m_inChannels = 1;
    AVChannelLayout m_inLayout{};
    AVChannelLayout m_outLayout{};
    bool m_passThrough = false;
    bool m_reflected = false;
    int m_reflection = 0;
    SwrContext* m_swr = nullptr;
    std::vector<float> m_buffer;
    const float* m_data = nullptr;
    std::vector<float> m_head; // the first input frames, until the reflection before them is made
    std::vector<float> m_tail; // the last input frames, for the reflection after them
    bool m_primed = false;
    bool m_flushed = false;
    qint64 m_inFrames = 0;
    qint64 m_emitted = 0;
    qint64 m_drop = 0;
};

} // namespace

PlayerItem::PlayerItem(QString path)
    : m_path(std::move(path)), m_durationSeconds(std::numeric_limits<double>::quiet_NaN())
{
}

PlayerItem::~PlayerItem()
{
    stopDecoding();
    if (m_thread.joinable())
        m_thread.join();
}

QString PlayerItem::errorText() const
{
    std::lock_guard lock(m_errorMutex);
    return m_errorText;
}

void PlayerItem::open(const AudioFormat& output, std::function<void()> statusChanged)
{
    if (m_opened)
        return;
    m_opened = true;
    m_format = output;
    m_statusChanged = std::move(statusChanged);
    const int chunks = std::max(4, int(std::ceil(kRingSeconds * output.sampleRate / PcmChunkRing::kChunkFrames)));
    m_ring = std::make_unique<PcmChunkRing>(output.channels, chunks);
    m_thread = std::thread([this] { decodeLoop(); });
}

quint32 PlayerItem::requestSeek(qint64 frame)
{
    m_seekFrame.store(std::max<qint64>(0, frame), std::memory_order_release);
    const quint32 epoch = m_epoch.fetch_add(1, std::memory_order_acq_rel) + 1;
    wake();
    return epoch;
}

void PlayerItem::wake() noexcept
{
    {
        std::lock_guard lock(m_wakeMutex);
        m_woken = true;
    }
    m_wakeCondition.notify_one();
}

template <typename Duration>
void PlayerItem::napUntilWoken(Duration timeout)
{
    std::unique_lock lock(m_wakeMutex);
    m_wakeCondition.wait_for(lock, timeout, [this] { return m_woken; });
    m_woken = false;
}

void PlayerItem::fail(const QString& message)
{
    {
        std::lock_guard lock(m_errorMutex);
        m_errorText = message;
    }
    m_status.store(Status::Failed, std::memory_order_release);
    if (m_statusChanged)
        m_statusChanged();
}

void PlayerItem::decodeLoop()
{
    std::unique_ptr<AudioDecoder> decoder;
    std::unique_ptr<OutputConverter> converter;
    try {
        decoder = std::make_unique<AudioDecoder>(m_path);
        converter = std::make_unique<OutputConverter>(*decoder, m_format);
    } catch (const std::exception& error) {
        QString text = QString::fromUtf8(error.what());
        fail(text.isEmpty() ? QStringLiteral("Cannot play “%1”").arg(m_path) : text);
        return;
    }
    m_durationSeconds.store(decoder->durationSeconds(), std::memory_order_release);
    m_status.store(Status::ReadyToPlay, std::memory_order_release);
    if (m_statusChanged)
        m_statusChanged();

    PcmChunkRing& ring = *m_ring;
    const int channels = m_format.channels;
    quint32 epoch = 0;
    qint64 position = 0;          // output frame of the next frame written
    PcmChunk* chunk = nullptr;    // being filled, not yet committed
    bool ended = false;           // the epoch's last chunk is queued

    auto interrupted = [&] {
        return m_stop.load(std::memory_order_acquire) || m_epoch.load(std::memory_order_acquire) != epoch;
    };
    auto takeChunk = [&] {
        for (;;) {
            if (interrupted())
                return false;
            if (m_chunkAllowance.load() == 0) {
                // Looked at again after saying so: a limit raised meanwhile must not read as held.
                m_heldAtLimit.store(true);
                if (m_chunkAllowance.load() == 0)
                    napUntilWoken(kFullRingNap);
                else
                    m_heldAtLimit.store(false);
                continue;
            }
            if (PcmChunk* free = ring.beginWrite()) {
                chunk = free;
                chunk->frames = 0;
                chunk->startFrame = position;
                chunk->epoch = epoch;
                chunk->endOfStream = false;
                chunk->failed = false;
                return true;
            }
            napUntilWoken(kFullRingNap);
        }
    };
    auto spendAllowance = [&] {
        for (int left = m_chunkAllowance.load(); left > 0 && !m_chunkAllowance.compare_exchange_weak(left, left - 1);) {
        }
    };
    auto put = [&](const float* data, int frames) {
        while (frames > 0) {
            if (!chunk && !takeChunk())
                return false;
            const int count = std::min(frames, PcmChunkRing::kChunkFrames - chunk->frames);
            std::memcpy(chunk->samples + size_t(chunk->frames) * channels, data, size_t(count) * channels * sizeof(float));
            chunk->frames += count;
            position += count;
            data += size_t(count) * channels;
            frames -= count;
            if (chunk->frames == PcmChunkRing::kChunkFrames) {
                ring.commitWrite();
                chunk = nullptr;
                spendAllowance();
            }
        }
        return true;
    };
    auto finish = [&](bool failed) {
        if (!chunk && !takeChunk())
            return;
        chunk->endOfStream = true;
        chunk->failed = failed;
        ring.commitWrite();
        chunk = nullptr;
        ended = true;
        m_endEpoch.store(epoch, std::memory_order_release);
    };
    auto failMidStream = [&](const std::exception& error) {
        {
            std::lock_guard lock(m_errorMutex);
            m_errorText = QString::fromUtf8(error.what());
        }
        finish(true);
    };

    while (!m_stop.load(std::memory_order_acquire)) {
        const quint32 latest = m_epoch.load(std::memory_order_acquire);
        if (latest != epoch) {
            // A seek: the half-filled chunk is dropped uncommitted and the new epoch starts at the target.
            epoch = latest;
            chunk = nullptr;
            ended = false;
            position = m_seekFrame.load(std::memory_order_acquire);
            try {
                decoder->seek(av_rescale(position, decoder->sampleRate(), m_format.sampleRate));
                converter->reset();
            } catch (const std::exception& error) {
                failMidStream(error);
            }
            continue;
        }
        if (ended) {
            napUntilWoken(kIdleNap);
            continue;
        }
        try {
            const int frames = decoder->read();
            if (frames > 0) {
                const int converted = converter->convert(decoder->samples(), frames);
                put(converter->data(), converted);
                continue;
            }
            bool complete = true;
            for (int flushed = converter->flush(); flushed > 0 && complete; flushed = converter->flush())
                complete = put(converter->data(), flushed);
            if (complete)
                finish(false);
        } catch (const std::exception& error) {
            failMidStream(error);
        }
    }
}

} // namespace kavro
