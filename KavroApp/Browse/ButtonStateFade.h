// The hover and pressed fades of the browse surfaces' own buttons: two progress values (0 idle, 1
// hovered or pressed) that ease in and out over the given seconds and repaint the button as they
// move; under reduce motion they jump. A child of its button; main thread.
#pragma once

#include <QColor>
#include <QObject>

class QVariantAnimation;
class QWidget;

namespace kavro {

class MotionPreference;

class ButtonStateFade final : public QObject {
    Q_OBJECT
public:
    ButtonStateFade(QWidget* button, double hoverSeconds, double pressSeconds, MotionPreference& motion);

    void setHovered(bool hovered);
    void setPressed(bool pressed);
    double hoverProgress() const noexcept { return m_hover; }
    double pressProgress() const noexcept { return m_press; }

    // a at t = 0, b at t = 1, channel by channel (alpha included).
    static QColor blend(const QColor& a, const QColor& b, double t);

private:
    void animate(QVariantAnimation* animation, double& value, double target);

    QWidget* m_button;
    MotionPreference& m_motion;
    QVariantAnimation* m_hoverAnimation;
    QVariantAnimation* m_pressAnimation;
    double m_hover = 0;
    double m_press = 0;
};

// The colour with its own opacity multiplied by the factor.
QColor scaledOpacity(QColor color, double factor);

} // namespace kavro
