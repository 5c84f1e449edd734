#include "KavroApp/Support/AccessibleTabs.h"

#include "KavroApp/Support/CheckableButtonAccessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QShortcut>
#include <QString>

namespace kavro::AccessibleTabs {

namespace {

constexpr char kTabProperty[] = "kavroAccessibleTab";
constexpr char kListNameProperty[] = "kavroAccessibleTabListName";

// A checkable button would read as a check box: a tab is selected, not checked.
class Tab final : public CheckableButtonAccessible {
public:
    explicit Tab(QAbstractButton* button) : CheckableButtonAccessible(button, QAccessible::PageTab) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = button()->isChecked();
        return s;
    }
};

class TabList final : public QAccessibleWidget {
public:
    explicit TabList(QWidget* list) : QAccessibleWidget(list, QAccessible::PageTabList) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return widget()->property(kListNameProperty).toString();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* factory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (auto* button = qobject_cast<QAbstractButton*>(object); button && button->property(kTabProperty).toBool())
        return new Tab(button);
    if (object->property(kListNameProperty).isValid())
        return new TabList(static_cast<QWidget*>(object));
    return nullptr;
}

// A widget read before it was marked (a button's title is told as it is set) keeps that reading:
// dropped, the next reading asks the factory.
void forgetReading(QWidget* widget, QAccessible::Role wanted)
{
    if (QAccessibleInterface* read = QAccessible::queryAccessibleInterface(widget); read && read->role() != wanted)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(read));
}

// The keys of one list: its group of tabs, the one Tab stop, the arrows and the window-wide switch.
class Keys final : public QObject {
public:
    Keys(QWidget* list, const QList<QAbstractButton*>& tabs) : QObject(list), m_list(list), m_group(new QButtonGroup(this))
    {
        // One shown at a time: a click or Space on the shown tab leaves it shown.
        m_group->setExclusive(true);
        for (QAbstractButton* tab : tabs) {
            m_group->addButton(tab);
            tab->installEventFilter(this);
        }
        placeStop();
        connect(m_group, &QButtonGroup::buttonToggled, this, [this] { placeStop(); });
    }

    // Shows the tab step places from the one given (the shown one when null; going round when wrap),
    // with the keys on it.
    void showBeside(QAbstractButton* from, int step, bool wrap)
    {
        const QList<QAbstractButton*> shown = usable();
        if (shown.isEmpty())
            return;
        qsizetype at = shown.indexOf(from ? from : m_group->checkedButton());
        if (at < 0)
            at = step > 0 ? -1 : shown.size();
        qsizetype next = at + step;
        if (wrap)
            next = (next % shown.size() + shown.size()) % shown.size();
        if (next < 0 || next >= shown.size())
            return;
        QPointer<QAbstractButton> tab = shown[next];
        if (!tab->isChecked())
            tab->click();
        // The click may have rebuilt what the focus was in.
        if (tab)
            tab->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* tab = qobject_cast<QAbstractButton*>(watched);
        auto* key = static_cast<QKeyEvent*>(event);
        if (!tab || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
        case Qt::Key_Right:
        case Qt::Key_Down: {
            bool forward = key->key() == Qt::Key_Right || key->key() == Qt::Key_Down;
            if (m_list->layoutDirection() == Qt::RightToLeft && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right))
                forward = !forward;
            showBeside(tab, forward ? 1 : -1, false);
            return true;
        }
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Not the window's default button.
            tab->click();
            return true;
        default:
            return false;
        }
    }

private:
    QList<QAbstractButton*> usable() const
    {
        QList<QAbstractButton*> out;
        for (QAbstractButton* tab : m_group->buttons())
            if (tab->isEnabled() && tab->isVisibleTo(m_list))
                out.append(tab);
        return out;
    }
    void placeStop()
    {
        QAbstractButton* stop = m_group->checkedButton();
        const QList<QAbstractButton*> shown = usable();
        if (!stop && !shown.isEmpty())
            stop = shown.first();
        // The others take a click and the arrows, not Tab.
        for (QAbstractButton* tab : m_group->buttons())
            tab->setFocusPolicy(tab == stop ? Qt::StrongFocus : Qt::ClickFocus);
    }

    QWidget* m_list;
    QButtonGroup* m_group;
};

void addSwitch(QWidget* scope, Keys* keys, const QKeySequence& sequence, int step)
{
    auto* shortcut = new QShortcut(sequence, scope);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(shortcut, &QShortcut::activated, keys, [keys, step] { keys->showBeside(nullptr, step, true); });
}

} // namespace

void follow(QWidget* list, const QString& name, const QList<QAbstractButton*>& tabs, QWidget* keysScope)
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    list->setProperty(kListNameProperty, name);
    forgetReading(list, QAccessible::PageTabList);
    for (QAbstractButton* tab : tabs) {
        tab->setProperty(kTabProperty, true);
        forgetReading(tab, QAccessible::PageTab);
        QObject::connect(tab, &QAbstractButton::toggled, tab, [tab] {
            QAccessible::State selected;
            selected.selected = true;
            QAccessibleStateChangeEvent event(tab, selected);
            QAccessible::updateAccessibility(&event);
        });
    }
    auto* keys = new Keys(list, tabs);
    QWidget* scope = keysScope ? keysScope : list->window();
    addSwitch(scope, keys, QKeySequence(Qt::CTRL | Qt::Key_Tab), 1);
    addSwitch(scope, keys, QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1);
    addSwitch(scope, keys, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1);
    addSwitch(scope, keys, QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1);
}

} // namespace kavro::AccessibleTabs
