/*
 * Draws a vertical gain fader with a title above and a value text below, and turns drags and
 * accessibility steps into gain requests. Requests leave through setGainDB, while painting and
 * stepping read currentGain(). gainAt maps a pointer position to a gain, and thumbCentre is its
 * inverse for drawing, so the two must keep the same margins and the same 60 dB span. The setters
 * repaint only when their value really changes.
 */
#include "KavroApp/Equalizer/ParametricEQBandStrip.h"
#include "KavroApp/Support/SteppedValueAccessible.h"

#include <algorithm>
#include <cmath>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "KavroTheme/ThemeAssets.h"

namespace kavro {

namespace {

constexpr double stripHeadingHeight = 14;
constexpr double stripValueHeight = 14;
constexpr double stripSpacing = 6;

QFont stripHeadingFont() { return ThemeAssets::uiFont(11, QFont::DemiBold); }

QFont stripValueFont()
{
    QFont font(ThemeAssets::monospacedFontFamily);
    font.setPixelSize(11);
    return font;
}

// Presents the strip to assistive tools as a slider. Steps go through increment and decrement, so
// they keep the same limits and the same enabled check as direct calls.
class BandStripAccessible final : public SteppedValueAccessible {
public:
    explicit BandStripAccessible(ParametricEQBandStrip* strip) : SteppedValueAccessible(strip, QAccessible::Slider) {}
    ParametricEQBandStrip* strip() const { return static_cast<ParametricEQBandStrip*>(widget()); }

    QVariant currentValue() const override { return strip()->currentGain(); }
    QVariant maximumValue() const override { return ParametricEQBandStrip::maxGainDB; }
    QVariant minimumValue() const override { return ParametricEQBandStrip::minGainDB; }
    QVariant minimumStepSize() const override { return ParametricEQBandStrip::accessibilityStepDB; }

protected:
    QString accessibleNameText() const override
    {
        // An explicitly set accessible name wins; otherwise the visible title is read out.
        const QString name = strip()->accessibleName();
        return name.isEmpty() ? strip()->title() : name;
    }
    QString accessibleValueText() const override { return strip()->valueLabel(); }
    bool isSteppable() const override { return strip()->isEnabled(); }
    void step(int direction) override { direction > 0 ? strip()->increment() : strip()->decrement(); }
};

} // namespace

ParametricEQBandStrip::ParametricEQBandStrip(QWidget* parent) : QWidget(parent)
{
    installSteppedValueAccessible<ParametricEQBandStrip, BandStripAccessible>();
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

ParametricEQBandStrip::~ParametricEQBandStrip() = default;

QSize ParametricEQBandStrip::sizeHint() const
{
    return {int(faderWidth), int(stripHeadingHeight + stripSpacing + faderHeight + stripSpacing + stripValueHeight)};
}

// Centred across the strip and used for both painting and hit testing, so the area that takes a
// press is the one drawn.
QRectF ParametricEQBandStrip::faderRect() const
{
    return {(width() - faderWidth) / 2.0, stripHeadingHeight + stripSpacing, faderWidth, faderHeight};
}

void ParametricEQBandStrip::setTitle(const QString& title)
{
    if (title == m_title)
        return;
    m_title = title;
    update();
}

void ParametricEQBandStrip::setValueLabel(const QString& text)
{
    if (text == m_valueLabel)
        return;
    m_valueLabel = text;
    update();
}

void ParametricEQBandStrip::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

void ParametricEQBandStrip::setAccent(const QColor& accent)
{
    if (accent == m_accent)
        return;
    m_accent = accent;
    update();
}

void ParametricEQBandStrip::setChrome(const ThemeTokens& chrome)
{
    if (chrome == m_chrome)
        return;
    m_chrome = chrome;
    update();
}

void ParametricEQBandStrip::setFaderOpacity(double opacity)
{
    if (opacity == m_faderOpacity)
        return;
    m_faderOpacity = opacity;
    update();
}

// Doubling before rounding gives steps of 0.5: 2.3 becomes 4.6, then 5, then 2.5.
double ParametricEQBandStrip::snappedToHalfDecibel(double dB) { return std::round(dB * 2.0) / 2.0; }

// The thumb travels between 8 below the top and 8 above the bottom. With h = 216 and y = 58, t is
// 50 / 200 = 0.25 and f is 0.75, giving 15 dB. Positions beyond either end stay at that end's
// gain, and the divisor is at least 1, so a height of 16 or less cannot divide by zero.
double ParametricEQBandStrip::gainAt(double y, double h)
{
    const double t = (y - 8.0) / std::max(h - 16.0, 1.0);
    const double f = t < 0 ? 1.0 : 1.0 - std::min(t, 1.0);
    return std::clamp(snappedToHalfDecibel(60.0 * f - 30.0), minGainDB, maxGainDB);
}

// The filled bar grows upwards from 10 above the bottom. With h = 216 a gain of 0 gives a height
// of 98 and a top at 108, level with the thumb's centre. At -30 dB it still keeps a height of 4.
QRectF ParametricEQBandStrip::levelRect(double gain, double w, double h)
{
    const double n = (gain + 30.0) / 60.0;
    const double height = std::max((h - 20.0) * n, 4.0);
    return {w / 2.0 - 2.0, h - 10.0 - height, 4.0, height};
}

QPointF ParametricEQBandStrip::thumbCentre(double gain, double w, double h)
{
    const double n = (gain + 30.0) / 60.0;
    return {w / 2.0, (h - 16.0) * (1.0 - n) + 8.0};
}

// Steps from the current gain and clamps the result, but unlike a drag it does not snap to half
// decibels.
void ParametricEQBandStrip::increment()
{
    if (isEnabled() && setGainDB)
        setGainDB(std::clamp(currentGain() + accessibilityStepDB, minGainDB, maxGainDB));
}

void ParametricEQBandStrip::decrement()
{
    if (isEnabled() && setGainDB)
        setGainDB(std::clamp(currentGain() - accessibilityStepDB, minGainDB, maxGainDB));
}

// Takes y measured from the fader's top edge, not the widget's, so callers subtract
// faderRect().top() first.
void ParametricEQBandStrip::dragTo(double faderY)
{
    if (setGainDB)
        setGainDB(gainAt(faderY, faderHeight));
}

void ParametricEQBandStrip::mousePressEvent(QMouseEvent* event)
{
    // Ignoring the event lets the parent widget have presses on the title, the value or the side
    // margins.
    if (event->button() != Qt::LeftButton || !faderRect().contains(event->position())) {
        event->ignore();
        return;
    }
    // The gain jumps to the pressed point at once, without waiting for a move.
    m_dragging = true;
    dragTo(event->position().y() - faderRect().top());
}

void ParametricEQBandStrip::mouseMoveEvent(QMouseEvent* event)
{
    // Once a drag has begun the pointer may leave the fader; gainAt then holds the gain at the
    // nearer end.
    if (m_dragging)
        dragTo(event->position().y() - faderRect().top());
}

void ParametricEQBandStrip::mouseReleaseEvent(QMouseEvent*) { m_dragging = false; }

void ParametricEQBandStrip::changeEvent(QEvent* event)
{
    // A disabled widget receives no mouse release, so a drag under way is ended here; otherwise
    // the flag would still be set after enabling again.
    if (event->type() == QEvent::EnabledChange) {
        m_dragging = false;
        update();
    }
    QWidget::changeEvent(event);
}

void ParametricEQBandStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double opacity = isEnabled() ? 1.0 : 0.45;
    p.setOpacity(opacity);
    const QColor heading = m_selected ? m_accent : m_chrome.foreground;
    p.setFont(stripHeadingFont());
    p.setPen(heading);
    p.drawText(QRectF(0, 0, width(), stripHeadingHeight), Qt::AlignCenter, m_title);

    const QRectF fader = faderRect();
    // The fader's own opacity multiplies the disabled fade and covers only the fader: 0.45 with
    // 0.5 gives 0.225. The title above and the value below use the plain opacity, which is why it
    // is set again before the value is drawn.
    p.setOpacity(opacity * m_faderOpacity);
    QPainterPath body;
    body.addRoundedRect(fader, 6, 6);
    p.fillPath(body, withOpacity(m_chrome.surface, 0.8));
    const double line = m_selected ? 1.5 : 1.0;
    QPainterPath edge;
    // Insetting by half the line width keeps the whole stroke inside the fader. A selected line of
    // 1.5 moves in by 0.75 and its corner radius drops to 5.25.
    edge.addRoundedRect(fader.adjusted(line / 2, line / 2, -line / 2, -line / 2), 6 - line / 2, 6 - line / 2);
    p.setPen(QPen(m_selected ? withOpacity(m_accent, 0.7) : withOpacity(m_chrome.border, 0.45), line));
    p.setBrush(Qt::NoBrush);
    p.drawPath(edge);

    const double gain = currentGain();
    const double w = fader.width();
    const double h = fader.height();
    // Moves the origin to the fader's corner, because levelRect and thumbCentre work in fader
    // coordinates. The restore further down is needed before the value text, which is placed in
    // widget coordinates.
    p.save();
    p.translate(fader.topLeft());
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(m_chrome.border, 0.35));
    p.drawRoundedRect(QRectF(w / 2 - 2, 10, 4, h - 20), 2, 2);
    p.setBrush(withOpacity(m_accent, m_selected ? 1.0 : 0.75));
    p.drawRoundedRect(levelRect(gain, w, h), 2, 2);
    const QPointF thumb = thumbCentre(gain, w, h);
    p.setBrush(m_chrome.foreground);
    p.drawEllipse(thumb, 7, 7);
    p.setPen(QPen(m_accent, 2));
    p.setBrush(Qt::NoBrush);
    // A 2 wide ring at radius 6 covers 5 to 7, so its outer edge meets the edge of the disc.
    p.drawEllipse(thumb, 6, 6);
    p.restore();

    p.setOpacity(opacity);
    p.setFont(stripValueFont());
    p.setPen(m_chrome.foreground);
    p.drawText(QRectF(0, fader.bottom() + stripSpacing, width(), stripValueHeight), Qt::AlignCenter, m_valueLabel);
}

} // namespace kavro
