// The track table's scrollbar: always drawn (track and thumb from ScrollbarGeometry, never hidden
// or faded by the style), set as the table view's own scrollbar so the view's range, page and value
// stay the single truth. A press anywhere jumps there with the thumb centred on the pointer; the
// thumb then follows the pointer while the button is held. Content length is maximum() + pageStep(),
// visible length pageStep(), offset value(). Main thread.
#pragma once

#include <QScrollBar>

#include "KavroApp/TrackList/ScrollbarGeometry.h"
#include "KavroTheme/ThemeTokens.h"

namespace kavro {

class TrackTableAlwaysVisibleScrollbar final : public QScrollBar {
    Q_OBJECT
public:
    explicit TrackTableAlwaysVisibleScrollbar(Qt::Orientation axis, QWidget* parent = nullptr);

    void setTokens(const ThemeTokens& tokens);
    // A plain strip instead of track and thumb (a live-resize diagnostic).
    void setLean(bool lean);
    bool isDragging() const noexcept { return m_dragging; }
    ScrollbarGeometry geometry() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void seekTo(const QPointF& point);

    ThemeTokens m_tokens;
    bool m_lean = false;
    bool m_dragging = false;
};

} // namespace kavro
