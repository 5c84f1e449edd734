#include "KavroApp/Theme/KeyboardFocusRing.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

namespace kavro::KeyboardFocusRing {

namespace {

constexpr int kGap = 2;   // between the control and the ring
constexpr int kWidth = 2;

bool marksItsOwnFocus(const QWidget* widget)
{
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget())
        if (w->property(drawsOwnFocusProperty).toBool())
            return true;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QTextEdit*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    if (const auto* combo = qobject_cast<const QComboBox*>(widget); combo && combo->isEditable())
        return true;
    // Item views, the grids and the painted lists ring their current item; a bare scroll area is a page.
    return qobject_cast<const QAbstractScrollArea*>(widget) != nullptr;
}

class Ring final : public QWidget {
public:
    Ring()
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setObjectName(QStringLiteral("keyboardFocusRing"));
        m_follow.setInterval(80);
        connect(&m_follow, &QTimer::timeout, this, &Ring::place);
    }

    void follow(QWidget* target)
    {
        m_target = target;
        if (!target) {
            m_follow.stop();
            hide();
            return;
        }
        QWidget* window = target->window();
        if (parentWidget() != window)
            setParent(window);
        place();
        m_follow.start();
    }

    void place()
    {
        if (!m_target || !m_target->isVisible() || m_target->window() != parentWidget() || !m_target->hasFocus()) {
            if (!m_target || !m_target->hasFocus())
                follow(nullptr);
            else
                hide();
            return;
        }
        // Around the part of the control that shows (a scrolled list clips it).
        const QRect shown = m_target->visibleRegion().boundingRect();
        if (shown.isEmpty()) {
            hide();
            return;
        }
        const int out = kGap + kWidth;
        const QRect rect(m_target->mapTo(parentWidget(), shown.topLeft()) - QPoint(out, out), shown.size() + QSize(2 * out, 2 * out));
        if (geometry() != rect)
            setGeometry(rect);
        raise();
        if (!isVisible())
            show();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!m_target)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(m_target->palette().color(QPalette::Highlight), kWidth));
        const qreal half = kWidth / 2.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 6, 6);
    }

private:
    QPointer<QWidget> m_target;
    QTimer m_follow;
};

class Watcher final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::FocusIn || !watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool byKeys = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
        if (!m_ring)
            m_ring = new Ring;
        if (widget == m_ring)
            return false;
        m_ring->follow(byKeys && !widget->isWindow() && !marksItsOwnFocus(widget) ? widget : nullptr);
        return false;
    }

private:
    QPointer<Ring> m_ring;
};

} // namespace

void install()
{
    static QPointer<Watcher> watcher;
    if (watcher || !qApp)
        return;
    watcher = new Watcher(qApp);
    qApp->installEventFilter(watcher);
}

} // namespace kavro::KeyboardFocusRing
