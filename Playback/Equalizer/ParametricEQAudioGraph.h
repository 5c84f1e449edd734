// The equaliser's own audio path, used instead of the queue player while the equaliser is on.
// Main thread. A stand-in for now: it keeps what it is given and makes no sound.
#pragma once

#include <functional>
#include <QList>

#include "Playback/Audio/PlaybackOutputMeter.h"
#include "Playback/Equalizer/ParametricEQBand.h"

namespace kavro {

class ParametricEQAudioGraph {
public:
    // Not owned; the meter outlives the graph.
    void setOutputMeter(PlaybackOutputMeter* meter) { m_outputMeter = meter; }
    void setVolume(float volume) { m_volume = volume; }
    float volume() const noexcept { return m_volume; }
    // Does nothing yet.
    void apply(const QList<ParametricEQBand>& bands, bool enabled) { (void)bands, (void)enabled; }

    std::function<void()> onConfigurationChange;
    std::function<void()> onReloadDidStopEngineForDiagnostics;

private:
    PlaybackOutputMeter* m_outputMeter = nullptr;
    float m_volume = 1.0f;
};

} // namespace kavro
