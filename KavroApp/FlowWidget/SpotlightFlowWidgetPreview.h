// A small looping picture of the floating widget for the onboarding spotlight: a thin pill that
// opens into a playback bar with a round settings button beside it, and closes again, forever. A
// drawing only: placeholder texts, no controls, nothing read from the player. The loop's holds run
// on the injected scheduler; each change of the expansion animates on a damped spring (an ease-in-out
// of 0.12 s when the desktop asks for less motion). Main thread.
#pragma once

#include "KavroTheme/ColorScheme.h"
#include "KavroTheme/ThemeTokens.h"

#include <QSizeF>
#include <QWidget>

class QVariantAnimation;

namespace kavro {

class MotionPreference;
class Scheduler;

class SpotlightFlowWidgetPreview final : public QWidget {
    Q_OBJECT
public:
    static constexpr double collapsedBarWidth = 38;
    static constexpr double minimalBarHeight = 7;
    static constexpr double expandedClusterHeight = 24;
    static constexpr double expandedBarWidth = 168;
    static constexpr double settingsButtonSize = 22;
    static constexpr double settingsClusterSpacing = 5;

    static constexpr double firstDelaySeconds = 0.5;
    static constexpr double expandedHoldSeconds = 1.45;
    static constexpr double collapsedHoldSeconds = 1.1;
    static constexpr double reducedExpandedHoldSeconds = 0.9;
    static constexpr double reducedCollapsedHoldSeconds = 0.7;

    // How the two layers are drawn at one expansion progress p (0 collapsed, 1 expanded).
    struct Layers {
        QSizeF frame;
        double peekOpacity, peekScale, peekBlur;
        double clusterOpacity, clusterScale, clusterBlur;
    };
    static Layers layers(double progress);

    SpotlightFlowWidgetPreview(Scheduler& scheduler, MotionPreference& motion, QWidget* parent = nullptr);

    void setTheme(const ThemeTokens& tokens, ColorScheme scheme);
    // The peek's fill: the theme's surface at 0.84 (dark) or 0.78 (light).
    static QColor collapsedPeekFillColor(const ThemeTokens& tokens, ColorScheme scheme);

    // Cancels a running loop and starts a new one: the first expansion comes 0.5 s later.
    void startAnimationLoop();
    void stopAnimationLoop();
    bool isLoopRunning() const noexcept { return m_loopRunning; }
    // Animates towards the value with the preview animation, read at the moment of the call.
    void setExpansionProgress(double progress);
    // Jumps there without animation (a fresh insertion starts collapsed).
    void resetExpansionProgress(double progress = 0);

    double expansionProgress() const noexcept { return m_progress; }
    double targetExpansionProgress() const noexcept { return m_target; }
    // Duration in seconds of the animation the last change started.
    double lastAnimationSeconds() const noexcept { return m_lastAnimationSeconds; }

    // The entry and exit of the picture (set by the desktop mock): 0 gone, 1 present; it scales
    // from 92 % about its bottom centre while it fades.
    void setPresence(double presence);
    double presence() const noexcept { return m_presence; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void loopStep(quint64 generation, bool expand);
    void paintPeek(QPainter& painter, const QRectF& rect) const;
    void paintCluster(QPainter& painter, const QRectF& rect) const;

    Scheduler& m_scheduler;
    MotionPreference& m_motion;
    ThemeTokens m_tokens;
    ColorScheme m_scheme = ColorScheme::Dark;
    double m_progress = 0;
    double m_target = 0;
    double m_presence = 1;
    double m_lastAnimationSeconds = 0;
    quint64 m_loopGeneration = 0; // a hold of an older loop changes nothing
    bool m_loopRunning = false;
    QVariantAnimation* m_animation;
};

} // namespace kavro
