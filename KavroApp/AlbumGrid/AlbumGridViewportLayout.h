// The album grid's settled-width machinery: which measured widths it trusts, how they are quantised,
// when a sample is ignored, held back or applied, how an applied width becomes a new layout (columns,
// tile, padding), when tiles animate, the tile-size debounce and the artwork sharpen after a resize.
// The grid widget owns one and feeds it its viewport sizes; the live resize paths sit behind
// AlbumGridLiveResizePaths. Main thread; delays and uptime come from the injected scheduler.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QObject>

#include "LibraryCore/Browse/AlbumGridMetrics.h"
#include "LibraryCore/Browse/AlbumGridViewportWidthAuthority.h"

namespace kavro {

class Scheduler;
class AlbumGridViewportLayout;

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
};

// The live resize paths (window live resize, sidebar divider drags, soft freeze commits).
class AlbumGridLiveResizePaths {
public:
    virtual ~AlbumGridLiveResizePaths() = default;
    virtual void applySplitColumnViewportWidth(double width) = 0;
    virtual double clampedLiveViewportWidth(double width, bool liveWindow) = 0;
    virtual void applyLiveWindowViewportWidth(double width) = 0;
    virtual void remorphLiveWindowFromHostFrame(double fallbackMeasured) = 0;
    virtual void scheduleLiveGeometryCommit(double width) = 0;
};

// Until the live paths are built: remember the latest trusted width and apply it once, immediately,
// when the live resize or the soft freeze ends, or when the grid regains ownership; a split move applies
// at once. No grid is left at a stale width.
class AlbumGridSettleOnEndLivePaths final : public QObject, public AlbumGridLiveResizePaths {
    Q_OBJECT
public:
    explicit AlbumGridSettleOnEndLivePaths(AlbumGridViewportLayout& layout, QObject* parent = nullptr);
    void applySplitColumnViewportWidth(double width) override;
    double clampedLiveViewportWidth(double width, bool) override { return width; }
    void applyLiveWindowViewportWidth(double width) override { m_latest = width; }
    void remorphLiveWindowFromHostFrame(double fallbackMeasured) override { m_latest = fallbackMeasured; }
    void scheduleLiveGeometryCommit(double width) override { m_latest = width; }
    // The grid gained ownership of the resize flush again.
    void ownershipRegained() { flush(); }
    std::optional<double> latestWidth() const { return m_latest; }

private:
    void flush();
    AlbumGridViewportLayout& m_layout;
    std::optional<double> m_latest;
};

class AlbumGridViewportLayout {
public:
    // What the window measures for the authority sample, and for split-move detection.
    struct Environment {
        std::function<AlbumGridViewportWidthAuthority::Sample(double measuredFallback)> authoritySample;
        std::function<double()> hostWindowFrameWidth;
        std::function<std::optional<double>()> sidebarColumnWidth;
    };

    AlbumGridViewportLayout(AlbumGridLayoutHost& host, Scheduler& scheduler, Environment environment = {});
    ~AlbumGridViewportLayout();
    AlbumGridViewportLayout(const AlbumGridViewportLayout&) = delete;
    AlbumGridViewportLayout& operator=(const AlbumGridViewportLayout&) = delete;

    // Null keeps the settle-on-end stand-in.
    void setLivePaths(AlbumGridLiveResizePaths* paths);
    // The authority sample from the keep-alive container or, without one, the active or main window.
    static AlbumGridViewportWidthAuthority::Sample windowAuthoritySample(double measuredFallback, double viewportWidth,
                                                                         double detailContentWidth, bool sidebarCollapsed);

    void handleMeasuredViewport(double width, double height);
    std::optional<double> trustedViewportWidth(double measured);
    void scheduleViewportWidthUpdate(double width, bool immediate);
    void applyViewportWidth(double width, bool forceLayout, bool isLiveResizeCommit, bool usesLiveWindowQuantization);
    void rebuildLayoutIfNeeded(bool force, bool isViewportDriven, bool isLiveResizeCommit);
    void scheduleLayoutTileSize(double size);
    void scheduleViewportSharpenAfterResize();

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
    double simulatedOrBase(double base) const;
    void requestArtworkSharpen();
    // A pending delayed task is cancelled by bumping its generation.
    quint64 m_tileSizeGeneration = 0;
    quint64 m_sharpenGeneration = 0;
    quint64 m_resizeGeneration = 0;
    AlbumGridLayoutHost& m_host;
    Scheduler& m_scheduler;
    Environment m_environment;
    std::unique_ptr<AlbumGridSettleOnEndLivePaths> m_standIn;
    AlbumGridLiveResizePaths* m_live = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace kavro
