// Auto-scroll for a rubber-band drag over the album grid: while the pointer is held within 56 points
// of the top or bottom edge of the visible grid, a timer of about 60 Hz scrolls the grid by a step
// that grows with the pointer's depth into the band (0 at the band's inner edge, 14 points a tick at
// the viewport's edge and beyond) and hands the marquee's new geometry to a callback. Scrolling by
// other means (wheel, scroll bar) during a drag republishes the marquee too.
//
// It works on the grid's scroll area: the vertical scroll bar's value is the top of the visible part
// of the document, and attach() is the bridge to it. Points are in document coordinates (origin at
// the document's top-left, y down). The timer exists only while the pointer is in a band; steps
// below a point accumulate until a whole point can be scrolled. The grid's rubber band
// (AlbumGridMarquee) drives it. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

class QAbstractScrollArea;

namespace kavro {

class AlbumGridMarqueeAutoScrollController final : public QObject {
    Q_OBJECT
public:
    // (content rectangle, its part inside the visible viewport, or a null rectangle when none is).
    using GeometryCallback = std::function<void(const QRectF& content, const QRectF& visible)>;
    // Makes a repeating timer that calls onTick; destroying the returned object stops it. Tests pass a
    // fake; the default is a QTimer every 16 ms.
    using TimerFactory = std::function<std::unique_ptr<QObject>(std::function<void()> onTick)>;

    static constexpr double edgeBand = 56;
    static constexpr double maxStep = 14;

    explicit AlbumGridMarqueeAutoScrollController(TimerFactory timers = {}, QObject* parent = nullptr);
    ~AlbumGridMarqueeAutoScrollController() override;

    // The grid's scroll area; attaching during a drag starts following its scrolling at once.
    void attach(QAbstractScrollArea* area);
    void setOnMarqueeGeometryChanged(GeometryCallback callback) { m_onGeometry = std::move(callback); }

    // A second begin while running only replaces the two points.
    void begin(QPointF contentStart, QPointF initialLocation);
    void updateDragLocation(QPointF location);
    void end();

    bool isRunning() const { return m_running; }
    bool hasTimer() const { return m_timer != nullptr; }
    // The top of the visible document and the viewport size, as of the last refresh (kept between drags).
    double scrollOriginY() const { return m_scrollOriginY; }
    QSizeF viewportSize() const { return m_viewportSize; }

    // Points a tick for a pointer this far below the viewport's top: negative scrolls up, 0 outside
    // both bands. The top band wins where the two overlap (viewports of 112 points or less).
    static double scrollStep(double pointerViewportY, double viewportHeight);

private:
    void refreshViewport();
    void syncTimer();
    void startObservation();
    void stopObservation();
    void tick();
    void publish(QPointF contentEnd);

    TimerFactory m_timers;
    QPointer<QAbstractScrollArea> m_area;
    std::unique_ptr<QObject> m_timer;
    QMetaObject::Connection m_observation;
    GeometryCallback m_onGeometry;
    QPointF m_contentStart;
    QPointF m_latestDragLocation;
    double m_pointerViewportY = 0;
    bool m_running = false;
    double m_scrollOriginY = 0;
    QSizeF m_viewportSize;
    double m_pendingScroll = 0; // points not yet scrolled (the scroll bar moves in whole points)
};

} // namespace kavro
