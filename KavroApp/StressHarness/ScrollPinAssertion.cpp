/*
 * Checks that the album grid keeps its scroll position while the window is resized and after the
 * resize ends. The grid is seeded to a known position, the window is driven through a live-resize
 * bracket, and the positions read during and after it are compared with the seed. Vertical cycles
 * run first, and their middle one supplies the pin for the later release snap, so that phase is
 * skipped without it. In places the scroll bar is forced to the top to see whether the position is
 * restored. Failed checks add to one shared counter, and the run goes on after them.
 */
#include "KavroApp/StressHarness/ScrollPinAssertion.h"

#include "KavroApp/AlbumGrid/AlbumGridScrollAnchor.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/LiveDebugEvents.h"
#include "KavroApp/StressHarness/BuiltInDisplayParking.h"
#include "KavroApp/StressHarness/ResizeStressEvents.h"
#include "KavroApp/StressHarness/StressWindow.h"
#include "KavroApp/Support/BrowseGridResizeStress.h"

#include <algorithm>
#include <cmath>
#include <QAbstractScrollArea>
#include <QPointer>
#include <QScrollBar>
#include <QWidget>

namespace kavro::BrowseGridResizeStress {

namespace {

namespace Anchor = AlbumGridScrollAnchor;
namespace Events = ResizeStressEvents;
using LiveDebugEvents::fixed;
using LiveDebugEvents::flag;
using StressWindow::whole;

void logPin(const QString& message) { AlbumGridLiveDebug::log(u"resize.stress.scrollPin", [&] { return message; }); }

// Wraps the scroll view in a QPointer, which becomes null when the view is destroyed during one of
// the waits. The readers then give 0 and the actions do nothing, so the sequence can go on without
// touching a dead view.
struct Grid {
    QPointer<QAbstractScrollArea> view;
    double maxScroll() const
    {
        return view ? std::max<double>(view->verticalScrollBar()->maximum(), 0.0) : 0.0;
    }
    double clipWidth() const { return view ? view->viewport()->width() : 0; }
    // The anchor's own position comes first and the scroll bar is the fallback. With neither, the
    // result is 0, which the checks read as a jump to the top.
    double currentY() const
    {
        if (const auto y = Anchor::currentScrollY())
            return *y;
        return view ? view->verticalScrollBar()->value() : 0;
    }
    void layout() const
    {
        if (view)
            StressWindow::layoutNow(view->viewport());
    }
    // Imitates a lost position by moving the scroll bar directly, without telling the anchor, so
    // that only a restore can bring it back.
    void injectCollapse() const
    {
        if (view)
            view->verticalScrollBar()->setValue(0);
    }
};

// Releases the old catalog pin before applying the new position, so the earlier pin is not in
// force when the seed is set. Callers must allow for an empty result.
std::optional<double> seedAt(double y)
{
    Anchor::releaseCatalogPinForStress();
    return Anchor::applyScrollY(y, QStringLiteral("stress"), false);
}

// The starting size and the visible area, taken once. All later sizes are fractions of these, so
// errors do not build up from one cycle to the next.
struct Geometry {
    QRectF visible;
    double w0 = 0, h0 = 0, visW = 0, visH = 0;
};

// Without a forced layout the new size is left to the event loop, as in the steps that merely put
// the window back.
void setAnchored(QWidget* window, const Geometry& g, double w, double h, bool layout)
{
    StressWindow::setFrame(window, topLeftAnchoredFrame(QSizeF(w, h), g.visible), true);
    if (layout)
        StressWindow::layoutNow(window);
}

// Each begin needs its end before the next cycle or return; the skips below all come before a
// begin or after an end.
void begin(QWidget* window) { BrowseWindowLiveResizeGate::beginLiveResize(false, window); }
void end() { BrowseWindowLiveResizeGate::endLiveResize(); }

} // namespace

// Sorts its own copy, so the caller's samples keep their order. The 40 steps of a vertical cycle
// give indexes 20 and 38.
std::pair<double, double> scrollPinPercentiles(QList<double> stepMs)
{
    if (stepMs.isEmpty())
        return {0, 0};
    std::sort(stepMs.begin(), stepMs.end());
    const qsizetype n = stepMs.size();
    return {stepMs[n / 2], stepMs[std::min<qsizetype>(n - 1, qsizetype(std::floor(double(n) * 0.95)))]};
}

// Applies limits that grow with the pin but have a floor. For a pin of 3000 the limits are 150 for
// the final drift, 60 for upward drift and 2000 for the jump between steps; for a pin of 1000 they
// are 120, 48 and 2000. A value exactly at a limit passes.
VerticalVerdict judgeVertical(const VerticalCycle& c)
{
    VerticalVerdict v;
    // A pin of 400 or less is left out, because ending below 150 is then no clear sign of a fall
    // to the top.
    const bool fellToTop = c.after < 150 && c.pin > 400;
    // Final drift is judged only for pins in the upper part of the range. A deep pin, such as the
    // one at 0.88, can lie past the end of the range when the view grows taller, and then has to
    // move.
    const bool drifted = c.fraction <= 0.55 && std::abs(c.after - c.pin) > std::max(0.05 * c.pin, 120.0);
    v.upward = c.upwardDrift > std::max(0.02 * c.pin, 48.0);
    v.spam = c.restores > 400;
    v.jitter = c.stepJitter > std::max(0.5 * c.pin, 2000.0);
    v.failed = fellToTop || drifted || v.upward || v.spam || v.jitter || c.injectedCollapseFailed;
    return v;
}

MainTask<void> assertAlbumScrollPinSurvivesCornerResize(QWidget* window)
{
    StressWindow::layoutNow(window);
    co_await sleepFor(200.0);
    Grid grid{deepestContentScrollView(window)};
    if (!grid.view) {
        logPin(QStringLiteral("skip — no scroll view"));
        co_return;
    }
    grid.layout();
    // A short document leaves too little room to tell a kept position from a lost one, so it is
    // skipped and not counted as a failure.
    if (grid.maxScroll() <= 400) {
        logPin(QStringLiteral("skip — short document maxY=") + whole(grid.maxScroll()));
        co_return;
    }
    Geometry g;
    g.visible = stressVisibleFrame(StressWindow::frame(window));
    g.w0 = StressWindow::frame(window).width();
    g.h0 = StressWindow::frame(window).height();
    g.visW = g.visible.width();
    g.visH = g.visible.height();
    // Counts failed checks, not attempts: one attempt of the later phase can add up to three.
    qint64& failures = state().albumScrollPinFailures;

    // Phase 2: the vertical cycles.
    double midPin = 0, midAfter = 0;
    for (const double f : {0.2, 0.5, 0.88}) {
        // The range is read again for each cycle, because the one before leaves the window at its
        // reduced height.
        grid.layout();
        const double range = grid.maxScroll();
        // Stays at least 40 short of the end: a range of 3000 gives 600, 1500 and 2640.
        const auto seeded = seedAt(std::min(range - 40, f * range));
        // Seeds near the top are useless here: a pin of 48 or less would pass the recovery check
        // even if the view stayed at 0.
        if (!seeded || *seeded <= 80)
            continue;
        const double pin = *seeded;
        co_await sleepFor(50.0);
        const double clipWidthAtStart = grid.clipWidth();
        begin(window);
        co_await StressWindow::yield();
        co_await sleepFor(30.0);
        // The count is a running total, so the cycle's own restores are the difference from this
        // value.
        const qint64 restoresAtStart = Anchor::liveRestoreCount();
        QList<double> stepMs;
        double maxDrift = 0, stepJitter = 0, widthJitter = 0, upwardDrift = 0, unexpectedDrift = 0, previousY = pin;
        bool collapseFailed = false;
        // For a 800 high window in a 900 high area the height grows to min(1160, 855) = 855 and
        // later shrinks to max(496, 420) = 496.
        const double hGrow = std::min(1.45 * g.h0, 0.95 * g.visH);
        const double hShrink = std::max(0.62 * g.h0, 420.0);
        // Called once per step, after the resize and its yield. It reads the range anew, because
        // each height changes how far the view can scroll.
        const auto sample = [&](double stepStart) {
            stepMs.append((StressWindow::uptime() - stepStart) * 1000);
            const double y = grid.currentY();
            const double range = grid.maxScroll();
            maxDrift = std::max(maxDrift, std::abs(y - pin));
            stepJitter = std::max(stepJitter, std::abs(y - previousY));
            widthJitter = std::max(widthJitter, std::abs(grid.clipWidth() - clipWidthAtStart));
            // Only movement towards the top counts, and a negative position is ignored.
            if (y >= 0)
                upwardDrift = std::max(upwardDrift, pin - y);
            // Drift is unexpected only while the pin can still be reached. If the pin is 2640 and
            // the range falls to 2500, the forced 140 counts in maxDrift but not here. The margin
            // of 1 allows for rounding.
            if (pin <= range + 1)
                unexpectedDrift = std::max(unexpectedDrift, std::abs(y - pin));
            previousY = y;
        };
        for (int i = 1; i <= 20; ++i) {
            const double stepStart = StressWindow::uptime();
            setAnchored(window, g, g.w0, g.h0 + (double(i) / 20) * (hGrow - g.h0), true);
            co_await StressWindow::yield();
            // Halfway through the growth the view is thrown to the top while the gate is open, and
            // the live pin has one yield and 50 ms to bring it back. That wait is in this step's
            // time, but as the largest of 40 samples it sorts to index 39, past the one that p95
            // reads.
            if (i == 10) {
                grid.injectCollapse();
                co_await StressWindow::yield();
                co_await sleepFor(50.0);
                const double recovered = grid.currentY();
                const bool ok = std::abs(recovered - pin) <= 48;
                AlbumGridLiveDebug::log(u"resize.stress.heightLock", [&] { return Events::heightLock(ok, pin, recovered); });
                if (!ok) {
                    StressWindow::harnessLine(QStringLiteral("FAIL — heightLock injected collapse pin=") + whole(pin) + QStringLiteral(" recovered=") + whole(recovered));
                    collapseFailed = true;
                }
            }
            sample(stepStart);
        }
        // Runs from the grown height down past the starting one in the same bracket, so the pin
        // must survive the change of direction as well.
        for (int j = 1; j <= 20; ++j) {
            const double stepStart = StressWindow::uptime();
            setAnchored(window, g, g.w0, hGrow + (double(j) / 20) * (hShrink - hGrow), true);
            co_await StressWindow::yield();
            sample(stepStart);
        }
        end();
        // The position is read only after this wait, so late work after the release is judged too.
        co_await sleepFor(260.0);
        const double after = grid.currentY();
        const qint64 restores = Anchor::liveRestoreCount() - restoresAtStart;
        const auto [p50, p95] = scrollPinPercentiles(stepMs);
        AlbumGridLiveDebug::log(u"resize.stress.scrollPin.vertical", [&] {
            return Events::scrollPinVertical({f, pin, after, unexpectedDrift, upwardDrift, maxDrift, stepJitter, restores, widthJitter, p50, p95});
        });
        StressWindow::harnessLine(QStringLiteral("vertical@") + fixed(f * 100, 0) + QStringLiteral("% before=") + whole(pin) + QStringLiteral(" after=") + whole(after)
            + QStringLiteral(" unexpectedDrift=") + whole(unexpectedDrift) + QStringLiteral(" upwardDrift=") + whole(upwardDrift)
            + QStringLiteral(" stepJitter=") + whole(stepJitter) + QStringLiteral(" restores=") + QString::number(restores)
            + QStringLiteral(" virtTop=false p50=") + fixed(p50) + QStringLiteral("ms p95=") + fixed(p95) + QStringLiteral("ms"));
        // The order differs from the log struct above: here the fraction comes after the restores.
        // Both lists are matched by position, so check each against its own struct.
        const VerticalVerdict v = judgeVertical({pin, after, upwardDrift, stepJitter, restores, f, collapseFailed});
        if (v.failed) {
            ++failures;
            StressWindow::harnessLine(QStringLiteral("FAIL — vertical frac=") + fixed(f, 2) + QStringLiteral(" pin=") + whole(pin) + QStringLiteral(" after=") + whole(after)
                + QStringLiteral(" upwardDrift=") + whole(upwardDrift) + QStringLiteral(" stepJitter=") + whole(stepJitter)
                + QStringLiteral(" restores=") + QString::number(restores) + QStringLiteral(" upward=") + flag(v.upward) + QStringLiteral(" spam=")
                + flag(v.spam) + QStringLiteral(" jitter=") + flag(v.jitter) + QStringLiteral(" virtTop=false"));
        } else {
            StressWindow::harnessLine(QStringLiteral("vertical@") + fixed(f * 100, 0) + QStringLiteral("% OK pin=") + whole(pin) + QStringLiteral(" after=") + whole(after)
                + QStringLiteral(" upwardDrift=") + whole(upwardDrift) + QStringLiteral(" restores=") + QString::number(restores)
                + QStringLiteral(" stepJitter=") + whole(stepJitter) + QStringLiteral(" virtTop=false"));
        }
        // Matches only the 0.5 cycle. If that one was skipped, midPin stays 0 and the test below
        // ends the run before the next phase.
        if (std::abs(f - 0.5) < 0.01) {
            midPin = pin;
            midAfter = after;
        }
    }
    if (midPin <= 200) {
        logPin(QStringLiteral("skip — no mid pin sample"));
        co_return;
    }

    // Phase 3: horizontal and release-snap cycles, up to three attempts.
    for (qint64 attempt = 1; attempt <= 3; ++attempt) {
        grid.layout();
        seedAt(std::min(grid.maxScroll() - 40, 0.5 * grid.maxScroll()));
        co_await sleepFor(40.0);
        // The position is read back and used as the pin, because the seed may not have landed
        // exactly where it was asked to.
        const double q = grid.currentY();
        if (q <= 200)
            continue;
        // With a width of 1000 in a 1440 wide area this gives min(1324.8, 1350) = 1324.8.
        const double wGrow = std::min(0.92 * g.visW, 1.35 * g.w0);
        begin(window);
        co_await StressWindow::yield();
        for (int k = 1; k <= 16; ++k) {
            setAnchored(window, g, g.w0 + (double(k) / 16) * (wGrow - g.w0), g.h0, true);
            co_await StressWindow::yield();
        }
        // Returns to the starting width, so the positions before and after are compared at the
        // same width and a difference is not just a new row layout.
        for (int k = 1; k <= 16; ++k) {
            setAnchored(window, g, wGrow + (double(k) / 16) * (g.w0 - wGrow), g.h0, true);
            co_await StressWindow::yield();
        }
        co_await sleepFor(50.0);
        const double atUp = grid.currentY();
        // The jump to the top is now made after the gate has closed, so this tests recovery after
        // the release, where the vertical cycle tested it during the drag. atUp has to be read
        // before the end.
        end();
        co_await StressWindow::yield();
        grid.injectCollapse();
        co_await StressWindow::yield();
        co_await sleepFor(80.0);
        const double post = grid.currentY();
        co_await sleepFor(300.0);
        const double settled = grid.currentY();
        const std::optional<double> rowDrift = Anchor::rowAnchorDriftForStress();
        // The drift of the anchored row is preferred when there is one; otherwise the plain
        // distance between the settled position and the pin is reported.
        const double disposition = rowDrift.value_or(std::abs(settled - q));
        const bool collapsed = q > 400 && settled < 80;
        // Logged only. A view that is still at the top after 80 ms but recovers in the next 300 ms
        // does not fail.
        const bool collapsedAfterUnfreeze = q > 400 && post < 80;
        AlbumGridLiveDebug::log(u"resize.stress.scrollPin.horizontal", [&] {
            return Events::scrollPinHorizontal({attempt, q, atUp, post, settled, disposition, std::abs(post - settled), collapsed, collapsedAfterUnfreeze});
        });
        StressWindow::harnessLine(QStringLiteral("horizontal@50% round=") + QString::number(attempt) + QStringLiteral(" pin=") + whole(q) + QStringLiteral(" post=")
            + whole(post) + QStringLiteral(" settled=") + whole(settled) + QStringLiteral(" dispositionDrift=") + whole(disposition)
            + QStringLiteral(" collapsedAfterUnfreeze=") + flag(collapsedAfterUnfreeze));
        // The row drift has a fixed limit of 24. Without it the limit depends on the pin: 160 for
        // a pin of 2000 and 120 for a pin of 1000. A collapse fails in either case.
        const bool horizontalFailed = collapsed || (rowDrift && *rowDrift > 24) || (!rowDrift && std::abs(settled - q) > std::max(120.0, 0.08 * q));
        if (horizontalFailed) {
            ++failures;
            StressWindow::harnessLine(QStringLiteral("FAIL — horizontal disposition round=") + QString::number(attempt) + QStringLiteral(" pin=") + whole(q)
                + QStringLiteral(" settled=") + whole(settled) + QStringLiteral(" dispositionDrift=") + whole(disposition));
        } else {
            StressWindow::harnessLine(QStringLiteral("horizontalDisposition OK round=") + QString::number(attempt) + QStringLiteral(" pin=") + whole(q)
                + QStringLiteral(" settled=") + whole(settled));
        }
        begin(window);
        setAnchored(window, g, g.w0, g.h0, false);
        co_await StressWindow::yield();
        end();
        co_await sleepFor(100.0);

        // The release snap: both edges shrink together, then the drag lets go.
        seedAt(midPin);
        co_await sleepFor(40.0);
        begin(window);
        co_await StressWindow::yield();
        // A 1000x800 window goes down to 720x680. The floors of 640 and 480 keep a small window
        // from shrinking further than that.
        const double wSnap = std::max(0.72 * g.w0, 640.0);
        const double hSnap = std::max(0.85 * g.h0, 480.0);
        double liveDrift = 0, liveUpward = 0;
        bool collapsedDuringLive = false;
        for (int k = 1; k <= 16; ++k) {
            const double t = double(k) / 16;
            setAnchored(window, g, g.w0 + t * (wSnap - g.w0), g.h0 + t * (hSnap - g.h0), true);
            co_await StressWindow::yield();
            const double y = grid.currentY();
            if (midPin > 400 && y < 80)
                collapsedDuringLive = true;
            // The live target is used instead of midPin, because narrower rows can move the right
            // position during the drag. Steps without a target add no drift, but the collapse test
            // above still covers them.
            if (const auto target = Anchor::livePinTargetYForStress()) {
                liveDrift = std::max(liveDrift, std::abs(y - *target));
                if (y >= 0)
                    liveUpward = std::max(liveUpward, *target - y);
            }
        }
        co_await sleepFor(50.0);
        // Must be read before the gate closes: this is the position at the moment of letting go,
        // to which both later readings are compared.
        const double releaseAtUp = grid.currentY();
        end();
        co_await sleepFor(80.0);
        const double postRelease = grid.currentY();
        co_await sleepFor(180.0);
        // Forces any pending layout, so that the settled position belongs to the final geometry.
        StressWindow::layoutNow(window);
        const double releaseSettled = grid.currentY();
        const double ratio = midPin > 1 ? releaseSettled / midPin : 0;
        const bool releaseCollapse = midPin > 400 && releaseAtUp < 80;
        const qint64 restores = Anchor::liveRestoreCount();
        AlbumGridLiveDebug::log(u"resize.stress.scrollPin", [&] {
            return Events::scrollPinRelease({attempt, midPin, releaseAtUp, postRelease, releaseSettled, std::abs(postRelease - releaseAtUp),
                                             std::abs(releaseSettled - releaseAtUp), liveDrift, liveUpward, collapsedDuringLive, ratio,
                                             releaseCollapse, restores});
        });
        StressWindow::harnessLine(QStringLiteral("releaseSnap round=") + QString::number(attempt) + QStringLiteral(" atUp=") + whole(releaseAtUp)
            + QStringLiteral(" postRelease=") + whole(postRelease) + QStringLiteral(" settled=") + whole(releaseSettled)
            + QStringLiteral(" midDrift=") + whole(liveDrift) + QStringLiteral(" upwardDrift=") + whole(liveUpward) + QStringLiteral(" collapsed=")
            + flag(collapsedDuringLive) + QStringLiteral(" releaseDrift=") + whole(std::abs(postRelease - releaseAtUp))
            + QStringLiteral(" settleDrift=") + whole(std::abs(releaseSettled - releaseAtUp)) + QStringLiteral(" virtRelease=") + flag(releaseCollapse));
        // A collapse seen during the steps always fails. One seen only at the release is forgiven
        // if the view settles at 150 or more. With no collapse the drift limits apply: for a
        // midPin of 2000, upward drift may reach 100 and the settling movement 160.
        const bool snapFailed = (releaseCollapse || collapsedDuringLive)
            ? (releaseSettled < 150 || collapsedDuringLive)
            : (liveUpward > std::max(64.0, 0.05 * midPin) || releaseSettled < 150
               || std::abs(releaseSettled - postRelease) > std::max(120.0, 0.08 * midPin));
        if (snapFailed) {
            ++failures;
            StressWindow::harnessLine(QStringLiteral("FAIL — release snap round=") + QString::number(attempt) + QStringLiteral(" atUp=") + whole(releaseAtUp)
                + QStringLiteral(" postRelease=") + whole(postRelease) + QStringLiteral(" settled=") + whole(releaseSettled)
                + QStringLiteral(" upwardDrift=") + whole(liveUpward));
        } else {
            StressWindow::harnessLine(QStringLiteral("releaseSnap OK round=") + QString::number(attempt) + QStringLiteral(" settled=") + whole(releaseSettled)
                + QStringLiteral(" upwardDrift=") + whole(liveUpward) + QStringLiteral(" virtRelease=") + flag(releaseCollapse));
        }
        // A separate and coarser check on the end result: for a midPin of 2000, settling below 700
        // fails. Settling below 150 fails the snap check too, so it adds two to the counter.
        if (releaseSettled < 150 || ratio < 0.35) {
            ++failures;
            StressWindow::harnessLine(QStringLiteral("FAIL — album scroll pin round=") + QString::number(attempt) + QStringLiteral(" before=") + whole(midPin)
                + QStringLiteral(" after=") + whole(releaseSettled));
        } else {
            StressWindow::harnessLine(QStringLiteral("scrollPin OK round=") + QString::number(attempt) + QStringLiteral(" before=") + whole(midPin)
                + QStringLiteral(" afterV=") + whole(midAfter) + QStringLiteral(" after=") + whole(releaseSettled));
        }
        // Puts the starting size back in a bracket of its own, so the next attempt does not begin
        // from the snapped size.
        begin(window);
        setAnchored(window, g, g.w0, g.h0, false);
        co_await StressWindow::yield();
        end();
        co_await sleepFor(120.0);
    }
}

} // namespace kavro::BrowseGridResizeStress
