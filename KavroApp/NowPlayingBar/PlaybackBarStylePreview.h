// A small picture of the main window's lower edge with the playback bar in one style: the docked
// full-width bar, or the compact floating one. Only a picture: it takes no clicks or hovering.
// Main thread.
#pragma once

#include "KavroApp/Browse/PlaybackBarSurface.h"

#include <QWidget>

namespace kavro {

class ThemeController;

class PlaybackBarStylePreview final : public QWidget {
    Q_OBJECT
public:
    static constexpr int previewHeight = 112;

    PlaybackBarStylePreview(ThemeController& theme, PlaybackBarStyle style, double previewViewportWidth,
                            QWidget* parent = nullptr);

    PlaybackBarStyle style() const noexcept { return m_style; }
    void setStyle(PlaybackBarStyle style);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ThemeController& m_theme;
    PlaybackBarStyle m_style;
    double m_viewportWidth;
};

} // namespace kavro
