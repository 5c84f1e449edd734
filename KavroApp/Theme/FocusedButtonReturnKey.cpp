#include "KavroApp/Theme/FocusedButtonReturnKey.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QPointer>
#include <QRadioButton>
#include <QWidget>

namespace kavro::FocusedButtonReturnKey {

namespace {

bool readAsBoxOrOption(QAbstractButton* button)
{
    if (!button->isCheckable())
        return false;
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(button);
    return read && (read->role() == QAccessible::CheckBox || read->role() == QAccessible::RadioButton);
}

class Filter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // Seen on its way up: the focused button did not take the key itself (a button that acts
        // on Return, or does something else with it, has kept it by now).
        auto* button = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
        if (!button || watched == button || !watched->isWidgetType()
            || !static_cast<QWidget*>(watched)->isAncestorOf(button))
            return false;
        // A box or an option (however it is drawn: a chip, a swatch) is ticked by Space; Return on it
        // goes on to the default button, as on a check box, and never flips what the user picked.
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button) || readAsBoxOrOption(button))
            return false;
        key->accept();
        if (!key->isAutoRepeat() && button->isEnabled() && button->isVisible())
            button->click();
        return true;
    }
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

} // namespace kavro::FocusedButtonReturnKey
