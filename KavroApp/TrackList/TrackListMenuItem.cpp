/*
 * Turns lists of TrackListMenuItem values into live QMenus and gives chosen items a spoken name of
 * their own. One recursive fill does the building for every entry point; the popup functions set
 * up a self-deleting menu, connect its signals and only then open it. Spoken names travel as
 * dynamic properties on the QAction: setMenuItemAccessibleName writes them, and an accessibility
 * factory, installed on first use, reads them when Qt asks for the action's interface.
 */
#include "KavroApp/TrackList/TrackListMenuItem.h"

#include <QAccessibleActionInterface>
#include <QAccessibleObject>
#include <QMenu>
#include <QPointer>

#include "KavroApp/Support/MenuText.h"
#include "KavroTheme/ThemeAssets.h"

namespace kavro {

// The pointer points into items, so it lasts only while that list is unchanged. An empty path
// gives null, and among equal titles on one level the first is taken.
const TrackListMenuItem* TrackListMenuItem::find(const QList<TrackListMenuItem>& items, const QStringList& path)
{
    return findMenuItemAtPath(items, path);
}

namespace {

constexpr char kAccessibleNameProperty[] = "kavroAccessibleName";
constexpr char kAccessibleKeysProperty[] = "kavroAccessibleKeys";

// A menu item read by its spoken name rather than its title: Qt names a menu item only by its text.
class NamedMenuItemAccessible final : public QAccessibleObject, public QAccessibleActionInterface {
public:
    // The action and its menu are held as QPointer, since this object can outlive either of them;
    // isValid and the null checks below rest on that.
    NamedMenuItemAccessible(QAction* action, QMenu* menu) : QAccessibleObject(action), m_action(action), m_menu(menu) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    bool isValid() const override { return m_action && m_menu; }
    QAccessible::Role role() const override { return QAccessible::MenuItem; }
    QString text(QAccessible::Text t) const override
    {
        if (!m_action)
            return {};
        if (t == QAccessible::Name)
            return m_action->property(kAccessibleNameProperty).toString();
        if (t == QAccessible::Accelerator) {
            const QString keys = m_action->property(kAccessibleKeysProperty).toString();
            return keys.isEmpty() ? m_action->shortcut().toString(QKeySequence::NativeText) : keys;
        }
        return {};
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.focusable = true;
        s.selectable = true;
        s.disabled = !m_action->isEnabled();
        s.invisible = !m_action->isVisible() || !m_menu->isVisible();
        s.focused = s.selected = m_menu->activeAction() == m_action.data();
        s.checkable = m_action->isCheckable();
        s.checked = m_action->isChecked();
        return s;
    }
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = m_menu->actionGeometry(m_action);
        // actionGeometry is relative to the menu, while accessibility works in screen coordinates:
        // an item at (0, 40) in a menu at (300, 200) is reported at (300, 240).
        return QRect(m_menu->mapToGlobal(local.topLeft()), local.size());
    }
    QWindow* window() const override { return m_menu ? m_menu->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return m_menu ? QAccessible::queryAccessibleInterface(m_menu) : nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (name == pressAction() && isValid() && m_action->isEnabled())
            m_action->trigger();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QAction> m_action;
    QPointer<QMenu> m_menu;
};

// Qt offers its factories an object and a class name. Null declines, which leaves an action
// without a spoken name to Qt's own handling and also covers one that no menu shows or owns.
QAccessibleInterface* namedMenuItemFactory(const QString& className, QObject* object)
{
    auto* action = qobject_cast<QAction*>(object);
    if (className != QLatin1String("QAction") || !action || !action->property(kAccessibleNameProperty).isValid())
        return nullptr;
    // The menu that shows it, which need not be its parent (a menu bar's actions live as long as the bar).
    QMenu* menu = nullptr;
    for (QObject* shownIn : action->associatedObjects())
        if ((menu = qobject_cast<QMenu*>(shownIn)))
            break;
    if (!menu)
        menu = qobject_cast<QMenu*>(action->parent());
    return menu ? new NamedMenuItemAccessible(action, menu) : nullptr;
}

// The static's initialiser runs once per process, so naming many items installs the factory a
// single time.
void installNamedMenuItemFactory()
{
    static const bool installed = [] {
        QAccessible::installFactory(namedMenuItemFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

// Callbacks are connected with the menu they sit in as context, so they go when that menu is
// deleted. The palette is read now; a later palette change does not recolour icons already made.
void fill(QMenu* menu, const QList<TrackListMenuItem>& items)
{
    const QColor iconColor = menu->palette().color(QPalette::Text);
    for (const TrackListMenuItem& item : items) {
        switch (item.kind) {
        case TrackListMenuItem::Kind::divider:
            menu->addSeparator();
            break;
        case TrackListMenuItem::Kind::submenu: {
            QMenu* sub = menu->addMenu(menuText(item.title));
            if (!item.symbol.isEmpty())
                sub->setIcon(ThemeAssets::symbolIcon(item.symbol, iconColor));
            sub->setEnabled(item.enabled);
            fill(sub, item.children);
            break;
        }
        case TrackListMenuItem::Kind::action: {
            QAction* action = menu->addAction(menuText(item.title));
            // A checked item shows the checkmark symbol where other items show theirs.
            const QString symbol = item.checked ? QStringLiteral("checkmark") : item.symbol;
            if (!symbol.isEmpty())
                action->setIcon(ThemeAssets::symbolIcon(
                    symbol, item.accentSymbol && !item.checked ? menu->palette().color(QPalette::Link) : iconColor));
            action->setEnabled(item.enabled);
            if (item.destructive)
                action->setProperty("kavroDestructive", true);
            if (!item.accessibleName.isEmpty())
                setMenuItemAccessibleName(action, item.accessibleName);
            if (item.action)
                QObject::connect(action, &QAction::triggered, menu, item.action);
            break;
        }
        }
    }
}

// A press that reaches an item some other way than the pointer or the keys (a screen reader's
// action) triggers it without closing the menu: close it, and its submenus, all the same.
void closeWhenTriggered(QMenu* menu)
{
    // The outer menu's triggered signal also fires for actions in its submenus, so one connection
    // covers the whole tree. A popup with WA_DeleteOnClose is only deleted by closing, so hiding
    // its submenus alone would not do.
    QObject::connect(menu, &QMenu::triggered, menu, [menu] {
        for (QMenu* sub : menu->findChildren<QMenu*>())
            sub->hide();
        menu->close();
    });
}

} // namespace

QMenu* buildTrackListMenu(const QList<TrackListMenuItem>& items, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    fill(menu, items);
    return menu;
}

QMenu* popupTrackListMenu(const QList<TrackListMenuItem>& items, QWidget* parent, const QPoint& globalPos,
                          const QString& title)
{
    QMenu* menu = buildTrackListMenu(items, parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Names the popup's window, so the desktop (and a script, and a screen reader) can tell it from
    // the main window.
    menu->setWindowTitle(title);
    closeWhenTriggered(menu);
    // popup returns at once, without waiting for a choice, so the menu must be complete before
    // this call. The returned pointer dangles once the menu has closed and been deleted.
    menu->popup(globalPos);
    return menu;
}

void fillTrackListMenu(QMenu* menu, const QList<TrackListMenuItem>& items)
{
    // clear drops the actions, but submenus made by addMenu remain children of the menu and would
    // pile up with each refill. They are collected before fill runs, so the new ones are not hit,
    // and deleteLater spares one that is still handling an event.
    menu->clear();
    for (QMenu* sub : menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        sub->deleteLater();
    fill(menu, items);
}

QMenu* popupMenuBuiltOnShow(std::function<QList<TrackListMenuItem>()> items, QWidget* parent,
                            const QPoint& globalPos, const QString& title)
{
    auto* menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setWindowTitle(title);
    // Connected before popup, which emits aboutToShow, so the empty menu is filled in time to be
    // measured and placed. The function is moved into the connection and lives as long as the
    // menu.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, items = std::move(items)] { fillTrackListMenu(menu, items()); });
    closeWhenTriggered(menu);
    menu->popup(globalPos);
    return menu;
}

void setMenuItemAccessibleName(QAction* action, const QString& name, const QString& keys)
{
    installNamedMenuItemFactory();
    action->setProperty(kAccessibleNameProperty, name);
    // An invalid QVariant removes a dynamic property, so naming an item again without keys clears
    // the keys set before.
    action->setProperty(kAccessibleKeysProperty, keys.isEmpty() ? QVariant() : QVariant(keys));
}

} // namespace kavro
