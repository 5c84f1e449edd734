// What the visualizer reads of the played audio at one display frame: band levels, their smoothed
// companions, the clock and two 576-point lines. A plain value; any thread.
#pragma once

#include <QList>

namespace kavro {

struct VisualizerAudioState {
    // The length of both lines.
    static constexpr int bandCount = 576;

    float bass = 0; // 0...2.2; 0 before any signal, scaled by 0.4 while paused
    float mid = 0;
    float treb = 0;
    float bassAtt = 0; // smoothed from the unscaled levels
    float midAtt = 0;
    float trebAtt = 0;
    float time = 0;  // seconds since the analyser's clock origin
    float frame = 0; // analyses so far, this one included
    float fps = 60;  // smoothed analysis rate, never below 1
    bool isPlaying = false;
    QList<float> waveform = QList<float>(bandCount, 0.0f); // -1...1, oldest first
    QList<float> spectrum = QList<float>(bandCount, 0.0f); // 0...1, low to high frequency

    friend bool operator==(const VisualizerAudioState&, const VisualizerAudioState&) = default;

    // All levels, time and frame 0, fps 60, not playing, both lines zero.
    static VisualizerAudioState silent() { return {}; }
};

} // namespace kavro
