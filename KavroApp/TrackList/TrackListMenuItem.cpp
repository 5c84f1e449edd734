#include "KavroApp/TrackList/TrackListMenuItem.h"

#include <QMenu>

#include "KavroApp/Support/MenuText.h"
#include "KavroTheme/ThemeAssets.h"

namespace kavro {

const TrackListMenuItem* TrackListMenuItem::find(const QList<TrackListMenuItem>& items, const QStringList& path)
{
    return findMenuItemAtPath(items, path);
}

namespace {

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

QMenu* popupTrackListMenu(const QList<TrackListMenuItem>& items, QWidget* parent, const QPoint& globalPos)
{
    QMenu* menu = buildTrackListMenu(items, parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Names the popup's window, so the desktop (and a script) can tell it from the main window.
    menu->setWindowTitle(QStringLiteral("Track menu"));
    closeWhenTriggered(menu);
    menu->popup(globalPos);
    return menu;
}

void fillTrackListMenu(QMenu* menu, const QList<TrackListMenuItem>& items)
{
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
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, items = std::move(items)] { fillTrackListMenu(menu, items()); });
    closeWhenTriggered(menu);
    menu->popup(globalPos);
    return menu;
}

} // namespace kavro
