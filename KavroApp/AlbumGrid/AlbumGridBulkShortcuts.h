// The keys of the bulk album actions, from the application's shortcut table. The Controls menu owns
// one action per chord (two actions with one chord would be ambiguous); the bulk context menu and the
// selection bar only show the keys.
#pragma once

#include <QString>

#include "KavroApp/Support/KeyboardShortcuts.h"

namespace kavro {

struct AlbumGridBulkShortcuts {
    using Command = KeyboardShortcuts::Command;
    static constexpr Command playSelected = Command::playSelectedAlbums;
    static constexpr Command shuffleSelected = Command::shuffleSelectedAlbums;
    static constexpr Command playNext = Command::playSelectedNext;
    static constexpr Command playAfter = Command::playSelectedAfter;
    static constexpr Command removeSelected = Command::removeSelectedAlbums;

    // The chord as menus show it ("Ctrl+Return").
    static QString text(Command command) { return KeyboardShortcuts::displayText(command); }
};

} // namespace kavro
