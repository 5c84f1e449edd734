// The banner that tells the user, after a run that did not shut down cleanly, that it happened, and
// offers the diagnostic report. Laid over the main content's top-right corner. Offered at most once
// per previous session: however it goes away (close, export, or by itself after 12 s) the previous
// session's id is stored and the same session is never offered again. Main thread.
#pragma once

#include <functional>
#include <QWidget>

class QLabel;
class QPushButton;
class QVariantAnimation;

namespace kavro {

class CrashDiagnostics;
class LibraryModel;
class MotionPreference;
class Scheduler;
class SettingsStore;

class UncleanShutdownRecoveryOverlay final : public QWidget {
    Q_OBJECT
public:
    static inline const QString dismissedSessionIdKey = QStringLiteral("Kavro.diagnostics.dismissedRecoverySessionId");
    static constexpr double minimumUncleanSeconds = 45;
    static constexpr double autoDismissSeconds = 12;
    static constexpr int width = 320;

    // Evaluates whenever the parent is put on screen and when the library becomes ready.
    UncleanShutdownRecoveryOverlay(LibraryModel& library, CrashDiagnostics& diagnostics, SettingsStore& settings,
                                   Scheduler& scheduler, QWidget* parent);

    // Called after the banner hid itself for an export; the export flow reports its own outcome.
    std::function<void()> exportReport;

    bool showsRecoveryOffer() const noexcept { return m_shows; }
    // Shows the banner when the previous session ended unclean after 45 s or more (or without a
    // known duration) and its id was not dismissed before.
    void evaluateRecoveryOffer();
    // Hides it; storing the previous session's id when asked and there is one.
    void hideOffer(bool saveForFutureLaunches);

    // The desktop's motion wish the entry and exit follow (the system's unless set).
    void setMotionPreference(MotionPreference& motion) { m_motion = &motion; }
    // Entry: a spring (response 0.45 s, damping 0.86) from above the content's top edge while fading
    // in; exit: a fade out on the same spring. At once under reduced motion.
    static constexpr double springResponseSeconds = 0.45;
    static constexpr double springDampingFraction = 0.86;
    // The spring's position (0 at rest before, 1 the target) after t seconds.
    static double springProgress(double seconds);
    bool isTransitioning() const;

    QPushButton* exportButton() const { return m_export; }
    QPushButton* closeButton() const { return m_close; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void setShowsRecoveryOffer(bool shows);
    void scheduleAutoDismiss();
    void place();
    // The resting frame: 16 px below the content's top, 20 px from its right edge.
    QRect restingGeometry() const;
    void transition(bool entering);
    void applyTransitionStep(double progress);
    void useShadow(bool shadow);

    CrashDiagnostics& m_diagnostics;
    SettingsStore& m_settings;
    Scheduler& m_scheduler;
    bool m_shows = false;
    // Bumped by every cancel: a pending dismissal of an older generation does nothing.
    quint64 m_autoDismissGeneration = 0;
    QLabel* m_icon = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_close = nullptr;
    MotionPreference* m_motion;
    QVariantAnimation* m_transition;
    bool m_entering = false;
};

} // namespace kavro
