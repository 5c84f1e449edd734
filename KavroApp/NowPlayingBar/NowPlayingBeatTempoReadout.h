// The bar's tempo caption: "128" over "BPM" with a dot that flashes on every beat counted from the
// track's start and fades over the first 14 % of the beat. The beat grid follows the playback
// position, extrapolated from the last position update by the wall clock; the dot rests while
// paused, without a tempo or with reduced motion. Transparent and out of the accessibility tree
// without a tempo; clicks pass through. Main thread.
#pragma once

#include "Playback/NowPlaying/NowPlayingHiFiStats.h"

#include <QColor>
#include <QElapsedTimer>
#include <QWidget>

class QTimer;

namespace kavro {

class NowPlayingBeatTempoReadout final : public QWidget {
    Q_OBJECT
public:
    explicit NowPlayingBeatTempoReadout(QWidget* parent = nullptr);

    struct Content {
        NowPlayingHiFiStats stats;
        bool isPlaying = false;
        bool chromeActive = false;
        bool reduceMotion = false;
        QColor accent, foreground, muted;
    };
    void setContent(const Content& content);
    // A new position: the beat grid is anchored here and now.
    void setPlaybackSeconds(double seconds);
    bool showsContent() const noexcept { return m_visible; }
    bool isAnimating() const;

    // 1 on the beat, back to 0 over its first 14 %; 0 while it cannot pulse.
    static double beatPulse(double bpm, double positionSeconds);
    double currentPulse() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void updateTimer();

    Content m_content;
    bool m_visible = false;
    double m_anchorMedia = 0;
    QElapsedTimer m_anchorWall;
    QTimer* m_frames = nullptr;
};

} // namespace kavro
