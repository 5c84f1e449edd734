// The menu of one playlist (its card, its sidebar row, its page's actions): "Rename Playlist" when the
// host gives a rename callback (the host shows its own rename dialog), then "Delete Playlist", which
// deletes at once, with no confirmation. Main thread.
#pragma once

#include <functional>
#include <QList>

#include "KavroApp/TrackList/TrackListMenuItem.h"
#include "LibraryCore/Playlists/Playlist.h"

namespace kavro {

class LibraryModel;

namespace PlaylistContextMenu {
QList<TrackListMenuItem> items(LibraryModel& model, const Playlist& playlist, std::function<void()> onRename = {});
} // namespace PlaylistContextMenu

} // namespace kavro
