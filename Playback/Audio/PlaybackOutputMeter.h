// The output level meter: left and right peaks in dB with hold and decay, whether audio arrives, and
// the media time of the latest audio; it also owns the visualizer's analyser. The item taps and the
// equaliser graph's tap feed it from the render thread (ingest, under a lock held only for stores);
// a ticker on the Scheduler publishes 30 times a second on the main thread.
#pragma once

#include "LibraryCore/Support/Observable.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Visualizer/VisualizerAudioAnalyzer.h"

#include <mutex>
#include <QObject>
#include <QString>

namespace kavro {

class PlaybackOutputMeter final : public QObject {
    Q_OBJECT

    KAVRO_OBSERVABLE(float, peakDb, assignPeakDb, private, -60.0f)
    KAVRO_OBSERVABLE(float, peakDbLeft, assignPeakDbLeft, private, -60.0f)
    KAVRO_OBSERVABLE(float, peakDbRight, assignPeakDbRight, private, -60.0f)
    KAVRO_OBSERVABLE(double, mediaTimeSeconds, assignMediaTimeSeconds, private, 0.0)
    KAVRO_OBSERVABLE(bool, isReceivingAudio, assignIsReceivingAudio, private, false)

public:
    static constexpr float floorDb = -60.0f;
    static constexpr double tickInterval = 1.0 / 30.0;
    static constexpr double holdSeconds = 0.32;

    // The scheduler runs the ticker and gives the time (its clock's monotonic seconds).
    explicit PlaybackOutputMeter(Scheduler& scheduler, QObject* parent = nullptr);

    // Any thread (the render thread): linear peaks, nominally 0...1, of audio played at this media time.
    void ingest(float peakL, float peakR, double mediaTimeSeconds) noexcept;
    // Any thread: a mono copy of the output for the analyser.
    void ingestWaveform(const float* monoSamples, int count) noexcept { m_analyzer.ingest(monoSamples, count); }

    // Main thread. Whether the engine plays; true starts the ticker.
    void setPlaybackRunning(bool running);
    bool isPlaybackRunning() const noexcept { return m_playbackRunning; }
    // Main thread. Drops the shown levels at once (the engine cleared its queue).
    void reset();
    // Main thread; the ticker's work. now: monotonic seconds.
    void tick(double now);
    bool isTicking() const noexcept { return m_ticking; }

    VisualizerAudioAnalyzer& visualizer() noexcept { return m_analyzer; }
    const VisualizerAudioAnalyzer& visualizer() const noexcept { return m_analyzer; }

    static float db(float linear) noexcept;
    // "−∞" at or below -59.95, else one decimal.
    static QString formatDb(float db);
    // 0...1 over the 60 dB range; 0 below the floor.
    static float barLevel(float db) noexcept;
    QString peakText() const { return formatDb(peakDb()); }
    float leftBarLevel() const noexcept { return barLevel(peakDbLeft()); }
    float rightBarLevel() const noexcept { return barLevel(peakDbRight()); }

private:
    void startTicker();
    void scheduleTick(quint64 generation);

    Scheduler& m_scheduler;
    VisualizerAudioAnalyzer m_analyzer;
    std::mutex m_mutex; // guards the four pending fields; held only to store or swap them
    float m_pendingPeakL = 0;
    float m_pendingPeakR = 0;
    double m_pendingMediaTime = 0;
    bool m_didIngest = false;
    float m_displayedL = 0;
    float m_displayedR = 0;
    double m_holdUntilL = 0;
    double m_holdUntilR = 0;
    bool m_playbackRunning = false;
    bool m_ticking = false;
    quint64 m_tickGeneration = 0; // a stopped ticker's posted tick is stale
};

} // namespace kavro
