/*
 * Plots the equaliser's curves, grids and band handles, and turns mouse and key input into calls
 * on the owner's callbacks. setInputs compares the new frame with the current one and invalidates
 * either the whole view or the spans that changed; paintEvent then draws from cached layers and
 * paths. A drag runs from the press through dragTo to the owner, who may call setInputs before
 * dragTo goes on to pin the callout. One Geometry maps between values and inner coordinates, which
 * differ from the widget's by the margin.
 */
#include "KavroApp/Equalizer/ParametricEQGraphView.h"

#include "KavroApp/Equalizer/ParametricEQDrawing.h"
#include "KavroApp/Equalizer/ParametricEQGraphCallout.h"
#include "KavroTheme/ThemeAssets.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPolygonF>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kavro {

namespace {

// A run of grid lines that brighten towards its anchor, the last line of the run.
struct FrequencyGridGroup {
    double anchor;
    QList<double> lines;
};

// No frequency stands in two groups, so the first match in frequencyGridOpacity is the only one.
// The lines ascend within a group, which that function's use of the first line relies on.
const QList<FrequencyGridGroup>& gridGroups()
{
    static const QList<FrequencyGridGroup> groups{
        {100, {10, 20, 30, 40, 50, 60, 80, 90, 100}}, // no 70 Hz line
        {1000, {200, 300, 400, 500, 600, 700, 800, 900, 1000}},
        {10000, {2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000}},
        {30000, {20000, 30000}},
    };
    return groups;
}

// Exact comparison works because callers pass the very literals stored in the table.
bool isGridAnchor(double f)
{
    return f == 100 || f == 1000 || f == 10000 || f == 30000;
}

// The dot and the halo are diameters, the ring is a pen width.
struct EqHandleRole {
    double dot, halo, ring;
};

// Wider than the largest dot's radius of 8, so a press just beside a handle still takes it.
constexpr double handleHitRadius = 12;

} // namespace

// ---- Geometry ----

double ParametricEQGraphView::Geometry::x(double frequencyHz) const
{
    // 10 Hz falls on the left edge of the plot, and each decade takes 1 / logSpan of its width.
    // Frequencies below 1 Hz count as 1, which keeps the logarithm finite. The result is not
    // clamped to the plot.
    return leftInset + plotW * (std::log10(std::max(frequencyHz, 1.0)) - 1) / logSpan;
}

double ParametricEQGraphView::Geometry::y(double gainDB) const
{
    // Written as a negation so that NaN bounds also land here, along with an empty range that
    // would divide by zero below.
    if (!(upper > lower))
        return (topY + bottomY) / 2;
    return bottomY - plotH * (gainDB - lower) / (upper - lower);
}

// The inverse of x, but clamped: left of the plot gives 10 Hz, right of it the top of the axis.
double ParametricEQGraphView::Geometry::frequencyAt(double px) const
{
    const double t = (px - leftInset) / std::max(plotW, 1.0);
    if (t <= 0)
        return 10;
    return std::pow(10.0, 1 + logSpan * std::min(t, 1.0));
}

double ParametricEQGraphView::Geometry::gainAt(double py) const
{
    // Extrapolates beyond the plot and clamps to the allowed gains, not to the visible scale. With
    // a scale of -12 to 12 on a 240-pixel plot, a pointer 24 pixels above the top gives -12 + 24 *
    // 1.1 = 14.4 dB where the limits allow it.
    const double g = lower + (upper - lower) * (1 - (py - topY) / std::max(plotH, 1.0));
    return std::clamp(g, ParametricEQPreferences::minGainDB, ParametricEQPreferences::maxGainDB);
}

// Width and height are kept at 1 or more, so a tiny widget yields no zero or negative plot. The
// gain scale depends on all the bands, so an edit to one band can move every curve; sameFrame
// checks for that.
ParametricEQGraphView::Geometry ParametricEQGraphView::Geometry::of(QSizeF inner, double plotBottomInset,
                                                                    const QList<ParametricEQBand>& bands)
{
    Geometry g;
    g.plotW = std::max(inner.width() - leftInset - rightInset, 1.0);
    g.plotH = std::max(inner.height() - topInset - plotBottomInset, 1.0);
    g.topY = topInset;
    g.bottomY = topInset + g.plotH;
    const auto range = ParametricEQGraphGainScale::visibleRange(bands);
    g.lower = range.lower;
    g.upper = range.upper;
    return g;
}

// ---- Tables and texts ----

const QList<double>& ParametricEQGraphView::frequencyGridHz()
{
    static const QList<double> all = [] {
        QList<double> lines;
        for (const FrequencyGridGroup& group : gridGroups())
            lines += group.lines;
        return lines;
    }();
    return all;
}

const QList<double>& ParametricEQGraphView::frequencyAxisLabelHz()
{
    static const QList<double> labels{10, 100, 1000, 10000, 30000};
    return labels;
}

// Opacity climbs from 0.58 at a group's first line to 1 at its anchor, evenly in log frequency.
// For 30 Hz, t = (1.477 - 1) / (2 - 1) = 0.477 and the result is about 0.78. A frequency outside
// the table gets 0.58.
double ParametricEQGraphView::frequencyGridOpacity(double frequencyHz)
{
    for (const FrequencyGridGroup& group : gridGroups()) {
        if (!group.lines.contains(frequencyHz))
            continue;
        // Leaves before the division, which would be 0 / 0 for a group of a single line.
        if (group.lines.size() == 1 || frequencyHz >= group.anchor)
            return 1.0;
        const double first = group.lines.first();
        const double t = (std::log10(frequencyHz) - std::log10(first)) / (std::log10(group.anchor) - std::log10(first));
        return t <= 0 ? 0.58 : 0.58 + 0.42 * std::min(t, 1.0);
    }
    return 0.58;
}

QString ParametricEQGraphView::gainAxisLabel(double gainDB)
{
    // Cuts to whole decibels towards zero: 7.5 reads "+7". Negative values take the typographic
    // minus sign, not the hyphen.
    const auto whole = static_cast<long long>(std::trunc(std::abs(gainDB)));
    if (gainDB > 0)
        return QStringLiteral("+%1").arg(whole);
    if (gainDB < 0)
        return QStringLiteral("\u2212%1").arg(whole);
    return QStringLiteral("0");
}

QString ParametricEQGraphView::frequencyAxisLabel(double frequencyHz)
{
    if (frequencyHz < 1000)
        return QString::number(static_cast<long long>(frequencyHz));
    // 30000 reads "30K" and 1500 reads "1.5K".
    const double k = frequencyHz / 1000;
    if (k == std::floor(k))
        return QString::number(static_cast<long long>(k)) + QLatin1Char('K');
    char text[32];
    std::snprintf(text, sizeof text, "%.1fK", k);
    return QString::fromLatin1(text);
}

// Band numbers are spoken from 1 while the index counts from 0. The frequency loses its fraction,
// the gain keeps one decimal.
QString ParametricEQGraphView::accessibilityLabel(const ParametricEQBand& band, int index)
{
    char gain[32];
    std::snprintf(gain, sizeof gain, "%.1f", band.gainDB);
    return QStringLiteral("%1 band %2, %3 hertz, %4 decibels")
        .arg(label(band.filterType))
        .arg(index + 1)
        .arg(static_cast<long long>(band.frequencyHz))
        .arg(QString::fromLatin1(gain));
}

// With moveToStart false the curve continues from the path's current position, which must then be
// the first point. filledCurvePath needs this to keep its outline in one piece.
void ParametricEQGraphView::appendSmoothCurve(QPainterPath& path, const QList<QPointF>& points, bool moveToStart)
{
    const qsizetype n = points.size();
    if (n < 2)
        return;
    if (moveToStart)
        path.moveTo(points[0]);
    if (n == 2) {
        path.lineTo(points[1]);
        return;
    }
    appendSmoothSegments(path, points, 0, n - 1);
}

// Catmull-Rom segments written as cubic Beziers; clamping the index repeats the end points where a
// neighbour is absent. For points at x 0, 6, 12 and 18 the middle segment gets control points at 6
// + 12 / 6 = 8 and 12 - 12 / 6 = 10. The path must already stand at points[first]. Neighbours come
// from the whole list, so a partial run has exactly the full curve's shape.
void ParametricEQGraphView::appendSmoothSegments(QPainterPath& path, const QList<QPointF>& points, qsizetype first,
                                                 qsizetype last)
{
    const qsizetype n = points.size();
    const auto at = [&](qsizetype i) { return points[std::clamp<qsizetype>(i, 0, n - 1)]; };
    for (qsizetype i = first; i < last; ++i) {
        const QPointF c1 = at(i) + (at(i + 1) - at(i - 1)) / 6.0;
        const QPointF c2 = at(i + 1) - (at(i + 2) - at(i)) / 6.0;
        path.cubicTo(c1, c2, at(i + 1));
    }
}

QPainterPath ParametricEQGraphView::smoothCurveWithin(const QList<QPointF>& points, const QRegion& region, double reach)
{
    // Runs of the segments whose hull, grown by the pen's reach, meets the region. Each run starts
    // and ends on a point of a segment left out, so its caps stay out of reach of the region too.
    QPainterPath path;
    const qsizetype n = points.size();
    // Fewer than three points give an empty path, so paintEvent uses the full curve for those.
    if (n < 3)
        return path;
    // -1 means that no run is open. If segments 3, 4 and 7 meet the region, the runs go from point
    // 3 to 5 and from 7 to 8.
    qsizetype runStart = -1;
    const auto flush = [&](qsizetype end) {
        if (runStart < 0)
            return;
        path.moveTo(points[runStart]);
        appendSmoothSegments(path, points, runStart, end);
        runStart = -1;
    };
    for (qsizetype i = 0; i + 1 < n; ++i) {
        if (region.intersects(segmentHull(points, i).adjusted(-reach, -reach, reach, reach).toAlignedRect())) {
            if (runStart < 0)
                runStart = i;
        } else {
            flush(i);
        }
    }
    flush(n - 1);
    return path;
}

// Encloses the area between the curve and the baseline: up from the baseline to the first point,
// along the curve, down from the last point and back.
QPainterPath ParametricEQGraphView::filledCurvePath(const QList<QPointF>& points, double baselineY)
{
    QPainterPath path;
    if (points.size() < 2)
        return path;
    path.moveTo(points.first().x(), baselineY);
    path.lineTo(points.first());
    appendSmoothCurve(path, points, false);
    path.lineTo(points.last().x(), baselineY);
    path.closeSubpath();
    return path;
}

// ---- The view ----

ParametricEQGraphView::ParametricEQGraphView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("parametricEQGraph"));
    // Named for screen readers, which otherwise meet an unnamed pane.
    setAccessibleName(tr("EQ curve"));
    // Without tracking, Qt sends moves only while a button is down, and hovering would not work.
    setMouseTracking(true);
    // Focus by click or Tab is what lets the delete keys reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setMinimumSize(120, 120);
}

ParametricEQGraphView::~ParametricEQGraphView() = default;

QList<QPointF> ParametricEQGraphView::curvePoints(const Geometry& g, const QList<ParametricEQCurveSample>& samples) const
{
    QList<QPointF> points;
    points.reserve(samples.size());
    for (const ParametricEQCurveSample& s : samples)
        points.append({g.x(s.frequencyHz), g.y(s.magnitudeDB)});
    return points;
}

// Returns the points as last drawn or prepared when a cache has them. During a drag these can
// differ slightly from freshly computed ones, and a repaint region must start from what is on
// screen. A disabled band gives an empty list, which curveChange treats as a curve that appears or
// goes.
QList<QPointF> ParametricEQGraphView::curvePoints(const Geometry& g, const ParametricEQBand& band) const
{
    if (!band.isEnabled)
        return {};
    for (const QHash<QUuid, BandPath>* paths : {&m_bandPaths, &m_changedPaths})
        if (const auto cached = paths->constFind(band.id); cached != paths->cend() && holds(*cached, g, band))
            return cached->points;
    return curvePoints(g, ParametricEQCurve::samples(band, m_inputs.enabled));
}

// Compares everything the points depend on: the band, the equaliser's switch, the plot rectangle
// and the gain scale. A new input to the curve's shape has to be added here, or stale curves stay
// in use.
bool ParametricEQGraphView::holds(const BandPath& path, const Geometry& g, const ParametricEQBand& band) const
{
    return path.band == band && path.enabled == m_inputs.enabled && path.plot == g.plot() && path.lower == g.lower
        && path.upper == g.upper && !path.points.isEmpty();
}

// Keeps a drawn point until its new place is at least settleDistance away on one axis. The
// comparison is with the drawn point, not with the previous step, so small moves add up: at 0.4 of
// the distance per step, the first two steps leave it and the third, at 1.2, moves it. Lists of
// unequal length cannot be paired, so the new one is taken whole.
QList<QPointF> ParametricEQGraphView::settled(const QList<QPointF>& drawn, const QList<QPointF>& now)
{
    if (drawn.size() != now.size())
        return now;
    QList<QPointF> points = now;
    for (qsizetype k = 0; k < now.size(); ++k)
        if (std::abs(now[k].x() - drawn[k].x()) < settleDistance && std::abs(now[k].y() - drawn[k].y()) < settleDistance)
            points[k] = drawn[k];
    return points;
}

QRegion ParametricEQGraphView::curveChange(const QList<QPointF>& was, const QList<QPointF>& now, double pad,
                                           std::optional<double> baselineY)
{
    // Unpaired sides (a curve that appears or goes) repaint whole, each against itself.
    if (was.size() != now.size())
        return curveSegmentsChange(was, was, true, pad, baselineY) + curveSegmentsChange(now, now, true, pad, baselineY);
    return curveSegmentsChange(was, now, false, pad, baselineY);
}

// Both lists must be equally long, as they are read by the same index. With all set every segment
// counts; otherwise only those whose shape depends on a moved point.
QRegion ParametricEQGraphView::curveSegmentsChange(const QList<QPointF>& was, const QList<QPointF>& now, bool all,
                                                   double pad, std::optional<double> baselineY)
{
    // Strips this wide follow a steep curve closely without making the region a rect per segment.
    constexpr double stripWidth = 16;
    const qsizetype n = now.size();
    QRegion region;
    if (n < 2)
        return region;
    const auto moved = [&](qsizetype k) {
        k = std::clamp<qsizetype>(k, 0, n - 1);
        return was[k].x() != now[k].x() || was[k].y() != now[k].y();
    };
    QRectF strip;
    const auto flush = [&] {
        if (!strip.isNull())
            region += strip.adjusted(-pad, -pad, pad, pad).toAlignedRect();
        strip = QRectF();
    };
    // One moved point k affects segments k - 2 to k + 1: point 10 dirties segments 8, 9, 10 and
    // 11.
    for (qsizetype i = 0; i + 1 < n; ++i) {
        // A segment's spline reads the points before and after it (appendSmoothCurve).
        if (!all && !moved(i - 1) && !moved(i) && !moved(i + 1) && !moved(i + 2)) {
            flush();
            continue;
        }
        QRectF box = segmentHull(was, i).united(segmentHull(now, i));
        // Only a curve that appears or goes takes its fill down to the baseline. For a moved curve
        // the fill's gradient is fixed to the plot, so fill colours change only between the two
        // curves, and the hulls cover that.
        if (all && baselineY)
            box = box.united(QRectF(box.left(), *baselineY, box.width(), 0));
        // With segments 5 pixels wide, three share a strip and the fourth, which would stretch it
        // to 20, begins a new one. A single box wider than the limit gets a strip of its own.
        if (!strip.isNull() && box.right() - strip.left() > stripWidth)
            flush();
        strip = strip.isNull() ? box : strip.united(box);
    }
    flush();
    return region;
}

// A cubic Bezier stays within the hull of its four control points, so this box holds the whole
// segment. If the control points here drift from those in appendSmoothSegments, repaint strips
// will miss parts of the curve.
QRectF ParametricEQGraphView::segmentHull(const QList<QPointF>& points, qsizetype i)
{
    const qsizetype n = points.size();
    const auto at = [&](qsizetype k) { return points[std::clamp<qsizetype>(k, 0, n - 1)]; };
    const QPointF a = at(i), b = at(i + 1);
    // The same control points as appendSmoothCurve's; two points make a line.
    const QPointF c1 = n == 2 ? a : a + (at(i + 1) - at(i - 1)) / 6.0;
    const QPointF c2 = n == 2 ? b : b - (at(i + 2) - at(i)) / 6.0;
    const double left = std::min({a.x(), b.x(), c1.x(), c2.x()}), right = std::max({a.x(), b.x(), c1.x(), c2.x()});
    const double top = std::min({a.y(), b.y(), c1.y(), c2.y()}), bottom = std::max({a.y(), b.y(), c1.y(), c2.y()});
    // A flat segment's hull has no height: one that still counts when united.
    return QRectF(QPointF(left, top), QPointF(right, std::max(bottom, top + 1e-3)));
}

// Works out what to repaint for one edited band and, on the way, builds its new path. That path
// waits in m_changedPaths until the next paint takes it over, while m_bandPaths can still hold the
// curve on screen. It must run before m_inputs is replaced.
QRegion ParametricEQGraphView::bandChange(const Geometry& g, const ParametricEQBand& was, const ParametricEQBand& now)
{
    const QList<QPointF> drawn = curvePoints(g, was);
    QList<QPointF> points;
    if (now.isEnabled) {
        BandPath path{now, m_inputs.enabled, g.plot(), g.lower, g.upper, {}, curvePoints(g, ParametricEQCurve::samples(now, m_inputs.enabled)), {}, true};
        // Settling keeps the repaint region small while dragging. The exact points are kept beside
        // the settled ones so that drawExact can swap them in on release.
        path.points = m_dragging ? settled(drawn, path.exact) : path.exact;
        path.isExact = path.points == path.exact;
        appendSmoothCurve(path.curve, path.points, true);
        points = path.points;
        m_changedPaths.insert(now.id, std::move(path));
    }
    QRegion region = curveChange(drawn, points, curvePad, g.y(0));
    // The focus handle's halo, the widest, with its ring and a pixel of antialiasing.
    constexpr double handleReach = 33.6 / 2 + 3;
    // Both positions are needed: the old one to wipe the handle, the new one to draw it.
    for (const ParametricEQBand* band : {&was, &now})
        if (band->isEnabled) {
            const QPointF c = innerHandlePoint(g, *band);
            region += QRectF(c.x() - handleReach, c.y() - handleReach, 2 * handleReach, 2 * handleReach).toAlignedRect();
        }
    return region;
}

// True when at most the samples, the band values and the callbacks differ, so a partial repaint is
// enough. Bands must have the same ids in the same order. Callbacks, bandColor among them, cannot
// be compared and are not looked at.
bool ParametricEQGraphView::sameFrame(const Inputs& next, const Geometry& g, const Geometry& nextG) const
{
    const Inputs& now = m_inputs;
    if (next.bands.size() != now.bands.size())
        return false;
    for (qsizetype i = 0; i < now.bands.size(); ++i)
        if (next.bands[i].id != now.bands[i].id)
            return false;
    return g.plot() == nextG.plot() && g.lower == nextG.lower && g.upper == nextG.upper && next.enabled == now.enabled
        && next.selectedIndex == now.selectedIndex && next.combinedStroke == now.combinedStroke
        && next.gainGrid == now.gainGrid && next.frequencyGrid == now.frequencyGrid && next.scaleLabel == now.scaleLabel
        && next.label == now.label && next.plotBottomInset == now.plotBottomInset && next.theme == now.theme;
}

void ParametricEQGraphView::setInputs(Inputs inputs)
{
    // A drag moves one band within an unchanged scale: repaint only the spans of the curves whose
    // points visibly moved and the band's handle, not the whole plot with the panel above it.
    const Geometry g = geometry();
    // Built from the incoming inputs, because geometry() still reads the current ones.
    const Geometry next = Geometry::of(QSizeF(width() - 2 * margin, height() - 2 * margin), inputs.plotBottomInset, inputs.bands);
    // Three outcomes: no value means repaint everything, an empty region means repaint nothing,
    // and otherwise only the region is repainted.
    std::optional<QRegion> dirty;
    if (isVisible() && sameFrame(inputs, g, next)) {
        dirty = QRegion();
        if (m_inputs.enabled) { // the combined curve and its fill
            // Whether the cached combined curve belongs to this plot and scale; only then do its
            // points stand for what is on screen.
            const bool drawn = m_combined.valid && m_combined.plot == g.plot() && m_combined.lower == g.lower
                            && m_combined.upper == g.upper;
            const QList<QPointF> was = drawn ? m_combined.points : curvePoints(g, m_inputs.samples);
            const QList<QPointF> exact = curvePoints(g, inputs.samples);
            CombinedPath combined{true, g.plot(), g.lower, g.upper, m_dragging ? settled(was, exact) : exact, {}};
            appendSmoothCurve(combined.curve, combined.points, true);
            *dirty += curveChange(was, combined.points, curvePad, g.y(0));
            // Stored now so that the next paint strokes the very points the region was computed
            // from.
            m_combined = std::move(combined);
        }
        for (qsizetype i = 0; i < m_inputs.bands.size(); ++i)
            if (!(m_inputs.bands[i] == inputs.bands[i]))
                *dirty += bandChange(g, m_inputs.bands[i], inputs.bands[i]);
    }
    if (!dirty || !m_inputs.enabled)
        m_combined.valid = false; // the next paint draws it from the samples
    // Comes after the comparisons above, which read the current inputs and the curves drawn from
    // them.
    m_inputs = std::move(inputs);
    // Drop the cached curves of bands that are gone.
    for (QHash<QUuid, BandPath>* paths : {&m_bandPaths, &m_changedPaths})
        for (auto it = paths->begin(); it != paths->end();) {
            const bool present = std::any_of(m_inputs.bands.begin(), m_inputs.bands.end(),
                                             [&](const ParametricEQBand& b) { return b.id == it.key(); });
            it = present ? std::next(it) : paths->erase(it);
        }
    refreshCallout();
    // With an empty region no paint is asked for at all, as when only the callbacks were replaced.
    if (!dirty)
        update();
    else if (!dirty->isEmpty())
        update(dirty->translated(int(margin), int(margin)));
}

ParametricEQGraphView::Geometry ParametricEQGraphView::geometry() const
{
    return Geometry::of(QSizeF(width() - 2 * margin, height() - 2 * margin), m_inputs.plotBottomInset, m_inputs.bands);
}

QPointF ParametricEQGraphView::innerHandlePoint(const Geometry& g, const ParametricEQBand& band) const
{
    // Shapes whose gain cannot be dragged keep their handle on the 0 dB line, whatever gain they
    // store.
    const double gain = graphGainDragEnabled(band.filterType) ? band.gainDB : 0.0;
    return {g.x(band.frequencyHz), g.y(gain)};
}

// In widget coordinates, hence the added margin. An index out of range gives the null point (0,
// 0).
QPointF ParametricEQGraphView::handlePoint(int index) const
{
    if (index < 0 || index >= m_inputs.bands.size())
        return {};
    return innerHandlePoint(geometry(), m_inputs.bands[index]) + QPointF(margin, margin);
}

// The band in the callout comes before the selected one. The result need not name an enabled band,
// in which case no curve is drawn as focused.
int ParametricEQGraphView::focusIndex() const
{
    if (const auto band = calloutBandIndex())
        return *band;
    return static_cast<int>(m_inputs.selectedIndex);
}

// Returns a reference into a QHash, which a later insertion can invalidate. paintEvent therefore
// calls this for all enabled bands first and collects pointers afterwards.
const ParametricEQGraphView::BandPath& ParametricEQGraphView::bandPath(const Geometry& g, const ParametricEQBand& band)
{
    // Adds an empty entry for an unknown id; holds rejects it because it has no points.
    BandPath& cached = m_bandPaths[band.id];
    if (holds(cached, g, band))
        return cached;
    ++m_bandPathBuilds;
    // The path prepared by bandChange is preferred: its points may be settled, and freshly
    // computed ones could lie outside the region being repainted.
    if (const auto changed = m_changedPaths.find(band.id); changed != m_changedPaths.end() && holds(*changed, g, band)) {
        cached = std::move(*changed);
        m_changedPaths.erase(changed);
        return cached;
    }
    cached = BandPath{band, m_inputs.enabled, g.plot(), g.lower, g.upper, {}, {}, {}, true};
    cached.points = cached.exact = curvePoints(g, ParametricEQCurve::samples(band, m_inputs.enabled));
    appendSmoothCurve(cached.curve, cached.points, true);
    return cached;
}

// Draws into a transparent pixmap the size of the widget at the given pixel ratio. The painter is
// moved by the margin, so the callback works in inner coordinates like paintEvent does.
QPixmap ParametricEQGraphView::plotLayer(qreal dpr, const std::function<void(QPainter&)>& draw) const
{
    QPixmap pixmap(size() * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(margin, margin);
    draw(p);
    return pixmap;
}

QPen ParametricEQGraphView::bandCurvePen(int index, int focus, bool calloutShown) const
{
    const QColor color = m_inputs.bandColor ? m_inputs.bandColor(index) : m_inputs.combinedStroke;
    // Other bands fade from 0.45 to 0.26 while a callout is up, so the focused curve stands out.
    const double opacity = index == focus ? 0.95 : calloutShown ? 0.26 : 0.45;
    QPen pen(withOpacity(color, opacity), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    return pen;
}

// Keeps the unfocused curves in two pixmaps, one for the bands before the focus and one for those
// after, so band order survives. With bands 0 to 4 and focus 2, the lower layer holds 0 and 1, the
// upper 3 and 4.
void ParametricEQGraphView::refreshCurveLayers(const Geometry& g, const QList<std::pair<int, const BandPath*>>& bandPaths,
                                               int focus, bool calloutShown)
{
    CurveLayerKey key{size(), devicePixelRatioF(), g.plot(), g.lower, g.upper, m_inputs.enabled, focus, calloutShown, {}, {}};
    for (const auto& [i, path] : bandPaths) {
        // Leaving the focused band out of the key is what lets a drag reuse both layers.
        if (i == focus)
            continue;
        key.bands.append({i, path->band});
        key.colors.append(bandCurvePen(i, focus, calloutShown).color());
    }
    // The key holds bands but not their points, so drawExact forces a rebuild by setting
    // m_curvesBelow to a null pixmap.
    if (m_curveKey == key && !m_curvesBelow.isNull())
        return;
    m_curveKey = key;
    // Reset before the layers are drawn, since drawing clears the flag of each layer that receives
    // a curve.
    m_curvesBelowEmpty = m_curvesAboveEmpty = true;
    const auto layer = [&](bool above) {
        return plotLayer(key.dpr, [&](QPainter& p) {
            p.setBrush(Qt::NoBrush);
            for (const auto& [i, path] : bandPaths) {
                if (i == focus || (i > focus) != above || path->points.size() < 2)
                    continue;
                p.setPen(bandCurvePen(i, focus, calloutShown));
                p.drawPath(path->curve);
                (above ? m_curvesAboveEmpty : m_curvesBelowEmpty) = false;
            }
        });
    };
    m_curvesBelow = layer(false);
    m_curvesAbove = layer(true);
}

void ParametricEQGraphView::refreshGridLayers(const Geometry& g)
{
    // The scale belongs in the key because the gain lines and their positions follow the visible
    // range.
    const GridKey key{size(), devicePixelRatioF(), g.plot(), g.lower, g.upper, m_inputs.frequencyGrid, m_inputs.gainGrid};
    if (m_gridKey == key && !m_frequencyGrid.isNull())
        return;
    m_gridKey = key;
    const auto layer = [&](const std::function<void(QPainter&)>& draw) { return plotLayer(key.dpr, draw); };
    m_frequencyGrid = layer([&](QPainter& p) {
        for (const double f : frequencyGridHz()) {
            QPen pen(withOpacity(m_inputs.frequencyGrid, frequencyGridOpacity(f)), isGridAnchor(f) ? 1.0 : 0.75);
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::MiterJoin);
            p.setPen(pen);
            p.drawLine(QPointF(g.x(f), g.topY), QPointF(g.x(f), g.bottomY));
        }
    });
    m_gainGrid = layer([&](QPainter& p) {
        for (const double gain : ParametricEQGraphGainScale::gridLines({g.lower, g.upper})) {
            // The zero line is the heaviest at 1.25; a line whose magnitude equals the upper bound
            // gets 1.1 and the rest 1.0.
            const double width = gain == 0 ? 1.25 : std::abs(gain) == g.upper ? 1.1 : 1.0;
            QPen pen(m_inputs.gainGrid, width);
            pen.setCapStyle(Qt::FlatCap);
            pen.setJoinStyle(Qt::MiterJoin);
            p.setPen(pen);
            p.drawLine(QPointF(leftInset, g.y(gain)), QPointF(leftInset + g.plotW, g.y(gain)));
        }
    });
}

// Splits the rows of a repaint region into half-open [top, bottom) pairs, each meant to cost at
// most 80 spans when a layer is copied. An empty region gives no rows.
QList<std::pair<int, int>> ParametricEQGraphView::layerRowBands(const QRegion& region)
{
    // Qt's raster engine hands a blend of 96 spans or more to the global thread pool and waits for
    // it; on busy cores those hand-offs cost more than copying a drag step's strips here.
    constexpr int spansPerCopy = 80;
    QList<std::pair<int, int>> bands;
    // Under a one-rect clip the engine copies a layer row by row here anyway.
    if (region.rectCount() <= 1) {
        const QRect r = region.boundingRect();
        return r.isEmpty() ? bands : QList<std::pair<int, int>>{{r.top(), r.bottom() + 1}};
    }
    int spans = 0;
    // The region's rects come in y-x bands: the rects of one band share their rows.
    for (auto it = region.begin(); it != region.end();) {
        const int top = it->top(), bottom = it->bottom() + 1;
        int across = 0;
        for (; it != region.end() && it->top() == top; ++it)
            ++across;
        for (int y = top; y < bottom;) {
            if (bands.isEmpty() || spans + across > spansPerCopy) {
                bands.append({y, y});
                spans = 0;
            }
            // For 100 rows crossed by three rects, 80 / 3 allows 26 rows, or 78 spans, so the
            // copies take 26, 26, 26 and 22 rows. The lower limit of one row keeps the loop moving
            // when a single row has more than 80 rects.
            const int take = std::min(std::max((spansPerCopy - spans) / across, 1), bottom - y);
            bands.last().second = y + take; // rows between bands of the region add no spans
            spans += take * across;
            y += take;
        }
    }
    return bands;
}

void ParametricEQGraphView::paintEvent(QPaintEvent* event)
{
    // A drag step repaints a few strips: what lies wholly outside them is not drawn at all.
    const QRegion dirty = event->region().translated(-int(margin), -int(margin));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Geometry g = geometry();
    // The grids change only with the size, the scale and the theme, and stroking their thirty-odd
    // lines was most of a drag step: drawn once into layers, copied each frame.
    refreshGridLayers(g);
    const QList<std::pair<int, int>> rows = layerRowBands(event->region());
    // The target is in logical inner coordinates, the source in the pixmap's device pixels: at a
    // ratio of 2, rows 10 to 30 read from source y 20 with height 40. It relies on the painter
    // having been moved by the margin, so it is called only after the translate below.
    const auto drawLayer = [&](const QPixmap& layer) {
        const qreal dpr = layer.devicePixelRatio();
        for (const auto& [top, bottom] : rows)
            p.drawPixmap(QRectF(-margin, top - margin, width(), bottom - top), layer,
                         QRectF(0, top * dpr, width() * dpr, (bottom - top) * dpr));
    };
    p.translate(margin, margin);
    drawLayer(m_frequencyGrid);
    const QRectF plot = g.plot();
    const bool calloutShown = calloutBandIndex().has_value();
    const int focus = focusIndex();
    const auto color = [&](int i) { return m_inputs.bandColor ? m_inputs.bandColor(i) : m_inputs.combinedStroke; };
    const double zeroY = g.y(0);

    // Curves of the enabled bands, built or taken from the cache (all built before any is pointed at).
    for (const ParametricEQBand& band : std::as_const(m_inputs.bands))
        if (band.isEnabled)
            bandPath(g, band);
    // Paths that were not taken over, such as those of a band disabled since, are dropped here.
    m_changedPaths.clear();
    QList<std::pair<int, const BandPath*>> bandPaths;
    for (int i = 0; i < m_inputs.bands.size(); ++i)
        if (m_inputs.bands[i].isEnabled)
            bandPaths.append({i, &m_bandPaths[m_inputs.bands[i].id]});

    // 2. The focus band's fill.
    for (const auto& [i, path] : bandPaths) {
        if (i != focus || path->points.size() < 2)
            continue;
        // Spans the plot rather than the curve, so a strip repainted alone matches the pixels
        // around it.
        QLinearGradient fill(0, g.topY, 0, g.bottomY);
        fill.setColorAt(0, withOpacity(color(i), 0.38));
        fill.setColorAt(0.5, withOpacity(color(i), 0.16));
        fill.setColorAt(1, withOpacity(color(i), 0.04));
        p.fillPath(filledCurvePath(path->points, zeroY), fill);
    }

    // 3. Combined fill (its curve is drawn at 6).
    QList<QPointF> combined;
    if (m_inputs.enabled && m_inputs.samples.size() >= 2) {
        // Rebuilt only if setInputs marked it invalid or the plot or scale has changed since;
        // otherwise a drag's settled points are used as they are.
        if (!m_combined.valid || m_combined.plot != g.plot() || m_combined.lower != g.lower || m_combined.upper != g.upper) {
            m_combined = CombinedPath{true, g.plot(), g.lower, g.upper, curvePoints(g, m_inputs.samples), {}};
            appendSmoothCurve(m_combined.curve, m_combined.points, true);
        }
        combined = m_combined.points;
        QLinearGradient fill(0, g.topY, 0, g.bottomY);
        fill.setColorAt(0, withOpacity(m_inputs.combinedStroke, 0.2));
        fill.setColorAt(0.5, withOpacity(m_inputs.combinedStroke, 0.08));
        fill.setColorAt(1, withOpacity(m_inputs.combinedStroke, 0.02));
        p.fillPath(filledCurvePath(combined, zeroY), fill);
    }

    // 4. Gain grid, over the fills.
    const auto gainLines = ParametricEQGraphGainScale::gridLines({g.lower, g.upper});
    drawLayer(m_gainGrid);

    // 5. Band curves, in band order. A drag moves only the focus band's: the others come from the
    // layers under and over it, drawn once, so a step strokes one band curve instead of all.
    refreshCurveLayers(g, bandPaths, focus, calloutShown);
    if (!m_curvesBelowEmpty)
        drawLayer(m_curvesBelow);
    p.setBrush(Qt::NoBrush);
    // The stroker outlines a whole path whatever the clip, and a drag step's strips cover a few of
    // a curve's 255 segments: stroke only those that can reach them.
    const bool whole = QRegion(QRect(QPoint(-int(margin), -int(margin)), size())).subtracted(dirty).isEmpty();
    // The extra 2 pixels beyond half the pen cover antialiasing. A full repaint uses the ready
    // path, as cutting it into runs would gain nothing.
    const auto within = [&](const QList<QPointF>& points, const QPainterPath& curve, double penWidth) {
        return whole || points.size() < 3 ? curve : smoothCurveWithin(points, dirty, penWidth / 2 + 2);
    };
    const auto stroke = [&](const QList<QPointF>& points, const QPainterPath& curve, const QPen& pen) {
        p.setPen(pen);
        p.drawPath(within(points, curve, pen.widthF()));
    };
    for (const auto& [i, path] : bandPaths) {
        if (i != focus || path->points.size() < 2)
            continue;
        stroke(path->points, path->curve, bandCurvePen(i, focus, calloutShown));
    }
    if (!m_curvesAboveEmpty)
        drawLayer(m_curvesAbove);

    // 6. Combined curve: a wide faint stroke as its glow, the line above it.
    if (!combined.isEmpty()) {
        const QPainterPath& curve = m_combined.curve;
        const double d = calloutShown ? 0.38 : 1.0;
        QPen glow(withOpacity(m_inputs.combinedStroke, 0.25 * d), 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        glow.setMiterLimit(10);
        // The glow is the wider pen: the runs that reach the strips for it reach them for the line.
        const QPainterPath runs = within(combined, curve, glow.widthF());
        p.setPen(glow);
        p.drawPath(runs);
        QPen line(withOpacity(m_inputs.combinedStroke, 0.95 * d), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(line);
        p.drawPath(runs);
    }

    // 8. Handles, in band order so a higher band lies on top.
    const QColor labelColor = palette().color(QPalette::WindowText);
    for (int i = 0; i < m_inputs.bands.size(); ++i) {
        const ParametricEQBand& band = m_inputs.bands[i];
        if (!band.isEnabled)
            continue;
        // With a callout on band 1 while band 3 is selected, band 1 takes the largest role, band 3
        // the middle one and the others the smallest.
        const EqHandleRole role = i == focus ? EqHandleRole{16, 33.6, 2.5}
                                : i == m_inputs.selectedIndex ? EqHandleRole{15, 26.25, 2.0}
                                                              : EqHandleRole{12, 21, 1.25};
        const QPointF c = innerHandlePoint(g, band);
        // For the focused handle this is 16.8 + 2 = 18.8, which must stay within the 19.8 that
        // bandChange invalidates, or a moving handle would leave traces.
        const double reach = role.halo / 2 + 2;
        if (!dirty.intersects(QRectF(c.x() - reach, c.y() - reach, 2 * reach, 2 * reach).toAlignedRect()))
            continue;
        const QColor bc = color(i);
        QRadialGradient halo(c, role.halo / 2);
        // The halo holds full strength up to this fraction of its radius: 0.2 * 16 / 16.8, about
        // 0.19, for the focused handle.
        const double start = 0.2 * role.dot / (role.halo / 2);
        halo.setColorAt(0, withOpacity(bc, 0.38));
        halo.setColorAt(start, withOpacity(bc, 0.38));
        halo.setColorAt(start + (1 - start) / 2, withOpacity(bc, 0.14));
        halo.setColorAt(1, withOpacity(bc, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(halo);
        p.drawEllipse(c, role.halo / 2, role.halo / 2);
        QRadialGradient dot(c, 0.52 * role.dot);
        dot.setColorAt(0, bc);
        dot.setColorAt(1.0 / 3, withOpacity(bc, 0.94));
        dot.setColorAt(2.0 / 3, withOpacity(bc, 0.68));
        dot.setColorAt(1, withOpacity(bc, 0.42));
        p.setBrush(dot);
        p.drawEllipse(c, role.dot / 2, role.dot / 2);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withOpacity(labelColor, 0.28), 0.75));
        // Half the 0.75 pen is taken off, so this thin outline stays inside the dot.
        const double inner = role.dot / 2 - 0.375;
        p.drawEllipse(c, inner, inner);
        p.setPen(QPen(withOpacity(bc, 0.85), role.ring));
        // For the focused handle (8 - 1.25) * 1.06 = 7.155, so the ring's outer edge at about 8.4
        // lies just past the dot's 8.
        const double ring = (role.dot / 2 - role.ring / 2) * 1.06;
        p.drawEllipse(c, ring, ring);
    }

    // 10. Axis labels (the callout, 9, is a child widget above all of this).
    p.setFont(ParametricEQDrawing::monoFont(10, QFont::DemiBold));
    for (const double gain : gainLines) {
        if (gain == 0)
            continue;
        // Centred 16 to the right of the plot's left edge and on the grid line itself.
        const QRectF box(leftInset + 16 - 20, g.y(gain) - 8, 40, 16);
        if (!dirty.intersects(box.adjusted(-2, -2, 2, 2).toAlignedRect()))
            continue;
        p.setPen(withOpacity(m_inputs.scaleLabel, std::abs(gain) == g.upper ? 1.0 : 0.76));
        p.drawText(box, Qt::AlignCenter, gainAxisLabel(gain));
    }
    p.setFont(ParametricEQDrawing::monoFont(7, QFont::DemiBold));
    for (const double f : frequencyAxisLabelHz()) {
        const QRectF box(g.x(f) - 20, g.bottomY + 10 - 6, 40, 12);
        if (!dirty.intersects(box.adjusted(-2, -2, 2, 2).toAlignedRect()))
            continue;
        p.setPen(withOpacity(m_inputs.label, f >= 1000 ? 0.85 : 0.65));
        p.drawText(box, Qt::AlignCenter, frequencyAxisLabel(f));
    }
    Q_UNUSED(plot);
}

// Takes an inner point and looks only at enabled bands, within handleHitRadius of the handle's
// centre.
std::optional<int> ParametricEQGraphView::handleAt(QPointF inner) const
{
    const Geometry g = geometry();
    // The topmost handle wins: the last one drawn.
    for (int i = static_cast<int>(m_inputs.bands.size()) - 1; i >= 0; --i) {
        const ParametricEQBand& band = m_inputs.bands[i];
        if (band.isEnabled && QLineF(innerHandlePoint(g, band), inner).length() <= handleHitRadius)
            return i;
    }
    return std::nullopt;
}

void ParametricEQGraphView::pin(int index, QPointF anchorInner)
{
    if (index < 0 || index >= m_inputs.bands.size() || !m_inputs.bands[index].isEnabled)
        return;
    // Copies: the owner hands in new inputs, callbacks included, while one of them runs.
    if (const auto select = m_inputs.setSelectedIndex)
        select(index);
    // Read after the selection callback, which may have brought new inputs and a repaint of its
    // own. The check below then covers only what pinning changes.
    const bool wasShown = calloutBandIndex().has_value();
    const int wasFocus = focusIndex();
    m_pinned = index;
    m_hovered.reset();
    m_anchor = anchorInner;
    refreshCallout();
    // Moving the anchor only moves the callout, a child; the plot changes with the focus band.
    if (!wasShown || wasFocus != focusIndex())
        update();
}

void ParametricEQGraphView::dragTo(int index, QPointF inner)
{
    if (index < 0 || index >= m_inputs.bands.size())
        return;
    const Geometry g = geometry();
    // Edits a copy: the band shown changes only when the owner hands back new inputs.
    ParametricEQBand band = m_inputs.bands[index];
    // frequencyAt already stops at the ends of the axis; this holds the band to the allowed range
    // as well.
    band.frequencyHz = std::clamp(g.frequencyAt(inner.x()), ParametricEQPreferences::minFrequencyHz,
                                  ParametricEQPreferences::maxFrequencyHz);
    // For other shapes the drag is horizontal only and the stored gain is left alone.
    if (graphGainDragEnabled(band.filterType))
        band.gainDB = g.gainAt(inner.y());
    if (const auto changed = m_inputs.onBandChanged)
        changed(index, band);
    // The owner may have handed in new bands (and a new scale) meanwhile.
    if (index < m_inputs.bands.size() && m_inputs.bands[index].isEnabled)
        pin(index, innerHandlePoint(geometry(), band));
}

void ParametricEQGraphView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const QPointF inner = toInner(event->position());
    if (const auto handle = handleAt(inner)) {
        // Set before dragTo, because a setInputs arriving from within it checks m_dragging to
        // decide whether to settle points.
        m_dragging = *handle;
        // The press itself already moves the band: its handle jumps to the pointer even when
        // grabbed a few pixels off centre.
        dragTo(*handle, inner);
        return;
    }
    // The dismiss area covers the plot while a callout is up.
    if (calloutBandIndex() && geometry().plot().contains(inner))
        dismissBandCallout();
}

void ParametricEQGraphView::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF inner = toInner(event->position());
    // Moves also arrive with no button down, and those go to hovering.
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        dragTo(*m_dragging, inner);
        return;
    }
    hoverAt(inner);
}

void ParametricEQGraphView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        // Cleared first, so that inputs arriving from here on take exact points.
        m_dragging.reset();
        drawExact();
    }
}

// Ends a drag by replacing settled points with exact ones, repainting only where the two differ.
void ParametricEQGraphView::drawExact()
{
    const Geometry g = geometry();
    QRegion dirty;
    const auto place = [&](QList<QPointF>& points, QPainterPath& curve, const QList<QPointF>& exact) {
        // The region is computed before the points are overwritten, as it needs both sets.
        dirty += curveChange(points, exact, curvePad, g.y(0));
        points = exact;
        curve = QPainterPath();
        appendSmoothCurve(curve, points, true);
    };
    if (m_combined.valid && m_combined.plot == g.plot() && m_combined.lower == g.lower && m_combined.upper == g.upper)
        if (const QList<QPointF> exact = curvePoints(g, m_inputs.samples); exact != m_combined.points)
            place(m_combined.points, m_combined.curve, exact);
    // Both caches are covered: the curves last painted and those still waiting for a paint.
    for (QHash<QUuid, BandPath>* paths : {&m_bandPaths, &m_changedPaths})
        for (BandPath& path : *paths)
            if (!path.isExact) {
                place(path.points, path.curve, path.exact);
                path.isExact = true;
                m_curvesBelow = QPixmap(); // the layers are drawn again, should they hold it
            }
    if (!dirty.isEmpty())
        update(dirty.translated(int(margin), int(margin)));
}

void ParametricEQGraphView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF inner = toInner(event->position());
    if (handleAt(inner)) {
        // The second press of a double-click on a handle is one more press on it.
        mousePressEvent(event);
        return;
    }
    // A double-click on an empty spot of the plot asks the owner for a band at that frequency and
    // gain, but only while the equaliser is on.
    const Geometry g = geometry();
    if (const auto add = m_inputs.onAddBandAt; m_inputs.enabled && g.plot().contains(inner) && add)
        add(g.frequencyAt(inner.x()), g.gainAt(inner.y()));
}

void ParametricEQGraphView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete) {
        if (const auto disable = m_inputs.onDisableSelectedBand)
            disable();
        // Accepted even without a callback, so the key does not travel on to a parent widget.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ParametricEQGraphView::event(QEvent* event)
{
    // Delete keys never reach a window shortcut while the plot has focus.
    if (event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            // Accepting the override makes Qt deliver the key as a normal press, which ends in
            // keyPressEvent.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void ParametricEQGraphView::hoverAt(QPointF p)
{
    // The first position after a show or a leave only sets a reference point, so a pointer that
    // merely rests where the plot appears opens no callout. Positions closer to it than
    // hoverActivationDrag are ignored until the reference is reset.
    if (!m_hoverBaseline) {
        m_hoverBaseline = p;
        return;
    }
    if (QLineF(*m_hoverBaseline, p).length() < hoverActivationDrag)
        return;
    // A pinned callout stays put, and so does one the pointer is on.
    if (m_hoveringCallout || m_pinned)
        return;
    const Geometry g = geometry();
    if (const auto shown = calloutBandIndex(); shown && m_anchor) {
        // Keeps the present band while the pointer is in the callout's area; otherwise a nearer
        // handle could take over on the way to the card.
        QRectF box(0, 0, 100, 68);
        box.moveCenter(calloutCentre(g, *shown));
        if (box.contains(p))
            return;
    }
    std::optional<int> nearest;
    std::optional<QPointF> anchor;
    if (g.plot().contains(p)) {
        double best = hoverHitRadius;
        for (int i = 0; i < m_inputs.bands.size(); ++i) {
            if (!m_inputs.bands[i].isEnabled)
                continue;
            const QPointF h = innerHandlePoint(g, m_inputs.bands[i]);
            const double d = QLineF(h, p).length();
            // The nearest handle wins and the lower index keeps a tie. The second condition admits
            // a handle exactly at hoverHitRadius when none has been found yet.
            if (d < best || (d == best && !nearest)) {
                best = d;
                nearest = i;
                anchor = h;
            }
        }
    }
    // The anchor is compared too, since the same band's handle may have moved.
    if (nearest != m_hovered || anchor != m_anchor) {
        m_hovered = nearest;
        m_anchor = anchor;
        refreshCallout();
        update();
    }
}

void ParametricEQGraphView::resetHoverInteraction()
{
    m_hovered.reset();
    // A pinned callout keeps its anchor and so stays in place when the pointer leaves.
    if (!m_pinned)
        m_anchor.reset();
    m_hoverBaseline.reset();
    m_hoveringCallout = false;
    refreshCallout();
    update();
}

// Unlike resetHoverInteraction, this also drops the pin. The hover reference point stays, so the
// next move can open a callout again.
void ParametricEQGraphView::dismissBandCallout()
{
    m_pinned.reset();
    m_hovered.reset();
    m_anchor.reset();
    m_hoveringCallout = false;
    refreshCallout();
    update();
}

void ParametricEQGraphView::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Moving onto the callout, a child, is not leaving the plot.
    if (m_callout && m_callout->underMouse())
        return;
    resetHoverInteraction();
}

void ParametricEQGraphView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Hover state from before the plot was hidden is discarded, while a pinned band survives.
    resetHoverInteraction();
}

void ParametricEQGraphView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    refreshCallout();
}

QPointF ParametricEQGraphView::calloutCentre(const Geometry& g, int index) const
{
    const QPointF a = m_anchor ? *m_anchor : innerHandlePoint(g, m_inputs.bands.value(index));
    // Sits 64 above the anchor, at least 50 in from each side and no higher than 28 below the
    // plot's top. With topY 10, an anchor at y 200 gives 136, and one at y 60 gives 38 instead of
    // -4.
    return {std::min(std::max(a.x(), leftInset + 50), leftInset + g.plotW - 50), std::max(a.y() - 64, g.topY + 28)};
}

// Brings the callout in line with the current state and can be called after any change. The widget
// is built the first time a band is shown and only hidden afterwards. An index that no longer fits
// the bands hides it too.
void ParametricEQGraphView::refreshCallout()
{
    const auto shown = calloutBandIndex();
    if (!shown || *shown < 0 || *shown >= m_inputs.bands.size()) {
        if (m_callout)
            m_callout->hide();
        return;
    }
    const int h = *shown;
    if (!m_callout) {
        m_callout = ParametricEQGraphCallout::make(this);
        m_callout->installEventFilter(this);
    }
    ParametricEQGraphCallout::Content content;
    content.bandIndex = h;
    content.band = m_inputs.bands[h];
    content.accent = m_inputs.bandColor ? m_inputs.bandColor(h) : m_inputs.combinedStroke;
    content.chrome = m_inputs.theme;
    // Reads the band the card shows when pressed, not when made.
    content.onToggleEnabled = [this](bool isOn) {
        const auto shown = calloutBandIndex();
        if (!shown)
            return;
        if (const auto toggle = m_inputs.onToggleBandEnabled)
            toggle(*shown, isOn);
        if (!isOn)
            dismissBandCallout();
    };
    content.onClose = [this] { dismissBandCallout(); };
    ParametricEQGraphCallout::update(m_callout, content);
    // Sized before it is placed, because the centring below uses its size.
    m_callout->adjustSize();
    QRectF box(QPointF(), QSizeF(m_callout->size()));
    box.moveCenter(calloutCentre(geometry(), h) + QPointF(margin, margin));
    m_callout->move(box.topLeft().toPoint());
    m_callout->show();
    m_callout->raise();
}

// Tracks whether the pointer is on the callout, which hoverAt checks. The events still go on to
// the callout.
bool ParametricEQGraphView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_callout) {
        if (event->type() == QEvent::Enter)
            m_hoveringCallout = true;
        else if (event->type() == QEvent::Leave)
            m_hoveringCallout = false;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kavro
