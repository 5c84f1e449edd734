// The visualizer's audio analyser, shared by the audio tap thread and the main thread; every access
// takes its own lock. Only the playing flag is here yet; ingest and snapshots join with the visualizer.
#pragma once

#include <mutex>

namespace kavro {

class VisualizerAudioAnalyzer {
public:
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

private:
    mutable std::mutex m_mutex; // guards m_isPlaying
    bool m_isPlaying = false;
};

} // namespace kavro
