// The visualizer's audio analyser, owned by the output meter for the engine's lifetime. The render
// thread feeds it mono samples (a ring of the latest 1024); the main thread pulls one analysed
// VisualizerAudioState per display frame. Feeding only stores: all analysis happens in snapshot().
//
// Two locks: m_ringMutex guards what the feed and setPlaying touch and is held only for copies, so
// the render thread never waits for an FFT; m_analysisMutex serialises snapshots and guards the
// analysis state. A snapshot takes the ring lock inside the analysis lock, never the other way.
#pragma once

#include "LibraryCore/Support/Clock.h"
#include "Playback/Visualizer/VisualizerAudioState.h"

#include <array>
#include <mutex>

namespace kavro {

class VisualizerAudioAnalyzer {
public:
    static constexpr int kRingSize = 1024;
    static constexpr int waveCount = VisualizerAudioState::bandCount;
    static constexpr int binCount = kRingSize / 2;

    // The clock gives the media time (its monotonic seconds) and must outlive the analyser.
    explicit VisualizerAudioAnalyzer(const Clock& clock = Clock::system());
    ~VisualizerAudioAnalyzer();
    VisualizerAudioAnalyzer(const VisualizerAudioAnalyzer&) = delete;
    VisualizerAudioAnalyzer& operator=(const VisualizerAudioAnalyzer&) = delete;

    // Any thread, the render thread included: copies the samples into the ring (only the latest
    // kRingSize of a longer block can stay). Nothing allocated; nothing for a count of 0 or less.
    void ingest(const float* monoSamples, int count) noexcept;

    // Any thread: whether the engine plays (levels read 0.4 of their value while it does not).
    void setPlaying(bool playing);
    bool isPlaying() const;
    // True from the first non-empty block on.
    bool hasSignal() const;
    // The ring oldest first: the latest kRingSize samples ingested (zeros before any).
    std::array<float, kRingSize> latestSamples() const;

    // Restarts time and the frame count.
    void resetClock();
    // Analyses the latest kRingSize samples and advances the rate, frame and smoothed levels.
    VisualizerAudioState snapshot();

    // False when the FFT plan could not be made: snapshots then carry the waveform and clock only.
    bool hasSpectrum() const noexcept { return m_plan != nullptr; }

private:
    struct Fft;
    void analyse(const std::array<float, kRingSize>& x, bool playing, bool signal);

    const Clock& m_clock;

    mutable std::mutex m_ringMutex; // guards the four fields below; held only to copy
    std::array<float, kRingSize> m_ring{};
    int m_ringIndex = 0; // next write position, also the oldest sample
    bool m_isPlaying = false;
    bool m_hasSignal = false;

    std::mutex m_analysisMutex; // guards everything below; never taken by the feed
    std::array<float, kRingSize> m_window{}; // periodic Hann, filled once
    Fft* m_plan = nullptr;                   // FFTW buffers and plan; null if planning failed
    std::array<float, binCount> m_magnitudes{};
    VisualizerAudioState m_state; // levels and lines of the last analysis
    double m_startTime = 0;
    double m_lastTick = 0;
    float m_frame = 0;
    float m_fps = 60;
};

} // namespace kavro
