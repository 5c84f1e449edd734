// A small round icon button: a symbol on a circular hit area, a faint disc behind the symbol while
// the pointer is over it, the accent symbol when selected, and optionally a faint disc when idle.
// The album grid's year headers and the genre list rows show play and shuffle with it. Main thread.
#pragma once

#include <functional>
#include <QAbstractButton>

#include "KavroTheme/ThemeTokens.h"

namespace kavro {

class ButtonStateFade;
class MotionPreference;

// The look of each state; pure.
struct CircleHoverControlButtonStyle {
    struct Look {
        QColor symbol;
        double symbolOpacity = 1;
        QColor disc; // transparent: no disc
        friend bool operator==(const Look&, const Look&) = default;
    };
    static Look look(bool hovered, bool selected, bool showsIdleChrome, bool pressed, const ThemeTokens& tokens);
    // The symbol's edge in points: 0.42 of the diameter, never under 10.
    static double symbolSize(double diameter);
    static constexpr double kHoverSeconds = 0.1;
    static constexpr double kPressSeconds = 0.08;
};

class CircleHoverControlButton final : public QAbstractButton {
    Q_OBJECT
public:
    CircleHoverControlButton(const QString& systemName, bool isSelected, double diameter, bool showsIdleChrome,
                             const QString& accessibilityLabel, std::function<void()> action, QWidget* parent = nullptr);
    CircleHoverControlButton(const QString& systemName, bool isSelected, double diameter, bool showsIdleChrome,
                             const QString& accessibilityLabel, std::function<void()> action, MotionPreference& motion,
                             QWidget* parent = nullptr);

    void setTokens(const ThemeTokens& tokens);
    void setSelected(bool selected);
    bool isSelected() const noexcept { return m_selected; }
    bool isHovered() const noexcept { return m_hovered; }
    // What the button draws now (the end state of any running fade).
    CircleHoverControlButtonStyle::Look currentLook() const;

    QSize sizeHint() const override;

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);

    QString m_systemName;
    bool m_selected;
    double m_diameter;
    bool m_showsIdleChrome;
    ThemeTokens m_tokens;
    bool m_hovered = false;
    ButtonStateFade* m_fade;
};

} // namespace kavro
