// The playback bar with the bands it hosts above it, top to bottom: the up-next band, the extras
// band, the bar. A band is built on its session's first opening and kept; it is as high as its
// content while its session is open and 0 while closed (eased over 0.2 s for an animated toggle),
// hidden (no clicks, no accessibility) once closed. Main thread.
#pragma once

#include "KavroApp/NowPlayingBar/NowPlayingBar.h"

#include <functional>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;

class QAbstractButton;

namespace kavro {

class BrowseEnvironment;
class NowPlayingCompactBar;
class PlaybackExtrasPanelSession;
class QueuePanelSession;
class UpNextQueuePanel;
class UpNextQueuePanelSync;

class NowPlayingBarStack final : public QWidget {
    Q_OBJECT
public:
    // The extras band's content, made on its first opening; unset: the extras strip
    // (PlaybackExtrasPanel). A factory that gives none shows no band.
    using ExtrasStripFactory = std::function<QWidget*(BrowseEnvironment& environment, QWidget* parent)>;
    static ExtrasStripFactory& extrasStripFactory();

    // syncsQueue: this host keeps the queue session in step with the engine (one per window). The
    // docked frame holds the standard bar, the floating one the compact bar.
    NowPlayingBarStack(BrowseEnvironment& environment, NowPlayingBar::Frame frame, bool syncsQueue, QWidget* parent = nullptr);

    // The standard bar (docked), or null; the compact bar (floating), or null.
    NowPlayingBar* bar() const noexcept { return m_bar; }
    NowPlayingCompactBar* compactBar() const noexcept { return m_compact; }
    QueuePanelSession& queuePanel() const;
    PlaybackExtrasPanelSession& extrasPanel() const;
    UpNextQueuePanel* upNextPanel() const noexcept { return m_upNext; }
    QWidget* extrasStrip() const noexcept { return m_extras; }
    UpNextQueuePanelSync* queueSync() const noexcept { return m_sync; }
    int upNextBandHeight() const;
    // The bar's height and the open bands'.
    void refreshHeight();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int extrasBandHeight() const;

Q_SIGNALS:
    void heightChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Band {
        QWidget* slot = nullptr;
        QVariantAnimation* animation = nullptr;
    };
    void refreshQueueBand();
    void refreshExtrasBand();
    QAbstractButton* optionsButton() const;
    void refreshKeysInExtras();
    void setBandHeight(Band& band, int height, bool animated);
    void placeChildren();

    BrowseEnvironment& m_environment;
    const NowPlayingBar::Frame m_frame;
    NowPlayingBar* m_bar = nullptr;
    NowPlayingCompactBar* m_compact = nullptr;
    QWidget* m_barWidget = nullptr;
    Band m_queueBand;
    Band m_extrasBand;
    UpNextQueuePanel* m_upNext = nullptr;
    QPointer<QWidget> m_extras;
    UpNextQueuePanelSync* m_sync = nullptr;
};

} // namespace kavro
