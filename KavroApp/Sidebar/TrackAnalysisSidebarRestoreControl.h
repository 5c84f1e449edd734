// The sidebar's "Analyze" capsule: while a drain runs with its panel minimised it sits in the
// sidebar's bottom trailing corner, breathing (scale and border) unless motion is reduced, and a
// click brings the panel back. It also holds the sidebar's resetter: every start or end of a drain
// clears the minimised flag, so a new drain opens with its panel and no capsule outlives its drain.
// Main thread.
#pragma once

#include <QAbstractButton>
#include <QPointer>

class QVariantAnimation;

namespace kavro {

class LibraryModel;
class MotionPreference;
class ThemeController;

class TrackAnalysisSidebarRestoreControl final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int trailingInset = 12;
    static constexpr int bottomInset = 10;
    static constexpr int pulseMs = 1050;

    TrackAnalysisSidebarRestoreControl(LibraryModel& model, ThemeController& theme, MotionPreference& motion, QWidget* sidebar);

    bool showsControl() const;
    bool pulseActive() const;
    // 0 to 1 between the resting and the full pulse; 0 with reduced motion.
    double pulsePhase() const noexcept { return m_phase; }
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void startPulseIfNeeded();
    void place();

    LibraryModel& m_model;
    ThemeController& m_theme;
    MotionPreference& m_motion;
    QPointer<QWidget> m_sidebar;
    QVariantAnimation* m_pulse = nullptr;
    double m_phase = 0;
};

} // namespace kavro
