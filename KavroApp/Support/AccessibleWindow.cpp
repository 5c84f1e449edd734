#include "KavroApp/Support/AccessibleWindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace kavro::AccessibleWindow {

namespace {

constexpr char kWindowProperty[] = "kavroAccessibleWindow";

QAccessibleInterface* factory(const QString&, QObject* object)
{
    // Asked of every object: no cast that needs RTTI.
    if (!object || !object->isWidgetType() || !object->property(kWindowProperty).toBool())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

} // namespace

void follow(QWidget* window)
{
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    Q_UNUSED(installed);
    window->setProperty(kWindowProperty, true);
    // Read before it was marked: drop that reading, so the next one asks the factory.
    if (QAccessibleInterface* read = QAccessible::queryAccessibleInterface(window); read && read->role() != QAccessible::Window)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(read));
}

} // namespace kavro::AccessibleWindow
