// The album grid's settled-width machinery: which measured widths it trusts, how they are quantised,
// when a sample is ignored, held back or applied, how an applied width becomes a new layout (columns,
// tile, padding), when tiles animate, the tile-size debounce and the artwork sharpen after a resize.
// The grid widget owns one and feeds it its viewport sizes; the live resize paths are its
// AlbumGridLiveResizePaths. Main thread; delays and uptime come from the injected scheduler.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QObject>
#include <QSizeF>
#include <QString>

#include "LibraryCore/Browse/AlbumGridMetrics.h"
#include "LibraryCore/Browse/AlbumGridViewportWidthAuthority.h"

class QWidget;

namespace kavro {

class Scheduler;
class AlbumGridLiveResizePaths;

// What the layout needs of the grid that owns it.
class AlbumGridLayoutHost {
public:
    virtual ~AlbumGridLayoutHost() = default;
    // Whether this grid instance reacts to width changes (several can exist while sections stay alive).
    virtual bool ownsWindowResizeFlush() const = 0;
    virtual bool suppressesLayoutRebuildDuringDrill() const = 0;
    virtual bool isMainAlbumsGrid() const = 0;
    virtual bool hasExpandedAlbum() const = 0;
    virtual qint64 displayedAlbumCount() const = 0;
    virtual void syncAlbumRowIndices() = 0;
    virtual void noteAlbumGridLayout(const AlbumGridMetrics& metrics, double viewportWidth,
                                     double layoutReferenceWidth, double preferredTileSize, qint64 visibleAlbumCount) = 0;
    virtual void markContentReady(const QString& detail) = 0;
    virtual bool browseArtworkDisabled() const { return false; }
    // Year header rows stand among the tile rows: the flat catalog remap does not apply.
    virtual bool usesYearSectionLayout() const { return false; }
    // A resize settled: the tiles may go for full artwork again.
    virtual void browseArtworkSharpenRequested() {}
    // A live-resize commit replaced the layout without telling the model: the rows follow it now.
    virtual void liveLayoutCommitted() {}
    // A window drag begins (before its first frame is applied), and its end has settled the rows.
    virtual void liveResizeBegins() {}
    virtual void liveResizeSettled() {}
    virtual std::optional<QString> albumKeyAtIndex(qint64) const { return std::nullopt; }
};

class AlbumGridViewportLayout {
public:
    // What the window measures for the authority sample, and for split-move detection.
    struct Environment {
        std::function<AlbumGridViewportWidthAuthority::Sample(double measuredFallback)> authoritySample;
        std::function<double()> hostWindowFrameWidth;
        std::function<std::optional<double>()> sidebarColumnWidth;
        // The window the grid sits in (else the browse host window), and the grid's left edge in it.
        std::function<QWidget*()> hostWindow;
        std::function<std::optional<double>()> gridWindowMinX;
        // The grid's viewport as it is now: a width held back is measured again when the hold ends.
        std::function<QSizeF()> viewportSize;
    };

    AlbumGridViewportLayout(AlbumGridLayoutHost& host, Scheduler& scheduler, Environment environment = {});
    ~AlbumGridViewportLayout();
    AlbumGridViewportLayout(const AlbumGridViewportLayout&) = delete;
    AlbumGridViewportLayout& operator=(const AlbumGridViewportLayout&) = delete;

    AlbumGridLiveResizePaths& livePaths() const { return *m_live; }
    const Environment& environment() const noexcept { return m_environment; }
    // The authority sample from the keep-alive container or, without one, the window: the given one
    // (the grid's own), else the active or main window. A container in another window is not asked.
    static AlbumGridViewportWidthAuthority::Sample windowAuthoritySample(double measuredFallback, double viewportWidth,
                                                                         double detailContentWidth, bool sidebarCollapsed,
                                                                         QWidget* ownWindow = nullptr);

    void handleMeasuredViewport(double width, double height);
    std::optional<double> trustedViewportWidth(double measured);
    void scheduleViewportWidthUpdate(double width, bool immediate);
    void applyViewportWidth(double width, bool forceLayout, bool isLiveResizeCommit, bool usesLiveWindowQuantization);
    void rebuildLayoutIfNeeded(bool force, bool isViewportDriven, bool isLiveResizeCommit);
    void scheduleLayoutTileSize(double size);
    void scheduleViewportSharpenAfterResize();
    void requestArtworkSharpen();
    // The pending late flush or delayed width update: cancelling returns the generation a new one takes.
    quint64 cancelViewportResizeDebounce() { return ++m_resizeGeneration; }
    bool isCurrentViewportResizeDebounce(quint64 generation) const { return generation == m_resizeGeneration; }

    // View state (widths in points, stamps in seconds of scheduler uptime).
    double viewportWidth = 0;
    double layoutReferenceWidth = 0;
    double liveDisplayWidth = 0;
    std::optional<double> pendingViewportWidth;
    double layoutTileSize = 160;
    AlbumGridMetrics layout;
    double viewportApplyCooldownUntilUptime = 0;
    double freezeLiveMorphMetricsUntilUptime = 0;
    bool animatesTileGeometryOnLayout = false;
    quint64 browseArtworkSharpenToken = 0;
    bool layoutResizePreviewOnly = false;
    double gridViewportHeight = 0;
    bool albumRowIndicesDirty = false;
    double lastProbeWindowWidth = 0;
    std::optional<double> lastProbeSidebarWidth;

private:
    double uptime() const;
    // A measured width held back until then: no later resize need come (a sidebar collapsed in one
    // step gives the grid a single one), so the viewport is measured again when the hold ends.
    void measureAgainAt(double untilUptime);
    double simulatedOrBase(double base) const;
    // A pending delayed task is cancelled by bumping its generation.
    quint64 m_tileSizeGeneration = 0;
    quint64 m_sharpenGeneration = 0;
    quint64 m_resizeGeneration = 0;
    quint64 m_measureAgainGeneration = 0;
    // The sample being handled moved the split view's divider; a held one did.
    bool m_measuringSplitMove = false;
    bool m_heldSplitMove = false;
    AlbumGridLayoutHost& m_host;
    Scheduler& m_scheduler;
    Environment m_environment;
    std::unique_ptr<AlbumGridLiveResizePaths> m_live;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kavro
