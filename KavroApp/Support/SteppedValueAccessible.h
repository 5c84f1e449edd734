// How screen readers read our painted sliders and dials: a name, a value text, a range, and
// increase/decrease actions that step the value as the widget itself would. A subclass answers from
// its widget; installSteppedValueAccessible registers it once per process for one widget class.
// Main thread.
#pragma once

#include <QAccessible>
#include <QAccessibleWidget>

namespace kavro {

class SteppedValueAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    SteppedValueAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    void* interface_cast(QAccessible::InterfaceType type) override;
    int childCount() const override { return 0; }
    QString text(QAccessible::Text t) const override;
    // Changed through the actions, unless a subclass takes a value directly.
    void setCurrentValue(const QVariant&) override {}
    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

protected:
    virtual QString accessibleNameText() const = 0;
    virtual QString accessibleValueText() const = 0;
    // Whether the actions are offered now.
    virtual bool isSteppable() const { return true; }
    // One step up (+1) or down (-1).
    virtual void step(int direction) = 0;
};

template <class Widget, class Accessible>
QAccessibleInterface* steppedValueAccessibleFactory(const QString& className, QObject* object)
{
    if (object && object->isWidgetType() && className == QLatin1String(Widget::staticMetaObject.className()))
        return new Accessible(static_cast<Widget*>(object));
    return nullptr;
}

template <class Widget, class Accessible>
void installSteppedValueAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(&steppedValueAccessibleFactory<Widget, Accessible>);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace kavro
