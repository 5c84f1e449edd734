// The playback bar's format caption: the format ("FLAC") over its qualifier ("LOSSLESS"). Always
// two lines high so the bar never moves; with nothing to show it is transparent and hidden from
// assistive technology. Clicks pass through it. Main thread.
#pragma once

#include "Playback/NowPlaying/NowPlayingHiFiStats.h"

#include <QColor>
#include <QWidget>

namespace kavro {

class NowPlayingFormatReadout final : public QWidget {
    Q_OBJECT
public:
    explicit NowPlayingFormatReadout(QWidget* parent = nullptr);

    void setContent(const NowPlayingHiFiStats& stats, bool chromeActive, const QColor& foreground, const QColor& muted);
    bool showsContent() const noexcept { return m_visible; }
    // The value line's top: the top edge with a caption, centred in the two lines without one.
    int valueLineTop() const;
    // Two text lines: the value, 1 of spacing, the caption.
    static int lineHeight();
    // The readouts' two lines: the value at 11, the upper-case caption at 8 with 0.9 tracking.
    static QFont valueFont();
    static QFont captionFont();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    NowPlayingHiFiStats m_stats;
    bool m_visible = false;
    QColor m_foreground;
    QColor m_muted;
};

} // namespace kavro
