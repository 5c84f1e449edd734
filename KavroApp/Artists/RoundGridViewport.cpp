/*
 * Decides which width a round grid packs to, by filtering measured widths through a chain of
 * plausibility, noise, freeze and cooldown checks before one becomes the settled width. Outside a
 * live window resize, samples are either committed at once or held as pending until the
 * soft-resize gate ends; during one, the width is derived from the window instead and the side
 * padding is held. The flush at the end reconciles the reached width with the window, releases the
 * padding and arms a short freeze. Public operations nest freely, because a depth-counted notice
 * tells the host about the net change once, when the outermost one returns.
 */
#include "KavroApp/Artists/RoundGridViewport.h"

#include <algorithm>
#include <cmath>
#include <QApplication>
#include <QLayout>
#include <QMainWindow>
#include <QWidget>

#include "KavroApp/AlbumGrid/BrowseDetailViewportWidth.h"
#include "KavroApp/Browse/BrowseGridLiveScrollPin.h"
#include "KavroApp/Browse/BrowseKeepAliveContainer.h"
#include "KavroApp/Browse/BrowseViewportSoftResizeGate.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Probes/BrowseTileSizeSliderChromeProbe.h"
#include "KavroApp/Model/LiveDebugGridEvents.h"
#include "LibraryCore/Browse/AlbumGridMetrics.h"
#include "LibraryCore/Browse/AlbumGridViewportResizePolicy.h"
#include "LibraryCore/Browse/AlbumGridViewportWidthAuthority.h"
#include "LibraryCore/Support/Scheduler.h"

namespace kavro {

namespace Policy = AlbumGridViewportResizePolicy;
namespace Authority = AlbumGridViewportWidthAuthority;

namespace {

// Comparisons against this floor are strict, so a width of exactly 100 still counts as unknown.
constexpr double kPlausible = 100;
constexpr double kAbsorb = 8;           // non-immediate samples this close to settled are noise
constexpr double kFreezeWindow = 16;    // ignored during the settle freeze
constexpr double kCooldownWindow = 24;  // trusted widths ignored during the cooldown
constexpr double kSplitChange = 8;
// Widths no more than half a point apart are treated as the same width, which avoids a re-pack for
// rounding differences.
constexpr double kEqual = 0.5;
constexpr double kTileTolerance = 0.05;
constexpr double kSettleFreezeSeconds = 0.35;
constexpr int kSoftSettleMilliseconds = 180;
// A width within this distance of the full window width is taken to span the window, sidebar
// included.
constexpr double kWindowMargin = 40;
constexpr double kAssumedSidebar = 230;
constexpr double kPreferMargin = 16;
constexpr double kUnknownQuantum = 8;
constexpr double kAppearLateSeconds = 0.032;
constexpr double kAppearLate2Seconds = 0.12;

double quantized(double w) { return AlbumGridMetrics::quantizedViewportWidth(w); }
double liveQuantum() { return Policy::liveWindowQuantizationStep(); }
bool liveResizing() { return BrowseWindowLiveResizeGate::isActive(); }

QWidget* defaultWindow(bool titledFallback)
{
    // A container that is its own window sits in no browse window, so the search goes on to the
    // active window.
    if (auto* container = BrowseKeepAliveContainer::activeInstance(); container && container->window() != container)
        return container->window();
    if (QWidget* key = QApplication::activeWindow())
        return key;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible())
            return w;
    if (titledFallback)
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && (w->windowFlags() & Qt::WindowTitleHint))
                return w;
    return nullptr;
}

// Works from the outside in: the window's layout, then the central widget's, then the container's
// children. Widths read afterwards come from a finished layout rather than from one still waiting
// for its event.
void forceLayout(QWidget* window)
{
    if (window) {
        if (QLayout* layout = window->layout())
            layout->activate();
        if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget()
                                                             && main->centralWidget()->layout())
            main->centralWidget()->layout()->activate();
    }
    if (auto* container = BrowseKeepAliveContainer::activeInstance(); container && !container->isHidden())
        container->layoutChildren();
}

} // namespace

// Tells the host once, when the outermost operation ends, if anything the packing reads has moved.
class RoundGridViewport::ChangeNotice {
public:
    // Takes a snapshot on entry. Nested operations take their own, but only the one that brings
    // the depth back to zero compares, so the comparison spans the whole outer call. A width that
    // goes from 800 to 840 and back to 800 inside it causes no callback.
    explicit ChangeNotice(RoundGridViewport& v)
        : m_v(v), m_settled(v.settledViewportWidth), m_pad(v.heldLiveHorizontalPadding), m_preview(v.layoutResizePreviewOnly)
    {
        ++m_v.m_noticeDepth;
    }
    ~ChangeNotice()
    {
        // The depth drops before the host is called, so an operation the host starts from
        // viewportChanged opens an outermost notice of its own and is reported too.
        if (--m_v.m_noticeDepth > 0)
            return;
        // The pending and live display widths are left out on purpose of the comparison:
        // currentLayout reads neither, so a change in them alone needs no re-pack.
        if (m_v.settledViewportWidth != m_settled || m_v.heldLiveHorizontalPadding != m_pad
            || m_v.layoutResizePreviewOnly != m_preview)
            m_v.m_host.viewportChanged();
    }
    ChangeNotice(const ChangeNotice&) = delete;
    ChangeNotice& operator=(const ChangeNotice&) = delete;

private:
    RoundGridViewport& m_v;
    double m_settled;
    std::optional<double> m_pad;
    bool m_preview;
};

RoundGridViewport::RoundGridViewport(RoundGridViewportHost& host, QString logPrefix, Scheduler& scheduler,
                                     Environment environment, QObject* parent)
    : QObject(parent), m_host(host), m_logPrefix(std::move(logPrefix)), m_scheduler(scheduler),
      m_environment(std::move(environment))
{
    // window() calls this function without testing it, and calling an empty std::function throws,
    // so a default is put in place here.
    if (!m_environment.window)
        m_environment.window = defaultWindow;
    connect(&BrowseWindowLiveResizeGate::notifier(), &BrowseWindowLiveResizeGateNotifier::ended, this,
            &RoundGridViewport::flushViewportWidthAfterLiveResize);
    connect(&BrowseViewportSoftResizeGate::notifier(), &BrowseViewportSoftResizeGateNotifier::ended, this,
            &RoundGridViewport::softResizeEnded);
}

double RoundGridViewport::uptime() const { return m_scheduler.clock().monotonicSeconds(); }

QWidget* RoundGridViewport::window(bool titledFallback) const { return m_environment.window(titledFallback); }

void RoundGridViewport::setSettled(double width) { settledViewportWidth = width; }

// The detail text is built only when live debugging is on, so callers can put a packing
// computation inside the callback at no cost otherwise.
void RoundGridViewport::log(const char* event, const std::function<QString()>& detail) const
{
    if (AlbumGridLiveDebug::isEnabled())
        AlbumGridLiveDebug::log(m_logPrefix + QLatin1String(event), [&] { return detail(); });
}

// Earlier posts are not withdrawn; they still run but find a newer generation and do nothing.
// Sizes 120, 130 and 140 sent within 48 ms get generations 1, 2 and 3, and only the third callback
// applies its size, 140.
void RoundGridViewport::scheduleLayoutTileSize(double size, std::function<void(double)> apply)
{
    const quint64 generation = ++m_tileSizeGeneration;
    m_scheduler.post(
        [this, generation, size, apply = std::move(apply)] {
            if (generation == m_tileSizeGeneration && apply)
                apply(size); // else a newer size came within the quiet time
        },
        kTileSizeDebounceSeconds, this);
}

// A settled width wins over the fallback and the environment, so the packing does not follow raw
// measurements once one is settled. Before that the width is estimated anew on each call and
// nothing is stored.
double RoundGridViewport::coalescedViewportWidth(double fallback) const
{
    if (settledViewportWidth > 0)
        return settledViewportWidth;
    const double env = m_host.browseDetailContentWidth();
    const double r = BrowseDetailViewportWidth::resolvedPackingWidth(fallback, env, m_host.browseSidebarCollapsed(), 0);
    if (r > kPlausible)
        return r;
    // Neither source gave a trusted width, so the better of the two raw ones is used in steps of
    // 8, which keeps an early packing from changing with every point.
    return Policy::quantizeWidth(env > kPlausible ? env : fallback, kUnknownQuantum);
}

RoundGridPacking RoundGridViewport::currentLayout(double fallback) const
{
    RoundGridPacking packing = m_host.pack(coalescedViewportWidth(fallback), m_host.layoutTileSize());
    if (liveResizing() && heldLiveHorizontalPadding)
        packing.horizontalPadding = *heldLiveHorizontalPadding;
    return packing;
}

// Samples that are not immediate pass the live-resize, noise and freeze checks first. Immediate
// ones skip these three but still face the plausibility, same-packing and cooldown checks. A
// sample that survives becomes pending, and is then settled now or by softResizeEnded.
void RoundGridViewport::scheduleViewportWidthUpdate(double x, bool immediate)
{
    // Written as a negation so that NaN is rejected along with zero and negative widths.
    if (!(x > 0))
        return;
    ChangeNotice notice(*this);
    const double settled = settledViewportWidth;
    // A covered grid takes only its first width, so it is packed when it is uncovered.
    if (!m_host.ownsNavigationChrome() && !(immediate && settled == 0))
        return;
    const double env = m_host.browseDetailContentWidth();
    // The sample is judged against the environment's width, or against the settled one when that
    // is unknown. With neither known there is nothing to compare with, and the check is skipped.
    const double d = env > kPlausible ? env : settled;
    if (d > kPlausible && Policy::isImplausibleViewportSample(x, d)) {
        log("reject", [&] { return LiveDebugEvents::roundViewportReject(m_host.logTitle(), x, d); });
        return;
    }
    if (!immediate) {
        // The measured width serves only as a trigger here; the live path works out its own width
        // from the window.
        if (liveResizing()) {
            applyLiveWindowViewport();
            return;
        }
        // With 800 settled, a sample of 806 is dropped. Pending goes back to 800 as well, because
        // softResizeEnded commits whatever is pending and would otherwise apply an older,
        // abandoned width.
        if (settled > kPlausible && std::abs(x - settled) <= kAbsorb) {
            pendingViewportWidth = settled;
            liveDisplayWidth = settled;
            return;
        }
        // Differences up to 8 were absorbed above, so this catches those above 8 and up to 16,
        // such as 812 against a settled 800, while the layout calms down after a resize.
        if (uptime() < freezeLiveMorphMetricsUntilUptime && settled > kPlausible
            && std::abs(x - settled) <= kFreezeWindow) {
            log("freezeSettle", [&] { return LiveDebugEvents::roundViewportFreezeSettle(m_host.logTitle(), x, settled); });
            return;
        }
    }
    const double m = BrowseDetailViewportWidth::trusted(x, env, m_host.browseSidebarCollapsed(), settled);
    // Checked for immediate samples too: if the trusted width gives the same columns and tile
    // size, settling it would only shift the side padding.
    if (settled > kPlausible && shouldIgnoreSettledWidthChange(settled, m)) {
        pendingViewportWidth = settled;
        liveDisplayWidth = settled;
        log("ignorePadOnly", [&] { return LiveDebugEvents::roundViewportIgnorePadOnly(m_host.logTitle(), m, settled, immediate); });
        return;
    }
    // With 800 settled, 820 is ignored during the cooldown. A width of 830 is more than 24 away,
    // so it counts as a real change, ends the cooldown early and goes on.
    if (uptime() < viewportApplyCooldownUntilUptime) {
        if (std::abs(m - settled) <= kCooldownWindow) {
            log("cooldown", [&] { return LiveDebugEvents::roundViewportCooldown(m_host.logTitle(), m, settled); });
            return;
        }
        viewportApplyCooldownUntilUptime = 0;
    }
    pendingViewportWidth = m;
    if (std::abs(liveDisplayWidth - m) > kEqual)
        liveDisplayWidth = m;
    if (immediate) {
        layoutResizePreviewOnly = false;
        if (std::abs(settled - m) > kEqual)
            setSettled(m);
        return;
    }
    // The settled width stays as it is while the gate is collecting, so the grid keeps its packing
    // and the new width waits in pendingViewportWidth.
    layoutResizePreviewOnly = true;
    if (liveResizing() || BrowseViewportSoftResizeGate::noteViewportActivity(m, settled, kSoftSettleMilliseconds))
        return;
    // The gate takes no small change for a second after a resize ended, so no soft-resize end would
    // ever commit this width: it applies now.
    layoutResizePreviewOnly = false;
    if (std::abs(settled - m) > kEqual)
        setSettled(m);
}

// Runs for each sample of a live window resize. Unlike the deferred path it moves the settled
// width itself, which is why columns change while the window is still being dragged.
void RoundGridViewport::applyLiveWindowViewport()
{
    ChangeNotice notice(*this);
    // The first step of a resize starts from the settled width, so a pending value left by an
    // earlier sample is not carried into it.
    if (!layoutResizePreviewOnly) {
        if (settledViewportWidth > kPlausible) {
            pendingViewportWidth = settledViewportWidth;
            liveDisplayWidth = settledViewportWidth;
        }
        layoutResizePreviewOnly = true;
    }
    QWidget* host = window(true);
    const std::optional<double> live = liveWidthSession.liveDetailWidth(
        settledViewportWidth,
        host ? std::optional(BrowseGridLiveWidthSession::windowWidths(host)) : std::nullopt);
    if (!live)
        return;
    const double tile = m_host.layoutTileSize();
    const double q = Policy::quantizeWidth(*live, liveQuantum());
    pendingViewportWidth = q;
    liveDisplayWidth = q;
    layoutResizePreviewOnly = true;
    // The padding stays where it was, so the rows do not slide sideways while columns come and go.
    if (!heldLiveHorizontalPadding && settledViewportWidth > kPlausible)
        heldLiveHorizontalPadding = m_host.pack(settledViewportWidth, tile).horizontalPadding;
    // The quantized width often stays on the same step between two samples; nothing needs to be
    // packed again then.
    if (std::abs(q - settledViewportWidth) <= kEqual)
        return;
    setSettled(q);
    const RoundGridPacking packing = m_host.pack(q, tile);
    // Reached with no padding held only when no plausible width was settled before, so the first
    // live packing supplies the padding to hold.
    if (!heldLiveHorizontalPadding)
        heldLiveHorizontalPadding = packing.horizontalPadding;
    log("liveImmediate", [&] {
        return LiveDebugEvents::roundViewportLiveImmediate(m_host.logTitle(), q, packing.columnCount, packing.tileSize,
                                                           heldLiveHorizontalPadding);
    });
}

// A sidebar divider moved while the window kept its size. The change is deliberate, so it passes
// none of the noise, freeze or cooldown checks and is committed at once.
void RoundGridViewport::applySplitColumnViewport(double x)
{
    ChangeNotice notice(*this);
    const double q = Policy::quantizeWidth(x, liveQuantum());
    layoutResizePreviewOnly = false;
    pendingViewportWidth = q;
    liveDisplayWidth = q;
    if (std::abs(q - settledViewportWidth) <= kEqual)
        return;
    if (!m_host.logTitle())
        log("splitImmediate", [&] { return LiveDebugEvents::roundViewportSplitImmediate(q, settledViewportWidth); });
    // The host re-packs when the notice goes out of scope, so the scroll pin hears of the change
    // before the rows move.
    BrowseGridLiveScrollPin::noteSplitColumnChange();
    setSettled(q);
}

// Ends a live resize: it picks the width the resize reached, checks it against what the window
// measures, settles the result and releases the held padding.
void RoundGridViewport::flushViewportWidthAfterLiveResize()
{
    // The next live resize captures its sidebar afresh, even when this grid is covered now.
    liveWidthSession.resetCapture();
    if (!m_host.ownsNavigationChrome())
        return;
    ChangeNotice notice(*this);
    QWidget* host = window(true);
    // Must come before the width reads below, which would otherwise see the layout from before the
    // last resize step.
    forceLayout(host);

    const double env = m_host.browseDetailContentWidth();
    const bool collapsed = m_host.browseSidebarCollapsed();
    const double settled = settledViewportWidth;
    double t = settled;
    // The width the resize was heading for is preferred: pending first, then the one last
    // displayed, then the environment's, and the settled width if none of them is plausible.
    if (pendingViewportWidth && *pendingViewportWidth > kPlausible)
        t = *pendingViewportWidth;
    else if (liveDisplayWidth > kPlausible)
        t = liveDisplayWidth;
    else if (env > kPlausible)
        t = env;

    Authority::Sample s = BrowseDetailViewportWidth::sample(t, env, collapsed, settled);
    if (host && host->width() > kPlausible)
        s.windowContentWidth = host->width();
    // Without a plausible measured detail width, the reached width stands in for it, so that the
    // resolution below has something to work with.
    if (t > kPlausible && s.visibleDetailWidth <= kPlausible)
        s.visibleDetailWidth = t;
    const double resolved = Authority::resolve(s);
    const double sidebar = Authority::occupiedSidebarWidth(s);
    const double content = s.windowContentWidth;

    // Whether the width the resize reached is trusted over what the window measures now.
    double candidate = t;
    bool trust = false;
    if (t <= kPlausible) {
        candidate = resolved;
    } else if (content > kPlausible && sidebar > 50) {
        const double room = content - sidebar;
        // The reached width must not fall more than 8 below the resolved one, nor exceed the room
        // beside the sidebar by more than 16. With a content width of 1200 and a sidebar of 230
        // the room is 970, so 960 against a resolved 955 is trusted. A room of 100 or less sets no
        // limit.
        trust = resolved <= t + 8 && (room < 0 || room <= kPlausible || t <= room + kPreferMargin);
    } else if (content > kPlausible) {
        // An occupied sidebar width of 50 or less is treated as no sidebar, so the whole content
        // width is the limit.
        trust = resolved <= t + 8 && t <= content + kPreferMargin;
    } else {
        // With no window width, the two widths check each other: a reached 900 is trusted for a
        // resolved width from 884 to 908, or when the resolved one is implausible.
        trust = resolved <= t + 8 && (resolved <= kPlausible || t <= resolved + kPreferMargin);
    }
    const double width = Policy::clampLiveWidth(candidate, resolved, content, sidebar, trust);
    const double m = Policy::quantizeWidth(width, liveQuantum());

    pendingViewportWidth = m;
    liveDisplayWidth = m;
    // Within one live quantum the live layout already is the final one: nothing reflows.
    const bool keep = liveQuantum() >= std::abs(m - settled);
    if (!keep && std::abs(m - settled) > kEqual)
        setSettled(m);
    layoutResizePreviewOnly = false;
    // Layout passes after the resize can still report slightly different widths; the freeze keeps
    // them from moving the grid again.
    armViewportSettleFreeze();
    // Dropping a held padding counts as a change for the notice, so the host re-packs with the
    // regular padding even if the settled width was kept.
    heldLiveHorizontalPadding.reset();

    const RoundGridPacking packing =
        m_host.pack(settledViewportWidth > 0 ? settledViewportWidth : m, m_host.layoutTileSize());
    BrowseTileSizeSliderChromeProbe::noteSettleTile(packing.tileSize, m_host.layoutTileSize(),
                                                    m_host.logTitle() ? m_host.logTitle()->toLower() : QStringLiteral("artists"));
    log("flush", [&] {
        const bool auth = s.windowContentWidth > kPlausible || s.visibleDetailWidth > kPlausible || s.paneWidth > kPlausible
            || s.splitDetailWidth > kPlausible;
        return LiveDebugEvents::roundViewportFlush(m_host.logTitle(), {.width = m,
                                                                       .settled = settledViewportWidth,
                                                                       .keep = keep,
                                                                       .columns = packing.columnCount,
                                                                       .tile = packing.tileSize,
                                                                       .pending = t,
                                                                       .resolved = resolved,
                                                                       .sidebar = sidebar,
                                                                       .content = content,
                                                                       .detail = env,
                                                                       .authoritative = auth});
    });
}

// Used when a grid comes into view, where no resize event may arrive to supply a width. It gathers
// the known widths, lets preferredPackingWidth choose, and settles the result directly.
void RoundGridViewport::activateViewportFromAuthority(const QString& reason)
{
    if (!m_host.ownsNavigationChrome())
        return;
    ChangeNotice notice(*this);
    const double settled = settledViewportWidth;
    const double base = BrowseDetailViewportWidth::resolvedPackingWidth(
        std::max(liveDisplayWidth, settled), m_host.browseDetailContentWidth(), m_host.browseSidebarCollapsed(), settled);
    const double width = preferredPackingWidth(base);
    // No source is laid out yet; the settled width is left alone and a later retry can look again.
    if (width <= kPlausible)
        return;
    // The reason text steers behaviour as well as logging: retries are recognised by the word
    // "late" in it, so renaming a reason can change which widths are accepted.
    const bool late = reason.contains(u"late");
    const double delta = std::abs(width - settled);
    if (settled > kPlausible) {
        // A retry corrects a first look that was clearly off. Differences of up to 16 are left
        // alone, so the grid does not twitch just after it was shown.
        if ((late || uptime() < freezeLiveMorphMetricsUntilUptime) && delta <= kFreezeWindow)
            return;
        if (shouldIgnoreSettledWidthChange(settled, width)) {
            log("ignorePadOnly", [&] {
                return LiveDebugEvents::roundViewportIgnorePadOnlyActivation(m_host.logTitle(), reason, width, settled);
            });
            return;
        }
    }
    pendingViewportWidth = width;
    liveDisplayWidth = width;
    layoutResizePreviewOnly = false;
    if (delta > kEqual)
        setSettled(width);
    log("activate", [&] {
        const RoundGridPacking packing = m_host.pack(width, m_host.layoutTileSize());
        return LiveDebugEvents::roundViewportActivate(m_host.logTitle(), reason, width, packing.columnCount, packing.tileSize,
                                                      m_host.browseDetailContentWidth());
    });
    // Moving from 800 to 806 arms nothing, while a first activation from 0 always does, since its
    // difference is the whole width.
    if (delta > kSplitChange)
        armViewportSettleFreeze();
}

// Quantizes each plausible source, counts the others as 0 and returns the largest. Since the
// current width is one of the sources, the result is not below its quantized value; narrower
// widths come in through the resize and divider paths.
double RoundGridViewport::preferredPackingWidth(double x) const
{
    const bool collapsed = m_host.browseSidebarCollapsed();
    // The titled fallback is not wanted here. With no window found, c is 0 and both checks against
    // the window width are skipped.
    QWidget* host = window(false);
    const double c = host ? host->width() : 0;
    const double env = m_host.browseDetailContentWidth();
    double d = env > kPlausible ? quantized(env) : 0;
    // An environment width spanning almost the whole window still counts the sidebar in.
    if (c > kPlausible && d > c - kWindowMargin)
        d = quantized(collapsed ? c : std::max(c - kAssumedSidebar, 0.0));
    const double liveOrSettled = std::max(liveDisplayWidth, settledViewportWidth);
    const double lq = liveOrSettled > kPlausible ? quantized(liveOrSettled) : 0;
    const double aq = x > kPlausible ? quantized(x) : 0;
    double v = 0;
    if (auto* container = BrowseKeepAliveContainer::activeInstance()) {
        const double o = std::max(container->visibleDetailWidth(), double(container->width()));
        // A container almost as wide as the window while the sidebar is shown cannot be measuring
        // the detail column alone, so its width is dropped. In a window of 1200 that starts at
        // 1160.
        const bool spansWindow = c > kPlausible && o >= c - kWindowMargin && !collapsed;
        v = (o <= kPlausible || spansWindow) ? 0 : quantized(o);
    }
    const double result = std::max({aq, d, lq, v});
    if (result > kPlausible && aq > kPlausible && result > aq + kPreferMargin)
        log("preferDetail", [&] { return LiveDebugEvents::roundViewportPreferDetail(m_host.logTitle(), aq, d, lq, v, c); });
    return result;
}

// Both stamps run equally long but guard different things: the freeze drops small deferred samples
// and activations, while the cooldown also holds back immediate samples and can be ended early by
// a large change.
void RoundGridViewport::armViewportSettleFreeze()
{
    freezeLiveMorphMetricsUntilUptime = uptime() + kSettleFreezeSeconds;
    viewportApplyCooldownUntilUptime = uptime() + kSettleFreezeSeconds;
}

// Packs both widths and compares the results. Five columns at 150.00 and at 150.04 count as the
// same grid, while 150.10 does not. Implausible or practically equal widths return false, as does
// a running live resize, so the caller's other rules decide.
bool RoundGridViewport::shouldIgnoreSettledWidthChange(double a, double b) const
{
    if (!(a > kPlausible && b > kPlausible && std::abs(b - a) > kEqual) || liveResizing())
        return false;
    const double tile = m_host.layoutTileSize();
    const RoundGridPacking from = m_host.pack(a, tile);
    const RoundGridPacking to = m_host.pack(b, tile);
    return from.columnCount == to.columnCount && std::abs(from.tileSize - to.tileSize) <= kTileTolerance;
}

void RoundGridViewport::probeSized(double x)
{
    ChangeNotice notice(*this);
    QWidget* host = window(true);
    // The session is asked on every probe, before ownership is considered, so it also sees the
    // samples of a covered grid.
    const bool split = liveWidthSession.probeSampleIsSplitColumnChange(
        host ? host->frameGeometry().width() : 0, BrowseSidebarColumn::width(host));
    const bool owns = m_host.ownsNavigationChrome();
    const double settled = settledViewportWidth;
    if (split && owns && settled > kPlausible && !liveResizing()) {
        applySplitColumnViewport(x);
        return;
    }
    // With 800 settled, a probe of 900 is applied at once outside a live resize, while 790 goes
    // through the deferred checks. With nothing settled the probe is immediate, which is what lets
    // a covered grid take its first width.
    const bool big = owns && settled > kPlausible && std::abs(x - settled) > kFreezeWindow;
    scheduleViewportWidthUpdate(x, big ? !liveResizing() : settled == 0);
}

void RoundGridViewport::detailContentWidthChanged(double a)
{
    if (!m_host.ownsNavigationChrome() || a <= kPlausible)
        return;
    ChangeNotice notice(*this);
    if (liveResizing()) {
        scheduleViewportWidthUpdate(a, false);
        return;
    }
    const double settled = settledViewportWidth;
    if (settled > kPlausible) {
        QWidget* host = window(true);
        const std::optional<double> sidebar = BrowseSidebarColumn::width(host);
        const std::optional<double> lastSidebar = liveWidthSession.lastProbeSidebarWidth;
        // A divider drag is recognised by a window as wide as at the last probe, within half a
        // point, while the sidebar's width differs from the one recorded then.
        const bool dividerDrag = host && host->frameGeometry().width() > kPlausible
            && std::abs(host->frameGeometry().width() - liveWidthSession.lastProbeWindowWidth) <= kEqual && sidebar
            && lastSidebar && std::abs(*sidebar - *lastSidebar) > kEqual;
        if (dividerDrag) {
            // Only a narrowing of more than 8 is applied from this signal. Other widths during a
            // divider drag are left to the grid's own probe.
            if (a < settled - kSplitChange)
                applySplitColumnViewport(a);
            return;
        }
        if (std::abs(a - settled) <= kFreezeWindow)
            return;
    }
    scheduleViewportWidthUpdate(a, settled == 0);
}

void RoundGridViewport::softResizeEnded()
{
    ChangeNotice notice(*this);
    // Samples dropped as noise have set pending back to the settled width, so this commits only a
    // width that passed the checks.
    if (pendingViewportWidth && std::abs(*pendingViewportWidth - settledViewportWidth) > kEqual)
        setSettled(*pendingViewportWidth);
    layoutResizePreviewOnly = false;
    armViewportSettleFreeze();
}

void RoundGridViewport::appeared()
{
    activateViewportFromAuthority(QStringLiteral("appear"));
    // Gives up to three looks: now, after 32 ms, and 120 ms after that one, about 152 ms in all.
    activateLater(QStringLiteral("appear.late"), kAppearLateSeconds, QStringLiteral("appear.late2"),
                  kAppearLate2Seconds);
}

void RoundGridViewport::sectionChanged()
{
    if (!m_host.ownsNavigationChrome())
        return;
    activateViewportFromAuthority(QStringLiteral("section"));
    activateLater(QStringLiteral("section.late"), kAppearLateSeconds, std::nullopt, 0);
}

void RoundGridViewport::activateLater(const QString& reason, double delaySeconds, std::optional<QString> thenReason,
                                      double thenDelaySeconds)
{
    // The layout pass that follows an appearance can still move the width: look again shortly after.
    m_scheduler.post(
        [this, reason, thenReason, thenDelaySeconds] {
            // The grid may have been covered during the delay. Returning here also ends the chain,
            // so the second retry is never posted.
            if (!m_host.ownsNavigationChrome())
                return;
            activateViewportFromAuthority(reason);
            // The follow-up is posted without a further reason, so the chain stops after it.
            if (thenReason)
                activateLater(*thenReason, thenDelaySeconds, std::nullopt, 0);
        },
        delaySeconds, this);
}

} // namespace kavro
