#include "KavroApp/NowPlayingBar/NowPlayingBarButtons.h"

#include "KavroTheme/ThemeAssets.h"

#include <QPainter>

namespace kavro {

BarSymbolButton::BarSymbolButton(const QString& objectName, int iconSize, QSize hitSize, QWidget* parent)
    : QAbstractButton(parent), m_iconSide(iconSize), m_hitSize(hitSize)
{
    setObjectName(objectName);
    setFocusPolicy(Qt::NoFocus);
    resize(hitSize);
}

void BarSymbolButton::setSymbol(const QString& symbol)
{
    if (m_symbol == symbol)
        return;
    m_symbol = symbol;
    m_pixmap = {};
    update();
}

void BarSymbolButton::setColor(const QColor& color)
{
    if (m_color == color)
        return;
    m_color = color;
    m_pixmap = {};
    update();
}

void BarSymbolButton::setBacking(const QColor& color)
{
    if (m_backing == color)
        return;
    m_backing = color;
    update();
}

void BarSymbolButton::setIconSide(int side)
{
    if (m_iconSide == side)
        return;
    m_iconSide = side;
    m_pixmap = {};
    update();
}

void BarSymbolButton::setHitSize(QSize size)
{
    m_hitSize = size;
    updateGeometry();
}

void BarSymbolButton::paintEvent(QPaintEvent*)
{
    if (m_symbol.isEmpty())
        return;
    const qreal dpr = devicePixelRatioF();
    if (m_pixmap.isNull() || m_pixmap.devicePixelRatio() != dpr)
        m_pixmap = ThemeAssets::symbolPixmap(m_symbol, m_iconSide, m_color, dpr);
    QPainter painter(this);
    // Faded when disabled, whatever colour its bar gave it.
    if (!isEnabled())
        painter.setOpacity(0.4);
    const QSizeF side = QSizeF(m_pixmap.size()) / m_pixmap.devicePixelRatio();
    if (m_backing.isValid()) {
        // Inside the symbol's round edge, so the edge's own smoothing hides the disc's.
        const qreal radius = m_iconSide * 9.5 / 24;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_backing);
        painter.drawEllipse(QPointF(width() / 2.0, height() / 2.0), radius, radius);
    }
    painter.drawPixmap(QPointF((width() - side.width()) / 2, (height() - side.height()) / 2), m_pixmap);
}

} // namespace kavro
