/*
 * Fills the widget's whole rectangle with one antialiased rounded colour, and schedules a repaint
 * when that colour is replaced.
 */
#include "KavroApp/Support/RoundedPanel.h"

#include <QPainter>

namespace kavro {

void RoundedPanel::setFill(const QColor& fill)
{
    m_fill = fill;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

} // namespace kavro
