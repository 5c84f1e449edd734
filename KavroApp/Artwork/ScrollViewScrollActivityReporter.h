// Turns the scroll movement of one QAbstractScrollArea into two signals per burst: scrolling when
// it starts (a move of more than 1 point, a wheel, a slider press or a kinetic start) and idle once
// nothing moved for idleDelay. Moves in the first 0.25 s after attaching are ignored (layout
// settling, restored offsets). Each observed offset is also reported, for the grid's scroll anchor.
// Destroyed while reporting, it drops the grid scroll gate (later, on the main thread) instead of
// signalling idle. Owned by the grid; main thread only; time from an injectable scheduler.
#pragma once

#include <optional>
#include <QObject>
#include <QPointer>

class QAbstractScrollArea;

namespace kavro {

class Scheduler;

class ScrollViewScrollActivityReporter final : public QObject {
    Q_OBJECT
public:
    static constexpr double kDefaultIdleDelaySeconds = 0.26;
    static constexpr double kAttachSettleSeconds = 0.25;
    static constexpr double kMovementThresholdPoints = 1;

    explicit ScrollViewScrollActivityReporter(QAbstractScrollArea& scrollArea, Scheduler* scheduler = nullptr,
                                              QObject* parent = nullptr);
    ~ScrollViewScrollActivityReporter() override;

    double idleDelay() const noexcept { return m_idleDelay; }
    void setIdleDelay(double seconds) noexcept { m_idleDelay = seconds; }
    bool isReportingScroll() const noexcept { return m_isReportingScroll; }

    // A live scroll began (wheel, slider press, kinetic start): scrolling regardless of movement.
    void beginScrollSession();
    // The content offset moved (the scrollbar's valueChanged; grids with fractional offsets call it).
    void noteBoundsChanged(double offsetY);

Q_SIGNALS:
    void scrolling();
    void idle();
    void scrollOffsetObserved(double offsetY); // the observed area's vertical offset

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool settling() const;
    void startReporting();
    void rescheduleIdleTimer();

    Scheduler& m_scheduler;
    QPointer<QAbstractScrollArea> m_scrollArea;
    double m_idleDelay = kDefaultIdleDelaySeconds;
    double m_attachTime = 0;
    std::optional<double> m_lastReportedOriginY;
    bool m_isReportingScroll = false;
    quint64 m_idleGeneration = 0; // an idle timer of an older generation does nothing
};

} // namespace kavro
