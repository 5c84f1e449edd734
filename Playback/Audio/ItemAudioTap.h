// Meters the frames a player renders: peaks and a mono copy go to the output meter and its
// analyser. Runs on the render thread on interleaved float before any volume, so the levels follow
// what is heard whatever the volume. The mono buffer is allocated once; nothing else allocates.
#pragma once

#include "Playback/Audio/PlaybackOutputMeter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

namespace kavro {

class ItemAudioTap {
public:
    static constexpr int kMonoFrames = 2048;

    ItemAudioTap() : m_mono(size_t(kMonoFrames), 0.0f) {}

    // Main thread; the meter must outlive the renders that may still use it.
    void setMeter(PlaybackOutputMeter* meter) noexcept { m_meter.store(meter, std::memory_order_release); }

    // Largest absolute sample of channel 0 and of channel 1 (channel 0 again for mono); NaN never
    // raises a peak.
    static std::pair<float, float> peaks(const float* interleaved, int frames, int channels) noexcept
    {
        channels = std::max(1, channels);
        float left = 0, right = 0;
        for (int frame = 0; frame < frames; ++frame) {
            const float* sample = interleaved + qsizetype(frame) * channels;
            left = std::max(left, std::fabs(sample[0]));
            if (channels >= 2)
                right = std::max(right, std::fabs(sample[1]));
        }
        return {left, channels >= 2 ? right : left};
    }

    // Render thread: meters frames of one item; framesSeen is that item's count of metered frames,
    // which gives the media time.
    void process(const float* interleaved, int frames, int channels, int sampleRate, qint64& framesSeen) noexcept
    {
        PlaybackOutputMeter* meter = m_meter.load(std::memory_order_acquire);
        if (!meter || frames < 1)
            return;
        const auto [left, right] = peaks(interleaved, frames, channels);
        framesSeen += frames;
        meter->ingest(left, right, double(framesSeen) / (sampleRate > 0 ? sampleRate : 44100));
        channels = std::max(1, channels);
        for (int done = 0; done < frames;) {
            const int count = std::min(kMonoFrames, frames - done);
            const float* in = interleaved + qsizetype(done) * channels;
            for (int i = 0; i < count; ++i) {
                float sum = 0;
                for (int channel = 0; channel < channels; ++channel)
                    sum += in[qsizetype(i) * channels + channel];
                m_mono[size_t(i)] = sum / float(channels);
            }
            meter->ingestWaveform(m_mono.data(), count);
            done += count;
        }
    }

private:
    std::atomic<PlaybackOutputMeter*> m_meter{nullptr};
    std::vector<float> m_mono; // render thread
};

} // namespace kavro
