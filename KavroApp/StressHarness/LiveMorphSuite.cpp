/*
 * Drags the window wider in timed steps and checks that the album grid lays itself out along the
 * way. runLiveMorphSuite parks the window, makes one unscored warm-up drag and two scored drags,
 * then settles the corner comparison from their samples or from paritySample. The grid's side
 * arrives through the MorphProbe globals, which are zeroed before each measurement and read while
 * the gate is still open. Failures and scored samples collect in the shared state(). Window, gate
 * and probe are shared as well, so the coroutines are awaited one after another and must not
 * overlap.
 */
#include "KavroApp/StressHarness/LiveMorphSuite.h"

#include "KavroApp/AlbumGrid/AlbumGridLiveResizePaths.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/LiveDebugEvents.h"
#include "KavroApp/StressHarness/BuiltInDisplayParking.h"
#include "KavroApp/StressHarness/ResizeStressEvents.h"
#include "KavroApp/StressHarness/StressWindow.h"

#include <algorithm>
#include <cmath>
#include <QWidget>

namespace kavro::BrowseGridResizeStress {

namespace {

namespace MorphProbe = AlbumGridLiveMorphProbe;
namespace Events = ResizeStressEvents;
using StressWindow::whole;

// Zero also means "nothing laid out yet": paritySample keeps nudging while the column count is 0,
// and a last width of 0 fails the drag check.
void resetProbe()
{
    MorphProbe::liveImmediateCount = 0;
    MorphProbe::lastLiveViewportWidth = 0;
    MorphProbe::lastLiveColumnCount = 0;
    MorphProbe::lastLiveTileSize = 0;
}

// While a live resize runs, the grids hear of the frame as they would of a drag's.
void postFrameChange(QWidget* window)
{
    if (BrowseWindowLiveResizeGate::isActive())
        BrowseWindowLiveResizeGate::postFrameResized(window);
}

// Goes to the debug log, while morphLine writes the shorter, prefixed line of the same result.
void logMorph(const QString& message) { AlbumGridLiveDebug::log(u"resize.stress.liveMorph", [&] { return message; }); }
void morphLine(const QString& text) { StressWindow::writeLine(QStringLiteral("[BrowseGridResizeStress] liveMorph ") + text); }

} // namespace

QRectF liveMorphFrame(LiveMorphAnchor anchor, const QSizeF& size, const QRectF& v)
{
    // Both anchors share the left edge, so a growing width moves the right edge in either case.
    // For topRight only the top is recomputed: with the area's bottom at 900 and a height of 640
    // it lands at 248, and the bottom edge at 888.
    QRectF frame = topLeftAnchoredFrame(size, v);
    // Qt's y grows downwards: the top-right drag keeps the bottom edge 12 points above the area's.
    if (anchor == LiveMorphAnchor::topRight)
        frame.moveTop(v.bottom() - 12 - frame.height());
    return frame;
}

// Works on plain numbers, with no window or probe. The two checks are independent, so one drag can
// add two failures.
QStringList liveMorphDragFailures(qint64 mid, qint64 steps, double lastLive, double contentAfter)
{
    QStringList failures;
    // Short drags are held to 16 steps: 8 steps still need 8 layouts, while 25 steps need 12
    // because the halving is integer division.
    const qint64 need = std::max<qint64>(steps, 16);
    if (mid < need / 2)
        failures.append(QStringLiteral("midDragRemorphs=") + QString::number(mid) + u'<' + QString::number(need / 2));
    // The detail band is taken as the content width less 240, never below 100. With 1200 points of
    // content 960 is expected, so a last live width of 1000 passes (40 off) and 1010 fails (50
    // off). A width of 100 or less counts as no measurement, and 9999 forces the failure.
    const double expected = std::max(contentAfter - 240, 100.0);
    const double diff = lastLive > 100 ? std::abs(expected - lastLive) : 9999;
    if (diff > 48)
        failures.append(QStringLiteral("mouseUpDump lastLive=") + whole(lastLive) + QStringLiteral(" expectedDetail~") + whole(expected)
                        + QStringLiteral(" Δ=") + whole(diff));
    return failures;
}

// Columns must match exactly, while tile sizes may differ by up to 1.5 points: 5 columns at 180
// and at 181.5 still hold.
bool cornerParityHolds(qint64 colsBR, double tileBR, qint64 colsTR, double tileTR)
{
    return colsBR == colsTR && std::abs(tileBR - tileTR) <= 1.5;
}

// The parameters are taken by value, so the coroutine frame keeps its own copies across the waits.
// The window is a bare pointer and must outlive the drag.
MainTask<void> assertLiveMorphTracksDrag(QWidget* window, QRectF visible, SizeBounds b, qint64 steps, LiveMorphAnchor anchor,
                                         QString label, bool scoreFailures)
{
    // At least one step, so the loop runs and ends at the maximum width even when steps is 0.
    const qint64 n = std::max<qint64>(steps, 1);
    const double height = b.minHeight + 40;
    // Opened before the first frame is set, because postFrameChange does nothing while the gate is
    // inactive.
    BrowseWindowLiveResizeGate::beginLiveResize(false, window);
    resetProbe();
    StressWindow::setFrame(window, liveMorphFrame(anchor, QSizeF(b.minWidth, height), visible), true);
    StressWindow::layoutNow(window);
    postFrameChange(window);
    co_await sleepFor(50.0);
    BrowseWindowLiveResizeGate::postStarted(window);
    postFrameChange(window);
    co_await sleepFor(30.0);
    // Drops the layouts caused by moving to the starting frame, so that mid counts only those
    // since the stepping began.
    resetProbe();
    for (qint64 i = 1; i <= n; ++i) {
        // Linear from just above the minimum to the maximum: from 800 to 1600 in 8 steps the
        // widths are 900, 1000 and so on up to 1600. The height stays fixed.
        const double width = b.minWidth + (b.maxWidth - b.minWidth) * double(i) / double(n);
        StressWindow::setFrame(window, liveMorphFrame(anchor, QSizeF(width, height), visible), true);
        StressWindow::layoutNow(window);
        postFrameChange(window);
        co_await sleepFor(16.0);
    }
    // Read before the gate closes, since layouts after the release may overwrite the probe.
    // settledNote reads the width again after the wait, for the log alone.
    const qint64 mid = MorphProbe::liveImmediateCount;
    const double lastLive = MorphProbe::lastLiveViewportWidth;
    BrowseWindowLiveResizeGate::endLiveResize();
    co_await sleepFor(220.0);
    StressWindow::layoutNow(window);
    co_await StressWindow::yield();
    const double contentAfter = StressWindow::contentWidth(window);
    const double settledNote = MorphProbe::lastLiveViewportWidth;

    State& s = state();
    const QStringList failures = liveMorphDragFailures(mid, n, lastLive, contentAfter);
    // An unscored drag only logs its result: it adds no failures and leaves no sample for the
    // corner comparison.
    if (scoreFailures)
        s.liveMorphFailures += failures.size();
    const QString result = failures.isEmpty() ? QStringLiteral("OK") : QStringLiteral("FAIL ") + failures.join(QStringLiteral("; "));
    const QString suffix = scoreFailures ? QString() : QStringLiteral(" unscored");
    if (scoreFailures && failures.isEmpty() && MorphProbe::lastLiveColumnCount >= 1) {
        const qint64 k = MorphProbe::lastLiveColumnCount;
        // Compares with the previous scored drag, so the first sample has nothing to differ from.
        // The new sample then replaces the old one whether or not they matched.
        if (s.scoredLiveSampleCount >= 1 && s.lastScoredLiveCols >= 1 && k != s.lastScoredLiveCols) {
            ++s.liveMorphFailures;
            const QString text = Events::cornerParityColumnMismatch(s.lastScoredLiveCols, k);
            logMorph(text);
            morphLine(text);
        }
        s.lastScoredLiveCols = k;
        s.lastScoredLiveTile = MorphProbe::lastLiveTileSize;
        s.lastScoredLiveWidth = MorphProbe::lastLiveViewportWidth;
        ++s.scoredLiveSampleCount;
    }
    logMorph(Events::liveMorphDrag(label, result, suffix, mid, n, lastLive, contentAfter, settledNote));
    morphLine(label + u' ' + result + suffix + QStringLiteral(" mid=") + QString::number(mid) + u'/' + QString::number(n)
        + QStringLiteral(" lastLive=") + whole(lastLive) + QStringLiteral(" contentAfter=") + whole(contentAfter));
}

namespace {

// Returns a sample with cols 0 when no round produced a live layout; the caller has to check for
// that.
MainTask<Events::ParitySample> paritySample(QWidget* window, QRectF visible, QSizeF size, LiveMorphAnchor anchor)
{
    static constexpr double nudges[] = {6, 4, 3, 8, 2, 5};
    const QRectF f = liveMorphFrame(anchor, size, visible);
    BrowseWindowLiveResizeGate::beginLiveResize(false, window);
    StressWindow::setFrame(window, f, true);
    StressWindow::layoutNow(window);
    BrowseWindowLiveResizeGate::postStarted(window);
    resetProbe();
    qint64 cols = 0;
    // Each round narrows the window and restores it, so the last layout asked for is at the size
    // under test. It stops at the first column count reported, after six rounds at the latest.
    for (const double nudge : nudges) {
        // A width of 1000 goes to 994 and back in the first round; the narrowed width never drops
        // below 320.
        StressWindow::setFrame(window, QRectF(f.x(), f.y(), std::max(f.width() - nudge, 320.0), f.height()), true);
        StressWindow::layoutNow(window);
        postFrameChange(window);
        co_await sleepFor(20.0);
        StressWindow::setFrame(window, f, true);
        StressWindow::layoutNow(window);
        postFrameChange(window);
        co_await sleepFor(20.0);
        cols = MorphProbe::lastLiveColumnCount;
        if (cols > 0)
            break;
    }
    const Events::ParitySample sample{cols, MorphProbe::lastLiveTileSize, MorphProbe::lastLiveViewportWidth};
    BrowseWindowLiveResizeGate::endLiveResize();
    co_await sleepFor(80.0);
    co_return sample;
}

} // namespace

MainTask<void> assertCornerParityAtSize(QWidget* window, QRectF visible, QSizeF size)
{
    const Events::ParitySample br = co_await paritySample(window, visible, size, LiveMorphAnchor::bottomRight);
    const Events::ParitySample tr = co_await paritySample(window, visible, size, LiveMorphAnchor::topRight);
    State& s = state();
    // Tested before the parity rule, which would accept two empty samples as equal.
    if (br.cols == 0 || tr.cols == 0) {
        ++s.liveMorphFailures;
        logMorph(Events::cornerParityNoLiveSample(br.cols, tr.cols));
        morphLine(QStringLiteral("cornerParity FAIL noLiveSample"));
    } else if (!cornerParityHolds(br.cols, br.tile, tr.cols, tr.tile)) {
        ++s.liveMorphFailures;
        logMorph(Events::cornerParityMismatch(br, tr));
        morphLine(QStringLiteral("cornerParity FAIL BR=") + QString::number(br.cols) + u'/' + whole(br.tile) + QStringLiteral(" TR=")
            + QString::number(tr.cols) + u'/' + whole(tr.tile));
    } else {
        logMorph(Events::cornerParityOk(br, tr));
        morphLine(QStringLiteral("cornerParity OK cols=") + QString::number(tr.cols) + QStringLiteral(" tile=") + whole(br.tile));
    }
}

MainTask<QList<PassStats>> runLiveMorphSuite(QWidget* window, QRectF base, qint64 steps)
{
    // Parking comes first, and the visible area and the size bounds that every drag uses are
    // worked out afterwards.
    const QString status = co_await ensureOnBuiltInDisplay(window);
    AlbumGridLiveDebug::log(u"resize.stress.screen", [&] { return QStringLiteral("liveMorph ") + status; });
    const QRectF v = stressVisibleFrame(base);
    const SizeBounds b = sizeBounds(window, v);
    AlbumGridLiveDebug::log(u"resize.stress.bounds", [&] {
        return Events::liveMorphBounds(QSizeF(b.minWidth, b.minHeight), QSizeF(b.maxWidth, b.maxHeight), steps);
    });
    // The warm-up takes a third of the steps but at least 8: 24 steps give 8, 30 give 10, and 23
    // or fewer give 8.
    co_await assertLiveMorphTracksDrag(window, v, b, steps > 23 ? steps / 3 : 8, LiveMorphAnchor::bottomRight,
                                       QStringLiteral("liveMorph.warm"), false);
    co_await assertLiveMorphTracksDrag(window, v, b, steps, LiveMorphAnchor::topRight, QStringLiteral("liveMorph.horizontal.TR"), true);
    co_await assertLiveMorphTracksDrag(window, v, b, steps, LiveMorphAnchor::bottomRight, QStringLiteral("liveMorph.horizontal.BR"), true);
    State& s = state();
    // A drag that failed its checks leaves no sample. With fewer than two samples the corners are
    // measured directly at one fixed size.
    if (s.scoredLiveSampleCount < 2) {
        co_await assertCornerParityAtSize(window, v, QSizeF(b.maxWidth, b.minHeight + 80));
    } else if (s.lastScoredLiveCols < 1) {
        ++s.liveMorphFailures;
        logMorph(Events::cornerParityNoScoredSample());
        morphLine(QStringLiteral("cornerParity FAIL noScoredSample"));
    } else {
        logMorph(Events::cornerParityFromScoredGrows(s.lastScoredLiveCols, s.lastScoredLiveTile, s.lastScoredLiveWidth, s.scoredLiveSampleCount));
        morphLine(QStringLiteral("cornerParity OK cols=") + QString::number(s.lastScoredLiveCols) + QStringLiteral(" tile=") + whole(s.lastScoredLiveTile)
            + QStringLiteral(" samples=") + QString::number(s.scoredLiveSampleCount));
    }
    StressWindow::setFrame(window, topLeftAnchoredFrame(base.size(), v), true);
    // The pass carries no step times; the outcome travels in liveMorphFailures, which scoreVerdict
    // reads.
    co_return QList<PassStats>{PassStats{QStringLiteral("liveMorph.contract"), 0, steps, {}}};
}

} // namespace kavro::BrowseGridResizeStress
