// Measures the width and height a browse grid really has, including during a window live resize
// (when the grid's own geometry lags the window), and its left edge in window coordinates. The grid
// calls it from its resizeEvent; it reports a size only when the width is above 100 points and the
// size moved by more than half a point. Owned by the grid; main thread only.
#pragma once

#include <QObject>
#include <QSizeF>

class QWidget;

namespace kavro {

class AlbumGridViewportWidthProbe final : public QObject {
    Q_OBJECT
public:
    static constexpr double kMinimumWidth = 100;
    static constexpr double kChangeTolerance = 0.5;

    using QObject::QObject;

    // Measures probe (the grid's viewport) and reports what changed.
    void emitMeasuredSizeIfChanged(const QWidget& probe);
    // The width rule: the window-derived width during a live resize, else the probe's part of the
    // window's content, else the active keep-alive container's visible detail width, else the
    // probe's own width.
    static double measuredWidth(const QWidget& probe);

    QSizeF lastReported() const noexcept { return m_lastReported; }

Q_SIGNALS:
    void sizeMeasured(double width, double height);
    // Not during a live resize: the window is moving under the probe then.
    void windowMinXMeasured(double x);

private:
    QSizeF m_lastReported{0, 0};
};

} // namespace kavro
