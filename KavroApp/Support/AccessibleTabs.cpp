#include "KavroApp/Support/AccessibleTabs.h"

#include "KavroApp/Support/CheckableButtonAccessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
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

} // namespace

void follow(QWidget* list, const QString& name, const QList<QAbstractButton*>& tabs)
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
}

} // namespace kavro::AccessibleTabs
