// The music drive: shapes the analyser's waveform into the PCM line the visualizer page draws from
// (automatic gain, a calmness-dependent low-pass, blending with the previous frame, a soft tempo-locked
// swell) and says how calm the music is, which sets the preset cycling pace and blend time. One per
// visualizer view; main thread, not synchronised.
#pragma once

#include "Playback/Visualizer/VisualizerDriveContext.h"

#include <array>
#include <optional>
#include <QList>

namespace kavro {

struct VisualizerDriveFrame {
    QList<float> pcm;           // VisualizerMusicDrive::pcmCount samples, each -1...1
    float calmness = 0;         // 0 energetic ... 1 calm
    float beat = 0;             // 0...1 tempo pulse; 0 when not playing
    double cycleMultiplier = 1; // 1.0...4.6, stretches the automatic cycling interval
    double blendSeconds = 2.7;  // 2.7...8.7, blend time of the next preset change
};

class VisualizerMusicDrive {
public:
    static constexpr int pcmCount = 1024;

    VisualizerMusicDrive() = default;

    // Back to the start: no previous frame, unit gain. The bridge calls it at every track change.
    void reset();
    // One display frame: pcm (the analyser's waveform; cut to pcmCount, zero-padded) shaped for context.
    VisualizerDriveFrame frame(const QList<float>& pcm, const VisualizerDriveContext& context);

    // Mean absolute step between neighbouring samples (0 for fewer than two).
    static float spectralFlux(const QList<float>& samples);
    static float calmness(const VisualizerDriveContext& context, float spectralFlux);
    // 1 at each beat falling to 0 after 14 % of the beat; 0 when paused or without a usable tempo.
    static float beatPulse(double mediaSeconds, std::optional<double> bpm, bool isPlaying);
    static double cycleMultiplier(float calmness);
    static double blendSeconds(float calmness);

    float gain() const noexcept { return m_agc; }
    bool hasPreviousFrame() const noexcept { return m_hasSmoothed; }

private:
    std::array<float, pcmCount> m_smoothed{}; // the previous frame's output
    float m_agc = 1.0f;                       // smoothed automatic gain
    bool m_hasSmoothed = false;
};

} // namespace kavro
