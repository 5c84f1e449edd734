/*
 * Draws a round symbol button whose appearance comes from one pure function of its state. Enter,
 * leave, pressed and released events set targets on a ButtonStateFade child, which repaints the
 * button as its progress moves. Painting asks the style for the two end looks and mixes them by
 * that progress, while currentLook reports the end state directly. Selection and tokens are not
 * faded: a change to them shows in full at the next paint.
 */
#include "KavroApp/Browse/CircleHoverControlButton.h"
#include "KavroApp/Chrome/DisabledLook.h"

#include <algorithm>
#include <cmath>
#include <QPainter>

#include "KavroApp/Browse/ButtonStateFade.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"

namespace kavro {

CircleHoverControlButtonStyle::Look CircleHoverControlButtonStyle::look(bool hovered, bool selected, bool showsIdleChrome,
                                                                        bool pressed, const ThemeTokens& tokens)
{
    Look look;
    look.symbol = selected ? tokens.accent : tokens.muted;
    look.symbolOpacity = pressed ? 0.55 : 1;
    if (hovered)
        look.disc = selected ? scaledOpacity(tokens.accent, 0.16) : scaledOpacity(tokens.border, 0.36);
    else if (showsIdleChrome)
        look.disc = scaledOpacity(tokens.border, 0.22);
    else
        look.disc = Qt::transparent;
    return look;
}

double CircleHoverControlButtonStyle::symbolSize(double diameter)
{
    // A diameter of 30 gives 12.6; a diameter of 20 gives 8.4, which is raised to 10.
    return std::max(diameter * 0.42, 10.0);
}

CircleHoverControlButton::CircleHoverControlButton(const QString& systemName, bool isSelected, double diameter,
                                                   bool showsIdleChrome, const QString& accessibilityLabel,
                                                   std::function<void()> action, QWidget* parent)
    : CircleHoverControlButton(systemName, isSelected, diameter, showsIdleChrome, accessibilityLabel, std::move(action),
                               MotionPreference::system(), parent)
{
}

CircleHoverControlButton::CircleHoverControlButton(const QString& systemName, bool isSelected, double diameter,
                                                   bool showsIdleChrome, const QString& accessibilityLabel,
                                                   std::function<void()> action, MotionPreference& motion, QWidget* parent)
    : QAbstractButton(parent)
    , m_systemName(systemName)
    , m_selected(isSelected)
    , m_diameter(diameter)
    , m_showsIdleChrome(showsIdleChrome)
    , m_fade(new ButtonStateFade(this, CircleHoverControlButtonStyle::kHoverSeconds,
                                 CircleHoverControlButtonStyle::kPressSeconds, motion))
{
    // Rounded up so that a fractional circle still fits: 22.5 makes a widget of 23 by 23.
    const int edge = int(std::ceil(diameter));
    setFixedSize(edge, edge);
    setAccessibleName(accessibilityLabel);
    setToolTip(accessibilityLabel);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    pointerHandContinuousHover(this);
    // An empty function is not connected, since calling it on a click would throw.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    connect(this, &QAbstractButton::pressed, m_fade, [this] { m_fade->setPressed(true); });
    connect(this, &QAbstractButton::released, m_fade, [this] { m_fade->setPressed(false); });
}

void CircleHoverControlButton::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

void CircleHoverControlButton::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    update();
}

CircleHoverControlButtonStyle::Look CircleHoverControlButton::currentLook() const
{
    // Uses the state flags rather than the fade's progress, so the result is already final while a
    // fade still runs.
    return CircleHoverControlButtonStyle::look(m_hovered, m_selected, m_showsIdleChrome, isDown(), m_tokens);
}

QSize CircleHoverControlButton::sizeHint() const
{
    const int edge = int(std::ceil(m_diameter));
    return {edge, edge};
}

bool CircleHoverControlButton::hitButton(const QPoint& pos) const
{
    // The inscribed circle: the frame's corners are not the button.
    const double radius = m_diameter / 2;
    // Half a pixel is added to measure from the pixel's centre. With diameter 20, the corner (0,
    // 0) gives 90.25 + 90.25 = 180.5, over 100, and misses; (10, 0) gives 0.25 + 90.25 = 90.5 and
    // hits.
    const double dx = pos.x() + 0.5 - radius;
    const double dy = pos.y() + 0.5 - radius;
    return dx * dx + dy * dy <= radius * radius;
}

void CircleHoverControlButton::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void CircleHoverControlButton::leaveEvent(QEvent* event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void CircleHoverControlButton::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_fade->setHovered(hovered);
}

void CircleHoverControlButton::paintEvent(QPaintEvent*)
{
    using Style = CircleHoverControlButtonStyle;
    // The two ends of both fades. The second look is hovered and pressed at once, which works
    // because the disc depends only on hover and the symbol's opacity only on press, so each is
    // mixed by its own progress.
    const Style::Look idle = Style::look(false, m_selected, m_showsIdleChrome, false, m_tokens);
    const Style::Look hovered = Style::look(true, m_selected, m_showsIdleChrome, true, m_tokens);
    const double hover = m_fade->hoverProgress();
    const double press = m_fade->pressProgress();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(enabledOpacity(*this));
    const QColor disc = ButtonStateFade::blend(idle.disc, hovered.disc, hover);
    if (disc.alpha() > 0) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(QRectF(0, 0, m_diameter, m_diameter));
    }
    // Pressing fades only the symbol; the disc keeps its opacity.
    painter.setOpacity(enabledOpacity(*this) * (idle.symbolOpacity + press * (hovered.symbolOpacity - idle.symbolOpacity)));
    // The symbol is centred with fractional coordinates: diameter 28 gives a side of 11.76 at an
    // offset of 8.12. At press 0.5 its opacity is 1 + 0.5 * (0.55 - 1) = 0.775, before the
    // disabled factor.
    const double side = Style::symbolSize(m_diameter);
    const QRectF target((m_diameter - side) / 2, (m_diameter - side) / 2, side, side);
    const QPixmap symbol = ThemeAssets::symbolPixmap(m_systemName, int(std::ceil(side)), idle.symbol, devicePixelRatioF());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The source rectangle is in the pixmap's own pixels, so the whole image is scaled into the
    // target whatever the screen's pixel ratio.
    painter.drawPixmap(target, symbol, QRectF(QPointF(0, 0), QSizeF(symbol.size())));
}

} // namespace kavro
