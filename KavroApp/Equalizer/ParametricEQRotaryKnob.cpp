/*
 * A rotary dial that turns vertical drags and accessibility steps into new values and paints the
 * current one. Values are read through currentValue() and handed out through setValue. fraction()
 * and valueFor() convert between a value and a dial position from 0 to 1, and both the drag and
 * the painting rely on that mapping. A press fixes the drag's starting value, moves are measured
 * from it, and the release snaps to the step. Painting reuses two cached layers, the track and the
 * face, and draws the value's parts around them.
 */
#include "KavroApp/Equalizer/ParametricEQRotaryKnob.h"
#include "KavroApp/Support/SteppedValueAccessible.h"

#include <algorithm>
#include <cmath>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "KavroTheme/ThemeAssets.h"

namespace kavro {

namespace {

// Keeps the argument of the logarithm above zero; its own log10 is -6.
constexpr double knobLogFloor = 0.000001;

class RotaryKnobAccessible final : public SteppedValueAccessible {
public:
    explicit RotaryKnobAccessible(ParametricEQRotaryKnob* knob) : SteppedValueAccessible(knob, QAccessible::Dial) {}
    ParametricEQRotaryKnob* knob() const { return static_cast<ParametricEQRotaryKnob*>(widget()); }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // The knob's enabled flag is separate from the widget's, so the inherited state alone
        // would not reflect it.
        s.disabled = !knob()->isKnobEnabled();
        return s;
    }
    QVariant currentValue() const override { return knob()->currentValue(); }
    QVariant maximumValue() const override { return knob()->upper(); }
    QVariant minimumValue() const override { return knob()->lower(); }
    QVariant minimumStepSize() const override { return knob()->step(); }

protected:
    QString accessibleNameText() const override { return knob()->title(); }
    QString accessibleValueText() const override { return knob()->valueLabel(); }
    // The knob itself does the clamping and ignores the step while disabled.
    void step(int direction) override { direction > 0 ? knob()->increment() : knob()->decrement(); }
};

// Qt's arcs run counter-clockwise from 3 o'clock; the knob's angles clockwise from 12 o'clock.
double eqQtArcStart(double degreesFromTop) { return 90.0 - degreesFromTop; }

} // namespace

// The numbers fill the struct's fields in their declared order, so the two must change together.
ParametricEQKnobMetrics ParametricEQKnobMetrics::of(ParametricEQKnobSize size)
{
    if (size == ParametricEQKnobSize::large)
        return {116, 76, 7, 6, 11};
    return {96, 56, 6, 5, 10};
}

ParametricEQRotaryKnob::ParametricEQRotaryKnob(ParametricEQKnobSize size, QWidget* parent)
    : QWidget(parent), m_size(size), m_metrics(ParametricEQKnobMetrics::of(size))
{
    installSteppedValueAccessible<ParametricEQRotaryKnob, RotaryKnobAccessible>();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // The hint is computed from m_metrics, which the initialiser list has already filled.
    setFixedSize(sizeHint());
}

ParametricEQRotaryKnob::~ParametricEQRotaryKnob() = default;

QSize ParametricEQRotaryKnob::sizeHint() const
{
    // The title sits 4 points into the dial area's bottom edge.
    return {int(m_metrics.box), int(m_metrics.box + titleHeight - 4)};
}

void ParametricEQRotaryKnob::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    setAccessibleName(title);
    update();
}

void ParametricEQRotaryKnob::setValueLabel(const QString& text)
{
    if (text == m_valueLabel)
        return;
    m_valueLabel = text;
    update();
}

// Only the limits change: the current value is not written back. One outside the new range is
// drawn at the nearer end, because fraction() clamps it.
void ParametricEQRotaryKnob::setRange(double lower, double upper)
{
    m_lower = lower;
    m_upper = upper;
    update();
}

void ParametricEQRotaryKnob::setValueMapping(ParametricEQKnobValueMapping mapping)
{
    m_mapping = mapping;
    update();
}

void ParametricEQRotaryKnob::setScaleLabels(std::optional<ParametricEQKnobScaleLabels> labels)
{
    m_scaleLabels = std::move(labels);
    update();
}

void ParametricEQRotaryKnob::setKnobEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    update();
}

void ParametricEQRotaryKnob::setAccent(const QColor& accent)
{
    if (accent == m_accent)
        return;
    m_accent = accent;
    update();
}

void ParametricEQRotaryKnob::setChrome(const ThemeTokens& chrome)
{
    if (chrome == m_chrome)
        return;
    m_chrome = chrome;
    update();
}

// Linear from -12 to 12, a value of 3 lies at 15 / 24 = 0.625. Logarithmic from 20 to 20000, a
// value of 200 is one decade of three, so it lies at 0.333.
double ParametricEQRotaryKnob::fraction(double value, double lower, double upper, ParametricEQKnobValueMapping mapping)
{
    // Nested min and max are defined even when the limits are reversed, which std::clamp is not.
    const double v = std::min(std::max(value, lower), upper);
    if (mapping == ParametricEQKnobValueMapping::linear)
        return upper - lower > 0 ? (v - lower) / (upper - lower) : 0.0;
    const double lo = std::log10(std::max(lower, knobLogFloor));
    const double hi = std::log10(std::max(upper, lower + knobLogFloor));
    // Written as a negation so that a NaN span, which an upper limit below zero can give, also
    // returns 0.
    if (!(hi - lo > 0))
        return 0.0;
    // A range reaching zero or below would take the log of a non-positive value; the floor stands in.
    return (std::log10(std::max(std::max(v, lower), knobLogFloor)) - lo) / (hi - lo);
}

// The inverse of fraction(). Position 0.5 between 20 and 20000 gives about 632, the geometric
// middle, where the linear mapping gives 10010. Positions beyond either end stop at the limit.
double ParametricEQRotaryKnob::valueFor(double position, double lower, double upper, ParametricEQKnobValueMapping mapping)
{
    const double p = std::clamp(position, 0.0, 1.0);
    if (mapping == ParametricEQKnobValueMapping::linear)
        return lower + p * (upper - lower);
    const double lo = std::log10(std::max(lower, knobLogFloor));
    const double hi = std::log10(std::max(upper, lower + knobLogFloor));
    return std::pow(10.0, lo + p * (hi - lo));
}

double ParametricEQRotaryKnob::clamped(double v) const { return std::min(std::max(v, m_lower), m_upper); }

void ParametricEQRotaryKnob::write(double v)
{
    if (setValue)
        setValue(v);
}

// The step is added to the value itself under both mappings, and the result is not rounded to a
// multiple: 3.3 with a step of 0.5 becomes 3.8.
void ParametricEQRotaryKnob::increment()
{
    if (m_enabled)
        write(clamped(currentValue() + m_step));
}

void ParametricEQRotaryKnob::decrement()
{
    if (m_enabled)
        write(clamped(currentValue() - m_step));
}

void ParametricEQRotaryKnob::dragChanged(double translationY)
{
    if (!m_enabled)
        return;
    // Kept for the whole drag, so each move is worked out from the full travel since the press.
    // Adding up small moves would gather rounding errors and lose travel at the limits.
    if (!m_dragOriginValue)
        m_dragOriginValue = currentValue();
    // Widget y grows downwards, so an upward drag has a negative translation and raises the
    // position. Half of pixelsForFullRange upwards takes 0.25 to 0.75.
    const double position = fraction(*m_dragOriginValue) - translationY / pixelsForFullRange;
    write(clamped(valueFor(position, m_lower, m_upper, m_mapping)));
}

void ParametricEQRotaryKnob::dragEnded()
{
    double v = clamped(currentValue());
    // Multiples are counted from zero, not from the lower limit. Rounding can leave the range,
    // hence the second clamp: with a limit of 10.3 and a step of 0.5, 10.3 rounds to 10.5 and
    // comes back to 10.3.
    if (m_step > 0)
        v = clamped(m_step * std::round(v / m_step));
    write(v);
    // Lets the next drag start from the value as it then is.
    m_dragOriginValue.reset();
}

void ParametricEQRotaryKnob::mousePressEvent(QMouseEvent* event)
{
    // The title strip below the dial area does not start a drag, and an ignored press goes on to
    // the parent widget.
    if (event->button() != Qt::LeftButton || event->position().y() > m_metrics.box) {
        event->ignore();
        return;
    }
    m_pressY = event->position().y();
    dragChanged(0.0);
    event->accept();
}

void ParametricEQRotaryKnob::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressY)
        return;
    dragChanged(event->position().y() - *m_pressY);
}

void ParametricEQRotaryKnob::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go of another button leaves the drag running.
    if (!m_pressY || event->button() != Qt::LeftButton)
        return;
    m_pressY.reset();
    dragEnded();
}

// Zero degrees is at the top and angles run clockwise, so 90 gives the point to the right of the
// centre. The cosine is subtracted because y grows downwards.
QPointF ParametricEQRotaryKnob::pointOnDial(double radius, double degrees) const
{
    const double c = m_metrics.box / 2.0;
    const double rad = degrees * M_PI / 180.0;
    return {c + radius * std::sin(rad), c - radius * std::cos(rad)};
}

QPointF ParametricEQRotaryKnob::scaleLabelOffset(double degrees) const
{
    const double r = m_metrics.scaleLabelRadius();
    const double rad = degrees * M_PI / 180.0;
    // An angle of zero marks the top label, which is lifted; the others are lowered by 8. The
    // tolerance avoids an exact comparison of doubles.
    const double b = std::abs(degrees) < 0.001 ? -m_metrics.topLabelLift : 8.0;
    return {r * std::sin(rad), b - r * std::cos(rad)};
}

// A changing value leaves both layers valid, so a drag does not redraw them. Whatever they draw
// from must be part of the key; the size is left out because the constructor fixes it.
void ParametricEQRotaryKnob::refreshStillLayers()
{
    const StillKey key{devicePixelRatioF(), m_enabled, m_chrome};
    if (key == m_stillKey && !m_track.isNull())
        return;
    m_stillKey = key;
    const ParametricEQKnobMetrics& m = m_metrics;
    const double c = m.box / 2.0;
    const auto layer = [&](const std::function<void(QPainter&)>& draw) {
        // Allocated in device pixels and then tagged with the ratio, so the drawing code below
        // works in logical points.
        QPixmap pixmap(size() * key.dpr);
        pixmap.setDevicePixelRatio(key.dpr);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(m_enabled ? 1.0 : 0.45);
        draw(p);
        return pixmap;
    };
    m_track = layer([&](QPainter& p) {
        const double ring = m.ringRadius();
        p.setPen(QPen(withOpacity(m_chrome.border, m_enabled ? 0.38 : 0.22), 2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arcs in sixteenths of a degree, and a negative span runs clockwise.
        // trackTrimEnd is a fraction of the full circle.
        p.drawArc(QRectF(c - ring, c - ring, 2 * ring, 2 * ring), int(eqQtArcStart(sweepStartDegrees) * 16),
                  int(-trackTrimEnd * 360 * 16));
    });
    // The disc, its border, and the halo inset 7 points.
    m_face = layer([&](QPainter& p) {
        const double dialR = m.dial / 2.0;
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(m_chrome.surface, 0.92));
        p.drawEllipse(QPointF(c, c), dialR, dialR);
        p.setPen(QPen(withOpacity(m_chrome.border, 0.45), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(c, c), dialR - 0.5, dialR - 0.5);
        p.setPen(QPen(withOpacity(m_chrome.border, 0.22), m.haloWidth()));
        p.drawEllipse(QPointF(c, c), dialR - 7, dialR - 7);
    });
}

void ParametricEQRotaryKnob::paintEvent(QPaintEvent*)
{
    refreshStillLayers();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const ParametricEQKnobMetrics& m = m_metrics;
    const double c = m.box / 2.0;
    const double ring = m.ringRadius();
    const QRectF ringRect(c - ring, c - ring, 2 * ring, 2 * ring);
    const double position = fraction(currentValue());
    const QColor fillColor = m_enabled ? m_accent : m_chrome.muted;

    // Track.
    p.drawPixmap(QPointF(), m_track);
    p.save();
    // Set only after the track is copied, since the disabled fade is already part of the layers
    // and would otherwise apply twice.
    p.setOpacity(m_enabled ? 1.0 : 0.45);
    // Fill arc with its glow (a wider, fainter stroke beneath).
    const double fill = trackTrimEnd * position;
    // A round pen cap would leave a visible dot even for an arc of almost no length.
    if (fill > 0.001) {
        const int start = int(eqQtArcStart(sweepStartDegrees) * 16);
        const int span = int(std::round(-fill * 360 * 16));
        // Widest and faintest first, so each narrower stroke lies on top of its glow.
        p.setPen(QPen(withOpacity(fillColor, 0.18), 8, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(ringRect, start, span);
        p.setPen(QPen(withOpacity(fillColor, 0.35), 5, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(ringRect, start, span);
        p.setPen(QPen(fillColor, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(ringRect, start, span);
    }
    if (position > 0.02) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(m_chrome.border, m_enabled ? 0.45 : 0.28));
        p.drawEllipse(pointOnDial(ring, sweepStartDegrees), 1.25, 1.25);
    }
    // Position cap, its border inside the edge.
    const QPointF cap = pointOnDial(ring, sweepStartDegrees + sweepDegrees * position);
    const double capR = m.capDiameter / 2.0;
    p.setPen(Qt::NoPen);
    p.setBrush(fillColor);
    p.drawEllipse(cap, capR, capR);
    p.setPen(QPen(withOpacity(m_chrome.foreground, m_enabled ? 0.3 : 0.15), 1));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(cap, capR - 0.5, capR - 0.5);
    p.restore();
    // Dial face.
    p.drawPixmap(QPointF(), m_face);
    // The face was copied at full opacity after the restore; the labels and readout need the fade
    // again.
    p.save();
    p.setOpacity(m_enabled ? 1.0 : 0.45);
    // Scale labels.
    if (m_scaleLabels) {
        QFont font(ThemeAssets::monospacedFontFamily);
        font.setPixelSize(8);
        font.setWeight(QFont::Medium);
        p.setFont(font);
        p.setPen(withOpacity(m_chrome.muted, m_enabled ? 0.68 : 0.4));
        const auto label = [&](const QString& text, double degrees) {
            const QPointF at = QPointF(c, c) + scaleLabelOffset(degrees);
            p.drawText(QRectF(at.x() - 30, at.y() - 6, 60, 12), Qt::AlignCenter, text);
        };
        label(m_scaleLabels->bottomLeading, sweepStartDegrees);
        // The sweep is symmetrical about the top, so the end label uses the start angle with its
        // sign changed.
        label(m_scaleLabels->bottomTrailing, -sweepStartDegrees);
        if (m_scaleLabels->top)
            label(*m_scaleLabels->top, 0.0);
    }
    // Readout, shrunk as far as 0.65 of its size to fit the dial.
    {
        QFont font(ThemeAssets::monospacedFontFamily);
        font.setWeight(QFont::DemiBold);
        double px = m.readoutPoints;
        const double room = m.dial - 8;
        font.setPixelSize(int(px));
        // Shrinks in half-pixel steps while the font takes whole pixels, so two passes may measure
        // the same size. Starting from 10 it stops at 6.5 at the latest, which rounds to 7.
        while (px > m.readoutPoints * 0.65 && QFontMetricsF(font).horizontalAdvance(m_valueLabel) > room) {
            px -= 0.5;
            font.setPointSizeF(-1);
            font.setPixelSize(std::max(1, int(std::round(px))));
        }
        p.setFont(font);
        p.setPen(m_enabled ? m_chrome.foreground : m_chrome.muted);
        p.drawText(QRectF(c - m.dial / 2, c - 8, m.dial, 16), Qt::AlignCenter, m_valueLabel);
    }
    p.restore();
    // Title.
    QFont titleFont = ThemeAssets::uiFont(10, QFont::Medium);
    p.setFont(titleFont);
    // Drawn after the restore, so the disabled look comes from the pen's lower alpha alone.
    p.setPen(withOpacity(m_chrome.muted, m_enabled ? 0.72 : 0.45));
    p.drawText(QRectF(0, m.box - 4, m.box, titleHeight), Qt::AlignHCenter | Qt::AlignTop, m_title.toUpper());
}

} // namespace kavro
