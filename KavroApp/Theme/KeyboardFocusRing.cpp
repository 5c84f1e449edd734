#include "KavroApp/Theme/KeyboardFocusRing.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QAbstractButton>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QList>
#include <QPointer>
#include <QTextEdit>
#include <QToolButton>
#include <QTimer>
#include <QWidget>

#include <utility>

namespace kavro::KeyboardFocusRing {

namespace {

// Until the pointer is used, a person at the keyboard is assumed: a window opened with the focus
// on a control shows where the keys are.
bool pointerLast = false;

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
        for (const QPointer<QWidget>& watched : std::as_const(m_watched))
            if (watched)
                watched->removeEventFilter(this);
        m_watched.clear();
        m_target = target;
        if (!target) {
            m_follow.stop();
            hide();
            return;
        }
        QWidget* window = target->window();
        if (parentWidget() != window)
            setParent(window);
        // Placed as the control or what holds it moves, not a beat later: a picture of the window
        // taken as a layout settles shows the ring where the control is.
        for (QWidget* w = target; w && w != window; w = w->parentWidget()) {
            w->installEventFilter(this);
            m_watched.append(w);
        }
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
        const QRect around(m_target->mapTo(parentWidget(), shown.topLeft()) - QPoint(out, out), shown.size() + QSize(2 * out, 2 * out));
        // A ring past the window's edge, or past the viewport that clips the control, is cut where
        // it is drawn: one round a whole list or view is drawn just inside those edges instead.
        const QRect rect = around & bounds();
        if (rect.width() <= 2 * kWidth || rect.height() <= 2 * kWidth) {
            hide();
            return;
        }
        if (geometry() != rect)
            setGeometry(rect);
        raise();
        if (!isVisible())
            show();
    }

private:
    // The window's rect, narrowed by the viewport of every scroll area that holds the control.
    QRect bounds() const
    {
        QWidget* window = parentWidget();
        QRect bound = window->rect();
        for (QWidget* w = m_target->parentWidget(); w && w != window; w = w->parentWidget()) {
            const auto* area = qobject_cast<const QAbstractScrollArea*>(w->parentWidget());
            if (area && area->viewport() == w)
                bound &= QRect(w->mapTo(window, QPoint(0, 0)), w->size());
        }
        return bound;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            place();
            break;
        case QEvent::PaletteChange:
            update();
            break;
        default: break;
        }
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        if (!m_target)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::Highlight), kWidth)); // the window's, as it follows a scheme switch
        const qreal half = kWidth / 2.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 6, 6);
    }

private:
    QPointer<QWidget> m_target;
    QList<QPointer<QWidget>> m_watched; // the target and what holds it, up to its window
    QTimer m_follow;
};

// Opens a shown menu on its first item, as the user's own Down would: setActiveAction opens a
// submenu at once when the first item is one (the Songs page's "Artwork").
void openOnItsFirstItem(QMenu* menu)
{
    QTimer::singleShot(0, menu, [menu] {
        if (!menu->isVisible() || menu->activeAction())
            return;
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QApplication::sendEvent(menu, &down);
    });
}

// The Menu key or Shift+F10 was the last key, with no press of the pointer since: the menu the
// control under the keys opens for it (a row's own menu) is one opened from the keys.
bool menuKeysLast = false;

bool isMenuKeys(const QKeyEvent* key)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return (key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier)
        || (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
}

// A menu opened from the keys opens on its first item, so the reader hears an item and Return has
// one to press, where it opened on nothing until Down: a focused button's menu, and the menu the
// Menu key or Shift+F10 opens. A submenu is left to the menu it hangs from.
void openOnFirstItemFromKeys(QMenu* menu)
{
    const bool submenu = qobject_cast<QMenu*>(menu->parentWidget()) != nullptr;
    if (std::exchange(menuKeysLast, false) && !submenu) {
        openOnItsFirstItem(menu);
        return;
    }
    QWidget* focus = QApplication::focusWidget();
    QMenu* opened = nullptr;
    if (auto* tool = qobject_cast<QToolButton*>(focus))
        opened = tool->menu();
    else if (auto* push = qobject_cast<QPushButton*>(focus))
        opened = push->menu();
    // A button that builds its menu when pressed (the Songs page's "…") opens it the same way.
    const bool poppedByButton = qobject_cast<QAbstractButton*>(focus) && !submenu;
    if (opened != menu && !poppedByButton)
        return;
    openOnItsFirstItem(menu);
}

class Watcher final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Show:
            if (auto* menu = qobject_cast<QMenu*>(watched); menu && !pointerLast)
                openOnFirstItemFromKeys(menu);
            return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            // The pointer took over: the ring goes until the keys move the focus again.
            pointerLast = true;
            menuKeysLast = false;
            if (m_ring && m_ring->isVisible())
                m_ring->follow(nullptr);
            return false;
        case QEvent::KeyPress:
            menuKeysLast = isMenuKeys(static_cast<QKeyEvent*>(event));
            pointerLast = false;
            return false;
        case QEvent::ContextMenu:
            // The desktop's own form of the Menu key. X delivers it before the key itself, so the
            // menu it opens shows before the key press says the keys are in use again.
            if (static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
                menuKeysLast = true;
                pointerLast = false;
            }
            return false;
        case QEvent::ShortcutOverride:
            pointerLast = false;
            return false;
        case QEvent::FocusIn: break;
        default: return false;
        }
        if (!watched->isWidgetType())
            return false;
        auto* widget = static_cast<QWidget*>(watched);
        // Qt's own pick as a window is activated is left to the controls that mark their own focus:
        // ringed, a window's first tool button painted otherwise after a scheme switch.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const bool byKeys = reason != Qt::ActiveWindowFocusReason && isVisibleFocus(reason);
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

bool isVisibleFocus(Qt::FocusReason reason)
{
    switch (reason) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason: return true;
    case Qt::MouseFocusReason: return false;
    default: return !pointerLast;
    }
}

void install()
{
    static QPointer<Watcher> watcher;
    if (watcher || !qApp)
        return;
    watcher = new Watcher(qApp);
    qApp->installEventFilter(watcher);
}

} // namespace kavro::KeyboardFocusRing
