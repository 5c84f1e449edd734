/*
 * Keeps an album grid's width in step with its window during a resize and settles it afterwards.
 * Gate signals drive it: each window frame is turned into a detail width, clamped, quantized and
 * applied live, and the end of a drag posts a flush that measures again and either adopts the live
 * layout or commits a new width. The paths share the layout's pending, displayed and committed
 * widths, plus uptimes until which changes are held back. Posted callbacks carry generation
 * numbers, so raising a counter is how older work is dropped. Most entry points do nothing unless
 * the host owns the window resize flush.
 */
#include "KavroApp/AlbumGrid/AlbumGridLiveResizePaths.h"

#include <algorithm>
#include <cmath>
#include <QLayout>
#include <QWidget>

#include "KavroApp/AlbumGrid/AlbumGridScrollAnchor.h"
#include "KavroApp/AlbumGrid/AlbumGridViewportLayout.h"
#include "KavroApp/Browse/BrowseKeepAliveContainer.h"
#include "KavroApp/Browse/BrowseViewportSoftResizeGate.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/LiveDebugGridEvents.h"
#include "LibraryCore/Browse/AlbumGridViewportResizePolicy.h"
#include "LibraryCore/Support/Scheduler.h"

namespace kavro {

namespace Policy = AlbumGridViewportResizePolicy;
namespace Authority = AlbumGridViewportWidthAuthority;

namespace {

// Frames are compared with the last accepted frame, not the previous one, so slow movement still
// adds up: from 1000, a frame of 1001 is skipped and 1002 passes.
constexpr double kFrameUnchangedWithin = 1.5;
constexpr double kApplyThreshold = 0.5;
constexpr double kCommitPauseSeconds = 0.012;
constexpr double kEndFlushDelaySeconds = 0.032;
constexpr double kLateFlushDelaySeconds = 0.15;
constexpr double kEndHoldSeconds = 0.55;
constexpr double kSettleHoldSeconds = 0.2;
constexpr double kSettleCooldownSeconds = 0.35;
constexpr double kFreezeLeadingInset = 28;
// A grid whose left edge is nearer the window's edge than this is taken to have no sidebar beside
// it.
constexpr double kSidebarEdgeZeroBelow = 8;
// A sidebar no wider than this is not subtracted from the window's width.
constexpr double kPlausibleSidebar = 50;
// Widths up to this value count as not measured, and the code turns to another source or gives up.
constexpr double kMeasured = 100;

double liveQuantize(double w) { return Policy::quantizeWidth(w, Policy::liveWindowQuantizationStep()); }
double settledQuantize(double w) { return AlbumGridMetrics::quantizedViewportWidth(w); }

using AlbumGridLiveDebug::logNamed;

} // namespace

AlbumGridLiveResizePaths::AlbumGridLiveResizePaths(AlbumGridViewportLayout& layout, AlbumGridLayoutHost& host,
                                                   Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_layout(layout), m_host(host), m_scheduler(scheduler)
{
    auto& gate = BrowseWindowLiveResizeGate::notifier();
    connect(&gate, &BrowseWindowLiveResizeGateNotifier::started, this, &AlbumGridLiveResizePaths::liveResizeStarted);
    connect(&gate, &BrowseWindowLiveResizeGateNotifier::frameResized, this, [this](QWidget* window) {
        if (BrowseWindowLiveResizeGate::isActive() && m_host.ownsWindowResizeFlush())
            remorphLiveWindowFromHostFrame(0, window);
    });
    connect(&gate, &BrowseWindowLiveResizeGateNotifier::ended, this, &AlbumGridLiveResizePaths::liveResizeEnded);
    connect(&BrowseViewportSoftResizeGate::notifier(), &BrowseViewportSoftResizeGateNotifier::ended, this,
            &AlbumGridLiveResizePaths::softResizeEnded);
}

AlbumGridLiveResizePaths::~AlbumGridLiveResizePaths() = default;

// Gives 0 without a window, which callers treat as unmeasured. During a drag the larger of two
// readings wins, so a width() that trails the frame does not hold the grid back: width 1200, frame
// 1300 and chrome 16 give 1284.
double AlbumGridLiveResizePaths::windowContentWidth(const QWidget* window)
{
    if (!window)
        return 0;
    double width = window->width();
    // The chrome is known only while a drag runs; outside one the frame would count the decorations.
    if (BrowseWindowLiveResizeGate::isActive())
        width = std::max(width, window->frameGeometry().width() - BrowseWindowLiveResizeGate::windowChromeWidth());
    return std::max(width, 0.0);
}

double AlbumGridLiveResizePaths::uptime() const { return m_scheduler.clock().monotonicSeconds(); }

QWidget* AlbumGridLiveResizePaths::hostWindow() const
{
    const auto& find = m_layout.environment().hostWindow;
    return find ? find() : nullptr;
}

// The window's authority sample, with the sidebar read from the root splitter when the sample has
// none: a collapsed sidebar is then known as such instead of being taken for the 230 pt default.
Authority::Sample AlbumGridLiveResizePaths::sample(double measuredFallback) const
{
    Authority::Sample s = m_layout.environment().authoritySample(measuredFallback);
    if (s.measuredSidebarWidth <= 0 && m_layout.environment().sidebarColumnWidth) {
        if (const std::optional<double> sidebar = m_layout.environment().sidebarColumnWidth()) {
            // An empty optional leaves the sample alone; only an actual reading of 0 or less marks
            // the sidebar as collapsed.
            s.measuredSidebarWidth = *sidebar;
            if (*sidebar <= 0)
                s.sidebarCollapsed = true;
        }
    }
    return s;
}

// Captures the window and sidebar as they stand at the start of a drag. The preview flag and any
// debounced width are cleared first, so that an update scheduled earlier does not land in the
// middle of the drag.
void AlbumGridLiveResizePaths::liveResizeStarted(QWidget* notified)
{
    if (!m_host.ownsWindowResizeFlush())
        return;
    m_host.liveResizeBegins();
    m_layout.layoutResizePreviewOnly = false;
    m_layout.cancelViewportResizeDebounce();
    QWidget* window = notified ? notified : hostWindow();
    liveResizeStartWindowSize = window ? QSizeF(window->frameGeometry().size()) : QSizeF();
    liveRemorphLastFrameWidth = window ? window->frameGeometry().width() : 0;

    // The sidebar at the start: the grid's left edge in the window, else the window less the last
    // trusted detail width.
    liveResizeStartSidebarWidth.reset();
    const double content = windowContentWidth(window);
    const std::optional<double> minX = m_layout.environment().gridWindowMinX ? m_layout.environment().gridWindowMinX()
                                                                             : std::nullopt;
    // With content 1280, a left edge of 230 is a sidebar of 230, and an edge of 5 counts as 0. An
    // edge missing, negative or within 100 of the right side is refused, and the last detail width
    // is tried instead.
    if (minX && *minX >= 0 && *minX < content - 100) {
        liveResizeStartSidebarWidth = *minX < kSidebarEdgeZeroBelow ? 0 : *minX;
    } else {
        const double stale = sample(0).staleDetailWidth;
        // The extra 1 lets a detail width rounded up past the window through: content 1280 less
        // 1281 is -1, which becomes 0 below. If this test fails too, the start width stays empty
        // and remorphing samples the sidebar for each frame.
        if (content > kMeasured && stale > kMeasured && stale <= content + 1) {
            const double sidebar = content - stale;
            liveResizeStartSidebarWidth = sidebar < kSidebarEdgeZeroBelow ? 0 : sidebar;
        }
    }

    // The anchor has to be taken while the layout still has its geometry from before the drag,
    // ahead of any live width.
    AlbumGridScrollAnchor::beginLiveResizeFreeze(
        m_layout.layout, kFreezeLeadingInset, m_host.usesYearSectionLayout(), m_host.displayedAlbumCount(),
        [this](qint64 index) { return m_host.albumKeyAtIndex(index); });
    // No polls after the start: the window's own resize events are the frame notifications here.
    remorphLiveWindowFromHostFrame(0, window);

    {
        // This block changes no layout state; it works out a leading inset for the log. With a
        // sidebar of 230, a container whose left edge is at 206 or beyond already sits beside it,
        // so g becomes 0 and nothing is logged.
        const Authority::Sample s = sample(0);
        double g = s.sidebarCollapsed ? 0 : s.measuredSidebarWidth;
        if (g > kPlausibleSidebar) {
            if (BrowseKeepAliveContainer* container = BrowseKeepAliveContainer::activeInstance();
                container && container->window() != container) {
                if (container->mapTo(container->window(), QPoint()).x() >= g - 24)
                    g = 0;
            } else {
                g = Authority::overlaySidebarLeadingInset(s);
            }
            if (g > kPlausibleSidebar)
                logNamed("viewport.ghostOverlayLeading", [&] { return LiveDebugEvents::viewportGhostOverlayLeading(g); });
        }
    }
}

// Turns the window's present width into a live grid width. m replaces the content width when the
// window gives none; the calls in this class pass 0, so without a measurable window nothing is
// applied.
void AlbumGridLiveResizePaths::remorphLiveWindowFromHostFrame(double m, QWidget* host)
{
    QWidget* window = host ? host : hostWindow();
    const double fw = window ? window->frameGeometry().width() : 0;
    // Stops frames that change only the height. A last width of 0 switches the test off.
    if (liveRemorphLastFrameWidth > 0 && std::abs(fw - liveRemorphLastFrameWidth) < kFrameUnchangedWithin)
        return;
    const double content = windowContentWidth(window);
    const double a = content > kMeasured ? content : m;
    if (a <= kMeasured)
        return;
    double sidebar = 0;
    // The sidebar noted at the start of the drag is preferred to a new sample, so the detail width
    // follows the window and not readings taken while the layout is moving.
    if (liveResizeStartSidebarWidth) {
        sidebar = *liveResizeStartSidebarWidth;
    } else {
        Authority::Sample s = sample(a);
        s.windowContentWidth = a;
        sidebar = Authority::occupiedSidebarWidthDuringLiveWindow(s);
    }
    // Content 1280 with a sidebar of 230 leaves 1050; with a sidebar of 40 the full 1280 is used.
    const double detail = sidebar > kPlausibleSidebar ? std::max(a - sidebar, 0.0) : a;
    if (detail <= kMeasured)
        return;
    const double w = clampedLiveViewportWidth(detail, true);
    // The comparison is with the width on display, which can be ahead of the committed one; the
    // committed width serves until a live width exists.
    const double current = m_layout.liveDisplayWidth > 1 ? m_layout.liveDisplayWidth : m_layout.viewportWidth;
    liveRemorphLastFrameWidth = fw;
    if (std::abs(w - current) > kApplyThreshold)
        applyLiveWindowViewportWidth(w);
}

// Limits a proposed width to what the window can hold. The live branch only cuts and rounds: with
// content 1280 and an occupied sidebar of 230, 1100 becomes 1050 before rounding to the live step.
// The other branch passes through the policy's clamp with the resolved authority width, and rounds
// to the settled step.
double AlbumGridLiveResizePaths::clampedLiveViewportWidth(double x, bool liveWindow)
{
    Authority::Sample s = sample(x);
    double wc = s.windowContentWidth;
    QWidget* window = hostWindow();
    if (liveWindow) {
        if (const double content = windowContentWidth(window); content > kMeasured)
            wc = content;
        // With no usable content width there is nothing to cut against, so x is only rounded.
        if (wc > kMeasured) {
            s.windowContentWidth = wc;
            const double sidebar = Authority::occupiedSidebarWidthDuringLiveWindow(s);
            x = std::min(x, wc);
            if (sidebar > kPlausibleSidebar)
                x = std::min(x, std::max(wc - sidebar, 0.0));
        }
        return liveQuantize(std::max(x, 0.0));
    }
    if (window && window->width() > kMeasured)
        wc = window->width();
    s.windowContentWidth = wc;
    const double a = Authority::resolve(s);
    const double sidebar = Authority::occupiedSidebarWidth(s);
    return settledQuantize(Policy::clampLiveWidth(x, a, wc, sidebar, false));
}

// Applies one live width at once. A grid that does not own the flush is still let through while
// its committed width is 0, so it can receive a first width.
void AlbumGridLiveResizePaths::applyLiveWindowViewportWidth(double x)
{
    if (!m_host.ownsWindowResizeFlush() && m_layout.viewportWidth > 0)
        return;
    const double b = clampedLiveViewportWidth(x, true);
    // These are set before the early return below, so a later flush starts from the newest live
    // width even when the difference was too small to commit.
    m_layout.pendingViewportWidth = b;
    m_layout.liveDisplayWidth = b;
    m_layout.layoutResizePreviewOnly = true;
    if (std::abs(b - m_layout.viewportWidth) <= kApplyThreshold)
        return;
    logNamed("viewport.liveImmediate", [&] { return LiveDebugEvents::viewportWidthAndSettled(b, m_layout.viewportWidth); });
    m_layout.applyViewportWidth(b, false, true, false);
    const AlbumGridMetrics& now = m_layout.layout;
    ++AlbumGridLiveMorphProbe::liveImmediateCount;
    // Read after the width is applied, so the probe holds the resulting layout; b stands in while
    // the layout's own width is 100 or less.
    AlbumGridLiveMorphProbe::lastLiveViewportWidth = now.layoutWidth > kMeasured ? now.layoutWidth : b;
    AlbumGridLiveMorphProbe::lastLiveColumnCount = now.columnCount;
    AlbumGridLiveMorphProbe::lastLiveTileSize = now.tileSize;
}

// Takes a width from the split column. During the hold after a resize it is passed to the layout's
// scheduled update; otherwise it is applied here, after the debounce and the commit loop are
// stopped so that neither can put an older width back.
void AlbumGridLiveResizePaths::applySplitColumnViewportWidth(double x)
{
    if (uptime() < m_layout.freezeLiveMorphMetricsUntilUptime) {
        m_layout.scheduleViewportWidthUpdate(x, false);
        return;
    }
    const double q = liveQuantize(x);
    m_layout.cancelViewportResizeDebounce();
    cancelLiveGeometryCommit();
    m_layout.layoutResizePreviewOnly = false;
    m_layout.pendingViewportWidth = q;
    m_layout.liveDisplayWidth = q;
    if (std::abs(q - m_layout.viewportWidth) > kApplyThreshold) {
        logNamed("viewport.splitImmediate", [&] { return LiveDebugEvents::viewportWidthAndSettled(q, m_layout.viewportWidth); });
        m_layout.applyViewportWidth(q, false, false, true);
    }
}

// Merges a burst of widths into one loop: each call replaces the pending width, but only the first
// one posts a step.
void AlbumGridLiveResizePaths::scheduleLiveGeometryCommit(double x)
{
    m_layout.pendingViewportWidth = x;
    m_layout.liveDisplayWidth = x;
    if (m_commitLoopRunning)
        return; // the running loop reads the newest pending width
    m_commitLoopRunning = true;
    // The step remembers this number and does nothing once cancelLiveGeometryCommit() or a newer
    // loop has raised it.
    const quint64 generation = ++m_commitGeneration;
    m_scheduler.post([this, generation, x] { commitLoopStep(generation, x); }, 0, this);
}

// Applies the newest pending width and posts itself again. The loop ends when the clamped width is
// within 0.5 of the committed one, when applying it moves nothing, or when the generation has
// changed. The fallback is used only if the pending width has been cleared.
void AlbumGridLiveResizePaths::commitLoopStep(quint64 generation, double fallback)
{
    if (generation != m_commitGeneration)
        return;
    const double target = m_layout.pendingViewportWidth.value_or(fallback);
    const double w = clampedLiveViewportWidth(target, BrowseWindowLiveResizeGate::isActive());
    m_layout.pendingViewportWidth = w;
    const double before = m_layout.viewportWidth;
    if (std::abs(w - before) <= kApplyThreshold) {
        m_commitLoopRunning = false;
        return;
    }
    logNamed("viewport.liveGeometry", [&] { return LiveDebugEvents::viewportWidthAndSettled(w, before); });
    m_layout.applyViewportWidth(w, false, true, false);
    // A commit that could not move the width (tile geometry frozen) would only repeat itself.
    if (generation != m_commitGeneration || m_layout.viewportWidth == before) {
        // If the generation changed while the width was being applied, the flag may already belong
        // to a newer loop and must be left alone.
        if (generation == m_commitGeneration)
            m_commitLoopRunning = false;
        return;
    }
    // A window drag gets its next step without a pause; outside one the steps are 12 ms apart.
    const double pause = BrowseWindowLiveResizeGate::isActive() ? 0 : kCommitPauseSeconds;
    m_scheduler.post([this, generation, fallback] { commitLoopStep(generation, fallback); }, pause, this);
}

// The new generation disarms steps already posted, and clearing the flag lets the next schedule
// call start a loop straight away.
void AlbumGridLiveResizePaths::cancelLiveGeometryCommit()
{
    ++m_commitGeneration;
    m_commitLoopRunning = false;
}

// Closes a drag without measuring yet: it stops the commit loop, holds further changes for 0.55 s
// and posts the flush 32 ms later.
void AlbumGridLiveResizePaths::liveResizeEnded()
{
    if (!m_host.ownsWindowResizeFlush())
        return;
    cancelLiveGeometryCommit();
    liveResizeStartWindowSize = QSizeF();
    liveRemorphLastFrameWidth = 0;
    // Read before the freeze can be ended, so the posted flush can tell this drag's freeze from
    // that of a later drag.
    const quint64 session = AlbumGridScrollAnchor::freezeSession();
    // Tells the next flush that the rows may already stand at the live width, so it can adopt them
    // instead of committing again.
    adoptLiveGeometryOnNextFlush = true;
    const bool freezesTiles = Policy::liveWindowFreezesTileGeometry();
    if (!freezesTiles)
        AlbumGridScrollAnchor::endLiveResizeFreeze(m_layout.layout, session);
    m_layout.freezeLiveMorphMetricsUntilUptime = uptime() + kEndHoldSeconds;
    m_layout.viewportApplyCooldownUntilUptime = uptime() + kEndHoldSeconds;
    // Empty when the freeze was already ended above. A flush without a session also skips itself
    // if another drag is running by then.
    const std::optional<quint64> ending = freezesTiles ? std::optional(session) : std::nullopt;
    m_scheduler.post([this, ending] { flushViewportWidthAfterLiveResize(ending); }, kEndFlushDelaySeconds, this);
}

// Several soft resizes ending in quick succession lead to one flush, because only the newest
// generation passes. If a window drag has begun in the meantime the flush is left to the end of
// that drag.
void AlbumGridLiveResizePaths::softResizeEnded()
{
    if (!m_host.ownsWindowResizeFlush())
        return;
    cancelLiveGeometryCommit();
    const quint64 generation = ++m_endGeneration;
    m_scheduler.post(
        [this, generation] {
            if (generation != m_endGeneration || BrowseWindowLiveResizeGate::isActive())
                return;
            flushViewportWidthAfterLiveResize(std::nullopt);
        },
        kEndFlushDelaySeconds, this);
}

// Carries no freeze session, so during a window drag the flush turns the call away.
void AlbumGridLiveResizePaths::contentSectionChanged()
{
    if (m_host.ownsWindowResizeFlush())
        flushViewportWidthAfterLiveResize(std::nullopt);
}

// Frames are ignored while the host does not own the flush, so a grid that appears in the middle
// of a drag catches up here.
void AlbumGridLiveResizePaths::cameOnScreen()
{
    if (!BrowseWindowLiveResizeGate::isActive() || !m_host.ownsWindowResizeFlush())
        return;
    liveRemorphLastFrameWidth = 0; // so the unchanged-frame test cannot skip
    remorphLiveWindowFromHostFrame(0, nullptr);
}

// Prefers the newest request, then the width on display, then the committed one. The last is
// returned unchecked and may be 100 or less, which settleMeasure() answers by using the authority
// width.
double AlbumGridLiveResizePaths::flushStartWidth() const
{
    if (m_layout.pendingViewportWidth && *m_layout.pendingViewportWidth > kMeasured)
        return *m_layout.pendingViewportWidth;
    if (m_layout.liveDisplayWidth > kMeasured)
        return m_layout.liveDisplayWidth;
    return m_layout.viewportWidth;
}

// Clamps the starting width t against a new sample and returns both, so the caller can log what
// the decision was based on.
AlbumGridLiveResizePaths::SettleMeasure AlbumGridLiveResizePaths::settleMeasure(double t)
{
    Authority::Sample s = sample(t);
    if (QWidget* window = hostWindow(); window && window->width() > kMeasured)
        s.windowContentWidth = window->width();
    const double a = Authority::resolve(s);
    const double sidebar = Authority::occupiedSidebarWidth(s);
    const bool measured = s.windowContentWidth > kMeasured || s.visibleDetailWidth > kMeasured
        || s.paneWidth > kMeasured || s.splitDetailWidth > kMeasured;
    // With no source measured there are no real bounds to clamp to, so a usable t is returned
    // unchanged.
    if (!measured && t > kMeasured)
        return {s, t};
    // The last argument is true when t is at most 8 short of the resolved width: for 1050, 1045
    // qualifies and 1000 does not.
    return {s, Policy::clampLiveWidth(t > kMeasured ? t : a, a, s.windowContentWidth, sidebar, t > kMeasured && t + 8 >= a)};
}

// Settles the grid after a resize. Older scheduled work is cancelled before measuring, the width
// is then adopted or committed, and only after that is the scroll freeze ended, so the anchor
// settles on final geometry.
void AlbumGridLiveResizePaths::flushViewportWidthAfterLiveResize(std::optional<quint64> endingFreezeSession)
{
    if (!m_host.ownsWindowResizeFlush())
        return;
    if (BrowseWindowLiveResizeGate::isActive() && !endingFreezeSession) {
        logNamed("viewport.flush.skip", [] { return LiveDebugEvents::viewportFlushSkip(); });
        return;
    }
    m_layout.cancelViewportResizeDebounce();
    cancelLiveGeometryCommit();
    // Runs any outstanding layout pass now, so the widths sampled below belong to the window's
    // present size.
    if (QWidget* window = hostWindow(); window && window->layout())
        window->layout()->activate();

    const double t = flushStartWidth();
    const SettleMeasure measure = settleMeasure(t);
    const double e = liveQuantize(measure.width);
    m_layout.pendingViewportWidth = e;
    const bool within = std::abs(e - m_layout.viewportWidth) <= Policy::liveWindowQuantizationStep();
    // Copied because the flag is cleared below; it counts for a single flush, and the copy is
    // still needed to choose the last steps.
    const bool adoptsLive = adoptLiveGeometryOnNextFlush;
    logNamed("viewport.flush", [&] {
        QWidget* window = hostWindow();
        const Authority::Sample& s = measure.sample;
        return LiveDebugEvents::viewportFlush({.width = e,
                                               .settled = m_layout.viewportWidth,
                                               .keep = within,
                                               .adoptLiveOnly = adoptsLive,
                                               .pane = s.paneWidth,
                                               .visible = s.visibleDetailWidth,
                                               .split = s.splitDetailWidth,
                                               .sidebar = s.measuredSidebarWidth,
                                               .window = window ? double(window->frameGeometry().width()) : 0.0,
                                               .content = s.windowContentWidth,
                                               .detail = s.staleDetailWidth,
                                               .pending = t,
                                               .raw = measure.width});
    });
    adoptLiveGeometryOnNextFlush = false;
    // The live commits laid the rows out at the live width, unless the hold after an earlier drag
    // kept every frame of this one from them: then the width measured now is committed.
    const bool adopts = within || (adoptsLive && Policy::liveWindowFreezesTileGeometry());
    // Adopting passes on the measured width before live rounding, while committing works from the
    // rounded pending width set above.
    if (adopts)
        adoptLiveViewportAsSettled(measure.width);
    else
        commitPendingViewportWidthFromSettle(true, true);

    // Ends only the freeze this flush was posted for. A drag begun since then has another session
    // number, and its freeze stays.
    if (endingFreezeSession && AlbumGridScrollAnchor::freezeActive()
        && AlbumGridScrollAnchor::freezeSession() == *endingFreezeSession) {
        // The tiles kept their geometry through the drag: the freeze settles on the committed one.
        AlbumGridScrollAnchor::noteMetricsChangedDuringFreeze(m_layout.layout, false);
        AlbumGridScrollAnchor::endLiveResizeFreeze(m_layout.layout, endingFreezeSession);
    }
    if (adoptsLive && adopts)
        m_layout.cancelViewportResizeDebounce();
    else
        scheduleLateFlush();
    // Told last, so the host sees the width and freeze as this flush leaves them.
    m_host.liveResizeSettled();
}

void AlbumGridLiveResizePaths::scheduleLateFlush()
{
    // The number comes from the layout's own debounce, so the callback gives up once the layout no
    // longer regards it as current.
    const quint64 generation = m_layout.cancelViewportResizeDebounce();
    m_scheduler.post(
        [this, generation] {
            if (!m_layout.isCurrentViewportResizeDebounce(generation))
                return;
            if (BrowseWindowLiveResizeGate::isActive() || uptime() < m_layout.freezeLiveMorphMetricsUntilUptime)
                return;
            if (QWidget* window = hostWindow(); window && window->layout())
                window->layout()->activate();
            const double t = flushStartWidth();
            const SettleMeasure measure = settleMeasure(t);
            const double e = liveQuantize(measure.width);
            if (std::abs(e - m_layout.viewportWidth) <= Policy::liveWindowQuantizationStep())
                return;
            m_layout.pendingViewportWidth = e;
            logNamed("viewport.lateFlush", [&] {
                const Authority::Sample& s = measure.sample;
                return LiveDebugEvents::viewportLateFlush(e, m_layout.viewportWidth, s.paneWidth, s.visibleDetailWidth,
                                                          s.windowContentWidth, t);
            });
            commitPendingViewportWidthFromSettle(true, true);
        },
        kLateFlushDelaySeconds, this);
}

// Makes the pending width the settled one. With live quantization, a width within one step of the
// committed one goes to adoptLiveViewportAsSettled(), which lays the rows out again only if the
// column count differs. Without a pending width, the committed one is used.
void AlbumGridLiveResizePaths::commitPendingViewportWidthFromSettle(bool forceLayout, bool usesLiveWindowQuantization)
{
    cancelLiveGeometryCommit();
    const double w = m_layout.pendingViewportWidth.value_or(m_layout.viewportWidth);
    double d = 0;
    if (usesLiveWindowQuantization) {
        d = liveQuantize(clampedLiveViewportWidth(w, true));
        m_layout.liveDisplayWidth = d;
        if (std::abs(d - m_layout.viewportWidth) <= Policy::liveWindowQuantizationStep()) {
            adoptLiveViewportAsSettled(d);
            return;
        }
    } else {
        d = clampedLiveViewportWidth(w, false);
        // A clamp result of 0 means no usable width, so the display returns to the committed width
        // and nothing is applied below.
        m_layout.liveDisplayWidth = d > 0 ? settledQuantize(d) : m_layout.viewportWidth;
    }
    m_layout.layoutResizePreviewOnly = false;
    // Set before the width is applied, so the hold is already in force during that layout pass.
    m_layout.freezeLiveMorphMetricsUntilUptime = uptime() + kSettleHoldSeconds;
    if (d > 0)
        m_layout.applyViewportWidth(d, forceLayout, false, usesLiveWindowQuantization);
    if (!m_host.browseArtworkDisabled())
        m_layout.requestArtworkSharpen();
    // Comes after the width is applied, so the indices are rebuilt once, from the final rows.
    if (m_layout.albumRowIndicesDirty) {
        m_host.syncAlbumRowIndices();
        m_layout.albumRowIndicesDirty = false;
    }
    m_layout.viewportApplyCooldownUntilUptime = uptime() + kSettleCooldownSeconds;
    sharpenWhenTheHoldEnds();
}

// Tiles keep to previews while a width moves and through the hold after it settles; nothing else
// tells them when the hold is over.
void AlbumGridLiveResizePaths::sharpenWhenTheHoldEnds()
{
    if (m_host.browseArtworkDisabled())
        return;
    // Each settle replaces the previous request, so only the newest callback can ask for
    // sharpening.
    const quint64 generation = ++m_sharpenGeneration;
    // The extra millisecond puts the callback just past the hold: 0.2 s left gives a wait of 0.201
    // s. The callback checks the time again because the hold may have been extended meanwhile.
    const double wait = std::max(m_layout.freezeLiveMorphMetricsUntilUptime - uptime(), 0.0) + 0.001;
    m_scheduler.post(
        [this, generation] {
            if (generation == m_sharpenGeneration && uptime() >= m_layout.freezeLiveMorphMetricsUntilUptime)
                m_layout.requestArtworkSharpen();
        },
        wait, this);
}

void AlbumGridLiveResizePaths::adoptLiveViewportAsSettled(std::optional<double> measured)
{
    // A drag holds its column count while it moves, and its last commit may be a step short of the
    // width measured now; settled, the count is the one the present width gives, not one the widths
    // before left (1280 wide kept 6 columns come down from wider, 5 from narrower). The grid puts
    // the tile being read back in its place as the rows change.
    double present = measured && *measured > kMeasured ? *measured : m_layout.viewportWidth;
    // A live width rounds to its step and can stand a point wider than the rows' viewport.
    if (const auto& size = m_layout.environment().viewportSize)
        if (const double shown = size().width(); shown > kMeasured)
            present = std::min(present, shown);
    // Uses the settled step, not the live one, so the column test and the width applied below
    // share one value.
    present = settledQuantize(present);
    // Computes the metrics only to compare column counts: six columns on display against five
    // computed lays the rows out again, while six against six leaves them alone.
    if (present > kMeasured && m_layout.layout.columnCount >= 1
        && AlbumGridMetrics::compute({.availableWidth = present, .preferredTileSize = m_layout.layoutTileSize,
                                      .layoutReferenceWidth = present})
                   .columnCount
            != m_layout.layout.columnCount) {
        logNamed("viewport.adoptLive.reflow",
                 [&] { return LiveDebugEvents::viewportWidthAndSettled(present, m_layout.viewportWidth); });
        m_layout.applyViewportWidth(present, true, false, false);
    }
    // Read after the possible reflow, which may have moved it. Setting the pending and displayed
    // widths to it makes a later flush start from the committed width.
    const double vw = m_layout.viewportWidth;
    m_layout.pendingViewportWidth = vw;
    m_layout.liveDisplayWidth = vw;
    m_layout.layoutResizePreviewOnly = false;
    m_layout.freezeLiveMorphMetricsUntilUptime = uptime() + kSettleHoldSeconds;
    if (m_layout.albumRowIndicesDirty) {
        m_host.syncAlbumRowIndices();
        m_layout.albumRowIndicesDirty = false;
    }
    // Only the main albums grid reports its layout; a reference width that is not set is replaced
    // by the committed width.
    if (m_host.isMainAlbumsGrid())
        m_host.noteAlbumGridLayout(m_layout.layout, vw,
                                   m_layout.layoutReferenceWidth > 0 ? m_layout.layoutReferenceWidth : vw,
                                   m_layout.layoutTileSize, m_host.displayedAlbumCount());
    m_layout.viewportApplyCooldownUntilUptime = uptime() + kSettleCooldownSeconds;
    sharpenWhenTheHoldEnds();
    logNamed("viewport.adoptLive", [&] {
        const AlbumGridMetrics& m = m_layout.layout;
        return LiveDebugEvents::viewportAdoptLive(vw, m.columnCount, m.tileSize, m.horizontalPadding, m_layout.layoutTileSize);
    });
}

} // namespace kavro
