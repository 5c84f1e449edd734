/*
 * Keeps two independent progress values, hover and press, each driven by its own animation. Both
 * setters go through animate, which either jumps to the target of 0 or 1 or starts the animation;
 * the animation then writes each step back to the value and asks the button to repaint. The colour
 * helpers turn such a progress value into what is painted.
 */
#include "KavroApp/Browse/ButtonStateFade.h"

#include <QEasingCurve>
#include <QVariantAnimation>
#include <QWidget>

#include "KavroApp/Browse/MotionPreference.h"
#include "KavroTheme/ThemeTokens.h"

namespace kavro {

ButtonStateFade::ButtonStateFade(QWidget* button, double hoverSeconds, double pressSeconds, MotionPreference& motion)
    : QObject(button)
    , m_button(button)
    , m_motion(motion)
    , m_hoverAnimation(new QVariantAnimation(this))
    , m_pressAnimation(new QVariantAnimation(this))
{
    m_hoverAnimation->setDuration(int(hoverSeconds * 1000));
    m_pressAnimation->setDuration(int(pressSeconds * 1000));
    for (QVariantAnimation* animation : {m_hoverAnimation, m_pressAnimation})
        animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hover = value.toDouble();
        m_button->update();
    });
    connect(m_pressAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_press = value.toDouble();
        m_button->update();
    });
}

void ButtonStateFade::setHovered(bool hovered)
{
    animate(m_hoverAnimation, m_hover, hovered ? 1 : 0);
}

void ButtonStateFade::setPressed(bool pressed)
{
    animate(m_pressAnimation, m_press, pressed ? 1 : 0);
}

void ButtonStateFade::animate(QVariantAnimation* animation, double& value, double target)
{
    const bool running = animation->state() == QAbstractAnimation::Running;
    if (!running && value == target)
        return;
    // Already on the way to this target: a restart would begin the easing again and lengthen the
    // fade.
    if (running && animation->endValue().toDouble() == target)
        return;
    // Stopped before the jump below, or a running fade would go on and overwrite the value.
    animation->stop();
    if (m_motion.reduceMotion() || !m_button->isVisible()) {
        value = target;
        m_button->update();
        return;
    }
    // Starting from the present value avoids a visible jump on reversal: a pointer that leaves at
    // 0.4 fades from 0.4 to 0, over the full duration.
    animation->setStartValue(value);
    animation->setEndValue(target);
    animation->start();
}

QColor ButtonStateFade::blend(const QColor& a, const QColor& b, double t)
{
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    // A transparent end takes the other's hue, so a fade from nothing never passes through black.
    QColor ra = a.toRgb();
    QColor rb = b.toRgb();
    if (ra.alpha() == 0)
        ra = withOpacity(rb, 0);
    if (rb.alpha() == 0)
        rb = withOpacity(ra, 0);
    // Half way from transparent to a colour of opacity 0.16 gives that colour at 0.08.
    const auto mix = [t](float x, float y) { return x + float(t) * (y - x); };
    return QColor::fromRgbF(mix(ra.redF(), rb.redF()), mix(ra.greenF(), rb.greenF()), mix(ra.blueF(), rb.blueF()),
                            mix(ra.alphaF(), rb.alphaF()));
}

QColor scaledOpacity(QColor color, double factor)
{
    color.setAlphaF(float(color.alphaF() * factor));
    return color;
}

} // namespace kavro
