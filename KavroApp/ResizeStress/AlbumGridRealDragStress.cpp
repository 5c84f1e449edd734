/*
 * Drags the window's edges with posted mouse events and judges whether the grid holds its place
 * while the window resizes. run parks the window and takes the chosen scenarios in table order;
 * for these runScenario scrolls, picks an on-screen tile as anchor, drags the edge out and back,
 * and compares the tile's probe positions with where it began. liveVisibleCells runs before and
 * after the drag to tell tiles on screen from stale probe entries. The probe and the scroll anchor
 * are shared state, so scenarios run one after another. dragRightEdge and tallestScrollView also
 * serve the gutter stress.
 */
#include "KavroApp/ResizeStress/AlbumGridRealDragStress.h"

#include "KavroApp/AlbumGrid/AlbumGridScrollAnchor.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/ResizeStress/WindowEdgeDrag.h"
#include "KavroApp/Support/AlbumGridVisualProbe.h"
#include "LibraryCore/Support/KavroSupportLog.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <QAbstractScrollArea>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QWidget>

namespace kavro::AlbumGridRealDragStress {

namespace {

namespace Probe = AlbumGridVisualProbe;
constexpr double kInf = std::numeric_limits<double>::infinity();

double uptime() { return KavroSupportLog::systemUptimeSeconds(); }
bool timelineSwitch() { return qgetenv("KAVRO_REALDRAG_TIMELINE") == "1"; }
// A fault the checks plant to see themselves fail: the anchor holds the grid this many points off
// its pin while a drag lasts.
std::optional<double> plantedSlip()
{
    bool ok = false;
    // An unset or non-numeric variable leaves ok false; zero, infinities and NaN mean no slip as
    // well.
    const double points = qEnvironmentVariable("KAVRO_REALDRAG_PLANT_SLIP").toDouble(&ok);
    return ok && points != 0 && std::isfinite(points) ? std::optional(points) : std::nullopt;
}

// One whole line to standard error, written with one write.
void emitLine(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

// Absent and non-finite values print as inf, so a measure that could not be taken reads as
// unbounded rather than as 0.
QString f1(double v) { return std::isfinite(v) ? QString::number(v, 'f', 1) : QStringLiteral("inf"); }
QString f1(std::optional<double> v) { return v ? f1(*v) : QStringLiteral("inf"); }
QString trunc(double v) { return std::isfinite(v) ? QString::number(qint64(std::trunc(v))) : QStringLiteral("inf"); }
qint64 rowValue(double y) { return qint64(std::round(2 * y)); }

QString listForm(const QList<double>& values)
{
    QStringList quoted;
    for (const double v : values)
        quoted.append(u'"' + f1(v) + u'"');
    return u'[' + quoted.join(QStringLiteral(", ")) + u']';
}

WindowEdgeDragDriver& driver()
{
    // Built at first use and kept for the process, so runScenario and dragRightEdge post through
    // the same driver.
    static const std::unique_ptr<WindowEdgeDragDriver> d = WindowEdgeDragDriver::forPlatform();
    return *d;
}

double clipY(QAbstractScrollArea* view) { return view->verticalScrollBar()->value(); }
// Relies on the scroll bar counting pixels and ending where the last page begins: a maximum of
// 5000 with a 700-high viewport means a document 5700 high.
double documentHeight(QAbstractScrollArea* view) { return view->verticalScrollBar()->maximum() + view->viewport()->height(); }
// setValue clamps to the bar's range, so a caller that needs the real displacement reads clipY
// afterwards, as liveVisibleCells does.
void scrollTo(QAbstractScrollArea* view, double y) { view->verticalScrollBar()->setValue(int(std::lround(y))); }

struct Band {
    double top = 0;
    double bottom = 0;
    double height = 0;
};
Band bandOf(QAbstractScrollArea* view)
{
    QWidget* viewport = view->viewport();
    const double top = viewport->mapTo(view->window(), QPoint(0, 0)).y();
    return Band{top, top + viewport->height(), double(viewport->height())};
}

// The near values of minYByKey: their count and extremes.
struct Near {
    int count = 0;
    double low = kInf;
    double high = -kInf;
};
// Both bounds are exclusive. With no value between them high is turned from minus to plus
// infinity, so both extremes come out as plus infinity.
Near nearValues(double low, double high)
{
    Near n;
    for (const double v : std::as_const(Probe::minYByKey()))
        if (v > low && v < high) {
            ++n.count;
            n.low = std::min(n.low, v);
            n.high = std::max(n.high, v);
        }
    if (n.count == 0)
        n.high = kInf;
    return n;
}

// The start point of a drag on the window's frame edge, in global coordinates.
QPoint edgePoint(const QRect& frame, Edge edge)
{
    // The last pixel inside the frame, halfway along the edge and so away from the corners, where
    // a drag would resize both dimensions. A frame at (12, 12) of 1100 by 600 gives (1111, 312)
    // for the right edge and (562, 611) for the bottom.
    if (edge == Edge::right)
        return QPoint(frame.x() + frame.width() - 1, frame.y() + frame.height() / 2);
    return QPoint(frame.x() + frame.width() / 2, frame.y() + frame.height() - 1);
}

// Places the window by its outer frame, although setGeometry takes the client area: a 600-high
// frame with a 30-pixel title bar gets a 570-high client area.
void setFrame(QWidget* window, const QRect& frame)
{
    const QRect outer = window->frameGeometry();
    const QRect inner = window->geometry();
    const QMargins margins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                           outer.bottom() - inner.bottom());
    window->setGeometry(frame.marginsRemoved(margins));
}

QString sizeText(const QRect& r) { return QString::number(r.width()) + u'x' + QString::number(r.height()); }

// Returns true when the scenario passes. The view may be destroyed during a wait, so guard is
// tested afterwards. The sample lists live in the coroutine's frame, which keeps them valid for
// the timer's slot across the waits.
MainTask<bool> runScenario(const Scenario& scenario, QWidget* window, bool albumsSurface)
{
    const QString label = scenario.label();
    // Phase 1: the scroll view and the start position.
    QAbstractScrollArea* view = albumsSurface ? AlbumGridScrollAnchor::scrollView() : tallestScrollView(window);
    if (!view || !view->window() || !view->isVisible()) {
        emitLine(QStringLiteral("[RealDrag] FAIL ") + label + QStringLiteral(" — no album scroll view"));
        co_return false;
    }
    const QPointer<QAbstractScrollArea> guard(view);
    const double docH = documentHeight(view);
    const double maxY = std::max(0.0, docH - view->viewport()->height());
    if (maxY <= 400) {
        emitLine(QStringLiteral("[RealDrag] FAIL ") + label + QStringLiteral(" — short document maxY=") + trunc(maxY));
        co_return false;
    }
    // Stays at least 40 short of the end, which also leaves room for the nudge in
    // liveVisibleCells. As maxY exceeds 400 here, the cap can matter only for fractions above 0.9:
    // with maxY 1000, 0.88 gives 880, below 960.
    const double target = scenario.scrollFraction == 0 ? 0 : std::min(maxY - 40, maxY * scenario.scrollFraction);
    if (albumsSurface && scenario.scrollFraction > 0) {
        AlbumGridScrollAnchor::releaseCatalogPinForStress();
        AlbumGridScrollAnchor::applyScrollY(target, QStringLiteral("stress"), false);
    } else {
        scrollTo(view, target);
    }
    co_await sleepFor(400.0);
    if (!guard)
        co_return false;

    // Phase 2: the anchor.
    const Band band = bandOf(view);
    // Tiles that redrew after the nudge, with their tops as they were before it; a stale probe
    // entry cannot become the anchor.
    const QHash<QString, double> startCells = co_await liveVisibleCells(view, band.top, band.bottom);
    if (!guard)
        co_return false;
    std::optional<QString> anchor;
    qint64 anchorRow = 0;
    double anchorX = 0;
    for (auto it = startCells.cbegin(); it != startCells.cend(); ++it) {
        const double y = it.value();
        // In a band from 80 to 680, tops from 84 up to but not including 640 qualify, so the
        // anchor starts inside the view and has more than 40 of height left below its top.
        if (!(y >= band.top + 4 && y < band.bottom - 40))
            continue;
        const qint64 row = rowValue(y);
        const double x = Probe::xRangeByKey().contains(it.key()) ? Probe::xRangeByKey().value(it.key()).lower : 0;
        // Topmost row first, then the leftmost tile. Rows are compared through rowValue so that a
        // fraction of a point does not outweigh the column, and the hash's order has no influence.
        if (!anchor || row < anchorRow || (row == anchorRow && x < anchorX)) {
            anchor = it.key();
            anchorRow = row;
            anchorX = x;
        }
    }
    if (!anchor) {
        emitLine(QStringLiteral("[RealDrag] FAIL ") + label + QStringLiteral(" — no visible album to anchor"));
        co_return false;
    }
    // For the log: distinct tops at half-point precision and up to six gaps between them. Unlike
    // the anchor search, this takes stale entries too.
    QSet<double> realized;
    for (const double v : std::as_const(Probe::minYByKey()))
        realized.insert(double(rowValue(v)) / 2);
    QList<double> rows(realized.cbegin(), realized.cend());
    std::sort(rows.begin(), rows.end());
    QList<double> strides;
    for (qsizetype i = 1; i < rows.size() && strides.size() < 6; ++i)
        strides.append(rows[i] - rows[i - 1]);
    emitLine(QStringLiteral("[RealDrag] rows realized=%1 strides=").arg(rows.size()) + listForm(strides) + QStringLiteral(" docH=")
             + trunc(docH) + QStringLiteral(" clipH=") + trunc(view->viewport()->height()));

    const double startMinY = startCells.value(*anchor);
    const double startClipY = clipY(view);
    const QList<QString> startKeys = startCells.keys();
    const double startInset = 0; // the grid's scroll area has no top content inset
    const QRect startFrame = window->frameGeometry();
    // Starts the probe's own recording of the anchor, read back in phase 5. Both ways out of that
    // phase end it with track(nullopt).
    Probe::track(*anchor);

    // Phase 3: instruments.
    const QPoint start = edgePoint(startFrame, scenario.edge);
    // Shared pointers copied into the slot keep this state alive for as long as the connection
    // exists.
    auto reports = std::make_shared<int>(0);
    auto movement = std::make_shared<QList<std::pair<QString, double>>>();
    auto lastY = std::make_shared<double>(startClipY);
    const auto observer = QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, view, [=](int value) {
        const double y = value;
        const double prev = *lastY;
        if (std::abs(y - prev) <= 0.5)
            return;
        *lastY = y;
        const QString chain = currentCallStack(9, 8).join(QStringLiteral(" < "));
        // Movement is summed with its sign per call chain, so a caller that scrolls 30 down and 30
        // back totals 0.
        auto found = std::find_if(movement->begin(), movement->end(), [&](const auto& e) { return e.first == chain; });
        if (found == movement->end())
            movement->append({chain, y - prev});
        else
            found->second += y - prev;
        // The count starts at 0 and is tested against 5, so the first six jumps of more than 20
        // get a full stack.
        if (*reports <= 5 && std::abs(y - prev) > 20) {
            ++*reports;
            emitLine(QStringLiteral("[RealDrag] clipY ") + trunc(prev) + QStringLiteral("→") + trunc(y) + QStringLiteral(" stack:\n")
                     + currentCallStack(0, 40).join(u'\n'));
        }
    });
    // Per-frame sampling: one tick a display frame, also while the window manager drives the resize.
    QList<double> frameMinYs;
    QList<double> frameClipYs;
    int missing = 0;
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    frames.setInterval(16);
    // With the view as context object the sampling ends when the view is destroyed, so the slot
    // can read it unchecked. Capturing by reference holds because the timer is declared after the
    // lists and is destroyed before them.
    QObject::connect(&frames, &QTimer::timeout, view, [&] {
        if (const auto found = Probe::minYByKey().constFind(*anchor); found != Probe::minYByKey().cend()) {
            frameMinYs.append(*found);
        } else {
            ++missing;
            if (timelineSwitch())
                emitLine(QStringLiteral("[RealDrag] frame missing t=") + QString::number(uptime(), 'f', 3) + QStringLiteral(" clipY=")
                         + trunc(clipY(view)));
        }
        frameClipYs.append(clipY(view));
    });
    frames.start();

    // Phase 4: the drag.
    if (const std::optional<double> slip = plantedSlip())
        AlbumGridScrollAnchor::slipPinForStress(*slip);
    driver().post(WindowEdgeDragDriver::Kind::leftDown, start);
    co_await sleepFor(60.0);
    bool live = false;
    double stepLow = startClipY;
    double stepHigh = startClipY;
    double maxStep = 0;
    int lost = 0;
    for (int k = 1; k <= 36 && guard; ++k) {
        // A triangle out and back: the offset reaches the full travel at step 18 and returns to 0
        // at step 36. For a travel of -240, step 9 gives -120, step 18 gives -240 and step 27
        // gives -120 again.
        const double offset = 2 * scenario.travel * std::min(k / 36.0, 1 - k / 36.0);
        // The bottom edge subtracts the offset, so a negative travel pulls it down and enlarges
        // the window: -260 puts the pointer 260 lower at step 18.
        const QPoint point = scenario.edge == Edge::right ? start + QPoint(int(std::lround(offset)), 0)
                                                          : start - QPoint(0, int(std::lround(offset)));
        driver().post(WindowEdgeDragDriver::Kind::leftDragged, point);
        co_await sleepFor(24.0);
        // Leaves the loop rather than the coroutine, so the button is still released and the slip
        // cleared below.
        if (!guard)
            break;
        // Stays true once set: one step inside a live resize is enough for the verdict.
        live = live || BrowseWindowLiveResizeGate::isActive();
        const double y = clipY(view);
        stepLow = std::min(stepLow, y);
        stepHigh = std::max(stepHigh, y);
        // Sampled at the event steps, apart from the timer's samples; the right-edge verdict uses
        // the larger of the two.
        if (const auto found = Probe::minYByKey().constFind(*anchor); found != Probe::minYByKey().cend()) {
            maxStep = std::max(maxStep, std::abs(*found - startMinY));
        } else {
            ++lost;
            if (timelineSwitch()) {
                const QRect inWindow(view->mapTo(window, QPoint(0, 0)), view->size());
                const Near near = nearValues(inWindow.top() - 400, inWindow.bottom() + 400);
                emitLine(QStringLiteral("[RealDrag] lost step=%1 width=%2 clipY=%3 realized=%4 near=%5 minY=%6…%7")
                             .arg(k)
                             .arg(window->frameGeometry().width())
                             .arg(f1(y))
                             .arg(Probe::minYByKey().size())
                             .arg(near.count)
                             .arg(f1(near.low), f1(near.high)));
            }
        }
    }
    // Taken while the button is still down and the pointer is back at its start, so the summary
    // shows whether the frame came back as well.
    const QRect endFrame = window->frameGeometry();
    std::stable_sort(movement->begin(), movement->end(), [](const auto& a, const auto& b) { return std::abs(a.second) > std::abs(b.second); });
    for (const auto& [chain, value] : std::as_const(*movement))
        emitLine(QStringLiteral("[RealDrag] clipY Δ=") + f1(value) + QStringLiteral(" via ") + chain);
    // The last step's offset is 0, so the release happens where the pointer already is. The timer
    // runs on through the next 500 ms, so the frame samples include a jump at mouse-up.
    driver().post(WindowEdgeDragDriver::Kind::leftUp, start);
    co_await sleepFor(500.0);
    AlbumGridScrollAnchor::slipPinForStress(0);

    // Phase 5: measures.
    frames.stop();
    QObject::disconnect(observer);
    if (!guard) {
        Probe::track(std::nullopt);
        co_return false;
    }
    const int frameCount = int(frameMinYs.size());
    std::optional<double> frameUp;
    std::optional<double> frameDown;
    // The largest excursions on either side of the start, a smaller y meaning up: samples 297 and
    // 301 around a start of 300 give up 3 and down 1. Both stay empty without samples.
    for (const double v : std::as_const(frameMinYs)) {
        const double d = v - startMinY;
        frameUp = std::max(frameUp.value_or(-kInf), -d);
        frameDown = std::max(frameDown.value_or(-kInf), d);
    }
    double clipSpan = 0;
    if (!frameClipYs.isEmpty())
        clipSpan = *std::max_element(frameClipYs.cbegin(), frameClipYs.cend()) - *std::min_element(frameClipYs.cbegin(), frameClipYs.cend());
    // Read before track(nullopt) ends the recording. The spans made from this range go to the
    // summary and take no part in the verdict; without a range they are infinite.
    const std::optional<Probe::Range> range = Probe::trackedMinYRange();
    const double layoutSpan = range ? range->upper - range->lower : kInf;
    const double contentDown = range ? range->upper - startMinY : kInf;
    const double contentUp = range ? startMinY - range->lower : kInf;
    const qint64 samples = Probe::trackedSampleCount();
    if (timelineSwitch()) {
        // Starts negative so that the first sample prints dt=0.0 rather than the whole uptime.
        double previous = -1;
        for (const Probe::TimelineSample& t : Probe::trackedTimeline()) {
            emitLine(QStringLiteral("[RealDrag] timeline t=") + QString::number(t.uptime, 'f', 3) + QStringLiteral(" minY=") + f1(t.minY)
                     + QStringLiteral(" Δ=") + f1(t.minY - startMinY) + QStringLiteral(" dt=")
                     + QString::number(previous < 0 ? 0.0 : (t.uptime - previous) * 1000, 'f', 1) + QStringLiteral("ms"));
            previous = t.uptime;
        }
    }
    Probe::track(std::nullopt);

    // Phase 6: after the drag.
    const QHash<QString, double> endCells = co_await liveVisibleCells(view, band.top, band.bottom);
    if (!guard)
        co_return false;
    int same = 0;
    for (const QString& key : startKeys)
        same += endCells.contains(key) ? 1 : 0;
    const std::optional<double> anchorEnd = endCells.contains(*anchor) ? std::optional(endCells.value(*anchor)) : std::nullopt;
    emitLine(QStringLiteral("[RealDrag] end visibleLive=%1 sameAsStart=%2/%3 anchorLive=").arg(endCells.size()).arg(same).arg(startKeys.size())
             + f1(anchorEnd));
    const Near near = nearValues(band.top - 300, band.bottom + 300);
    emitLine(QStringLiteral("[RealDrag] end realized=%1 nearViewport=%2 minY=%3…%4 docH=%5 clipY=%6")
                 .arg(Probe::minYByKey().size())
                 .arg(near.count)
                 .arg(f1(near.low), f1(near.high), trunc(documentHeight(view)), f1(clipY(view))));
    // An anchor that is not live at the end gives infinity, which exceeds the limit of either edge
    // and so fails the scenario.
    const double settle = anchorEnd ? std::abs(*anchorEnd - startMinY) : kInf;

    // Phase 7: verdict.
    QStringList failures;
    // Without a live resize the movement checks would pass on a window that had not changed at
    // all.
    if (!live)
        failures.append(QStringLiteral("driver never entered a live resize"));
    if (scenario.edge == Edge::right) {
        // A width change reflows the grid, so the anchor may walk a quarter of the view's height,
        // but at least 80: 150 in a view 600 high, 80 in one 200 high. Event steps without a probe
        // entry are merely noted here, while a missing frame sample fails.
        const double limit = std::max(0.25 * band.height, 80.0);
        if (missing > 0)
            failures.append(QStringLiteral("anchor off screen in %1 rendered frame(s)").arg(missing));
        if (lost > 0)
            emitLine(QStringLiteral("[RealDrag] note ") + label + QStringLiteral(" anchor unrealized at %1 event step(s)").arg(lost));
        const double walk = std::max({maxStep, frameUp.value_or(0), frameDown.value_or(0)});
        if (walk > limit)
            failures.append(QStringLiteral("anchor walked ") + f1(walk) + QStringLiteral(" > ") + f1(limit));
        if (settle > limit)
            failures.append(QStringLiteral("mouse-up moved anchor ") + f1(settle));
    } else {
        // A height change leaves the row width alone, so content and scroll offset may shift by 2
        // at most, and an anchor lost at an event step is a failure too.
        if (std::max(frameUp.value_or(0), frameDown.value_or(0)) > 2)
            failures.append(QStringLiteral("rendered content moved (up=") + f1(frameUp.value_or(0)) + QStringLiteral(" down=")
                            + f1(frameDown.value_or(0)) + QStringLiteral(" over %1 frames)").arg(frameCount));
        if (missing > 0)
            failures.append(QStringLiteral("anchor missing in %1 frame(s)").arg(missing));
        if (clipSpan > 2)
            failures.append(QStringLiteral("rendered clip Y span ") + f1(clipSpan));
        if (stepHigh - stepLow > 2)
            failures.append(QStringLiteral("clip Y moved ") + trunc(stepLow) + QStringLiteral("…") + trunc(stepHigh));
        if (lost > 0)
            failures.append(QStringLiteral("anchor unrealized %1 step(s)").arg(lost));
        if (settle > 2)
            failures.append(QStringLiteral("mouse-up moved content ") + f1(settle));
    }
    // Fails when fewer than half of the first tiles are still shown: of 7, keeping 3 fails (6 < 7)
    // and keeping 4 passes.
    if (!startKeys.isEmpty() && 2 * same < startKeys.size())
        failures.append(QStringLiteral("different albums on screen after drag (%1/%2 same)").arg(same).arg(startKeys.size()));

    // Phase 8: summary and output.
    const QString summary = label + QStringLiteral(" key=") + anchor->left(24) + QStringLiteral(" startMinY=") + f1(startMinY)
        + QStringLiteral(" frames=%1 frameUp=").arg(frameCount) + f1(frameUp.value_or(0)) + QStringLiteral(" frameDown=")
        + f1(frameDown.value_or(0)) + QStringLiteral(" layoutSpan=") + f1(layoutSpan) + QStringLiteral(" contentDown=") + f1(contentDown)
        + QStringLiteral(" contentUp=") + f1(contentUp) + QStringLiteral(" maxStep=") + f1(maxStep) + QStringLiteral(" settle=") + f1(settle)
        + QStringLiteral(" insetTop=") + f1(startInset) + QStringLiteral("→") + f1(0.0) + QStringLiteral(" clipEnd=") + f1(clipY(view))
        + QStringLiteral(" clipY=") + trunc(startClipY) + QStringLiteral(" [") + trunc(stepLow) + QStringLiteral("…") + trunc(stepHigh)
        + QStringLiteral("] samples=%1 live=").arg(samples) + (live ? QStringLiteral("true") : QStringLiteral("false"))
        + QStringLiteral(" frame=") + sizeText(startFrame) + QStringLiteral("→") + sizeText(endFrame);
    AlbumGridLiveDebug::log(u"resize.stress.realDrag", [&] { return summary; });
    emitLine(failures.isEmpty() ? QStringLiteral("[RealDrag] OK ") + summary
                                : QStringLiteral("[RealDrag] FAIL ") + summary + QStringLiteral(" — ") + failures.join(QStringLiteral("; ")));
    co_return failures.isEmpty();
}

} // namespace

QString edgeName(Edge edge) { return edge == Edge::bottom ? QStringLiteral("bottom") : QStringLiteral("right"); }

QString Scenario::label() const
{
    // A fraction of 0.5 on the right edge with travel -240 reads right@50% travel=-240.
    return edgeName(edge) + u'@' + QString::number(qint64(scrollFraction * 100)) + QStringLiteral("% travel=")
        + QString::number(qint64(travel));
}

const QList<Scenario>& scenarios()
{
    // The signs differ by edge: a negative travel enlarges the window at the bottom edge but
    // narrows it at the right one, and 180 is the one case that shortens it.
    static const QList<Scenario> table{{0.0, Edge::bottom, -260}, {0.2, Edge::bottom, -260}, {0.5, Edge::bottom, -260},
                                       {0.88, Edge::bottom, -260}, {0.5, Edge::bottom, 180},  {0.2, Edge::right, -240},
                                       {0.5, Edge::right, -240},  {0.88, Edge::right, -240}};
    return table;
}

QList<Scenario> selectedScenarios(const QByteArray& edgesVariable, bool variableSet)
{
    // A set but empty variable selects nothing, while an unset one selects the whole table, which
    // is why the two arrive separately. Names must match exactly, without spaces around the comma;
    // right alone gives the last three scenarios.
    if (!variableSet)
        return scenarios();
    const QStringList allowed = QString::fromUtf8(edgesVariable).split(u',', Qt::SkipEmptyParts);
    QList<Scenario> chosen;
    for (const Scenario& s : scenarios())
        if (allowed.contains(edgeName(s.edge)))
            chosen.append(s);
    return chosen;
}

QRect parkedFrame(const QRect& available, int currentWidth)
{
    // Leaves room below for the bottom edge: an available height of 1040 gives min(740, 624) =
    // 624, and 600 gives min(300, 360) = 300. With the 12 above, at least 288 stay free, more than
    // the table's longest downward drag of 260.
    const int h = int(std::min(available.height() - 300.0, 0.6 * available.height()));
    // At least 1100 wide, unless the screen less 12 on both sides is narrower.
    const int w = std::min(available.width() - 24, std::max(currentWidth, 1100));
    return QRect(available.x() + 12, available.y() + 12, w, h);
}

// Starts from the parked frame and enlarges it where the drag would otherwise run into the
// window's minimum size. Yields nullopt when the enlarged frame would leave the screen.
std::optional<QRect> startFrame(const QRect& parked, const QRect& available, QSize minimum, const Scenario& scenario)
{
    // The bottom edge goes up with a positive travel, the right edge left with a negative one.
    const bool bottom = scenario.edge == Edge::bottom;
    // Positive when the drag makes the window smaller. The right edge with -240 gives 240: a
    // minimum width of 1000 then needs 1240, so a parked 1100 is widened. The bottom edge with
    // -260 gives -260, and its test cannot hold, as the frame already has the minimum height.
    const int shrink = int(std::lround(bottom ? scenario.travel : -scenario.travel));
    QRect frame(parked.topLeft(), parked.size().expandedTo(minimum)); // as the window manager gives it
    if (bottom && frame.height() < minimum.height() + shrink) {
        frame.setHeight(minimum.height() + shrink);
        if (frame.bottom() > available.bottom())
            return std::nullopt;
    } else if (!bottom && frame.width() < minimum.width() + shrink) {
        frame.setWidth(minimum.width() + shrink);
        if (frame.right() > available.right())
            return std::nullopt;
    }
    return frame;
}

// Depth-first over the widget tree with an explicit stack. The first area found wins a tie, and
// without a candidate the result is nullptr, which callers must test.
QAbstractScrollArea* tallestScrollView(QWidget* root)
{
    QList<QWidget*> stack{root};
    QAbstractScrollArea* best = nullptr;
    double bestHeight = 0;
    while (!stack.isEmpty()) {
        QWidget* widget = stack.takeLast();
        // Passing over a hidden widget passes over its children too, so a page that is not shown
        // cannot win with a long document.
        if (!widget || widget->isHidden())
            continue;
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
            const double height = documentHeight(area);
            if (height > bestHeight) {
                best = area;
                bestHeight = height;
            }
        }
        // Children that are windows of their own, such as dialogs, are not part of this window's
        // surface.
        for (QObject* child : widget->children())
            if (auto* w = qobject_cast<QWidget*>(child); w && !w->isWindow())
                stack.append(w);
    }
    return best;
}

// Unlike runScenario's drag, this one ends displaced, so the window keeps its new width. The
// pointer advances evenly: -137 in 24 steps stands at -69 after step 12 (-68.5 rounded away from
// zero) and at -137 after step 24. The result tells whether a live resize was seen.
MainTask<bool> dragRightEdge(QWidget* window, double travel, int steps)
{
    const QPointer<QWidget> guard(window);
    const QPoint start = edgePoint(window->frameGeometry(), Edge::right);
    driver().post(WindowEdgeDragDriver::Kind::leftDown, start);
    co_await sleepFor(60.0);
    bool live = false;
    // At least one step, so a drag event goes out between press and release.
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps && guard; ++i) {
        driver().post(WindowEdgeDragDriver::Kind::leftDragged, start + QPoint(int(std::lround(travel * i / steps)), 0));
        co_await sleepFor(24.0);
        live = live || BrowseWindowLiveResizeGate::isActive();
    }
    // Posted even when the window is gone, so the button is not left pressed.
    driver().post(WindowEdgeDragDriver::Kind::leftUp, start + QPoint(int(std::lround(travel)), 0));
    co_return live;
}

// Scrolls by one pixel, keeps the tiles the probe has heard from since, and scrolls back. This
// takes about 160 ms and moves the scroll bar, so it has to run outside the measured drag.
MainTask<QHash<QString, double>> liveVisibleCells(QAbstractScrollArea* view, double viewportTop, double viewportBottom)
{
    const QPointer<QAbstractScrollArea> guard(view);
    const double y0 = clipY(view);
    // Taken before the nudge, so the redraws it causes carry a later time.
    const double t0 = uptime();
    scrollTo(view, y0 + 1);
    co_await sleepFor(80.0);
    QHash<QString, double> live;
    if (!guard)
        co_return live;
    // A tile that drew itself again after the nudge is on screen; others are stale entries.
    const double moved = clipY(view) - y0;
    for (auto it = Probe::minYByKey().cbegin(); it != Probe::minYByKey().cend(); ++it) {
        const double corrected = it.value() + moved;
        // A key without a time falls back to -1, earlier than t0, and is dropped. The test looks
        // at the tile's top, so one that begins well above the view is left out even if its lower
        // part shows.
        if (Probe::lastNoteUptimeByKey().value(it.key(), -1) >= t0 && corrected > viewportTop - 1 && corrected < viewportBottom)
            live.insert(it.key(), corrected);
    }
    scrollTo(view, y0);
    co_await sleepFor(80.0);
    co_return live;
}

MainTask<int> run(QWidget* window, bool albumsSurface)
{
    // The measures rest on the probe's maps, so an unarmed probe ends the run as a failure before
    // the window is touched.
    if (!Probe::isArmed()) {
        emitLine(QStringLiteral("[RealDrag] FAIL — visual probe not armed"));
        co_return 1;
    }
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        co_return 1;
    const QPointer<QWidget> guard(window);
    const QList<Scenario> chosen = selectedScenarios(qgetenv("KAVRO_REALDRAG_EDGES"), qEnvironmentVariableIsSet("KAVRO_REALDRAG_EDGES"));
    const QRect available = screen->availableGeometry();
    const QRect parked = parkedFrame(available, window->frameGeometry().width());
    setFrame(window, parked);
    co_await sleepFor(1500.0);
    int failures = 0;
    for (const Scenario& scenario : chosen) {
        if (!guard)
            co_return failures + 1;
        // minimumSize covers the client area, while startFrame works with outer frames, so the
        // decorations are added: 900 by 600 with a 30-pixel title bar becomes 900 by 630.
        const QSize minimum = window->minimumSize() + (window->frameGeometry().size() - window->geometry().size());
        const std::optional<QRect> start = startFrame(parked, available, minimum, scenario);
        // Too little screen room is reported as NOT RUN and leaves the failure count alone.
        if (!start) {
            emitLine(QStringLiteral("[RealDrag] NOT RUN ") + scenario.label() + QStringLiteral(" — the screen's ") + sizeText(available)
                     + QStringLiteral(" has no room for a frame ") + QString::number(qint64(std::abs(scenario.travel)))
                     + QStringLiteral(" px above the window's smallest, ") + sizeText(QRect(QPoint(), minimum)));
            continue;
        }
        // A drag returns to its start, so a following scenario with the same frame can skip the
        // resize and its wait.
        if (window->frameGeometry() != *start) {
            setFrame(window, *start);
            co_await sleepFor(1500.0);
        }
        if (!co_await runScenario(scenario, window, albumsSurface))
            ++failures;
    }
    co_return failures;
}

} // namespace kavro::AlbumGridRealDragStress
