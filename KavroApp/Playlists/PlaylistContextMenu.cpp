/*
 * Builds a playlist's menu entries as a list whose commands carry their own callbacks, with the
 * rename entry left out when no callback is given.
 */
#include "KavroApp/Playlists/PlaylistContextMenu.h"

#include "KavroApp/Model/LibraryModel.h"

#include <QPointer>

namespace kavro {

QList<TrackListMenuItem> PlaylistContextMenu::items(LibraryModel& model, const Playlist& playlist, std::function<void()> onRename)
{
    QList<TrackListMenuItem> list;
    if (onRename)
        list << TrackListMenuItem::command(QStringLiteral("Rename Playlist"), QStringLiteral("pencil"), std::move(onRename));
    // The entry may be triggered after the model is gone; the guarded pointer then turns deletion
    // into nothing.
    QPointer<LibraryModel> alive(&model);
    TrackListMenuItem remove = TrackListMenuItem::command(QStringLiteral("Delete Playlist"), QStringLiteral("trash"), [alive, playlist] {
        if (alive)
            alive->deletePlaylist(playlist);
    });
    remove.destructive = true;
    list << remove;
    return list;
}

} // namespace kavro
