// The compact playback bar: one pill-shaped row floating over the content: the artwork (a link to
// the album, with the artwork menu), a middle area that shows title and artist and turns into a
// scrubber while the pointer is over it, the transport, and a volume button with a small volume
// popover. Its sizes grow with the width of the space it lives in (CompactLayoutMetrics). Reads the
// engine through its change signals; keeps only the scrub, hover and popover state. Main thread.
//
// In the floating widget's density the row is smaller and fixed in width (240...480): artwork, title
// and artist, and shuffle, previous, play/pause, next, repeat with the volume button at the cluster's
// outer end; no hover scrubber, no queue or options buttons. For a widget anchored at the leading
// edge of the screen the order mirrors. The volume button then flips the widget's own panel flag.
#pragma once

#include "KavroApp/NowPlayingBar/BarLayoutMetrics.h"

#include <functional>
#include <optional>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace kavro {

class BarSymbolButton;
struct BarTransportButtons;
class BrowseEnvironment;
class CompactArtworkButton;
class CompactInfoLines;
class QueuePanelSession;
class PlainLinearTrackBar;
class PlaybackExtrasPanelSession;
class TrackArtworkThumb;

class NowPlayingCompactBar final : public QWidget {
    Q_OBJECT
public:
    explicit NowPlayingCompactBar(BrowseEnvironment& environment, QWidget* parent = nullptr);
    ~NowPlayingCompactBar() override;

    // The width the metrics follow (the host's content width); the bar's own until set.
    void setViewportWidth(std::optional<double> width);
    CompactLayoutMetrics layout() const;
    double responsiveWidth() const;
    // The bar's height for its metrics: the tallest item and the vertical padding above and below.
    int preferredHeight() const;
    // The widest the bar may be in its space.
    double effectiveMaxWidth() const;
    double cornerRadius() const;

    // The floating widget's row. toggleVolumePanel, when set, stands for the widget's volume-panel
    // flag: the volume button calls it instead of opening the bar's own popover.
    struct FlowWidgetDensity {
        bool leadingAnchor = false;
        std::optional<double> expandedBarWidth; // none counts as 480; clamped to 240...480
        std::function<void()> toggleVolumePanel;
    };
    void setFlowWidgetDensity(FlowWidgetDensity density);
    bool isFlowWidgetCompact() const noexcept { return m_flowWidget.has_value(); }
    // The row's width in the widget's density.
    static double flowWidgetBarWidth(std::optional<double> expandedBarWidth);
    // The widget row's children, left to right (object names), for its anchor.
    QStringList flowWidgetOrder() const;

    void setStylePreview(bool isStylePreview);
    bool showsStylePreviewSample() const;
    bool chromeActive() const;

    bool isHoveringMiddle() const noexcept { return m_hoveringMiddle; }
    void setHoveringMiddle(bool hovering);
    bool isVolumePopoverShown() const;
    void setVolumePopoverShown(bool shown);

    QAbstractButton* artworkButton() const;
    QAbstractButton* playPauseButton() const;
    QAbstractButton* volumeButton() const;
    PlainLinearTrackBar* positionBar() const { return m_position; }
    PlainLinearTrackBar* popoverVolumeBar() const { return m_popoverVolume; }
    QString titleText() const;
    QString artistText() const;
    QString elapsedText() const;
    QString durationText() const;
    QSize sizeHint() const override;
    QueuePanelSession& queuePanel() const;
    PlaybackExtrasPanelSession& extrasPanel() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class CompactInfoLines;
    friend class CompactScrubberRow;
    void build();
    void layoutRow();
    void layoutFlowWidgetRow();
    void toggleFlowWidgetVolume();
    void refreshTrack();
    void refreshTime();
    void refreshControls();
    BarTransportButtons transportButtons() const;
    void refreshTheme();
    double duration() const;

    BrowseEnvironment& m_environment;
    std::unique_ptr<QueuePanelSession> m_ownQueuePanel;
    std::unique_ptr<PlaybackExtrasPanelSession> m_ownExtrasPanel;
    std::optional<double> m_viewportWidth;
    std::optional<FlowWidgetDensity> m_flowWidget;
    bool m_isStylePreview = false;
    bool m_hoveringMiddle = false;
    bool m_isScrubbing = false;
    double m_scrubPosition = 0;
    std::optional<qint64> m_trackId;

    CompactArtworkButton* m_artwork = nullptr;
    QWidget* m_middle = nullptr;
    CompactInfoLines* m_info = nullptr;
    QWidget* m_scrubber = nullptr;
    PlainLinearTrackBar* m_position = nullptr;
    QGraphicsOpacityEffect* m_infoOpacity = nullptr;
    QGraphicsOpacityEffect* m_scrubberOpacity = nullptr;
    QVariantAnimation* m_crossFade = nullptr;
    BarSymbolButton* m_shuffle = nullptr;
    BarSymbolButton* m_previous = nullptr;
    BarSymbolButton* m_playPause = nullptr;
    BarSymbolButton* m_next = nullptr;
    BarSymbolButton* m_repeat = nullptr;
    BarSymbolButton* m_queue = nullptr;
    BarSymbolButton* m_options = nullptr;
    BarSymbolButton* m_volume = nullptr;
    QPointer<QWidget> m_popover;
    PlainLinearTrackBar* m_popoverVolume = nullptr;
};

} // namespace kavro
