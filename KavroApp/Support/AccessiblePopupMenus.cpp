/*
 * Replaces the application's accessible interface with one that appends the visible popup menus
 * after the children Qt already reports. Count, lookup by index and index of a child all build on
 * the same order, so they agree as long as the same menus stay open.
 */
#include "KavroApp/Support/AccessiblePopupMenus.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QApplication>
#include <QMenu>

namespace kavro::AccessiblePopupMenus {
namespace {

class ApplicationWithPopupMenus final : public QAccessibleApplication {
public:
    int childCount() const override { return QAccessibleApplication::childCount() + int(openMenus().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const int windows = QAccessibleApplication::childCount();
        if (index < windows)
            return QAccessibleApplication::child(index);
        // Menus are numbered from the end of Qt's own children: with 2 windows and 1 open menu,
        // index 2 is menu 0, and index 3 gives null.
        const QList<QMenu*> menus = openMenus();
        return index - windows < menus.size() ? QAccessible::queryAccessibleInterface(menus.at(index - windows)) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (const int index = QAccessibleApplication::indexOfChild(child); index >= 0)
            return index;
        const int at = child ? int(openMenus().indexOf(qobject_cast<QMenu*>(child->object()))) : -1;
        return at < 0 ? -1 : QAccessibleApplication::childCount() + at;
    }

private:
    static QList<QMenu*> openMenus()
    {
        // Gathered anew on each call, since menus come and go; a menu that exists but is hidden is
        // left out.
        QList<QMenu*> menus;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(widget); menu && menu->isVisible())
                menus.append(menu);
        return menus;
    }
};

QAccessibleInterface* applicationInterface(const QString& className, QObject* object)
{
    // Qt asks the factories with each class name up the object's inheritance chain, so an
    // application subclass is still matched when its base's turn comes. Qt keeps and deletes the
    // returned interface.
    if (object == qApp && className == QLatin1String("QApplication"))
        return new ApplicationWithPopupMenus;
    return nullptr;
}

} // namespace

void install()
{
    QAccessible::installFactory(applicationInterface);
}

} // namespace kavro::AccessiblePopupMenus
