/*
 * Draws a slider and turns pointer, keyboard and accessibility input into writes on its value.
 * Presses and drags go through dragTo, arrow keys and accessibility steps through adjust; both end
 * in write, which stores the value and tells the host, while setValue only stores and repaints.
 * onEditingChanged brackets a whole drag once and each step once. The static functions hold the
 * arithmetic, so the painted fill and the spoken percentage come from the same fraction.
 */
#include "KavroApp/NowPlayingBar/PlainLinearTrackBar.h"

#include <QKeyEvent>
#include "KavroApp/Support/SteppedValueAccessible.h"

#include <algorithm>
#include <cmath>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

namespace {

// One element: the title as its name, "N percent" as its value, and increase/decrease actions only
// when titled.
class TrackBarAccessible final : public SteppedValueAccessible {
public:
    explicit TrackBarAccessible(PlainLinearTrackBar* bar) : SteppedValueAccessible(bar, QAccessible::Slider) {}
    // The cast holds because the constructor takes no other widget type.
    PlainLinearTrackBar* bar() const { return static_cast<PlainLinearTrackBar*>(widget()); }

    QVariant currentValue() const override { return bar()->value(); }
    QVariant maximumValue() const override { return bar()->upper(); }
    QVariant minimumValue() const override { return bar()->lower(); }
    QVariant minimumStepSize() const override { return PlainLinearTrackBar::accessibilityStep(bar()->lower(), bar()->upper()); }

protected:
    QString accessibleNameText() const override { return bar()->accessibilityTitle().value_or(QString()); }
    QString accessibleValueText() const override
    {
        // Reads the share of the range, not the raw value: 90 in 0...360 is "25 percent".
        return PlainLinearTrackBar::valueText(PlainLinearTrackBar::fraction(bar()->value(), bar()->lower(), bar()->upper()));
    }
    bool isSteppable() const override { return bar()->accessibilityTitle().has_value(); }
    void step(int direction) override { bar()->adjust(direction); }
};

} // namespace

PlainLinearTrackBar::PlainLinearTrackBar(QWidget* parent) : QWidget(parent)
{
    installSteppedValueAccessible<PlainLinearTrackBar, TrackBarAccessible>();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    // Reached by Tab; a click leaves the focus where it was. The arrows step it as assistive technology does.
    setFocusPolicy(Qt::TabFocus);
}

void PlainLinearTrackBar::keyPressEvent(QKeyEvent* event)
{
    // Arrow keys can carry the keypad modifier, so it is masked out; with any other modifier the
    // key goes to the base class.
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
        switch (event->key()) {
        case Qt::Key_Right:
        case Qt::Key_Up: adjust(1); return;
        case Qt::Key_Left:
        case Qt::Key_Down: adjust(-1); return;
        default: break;
        }
    QWidget::keyPressEvent(event);
}

double PlainLinearTrackBar::fraction(double value, double lower, double upper)
{
    // Written as a negation so that a NaN bound also returns 0.
    if (!(lower < upper))
        return 0;
    const double f = (value - lower) / (upper - lower);
    // std::clamp would let a NaN through.
    if (std::isnan(f))
        return 0;
    return std::clamp(f, 0.0, 1.0);
}

double PlainLinearTrackBar::valueAt(double x, double width, double lower, double upper)
{
    // x = 50 in a bar 200 wide is 0.25, which over 0...300 gives 75.
    double f = x / std::max(width, 1.0);
    if (std::isnan(f) || f < 0)
        f = 0;
    f = std::min(f, 1.0);
    return lower + (upper - lower) * f;
}

double PlainLinearTrackBar::accessibilityStep(double lower, double upper)
{
    const double span = upper - lower;
    // A span of 240 steps by 4.8, a span of 1 by 0.02, and a span of 0.2 by the floor of 0.01.
    return span > 100 ? std::max(0.02 * span, 1.0) : std::max(0.02 * span, 0.01);
}

QString PlainLinearTrackBar::valueText(double fraction)
{
    return tr("%1 percent").arg(std::llround(fraction * 100));
}

void PlainLinearTrackBar::setValue(double value)
{
    // A host that hands back the value it just got from onValueChanged stops here, since write has
    // already stored it.
    if (m_value == value)
        return;
    m_value = value;
    update();
}

void PlainLinearTrackBar::setRange(double lower, double upper)
{
    if (m_lower == lower && m_upper == upper)
        return;
    // The value is not clamped to the new range; fraction clamps what is painted and spoken.
    m_lower = lower;
    m_upper = upper;
    update();
}

void PlainLinearTrackBar::setColors(const QColor& accent, const QColor& track)
{
    m_accent = accent;
    m_track = track;
    update();
}

void PlainLinearTrackBar::setBarHeight(double height)
{
    m_barHeight = height;
    updateGeometry();
    update();
}

void PlainLinearTrackBar::setAccessibilityTitle(std::optional<QString> title)
{
    // An empty title still counts as titled and keeps the step actions; only none removes them.
    m_accessibilityTitle = std::move(title);
    setAccessibleName(m_accessibilityTitle.value_or(QString()));
}

// Leaves room to hit a thin bar: a height of 4 asks for 18, a height of 12 for 22.
QSize PlainLinearTrackBar::sizeHint() const { return {100, int(std::max(m_barHeight + 10, 18.0))}; }

void PlainLinearTrackBar::adjust(int direction)
{
    if (!isEnabled())
        return;
    const double step = accessibilityStep(m_lower, m_upper);
    if (onEditingChanged)
        onEditingChanged(true);
    // Stops at the bound: 99.5 in 0...100 with a step of 2 writes 100. At the bound itself the
    // same value is written and reported again.
    if (direction > 0)
        write(std::min(m_value + step, m_upper));
    else if (direction < 0)
        write(std::max(m_value - step, m_lower));
    if (onEditingChanged)
        onEditingChanged(false);
}

void PlainLinearTrackBar::write(double value)
{
    // Stored before the callback runs, so a host that reads value() inside it sees the new value.
    m_value = value;
    update();
    if (onValueChanged)
        onValueChanged(value);
}

void PlainLinearTrackBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Applies to track and fill alike; the fill's alpha is cut again below, so an opaque accent
    // ends at 0.45 × 0.35, about 0.16.
    if (!isEnabled())
        painter.setOpacity(0.45);
    const double w = width();
    const double top = (height() - m_barHeight) / 2;
    const double radius = m_barHeight / 2;
    QPainterPath track;
    track.addRoundedRect(QRectF(0, top, w, m_barHeight), radius, radius);
    painter.fillPath(track, m_track);
    const double filled = std::max(w * fraction(m_value, m_lower, m_upper), 0.0);
    if (filled > 0) {
        QPainterPath fill;
        // The horizontal radius is held to half the fill: a fill 2 wide in a bar 4 high gets radii
        // of 1 and 2.
        fill.addRoundedRect(QRectF(0, top, filled, m_barHeight), std::min(radius, filled / 2), radius);
        QColor accent = m_accent;
        if (!isEnabled())
            accent.setAlphaF(accent.alphaF() * 0.35);
        painter.fillPath(fill, accent);
    }
}

void PlainLinearTrackBar::dragTo(double x)
{
    // Only the first call of a drag announces the start; later moves just write.
    if (!m_isEditing) {
        m_isEditing = true;
        if (onEditingChanged)
            onEditingChanged(true);
    }
    // The pointer may leave the bar during a drag; valueAt pins x = -20 to the lower bound.
    write(valueAt(x, width(), m_lower, m_upper));
}

void PlainLinearTrackBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    dragTo(event->position().x());
}

void PlainLinearTrackBar::mouseMoveEvent(QMouseEvent* event)
{
    // buttons() gives the held buttons; button() names none in a move event.
    if (event->buttons() & Qt::LeftButton)
        dragTo(event->position().x());
}

void PlainLinearTrackBar::mouseReleaseEvent(QMouseEvent* event)
{
    // A release with no interaction running reports nothing, as after changeEvent has already
    // ended the drag.
    if (event->button() != Qt::LeftButton || !m_isEditing)
        return;
    m_isEditing = false;
    if (onEditingChanged)
        onEditingChanged(false);
}

void PlainLinearTrackBar::changeEvent(QEvent* event)
{
    // Disabled mid-drag: the interaction ends as a release would end it.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && m_isEditing) {
        // Cleared before the callback, so the end of a drag is reported once.
        m_isEditing = false;
        if (onEditingChanged)
            onEditingChanged(false);
    }
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

} // namespace kavro
