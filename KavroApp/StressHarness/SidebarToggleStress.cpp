/*
 * Toggles the sidebar and judges how smoothly the grid follows. runSidebarToggleStress sizes the
 * window and, for each scroll fraction, has runToggle collapse and then expand the sidebar. During
 * a toggle SidebarFrameSampler records the detail column and the first row of cells, read from the
 * visual probe, along with timer timestamps. analyseToggle turns those records into settle times,
 * overflow, gutters and stalls, and lists the limits that were broken. The probe must be armed
 * beforehand, and the analyses stay in a shared list until the next run clears it.
 */
#include "KavroApp/StressHarness/SidebarToggleStress.h"

#include "KavroApp/AlbumGrid/AlbumGridScrollAnchor.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/LiveDebugEvents.h"
#include "KavroApp/ResizeStress/AlbumGridRealDragStress.h"
#include "KavroApp/StressHarness/ResizeStressEvents.h"
#include "KavroApp/StressHarness/StressWindow.h"
#include "KavroApp/Support/AlbumGridVisualProbe.h"
#include "KavroApp/Support/BrowseGridResizeStress.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <QAbstractScrollArea>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QWidget>

namespace kavro::BrowseGridResizeStress {

namespace {

namespace VisualProbe = AlbumGridVisualProbe;
namespace Events = ResizeStressEvents;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// NaN also prints as "inf", so "lead=inf" in a gutter message means that no settled row was found.
QString length(double v) { return std::isfinite(v) ? LiveDebugEvents::fixed(v) : QStringLiteral("inf"); }
void sidebarLine(const QString& text) { StressWindow::writeLine(QStringLiteral("[Sidebar] ") + text); }

} // namespace

// Climbs from the view to the nearest splitter with at least two panes and takes the right edge of
// pane 0, in window coordinates, as the column's left edge. In a window 1100 wide with a visible
// pane spanning 0 to 220 the result is {220, 1100}; with a hidden or collapsed pane, or no
// splitter, it starts at 0.
std::pair<double, double> detailColumnXRange(QWidget* view)
{
    QWidget* window = view->window();
    const double upper = window ? window->width() : view->width();
    for (QWidget* w = view; w; w = w->parentWidget()) {
        auto* split = qobject_cast<QSplitter*>(w);
        if (!split || split->count() < 2)
            continue;
        QWidget* pane = split->widget(0);
        // A pane the splitter collapsed stays visible at its minimum width, moved out of the
        // splitter's rect: its size reads 0 there.
        const bool collapsed = split->sizes().value(0) == 0 || (pane && !split->rect().intersects(pane->geometry()));
        double lower = 0;
        if (pane && !collapsed && pane->isVisible() && pane->width() >= 1)
            lower = std::max(0.0, double(pane->mapTo(pane->window(), QPoint(pane->width(), 0)).x()));
        return {lower, upper};
    }
    return {0, upper};
}

namespace {

struct Cell {
    QString key;
    double top = 0, left = 0, right = 0;
};

// Finds the topmost row whose cells begin inside the viewport. A row whose top is scrolled more
// than 1 point above the edge is skipped, as is one starting in the last 40 points. Tops of 100,
// 101 and 340 yield the first two cells, since a row gathers tops less than 2 points from the
// smallest. Cells without a recorded x range are left out.
QList<Cell> firstRowCells(double viewportTop, double viewportBottom)
{
    QList<Cell> candidates;
    const auto& ranges = VisualProbe::xRangeByKey();
    for (auto it = VisualProbe::minYByKey().cbegin(); it != VisualProbe::minYByKey().cend(); ++it) {
        const double y = it.value();
        const auto range = ranges.constFind(it.key());
        if (y >= viewportTop - 1 && y < viewportBottom - 40 && range != ranges.cend())
            candidates.append({it.key(), y, range->lower, range->upper});
    }
    if (candidates.isEmpty())
        return {};
    double lowest = candidates.first().top;
    for (const Cell& c : candidates)
        lowest = std::min(lowest, c.top);
    QList<Cell> row;
    for (const Cell& c : candidates)
        if (c.top - lowest < 2)
            row.append(c);
    return row;
}

} // namespace

SidebarFrameSampler::SidebarFrameSampler(QAbstractScrollArea* view, double top, double bottom) : m_view(view), m_top(top), m_bottom(bottom)
{
    view->viewport()->installEventFilter(this);
    m_frames.setTimerType(Qt::PreciseTimer);
    m_frames.setInterval(16);
    connect(&m_frames, &QTimer::timeout, this, &SidebarFrameSampler::tick);
    // This finer timer records only times. Both timers need the event loop, so a blocked main
    // thread shows up as a gap between neighbouring timestamps.
    m_stalls.setTimerType(Qt::PreciseTimer);
    m_stalls.setInterval(2);
    connect(&m_stalls, &QTimer::timeout, this, [this] { timerTicks.append(StressWindow::uptime()); });
    m_frames.start();
    m_stalls.start();
    // Samples at once, so that the list opens with the state before the toggle, which
    // analyseToggle uses as its baseline.
    tick();
}

void SidebarFrameSampler::stop()
{
    m_frames.stop();
    m_stalls.stop();
    if (m_view)
        m_view->viewport()->removeEventFilter(this);
}

bool SidebarFrameSampler::eventFilter(QObject*, QEvent* event)
{
    if (event->type() == QEvent::Paint && m_frames.isActive() && m_view) {
        // The column this paint draws the cells into: until the next paint it is the one on screen.
        m_drawnColumn = detailColumnXRange(m_view);
        sample(StressWindow::uptime(), true);
    }
    // The event is only observed; returning true would swallow the viewport's paint.
    return false;
}

void SidebarFrameSampler::tick()
{
    // Paints add samples but no frame time, so the hitch figures measure the regularity of the
    // timer alone.
    frameTimes.append(StressWindow::uptime());
    sample(frameTimes.last(), false);
}

void SidebarFrameSampler::sample(double at, bool paintStart)
{
    if (!m_view)
        return;
    // A tick between a move of the splitter and the grid's next paint sees the new column but the
    // cells of the last paint; the frame on screen still shows them in the column they were drawn in.
    const auto [minX, maxX] = paintStart || !m_drawnColumn ? detailColumnXRange(m_view) : *m_drawnColumn;
    const QList<Cell> cells = firstRowCells(m_top, m_bottom);
    // With no cells the row fields stay 0, and a column count of 0 tells readers to ignore them.
    FrameSample s{at, minX, maxX, cells.size(), 0, 0, 0, paintStart};
    if (!cells.isEmpty()) {
        s.rowMinX = std::numeric_limits<double>::max();
        for (const Cell& c : cells) {
            s.tile = std::max(s.tile, c.right - c.left);
            s.rowMinX = std::min(s.rowMinX, c.left);
            s.rowMaxX = std::max(s.rowMaxX, c.right);
        }
    }
    samples.append(s);
}

namespace {

// Takes seconds and returns milliseconds. Ticks at 1.000, 1.016 and 1.060 give 44 and add one to
// over25. A gap counts only if it begins at or after from; over25 is added to, not reset.
double largestGap(const QList<double>& ticks, double from, qint64* over25 = nullptr)
{
    double largest = 0;
    for (qsizetype i = 1; i < ticks.size(); ++i) {
        if (ticks[i - 1] < from)
            continue;
        const double gap = (ticks[i] - ticks[i - 1]) * 1000;
        largest = std::max(largest, gap);
        if (over25 && gap > 25)
            ++*over25;
    }
    return largest;
}

QList<ToggleAnalysis>& analyses()
{
    static QList<ToggleAnalysis> list;
    return list;
}

// The bus signal flips the sidebar rather than setting it, so collapse must match the actual
// state: the sidebar has to be open before a collapsing call. Only that call scrolls; the
// expanding one measures at the position it finds.
MainTask<bool> runToggle(bool collapse, double fraction, QWidget* window, bool albumsSurface)
{
    const QString label = Events::sidebarToggleLabel(collapse, fraction);
    QAbstractScrollArea* view = nullptr;
    if (albumsSurface && AlbumGridScrollAnchor::scrollView() && AlbumGridScrollAnchor::scrollView()->window())
        view = AlbumGridScrollAnchor::scrollView();
    else
        view = AlbumGridRealDragStress::tallestScrollView(window);
    if (!view) {
        sidebarLine(QStringLiteral("FAIL ") + label + QStringLiteral(" — no grid scroll view"));
        co_return false;
    }
    if (collapse) {
        StressWindow::layoutNow(view->viewport());
        const double maxOffset = std::max<double>(view->verticalScrollBar()->maximum(), 0.0);
        // Stops 40 points short of the end: with a maximum of 1000, a fraction of 0.5 gives 500
        // and 1.0 gives 960.
        const double target = fraction != 0 ? std::min(maxOffset - 40, maxOffset * fraction) : 0.0;
        if (albumsSurface && fraction > 0) {
            AlbumGridScrollAnchor::releaseCatalogPinForStress();
            AlbumGridScrollAnchor::applyScrollY(target, QStringLiteral("stress"), false);
        } else {
            view->verticalScrollBar()->setValue(int(std::lround(target)));
        }
        co_await sleepFor(500.0);
    }
    QWidget* viewport = view->viewport();
    const double top = viewport->mapTo(window, QPoint(0, 0)).y();
    const double bottom = top + viewport->height();
    auto sampler = std::make_unique<SidebarFrameSampler>(view, top, bottom);
    co_await sleepFor(120.0);
    // Read before the signal, because directly connected receivers run inside the emit and their
    // work belongs to the measured time.
    const double t0 = StressWindow::uptime();
    Q_EMIT StressBus::shared().toggleSidebar();
    co_await sleepFor(1400.0);
    sampler->stop();
    const QHash<QString, double> live = co_await AlbumGridRealDragStress::liveVisibleCells(view, top, bottom);
    QList<std::pair<double, double>> settled;
    // Applies the 2-point row rule of firstRowCells to the cells reported live after the wait;
    // their x ranges still come from the probe.
    if (!live.isEmpty()) {
        const double lowest = *std::min_element(live.cbegin(), live.cend());
        for (auto it = live.cbegin(); it != live.cend(); ++it)
            if (it.value() - lowest < 2)
                if (const auto range = VisualProbe::xRangeByKey().constFind(it.key()); range != VisualProbe::xRangeByKey().cend())
                    settled.append({range->lower, range->upper});
    }
    const ToggleAnalysis a = analyseToggle(sampler->samples, sampler->frameTimes, sampler->timerTicks, t0, fraction, settled);
    analyses().append(a);
    // A failure means that the analysis stopped early and its figures are incomplete, whereas
    // issues come with a full set of figures.
    if (a.failure) {
        sidebarLine(QStringLiteral("FAIL ") + label + QStringLiteral(" — ") + *a.failure);
        co_return false;
    }
    if (qEnvironmentVariable("KAVRO_SIDEBAR_TIMELINE") == u"1") {
        sidebarLine(label + QStringLiteral(" toggleAt=") + LiveDebugEvents::fixed(t0, 3));
        const QList<double>& ticks = sampler->frameTimes;
        for (qsizetype i = 1; i < ticks.size(); ++i)
            if (ticks[i - 1] >= t0 - 0.02 && ticks[i] - ticks[i - 1] >= 0.025)
                sidebarLine(QStringLiteral("gap +") + QString::number(qint64((ticks[i - 1] - t0) * 1000)) + QStringLiteral("ms → +")
                    + QString::number(qint64((ticks[i] - t0) * 1000)) + QStringLiteral("ms"));
        const FrameSample* printed = nullptr;
        for (const FrameSample& s : sampler->samples) {
            if (s.uptime < t0 - 0.001)
                continue;
            // Compares with the last printed sample, not the previous one, so a slow drift is
            // still printed once it adds up to half a point.
            if (printed && std::abs(s.detailMinX - printed->detailMinX) < 0.5 && std::abs(s.tile - printed->tile) < 0.5
                && std::abs(s.rowMinX - printed->rowMinX) < 0.5 && std::abs(s.rowMaxX - printed->rowMaxX) < 0.5 && s.columns == printed->columns)
                continue;
            printed = &s;
            sidebarLine(QStringLiteral("t=+") + QString::number(qint64((s.uptime - t0) * 1000)) + QStringLiteral("ms detail=") + length(s.detailMinX)
                + QChar(0x2026) + length(s.detailMaxX) + QStringLiteral(" cols=") + QString::number(s.columns) + QStringLiteral(" tile=")
                + length(s.tile) + QStringLiteral(" row=") + length(s.rowMinX) + QChar(0x2026) + length(s.rowMaxX) + QStringLiteral(" lead=")
                + length(s.rowMinX - s.detailMinX) + QStringLiteral(" trail=") + length(s.detailMaxX - s.rowMaxX));
        }
    }
    // Only adds detail to the output; the toggle then fails through the gutter check, which needs
    // a settled row.
    if (settled.isEmpty()) {
        QList<double> tops = VisualProbe::minYByKey().values();
        std::sort(tops.begin(), tops.end());
        QStringList four;
        for (qsizetype i = 0; i < std::min<qsizetype>(4, tops.size()); ++i)
            four.append(u'"' + length(tops[i]) + u'"');
        const QRect r(viewport->mapTo(window, QPoint()), viewport->size());
        sidebarLine(label + QStringLiteral(" no settled row: live=") + QString::number(live.size()) + QStringLiteral(" probes=")
            + QString::number(VisualProbe::minYByKey().size()) + QStringLiteral(" scroll=") + length(r.left()) + QChar(0x2026) + length(r.right() + 1)
            + u'x' + length(r.height()) + QStringLiteral(" hidden=") + LiveDebugEvents::flag(!view->isVisible()) + QStringLiteral(" viewport=")
            + length(top) + QChar(0x2026) + length(bottom) + QStringLiteral(" minYs=[") + four.join(QStringLiteral(", ")) + u']');
    }
    const QString summary = Events::sidebarToggle({collapse, fraction, a.sidebarMs, a.gridMs, a.lagMs, a.frames, a.layouts, a.overflow,
                                                   a.lead, a.trail, a.hitches, a.maxGap, a.mainBlocked});
    AlbumGridLiveDebug::log(u"resize.stress.sidebar", [&] { return summary; });
    if (!a.issues.isEmpty()) {
        sidebarLine(QStringLiteral("FAIL ") + summary + QStringLiteral(" — ") + a.issues.join(QStringLiteral("; ")));
        co_return false;
    }
    sidebarLine(QStringLiteral("OK ") + summary);
    co_return true;
}

} // namespace

// An unset variable gives both defaults, while a set one gives just the pieces that parse,
// possibly none. "0,abc,0.25" yields 0 and 0.25; a piece containing a space is dropped, so "0,
// 0.5" yields only 0. The range is not checked.
QList<double> sidebarFractions(const std::optional<QString>& variable)
{
    if (!variable)
        return {0.0, 0.5};
    QList<double> fractions;
    for (const QString& piece : variable->split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const double value = piece.toDouble(&ok);
        if (ok && !piece.contains(u' ') && std::isfinite(value))
            fractions.append(value);
    }
    return fractions;
}

ToggleAnalysis analyseToggle(const QList<FrameSample>& samples, const QList<double>& frameTimes, const QList<double>& timerTicks,
                             double t0, double fraction, const QList<std::pair<double, double>>& settledRow)
{
    ToggleAnalysis a;
    // timed keeps paint samples as well, for finer settle times; post holds timer samples only, so
    // frame and overflow counts do not depend on how often the grid paints.
    QList<FrameSample> timed, post;
    for (const FrameSample& s : samples)
        if (s.uptime >= t0 - 0.001) {
            timed.append(s);
            if (!s.paintStart)
                post.append(s);
        }
    const auto firstFrame = std::find_if(samples.cbegin(), samples.cend(), [](const FrameSample& s) { return !s.paintStart; });
    if (post.isEmpty() || firstFrame == samples.cend()) {
        a.failure = QStringLiteral("no frames");
        return a;
    }
    const FrameSample& last = post.last();
    const FrameSample& first = *firstFrame;
    if (std::abs(last.detailMinX - first.detailMinX) < 20) {
        a.failure = QStringLiteral("sidebar did not toggle (detailMinX ") + length(first.detailMinX) + QChar(0x2192) + length(last.detailMinX) + u')';
        return a;
    }
    // Settling is the time of the last sample that still differs from the final state. Left edges
    // of 220, 120, 0 and 0 at 0, 16, 32 and 48 ms give about 16 ms, not 32. If nothing differs, it
    // stays at t0 and reads 0.
    double sidebarSettle = t0, gridSettle = t0;
    for (const FrameSample& s : timed) {
        if (std::abs(s.detailMinX - last.detailMinX) > 0.5)
            sidebarSettle = s.uptime;
        if (s.columns != last.columns || std::abs(s.tile - last.tile) > 0.5 || std::abs(s.rowMinX - last.rowMinX) > 0.5)
            gridSettle = s.uptime;
    }
    a.sidebarMs = qint64((sidebarSettle - t0) * 1000);
    a.gridMs = qint64((gridSettle - t0) * 1000);
    a.lagMs = std::max<qint64>(a.gridMs - a.sidebarMs, 0);
    a.frames = post.size();
    for (const FrameSample& s : post) {
        const QString layout = QString::number(s.columns) + u'x' + QString::number(qint64(s.tile));
        // Only changes are recorded: 4x200, 4x200, 5x160, 4x200 becomes three entries, so a layout
        // that flips back remains visible.
        if (a.layouts.isEmpty() || a.layouts.last() != layout)
            a.layouts.append(layout);
        if (s.columns > 0 && (s.rowMinX < s.detailMinX - 1 || s.rowMaxX > s.detailMaxX + 1))
            ++a.overflow;
    }
    double lead = kNaN, trail = kNaN;
    if (!settledRow.isEmpty()) {
        double lo = settledRow.first().first, hi = settledRow.first().second;
        for (const auto& [l, r] : settledRow) {
            lo = std::min(lo, l);
            hi = std::max(hi, r);
        }
        lead = lo - last.detailMinX;
        trail = last.detailMaxX - hi;
        a.lead = lead;
        a.trail = trail;
    }
    // The 20 ms margin takes in the tick just before the toggle. A stall inside the signal's
    // handlers starts from that tick, and a cut at t0 would miss it.
    a.maxGap = largestGap(frameTimes, t0 - 0.02, &a.hitches);
    a.mainBlocked = largestGap(timerTicks, t0 - 0.02);
    // Lag and overflow are judged only at the top of the list; at other fractions they are
    // reported without failing the toggle.
    if (fraction == 0 && a.gridMs - a.sidebarMs >= 35)
        a.issues.append(QStringLiteral("grid settled ") + QString::number(a.lagMs) + QStringLiteral("ms after the sidebar stopped"));
    if (fraction == 0 && a.overflow >= 2)
        a.issues.append(QStringLiteral("grid band outside the detail column in ") + QString::number(a.overflow) + QStringLiteral(" frame(s)"));
    // The side gutters must match within 1 point: 24 and 24.5 pass, 24 and 26 fail. An empty
    // settled row fails as well.
    if (!(!settledRow.isEmpty() && std::abs(lead - trail) <= 1))
        a.issues.append(QStringLiteral("final gutters lead=") + length(lead) + QStringLiteral(" trail=") + length(trail));
    // Two gaps of 30 and 40 ms are tolerated, while a third above 25 ms, or a single one of 55 ms,
    // is an issue.
    if (a.hitches > 2 || a.maxGap > 50)
        a.issues.append(QStringLiteral("frame hitches=") + QString::number(a.hitches) + QStringLiteral(" maxGap=")
                        + LiveDebugEvents::fixed(a.maxGap, 0) + QStringLiteral("ms"));
    return a;
}

// Returns the number of failed toggles, and also 1 when the probe is not armed or no screen is
// found, so 1 does not always mean that a toggle ran.
MainTask<int> runSidebarToggleStress(QWidget* window, bool albumsSurface)
{
    if (!VisualProbe::isArmed()) {
        sidebarLine(QStringLiteral("FAIL — visual probe not armed"));
        co_return 1;
    }
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        co_return 1;
    const QRectF v = screen->availableGeometry();
    // Takes 70 % of the available height but leaves at least 200 points free: 1000 gives 700,
    // while 600 gives 400 rather than 420.
    const double height = std::min(v.height() * 0.7, v.height() - 200);
    const double width = std::min(v.width() - 24, std::max(StressWindow::frame(window).width(), 1100.0));
    StressWindow::setFrame(window, QRectF(v.x() + 12, v.y() + 12, width, height), true);
    co_await sleepFor(1500.0);
    const QList<double> fractions = sidebarFractions(environmentValue("KAVRO_SIDEBAR_FRACTIONS"));
    analyses().clear();
    int failed = 0;
    // Collapsing and then expanding returns the sidebar to its starting state, which the next
    // fraction relies on. A failed toggle is counted and the loop goes on.
    for (const double fraction : fractions) {
        if (!co_await runToggle(true, fraction, window, albumsSurface))
            ++failed;
        if (!co_await runToggle(false, fraction, window, albumsSurface))
            ++failed;
    }
    co_return failed;
}

// Refers to the shared list itself, so the contents are gone once another run starts; copy them to
// keep them.
const QList<ToggleAnalysis>& lastToggleAnalyses() { return analyses(); }

} // namespace kavro::BrowseGridResizeStress
