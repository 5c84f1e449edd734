// A menu as plain data: the track menus build their items as a list of these (testable without a
// window) and buildMenu turns the list into a QMenu. Main thread.
#pragma once

#include <functional>
#include <QList>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;
class QPoint;
class QWidget;

namespace kavro {

// The item at a path of titles through submenus (dividers never match); null when there is none.
// Any menu-as-data item type with kind, title and children.
template <typename Item>
const Item* findMenuItemAtPath(const QList<Item>& items, const QStringList& path)
{
    const QList<Item>* level = &items;
    const Item* found = nullptr;
    for (const QString& title : path) {
        found = nullptr;
        for (const Item& item : *level)
            if (item.kind != Item::Kind::divider && item.title == title) {
                found = &item;
                break;
            }
        if (!found)
            return nullptr;
        level = &found->children;
    }
    return found;
}

struct TrackListMenuItem {
    enum class Kind { action, submenu, divider };
    Kind kind = Kind::action;
    QString title;
    QString symbol; // symbol name of the theme's icon table; empty for none
    bool accentSymbol = false; // the symbol in the theme's accent (a playlist's label) instead of the text colour
    bool checked = false;
    bool enabled = true;
    bool destructive = false;
    // What a screen reader says for an item whose title is symbols ("3 stars" for "★★★"); empty: the title.
    QString accessibleName;
    std::function<void()> action;
    QList<TrackListMenuItem> children; // submenu items

    static TrackListMenuItem divider() { return {Kind::divider}; }
    // An enabled action item with its symbol.
    static TrackListMenuItem command(const QString& title, const QString& symbol, std::function<void()> run)
    {
        TrackListMenuItem item;
        item.title = title;
        item.symbol = symbol;
        item.action = std::move(run);
        return item;
    }

    // The item at a path of titles through submenus; null when there is none.
    static const TrackListMenuItem* find(const QList<TrackListMenuItem>& items, const QStringList& path);
};

// The QMenu of the items; checked items show a checkmark, destructive ones carry the property
// "kavroDestructive" for the style.
QMenu* buildTrackListMenu(const QList<TrackListMenuItem>& items, QWidget* parent);
// Builds the menu and opens it at a screen point; it deletes itself when closed. The title names the
// popup's window for what the menu acts on.
QMenu* popupTrackListMenu(const QList<TrackListMenuItem>& items, QWidget* parent, const QPoint& globalPos,
                          const QString& title = QStringLiteral("Track menu"));
// Replaces what the menu holds (submenus included) with the items.
void fillTrackListMenu(QMenu* menu, const QList<TrackListMenuItem>& items);
// A menu whose items are made anew each time it is about to show, so they read the state of that
// moment; opened at a screen point, deleted when closed. The title names the popup's window.
QMenu* popupMenuBuiltOnShow(std::function<QList<TrackListMenuItem>()> items, QWidget* parent,
                            const QPoint& globalPos, const QString& title);
// Has a screen reader read the item by this name, and its keys as the accelerator (empty: the
// action's own shortcut), where its text carries more (a shortcut drawn after a tab).
void setMenuItemAccessibleName(QAction* action, const QString& name, const QString& keys = {});

} // namespace kavro
