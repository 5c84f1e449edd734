// The width a round-tile grid (artists, and the genre and composer grids) packs its tiles to, and how
// that width follows the window: which measured widths are trusted, how the grid follows a live window
// resize (columns change at once, the side padding is held so rows do not slide) or a sidebar divider
// drag, and how it settles afterwards without jitter (a 0.35 s freeze with a cooldown). Each grid owns
// one, feeds it its measured widths and re-packs when told. Main thread; uptime and delays come from
// the injected scheduler.
#pragma once

#include <functional>
#include <optional>
#include <QObject>
#include <QString>
#include <QtGlobal>

#include "KavroApp/Browse/BrowseGridLiveWidthSession.h"

class QWidget;

namespace kavro {

class Scheduler;

// What the policy needs of a packing: columns, tile and side padding.
struct RoundGridPacking {
    qint64 columnCount = 1;
    double tileSize = 0;
    double horizontalPadding = 24;
};

// What the policy needs of the grid that owns it.
class RoundGridViewportHost {
public:
    virtual ~RoundGridViewportHost() = default;
    // The grid's section is selected and no drill page covers it: only then does it follow the window.
    virtual bool ownsNavigationChrome() const = 0;
    virtual double browseDetailContentWidth() const = 0;
    virtual bool browseSidebarCollapsed() const = 0;
    virtual double layoutTileSize() const = 0;
    virtual RoundGridPacking pack(double availableWidth, double preferredTileSize) const = 0;
    // The settled width, the held padding or the preview flag changed: pack again.
    virtual void viewportChanged() = 0;
    // The title that opens every live line of a tag grid; none for the artist grid.
    virtual std::optional<QString> logTitle() const { return std::nullopt; }
};

class RoundGridViewport final : public QObject {
    Q_OBJECT
public:
    struct Environment {
        // The browse window (the keep-alive container's, else the active, else the main one); with the
        // fallback also the first visible titled window. Null when none.
        std::function<QWidget*(bool titledFallback)> window;
    };

    // logPrefix: the start of every diagnostic event name, e.g. "artist.viewport.".
    RoundGridViewport(RoundGridViewportHost& host, QString logPrefix, Scheduler& scheduler,
                      Environment environment = {}, QObject* parent = nullptr);

    static constexpr double kTileSizeDebounceSeconds = 0.048;

    // A new preferred tile size (the size slider, the stored setting): `apply` runs with it once no
    // newer size came for 48 ms, so of a burst of slider moves only the last is laid out.
    void scheduleLayoutTileSize(double size, std::function<void(double)> apply);

    double coalescedViewportWidth(double fallback) const;
    // The packing the grid shows: at the coalesced width, with the held padding during a live resize.
    RoundGridPacking currentLayout(double fallback) const;

    void scheduleViewportWidthUpdate(double measured, bool immediate);
    void applyLiveWindowViewport();
    void applySplitColumnViewport(double width);
    void flushViewportWidthAfterLiveResize();
    void activateViewportFromAuthority(const QString& reason);
    double preferredPackingWidth(double authority) const;
    void armViewportSettleFreeze();
    bool shouldIgnoreSettledWidthChange(double from, double to) const;

    // What the grid reports: its measured width, its left edge in the window, a new detail content
    // width; it appeared, or its section became the current one (each with late retries).
    void probeSized(double width);
    void probeWindowMinX(double x) { liveWidthSession.windowMinX = x; }
    void detailContentWidthChanged(double width);
    void appeared();
    void sectionChanged();
    // The soft-resize gate ended (also wired to the gate's notification).
    void softResizeEnded();

    // View state (widths in points, stamps in seconds of scheduler uptime).
    double settledViewportWidth = 0;
    double liveDisplayWidth = 0;
    std::optional<double> pendingViewportWidth;
    bool layoutResizePreviewOnly = false;
    double viewportApplyCooldownUntilUptime = 0;
    double freezeLiveMorphMetricsUntilUptime = 0;
    std::optional<double> heldLiveHorizontalPadding;
    BrowseGridLiveWidthSession liveWidthSession;

private:
    class ChangeNotice;
    double uptime() const;
    QWidget* window(bool titledFallback) const;
    void setSettled(double width);
    void activateLater(const QString& reason, double delaySeconds, std::optional<QString> thenReason,
                       double thenDelaySeconds);
    void log(const char* event, const std::function<QString()>& detail) const;

    RoundGridViewportHost& m_host;
    QString m_logPrefix;
    Scheduler& m_scheduler;
    Environment m_environment;
    int m_noticeDepth = 0;
    quint64 m_tileSizeGeneration = 0;
};

} // namespace kavro
