/*
 * Fills a rectangle with the colours of a Tint. paintFlat stacks base, shade and lower fade in
 * that order, each blended over the last, so the bottom edge gathers the most colour.
 */
#include "KavroApp/Chrome/HeroWashPainter.h"

#include <QLinearGradient>
#include <QPainter>

namespace kavro::HeroWashPainter {

namespace {

// Alpha rounds to the nearest of 0 to 255: 0.45 gives 114.75, stored as 115.
QColor black(double alpha) { return QColor(0, 0, 0, qRound(alpha * 255)); }

} // namespace

Tint darkNeutral() { return Tint{black(0.45), {black(0.2), black(0.5), black(0.75)}, black(0.55)}; }

void paintShade(QPainter& painter, const QRectF& rect, const Tint& tint)
{
    QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
    gradient.setColorAt(0.0, tint.shade[0]);
    gradient.setColorAt(0.5, tint.shade[1]);
    gradient.setColorAt(1.0, tint.shade[2]);
    painter.fillRect(rect, gradient);
}

void paintLowerFade(QPainter& painter, const QRectF& rect, const Tint& tint)
{
    const QRectF lower(rect.left(), rect.top() + rect.height() / 2, rect.width(), rect.height() / 2);
    QLinearGradient fade(lower.topLeft(), lower.bottomLeft());
    // Only alpha varies along this gradient, so the fade starts at mid-height without a visible
    // edge.
    QColor clear = tint.lowerFade;
    clear.setAlpha(0);
    fade.setColorAt(0, clear);
    fade.setColorAt(1, tint.lowerFade);
    painter.fillRect(lower, fade);
}

void paintFlat(QPainter& painter, const QRectF& rect, const Tint& tint)
{
    painter.fillRect(rect, tint.base);
    paintShade(painter, rect, tint);
    paintLowerFade(painter, rect, tint);
}

} // namespace kavro::HeroWashPainter
