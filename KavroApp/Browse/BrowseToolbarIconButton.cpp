#include "KavroApp/Browse/BrowseToolbarIconButton.h"

#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Support/ReadableLink.h"
#include "KavroTheme/PointerHandHover.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"

#include <algorithm>
#include <cmath>
#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>

namespace kavro {

namespace {

QColor blendColors(const QColor& a, const QColor& b, double t)
{
    if (t <= 0)
        return a;
    if (t >= 1)
        return b;
    const auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}

// Lucide draws its marks inside a 24-unit box with 2 units of air: a little larger keeps the mark
// at the asked point size.
int symbolSide(double pointSize) { return int(std::lround(pointSize * 24.0 / 20.0)); }

} // namespace

namespace BrowseToolbarIconLabel {

QColor strengthened(const QColor& token, double factor)
{
    QColor color = token;
    color.setAlphaF(float(std::clamp(token.alphaF() * factor, 0.0, 1.0)));
    return color;
}

BrowseToolbarIconColors colors(const ThemeTokens& theme, bool enabled, BrowseToolbarIconAccent accent, bool hovered)
{
    if (!enabled)
        return {Qt::transparent, Qt::transparent, strengthened(theme.muted, 0.35)};
    if (accent == BrowseToolbarIconAccent::neutral)
        return {strengthened(theme.border, hovered ? 0.34 : 0.28), strengthened(theme.border, 0.32),
                hovered ? strengthened(theme.foreground, 0.76) : theme.foreground};
    return {hovered ? strengthened(theme.destructiveBackground, 1.35) : theme.destructiveBackground,
            strengthened(theme.destructive, hovered ? 0.42 : 0.28),
            hovered ? strengthened(theme.destructive, 0.88) : theme.destructive};
}

QPointF symbolOffset(const QString& systemName)
{
    if (systemName == u"play.fill")
        return {0.5, 0};
    if (systemName == u"shuffle")
        return {0, -0.25};
    return {0, 0};
}

void paint(QPainter& painter, QPointF topLeft, const ThemeTokens& theme, const QString& systemName, bool enabled,
           BrowseToolbarIconAccent accent, double iconPointSize, double hoverProgress)
{
    const BrowseToolbarIconColors plain = colors(theme, enabled, accent, false);
    const BrowseToolbarIconColors hovered = colors(theme, enabled, accent, true);
    const double t = enabled ? hoverProgress : 0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(topLeft, QSizeF(kSide, kSide));
    painter.setPen(Qt::NoPen);
    painter.setBrush(blendColors(plain.backgroundFill, hovered.backgroundFill, t));
    painter.drawEllipse(circle);
    if (enabled) {
        // The border lies inside the circle.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(blendColors(plain.borderColor, hovered.borderColor, t), 1));
        painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    const int side = symbolSide(iconPointSize);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap symbol = ThemeAssets::symbolPixmap(systemName, side,
                                                     blendColors(plain.foregroundColor, hovered.foregroundColor, t), ratio);
    if (!symbol.isNull()) {
        const QPointF at = circle.center() - QPointF(side / 2.0, side / 2.0) + symbolOffset(systemName);
        painter.drawPixmap(at, symbol);
    }
    painter.restore();
}

} // namespace BrowseToolbarIconLabel

BrowseToolbarHoverFade::BrowseToolbarHoverFade(QWidget* target, double seconds) : QObject(target), m_target(target)
{
    m_animation.setDuration(int(std::lround(seconds * 1000)));
    m_animation.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        m_target->update();
    });
}

void BrowseToolbarHoverFade::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_animation.stop();
    const double end = hovered ? 1.0 : 0.0;
    if (MotionPreference::system().reduceMotion() || !m_target->isVisible()) {
        m_progress = end;
        m_target->update();
        return;
    }
    m_animation.setStartValue(m_progress);
    m_animation.setEndValue(end);
    m_animation.start();
}

// ---- Icon button ----

BrowseToolbarIconButton::BrowseToolbarIconButton(QString systemName, bool enabled, BrowseToolbarIconAccent accent,
                                                 QString accessibilityLabel, QWidget* parent)
    : QAbstractButton(parent), m_systemName(std::move(systemName)), m_accent(accent), m_hover(this, 0.1)
{
    setFixedSize(26, 26);
    setEnabled(enabled);
    setAccessibleName(accessibilityLabel);
    setToolTip(accessibilityLabel);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    pointerHandContinuousHover(this);
}

void BrowseToolbarIconButton::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

BrowseToolbarIconColors BrowseToolbarIconButton::currentColors() const
{
    return BrowseToolbarIconLabel::colors(m_tokens, isEnabled(), m_accent, m_hover.isHovered());
}

void BrowseToolbarIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    BrowseToolbarIconLabel::paint(painter, QPointF(0, 0), m_tokens, m_systemName, isEnabled(), m_accent, 11,
                                  m_hover.progress());
}

void BrowseToolbarIconButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hover.setHovered(true);
}

void BrowseToolbarIconButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hover.setHovered(false);
}

void BrowseToolbarIconButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

bool BrowseToolbarIconButton::hitButton(const QPoint& pos) const
{
    const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - QRectF(rect()).center();
    return std::hypot(d.x(), d.y()) <= 13.0;
}

// ---- Destructive button ----

BrowseToolbarDestructiveButton::BrowseToolbarDestructiveButton(QString title, QString systemName, QWidget* parent)
    : QAbstractButton(parent), m_systemName(std::move(systemName)), m_hover(this, 0.1)
{
    setText(title);
    setAccessibleName(title);
    setFont(ThemeStyles::font(TextStyle::Subheadline, QFont::Medium));
    setAttribute(Qt::WA_Hover);
    pointerHandContinuousHover(this);
}

void BrowseToolbarDestructiveButton::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    update();
}

QSize BrowseToolbarDestructiveButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = 10 + metrics.horizontalAdvance(text()) + 10;
    if (!m_systemName.isEmpty())
        width += 12 + 6;
    return {width, 6 + std::max(metrics.height(), 12) + 6};
}

void BrowseToolbarDestructiveButton::paintEvent(QPaintEvent*)
{
    using BrowseToolbarIconLabel::strengthened;
    const bool hovered = m_hover.isHovered() && isEnabled();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Nothing to remove: faded, so it reads as unavailable.
    if (!isEnabled())
        painter.setOpacity(0.4);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(strengthened(m_tokens.destructive, hovered ? 0.42 : 0.28), 1));
    const QColor fill = hovered ? strengthened(m_tokens.destructiveBackground, 1.35) : m_tokens.destructiveBackground;
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 8, 8);
    // The red darkened (or lightened) until its label reads on the wash at 4.5:1.
    const QColor red = hovered ? strengthened(m_tokens.destructive, 0.88) : m_tokens.destructive;
    const QColor ground = ReadableLink::composited(fill, palette().color(QPalette::Window));
    const QColor ink = ReadableLink::readableOn(QColor(red.red(), red.green(), red.blue()), ground, red, 4.8);
    double x = 10;
    if (!m_systemName.isEmpty()) {
        const QPixmap symbol = ThemeAssets::symbolPixmap(m_systemName, 14, ink, devicePixelRatioF());
        painter.drawPixmap(QPointF(x - 1, (height() - 14) / 2.0), symbol);
        x += 12 + 6;
    }
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRectF(x, 0, width() - x - 10, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

void BrowseToolbarDestructiveButton::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hover.setHovered(true);
}

void BrowseToolbarDestructiveButton::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hover.setHovered(false);
}

} // namespace kavro
