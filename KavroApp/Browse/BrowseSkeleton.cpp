/*
 * Draws the placeholders shown while browse content loads, and drives their animation. The drawing
 * is a function of time: callers pass seconds, and phase, envelope, breath and spinner values are
 * worked out from them, with no state kept between frames except a small cache of the centre wash.
 * BrowseSkeletonTicker supplies the time and, on each timer tick, asks the attached widgets to
 * repaint. Its timer runs only while a widget is attached and motion isn't reduced.
 */
#include "KavroApp/Browse/BrowseSkeleton.h"
#include "KavroApp/Browse/BrowseSkeletonClock.h"

#include <array>
#include <cmath>
#include <QPaintDevice>
#include <QPainter>

#include "KavroApp/Browse/MotionPreference.h"
#include "LibraryCore/Support/Clock.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <QEasingCurve>
#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QWidget>

namespace kavro {

namespace {

// The two points are the control points of one cubic segment from (0, 0); a segment must end at
// (1, 1) for the curve to cover the whole progress range.
QEasingCurve skeletonBezier(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

double skeletonEaseInOut(double x)
{
    static const QEasingCurve curve = skeletonBezier(0.42, 0, 0.58, 1);
    return curve.valueForProgress(std::clamp(x, 0.0, 1.0));
}

double skeletonEaseOut(double x)
{
    static const QEasingCurve curve = skeletonBezier(0, 0, 0.58, 1);
    return curve.valueForProgress(std::clamp(x, 0.0, 1.0));
}

// x modulo m in 0..<m, for negative x too.
double skeletonModulo(double x, double m)
{
    // fmod keeps the sign of x: with m = 5.2, x = -1 gives -1, which the next line turns into 4.2.
    const double r = std::fmod(x, m);
    return r < 0 ? r + m : r;
}

QPainterPath skeletonRoundedPath(const QRectF& rect, double cornerRadius)
{
    QPainterPath path;
    // A radius above half the shorter side is cut to it, so a bar 10 high asked for radius 8 gets
    // round ends of 5.
    const double radius = std::min({cornerRadius, rect.width() / 2, rect.height() / 2});
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

QColor GenreListSkeletonStyle::barPrimary()
{
    static const QColor color = QColor::fromRgbF(0.32f, 0.32f, 0.32f, 0.10f);
    return color;
}

QColor GenreListSkeletonStyle::barSecondary()
{
    static const QColor color = QColor::fromRgbF(0.32f, 0.32f, 0.32f, 0.06f);
    return color;
}

QColor GenreListSkeletonStyle::divider()
{
    static const QColor color = QColor::fromRgbF(0.28f, 0.28f, 0.28f, 0.03f);
    return color;
}

// The offset counts in whole cycles and only its fraction matters: 1.25 acts as 0.25. Half a
// period later that gives 0.75, and another half period wraps to 0.25. The result stays in 0..<1.
double GenreListSkeletonShimmer::phase(double seconds, double phaseOffset)
{
    const double fraction = phaseOffset - std::floor(phaseOffset);
    return skeletonModulo(fraction * period + seconds, period) / period;
}

// Fades the shimmer in over the first 14% of a cycle and out over the last 14%, so the jump from
// the end back to the start happens while it is invisible. For p = 0.035 the ramp gives 0.25, and
// the smoothing on the last line makes that about 0.156, with no visible corner where the ramp
// meets the plateau.
double GenreListSkeletonShimmer::envelope(double p)
{
    double e = 1;
    if (p < 0.14)
        e = p / 0.14;
    else if (p > 0.86)
        e = (1 - p) / 0.14;
    e = std::clamp(e, 0.0, 1.0);
    return e * e * (3 - 2 * e);
}

GenreListSkeletonShimmer::Gradient GenreListSkeletonShimmer::gradient(double p)
{
    const double e = envelope(p);
    // The band's centre travels from -0.45 to 1.45 in units of the bar's width. At p = 0.5 it sits
    // at 0.5 and the gradient runs from x 0.02 to 0.98.
    const double x = 1.9 * p - 0.45;
    const auto white = [](double opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); };
    return {QPointF(x - 0.48, 0.08), QPointF(x + 0.48, 0.92),
            {{0, white(0)}, {0.36, white(0.014 * e)}, {0.5, white(0.038 * e)}, {0.64, white(0.014 * e)}, {1, white(0)}}};
}

void GenreListSkeletonShimmer::paint(QPainter& painter, const QRectF& rect, double cornerRadius, double seconds,
                                     double phaseOffset)
{
    const Gradient g = gradient(phase(seconds, phaseOffset));
    // The gradient is given in fractions of the bar, so its slant stretches with the bar's shape.
    const auto toRect = [&](QPointF unit) {
        return QPointF(rect.left() + unit.x() * rect.width(), rect.top() + unit.y() * rect.height());
    };
    QLinearGradient linear(toRect(g.start), toRect(g.end));
    linear.setStops(g.stops);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Intersecting keeps the clip the caller had set; replacing it could paint outside the
    // caller's region.
    painter.setClipPath(skeletonRoundedPath(rect, cornerRadius), Qt::IntersectClip);
    painter.fillRect(rect, linear);
    painter.restore();
}

double BrowseSkeleton::restingOpacity(qint64 index) noexcept
{
    static constexpr double byRemainder[] = {0.92, 1.0, 0.86, 0.96, 0.90};
    // The remainder of a negative index is negative in C++; adding 5 and taking it again keeps the
    // subscript in 0..4. Index -1 reads the last entry, 0.90.
    return byRemainder[((index % 5) + 5) % 5];
}

// The delay grows by row and by column, so the breath crosses the grid as a diagonal wave. Index 7
// in five columns is row 1, column 2: 0.055 + 0.08 = 0.135 s. A column count of zero or less
// counts as one, which keeps the divisions valid.
double BrowseSkeleton::breathingDelay(qint64 index, qint64 columnCount) noexcept
{
    const qint64 columns = std::max<qint64>(columnCount, 1);
    return double(index / columns) * 0.055 + double(index % columns) * 0.04;
}

double BrowseSkeleton::breathFactor(double secondsSinceAppear, double waveDelay, bool enabled) noexcept
{
    if (!enabled)
        return 1.0;
    const double running = secondsSinceAppear - waveDelay;
    // A tile waiting for its turn holds the dimmest value, which is also where the cycle starts,
    // so nothing jumps when the wait ends.
    if (running <= 0)
        return 0.72;
    // 2.6 s towards bright, 2.6 s back (autoreverse), forever.
    const double cycle = skeletonModulo(running, 5.2);
    // Folds the cycle into a rise and a fall: 3.9 s in, x is (5.2 - 3.9) / 2.6 = 0.5, halfway back
    // down, for a factor of 0.86.
    const double x = cycle < 2.6 ? cycle / 2.6 : (5.2 - cycle) / 2.6;
    return 0.72 + 0.28 * skeletonEaseInOut(x);
}

BrowseSkeleton::SpinnerAppearance BrowseSkeleton::spinnerAppearance(double secondsSinceAppear, bool reduceMotion) noexcept
{
    // The end state of the animation below, reached at once: opacity 1 and scale 1.35 + 0.2.
    if (reduceMotion)
        return {1, 1.55};
    const double eased = skeletonEaseOut(secondsSinceAppear / 0.55);
    return {eased, 1.35 + 0.2 * eased};
}

bool BrowseSkeleton::paintsOwnBackdrop(const ThemeTokens& theme) noexcept
{
    // Colours can be mixed ahead of painting only over a known, opaque background; with a
    // translucent one, what lies beneath would show through.
    return theme.background.isValid() && theme.background.alpha() == 255;
}

std::optional<QColor> BrowseSkeleton::paintBackdrop(QPainter& painter, const QRect& area, const ThemeTokens& theme)
{
    if (!paintsOwnBackdrop(theme))
        return std::nullopt;
    painter.fillRect(area, theme.background); // clipped to the dirty region
    return theme.background;
}

// Two ways to the same look. Over a known backdrop the mixed colour is opaque and needs no
// blending; otherwise the painter blends. The brush and opacity stay set on the painter for the
// caller's next shapes, and the first branch resets the opacity, since the mixed colour already
// includes it.
void BrowseSkeleton::useTileFill(QPainter& painter, const std::optional<QColor>& backdrop, double opacity)
{
    if (backdrop) {
        painter.setOpacity(1);
        painter.setBrush(blendedOver(*backdrop, GenreListSkeletonStyle::barPrimary(), opacity));
    } else {
        painter.setOpacity(opacity);
        painter.setBrush(GenreListSkeletonStyle::barPrimary());
    }
}

QColor BrowseSkeleton::blendedOver(const QColor& backdrop, const QColor& color, double opacity)
{
    // The colour's own alpha and the opacity multiply: 0.10 at 0.92 gives 0.092, so over white a
    // 0.32 channel comes out near 0.937. The result carries full alpha.
    const double a = std::clamp(color.alphaF() * opacity, 0.0, 1.0);
    const auto mix = [a](float under, float over) { return float(under + (over - under) * a); };
    return QColor::fromRgbF(mix(backdrop.redF(), color.redF()), mix(backdrop.greenF(), color.greenF()),
                            mix(backdrop.blueF(), color.blueF()));
}

void BrowseSkeleton::paintBar(QPainter& painter, const QRectF& rect, GenreListSkeletonProminence prominence,
                              double cornerRadius, std::optional<double> shimmerSeconds)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(skeletonRoundedPath(rect, cornerRadius), prominence == GenreListSkeletonProminence::secondary
                                                          ? GenreListSkeletonStyle::barSecondary()
                                                          : GenreListSkeletonStyle::barPrimary());
    painter.restore();
    // Painted after the bar, with the same corner radius, so the light follows the bar's outline.
    if (shimmerSeconds)
        GenreListSkeletonShimmer::paint(painter, rect, cornerRadius, *shimmerSeconds);
}

namespace {
constexpr double kCenterWashRadius = 220;
}

void BrowseSkeleton::paintCenterWash(QPainter& painter, const QRectF& area, const ThemeTokens& theme, std::optional<QRectF> fill)
{
    // The wash runs from radius 28 to 220 with its three colours spread evenly over that range.
    QRadialGradient wash(area.center(), kCenterWashRadius);
    wash.setColorAt(0, withOpacity(theme.background, 0.42));
    wash.setColorAt(28.0 / kCenterWashRadius, withOpacity(theme.background, 0.42));
    // Stops are fractions of the full radius, and 96 is half of 220 - 28. The middle colour thus
    // falls at 124 / 220, about 0.56. Past the last stop the wash stays transparent, so filling a
    // larger rectangle adds nothing.
    wash.setColorAt((28.0 + 96) / kCenterWashRadius, withOpacity(theme.background, 0.12));
    wash.setColorAt(1, withOpacity(theme.background, 0));
    painter.fillRect(fill.value_or(area), wash);
}

QRectF BrowseSkeleton::centerWashBounds(const QRectF& area)
{
    // The rows the wash reaches, two pixels past its radius and on whole pixels (an edge pixel only
    // partly covered still lies where the wash is transparent). Each row keeps its whole width: the
    // gradient is worked out along a row from where the row starts, so a shorter row would round a
    // few pixels one step apart.
    const double reach = kCenterWashRadius + 2;
    // For an area 800 high from 0, the centre is 400 and the band runs from 178 to 622. In an area
    // lower than the band, the intersection below cuts it to the area.
    const QRectF band(area.left(), area.center().y() - reach, area.width(), 2 * reach);
    const QRect rows = band.toAlignedRect();
    return QRectF(area.left(), rows.top(), area.width(), rows.height()) & area;
}

void BrowseSkeleton::paintCachedCenterWash(QPainter& painter, const QRectF& area, const ThemeTokens& theme)
{
    const QRectF rows = centerWashBounds(area);
    const QTransform& device = painter.deviceTransform();
    // The cached image may stand in for the gradient only where it lands pixel for pixel: no
    // scaling or rotation, whole-pixel offsets and area, a pixel ratio of 1, full opacity and
    // plain source-over. In all other cases the gradient is painted directly.
    const bool wholePixels = device.type() <= QTransform::TxTranslate && device.dx() == std::round(device.dx())
                             && device.dy() == std::round(device.dy()) && painter.device()
                             && painter.device()->devicePixelRatioF() == 1.0 && area == area.toAlignedRect()
                             && painter.opacity() == 1.0 && painter.compositionMode() == QPainter::CompositionMode_SourceOver;
    if (!wholePixels || rows.isEmpty()) {
        paintCenterWash(painter, area, theme, rows);
        return;
    }
    // The wash drawn on clear pixels is its own colours, and laid over the tiles it blends as the
    // gradient would: each skeleton frame draws the same wash, so it is drawn once per size and theme.
    struct Entry {
        QSizeF area;
        QColor background;
        QImage wash;
    };
    static thread_local std::array<Entry, 2> entries; // a section's skeleton and the boot placeholder's
    static thread_local std::size_t next = 0;
    const Entry* found = nullptr;
    // Position is not part of the key. Areas here lie on whole pixels, so two of equal size have
    // the same wash relative to their corner.
    for (const Entry& entry : entries)
        if (!entry.wash.isNull() && entry.area == area.size() && entry.background == theme.background)
            found = &entry;
    if (!found) {
        // Entries are replaced in turn, not by last use: a third size or theme overwrites the one
        // stored first.
        Entry& entry = entries[next];
        next = (next + 1) % entries.size();
        entry.area = area.size();
        entry.background = theme.background;
        entry.wash = QImage(rows.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        entry.wash.fill(Qt::transparent);
        QPainter layer(&entry.wash);
        layer.setRenderHint(QPainter::Antialiasing);
        // Rows start where the area's rows start, as on screen: the gradient rounds alike.
        layer.translate(-rows.topLeft());
        paintCenterWash(layer, area, theme, rows);
        found = &entry;
    }
    painter.drawImage(rows.topLeft(), found->wash);
}

void BrowseSkeleton::paintCenterSpinner(QPainter& painter, const QRectF& area, const ThemeTokens& theme,
                                        const SpinnerAppearance& appearance, std::optional<double> seconds)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = area.center();
    // Drawn before the painter moves to the centre, because the area is in the caller's
    // coordinates.
    paintCachedCenterWash(painter, area, theme);

    // A twelve-spoke indeterminate spinner (the large control is 32 across), the leading spoke
    // brightest; it turns once a second in twelve steps.
    static constexpr int spokes = 12;
    const double radius = 16 * appearance.scale;
    // At 3.5 s the fraction 0.5 gives spoke 6. Without a time the leading spoke stays at 0 and the
    // spinner stands still.
    const int lead = seconds ? int(std::floor(skeletonModulo(*seconds, 1.0) * spokes)) : 0;
    const QColor tint = withOpacity(theme.accent, 0.85);
    painter.translate(centre);
    for (int i = 0; i < spokes; ++i) {
        // Counts how many steps ago a spoke led: with the lead at 0, spoke 11 has age 1. The fade
        // below runs from full strength at age 0 to a quarter at age 11.
        const int age = (lead - i + spokes) % spokes; // 0: the leading spoke
        QColor color = tint;
        color.setAlphaF(float(tint.alphaF() * appearance.opacity * (1.0 - 0.75 * age / double(spokes - 1))));
        QPen pen(color, std::max(2.0, radius * 0.16), Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        // The quarter turn back puts spoke 0 at the top; with y pointing down, higher spokes
        // follow clockwise.
        const double angle = 2 * std::numbers::pi * i / spokes - std::numbers::pi / 2;
        const QPointF direction(std::cos(angle), std::sin(angle));
        painter.drawLine(direction * radius * 0.5, direction * radius);
    }
    painter.restore();
}

BrowseSkeletonTicker::BrowseSkeletonTicker(const Clock& clock, MotionPreference& motion, QObject* parent)
    : QObject(parent), m_clock(clock), m_motion(motion)
{
    m_timer.setInterval(intervalMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, &BrowseSkeletonTicker::tick);
    connect(&m_motion, &MotionPreference::changed, this, [this] {
        updateRunning();
        // The resting frame must show at once when motion stops.
        tick();
    });
}

namespace {

// Not owned: a clock handed in must outlive its use here, or be taken back by handing in null.
const Clock* browseSkeletonHandedClock = nullptr;

// The system clock, or the one handed to BrowseSkeletonClock::use.
class BrowseSkeletonSharedClock final : public Clock {
public:
    // The choice is made at each call, so a ticker built earlier also follows a clock handed in
    // later.
    QDateTime now() const override { return (browseSkeletonHandedClock ? *browseSkeletonHandedClock : Clock::system()).now(); }
    double monotonicSeconds() const override { return (browseSkeletonHandedClock ? *browseSkeletonHandedClock : Clock::system()).monotonicSeconds(); }
};

} // namespace

void BrowseSkeletonClock::use(const Clock* clock) { browseSkeletonHandedClock = clock; }

BrowseSkeletonTicker& BrowseSkeletonTicker::shared()
{
    static const BrowseSkeletonSharedClock clock;
    // Never deleted, so widgets torn down late in the process can still detach from it.
    static BrowseSkeletonTicker* ticker = new BrowseSkeletonTicker(clock, MotionPreference::system());
    return *ticker;
}

double BrowseSkeletonTicker::now() const { return m_clock.monotonicSeconds(); }

bool BrowseSkeletonTicker::reduceMotion() const { return m_motion.reduceMotion(); }

void BrowseSkeletonTicker::attach(QWidget* widget)
{
    // A second attach of the same widget changes nothing, so one detach is enough however often it
    // was attached.
    if (!widget || m_widgets.contains(widget))
        return;
    m_widgets.append(widget);
    updateRunning();
}

void BrowseSkeletonTicker::detach(QWidget* widget)
{
    m_widgets.removeAll(widget);
    updateRunning();
}

void BrowseSkeletonTicker::updateRunning()
{
    // Entries that have become null are dropped before counting; otherwise they would keep the
    // timer running with nothing to repaint.
    m_widgets.removeAll(nullptr);
    const bool run = !m_widgets.isEmpty() && !m_motion.reduceMotion();
    // Starting an active QTimer restarts its interval, so widgets attached in quick succession
    // would keep putting off the next tick.
    if (run && !m_timer.isActive())
        m_timer.start();
    else if (!run)
        m_timer.stop();
}

void BrowseSkeletonTicker::tick()
{
    for (const auto& widget : std::as_const(m_widgets))
        if (widget)
            widget->update();
    // Pruning waits until the loop is over, because removing entries during it would upset the
    // iteration. This also stops the timer once the last widget is gone.
    updateRunning();
}

} // namespace kavro
