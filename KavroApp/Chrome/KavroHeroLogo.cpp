/*
 * Draws a glowing record in theme colours, through a free paint function or a fixed-size widget
 * that calls it from paintEvent. The widget caches no picture: each paint reads the tokens and
 * scheme again, and tokensChanged only schedules a repaint. Layers run from back to front, so the
 * order of the draw calls matters.
 */
#include "KavroApp/Chrome/KavroHeroLogo.h"

#include "KavroApp/Theme/ThemeController.h"

#include <cmath>
#include <QPainter>
#include <QRadialGradient>

namespace kavro {

KavroHeroLogoContent::KavroHeroLogoContent(ThemeController& theme, double size, double iconScale, bool neutralGlow,
                                           QWidget* parent)
    : QWidget(parent), m_theme(theme), m_iconScale(iconScale), m_neutralGlow(neutralGlow)
{
    // Rounds up so a fractional size still fits: 63.2 gives a side of 64.
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&m_theme, &ThemeController::tokensChanged, this, qOverload<>(&QWidget::update));
}

void KavroHeroLogoContent::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    KavroHeroLogo::paint(painter, QRectF(rect()), m_iconScale, m_neutralGlow, m_theme.tokens(), m_theme.colorScheme());
}

} // namespace kavro

namespace kavro::KavroHeroLogo {

void paint(QPainter& painter, const QRectF& square, double iconScale, bool neutralGlow, const ThemeTokens& theme,
           ColorScheme scheme)
{
    const bool dark = scheme == ColorScheme::Dark;
    const QPointF centre = square.center();
    // In a square 100 wide, an iconScale of 0.6 makes the record 60 across while the glow still
    // spans 100.
    const double side = square.width() * iconScale;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    const QColor glowColor = neutralGlow ? theme.border : theme.accent;
    QRadialGradient glow(centre, square.width() / 2);
    glow.setColorAt(0, withOpacity(glowColor, dark ? 0.34 : 0.26));
    // Zero alpha at the radius of the ellipse below leaves the glow without a rim.
    glow.setColorAt(1, withOpacity(glowColor, 0));
    painter.setBrush(glow);
    painter.drawEllipse(centre, square.width() / 2, square.width() / 2);

    // The mark: a record in the accent, its grooves, and a light label with the spindle hole.
    const double r = side / 2;
    QLinearGradient body(centre - QPointF(r, r), centre + QPointF(r, r));
    body.setColorAt(0, theme.accent.lighter(dark ? 125 : 115));
    body.setColorAt(1, theme.accent.darker(dark ? 140 : 125));
    painter.setBrush(body);
    painter.drawEllipse(centre, r, r);

    painter.setBrush(Qt::NoBrush);
    for (const double groove : {0.86, 0.72, 0.58}) {
        // The floor keeps grooves visible on small marks: a side of 40 would give 0.72, so 1 is
        // used.
        painter.setPen(QPen(withOpacity(Qt::white, 0.22), std::max(1.0, side * 0.018)));
        painter.drawEllipse(centre, r * groove, r * groove);
    }
    painter.setPen(QPen(withOpacity(Qt::white, 0.55), std::max(1.0, side * 0.03), Qt::SolidLine, Qt::RoundCap));
    const QRectF arc(centre - QPointF(r * 0.86, r * 0.86), QSizeF(r * 1.72, r * 1.72));
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: this highlight
    // runs from 100 to 150 degrees, upper left, along the outermost groove.
    painter.drawArc(arc, 100 * 16, 50 * 16);

    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(Qt::white, 0.92));
    painter.drawEllipse(centre, r * 0.32, r * 0.32);
    painter.setBrush(theme.accent.darker(dark ? 140 : 125));
    painter.drawEllipse(centre, r * 0.08, r * 0.08);
    painter.restore();
}

} // namespace kavro::KavroHeroLogo
