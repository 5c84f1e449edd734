/*
 * Keeps a child wash sized to the page as things move. A resize of the canvas, or a resize, move
 * or show of the hero, leads to placeWash, which works the rectangle out afresh. Both widgets are
 * held weakly, so either may be destroyed first.
 */
#include "KavroApp/Chrome/DetailPageCanvas.h"

#include <algorithm>
#include <QEvent>
#include <QPainter>
#include <QResizeEvent>

namespace kavro {

DetailPageCanvas::DetailPageCanvas(int washHeight, QWidget* parent) : QWidget(parent), m_washHeight(washHeight) {}

void DetailPageCanvas::setWash(QWidget* wash)
{
    m_wash = wash;
}

void DetailPageCanvas::followHero(QWidget* hero)
{
    m_hero = hero;
    hero->installEventFilter(this);
}

void DetailPageCanvas::setBackground(const QColor& background)
{
    m_background = background;
    update();
}

void DetailPageCanvas::placeWash()
{
    if (!m_wash)
        return;
    int height = m_washHeight;
    // mapTo needs the canvas to be an ancestor of the hero. A hero at y 100 and 300 high ends at
    // 400, so a wash of 360 grows to 424; a hidden hero leaves it at 360.
    if (m_hero && m_hero->isVisible())
        height = std::max(height, m_hero->mapTo(this, QPoint(0, m_hero->height())).y() + 24);
    m_wash->setGeometry(0, 0, width(), height);
}

void DetailPageCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
}

void DetailPageCanvas::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeWash();
}

bool DetailPageCanvas::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_hero && (event->type() == QEvent::Resize || event->type() == QEvent::Move || event->type() == QEvent::Show))
        placeWash();
    return QWidget::eventFilter(watched, event);
}

bool takeDetailPageWidth(double& stored, double width)
{
    if (qFuzzyCompare(width, stored))
        return false;
    stored = width;
    return true;
}

} // namespace kavro
