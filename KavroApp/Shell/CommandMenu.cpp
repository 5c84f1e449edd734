/*
 * Turns a list of item descriptions into a live QMenu. The constructor calls the item function
 * once to create actions and submenus, which two hashes then hold by their path of titles. Later
 * calls of that function change the state of these same actions, found again by path, and never
 * add or remove any. A click also reads the list anew before it runs the item, so the titles must
 * stay the same between calls.
 */
#include "KavroApp/Shell/CommandMenu.h"

#include "KavroApp/Support/MenuText.h"
#include "KavroApp/TrackList/TrackListMenuItem.h"
#include "KavroTheme/ThemeAssets.h"

#include <QAction>

namespace kavro {

const CommandMenuItem* CommandMenuItem::find(const QList<CommandMenuItem>& items, const QStringList& path)
{
    return findMenuItemAtPath(items, path);
}

namespace {
// Titles joined into one string, so "Sort" within "View" gives "View/Sort". Two items with the
// same title in one submenu would share a key, and the later one would replace the earlier in the
// hash.
QString key(const QStringList& path) { return path.join(u'/'); }
} // namespace

CommandMenu::CommandMenu(const QString& title, Items items, QWidget* parent) : QMenu(title, parent), m_items(std::move(items))
{
    setToolTipsVisible(true);
    fill(this, m_items(), {});
    connect(this, &QMenu::aboutToShow, this, &CommandMenu::refresh);
    refresh();
}

// Calls itself for submenus with the path so far as prefix, so the keys stored here match those
// refresh and trigger look up. Dividers get no entry.
void CommandMenu::fill(QMenu* menu, const QList<CommandMenuItem>& items, const QStringList& prefix)
{
    for (const CommandMenuItem& item : items) {
        const QStringList path = prefix + QStringList{item.title};
        switch (item.kind) {
        case CommandMenuItem::Kind::divider:
            menu->addSeparator();
            break;
        case CommandMenuItem::Kind::submenu: {
            QMenu* sub = menu->addMenu(menuText(item.title));
            sub->setToolTipsVisible(true);
            m_submenus.insert(key(path), sub);
            fill(sub, item.children, path);
            break;
        }
        case CommandMenuItem::Kind::action:
        case CommandMenuItem::Kind::toggle: {
            // The action belongs to this menu, not to the submenu, so it lives as long as the bar.
            auto* action = new QAction(menuText(item.title), this);
            action->setCheckable(item.kind == CommandMenuItem::Kind::toggle);
            if (item.shortcut) {
                // An empty sequence means that Qt is not given the key here, so the menu merely
                // draws the key's text beside the title.
                const QKeySequence bound = KeyboardShortcuts::boundSequence(*item.shortcut);
                if (bound.isEmpty()) {
                    // Drawn after a tab, which a screen reader would read as part of the name.
                    const QString keys = KeyboardShortcuts::displayText(*item.shortcut);
                    action->setText(menuText(item.title) + u'\t' + keys);
                    setMenuItemAccessibleName(action, item.title, keys);
                }
                action->setShortcut(bound);
                action->setShortcutContext(Qt::ApplicationShortcut);
            }
            if (item.destructive)
                action->setProperty("kavroDestructive", true);
            // Keeps the path and not the item, because the list passed to fill is a temporary that
            // is gone after the constructor.
            connect(action, &QAction::triggered, this, [this, path] { trigger(path); });
            menu->addAction(action);
            m_actions.insert(key(path), action);
            break;
        }
        }
    }
}

// The icon colour is read on each call, so icons follow a changed palette. Items whose path has no
// action, such as dividers, are passed over.
void CommandMenu::refresh()
{
    const QColor iconColor = palette().color(QPalette::Text);
    const std::function<void(const QList<CommandMenuItem>&, const QStringList&)> apply =
        [&](const QList<CommandMenuItem>& items, const QStringList& prefix) {
            for (const CommandMenuItem& item : items) {
                const QStringList path = prefix + QStringList{item.title};
                const QIcon icon = item.symbol.isEmpty() ? QIcon() : ThemeAssets::symbolIcon(item.symbol, iconColor);
                if (item.kind == CommandMenuItem::Kind::submenu) {
                    if (QMenu* sub = m_submenus.value(key(path))) {
                        sub->setEnabled(item.enabled);
                        sub->menuAction()->setToolTip(item.toolTip);
                        sub->setToolTip(item.toolTip);
                        sub->setIcon(icon);
                    }
                    apply(item.children, path);
                } else if (QAction* action = m_actions.value(key(path))) {
                    action->setEnabled(item.enabled);
                    action->setChecked(item.checked);
                    // An empty tooltip falls back to the plain title.
                    action->setToolTip(item.toolTip.isEmpty() ? item.title : item.toolTip);
                    action->setIcon(icon);
                }
            }
        };
    apply(m_items(), {});
}

// Qt has already flipped a toggle's check mark when this runs. The closing refresh sets it back to
// what the items report, also when nothing ran. The found item points into the local list, which
// must stay alive until run returns.
void CommandMenu::trigger(const QStringList& path)
{
    // The state of this moment: the list is read again, so a stale action runs nothing.
    const QList<CommandMenuItem> items = m_items();
    const CommandMenuItem* item = CommandMenuItem::find(items, path);
    if (item && item->enabled && item->run)
        item->run();
    refresh();
}

QAction* CommandMenu::action(const QStringList& path) const { return m_actions.value(key(path)); }

QMenu* CommandMenu::submenu(const QStringList& path) const { return m_submenus.value(key(path)); }

} // namespace kavro
