// A render source that plays decoded PCM held in memory once, then silence. Filled on the main
// thread before it is handed to an output; render() runs on the render thread.
#pragma once

#include "Playback/Audio/AudioOutput.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace kavro {

class ClipRenderSource final : public AudioRenderSource {
public:
    ClipRenderSource(std::vector<float> samples, int channels)
        : m_samples(std::move(samples)), m_channels(channels)
    {
    }

    void render(float* interleaved, int frames) noexcept override
    {
        const size_t wanted = size_t(frames) * size_t(m_channels);
        const size_t at = m_position.load(std::memory_order_relaxed);
        const size_t copied = std::min(wanted, m_samples.size() - at);
        std::copy_n(m_samples.data() + at, copied, interleaved);
        std::fill(interleaved + copied, interleaved + wanted, 0.0f);
        m_position.store(at + copied, std::memory_order_relaxed);
        m_framesRendered.fetch_add(frames, std::memory_order_relaxed);
    }

    // Frames asked for so far, silence included. Any thread.
    long long framesRendered() const noexcept { return m_framesRendered.load(std::memory_order_relaxed); }

private:
    const std::vector<float> m_samples;
    const int m_channels;
    std::atomic<size_t> m_position{0};
    std::atomic<long long> m_framesRendered{0};
};

} // namespace kavro
