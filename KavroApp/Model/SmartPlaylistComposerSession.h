// The smart playlist composer's whole state while it is open: what saving will do (a new playlist or
// the rules of one being edited), the name, the rules, live or snapshot, and the listening preset a
// preview session came from. A plain value the library model holds; every edit is a changed copy.
// Any thread.
#pragma once

#include <optional>
#include <QString>

#include "LibraryCore/Browse/LibraryNavigation.h"
#include "LibraryCore/Playlists/SmartPlaylistRules.h"

namespace kavro {

struct SmartPlaylistComposerSession {
    // Create a new playlist, or save into the smart playlist with this id.
    struct Mode {
        std::optional<qint64> editingPlaylistId;

        static Mode create() { return {}; }
        static Mode edit(qint64 playlistId) { return {playlistId}; }
        bool isEdit() const noexcept { return editingPlaylistId.has_value(); }
        friend bool operator==(const Mode&, const Mode&) = default;
    };

    Mode mode;
    QString name;
    SmartPlaylistRules rules; // a new session's: version 1, match all, none, by title ascending
    bool isLive = true;
    std::optional<QString> listeningContextPresetId;
    std::optional<QString> presetSubtitle;
    // Where cancelling goes back to; none stays in the section.
    std::optional<LibraryNavigation::Section> returnSection;

    friend bool operator==(const SmartPlaylistComposerSession&, const SmartPlaylistComposerSession&) = default;

};

} // namespace kavro
