// The output level meter and its visualizer analyser, fed by the item taps. Main thread, except the
// analyser (own lock). Only the engine-facing flags are here yet; levels and the ticker come later.
#pragma once

#include "Playback/Audio/VisualizerAudioAnalyzer.h"

namespace kavro {

class PlaybackOutputMeter {
public:
    // Whether the engine plays; the publishing ticker will start on true.
    void setPlaybackRunning(bool running) { m_playbackRunning = running; }
    bool isPlaybackRunning() const noexcept { return m_playbackRunning; }
    // Drops the shown levels when the engine clears its queue; does nothing yet (no levels).
    void reset() {}

    VisualizerAudioAnalyzer& analyzer() noexcept { return m_analyzer; }
    const VisualizerAudioAnalyzer& analyzer() const noexcept { return m_analyzer; }

private:
    bool m_playbackRunning = false;
    VisualizerAudioAnalyzer m_analyzer;
};

} // namespace kavro
