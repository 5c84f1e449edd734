// The whole content of the floating widget's panel. At rest it shows the collapsed peek at its
// screen edge; when the pointer reaches it, it opens (one animated progress, 0 collapsed to 1 open)
// into the bar cluster (the compact bar in the widget's density plus a settings button) or the card,
// and closes again 0.38 s after the pointer leaves. It also follows the always-expanded setting,
// holds itself open 4 s while the user changes its look in Settings, shows the volume panel the
// bar's volume button asks for (closed by a click outside), and pulses its peek where it sits when
// the app shows it. It reports its size and progress to its host, which sizes and places the panel.
// Settings are read live from the store; delays run on the injected scheduler. Main thread.
#pragma once

#include "KavroApp/Model/PlaybackFlowPreferences.h"

#include <functional>
#include <optional>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

class QVariantAnimation;

namespace kavro {

class BrowseEnvironment;
class Clock;
class FlowLayerEffect;
class FlowWidgetCardView;
class FlowWidgetSettingsButton;
class FlowWidgetVolumePanel;
class MotionPreference;
class NowPlayingCompactBar;
class PlaybackFlowCollapsedPeek;
class Scheduler;
class SettingsStore;

// The widget's sizes for one anchor and one set of stored settings (widths as stored; the rules
// clamp them). Pure; any thread.
struct PlaybackFlowWidgetGeometry {
    PlaybackFlowWidgetAnchor anchor = PlaybackFlowWidgetAnchor::topCenter;
    PlaybackFlowCollapsedStyle collapsedStyle = PlaybackFlowCollapsedStyle::minimalBar;
    double collapsedBarWidthStored = 40;
    PlaybackFlowExpandedStyle expandedStyle = PlaybackFlowExpandedStyle::bar;
    double expandedBarWidthStored = 360;
    double cardWidthStored = 216;

    static constexpr double verticalInset = 4;
    static constexpr double barRowHeight = 34;
    static constexpr double barSpacing = 8;
    static constexpr double settingsButtonSide = 34;

    static PlaybackFlowWidgetGeometry read(const SettingsStore& settings, PlaybackFlowWidgetAnchor anchor);

    double leadingInset() const;
    double trailingInset() const;
    double collapsedBarWidth() const;
    double collapsedContentHeight() const;
    double expandedBarWidth() const;
    double cardWidth() const;
    double expandedClusterWidth() const;
    double expandedClusterHeight() const;
    double animatedContentHeight(double progress) const;
    double animatedClusterWidth(double progress) const;
    // The frame the view takes: animatedClusterWidth × (animatedContentHeight + 8).
    QSizeF frameSize(double progress) const;
};

class PlaybackFlowWidgetView final : public QWidget {
    Q_OBJECT
public:
    using LayoutCallback = std::function<void(QSizeF size, double expansionProgress)>;

    // What the view needs besides the window's environment. The outside-click watch is the panel
    // controller's: it calls back when a click lands outside the panel while it runs.
    struct Services {
        SettingsStore* settings = nullptr;
        Scheduler* scheduler = nullptr;
        MotionPreference* motion = nullptr;
        const Clock* clock = nullptr;
        std::function<void(std::function<void()> onOutsideClick)> startOutsideClickWatch;
        std::function<void()> stopOutsideClickWatch;
        // The application's defaults: the standard store, the main scheduler, the system motion
        // preference and clock, and no outside-click watch.
        static Services standard();
    };

    static constexpr double collapseDelaySeconds = 0.38;
    static constexpr double previewHoldSeconds = 4;
    static constexpr double reducedMotionSeconds = 0.12;
    static constexpr double springResponseSeconds = 0.44;
    static constexpr double springDampingFraction = 0.86;
    // The spring settles (within 0.1 %) in this long; its animation runs over it.
    static constexpr double springSettleSeconds = 0.62;

    PlaybackFlowWidgetView(BrowseEnvironment& environment, PlaybackFlowWidgetAnchor anchor, LayoutCallback onLayoutChange,
                           Services services = Services::standard(), QWidget* parent = nullptr);
    ~PlaybackFlowWidgetView() override;

    // The host keeps one view per panel and hands it a new anchor in place of a rebuild.
    void setAnchor(PlaybackFlowWidgetAnchor anchor);
    PlaybackFlowWidgetAnchor anchor() const noexcept { return m_anchor; }
    void setOnLayoutChange(LayoutCallback onLayoutChange) { m_onLayoutChange = std::move(onLayoutChange); }

    // The spring's position (0 at the start, 1 the target) after t seconds.
    static double springProgress(double seconds);

    PlaybackFlowWidgetGeometry geometryNow() const;
    // The progress the widget is heading for (0 or 1) and the animated value drawn now.
    double expansionProgress() const noexcept { return m_target; }
    double displayedProgress() const noexcept { return m_progress; }
    bool isAnimating() const;
    bool isCollapsing() const noexcept { return m_isCollapsing; }
    bool isWidgetHovered() const noexcept { return m_isWidgetHovered; }
    bool isVolumePopoverShown() const noexcept { return m_isVolumePopoverShown; }
    void setVolumePopoverShown(bool shown);
    bool isSettingsPreviewHoldActive() const noexcept { return m_isSettingsPreviewHoldActive; }
    bool isPositionHintActive() const noexcept { return m_isPositionHintActive; }
    double positionHintOpacity() const noexcept { return m_positionHintOpacity; }
    int positionHintPulses() const noexcept { return m_positionHintPulses; }
    bool isCollapsePending() const noexcept { return m_collapsePending; }
    QSizeF lastReportedSize() const noexcept { return m_lastReportedSize; }

    // Derived values of the layers, at the drawn progress.
    double collapsedPeekOpacity() const;
    bool collapsedPeekHitTestingEnabled() const;
    double expandedClusterOpacity() const;
    double expandedClusterBlur() const;
    bool showsPositionHintGhost() const;

    PlaybackFlowCollapsedPeek* peek() const { return m_peek; }
    NowPlayingCompactBar* bar() const { return m_bar; }
    FlowWidgetCardView* card() const { return m_card; }
    FlowWidgetVolumePanel* volumePanel() const { return m_volumePanel; }
    QWidget* expandedCluster() const { return m_cluster; }
    QAbstractButton* settingsButton() const;

    // Runs the open or close animation to its end at once (tests, shots and the bench step frames).
    void finishAnimations();
    // Sets the drawn progress directly, as one frame of an animation would.
    void applyProgressFrame(double progress);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setExpansionProgress(double target);
    void handleHover(bool hovering);
    void scheduleCollapseIfNeeded();
    void cancelCollapse();
    void syncExpansionToPreference(bool animated);
    void beginSettingsPreviewHold();
    void handleVolumePopoverVisibilityChanged(bool shown);
    void openKavroSettings();
    void playPositionHint();
    void positionHintStep(quint64 generation, int step, double seconds);
    void finishPositionHint();
    void settingChanged(const QString& key);
    void handlePositionHintNonce();
    void rebuildCluster();
    void animateLayoutChange();
    void relayout();
    void reportSize(QSizeF size);
    bool alwaysExpanded() const;
    bool alwaysShowInitialBar() const;
    QSizeF displayedFrameSize() const;

    BrowseEnvironment& m_environment;
    PlaybackFlowWidgetAnchor m_anchor;
    LayoutCallback m_onLayoutChange;
    Services m_services;
    SettingsStore& m_settings;
    Scheduler& m_scheduler;
    MotionPreference& m_motion;

    double m_target = 0;   // expansionProgress: only ever 0 or 1
    double m_progress = 0; // the animated value every derived value follows
    bool m_isCollapsing = false;
    bool m_isWidgetHovered = false;
    bool m_isVolumePopoverShown = false;
    bool m_isSettingsPreviewHoldActive = false;
    bool m_isPositionHintActive = false;
    double m_positionHintOpacity = 1;
    int m_positionHintPulses = 0;
    qint64 m_lastHandledPositionHintNonce = 0;
    bool m_collapsePending = false;
    quint64 m_collapseGeneration = 0;
    quint64 m_holdGeneration = 0;
    quint64 m_hintGeneration = 0;
    QSizeF m_lastReportedSize;
    bool m_hasAppeared = false;
    bool m_outsideWatchRunning = false;

    // The layout's sizes slide with the expansion animation when a width or style changes.
    QSizeF m_layoutFrom;
    double m_layoutBlend = 1;
    std::optional<double> m_clusterIdentity; // the raw stored width the bar or card was built for
    std::optional<PlaybackFlowExpandedStyle> m_clusterStyle;

    QVariantAnimation* m_progressAnimation = nullptr;
    QVariantAnimation* m_layoutAnimation = nullptr;
    QVariantAnimation* m_hintAnimation = nullptr;
    PlaybackFlowCollapsedPeek* m_peek = nullptr;
    PlaybackFlowCollapsedPeek* m_ghost = nullptr;
    FlowLayerEffect* m_peekEffect = nullptr;
    FlowLayerEffect* m_ghostEffect = nullptr;
    FlowLayerEffect* m_clusterEffect = nullptr;
    QPointer<QWidget> m_cluster;
    QPointer<NowPlayingCompactBar> m_bar;
    QPointer<FlowWidgetCardView> m_card;
    QPointer<FlowWidgetVolumePanel> m_volumePanel;
    QPointer<FlowWidgetSettingsButton> m_settingsButton;
};

} // namespace kavro
