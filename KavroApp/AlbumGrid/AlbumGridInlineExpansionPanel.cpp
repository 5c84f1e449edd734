#include "KavroApp/AlbumGrid/AlbumGridInlineExpansionPanel.h"

#include <QPainter>

namespace kavro {

AlbumExpandedPanel::AlbumExpandedPanel(QWidget* parent) : QWidget(parent)
{
    setAccessibleName(QStringLiteral("Album tracks"));
}

void AlbumExpandedPanel::setColors(const QColor& fill, const QColor& border)
{
    m_fill = fill;
    m_border = border;
    update();
}

void AlbumExpandedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(m_border, 1));
    painter.setBrush(m_fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

AlbumGridInlineExpansionPanel::AlbumGridInlineExpansionPanel(QWidget* parent)
    : QWidget(parent), m_content(new AlbumExpandedPanel(this))
{
}

void AlbumGridInlineExpansionPanel::setAnchoredRowIndex(qint64 row) { m_row = row; }

void AlbumGridInlineExpansionPanel::resizeEvent(QResizeEvent*) { m_content->setGeometry(rect()); }

void AlbumGridInlineExpansionPanel::showEvent(QShowEvent*)
{
    if (m_hasLoggedMount)
        return;
    m_hasLoggedMount = true;
    Q_EMIT appeared(m_row);
}

} // namespace kavro
