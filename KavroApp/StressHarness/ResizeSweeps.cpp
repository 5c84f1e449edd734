/*
 * Plans window sizes, drives the window through them and times each step. A suite settles the
 * display, the visible area and the size bounds once, then awaits its passes one after another,
 * because they share one window, one live-resize gate and the global perf counters. Each sweep
 * opens the gate, warms up, times its steps, closes the gate and only then scores the slider and
 * the Songs table, adding failures to the shared state. The legacy suite skips the bounds and
 * works out its widths from the base frame.
 */
#include "KavroApp/StressHarness/ResizeSweeps.h"

#include "KavroApp/Browse/BrowseViewportSoftResizeGate.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Probes/BrowseTileSizeSliderChromeProbe.h"
#include "KavroApp/Songs/SongsLiveResizePolicy.h"
#include "KavroApp/StressHarness/BuiltInDisplayParking.h"
#include "KavroApp/StressHarness/ResizeStressEvents.h"
#include "KavroApp/StressHarness/StressWindow.h"
#include "KavroApp/TestSurfaces/GridResizeTestPerf.h"

#include <algorithm>
#include <QPointer>
#include <QWidget>

namespace kavro::BrowseGridResizeStress {

namespace {

namespace SliderProbe = BrowseTileSizeSliderChromeProbe;

QRectF anchored(const QSizeF& size, const QRectF& visible) { return topLeftAnchoredFrame(size, visible); }

// Both dimensions use the same t, so a corner sweep reaches its final width and height on the same
// step.
QSizeF lerp(const QSizeF& a, const QSizeF& b, double t)
{
    return QSizeF(a.width() + (b.width() - a.width()) * t, a.height() + (b.height() - a.height()) * t);
}

// Milliseconds to sleep after each step. A result of 0 for fast means that no sleep is awaited at
// all.
double paceMs(Pace pace) { return pace == Pace::slow ? 50 : pace == Pace::medium ? 24 : 0; }

} // namespace

QString text(Pace pace) { return pace == Pace::slow ? QStringLiteral("slow") : pace == Pace::medium ? QStringLiteral("medium") : QStringLiteral("fast"); }
QString text(Axis axis)
{
    return axis == Axis::corner ? QStringLiteral("corner") : axis == Axis::horizontal ? QStringLiteral("horizontal") : QStringLiteral("vertical");
}
QString text(Direction direction) { return direction == Direction::grow ? QStringLiteral("grow") : QStringLiteral("shrink"); }

// Turns a minimum size and a visible area into usable limits. With no minimum and a visible area
// of 1440x900 the result is 580x480 up to 1416x876. A minimum width of 300 is raised to 480,
// whereas a missing one becomes 580.
SizeBounds sizeBounds(const QSizeF& windowMinimum, const QRectF& visible)
{
    double minW = windowMinimum.width() > 0 ? windowMinimum.width() : 580;
    if (minW <= 480)
        minW = 480;
    double minH = windowMinimum.height();
    if (minH <= 480)
        minH = 480;
    // The maximum is kept at least 40 above the minimum, even if that exceeds the visible area: a
    // visible width of 500 with a minimum of 580 gives 620, not 476. This keeps a sweep from
    // having zero length and gives the clamps in sweepEnds() a valid range.
    const double maxW = std::max(std::max(visible.width() - 24, 320.0), minW + 40);
    const double maxH = std::max(std::max(visible.height() - 24, 240.0), minH + 40);
    return {minW, minH, maxW, maxH};
}

SizeBounds sizeBounds(const QWidget* window, const QRectF& visible)
{
    // The frame's minimum: the client's minimum with the decorations around it.
    const QRectF frame = StressWindow::frame(window);
    // Frame size less client size, so that the minimum is in the same frame units that setFrame()
    // and the sweeps use.
    const QSizeF decorations(frame.width() - window->width(), frame.height() - window->height());
    const QSize minimum = window->minimumSize();
    // isEmpty() is true as soon as one side is 0 or less, so a window with only a minimum width
    // falls back to the defaults for both sides. The invalid QSizeF stands for no minimum.
    return sizeBounds(minimum.isEmpty() ? QSizeF() : QSizeF(minimum) + decorations, visible);
}

// The swept side runs between its limits and the other side stays at the current size, clamped
// into the bounds. For a 1000x700 window with bounds 580x480 to 1416x876, a horizontal grow goes
// from 580x700 to 1416x700, and a corner shrink from 1416x876 to 580x480. The current size has no
// influence on a corner sweep.
std::pair<QSizeF, QSizeF> sweepEnds(const QSizeF& current, const SizeBounds& b, Axis axis, Direction direction)
{
    const double cw = std::clamp(current.width(), b.minWidth, b.maxWidth);
    const double ch = std::clamp(current.height(), b.minHeight, b.maxHeight);
    const bool grow = direction == Direction::grow;
    const double w0 = grow ? b.minWidth : b.maxWidth, w1 = grow ? b.maxWidth : b.minWidth;
    const double h0 = grow ? b.minHeight : b.maxHeight, h1 = grow ? b.maxHeight : b.minHeight;
    switch (axis) {
    case Axis::corner: return {QSizeF(w0, h0), QSizeF(w1, h1)};
    case Axis::horizontal: return {QSizeF(w0, ch), QSizeF(w1, ch)};
    case Axis::vertical: return {QSizeF(cw, h0), QSizeF(cw, h1)};
    }
    return {};
}

qint64 stepsOrDefault(std::optional<qint64> requested, qint64 suiteDefault)
{
    return requested && *requested >= 1 ? *requested : suiteDefault;
}

// Half the steps, but never fewer than 24: 100 gives 50, while 10 gives 24, so a burst can have
// more steps than the normal sweeps of a short run.
qint64 burstSteps(qint64 steps) { return steps < 48 ? 24 : steps / 2; }

// The arguments are values because the coroutine suspends many times, and a reference could
// outlive what it refers to. The window is a plain pointer used after each suspension, so it must
// stay alive until the task ends.
MainTask<PassStats> runSweep(QWidget* window, QRectF visible, SizeBounds bounds, qint64 steps, Pace pace, Axis axis,
                             Direction direction, QString labelOverride)
{
    // At least one step, since n divides the interpolation below.
    const qint64 n = std::max<qint64>(steps, 1);
    const QString label = labelOverride.isEmpty() ? text(pace) + u'.' + text(axis) + u'.' + text(direction) : labelOverride;
    const auto [start, end] = sweepEnds(StressWindow::frame(window).size(), bounds, axis, direction);
    const bool songs = isSongsStressSection();
    const bool slider = scoresDensitySliderChrome();
    const bool display = setFrameDisplays();
    const bool tight = tightTiming();
    // Cleared here so that the tracking verdict at the end covers this sweep alone.
    if (songs)
        SongsLiveResizeDiagnostics::reset();

    // The gate stays open from the preparation to the last timed step. An early return added in
    // between would leave it open for the next pass.
    BrowseWindowLiveResizeGate::beginLiveResize(false, window);
    co_await StressWindow::yield();
    co_await sleepFor(120.0);
    StressWindow::setFrame(window, anchored(start, visible), true);
    StressWindow::layoutNow(window);
    co_await sleepFor(120.0);
    // A few untimed steps away from the start and back again, so that first-time layout work for
    // these sizes falls before tStart rather than in the first samples.
    for (int k = 1; k <= 3; ++k) {
        StressWindow::setFrame(window, anchored(lerp(start, end, double(k) / double(n)), visible), display);
        if (display)
            StressWindow::layoutNow(window);
    }
    // Displayed whatever the switch says, so the timed loop begins from a window that is really at
    // the start size.
    StressWindow::setFrame(window, anchored(start, visible), true);
    StressWindow::layoutNow(window);
    co_await sleepFor(60.0);
    StressWindow::layoutNow(window);
    for (int k = 0; k < 4; ++k) {
        // Samples are taken over four turns of the event loop before the baseline is armed, which
        // gives the slider time to settle at the start size.
        if (slider)
            SliderProbe::forceSampleIfPossible();
        co_await StressWindow::yield();
    }
    if (slider)
        SliderProbe::armBaseline(label);

    QList<double> stepMs, stepCpuMs, stepQueuedMs;
    stepMs.reserve(n);
    stepCpuMs.reserve(n);
    const double tStart = StressWindow::uptime();
    for (qint64 i = 1; i <= n; ++i) {
        // Counting from 1 skips the start size, which is already set, and lands on the end size at
        // i = n. From 580 to 1416 in 4 steps the widths are 789, 998, 1207 and 1416.
        const QRectF target = anchored(lerp(start, end, double(i) / double(n)), visible);
        const double t0 = StressWindow::uptime();
        const double cpu0 = StressWindow::threadCpuSeconds();
        const double queued0 = StressWindow::threadQueuedSeconds();
        StressWindow::setFrame(window, target, display);
        if (display)
            StressWindow::layoutNow(window);
        if (slider)
            SliderProbe::forceSampleIfPossible();
        // The yield is inside the timed span, so a step also pays for the events that run during
        // it. With tight timing and the fast pace the loop never suspends, and the samples hold
        // only the direct work.
        if (!tight)
            co_await StressWindow::yield();
        stepMs.append((StressWindow::uptime() - t0) * 1000);
        stepCpuMs.append((StressWindow::threadCpuSeconds() - cpu0) * 1000);
        stepQueuedMs.append((StressWindow::threadQueuedSeconds() - queued0) * 1000);
        // The pause comes after the samples, so it stays out of the step times but counts in the
        // pass total: 100 slow steps add about 5000 ms.
        if (const double pause = paceMs(pace); pause > 0)
            co_await sleepFor(pause);
    }
    // Read before the gate closes and the 200 ms settling wait, so neither is part of the total.
    const double tEnd = StressWindow::uptime();
    BrowseWindowLiveResizeGate::endLiveResize();
    co_await sleepFor(200.0);
    StressWindow::layoutNow(window);

    bool sliderOk = true;
    // The baseline was armed under the same label and the same condition, so the two calls must be
    // kept in step. Scoring waits until the closed gate has had its settling time and a final
    // layout.
    if (slider && !SliderProbe::disarmAndScore(label).ok) {
        sliderOk = false;
        ++state().sliderChromeFailures;
    }
    QString songsSuffix;
    // The verdict goes two ways: as text into the sweep's log line and as a count into the shared
    // state.
    if (songs) {
        const SongsLiveResizeDiagnostics& d = SongsLiveResizeDiagnostics::shared();
        const bool tracked = d.tracksLiveWidthAndHeight();
        songsSuffix = u' ' + d.summaryLine() + (tracked ? QStringLiteral(" track=ok") : QStringLiteral(" track=FAIL"));
        if (!tracked)
            ++state().songsLiveTrackingFailures;
    }
    AlbumGridLiveDebug::log(u"resize.stress.sweep", [&] { return ResizeStressEvents::sweep(label, start, end, sliderOk, songsSuffix); });
    co_return PassStats{label, (tEnd - tStart) * 1000, n, stepMs, stepCpuMs, stepQueuedMs};
}

// The bare counterpart of runSweep(): no warm-up, pauses, settling or scoring, and each frame is
// displayed and laid out whatever the display switch says. The caller adds any wait it needs
// between passes. frameAt receives 1 to n.
MainTask<PassStats> runLivePass(QWidget* window, qint64 steps, QString label, std::function<QRectF(qint64)> frameAt)
{
    const qint64 n = std::max<qint64>(steps, 1);
    const bool tight = tightTiming();
    BrowseWindowLiveResizeGate::beginLiveResize(false, window);
    QList<double> stepMs, stepCpuMs, stepQueuedMs;
    stepMs.reserve(n);
    stepCpuMs.reserve(n);
    const double tStart = StressWindow::uptime();
    for (qint64 i = 1; i <= n; ++i) {
        const double t0 = StressWindow::uptime();
        const double cpu0 = StressWindow::threadCpuSeconds();
        const double queued0 = StressWindow::threadQueuedSeconds();
        // frameAt runs inside the timed span, so its own cost is part of the step.
        StressWindow::setFrame(window, frameAt(i), true);
        StressWindow::layoutNow(window);
        if (!tight)
            co_await StressWindow::yield();
        stepMs.append((StressWindow::uptime() - t0) * 1000);
        stepCpuMs.append((StressWindow::threadCpuSeconds() - cpu0) * 1000);
        stepQueuedMs.append((StressWindow::threadQueuedSeconds() - queued0) * 1000);
    }
    const double tEnd = StressWindow::uptime();
    BrowseWindowLiveResizeGate::endLiveResize();
    co_return PassStats{label, (tEnd - tStart) * 1000, n, stepMs, stepCpuMs, stepQueuedMs};
}

namespace {

struct SuiteFrame {
    QRectF visible;
    SizeBounds bounds;
};

// Shared start of the full and corners suites. Moving to the display is awaited first, so that the
// visible area and the bounds are worked out only after it has finished.
MainTask<SuiteFrame> openSuite(QWidget* window, QRectF base, bool corners)
{
    const QString status = co_await ensureOnBuiltInDisplay(window);
    AlbumGridLiveDebug::log(u"resize.stress.screen",
                            [&] { return (corners ? QStringLiteral("corners ") : QStringLiteral("full ")) + status; });
    const QRectF visible = stressVisibleFrame(base);
    const SizeBounds bounds = sizeBounds(window, visible);
    AlbumGridLiveDebug::log(u"resize.stress.bounds", [&] {
        return ResizeStressEvents::bounds(QSizeF(bounds.minWidth, bounds.minHeight), QSizeF(bounds.maxWidth, bounds.maxHeight),
                                          visible.size(), corners);
    });
    co_return SuiteFrame{visible, bounds};
}

// Only the size of base is restored; the position comes from anchoring it in the visible area.
void restoreBase(QWidget* window, const QRectF& base, const QRectF& visible)
{
    StressWindow::setFrame(window, topLeftAnchoredFrame(base.size(), visible), true);
    StressWindow::layoutNow(window);
}

} // namespace

// Runs 3 paces x 3 axes x 2 directions = 18 sweeps, then two bursts, and returns the 20 results in
// that order.
MainTask<QList<PassStats>> runFullSuite(QWidget* window, QRectF base, qint64 steps)
{
    const SuiteFrame s = co_await openSuite(window, base, false);
    QList<PassStats> passes;
    for (const Pace pace : {Pace::slow, Pace::medium, Pace::fast})
        for (const Axis axis : {Axis::corner, Axis::horizontal, Axis::vertical})
            for (const Direction direction : {Direction::grow, Direction::shrink}) {
                // Reset before each sweep so that the counters do not mix passes.
                GridResizeTestPerf::reset();
                passes.append(co_await runSweep(window, s.visible, s.bounds, steps, pace, axis, direction));
                co_await sleepFor(280.0);
            }
    // One reset covers both bursts, so their perf counters add up across grow and shrink.
    const qint64 k = burstSteps(steps);
    GridResizeTestPerf::reset();
    passes.append(co_await runSweep(window, s.visible, s.bounds, k, Pace::fast, Axis::corner, Direction::grow, QStringLiteral("burst.corner.grow")));
    passes.append(co_await runSweep(window, s.visible, s.bounds, k, Pace::fast, Axis::corner, Direction::shrink, QStringLiteral("burst.corner.shrink")));
    restoreBase(window, base, s.visible);
    co_return passes;
}

// The short form of the full suite: corner sweeps at the fast pace only, two with the full steps
// and two bursts, four results in all.
MainTask<QList<PassStats>> runCornersSuite(QWidget* window, QRectF base, qint64 steps)
{
    const SuiteFrame s = co_await openSuite(window, base, true);
    QList<PassStats> passes;
    for (const Direction direction : {Direction::grow, Direction::shrink}) {
        GridResizeTestPerf::reset();
        passes.append(co_await runSweep(window, s.visible, s.bounds, steps, Pace::fast, Axis::corner, direction));
        co_await sleepFor(80.0);
    }
    const qint64 k = burstSteps(steps);
    GridResizeTestPerf::reset();
    passes.append(co_await runSweep(window, s.visible, s.bounds, k, Pace::fast, Axis::corner, Direction::grow, QStringLiteral("burst.corner.grow")));
    co_await sleepFor(80.0);
    passes.append(co_await runSweep(window, s.visible, s.bounds, k, Pace::fast, Axis::corner, Direction::shrink, QStringLiteral("burst.corner.shrink")));
    restoreBase(window, base, s.visible);
    co_return passes;
}

// The first two passes change only the width, 8 per step, and keep the top-left corner. With 60
// steps the window widens by 480 and then shrinks back by the same amount.
MainTask<QList<PassStats>> runLegacySuite(QWidget* window, QRectF base, qint64 steps)
{
    QList<PassStats> passes;
    GridResizeTestPerf::reset();
    passes.append(co_await runLivePass(window, steps, QStringLiteral("liveWiden"), [base](qint64 i) {
        return QRectF(base.topLeft(), QSizeF(base.width() + 8 * double(i), base.height()));
    }));
    co_await sleepFor(400.0);
    GridResizeTestPerf::reset();
    // Read after the wait, so the shrink starts from the frame the window really has, not from the
    // one the widening pass asked for.
    const QRectF f = StressWindow::frame(window);
    // The width stops at the base width. Both frames are captured by value, so the callable does
    // not depend on this coroutine's locals.
    passes.append(co_await runLivePass(window, steps, QStringLiteral("liveShrink"), [f, base](qint64 i) {
        return QRectF(f.topLeft(), QSizeF(std::max(f.width() - 8 * double(i), base.width()), f.height()));
    }));
    StressWindow::setFrame(window, base, true);
    StressWindow::layoutNow(window);
    co_await sleepFor(400.0);
    GridResizeTestPerf::reset();
    // The thrash runs under the soft-resize gate instead of the live-resize one, so this begin and
    // the end below are a pair of their own.
    BrowseViewportSoftResizeGate::begin();
    const qint64 n = std::max<qint64>(steps, 1);
    QList<double> stepMs;
    stepMs.reserve(n);
    const double tStart = StressWindow::uptime();
    for (qint64 i = 1; i <= n; ++i) {
        const double t0 = StressWindow::uptime();
        // Odd steps add 48 and even steps 160, so after the first step the width jumps by 112 each
        // time, back and forth.
        StressWindow::setFrame(window, QRectF(base.topLeft(), QSizeF(base.width() + (i % 2 ? 48 : 160), base.height())), true);
        StressWindow::layoutNow(window);
        // Counted in the step time, so each thrash sample includes this wait of about 1 ms.
        co_await sleepFor(1.0);
        stepMs.append((StressWindow::uptime() - t0) * 1000);
    }
    const double tEnd = StressWindow::uptime();
    BrowseViewportSoftResizeGate::end();
    co_await sleepFor(220.0);
    // This pass takes wall-clock samples only; no CPU or queued times are passed on.
    passes.append(PassStats{QStringLiteral("thrash"), (tEnd - tStart) * 1000, n, stepMs});
    co_return passes;
}

} // namespace kavro::BrowseGridResizeStress
