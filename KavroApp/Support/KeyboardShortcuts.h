// Every chord the application binds, in one table: each command's chord is written as the Mac
// original names it ("Shift + Option + Command + E") and mapped for this desktop, Command to Ctrl,
// Option to Alt, Delete to Backspace. One QAction per chord: the menu bar owns them, the views only
// read the table (to show a chord, or to hand a key to its action). Pure; any thread.
#pragma once

#include <optional>
#include <span>
#include <QKeySequence>
#include <QString>

namespace kavro::KeyboardShortcuts {

enum class Command {
    playPause,
    nextTrack,
    previousTrack,
    seekBackward,
    seekForward,
    toggleShuffle,
    cycleRepeat,
    volumeUp,
    volumeDown,
    mute,
    playSelectedAlbums,
    shuffleSelectedAlbums,
    playSelectedNext,
    playSelectedAfter,
    removeSelectedAlbums,
    visualizer,
    find,
    exportCrashReport,
    settings,
    quit,
};

struct Entry {
    Command command;
    // As the Mac menu writes it: modifiers and key joined with " + ".
    const char16_t* macChord;
    // False: the chord is only shown beside the item; something other than a QAction handles the
    // key (Space: the play/pause filter, so one press never toggles twice).
    bool bindsShortcut = true;
};

std::span<const Entry> table();
const Entry& entry(Command command);

// "Command + Right Arrow" -> Ctrl+Right. Nothing for an unknown modifier or key, or no key.
std::optional<QKeySequence> fromMacChord(QStringView chord);
// The command's chord on this desktop (empty for none).
QKeySequence sequence(Command command);
// The chord an action should own: empty where bindsShortcut is false.
QKeySequence boundSequence(Command command);
// What a menu shows beside the item ("Ctrl+Right", "Space").
QString displayText(Command command);

// Chords the desktop or the X server takes before an application sees them (window switching,
// workspaces, virtual terminals, lock, logout, the window menu, anything with the Super key).
bool isDesktopReserved(const QKeySequence& sequence);

} // namespace kavro::KeyboardShortcuts
