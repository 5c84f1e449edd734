// The menu bar's menus as plain data: each menu describes its items as a list of CommandMenuItem
// for the state of the moment (testable without a window), and a CommandMenu fills a QMenu from
// the list once and brings the same actions up to date whenever asked (when the menu is about to
// show, and when the state its items read changes, so the shortcuts' enabled states stay live).
// Titles and the list's shape never change; enabled, checked and tooltip do. Main thread.
#pragma once

#include "KavroApp/Support/KeyboardShortcuts.h"

#include <functional>
#include <optional>
#include <QList>
#include <QHash>
#include <QMenu>
#include <QString>

namespace kavro {

struct CommandMenuItem {
    enum class Kind { action, toggle, submenu, divider };
    Kind kind = Kind::action;
    QString title;
    QString symbol; // symbol name of the theme's icon table; empty for none
    std::optional<KeyboardShortcuts::Command> shortcut;
    bool enabled = true;
    bool checked = false; // toggles only
    bool destructive = false;
    QString toolTip;
    std::function<void()> run;
    QList<CommandMenuItem> children; // submenus only

    static CommandMenuItem divider() { return {Kind::divider}; }
    // The item at a path of titles through submenus; null when there is none.
    static const CommandMenuItem* find(const QList<CommandMenuItem>& items, const QStringList& path);
};

class CommandMenu final : public QMenu {
    Q_OBJECT
public:
    using Items = std::function<QList<CommandMenuItem>()>;

    CommandMenu(const QString& title, Items items, QWidget* parent = nullptr);

    // Reads the items again and applies their state to the actions.
    void refresh();
    // The action of an item, found by its titles; null when there is none.
    QAction* action(const QStringList& path) const;
    QMenu* submenu(const QStringList& path) const;

private:
    void fill(QMenu* menu, const QList<CommandMenuItem>& items, const QStringList& prefix);
    void trigger(const QStringList& path);

    Items m_items;
    QHash<QString, QAction*> m_actions; // by path joined with "/"
    QHash<QString, QMenu*> m_submenus;
};

} // namespace kavro
