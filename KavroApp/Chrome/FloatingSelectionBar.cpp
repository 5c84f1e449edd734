/*
 * Drives the bar's place and opacity from one value, m_progress. setPresent either jumps it to its
 * end or animates it, and each step goes through applyProgress, which place also calls when the
 * area changes.
 */
#include "KavroApp/Chrome/FloatingSelectionBar.h"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace kavro {

FloatingSelectionBar::FloatingSelectionBar(QWidget* parent)
    : QWidget(parent),
      m_opacity(new QGraphicsOpacityEffect(this)),
      m_animation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_opacity->setOpacity(0);
    setGraphicsEffect(m_opacity);
    m_animation->setDuration(kAnimationMilliseconds);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        applyProgress();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // A slide in finishes here too, so only a bar that is meant to be gone is hidden.
        if (!m_present)
            hide();
    });
    hide();
}

void FloatingSelectionBar::setPresent(bool present, bool animated)
{
    // Repeating an animated request leaves a running slide alone, while an unanimated repeat gets
    // through and ends the slide at once.
    if (present == m_present && (m_animation->state() == QAbstractAnimation::Running) == animated)
        return;
    m_present = present;
    m_animation->stop();
    if (present) {
        show();
        raise();
    }
    if (!animated) {
        m_progress = present ? 1 : 0;
        applyProgress();
        if (!present)
            hide();
        return;
    }
    // Starting from the current progress lets a bar turned back at 0.4 leave from there without a
    // jump.
    m_animation->setStartValue(m_progress);
    m_animation->setEndValue(present ? 1.0 : 0.0);
    m_animation->start();
}

void FloatingSelectionBar::place(const QRect& area, double bottomInset)
{
    m_area = area;
    m_bottomInset = bottomInset;
    applyProgress();
}

void FloatingSelectionBar::applyProgress()
{
    const QSize size = sizeHint();
    const int x = m_area.left() + (m_area.width() - size.width()) / 2;
    // QRect::bottom() is one less than top plus height, hence the 1. For an area from 0 to 600, an
    // inset of 16 and a bar 44 high, the bar rests at 540 and starts from 600, just past the edge.
    const double rest = m_area.bottom() + 1 - m_bottomInset - size.height();
    // Coming in, it rises from just below its place.
    const double y = rest + (1 - m_progress) * (size.height() + m_bottomInset);
    setGeometry(x, qRound(y), size.width(), size.height());
    m_opacity->setOpacity(m_progress);
}

void FloatingSelectionBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // No blur behind it: a near-opaque wash of the page stands in for the thin material.
    painter.fillPath(shape, withOpacity(m_surfaceTokens.background, 0.9));
    painter.fillPath(shape, withOpacity(m_surfaceTokens.surface, 0.72));
    painter.setPen(QPen(withOpacity(m_surfaceTokens.border, 0.42), 1));
    painter.drawPath(shape);
}

} // namespace kavro
