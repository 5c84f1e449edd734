/*
 * Builds the menu for a group of albums and wires its entries to the bulk actions. build puts the
 * whole menu together, and popup shows the result at a point and lets it delete itself. The
 * entries hold their own copies of the albums and the port, so a selection that changes while the
 * menu is open does not change what they act on. The playlist entries come from a separate method
 * that fills whichever menu it is given.
 */
#include "KavroApp/AlbumGrid/AlbumGridBulkContextMenu.h"

#include "KavroApp/AlbumGrid/AlbumGridBulkShortcuts.h"
#include "KavroApp/Support/MenuText.h"
#include "KavroTheme/ThemeAssets.h"
#include "KavroTheme/ThemeStyles.h"

#include <QMenu>

namespace kavro {

namespace {

// The key is shown after a tab, in the menu's shortcut column; the action itself has no shortcut.
QAction* addItem(QMenu* menu, const QString& title, const QString& symbol, AlbumGridBulkShortcuts::Command keys,
                 std::function<void()> run)
{
    const QString text = title + QLatin1Char('\t') + AlbumGridBulkShortcuts::text(keys);
    QAction* action = menu->addAction(ThemeAssets::symbolIcon(symbol, menu->palette().color(QPalette::Text)), text);
    // The menu is the connection's context object, so the connection and the copies held by the
    // function go away with the menu.
    QObject::connect(action, &QAction::triggered, menu, std::move(run));
    return action;
}

} // namespace

QString AlbumGridBulkContextMenu::caption(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 Album") : QString::number(count) + QStringLiteral(" Albums");
}

// Only appends entries, so a caller that reuses a menu must clear it first or the playlists appear
// twice.
void AlbumGridBulkContextMenu::fillPlaylistMenu(QMenu* menu, const QList<AlbumSummary>& albums,
                                                const AlbumGridBulkPort& port, const QList<Playlist>& playlists)
{
    // A port that cannot add to playlists shows every entry disabled rather than doing nothing.
    const bool canAdd = bool(port.addToPlaylist);
    QAction* create = menu->addAction(QStringLiteral("New Playlist\u2026"));
    // Creating a playlist needs both port functions; adding to an existing one, below, needs
    // addToPlaylist alone.
    create->setEnabled(canAdd && bool(port.createNamedPlaylist));
    QObject::connect(create, &QAction::triggered, menu,
                     [albums, port] { AlbumGridBulkActions::addSelectedToNewPlaylist(albums, port); });
    menu->addSeparator();
    // With no playlists a disabled line takes the place of the list, while the entry above the
    // separator stays usable if the port allows it.
    if (playlists.isEmpty()) {
        menu->addAction(QStringLiteral("No playlists"))->setEnabled(false);
        return;
    }
    for (const Playlist& playlist : playlists) {
        QAction* add = menu->addAction(ThemeAssets::symbolIcon(QStringLiteral("music.note.list"),
                                                               menu->palette().color(QPalette::Link)),
                                       menuText(QStringLiteral("Add to ") + playlist.name));
        add->setEnabled(canAdd);
        QObject::connect(add, &QAction::triggered, menu,
                         [albums, playlist, port] { AlbumGridBulkActions::addSelectedToPlaylist(albums, playlist, port); });
    }
}

// The menu belongs to parent, and nothing here deletes it on closing; popup adds that. An empty
// album list is not refused: the caption reads "0 Albums" and the entries pass the empty list on.
QMenu* AlbumGridBulkContextMenu::build(const QList<AlbumSummary>& albums, const AlbumGridBulkPort& port,
                                       const QList<Playlist>& playlists, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    QAction* header = menu->addAction(caption(albums.size()));
    header->setEnabled(false);
    // The theme's fonts are sized in pixels: a point size read from them would be -1.
    header->setFont(ThemeStyles::font(TextStyle::Caption));
    menu->addSeparator();
    addItem(menu, QStringLiteral("Play Selected"), QStringLiteral("play.fill"), AlbumGridBulkShortcuts::playSelected,
            [albums, port] { AlbumGridBulkActions::playSelected(albums, port); });
    addItem(menu, QStringLiteral("Shuffle Selected"), QStringLiteral("shuffle"), AlbumGridBulkShortcuts::shuffleSelected,
            [albums, port] { AlbumGridBulkActions::shuffleSelected(albums, port); });
    addItem(menu, QStringLiteral("Play Next"), QStringLiteral("text.line.first.and.arrowtriangle.forward"),
            AlbumGridBulkShortcuts::playNext, [albums, port] { AlbumGridBulkActions::playNextSelected(albums, port); });
    addItem(menu, QStringLiteral("Play After"), QStringLiteral("text.line.last.and.arrowtriangle.forward"),
            AlbumGridBulkShortcuts::playAfter, [albums, port] { AlbumGridBulkActions::playAfterSelected(albums, port); });
    menu->addSeparator();
    QMenu* playlistMenu = menu->addMenu(ThemeAssets::symbolIcon(QStringLiteral("music.note.list"),
                                                                menu->palette().color(QPalette::Text)),
                                        QStringLiteral("Add to Playlist"));
    fillPlaylistMenu(playlistMenu, albums, port, playlists);
    // Disabling the submenu's own entry keeps it from opening here. The entries inside are
    // disabled as well because fillPlaylistMenu also serves menus without such a parent entry.
    playlistMenu->setEnabled(bool(port.addToPlaylist));
    menu->addSeparator();
    QAction* remove = addItem(menu, QStringLiteral("Remove Selected\u2026"), QStringLiteral("trash"),
                              AlbumGridBulkShortcuts::removeSelected,
                              [albums, port] { AlbumGridBulkActions::requestRemoveSelected(albums, port); });
    remove->setProperty("kavroDestructive", true);
    return menu;
}

// QMenu::popup returns at once instead of waiting for a choice, so the caller may use the returned
// pointer only until the menu closes.
QMenu* AlbumGridBulkContextMenu::popup(const QList<AlbumSummary>& albums, const AlbumGridBulkPort& port,
                                       const QList<Playlist>& playlists, QWidget* parent, const QPoint& globalPos)
{
    QMenu* menu = build(albums, port, playlists, parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setWindowTitle(QStringLiteral("Albums menu"));
    menu->popup(globalPos);
    return menu;
}

} // namespace kavro
