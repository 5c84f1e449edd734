/*
 * Routes a screen reader's questions about name, value and stepping to the hooks a subclass fills
 * in, and leaves the rest to QAccessibleWidget.
 */
#include "KavroApp/Support/SteppedValueAccessible.h"

namespace kavro {

void* SteppedValueAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The result travels as void*, so the cast must pick the value interface's own base subobject
    // first.
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString SteppedValueAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Name)
        return accessibleNameText();
    if (t == QAccessible::Value)
        return accessibleValueText();
    return QAccessibleWidget::text(t);
}

QStringList SteppedValueAccessible::actionNames() const
{
    if (!isSteppable())
        return {};
    return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
}

void SteppedValueAccessible::doAction(const QString& name)
{
    // Checked again: a client may hold action names read while stepping was still possible.
    if (!isSteppable())
        return;
    if (name == QAccessibleActionInterface::increaseAction())
        step(1);
    else if (name == QAccessibleActionInterface::decreaseAction())
        step(-1);
}

} // namespace kavro
