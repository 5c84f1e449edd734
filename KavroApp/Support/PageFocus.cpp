#include "KavroApp/Support/PageFocus.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QWidget>

namespace kavro::PageFocus {

namespace {

// A page built after it shows (its controls come with its data) holds the focus itself until its
// first control shows, which then takes it, unless the focus moved on in between.
class Pending final : public QObject {
public:
    Pending(QWidget* page, Qt::FocusReason reason) : QObject(page), m_page(page), m_reason(reason)
    {
        qApp->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            if (now != m_page)
                deleteLater();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType() || !m_page
            || !m_page->isAncestorOf(static_cast<QWidget*>(watched)))
            return false;
        if (m_page->hasFocus())
            if (QWidget* stop = firstStop(m_page)) {
                stop->setFocus(m_reason);
                deleteLater();
            }
        return false;
    }

private:
    QPointer<QWidget> m_page;
    Qt::FocusReason m_reason;
};

// Qt focuses a window's control for its activation after the activation event itself, so the
// focus is given again once that has run.
class OnActivation final : public QObject {
public:
    OnActivation(QWidget* window, Qt::FocusReason reason) : QObject(window), m_window(window), m_reason(reason)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window || event->type() != QEvent::WindowActivate)
            return false;
        m_window->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            deleteLater();
            if (!m_window || !m_window->isActiveWindow())
                return;
            QWidget* chosen = m_window->focusWidget();
            QWidget* stop = chosen && chosen != m_window && chosen->isVisible() && chosen->isEnabled() ? chosen : firstStop(m_window);
            if (!stop)
                return;
            if (stop->hasFocus())
                stop->clearFocus(); // setFocus on the focused control sends nothing
            stop->setFocus(m_reason);
        });
        return false;
    }

private:
    QPointer<QWidget> m_window;
    Qt::FocusReason m_reason;
};

} // namespace

QWidget* firstStop(QWidget* page)
{
    const auto takes = [page](QWidget* w) {
        return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !w->focusProxy() && w->isEnabled()
               && (w == page || (page->isAncestorOf(w) && w->isVisibleTo(page)));
    };
    if (!page)
        return nullptr;
    if (takes(page))
        return page;
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain())
        if (takes(w))
            return w;
    return nullptr;
}

bool enter(QWidget* page, Qt::FocusReason reason)
{
    if (!page)
        return false;
    if (QWidget* stop = firstStop(page)) {
        stop->setFocus(reason);
        // In a window not active yet, the focus would come for the activation and go undrawn.
        if (!page->window()->isActiveWindow())
            enterWhenActivated(page->window(), reason);
        return true;
    }
    page->setFocus(reason);
    if (page->hasFocus())
        new Pending(page, reason);
    return false;
}

bool enterInPlaceOf(QWidget* gone, Qt::FocusReason reason)
{
    for (QWidget* w = gone; w && !w->isWindow(); w = w->parentWidget()) {
        QWidget* holder = w->parentWidget();
        auto* stack = holder ? qobject_cast<QStackedLayout*>(holder->layout()) : nullptr;
        if (stack && stack->currentWidget() && stack->currentWidget() != w && holder->isVisible()) {
            enter(stack->currentWidget(), reason);
            return true;
        }
    }
    return false;
}

void enterWhenActivated(QWidget* window, Qt::FocusReason reason)
{
    if (!window)
        return;
    for (QObject* child : window->children())
        if (auto* earlier = dynamic_cast<OnActivation*>(child))
            earlier->deleteLater();
    new OnActivation(window, reason);
}

} // namespace kavro::PageFocus
