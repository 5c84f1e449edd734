#include "KavroApp/Support/PageFocus.h"

#include "KavroApp/Model/ListKeys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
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
// focus is given again once that has run: to the control the window chose as it opened, and only
// while nothing moved the focus since (a field the user, or a test, focused before the activation
// came keeps it, and is not refocused: that would close what it shows while focused).
class OnActivation final : public QObject {
public:
    OnActivation(QWidget* window, Qt::FocusReason reason) : QObject(window), m_window(window), m_reason(reason)
    {
        if (window->isVisible())
            choose();
        window->installEventFilter(this);
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn) {
            // Focus given to a control of the window for anything but its activation was moved on
            // purpose (the window itself takes it as it activates with nothing chosen).
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason != Qt::ActiveWindowFocusReason && m_window && watched != m_window && watched->isWidgetType()
                && static_cast<QWidget*>(watched)->window() == m_window)
                m_moved = true;
            return false;
        }
        if (watched != m_window)
            return false;
        // What the window chose once it has shown: a dialog moves the focus to its default button
        // after its show event.
        if (event->type() == QEvent::Show && !m_chose)
            QTimer::singleShot(0, this, [this] { choose(); });
        if (event->type() != QEvent::WindowActivate)
            return false;
        choose();
        m_window->removeEventFilter(this);
        QTimer::singleShot(0, this, [this] {
            deleteLater();
            if (m_moved || !m_window || !m_window->isActiveWindow())
                return;
            QWidget* current = m_window->focusWidget();
            if (m_chosen && current != m_chosen)
                return; // focused elsewhere since the window opened
            QWidget* stop = current && current != m_window && current->isVisible() && current->isEnabled() ? current : firstStop(m_window);
            if (!stop)
                return;
            if (stop->hasFocus())
                stop->clearFocus(); // setFocus on the focused control sends nothing
            stop->setFocus(m_reason);
        });
        return false;
    }

private:
    void choose()
    {
        if (m_chose || !m_window)
            return;
        m_chose = true;
        m_chosen = m_window->focusWidget();
    }

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_chosen; // the window's focus once it had opened
    Qt::FocusReason m_reason;
    bool m_chose = false;
    bool m_moved = false;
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

namespace {

QString controlName(const QWidget* control)
{
    if (!control->objectName().isEmpty())
        return control->objectName();
    if (!control->accessibleName().isEmpty())
        return control->accessibleName();
    const auto* button = qobject_cast<const QAbstractButton*>(control);
    return button ? button->text() : QString();
}

bool wasBuilt(const KeysInRows& held, const QWidget* widget)
{
    for (const QPointer<QWidget>& old : held.built)
        if (old == widget)
            return true;
    return false;
}

// The control of that name under `within` that takes Tab and shows, of those built since (disabled
// too when asked).
QWidget* namedStop(QWidget* within, const QString& name, const KeysInRows& held, bool disabledToo = false)
{
    if (name.isEmpty())
        return nullptr;
    for (QWidget* each : within->findChildren<QWidget*>())
        if ((each->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && (disabledToo || each->isEnabled())
            && each->isVisibleTo(within->window()) && controlName(each) == name && !wasBuilt(held, each))
            return each;
    return nullptr;
}

// Set on the control that holds the keys for one disabled meanwhile (Re-scan while a scan runs): the
// name of the control they go back to once it acts again. Dropped when the keys move on.
constexpr const char* kKeysFor = "kavroKeysHeldFor";

class HeldFor final : public QObject {
public:
    explicit HeldFor(QWidget* holder) : QObject(holder) { holder->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only a move of the keys by the user (not a box or a menu opening over them) lets go.
        const auto momentary = [](Qt::FocusReason reason) {
            return reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason || reason == Qt::MenuBarFocusReason;
        };
        if (event->type() == QEvent::FocusOut && !momentary(static_cast<QFocusEvent*>(event)->reason())) {
            watched->setProperty(kKeysFor, QVariant());
            deleteLater();
        }
        return false;
    }
};

} // namespace

std::optional<KeysInRows> keysInRows(QWidget* content, const char* rowProperty)
{
    QWidget* focus = content ? content->window()->focusWidget() : nullptr;
    if (!focus || !content->isAncestorOf(focus))
        return std::nullopt;
    KeysInRows held;
    held.focus = focus;
    const QString heldFor = focus->property(kKeysFor).toString();
    held.control = heldFor.isEmpty() ? controlName(focus) : heldFor;
    for (QWidget* each : content->findChildren<QWidget*>()) {
        held.built.append(each);
        if (const QVariant value = each->property(rowProperty); value.isValid()) {
            held.rows.append(value.toString());
            if (each == focus || each->isAncestorOf(focus))
                held.row = value.toString();
        }
    }
    return held;
}

void giveKeysBack(QWidget* content, const char* rowProperty, KeysInRows held, const QString& fallback)
{
    // Queued: a control added to a shown layout shows only once the events posted with it ran.
    QTimer::singleShot(0, content, [content, rowProperty, held = std::move(held), fallback] {
        const QWidget* now = content->window()->focusWidget();
        if (now && now != held.focus)
            return; // moved on meanwhile
        QList<QWidget*> rows;
        QStringList listed;
        for (QWidget* each : content->findChildren<QWidget*>())
            if (const QVariant value = each->property(rowProperty); value.isValid() && !wasBuilt(held, each)) {
                rows.append(each);
                listed.append(value.toString());
            }
        QWidget* to = nullptr;
        if (!held.row.isEmpty()) {
            if (const std::optional<qsizetype> at = ListKeys::indexAfterChange(held.rows, held.row, listed)) {
                to = namedStop(rows.at(*at), held.control, held);
                if (!to)
                    to = firstStop(rows.at(*at));
            }
        } else {
            to = namedStop(content, held.control, held);
        }
        // Their control is there but acts only later: the keys wait on the fallback and go back
        // to it with the first rebuild that finds it acting.
        const bool waiting = !to && held.row.isEmpty() && namedStop(content, held.control, held, true);
        if (!to)
            to = namedStop(content, fallback, held);
        if (!to)
            return;
        to->setFocus(Qt::OtherFocusReason);
        if (waiting) {
            to->setProperty(kKeysFor, held.control);
            new HeldFor(to);
        }
    });
}

} // namespace kavro::PageFocus
