#include "KavroApp/Support/ChosenOptionGroup.h"

#include "KavroApp/Support/CheckableButtonAccessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QButtonGroup>

namespace kavro::ChosenOptionGroup {

namespace {

constexpr char kOptionProperty[] = "kavroChosenOption";

class Option final : public CheckableButtonAccessible {
public:
    explicit Option(QAbstractButton* button) : CheckableButtonAccessible(button, QAccessible::RadioButton) {}
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }
};

QAccessibleInterface* optionFactory(const QString&, QObject* object)
{
    auto* button = qobject_cast<QAbstractButton*>(object);
    return button && button->property(kOptionProperty).toBool() ? new Option(button) : nullptr;
}

void place(QButtonGroup* group)
{
    const QList<QAbstractButton*> buttons = group->buttons();
    QAbstractButton* stop = group->checkedButton() ? group->checkedButton() : buttons.value(0);
    // The others take a click and the arrows, not Tab.
    for (QAbstractButton* button : buttons)
        button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

} // namespace

void follow(QButtonGroup* group)
{
    static const bool installed = [] {
        QAccessible::installFactory(optionFactory);
        return true;
    }();
    Q_UNUSED(installed);
    for (QAbstractButton* button : group->buttons()) {
        button->setProperty(kOptionProperty, true);
        // A button read while a reader listened, before it joined the group, was read as a plain
        // button: drop that reading, so the next one asks the factory above.
        if (QAccessibleInterface* read = QAccessible::queryAccessibleInterface(button); read && read->role() != QAccessible::RadioButton)
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(read));
    }
    place(group);
    QObject::connect(group, &QButtonGroup::buttonToggled, group, [group] { place(group); });
}

} // namespace kavro::ChosenOptionGroup
