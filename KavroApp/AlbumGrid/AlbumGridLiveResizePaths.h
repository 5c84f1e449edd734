// How the album grid follows a width that changes every frame without re-partitioning its rows each
// time and without losing its place:
// - a window live resize (the resize gate is up): the live width comes from the window's content width
//   less the sidebar taken when the drag began; each moved width is committed at once holding the column
//   count, and the scroll position is frozen on its albums until the drag ends;
// - a sidebar divider move: applied at once with a free column count;
// - a soft freeze (the soft gate accepted a change): one commit loop that always takes the newest width.
// The end of a drag adopts the width the live commits reached, so nothing reflows then; the end of a
// soft freeze or a section change commits the final width once, with a late second look 150 ms on.
// Owned by the grid's viewport layout; main thread; delays and uptime come from the layout's scheduler.
#pragma once

#include <optional>
#include <QObject>
#include <QPointer>
#include <QSizeF>

#include "LibraryCore/Browse/AlbumGridViewportWidthAuthority.h"

class QWidget;

namespace kavro {

class AlbumGridLayoutHost;
class AlbumGridViewportLayout;
class Scheduler;

// What every live window apply last did; read by the resize stress harness.
namespace AlbumGridLiveMorphProbe {
inline qint64 liveImmediateCount = 0;
inline double lastLiveViewportWidth = 0;
inline qint64 lastLiveColumnCount = 0;
inline double lastLiveTileSize = 0;
} // namespace AlbumGridLiveMorphProbe

class AlbumGridLiveResizePaths final : public QObject {
    Q_OBJECT
public:
    AlbumGridLiveResizePaths(AlbumGridViewportLayout& layout, AlbumGridLayoutHost& host, Scheduler& scheduler,
                             QObject* parent = nullptr);
    ~AlbumGridLiveResizePaths() override;

    // The window's content width: the window's own width, which the central widget spans (its own width
    // lags one layout pass behind the frame while the window is dragged), or during a drag the frame less
    // the chrome taken when the drag began, when that is larger. Never negative; 0 without a window.
    static double windowContentWidth(const QWidget* window);

    void applySplitColumnViewportWidth(double width);
    double clampedLiveViewportWidth(double width, bool liveWindow);
    void applyLiveWindowViewportWidth(double width);
    // host: the window whose frame moved; null reads the grid's host window.
    void remorphLiveWindowFromHostFrame(double fallbackMeasured, QWidget* host = nullptr);
    void scheduleLiveGeometryCommit(double width);
    void cancelLiveGeometryCommit();
    bool liveGeometryCommitRunning() const noexcept { return m_commitLoopRunning; }
    void flushViewportWidthAfterLiveResize(std::optional<quint64> endingFreezeSession);
    void commitPendingViewportWidthFromSettle(bool forceLayout, bool usesLiveWindowQuantization);
    // measured: the width read as the change settled (none: the last committed one).
    void adoptLiveViewportAsSettled(std::optional<double> measured = std::nullopt);

    // Events the grid forwards (the gates' notifications are observed here).
    void contentSectionChanged();
    void cameOnScreen();

    // View state.
    bool adoptLiveGeometryOnNextFlush = false;
    QSizeF liveResizeStartWindowSize;
    double liveRemorphLastFrameWidth = 0;
    std::optional<double> liveResizeStartSidebarWidth;

private:
    void liveResizeStarted(QWidget* window);
    void liveResizeEnded();
    void softResizeEnded();
    void commitLoopStep(quint64 generation, double fallback);
    void scheduleLateFlush();
    void sharpenWhenTheHoldEnds();
    // The final width of a flush from t, against the authority and the window content.
    // The flush measurement: the sample and the clamped width from it.
    struct SettleMeasure {
        AlbumGridViewportWidthAuthority::Sample sample;
        double width = 0;
    };
    SettleMeasure settleMeasure(double t);
    double flushStartWidth() const;
    AlbumGridViewportWidthAuthority::Sample sample(double measuredFallback) const;
    QWidget* hostWindow() const;
    double uptime() const;

    AlbumGridViewportLayout& m_layout;
    AlbumGridLayoutHost& m_host;
    Scheduler& m_scheduler;
    bool m_commitLoopRunning = false;
    quint64 m_commitGeneration = 0;
    quint64 m_endGeneration = 0; // the 32 ms waits after a gate ends
    quint64 m_sharpenGeneration = 0;
};

} // namespace kavro
