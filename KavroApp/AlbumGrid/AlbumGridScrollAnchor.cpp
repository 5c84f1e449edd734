/*
 * Holds the album grid's scroll position while a resize changes tile size and column count.
 * Beginning a freeze records the position in three forms: an absolute offset, a fractional album
 * position and the row at the top edge. Rows then report their tops, and each report or metrics
 * change may scroll the bound surface back to the recorded place. Ending the freeze settles the
 * position once more and posts delayed re-checks, which a later scroll or freeze cancels.
 * Everything works on one shared state without locking, so the calls belong on one thread.
 */
#include "KavroApp/AlbumGrid/AlbumGridScrollAnchor.h"

#include <algorithm>
#include <cmath>
#include <QAbstractScrollArea>
#include <QHash>
#include <QScrollBar>

#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/LiveDebugGridEvents.h"
#include "LibraryCore/Browse/AlbumGridScrollAnchorMath.h"
#include "LibraryCore/Support/Scheduler.h"

namespace kavro {

double AlbumGridScrollAreaSurface::clipY() const { return m_area.verticalScrollBar()->value(); }
// The scroll bar holds whole numbers within its range, so the value read back can differ from the
// one asked for.
void AlbumGridScrollAreaSurface::setClipY(double y) { m_area.verticalScrollBar()->setValue(int(std::lround(y))); }
double AlbumGridScrollAreaSurface::documentHeight() const
{
    // The bar's maximum is the document height less one viewport: a maximum of 1400 with a
    // 600-point viewport means 2000.
    return m_area.verticalScrollBar()->maximum() + m_area.viewport()->height();
}
double AlbumGridScrollAreaSurface::viewportHeight() const { return m_area.viewport()->height(); }
double AlbumGridScrollAreaSurface::viewportWidth() const { return m_area.viewport()->width(); }
void AlbumGridScrollAreaSurface::growDocument(double height)
{
    QScrollBar* bar = m_area.verticalScrollBar();
    // Only ever raises the maximum. A height of 2000.5 with a 600-point viewport rounds up to
    // 1401, so the requested end stays reachable.
    bar->setMaximum(std::max(bar->maximum(), int(std::ceil(height - m_area.viewport()->height()))));
}

namespace AlbumGridScrollAnchor {

namespace {

// The metrics are part of the key, so the same row index under another column count or tile size
// is a separate entry. Tile sizes are compared exactly.
struct RowGeometryKey {
    qint64 rowIndex = 0;
    qint64 columnCount = 0;
    double tileSize = 0;
    friend bool operator==(const RowGeometryKey&, const RowGeometryKey&) = default;
};

size_t qHash(const RowGeometryKey& key, size_t seed = 0) { return qHashMulti(seed, key.rowIndex, key.columnCount, key.tileSize); }

// The geometry and clip width of the latest row report. The hold compares it with the current ones
// to tell whether the rows have caught up with a resize.
struct RowReportKey {
    qint64 columnCount = 0;
    double tileSize = 0;
    double clipWidth = 0;
};

// The surface and scheduler are borrowed pointers. Either may be null: without a surface nothing
// scrolls, and without a scheduler the main one is used.
struct State {
    AlbumGridScrollSurface* surface = nullptr;
    Scheduler* scheduler = nullptr;
    QHash<RowGeometryKey, double> rowContentMinY;
    // Has the same keys as rowContentMinY and must be changed together with it.
    QHash<RowGeometryKey, QUuid> rowGeometryOwner;
    std::optional<RowReportKey> lastRowReportKey;
    bool freezeActive = false;
    // Raised by each freeze, so a hold or an end meant for an earlier one can be recognised and
    // ignored.
    quint64 freezeSession = 0;
    // Raising this cancels the posted re-checks, which compare it with the value they captured.
    quint64 settlePostGeneration = 0;
    // Until this time a sudden fall towards the top is undone; 0 switches the recovery off.
    double catalogPinValidUntilUptime = 0;
    bool hasObservedScrollY = false;
    double lastObservedScrollY = 0;
    // Set while this code moves the surface, so that calls arriving from within the move do not
    // start another hold.
    bool isApplyingScroll = false;
    std::optional<AlbumGridMetrics> pinnedMetrics;
    // The latest target, rewritten by each hold and settle, whereas freezePinAbsoluteY keeps the
    // offset from the start of the freeze.
    double frozenAbsoluteY = 0;
    double freezePinAbsoluteY = 0;
    double stressPinSlip = 0;
    // Rows scrolled past times columns, so 8.0 with four columns is the start of the third row.
    double frozenAlbumPosition = 0;
    double frozenLeadingInset = 0;
    double frozenResidualY = 0;
    double frozenDocHeight = 1;
    double frozenStartTileSize = 0;
    qint64 frozenStartColumnCount = 0;
    bool usesYearSectionLayout = false;
    std::optional<QString> frozenPinAlbumKey;
    quint64 identityPinToken = 0;
    std::optional<qint64> rowAnchorAlbumIndex;
    // Row top minus clip top at capture: negative when the row starts above the top edge, positive
    // when it starts below.
    double rowAnchorOffset = 0;
    double rowAnchorStride = 0;
    bool widthRemorphedDuringFreeze = false;
    bool columnCliffDuringFreeze = false;
    bool geometryChangedDuringFreeze = false;
    qint64 liveRestoreCount = 0;
    bool heightLockOn = false;
};

State& state()
{
    static State s;
    return s;
}

Scheduler& scheduler() { return state().scheduler ? *state().scheduler : Scheduler::main(); }
double uptime() { return scheduler().clock().monotonicSeconds(); }

template <class F>
void log(const F& detail)
{
    AlbumGridLiveDebug::log(u"scroll.anchor", detail);
}

// The distance between the tops of two neighbouring rows: a 180-point tile gives 251.
double stride(const AlbumGridMetrics& m) { return m.tileSize + 71; }

double minimumClipY(const AlbumGridScrollSurface& surface)
{
    // A positive top inset lets the position go below zero: an inset of 20 allows -20.
    const double inset = surface.topContentInset();
    return inset >= 0 ? -inset : 0;
}

void removeHeightLock()
{
    if (state().heightLockOn)
        state().heightLockOn = false;
}

// The catalog position under these metrics plus the residual above the first row; with year sections
// the frozen offset scaled by the document's growth.
double pinTargetY(const AlbumGridMetrics& metrics)
{
    State& s = state();
    // With year sections, an offset of 1000 in a 4000-point document becomes 1500 once the
    // document is 6000 high. A frozen height of 1 is the floor set at capture and leaves the
    // offset unscaled.
    if (s.usesYearSectionLayout) {
        double ratio = 1;
        if (s.frozenDocHeight > 1 && s.surface)
            ratio = s.surface->documentHeight() / s.frozenDocHeight;
        return s.frozenAbsoluteY * ratio;
    }
    const double inset = s.frozenLeadingInset;
    // With an inset of 20, a stride of 251 and four columns, position 8 lies two rows down, at
    // 522.
    const double base = metrics.columnCount >= 1
        ? std::max(inset + stride(metrics) * (std::max(s.frozenAlbumPosition, 0.0) / double(metrics.columnCount)), 0.0)
        : std::max(inset, 0.0);
    return base + s.frozenResidualY;
}

// Picks the reported row that spans the top edge, or failing that the topmost reported row, and
// stores it as an album index so that it survives a change of columns. Returns the row's offset
// from the edge, or 0 when there is no anchor.
double captureRowAnchor(double clipY, const AlbumGridMetrics& metrics)
{
    State& s = state();
    // Cleared first, so that an early return cannot leave the previous freeze's anchor in place.
    s.rowAnchorAlbumIndex.reset();
    if (s.usesYearSectionLayout || metrics.columnCount < 1)
        return 0;
    const double rowStride = stride(metrics);
    std::optional<std::pair<qint64, double>> straddling, highest;
    for (auto it = s.rowContentMinY.cbegin(); it != s.rowContentMinY.cend(); ++it) {
        const RowGeometryKey& key = it.key();
        if (key.columnCount != metrics.columnCount || key.tileSize != metrics.tileSize)
            continue;
        const double minY = it.value();
        // The half point lets a row that starts a fraction below the edge count as the top row.
        if (minY <= clipY + 0.5 && clipY + 0.5 < minY + rowStride) {
            if (!straddling || key.rowIndex < straddling->first)
                straddling = std::pair{key.rowIndex, minY};
        }
        if (!highest || minY < highest->second)
            highest = std::pair{key.rowIndex, minY};
    }
    const auto chosen = straddling ? straddling : highest;
    if (!chosen)
        return 0;
    // Row 3 of a four-column grid is stored as album 12, the first in that row.
    s.rowAnchorAlbumIndex = metrics.columnCount * chosen->first;
    s.rowAnchorOffset = chosen->second - clipY;
    s.rowAnchorStride = rowStride;
    return s.rowAnchorOffset;
}

// Finds where to scroll so that the anchor album's row sits at the edge as it did at capture.
// Returns nothing without an anchor or without any row reported under exactly these metrics.
std::optional<double> rowAnchoredTargetY(const AlbumGridMetrics& metrics)
{
    State& s = state();
    if (!s.rowAnchorAlbumIndex || metrics.columnCount < 1)
        return std::nullopt;
    // Album 12 is in row 3 with four columns but in row 4 with three.
    const qint64 row = *s.rowAnchorAlbumIndex / metrics.columnCount;
    const double rowStride = stride(metrics);
    // A row partly above the top edge keeps the same fraction hidden; a row below keeps its gap.
    const double adjusted = s.rowAnchorOffset < 0
        ? s.rowAnchorOffset * (s.rowAnchorStride > 0.5 ? rowStride / s.rowAnchorStride : 1)
        : s.rowAnchorOffset;
    // Subtracting a negative offset scrolls into the row: -50 at a stride of 250 becomes -40 at
    // 200, so a row top at 900 gives 940.
    if (auto it = s.rowContentMinY.constFind({row, metrics.columnCount, metrics.tileSize}); it != s.rowContentMinY.cend())
        return *it - adjusted;
    // The row itself has not reported, so the nearest one stands in. Hash order is arbitrary; on
    // equal distance the lower index wins, which keeps the result repeatable.
    std::optional<std::pair<qint64, double>> nearest;
    for (auto it = s.rowContentMinY.cbegin(); it != s.rowContentMinY.cend(); ++it) {
        const RowGeometryKey& key = it.key();
        if (key.columnCount != metrics.columnCount || key.tileSize != metrics.tileSize)
            continue;
        const qint64 distance = std::abs(key.rowIndex - row);
        if (!nearest || distance < std::abs(nearest->first - row)
            || (distance == std::abs(nearest->first - row) && key.rowIndex < nearest->first))
            nearest = std::pair{key.rowIndex, it.value()};
    }
    if (!nearest)
        return std::nullopt;
    // Steps from the known row in whole strides: row 6 at 1500 with a stride of 200 puts row 4 at
    // 1100, before the offset is taken off.
    return nearest->second + rowStride * double(row - nearest->first) - adjusted;
}

void requestIdentityPin(const QString& reason, double targetY)
{
    State& s = state();
    if (!s.frozenPinAlbumKey) {
        log([&] { return LiveDebugEvents::anchorIdentitySkip(reason); });
        return;
    }
    // Raised before the signal, so a directly connected receiver already reads the new token.
    ++s.identityPinToken;
    log([&] { return LiveDebugEvents::anchorIdentityRequest(reason, *s.frozenPinAlbumKey, s.identityPinToken, targetY); });
    Q_EMIT notifier().identityPinDidRequest();
}

} // namespace

AlbumGridScrollAnchorNotifier& notifier()
{
    static AlbumGridScrollAnchorNotifier instance;
    return instance;
}

void bind(AlbumGridScrollSurface* surface) { state().surface = surface; }
AlbumGridScrollSurface* boundSurface() { return state().surface; }

// How far the position may be from a target before a scroll is made. Holds are tight, while a
// final absolute settle accepts 12 points; reasons not listed, such as row.final, get 2. Being 10
// points off therefore moves for row.final but not for abs.final.
double tolerance(const QString& reason)
{
    if (reason == u"catalog.tick" || reason == u"catalog.hold")
        return 36;
    if (reason == u"catalog.lock")
        return 8;
    if (reason == u"catalog.stride")
        return 1.5;
    if (reason == u"abs.hold" || reason == u"row.hold")
        return 0.25;
    if (reason == u"abs.lock" || reason == u"abs.final")
        return 12;
    return 2;
}

// Stores a row's top and who reported it, then retries the hold, since this report may be the one
// it was waiting for.
void noteRowGeometry(qint64 rowIndex, double contentMinY, const AlbumGridMetrics& metrics, const QUuid& owner)
{
    State& s = state();
    // A new geometry: every row reports again under it.
    if (s.lastRowReportKey
        && (s.lastRowReportKey->columnCount != metrics.columnCount || s.lastRowReportKey->tileSize != metrics.tileSize)) {
        s.rowContentMinY.clear();
        s.rowGeometryOwner.clear();
    }
    const RowGeometryKey key{rowIndex, metrics.columnCount, metrics.tileSize};
    s.rowContentMinY.insert(key, contentMinY);
    s.rowGeometryOwner.insert(key, owner);
    if (s.surface)
        s.lastRowReportKey = RowReportKey{metrics.columnCount, metrics.tileSize, s.surface->viewportWidth()};
    // Bounds the map by dropping everything except the row just reported; the others come back as
    // they report again.
    if (s.rowContentMinY.size() > 400) {
        s.rowContentMinY = {{key, contentMinY}};
        s.rowGeometryOwner = {{key, owner}};
    }
    if (s.freezeActive && !s.isApplyingScroll)
        enforceScrollPin(s.freezeSession);
}

// Removes only entries this owner wrote. If another owner has since reported the same row, its
// newer entry stays.
void forgetRowGeometry(qint64 rowIndex, const QUuid& owner)
{
    State& s = state();
    for (auto it = s.rowGeometryOwner.begin(); it != s.rowGeometryOwner.end();) {
        if (it.key().rowIndex == rowIndex && it.value() == owner) {
            s.rowContentMinY.remove(it.key());
            it = s.rowGeometryOwner.erase(it);
        } else {
            ++it;
        }
    }
}

// Records the position in every form the later hold may need. Any earlier settle is cancelled
// first, and the freeze is marked active only after the values are stored.
void beginLiveResizeFreeze(const AlbumGridMetrics& metrics, double leadingContentInset, bool usesYearSectionLayout,
                           qint64 albumCount, const AlbumKeyAtIndex& albumKeyAtCatalogIndex)
{
    State& s = state();
    s.freezeActive = false;
    ++s.settlePostGeneration;
    s.catalogPinValidUntilUptime = 0;
    s.pinnedMetrics.reset();
    removeHeightLock();

    double absoluteY = 0;
    // The surface's own position is preferred; without one the last observed position is used, or
    // 0 if there was none.
    if (s.surface)
        absoluteY = std::max(s.surface->clipY(), minimumClipY(*s.surface));
    else
        absoluteY = std::max(s.hasObservedScrollY ? s.lastObservedScrollY : 0.0, 0.0);
    s.lastObservedScrollY = absoluteY;
    s.hasObservedScrollY = true;

    s.frozenLeadingInset = leadingContentInset;
    s.frozenAbsoluteY = s.freezePinAbsoluteY = absoluteY;
    s.pinnedMetrics = metrics;
    s.frozenStartTileSize = metrics.tileSize;
    s.frozenStartColumnCount = metrics.columnCount;
    s.usesYearSectionLayout = usesYearSectionLayout;
    s.geometryChangedDuringFreeze = s.widthRemorphedDuringFreeze = false;
    // At least 1, because later code divides by it.
    s.frozenDocHeight = std::max(s.surface ? s.surface->documentHeight() : 0.0, 1.0);

    const double rowStride = stride(metrics);
    const qint64 c = metrics.columnCount;
    double position = 0;
    // A clip top of 522 with an inset of 20, a stride of 251 and four columns gives 502 / 251 * 4
    // = 8. Above the first row the position is 0.
    if (rowStride > 0.5 && c > 0)
        position = std::max(std::max(absoluteY, 0.0) - leadingContentInset, 0.0) / rowStride * double(c);
    s.frozenAlbumPosition = position;
    const double y0 = c >= 1 ? std::max(leadingContentInset + rowStride * (std::max(position, 0.0) / double(c)), 0.0)
                             : std::max(leadingContentInset, 0.0);
    // Keeps what the album position cannot express: at offset 5 with an inset of 20 the position
    // is 0, and the residual is -15.
    s.frozenResidualY = absoluteY - y0;
    // Clamped to the catalog's range. With no albums the index is still 0, so the callback must
    // cope with an index that has no album.
    const qint64 pinIndex = std::min(std::max<qint64>(albumCount - 1, 0), std::max<qint64>(qint64(std::floor(position)), 0));
    s.frozenPinAlbumKey = albumKeyAtCatalogIndex ? albumKeyAtCatalogIndex(pinIndex) : std::nullopt;

    s.freezeActive = true;
    ++s.freezeSession;
    s.liveRestoreCount = 0;
    s.columnCliffDuringFreeze = false;

    // Must follow the assignment of usesYearSectionLayout, which capture reads to decide whether a
    // row anchor is used at all.
    const double rowOffset = captureRowAnchor(absoluteY, metrics);
    s.heightLockOn = s.surface != nullptr;
    log([&] { return s.heightLockOn ? LiveDebugEvents::anchorHeightLockOn(s.freezeSession, s.frozenAbsoluteY)
                                    : LiveDebugEvents::anchorHeightLockSkip(); });
    log([&] {
        return LiveDebugEvents::anchorFreeze({
            .rowAnchor = s.rowAnchorAlbumIndex,
            .rowOffset = rowOffset,
            .y = absoluteY,
            .position = position,
            .key = s.frozenPinAlbumKey,
            .docHeight = s.frozenDocHeight,
            .estimatedDocHeight = AlbumGridScrollAnchorMath::estimatedContentHeight(albumCount, metrics, leadingContentInset, 0),
            .albums = albumCount,
            .stride = rowStride,
            .columns = c,
            .tile = metrics.tileSize,
            .yearSections = usesYearSectionLayout,
            .session = s.freezeSession,
        });
    });
}

// Moves the surface to y and returns the resulting position, or the current one when no move is
// needed. Returns nothing when no surface is bound, or when a freeze is required but none is
// active.
std::optional<double> applyScrollY(double y, const QString& reason, bool requireFreeze)
{
    State& s = state();
    if ((requireFreeze && !s.freezeActive) || !s.surface)
        return std::nullopt;
    AlbumGridScrollSurface& surface = *s.surface;
    const double current = surface.clipY();
    // Near the top a final absolute settle would only undo a small user correction.
    if (s.frozenAbsoluteY < 40 && y < 80 && (reason == u"abs.lock" || reason == u"abs.final"))
        return current;
    const double maxY = std::max(surface.documentHeight() - surface.viewportHeight(), 0.0);
    double d = std::max(y, minimumClipY(surface));
    // A target beyond the document's end is kept: the hold grows the document before applying one.
    if (y <= maxY + 1 || reason == u"stress")
        d = std::min(d, maxY);
    if (std::abs(current - d) <= tolerance(reason))
        return current;
    // A scroll bar announces a new value before setValue returns, so handlers can call back into
    // this code during the move. The flag keeps them from starting a nested hold.
    s.isApplyingScroll = true;
    surface.setClipY(d);
    s.isApplyingScroll = false;
    if (requireFreeze)
        ++s.liveRestoreCount;
    // Read back from the surface because it may have rounded or limited the value. Recording it
    // also keeps this move from looking like a user scroll later.
    s.lastObservedScrollY = surface.clipY();
    s.hasObservedScrollY = true;
    if (LiveDebugEvents::anchorRestoreIsWritten(reason, d - current))
        log([&] { return LiveDebugEvents::anchorRestore(reason, d, current, s.frozenAbsoluteY, s.frozenAlbumPosition, maxY); });
    return surface.clipY();
}

// Puts the surface back on the frozen place. Until the metrics change this is the original offset;
// afterwards it is the anchor row, or the catalog position if no row was captured.
void enforceScrollPin(quint64 session)
{
    State& s = state();
    if (!s.freezeActive || session != s.freezeSession || s.isApplyingScroll || !s.surface)
        return;
    AlbumGridScrollSurface& surface = *s.surface;
    const double y = surface.clipY();
    double target = s.freezePinAbsoluteY;
    QString reason = QStringLiteral("abs.hold");
    if ((s.widthRemorphedDuringFreeze || s.columnCliffDuringFreeze) && s.pinnedMetrics) {
        const AlbumGridMetrics& m = *s.pinnedMetrics;
        if (s.rowAnchorAlbumIndex) {
            // Wait until the rows have reported under the new geometry at this clip width.
            const auto& key = s.lastRowReportKey;
            if (!key || key->columnCount != m.columnCount || std::abs(key->tileSize - m.tileSize) > 0.01
                || std::abs(key->clipWidth - surface.viewportWidth()) > 0.5)
                return;
        }
        if (const auto t = rowAnchoredTargetY(m)) {
            const double inset = surface.topContentInset();
            target = inset >= 0 ? std::max(*t, -inset) : std::max(*t, 0.0);
            reason = QStringLiteral("row.hold");
        } else if (s.rowAnchorAlbumIndex) {
            // An anchor exists but none of its rows is known under these metrics. Waiting for a
            // report avoids a jump to an estimate and then to the real place.
            return;
        } else {
            target = pinTargetY(m);
            reason = QStringLiteral("catalog.hold");
        }
    }
    target += s.stressPinSlip;
    if (std::abs(y - target) <= 0.25)
        return;
    // The surface cannot scroll past its end, so the document grows first. A target of 1500 with a
    // 600-point viewport needs 2100.5; a document of 2000 is grown to 2148.
    if (surface.documentHeight() < target + surface.viewportHeight() + 0.5)
        surface.growDocument(target + surface.viewportHeight() + 48);
    s.frozenAbsoluteY = target;
    applyScrollY(target, reason, true);
}

void noteMetricsChangedDuringFreeze(const AlbumGridMetrics& metrics, bool columnCliff)
{
    State& s = state();
    if (!s.freezeActive)
        return;
    if (columnCliff)
        s.columnCliffDuringFreeze = true;
    s.widthRemorphedDuringFreeze = true;
    // Stored before the hold below, which computes its target from these metrics.
    s.pinnedMetrics = metrics;
    // The rows have reported under these metrics already: hold now, before they are painted.
    if (!s.isApplyingScroll)
        enforceScrollPin(s.freezeSession);
}

// Settles the position after the resize, then opens a short recovery window and posts re-checks
// for layout that arrives late.
void endLiveResizeFreeze(const AlbumGridMetrics& metrics, std::optional<quint64> expectedSession)
{
    State& s = state();
    if (!s.freezeActive)
        return;
    // An end that belongs to an earlier freeze must not stop the current one.
    if (expectedSession && *expectedSession != s.freezeSession) {
        log([&] { return LiveDebugEvents::anchorUnfreezeSkip(*expectedSession, s.freezeSession); });
        return;
    }
    removeHeightLock();
    // Comparing with the starting metrics also catches a change that was never announced during
    // the freeze.
    const bool changed = s.widthRemorphedDuringFreeze || s.columnCliffDuringFreeze
        || std::abs(metrics.tileSize - s.frozenStartTileSize) > 0.5 || metrics.columnCount != s.frozenStartColumnCount;
    s.geometryChangedDuringFreeze = changed;
    bool restored = false;
    std::optional<double> rowTarget;
    double settleTarget = 0;
    if (changed) {
        restored = true;
        // A target based on real row tops is preferred; the catalog position is only the fallback.
        rowTarget = rowAnchoredTargetY(metrics);
        if (rowTarget) {
            settleTarget = s.frozenAbsoluteY = *rowTarget;
            applyScrollY(*rowTarget, QStringLiteral("row.final"), true);
        } else {
            settleTarget = s.frozenAbsoluteY = pinTargetY(metrics);
            // Far down the user may already have moved on; leave the position alone there.
            if (!(s.surface && s.surface->clipY() >= 150)) {
                applyScrollY(settleTarget, QStringLiteral("settle.catalog"), true);
                requestIdentityPin(QStringLiteral("settle.catalog"), settleTarget);
            }
        }
    } else {
        settleTarget = s.frozenAbsoluteY = s.freezePinAbsoluteY;
        const bool nearTop = !s.surface || s.surface->clipY() < 80;
        // The target is the same either way; the reason only sets apart a fall to the top, such as
        // from 900 to 0.
        const QString reason = nearTop && s.freezePinAbsoluteY > 200 ? QStringLiteral("settle.recover")
                                                                     : QStringLiteral("abs.final");
        applyScrollY(settleTarget, reason, true);
    }

    // Cleared only after the settling scrolls, which require an active freeze and would otherwise
    // do nothing.
    s.freezeActive = false;
    s.pinnedMetrics = metrics;
    // For one second from here, noteObservedScrollY undoes a fall back to the top.
    s.catalogPinValidUntilUptime = uptime() + 1;
    if (s.surface) {
        s.lastObservedScrollY = std::max(s.surface->clipY(), 0.0);
        s.hasObservedScrollY = true;
    }
    log([&] {
        return LiveDebugEvents::anchorUnfreeze({.y = s.lastObservedScrollY,
                                                .liveRestores = s.liveRestoreCount,
                                                .geometryChanged = s.geometryChangedDuringFreeze,
                                                .cliff = s.columnCliffDuringFreeze,
                                                .widthRemorph = changed,
                                                .session = s.freezeSession,
                                                .settleTarget = settleTarget});
    });

    const quint64 generation = ++s.settlePostGeneration;
    // Several attempts, since a single one could run before a late layout pass moves the grid
    // again.
    for (double delay : {0.03, 0.1, 0.22}) {
        scheduler().post(
            [generation, restored, rowTarget, metrics] {
                // Fetches the state anew and tests that no newer settle, scroll or freeze has
                // intervened. If the geometry was unchanged, or the freeze began at the top,
                // nothing is done.
                State& s = state();
                if (s.settlePostGeneration != generation || uptime() >= s.catalogPinValidUntilUptime
                    || s.frozenAlbumPosition <= 0 || !restored)
                    return;
                if (s.surface && s.surface->clipY() >= 150)
                    return;
                // The row target is the one found when the freeze ended. The catalog target is
                // computed now, so with year sections it follows the document's current height.
                const double target = rowTarget ? *rowTarget : pinTargetY(s.pinnedMetrics.value_or(metrics));
                s.frozenAbsoluteY = target;
                applyScrollY(target, QStringLiteral("settle.catalog.post"), false);
                requestIdentityPin(QStringLiteral("settle.catalog.post"), target);
            },
            delay);
    }
}

void remapCurrentScrollAfterMetricsChange(const AlbumGridMetrics& previous, const AlbumGridMetrics& next)
{
    State& s = state();
    // During a freeze the hold decides the position. Outside one, only a changed column count is
    // remapped; a change of tile size alone is left as it is.
    if (s.freezeActive || previous.columnCount < 1 || next.columnCount < 1 || previous.columnCount == next.columnCount)
        return;
    if (!s.surface)
        return;
    // The fractional album position at the top under the old metrics, placed the same under the new.
    const double y = AlbumGridScrollAnchorMath::remappedScrollOffsetY(s.surface->clipY(), previous, next,
                                                                      s.frozenLeadingInset);
    applyScrollY(y, QStringLiteral("catalog.remap"), false);
}

// Tells a grid that lost its place from a user's scroll, by the time since the last resize and the
// distance moved.
void noteObservedScrollY(double y)
{
    State& s = state();
    if (s.freezeActive)
        return;
    const double observed = std::max(y, 0.0);
    if (uptime() < s.catalogPinValidUntilUptime && s.frozenAlbumPosition > 50 && observed < 120) {
        // The grid fell back towards the top just after a resize: put the catalog position back.
        if (s.pinnedMetrics) {
            s.frozenAbsoluteY = pinTargetY(*s.pinnedMetrics);
            applyScrollY(s.frozenAbsoluteY, QStringLiteral("catalog.postLive"), false);
        }
        // The fallen position is not recorded, so the last observed value remains a meaningful
        // one.
        return;
    }
    // Small shifts do not count as scrolling: from 500, a move to 505 keeps the re-checks and one
    // to 520 cancels them.
    if (s.hasObservedScrollY && std::abs(observed - s.lastObservedScrollY) > 8 && !s.isApplyingScroll) {
        // The user scrolled: the pending re-checks and the recovery no longer apply.
        ++s.settlePostGeneration;
        s.catalogPinValidUntilUptime = 0;
        s.pinnedMetrics.reset();
    }
    s.lastObservedScrollY = observed;
    s.hasObservedScrollY = true;
}

void noteIdentityPinApplied()
{
    State& s = state();
    if (!s.freezeActive)
        return;
    ++s.liveRestoreCount;
    if (!s.surface)
        return;
    const double read = s.surface->clipY();
    s.lastObservedScrollY = std::max(read, 0.0);
    s.hasObservedScrollY = true;
    log([&] { return LiveDebugEvents::anchorRestoreIdentity(read, s.frozenAbsoluteY, s.frozenAlbumPosition, s.frozenPinAlbumKey); });
}

QAbstractScrollArea* scrollView()
{
    // The cast gives null both when nothing is bound and when the bound surface is of another
    // kind.
    const auto* surface = dynamic_cast<const AlbumGridScrollAreaSurface*>(boundSurface());
    return surface ? &surface->area() : nullptr;
}

void dropPendingSettle()
{
    State& s = state();
    if (s.freezeActive)
        return;
    ++s.settlePostGeneration;
    s.catalogPinValidUntilUptime = 0;
    s.pinnedMetrics.reset();
}

// Unlike dropPendingSettle this also works during a freeze, but then keeps the pinned metrics,
// which the hold still needs.
void releaseCatalogPinForStress()
{
    State& s = state();
    ++s.settlePostGeneration;
    s.catalogPinValidUntilUptime = 0;
    if (!s.freezeActive)
        s.pinnedMetrics.reset();
}

// Shifts the hold's target by this many points until another value is set; beginning a new freeze
// does not clear it.
void slipPinForStress(double points) { state().stressPinSlip = points; }

std::optional<double> currentScrollY()
{
    return state().surface ? std::optional(state().surface->clipY()) : std::nullopt;
}

// The target before the slip and before the limit at the top edge, so it can differ from where the
// hold scrolls.
std::optional<double> livePinTargetYForStress()
{
    State& s = state();
    if (!s.freezeActive)
        return std::nullopt;
    if ((s.widthRemorphedDuringFreeze || s.columnCliffDuringFreeze) && s.pinnedMetrics)
        if (const auto t = rowAnchoredTargetY(*s.pinnedMetrics))
            return t;
    return s.freezePinAbsoluteY;
}

std::optional<double> rowAnchorDriftForStress()
{
    State& s = state();
    if (!s.pinnedMetrics || !s.surface)
        return std::nullopt;
    const auto t = rowAnchoredTargetY(*s.pinnedMetrics);
    if (!t)
        return std::nullopt;
    // The target is limited to the top edge first, so a row that cannot be scrolled any higher
    // does not count as drift.
    return std::abs(s.surface->clipY() - std::max(*t, -s.surface->topContentInset()));
}

bool freezeActive() { return state().freezeActive; }
quint64 freezeSession() { return state().freezeSession; }
quint64 settlePostGeneration() { return state().settlePostGeneration; }
std::optional<QString> frozenPinAlbumKey() { return state().frozenPinAlbumKey; }
quint64 identityPinToken() { return state().identityPinToken; }
qint64 liveRestoreCount() { return state().liveRestoreCount; }
double frozenAlbumPosition() { return state().frozenAlbumPosition; }
double frozenResidualY() { return state().frozenResidualY; }
double catalogPinTargetY(const AlbumGridMetrics& metrics) { return pinTargetY(metrics); }

void setSchedulerForTesting(Scheduler* scheduler) { state().scheduler = scheduler; }

// Clears the bound surface, reported rows and counters along with the rest, so a test must bind
// again; only the scheduler is kept.
void resetForTesting()
{
    Scheduler* kept = state().scheduler;
    state() = State{};
    state().scheduler = kept;
}

} // namespace AlbumGridScrollAnchor

} // namespace kavro
