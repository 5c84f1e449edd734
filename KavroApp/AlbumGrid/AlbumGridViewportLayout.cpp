/*
 * Turns raw viewport sizes into an album layout in stages: a reading is quantised and checked
 * against what the window says, then ignored, held back, sent to the live resize paths or applied,
 * and an applied width rebuilds columns and tiles and tells the host. Two uptime stamps, a freeze
 * and a cooldown, decide when a width must wait; a held width is measured again later. Delayed
 * work carries a generation number and a weak pointer, so a newer request or the destruction of
 * the layout turns an older task into a no-op. Widths of 100 or less mostly count as not yet
 * known.
 */
#include "KavroApp/AlbumGrid/AlbumGridViewportLayout.h"

#include <cmath>
#include <utility>
#include <QApplication>
#include <QSplitter>
#include <QProcessEnvironment>

#include "KavroApp/AlbumGrid/AlbumGridCell.h"
#include "KavroApp/AlbumGrid/AlbumGridLiveResizePaths.h"
#include "KavroApp/AlbumGrid/AlbumGridScrollAnchor.h"
#include "KavroApp/Browse/BrowseGridLiveWidthSession.h"
#include "KavroApp/Browse/BrowseKeepAliveContainer.h"
#include "KavroApp/Browse/BrowseViewportSoftResizeGate.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/LiveDebugGridEvents.h"
#include "LibraryCore/Browse/AlbumGridViewportResizePolicy.h"
#include "LibraryCore/Support/KavroPerf.h"
#include "LibraryCore/Support/Scheduler.h"

namespace kavro {

namespace Policy = AlbumGridViewportResizePolicy;

namespace {

// Stands in for the viewport width while that is 100 or less, so metrics can be computed before a
// real measurement has arrived.
constexpr double kFallbackLayoutWidth = 580;

double settledQuantize(double w) { return AlbumGridMetrics::quantizedViewportWidth(w); }
// Live widths round on a step of their own, so one reading can give different results during a
// drag and after it. Compare only widths that went through the same rounding.
double liveQuantize(double w) { return Policy::quantizeWidth(w, Policy::liveWindowQuantizationStep()); }

using AlbumGridLiveDebug::logNamed;

std::optional<double> simulatedWidth()
{
    // Set before start-up or not at all: read once, not on every width the grid applies (copying
    // the whole environment showed in a first layout's stacks).
    static const std::optional<double> width = AlbumGridMetrics::simulatedViewportWidth(QProcessEnvironment::systemEnvironment());
    return width;
}

// The column count a width gives, asked of every measured frame to tell noise from a change: the
// environment's limits are read once (a read of them costs more than the rest of the sample).
qint64 columnsFor(double width, double preferredTileSize)
{
    static const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    static const double maxLayoutWidth = AlbumGridMetrics::effectiveMaxLayoutWidth(environment);
    static const qint64 maxColumnCount = AlbumGridMetrics::effectiveMaxColumnCount(environment);
    // Without a simulated width the width serves as its own reference. The result is compared with
    // layout.columnCount to tell whether a small change of width matters.
    return AlbumGridMetrics::compute({.availableWidth = width,
                                      .preferredTileSize = preferredTileSize,
                                      .maxLayoutWidth = maxLayoutWidth,
                                      .maxColumnCount = maxColumnCount,
                                      .layoutReferenceWidth = simulatedWidth().value_or(width)})
        .columnCount;
}

} // namespace

// Fills in only the hooks the caller left empty. gridWindowMinX and viewportSize get no default,
// and without viewportSize a held width is not measured again.
AlbumGridViewportLayout::AlbumGridViewportLayout(AlbumGridLayoutHost& host, Scheduler& scheduler, Environment environment)
    : m_host(host), m_scheduler(scheduler), m_environment(std::move(environment))
{
    if (!m_environment.authoritySample)
        m_environment.authoritySample = [this](double fallback) {
            return windowAuthoritySample(fallback, viewportWidth, 0, false);
        };
    if (!m_environment.hostWindowFrameWidth)
        m_environment.hostWindowFrameWidth = [] {
            // No window gives 0, which handleMeasuredViewport takes as unknown, since it wants
            // more than 100 before it compares window widths.
            QWidget* window = BrowseGridLiveWidthSession::hostWindow();
            return window ? double(window->frameGeometry().width()) : 0.0;
        };
    if (!m_environment.sidebarColumnWidth)
        m_environment.sidebarColumnWidth = [] {
            return BrowseSidebarColumn::width(BrowseGridLiveWidthSession::hostWindow());
        };
    if (!m_environment.hostWindow)
        m_environment.hostWindow = [] { return BrowseGridLiveWidthSession::hostWindow(); };
    // Made last, so the environment the paths can reach through this layout already has its
    // defaults.
    m_live = std::make_unique<AlbumGridLiveResizePaths>(*this, host, scheduler);
}

AlbumGridViewportLayout::~AlbumGridViewportLayout() { *m_alive = false; }

// Both hold stamps are compared with this monotonic clock, so a change of the system time neither
// shortens nor extends a hold.
double AlbumGridViewportLayout::uptime() const { return m_scheduler.clock().monotonicSeconds(); }

double AlbumGridViewportLayout::simulatedOrBase(double base) const { return simulatedWidth().value_or(base); }

// Collects the widths that AlbumGridViewportWidthAuthority::resolve weighs. The container is asked
// first, then the window's splitter; with neither, pane and visible width stay at the measured
// value m.
AlbumGridViewportWidthAuthority::Sample AlbumGridViewportLayout::windowAuthoritySample(
    double m, double viewportWidth, double detailContentWidth, bool sidebarCollapsed, QWidget* ownWindow)
{
    AlbumGridViewportWidthAuthority::Sample sample{.paneWidth = m, .visibleDetailWidth = m};
    BrowseKeepAliveContainer* container = BrowseKeepAliveContainer::activeInstance();
    if (container && ownWindow && container->window() != ownWindow)
        container = nullptr;
    // The order is the caller's window, the container's, then the active one, with the browse host
    // window as the last resort. It can still end up null, which gives a content width of 0 below.
    QWidget* window = ownWindow ? ownWindow : container ? container->window() : QApplication::activeWindow();
    if (!window)
        window = BrowseGridLiveWidthSession::hostWindow();
    if (container) {
        sample.paneWidth = container->width();
        sample.visibleDetailWidth = container->visibleDetailWidth();
        const auto split = BrowseKeepAliveContainer::splitColumnWidths(container);
        sample.splitDetailWidth = split.detailWidth.value_or(0);
        sample.measuredSidebarWidth = split.sidebarWidth.value_or(0);
        // A detail width of 100 or less counts as not given, so the 0 passed by the callers here
        // lets the container's own value in.
        if (detailContentWidth <= 100)
            detailContentWidth = container->browseDetailContentWidth;
        sidebarCollapsed = container->browseSidebarCollapsed;
    } else if (QSplitter* split = BrowseSidebarColumn::find(window); split && split->count() >= 2 && split->isVisible()) {
        // No container: the window's own columns say where the detail band is, so a stale detail
        // width cannot stand in for it.
        const QList<int> widths = split->sizes();
        // value(0) yields 0 for a missing column, so a hidden sidebar and one of no width both end
        // as collapsed with a measured width of 0.
        const bool sidebarShown = split->widget(0)->isVisible() && widths.value(0) > 0;
        sample.measuredSidebarWidth = sidebarShown ? widths.value(0) : 0;
        sample.splitDetailWidth = widths.value(1);
        if (!sidebarShown)
            sidebarCollapsed = true;
    }
    sample.windowContentWidth = window ? window->width() : 0;
    // The first candidate above 100 wins. With a detail width of 0, m at 60 and a viewport of 880,
    // the sample takes 880; if none passes, the field keeps its default.
    for (double candidate : {detailContentWidth, m, viewportWidth}) {
        if (candidate > 100) {
            sample.staleDetailWidth = candidate;
            break;
        }
    }
    sample.sidebarCollapsed = sidebarCollapsed;
    return sample;
}

// Returns the width to lay out for, or nullopt for a reading of zero or less. The reading q stands
// unless it is wider than the window can hold or, outside a live resize, differs from the
// authority a by more than 8.
std::optional<double> AlbumGridViewportLayout::trustedViewportWidth(double measured)
{
    if (measured <= 0)
        return std::nullopt;
    const bool live = BrowseWindowLiveResizeGate::isActive();
    const auto quantize = live ? liveQuantize : settledQuantize;
    const double q = quantize(measured);
    const auto sample = m_environment.authoritySample(q);
    const double a = quantize(AlbumGridViewportWidthAuthority::resolve(sample));
    // A grid cannot be wider than its window: with 800 of content and q at 1200, 808 < 1200 and
    // the authority is returned. A content width of 100 or less says nothing, so the test is
    // skipped.
    if (sample.windowContentWidth > 100 && sample.windowContentWidth + 8 < q) {
        logNamed("viewport.ignoreBogus", [&] { return LiveDebugEvents::viewportIgnoreBogus(q, sample.windowContentWidth, a); });
        return a;
    }
    // With q at 1000 and a at 980 the authority wins; at 992 the reading stays. In a live resize q
    // is kept, however far the authority is from it.
    if (a > 100 && std::abs(q - a) > 8 && !live) {
        logNamed("viewport.preferAuthority", [&] {
            return LiveDebugEvents::viewportPreferAuthority(q, a, sample.visibleDetailWidth, sample.paneWidth, sample.splitDetailWidth);
        });
        return a;
    }
    return q;
}

// Entry point for each viewport size, the ones measureAgainAt takes included. It sorts a reading
// into first width, live window resize, divider move or ordinary change, and passes it on.
void AlbumGridViewportLayout::handleMeasuredViewport(double width, double height)
{
    const bool immediate = viewportWidth == 0;
    // The height stands still while either gate is active. It is stored before the width is
    // checked, so a refused width does not lose it.
    if (!BrowseViewportSoftResizeGate::isActive() && !BrowseWindowLiveResizeGate::isActive()) {
        const double h = Policy::quantizeWidth(height, 8);
        if (std::abs(h - gridViewportHeight) > 0.5)
            gridViewportHeight = h;
    }
    const auto trusted = trustedViewportWidth(width);
    if (!trusted)
        return;
    // Returns before the probe widths are stored, so the first reading after a drag is compared
    // with the window and sidebar from before it.
    if (BrowseWindowLiveResizeGate::isActive()) {
        m_live->remorphLiveWindowFromHostFrame(*trusted);
        return;
    }
    const double windowWidth = m_environment.hostWindowFrameWidth();
    const std::optional<double> sidebar = m_environment.sidebarColumnWidth();
    const double previousWindow = lastProbeWindowWidth;
    const std::optional<double> previousSidebar = lastProbeSidebarWidth;
    // Stored only after the previous values were copied, as the split test below needs both. From
    // here on a sidebar change counts as seen, even if its width ends up held back.
    lastProbeWindowWidth = windowWidth;
    lastProbeSidebarWidth = sidebar;
    // A divider move held back still counts as one while the window keeps its width.
    const bool heldSplitMove = std::exchange(m_heldSplitMove, false);
    // This reading replaces one still waiting to be taken. The held flag was fetched first, so the
    // divider move that reading stood for is not lost.
    ++m_measureAgainGeneration;
    // A divider move changes the sidebar while the window stays: 1400 both times and a sidebar
    // going from 220 to 260 is one. If the window went to 1500 as well, it is a window resize.
    const bool sameWindow = windowWidth > 100 && std::abs(windowWidth - previousWindow) < 0.5;
    const bool splitMove = sameWindow
        && (heldSplitMove || (sidebar && previousSidebar && std::abs(*sidebar - *previousSidebar) > 0.5));
    // measureAgainAt reads this flag if the calls below hold the width back. It is cleared after
    // them so that a hold asked for from elsewhere does not pass as a divider move.
    m_measuringSplitMove = splitMove;
    if (immediate)
        scheduleViewportWidthUpdate(*trusted, true);
    else if (splitMove && viewportWidth > 100 && m_host.ownsWindowResizeFlush())
        m_live->applySplitColumnViewportWidth(*trusted);
    else
        scheduleViewportWidthUpdate(*trusted, viewportWidth == 0);
    m_measuringSplitMove = false;
}

void AlbumGridViewportLayout::measureAgainAt(double untilUptime)
{
    if (!m_environment.viewportSize)
        return;
    // Remembers the move across the wait. If the sidebar went from 220 to 260 in the held reading,
    // the next one compares 260 with 260 and could not tell by itself.
    m_heldSplitMove = m_heldSplitMove || m_measuringSplitMove;
    const quint64 generation = ++m_measureAgainGeneration;
    std::weak_ptr<bool> alive = m_alive;
    // The extra millisecond lands the task just past the hold, whose tests are uptime() < until. A
    // hold to 12.5 asked for at 12.3 waits 0.201 seconds; one already over waits 0.001.
    m_scheduler.post(
        [this, alive, generation] {
            // The pointer is tested first because reading the generation goes through this, which
            // is gone once the weak pointer has expired.
            if (alive.expired() || generation != m_measureAgainGeneration)
                return;
            const QSizeF size = m_environment.viewportSize();
            logNamed("viewport.measureAgain", [&] { return LiveDebugEvents::viewportWidthAndSettled(size.width(), viewportWidth); });
            handleMeasuredViewport(size.width(), size.height());
        },
        std::max(untilUptime - uptime(), 0.0) + 0.001);
}

// Decides whether a trusted width is noise, must wait, starts a freeze or applies now.
// viewportWidth changes only through applyViewportWidth or the live paths; the other exits adjust
// just the pending and display widths.
void AlbumGridViewportLayout::scheduleViewportWidthUpdate(double x, bool immediate)
{
    if (x <= 0)
        return;
    const double vw = viewportWidth;
    const bool owns = m_host.ownsWindowResizeFlush();
    // A grid that does not own the resize flush still takes its very first width, or it would have
    // no layout at all.
    if (!owns && !(immediate && vw == 0))
        return;
    if (!immediate) {
        // Measurement noise that would flip the width to a neighbouring quantum.
        // A reading that would change the column count is no noise: the count is the width's.
        if (vw > 100 && std::abs(x - vw) <= 8 && std::abs(settledQuantize(x) - vw) > 0.5
            && columnsFor(settledQuantize(x), layoutTileSize) == layout.columnCount) {
            logNamed("viewport.ignoreSoftRound", [&] { return LiveDebugEvents::viewportIgnoreSoftRound(x, settledQuantize(x), vw); });
            pendingViewportWidth = vw;
            liveDisplayWidth = vw;
            return;
        }
        const double g = settledQuantize(x);
        if (std::abs(g - vw) <= 0.5) {
            pendingViewportWidth = vw;
            return;
        }
        // Tile metrics are frozen just after a live resize, so the width on display stays and the
        // viewport is measured again when the freeze ends.
        if (uptime() < freezeLiveMorphMetricsUntilUptime) {
            pendingViewportWidth = liveDisplayWidth > 100 ? liveDisplayWidth : vw;
            liveDisplayWidth = pendingViewportWidth.value_or(vw);
            layoutResizePreviewOnly = false;
            logNamed("viewport.postLiveHold", [&] { return LiveDebugEvents::viewportPostLiveHold(g, vw); });
            measureAgainAt(freezeLiveMorphMetricsUntilUptime);
            return;
        }
        const AlbumGridMetrics candidate = AlbumGridMetrics::compute(
            {.availableWidth = g, .preferredTileSize = layoutTileSize, .layoutReferenceWidth = simulatedOrBase(g)});
        // Small steps add up, since vw stays put while they are ignored. With columns and tile
        // unchanged, quantised widths going from 800 to 810 are only noted, but a next one of 818
        // is 18 away from 800 and counts.
        const bool significant = candidate.columnCount != layout.columnCount
            || std::abs(candidate.tileSize - layout.tileSize) > 0.05 || std::abs(g - vw) > 16;
        if (!significant) {
            pendingViewportWidth = g;
            liveDisplayWidth = g;
            return;
        }
        // The cooldown holds back changes of up to 24: from 800, a width of 820 waits for its end,
        // while 830 ends the cooldown at once and goes on.
        if (uptime() < viewportApplyCooldownUntilUptime) {
            pendingViewportWidth = vw;
            liveDisplayWidth = vw;
            if (std::abs(g - vw) <= 24) {
                logNamed("viewport.cooldown", [&] { return LiveDebugEvents::viewportCooldown(g, vw); });
                measureAgainAt(viewportApplyCooldownUntilUptime);
                return;
            }
            viewportApplyCooldownUntilUptime = 0;
        }
        pendingViewportWidth = g;
        liveDisplayWidth = g;
        layoutResizePreviewOnly = true;
        // Makes a debounced update that still carries an older generation stale.
        ++m_resizeGeneration;
        if (BrowseWindowLiveResizeGate::isActive()) {
            m_live->applyLiveWindowViewportWidth(m_live->clampedLiveViewportWidth(g, true));
            return;
        }
        const double g2 = m_live->clampedLiveViewportWidth(g, false);
        // Read before the call below, which can begin a freeze. Only a freeze that was not yet
        // running tells the host that a resize begins, so later widths do not replace its reading
        // anchor.
        const bool freezing = BrowseViewportSoftResizeGate::isActive();
        if (BrowseViewportSoftResizeGate::noteViewportActivity(g2, vw, 180)) {
            // As a drag does: the tile read before the freeze moves the rows is the one its end keeps.
            if (!freezing && m_host.ownsWindowResizeFlush())
                m_host.liveResizeBegins();
            pendingViewportWidth = g2;
            liveDisplayWidth = g2;
            m_live->scheduleLiveGeometryCommit(g2);
            logNamed("viewport.freeze", [&] { return LiveDebugEvents::viewportFreeze(g2, vw, true); });
        } else if (QWidget* host = m_environment.hostWindow ? m_environment.hostWindow() : nullptr;
                   host && std::abs(g2 - vw) > 48 && g2 <= host->width() + 8) {
            // A jump the soft gate takes for a mid-layout reading (a maximise, a restore): the grid's
            // own window is that wide, so the width is real and applies now.
            ++m_resizeGeneration;
            // A commit left from an earlier frozen width could otherwise land after this jump. The
            // branch needs more than 48 of change and a width the window can hold: from 800 to
            // 1400 in a window of 1600 applies directly.
            m_live->cancelLiveGeometryCommit();
            layoutResizePreviewOnly = false;
            applyViewportWidth(g2, false, false, false);
        } else {
            // Refused: pending and display widths go back to the one in force, so nothing is drawn
            // for a width that was not accepted.
            pendingViewportWidth = vw;
            liveDisplayWidth = vw;
            layoutResizePreviewOnly = false;
            if (!m_host.browseArtworkDisabled())
                requestArtworkSharpen();
            logNamed("viewport.freeze", [&] { return LiveDebugEvents::viewportFreeze(g2, vw, false); });
            // Refused while small changes are muted after a freeze: the width is real, so it is
            // measured again once they are not.
            if (const double muted = BrowseViewportSoftResizeGate::suppressNoteUntilUptime(); muted > uptime())
                measureAgainAt(muted);
        }
        return;
    }
    // The immediate path drops pending work and skips the noise, significance and cooldown tests.
    ++m_resizeGeneration;
    m_live->cancelLiveGeometryCommit();
    layoutResizePreviewOnly = false;
    // applyViewportWidth can still hold this back during a metrics freeze. For a first width
    // viewportWidth then stays 0, so the repeated measurement comes in as immediate again.
    applyViewportWidth(settledQuantize(x), false, false, false);
}

// Makes a width the one in force and rebuilds the layout from it. forceLayout passes both the
// freeze and the unchanged test; a live commit passes only the freeze.
void AlbumGridViewportLayout::applyViewportWidth(double w, bool forceLayout, bool isLiveResizeCommit,
                                                 bool usesLiveWindowQuantization)
{
    if (w <= 0)
        return;
    const double vw = viewportWidth;
    const double f = (isLiveResizeCommit || usesLiveWindowQuantization) ? liveQuantize(w) : settledQuantize(w);
    if (!forceLayout && !isLiveResizeCommit && uptime() < freezeLiveMorphMetricsUntilUptime) {
        liveDisplayWidth = vw;
        pendingViewportWidth = vw;
        measureAgainAt(freezeLiveMorphMetricsUntilUptime);
        return;
    }
    const double base = vw > 100 ? vw : kFallbackLayoutWidth;
    const double reference = simulatedOrBase(base);
    // A live commit keeps the column count it finds, so the candidate differs in tile size and
    // padding rather than in columns.
    std::optional<qint64> hold;
    if (isLiveResizeCommit && layout.columnCount >= 1)
        hold = layout.columnCount;
    const AlbumGridMetrics candidate = AlbumGridMetrics::compute(
        {.availableWidth = base, .preferredTileSize = layoutTileSize, .layoutReferenceWidth = reference, .holdingColumnCount = hold});
    // The candidate comes from the width in force, not from w; the test of f against vw covers the
    // new width. It thereby also catches a layout that is out of step for another reason, such as
    // a layoutTileSize stored during a freeze.
    const bool unchanged = !forceLayout && candidate.columnCount == layout.columnCount
        && std::abs(candidate.tileSize - layout.tileSize) <= 0.05
        && std::abs(candidate.horizontalPadding - layout.horizontalPadding) <= 0.5
        && std::abs(candidate.layoutWidth - layout.layoutWidth) <= 0.5 && std::abs(f - vw) <= 0.5
        && std::abs(reference - layoutReferenceWidth) <= 0.5;
    if (unchanged) {
        liveDisplayWidth = f;
        return;
    }
    // With tile geometry frozen, a live commit moves only the pending and display widths;
    // viewportWidth and the layout stay as they were.
    if (isLiveResizeCommit && !forceLayout && Policy::liveWindowFreezesTileGeometry()) {
        pendingViewportWidth = f;
        liveDisplayWidth = f;
        logNamed("viewport.liveSkipTileMorph",
                 [&] { return LiveDebugEvents::viewportLiveSkipTileMorph(f, viewportWidth, layout.columnCount, layout.tileSize); });
        return;
    }
    // Must be set before the rebuild, which takes its width from this member and not from a
    // parameter.
    viewportWidth = f;
    layoutReferenceWidth = reference;
    liveDisplayWidth = f;
    const AlbumGridMetrics old = layout;
    // While the host suppresses rebuilds the new width is still recorded, but the layout stays the
    // old one.
    if (!m_host.suppressesLayoutRebuildDuringDrill() && viewportWidth > 0)
        rebuildLayoutIfNeeded(forceLayout, true, isLiveResizeCommit);

    // The anchor is told of changes only in a freeze: true when the column count changed, false
    // when just the tile size did.
    const bool frozen = AlbumGridScrollAnchor::freezeActive();
    // Outside a freeze the grid keeps the album at its top as it takes the new metrics.
    if (old.columnCount > 0 && layout.columnCount != old.columnCount) {
        if (layout.columnCount >= 1 && frozen)
            AlbumGridScrollAnchor::noteMetricsChangedDuringFreeze(layout, true);
    } else if (frozen && std::abs(layout.tileSize - old.tileSize) > 0.05) {
        AlbumGridScrollAnchor::noteMetricsChangedDuringFreeze(layout, false);
    }
    if (!isLiveResizeCommit)
        scheduleViewportSharpenAfterResize();
}

// Computes the layout for the current viewportWidth and layoutTileSize, and hands it to the host
// if it differs. Forced calls and live commits go through the metrics freeze; others leave the
// layout alone until it is over.
void AlbumGridViewportLayout::rebuildLayoutIfNeeded(bool force, bool isViewportDriven, bool isLiveResizeCommit)
{
    KavroPerf::measure(u"albumGrid.rebuildLayout", [&] {
        if (!force && !isLiveResizeCommit && uptime() < freezeLiveMorphMetricsUntilUptime) {
            logNamed("layout.freezeSettle", [&] { return LiveDebugEvents::layoutFreezeSettle(layout.tileSize, layout.columnCount, layout.horizontalPadding); });
            return;
        }
        const AlbumGridMetrics current = layout;
        const double base = viewportWidth > 100 ? viewportWidth : kFallbackLayoutWidth;
        std::optional<qint64> hold;
        if (isLiveResizeCommit && current.columnCount >= 1)
            hold = current.columnCount;
        const AlbumGridMetrics next = AlbumGridMetrics::compute(
            {.availableWidth = base, .preferredTileSize = layoutTileSize, .layoutReferenceWidth = base, .holdingColumnCount = hold});
        const bool sameColumns = current.columnCount == next.columnCount;
        const bool tileChanged = std::abs(current.tileSize - next.tileSize) > 0.05;
        // Only a slider change of the tile at an unchanged column count animates; resizes never do.
        animatesTileGeometryOnLayout = !isViewportDriven && !force && current.columnCount >= 1 && sameColumns && tileChanged;
        // Columns and tile size alone decide here; a change in padding only is not taken unless
        // forced. The animation flag was set before this return, so a rebuild that changes nothing
        // clears what an earlier slider step left.
        if (!force && sameColumns && !tileChanged)
            return;
        // Replaced before the host is called, because liveLayoutCommitted in the grid view reads
        // the new metrics from this member.
        layout = next;
        // The short route for a live commit: rows are indexed again only if the column count
        // changed, and the model is not told. An expanded album takes the full route even then.
        if (isLiveResizeCommit && !m_host.hasExpandedAlbum()) {
            if (!sameColumns)
                m_host.syncAlbumRowIndices();
            m_host.liveLayoutCommitted();
        } else {
            m_host.syncAlbumRowIndices();
            albumRowIndicesDirty = false;
            m_host.noteAlbumGridLayout(next, viewportWidth, layoutReferenceWidth > 0 ? layoutReferenceWidth : viewportWidth,
                                       layoutTileSize, m_host.displayedAlbumCount());
        }
        const auto sim = simulatedWidth();
        logNamed("layout.rebuild", [&] { return QStringLiteral("viewport=%1%2 layout=%3 cols=%4 tile=%5 pad=%6 force=%7")
                                  .arg(qint64(viewportWidth))
                                  .arg(sim ? QStringLiteral(" sim=%1").arg(qint64(*sim)) : QString())
                                  .arg(qint64(next.layoutWidth))
                                  .arg(next.columnCount)
                                  .arg(qint64(next.tileSize))
                                  .arg(qint64(next.horizontalPadding))
                                  .arg(force ? u"true" : u"false"); });
        if (!isLiveResizeCommit && m_host.isMainAlbumsGrid())
            m_host.markContentReady(QStringLiteral("albums=%1 cols=%2 tile=%3")
                                        .arg(m_host.displayedAlbumCount())
                                        .arg(next.columnCount)
                                        .arg(qint64(next.tileSize)));
    });
}

// Debounces the tile-size slider: each call restarts a wait of 48 ms. Steps at 0, 30 and 60 ms
// give one rebuild, at about 108 ms, with the last size.
void AlbumGridViewportLayout::scheduleLayoutTileSize(double size)
{
    layoutResizePreviewOnly = true;
    // The tiles' new shadow is blurred on a worker while the step waits to lay out: a step that
    // changes the column count made it in its paint.
    if (viewportWidth > 0) {
        // The same inputs as rebuildLayoutIfNeeded uses for a slider step, so the shadow is made
        // for the tile size the step will get if the viewport keeps its width.
        const double base = viewportWidth > 100 ? viewportWidth : kFallbackLayoutWidth;
        AlbumGridCell::prepareShadowOnWorker(
            AlbumGridMetrics::compute({.availableWidth = base, .preferredTileSize = size, .layoutReferenceWidth = base}).tileSize);
    }
    const quint64 generation = ++m_tileSizeGeneration;
    std::weak_ptr<bool> alive = m_alive;
    m_scheduler.post(
        [this, alive, generation, size] {
            if (alive.expired() || generation != m_tileSizeGeneration)
                return;
            // Stored only now, so a width applied during the wait still uses the old size. It is
            // kept even when a drill or a freeze stops the rebuild, and a later rebuild picks it
            // up.
            layoutTileSize = size;
            if (viewportWidth > 0 && !m_host.suppressesLayoutRebuildDuringDrill()) {
                if (uptime() < freezeLiveMorphMetricsUntilUptime)
                    logNamed("layout.freezeSettle", [&] { return LiveDebugEvents::layoutFreezeSettle(layout.tileSize, layout.columnCount, layout.horizontalPadding); });
                else
                    rebuildLayoutIfNeeded(false, false, false);
            }
            // A step that was replaced returns earlier, so the preview flag stays up until the
            // last one has run.
            layoutResizePreviewOnly = false;
            requestArtworkSharpen();
        },
        0.048);
}

// Each applied width restarts the 0.12 second wait, so a run of them asks for sharp artwork once.
// The counter is separate from the resize one: cancelling a resize does not cancel the sharpening.
void AlbumGridViewportLayout::scheduleViewportSharpenAfterResize()
{
    const quint64 generation = ++m_sharpenGeneration;
    std::weak_ptr<bool> alive = m_alive;
    m_scheduler.post(
        [this, alive, generation] {
            if (!alive.expired() && generation == m_sharpenGeneration)
                requestArtworkSharpen();
        },
        0.12);
}

void AlbumGridViewportLayout::requestArtworkSharpen()
{
    // Raised before the host is told, so a host that reads the token in its callback sees the new
    // value.
    ++browseArtworkSharpenToken;
    m_host.browseArtworkSharpenRequested();
}

} // namespace kavro
