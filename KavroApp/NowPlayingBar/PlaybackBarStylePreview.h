// What the playback bar looks like in one style: a small mock window with two placeholder lines
// and the real now-playing bar, in its style-preview mode, along its bottom edge: full width for
// the bar style, a centred floating card for the compact style. With nothing playing the bar shows
// its sample; with a track it shows the track. A style change eases the height over 0.28 s. Main thread.
#pragma once

#include "KavroApp/Browse/PlaybackBarSurface.h"

#include <QWidget>

class QVariantAnimation;

namespace kavro {

class BrowseEnvironment;
class NowPlayingBar;
class NowPlayingCompactBar;

class PlaybackBarStylePreview final : public QWidget {
    Q_OBJECT
public:
    static constexpr int barStyleHeight = 132;
    static constexpr int compactStyleHeight = 148;

    PlaybackBarStylePreview(BrowseEnvironment& environment, PlaybackBarStyle style, double previewViewportWidth,
                            QWidget* parent = nullptr);

    PlaybackBarStyle style() const noexcept { return m_style; }
    void setStyle(PlaybackBarStyle style);
    static int heightFor(PlaybackBarStyle style);
    // The compact bar's widest: min(0.88 × the preview width, 460).
    static double compactBarMaximumWidth(double previewViewportWidth);
    // The bar shown: the standard bar, or the compact one.
    QWidget* bar() const;
    NowPlayingBar* standardBar() const { return m_docked; }
    NowPlayingCompactBar* compactBar() const { return m_floating; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeBar();
    void refreshAccessibleName();

    BrowseEnvironment& m_environment;
    PlaybackBarStyle m_style;
    double m_viewportWidth;
    NowPlayingBar* m_docked = nullptr;
    NowPlayingCompactBar* m_floating = nullptr;
    QVariantAnimation* m_heightAnimation = nullptr;
};

} // namespace kavro
