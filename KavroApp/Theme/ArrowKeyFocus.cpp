#include "KavroApp/Theme/ArrowKeyFocus.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace kavro::ArrowKeyFocus {

namespace {

bool isArrow(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

// The stop Tab (next) or Shift+Tab would give the focus to, as Qt picks it.
QWidget* tabStopFrom(QWidget* from, bool next)
{
    QWidget* window = from->window();
    for (QWidget* w = next ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain())
        if (w->window() == window && (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy()
            && w->isEnabled() && w->isVisibleTo(window))
            return w;
    return nullptr;
}

class Filter final : public QObject {
public:
    explicit Filter(QObject* parent) : QObject(parent), m_alone(new QButtonGroup(this)) { m_alone->setExclusive(false); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        if (m_delivering) {
            // The key passed on up from the button at its row's end: nothing above it moves.
            if (watched != m_delivering && event == m_deliveredEvent) {
                event->accept();
                return true;
            }
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !isArrow(key->key()) || !button->hasFocus() || button->autoExclusive() || button->group())
            return false;
        // Qt's own handling: buttons of an item view's rows move among themselves.
        QWidget* row = button->parentWidget();
        if (!row || qobject_cast<QAbstractItemView*>(row->parentWidget()))
            return false;
        // Which way Qt goes on this arrow.
        const bool reverse = row->layoutDirection() == Qt::RightToLeft;
        bool next = key->key() == Qt::Key_Right || key->key() == Qt::Key_Down;
        if ((key->key() == Qt::Key_Left && !reverse) || (key->key() == Qt::Key_Right && reverse))
            next = false;
        QWidget* stop = tabStopFrom(button, next);
        if (!stop || stop->parentWidget() == row)
            return false;
        // Out of the row: the button takes the key as the one button of a group, where Qt finds no
        // other to move to, so the button's own handling still runs.
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                       key->nativeModifiers(), key->text(), key->isAutoRepeat(), key->count(), key->device());
        QPointer<QAbstractButton> held(button);
        m_delivering = button;
        m_deliveredEvent = &copy;
        m_alone->addButton(button);
        QCoreApplication::sendEvent(button, &copy);
        if (held)
            m_alone->removeButton(held);
        m_delivering = nullptr;
        m_deliveredEvent = nullptr;
        key->accept();
        return true;
    }

private:
    QButtonGroup* m_alone;
    QPointer<QWidget> m_delivering;
    const QEvent* m_deliveredEvent = nullptr;
};

} // namespace

void install()
{
    static QPointer<Filter> filter;
    if (filter || !qApp)
        return;
    filter = new Filter(qApp);
    qApp->installEventFilter(filter);
}

} // namespace kavro::ArrowKeyFocus
