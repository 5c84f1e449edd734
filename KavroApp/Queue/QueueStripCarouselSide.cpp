#include "KavroApp/Queue/QueueStripCarouselSide.h"

#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeTokens.h"
#include "LibraryCore/Support/Scheduler.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace kavro {

QueueStripCarouselSide::QueueStripCarouselSide(Edge edge, const QString& systemName, const QString& label,
                                               Scheduler& scheduler, QWidget* parent)
    : QWidget(parent), m_edge(edge), m_systemName(systemName), m_scheduler(scheduler)
{
    setObjectName(edge == Edge::leading ? QStringLiteral("queueScrollBackward") : QStringLiteral("queueScrollForward"));
    setAccessibleName(label);
    setAttribute(Qt::WA_Hover);
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(150);
    m_fade->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_opacity = value.toDouble();
        update();
    });
}

QueueStripCarouselSide::~QueueStripCarouselSide()
{
    popPointingHandIfNeeded();
}

void QueueStripCarouselSide::setSideEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
    if (!enabled) {
        // A disabled side takes no input: a hover it had ends here, with its cursor.
        m_isHovered = false;
        popPointingHandIfNeeded();
    }
    m_fade->stop();
    if (isVisible()) {
        m_fade->setStartValue(m_opacity);
        m_fade->setEndValue(enabled ? 1.0 : 0.0);
        m_fade->start();
    } else {
        m_opacity = enabled ? 1 : 0;
    }
    update();
}

void QueueStripCarouselSide::setTokens(const ThemeTokens& tokens)
{
    m_foreground = tokens.foreground;
    update();
}

void QueueStripCarouselSide::paintEvent(QPaintEvent*)
{
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    const int side = 11;
    const QColor color = withOpacity(m_foreground, m_isHovered ? 1.0 : 0.45);
    painter.drawPixmap((width() - side) / 2, (height() - side) / 2,
                       ThemeAssets::symbolPixmap(m_systemName, side, color, devicePixelRatioF()));
}

void QueueStripCarouselSide::enterEvent(QEnterEvent*)
{
    if (!m_enabled)
        return;
    m_isHovered = true;
    if (!m_pointingHandPushed) {
        QApplication::setOverrideCursor(Qt::PointingHandCursor);
        m_pointingHandPushed = true;
    }
    update();
}

void QueueStripCarouselSide::leaveEvent(QEvent*)
{
    m_isHovered = false;
    popPointingHandIfNeeded();
    update();
}

void QueueStripCarouselSide::popPointingHandIfNeeded()
{
    if (!m_pointingHandPushed)
        return;
    QApplication::restoreOverrideCursor();
    m_pointingHandPushed = false;
}

void QueueStripCarouselSide::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    event->accept();
    beginHoldScrollingIfNeeded();
}

void QueueStripCarouselSide::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    event->accept();
    endHoldScrolling(true);
}

void QueueStripCarouselSide::hideEvent(QHideEvent* event)
{
    endHoldScrolling(false);
    m_isHovered = false;
    popPointingHandIfNeeded();
    QWidget::hideEvent(event);
}

void QueueStripCarouselSide::beginHoldScrollingIfNeeded()
{
    if (!m_enabled || m_holding)
        return;
    m_holding = true;
    m_didRepeatWhileHolding = false;
    const quint64 generation = ++m_holdGeneration;
    m_scheduler.post([this, generation] { repeatStep(generation); }, holdDelaySeconds, this);
}

void QueueStripCarouselSide::repeatStep(quint64 generation)
{
    if (generation != m_holdGeneration)
        return; // released or left the screen meanwhile
    if (!canContinue || !canContinue())
        return; // spent: the release adds a step only when none fired
    m_didRepeatWhileHolding = true;
    if (action)
        action();
    if (generation == m_holdGeneration)
        m_scheduler.post([this, generation] { repeatStep(generation); }, repeatSeconds, this);
}

void QueueStripCarouselSide::endHoldScrolling(bool performTapIfNeeded)
{
    ++m_holdGeneration;
    const bool wasHolding = std::exchange(m_holding, false);
    if (performTapIfNeeded && wasHolding && !m_didRepeatWhileHolding && m_enabled && action)
        action();
    m_didRepeatWhileHolding = false;
}

void QueueStripHorizontalEdgeMask::apply(QPainter& layer, const QRectF& rect, double fadeLeading, double fadeTrailing,
                                         double fadeWidth)
{
    const QPainter::CompositionMode previous = layer.compositionMode();
    layer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    // An amount a keeps 1 - a of the content that a full fade would hide.
    auto stop = [](double alpha, double amount) { return QColor(0, 0, 0, int(std::lround(255 * (1 - amount * (1 - alpha))))); };
    const double width = std::min(fadeWidth, rect.width() / 2);
    if (fadeLeading > 0) {
        QLinearGradient gradient(rect.left(), 0, rect.left() + width, 0);
        gradient.setColorAt(0, stop(0, fadeLeading));
        gradient.setColorAt(0.45, stop(0.35, fadeLeading));
        gradient.setColorAt(1, stop(1, fadeLeading));
        layer.fillRect(QRectF(rect.left(), rect.top(), width, rect.height()), gradient);
    }
    if (fadeTrailing > 0) {
        QLinearGradient gradient(rect.right() - width, 0, rect.right(), 0);
        gradient.setColorAt(0, stop(1, fadeTrailing));
        gradient.setColorAt(0.55, stop(0.35, fadeTrailing));
        gradient.setColorAt(1, stop(0, fadeTrailing));
        layer.fillRect(QRectF(rect.right() - width, rect.top(), width, rect.height()), gradient);
    }
    layer.setCompositionMode(previous);
}

} // namespace kavro
