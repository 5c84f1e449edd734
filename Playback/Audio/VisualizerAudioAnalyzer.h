// The visualizer's audio analyser, shared by the audio tap thread and the main thread; every access
// takes its own lock. The taps feed it mono samples into a ring of the latest 1024; the analysis of
// the ring joins with the visualizer, so snapshot() reports silence until then.
#pragma once

#include <array>
#include <mutex>
#include <QList>

namespace kavro {

// What the visualizer reads of the analyser at one moment.
struct VisualizerAudioState {
    float bass = 0, mid = 0, treb = 0;
    float bassAtt = 0, midAtt = 0, trebAtt = 0;
    float time = 0, frame = 0, fps = 60;
    bool isPlaying = false;
    QList<float> waveform;
    QList<float> spectrum;
};

class VisualizerAudioAnalyzer {
public:
    static constexpr int kRingSize = 1024;

    // Any thread, the render thread included: copies the samples into the ring under the lock (a
    // store of at most kRingSize floats; nothing allocated). Nothing for a count of 0 or less.
    void ingest(const float* monoSamples, int count) noexcept
    {
        if (!monoSamples || count <= 0)
            return;
        // Only the latest kRingSize samples can stay; older ones would be overwritten at once.
        const int skip = count > kRingSize ? count - kRingSize : 0;
        std::lock_guard lock(m_mutex);
        m_hasSignal = true;
        m_writePosition = (m_writePosition + skip) % kRingSize;
        for (int i = skip; i < count; ++i) {
            m_ring[size_t(m_writePosition)] = monoSamples[i];
            m_writePosition = (m_writePosition + 1) % kRingSize;
        }
    }

    void setPlaying(bool playing)
    {
        std::lock_guard lock(m_mutex);
        m_isPlaying = playing;
    }
    bool isPlaying() const
    {
        std::lock_guard lock(m_mutex);
        return m_isPlaying;
    }
    bool hasSignal() const
    {
        std::lock_guard lock(m_mutex);
        return m_hasSignal;
    }
    // The ring oldest first: the latest kRingSize samples ingested (zeros before any).
    std::array<float, kRingSize> latestSamples() const
    {
        std::lock_guard lock(m_mutex);
        std::array<float, kRingSize> samples{};
        for (int i = 0; i < kRingSize; ++i)
            samples[size_t(i)] = m_ring[size_t((m_writePosition + i) % kRingSize)];
        return samples;
    }

    // The analysis arrives with the visualizer; until then every level is silent.
    VisualizerAudioState snapshot() const
    {
        VisualizerAudioState state;
        state.isPlaying = isPlaying();
        return state;
    }

private:
    mutable std::mutex m_mutex; // guards everything below
    std::array<float, kRingSize> m_ring{};
    int m_writePosition = 0;
    bool m_hasSignal = false;
    bool m_isPlaying = false;
};

} // namespace kavro
