#include "Playback/Audio/PlayerItem.h"

#include "LibraryCore/Audio/AudioDecoder.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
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
// when both already match, so such files play sample for sample as decoded.
class OutputConverter {
public:
    OutputConverter(const AudioDecoder& decoder, const AudioFormat& output)
        : m_inRate(decoder.sampleRate()), m_outRate(output.sampleRate), m_channels(output.channels)
    {
        av_channel_layout_copy(&m_inLayout, &decoder.channelLayout());
        av_channel_layout_default(&m_outLayout, output.channels);
        m_passThrough = m_inRate == m_outRate && av_channel_layout_compare(&m_inLayout, &m_outLayout) == 0;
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
    }

    // Converts the frames; the result is in data(). Returns how many output frames.
    int convert(const float* input, int frames)
    {
        if (m_passThrough) {
            m_data = input;
            return frames;
        }
        return run(reinterpret_cast<const uint8_t*>(input), frames);
    }
    // The frames the resampler still holds, at the end of the file; 0 once empty.
    int flush() { return m_passThrough ? 0 : run(nullptr, 0); }
    const float* data() const noexcept { return m_data; }

private:
    int run(const uint8_t* input, int frames)
    {
        const int capacity = swr_get_out_samples(m_swr, frames);
        if (capacity <= 0)
            return 0;
        m_buffer.resize(size_t(capacity) * size_t(m_channels));
        uint8_t* out = reinterpret_cast<uint8_t*>(m_buffer.data());
        const uint8_t* in[1] = {input};
        const int converted = swr_convert(m_swr, &out, capacity, input ? in : nullptr, frames);
        if (converted < 0)
            throw AudioDecoderError(QStringLiteral("Cannot convert %1 Hz audio to %2 Hz").arg(m_inRate).arg(m_outRate));
        m_data = m_buffer.data();
        return converted;
    }

    const int m_inRate;
    const int m_outRate;
    const int m_channels;
    AVChannelLayout m_inLayout{};
    AVChannelLayout m_outLayout{};
    bool m_passThrough = false;
    SwrContext* m_swr = nullptr;
    std::vector<float> m_buffer;
    const float* m_data = nullptr;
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
