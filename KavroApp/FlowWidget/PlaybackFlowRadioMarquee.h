// One line of text in a fixed slot: still and leading-aligned while it fits, otherwise a seamless
// right-to-left loop of the text and a copy after a gap. The loop's phase comes from the clock's
// absolute time, so a rebuilt marquee continues where the clock says. One ticker (at most 60 Hz)
// repaints it, and runs only while the text overflows and the marquee is shown. Main thread.
#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

namespace kavro {

class Clock;
class MotionPreference;

class PlaybackFlowRadioMarquee final : public QWidget {
    Q_OBJECT
public:
    // Text at most this much wider than the slot stays still.
    static constexpr double overflowTolerance = 4;
    // One loop never lasts less than this; shorter loops are slowed down.
    static constexpr double minimumCycleSeconds = 4;
    // The ticker's period: 17 ms keeps it at or under 60 Hz.
    static constexpr int tickMilliseconds = 17;

    PlaybackFlowRadioMarquee(MotionPreference& motion, const Clock& clock, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const noexcept { return m_text; }
    void setForeground(const QColor& color);
    void setPixelsPerSecond(double pixelsPerSecond);
    void setLoopGap(double loopGap);
    double pixelsPerSecond() const noexcept { return m_pixelsPerSecond; }
    double loopGap() const noexcept { return m_loopGap; }

    // The natural width of one copy of the text in the marquee's font.
    double segmentWidth() const noexcept { return m_segmentWidth; }
    bool shouldScroll() const;
    // The ticker runs: the text scrolls and the marquee is on screen.
    bool isTicking() const { return m_ticker.isActive(); }
    // How far the row is shifted left at the clock's current time (0 while still).
    double currentOffset() const;

    static bool shouldScroll(double segmentWidth, double viewportWidth, bool reduceMotion);
    // Seconds per loop of segment + gap points at the nominal speed, never under 4.
    static double cycleSeconds(double segmentWidth, double loopGap, double pixelsPerSecond);
    // The leftward shift at time t (seconds on the absolute clock).
    static double offsetAt(double t, double segmentWidth, double loopGap, double pixelsPerSecond);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void measure();
    void updateTicker();
    double now() const;

    MotionPreference& m_motion;
    const Clock& m_clock;
    QString m_text;
    QColor m_foreground = Qt::black;
    double m_pixelsPerSecond = 36;
    double m_loopGap = 48;
    double m_segmentWidth = 0;
    QTimer m_ticker;
};

} // namespace kavro
