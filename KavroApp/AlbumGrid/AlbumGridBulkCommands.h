// What the Controls menu's five selected-album items run: the bulk action on the albums selected in
// the album grid among those it shows (LibraryModel::albumGridVisibleAlbums). The menu owns the items
// and their chords; it binds each to the function made here. Main thread.
#pragma once

#include <functional>
#include <QList>

#include "KavroApp/Support/KeyboardShortcuts.h"

namespace kavro {

class LibraryModel;
class PlaybackEngine;

struct AlbumGridBulkCommands {
    // The four playback commands; removal waits for its confirmation and stays unbound.
    static const QList<KeyboardShortcuts::Command>& bound();
    // The command's action; empty for any other command.
    static std::function<void()> action(KeyboardShortcuts::Command command, LibraryModel& model, PlaybackEngine& engine);
};

} // namespace kavro
