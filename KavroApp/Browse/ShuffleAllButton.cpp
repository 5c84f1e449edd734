/*
 * Draws a flat button whose icon and label share one computed colour. Setters, hover steps and
 * enabled changes end in restyle, which asks currentColor for the colour and writes it into both
 * the icon and the style sheet. Hover is kept as a progress from 0 to 1, and the colour is blended
 * from it.
 */
#include "KavroApp/Browse/ShuffleAllButton.h"

#include "KavroApp/Support/ReadableLink.h"

#include "KavroTheme/ThemeAssets.h"

#include <QApplication>
#include <QEnterEvent>
#include <QVariantAnimation>

namespace kavro {

namespace {

// Opacity is blended as well, because some resting and hovered colours differ in nothing else.
QColor mix(const QColor& a, const QColor& b, double t)
{
    const auto lerp = [t](double x, double y) { return x + (y - x) * t; };
    QColor out;
    out.setRgbF(float(lerp(a.redF(), b.redF())), float(lerp(a.greenF(), b.greenF())), float(lerp(a.blueF(), b.blueF())),
                float(lerp(a.alphaF(), b.alphaF())));
    return out;
}

} // namespace

ShuffleAllButton::ShuffleAllButton(QWidget* parent) : QPushButton(QStringLiteral("Shuffle all"), parent)
{
    setObjectName(QStringLiteral("ShuffleAllButton"));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Shuffle all"));
    m_hoverAnimation = new QVariantAnimation(this);
    m_hoverAnimation->setDuration(kHoverMilliseconds);
    m_hoverAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hoverProgress = value.toDouble();
        restyle();
    });
    // The action is looked up at the click, so it can be set or replaced at any time; an empty one
    // does nothing.
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
    restyle();
}

QColor ShuffleAllButton::foregroundColor(const ThemeTokens& tokens, bool isEnabled, const std::optional<QColor>& accent,
                                         bool isHovered)
{
    if (accent) {
        if (!isEnabled)
            return withOpacity(*accent, 0.38);
        // On a known page the artwork's accent is moved until it reads there at 4.5:1 (deeper while
        // hovered); a faded accent could sit at 3:1 on a pale page.
        if (tokens.background.isValid())
            return ReadableLink::readableOn(*accent, tokens.background, *accent, isHovered ? 6.0 : 4.8);
        return isHovered ? *accent : withOpacity(*accent, 0.82);
    }
    if (!isEnabled)
        return withOpacity(tokens.muted, 0.38); // muted at rest already: disabled fades further
    if (isHovered)
        return withOpacity(tokens.foreground, 0.78);
    return tokens.muted;
}

QColor ShuffleAllButton::currentColor() const
{
    ThemeTokens tokens;
    if (m_tokens) {
        tokens = *m_tokens;
    } else {
        // A host that gives no tokens: the application's palette stands in for them (never the
        // button's own, which its style sheet rewrites).
        const QPalette app = QApplication::palette();
        tokens.foreground = app.color(QPalette::ButtonText);
        tokens.muted = app.color(QPalette::PlaceholderText);
    }
    const QColor rest = foregroundColor(tokens, isEnabled(), m_accent, false);
    if (!isEnabled())
        return rest;
    // Both ends are computed anew at each call, so a theme or accent change in mid-hover takes
    // effect at once. With an accent and no valid background, half progress gives opacity (0.82 +
    // 1) / 2 = 0.91.
    return mix(rest, foregroundColor(tokens, true, m_accent, true), m_hoverProgress);
}

void ShuffleAllButton::setAccentColor(std::optional<QColor> color)
{
    if (m_accent == color)
        return;
    m_accent = color;
    restyle();
}

void ShuffleAllButton::setTokens(const ThemeTokens& tokens)
{
    m_tokens = tokens;
    restyle();
}

void ShuffleAllButton::setHovered(bool hovered)
{
    // A disabled button counts as not hovered, so an enter event on it starts no animation.
    hovered = hovered && isEnabled();
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_hoverAnimation->stop();
    // Starts from the colour on screen, so a reversal doesn't jump: leaving at 0.6 runs from 0.6
    // to 0, over the full 150 ms.
    m_hoverAnimation->setStartValue(m_hoverProgress);
    m_hoverAnimation->setEndValue(hovered ? 1.0 : 0.0);
    m_hoverAnimation->start();
}

void ShuffleAllButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    setHovered(true);
}

void ShuffleAllButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    setHovered(false);
}

void ShuffleAllButton::changeEvent(QEvent* event)
{
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled()) {
            // Disabling drops the hover at once, without a fade. Hover starts again with the next
            // enter event after the button is enabled.
            m_hovered = false;
            m_hoverAnimation->stop();
            m_hoverProgress = 0;
        }
        restyle();
    }
}

void ShuffleAllButton::restyle()
{
    const QColor color = currentColor();
    // The symbol follows the font: a height of 17 gives 15, and small fonts stop at 12.
    const int side = std::max(12, fontMetrics().height() - 2);
    setIcon(QIcon(ThemeAssets::symbolPixmap(QStringLiteral("shuffle"), side, color, devicePixelRatioF())));
    setIconSize(QSize(side, side));
    // The #AARRGGBB form carries the opacity into the style sheet. The disabled rule repeats the
    // colour because currentColor has already dimmed it.
    const QString name = color.name(QColor::HexArgb);
    const QString sheet = QStringLiteral("QPushButton { border: none; background: transparent; padding: 4px 6px; color: %1; }"
                                         "QPushButton:disabled { color: %1; }")
                              .arg(name);
    // Setting a style sheet makes Qt polish the widget again, and this runs at each animation
    // step, so an unchanged sheet is skipped.
    if (styleSheet() != sheet)
        setStyleSheet(sheet);
}

} // namespace kavro
