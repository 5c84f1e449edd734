// What the expansion panel's track list may ask of the panel: the same closures whichever list
// draws the rows (the inline list, or the native table). Every member may be empty; a list calls
// only the ones it has. Main thread.
#pragma once

#include <functional>
#include <optional>

#include "KavroApp/TrackList/TrackContextMenu.h"
#include "KavroApp/TrackList/TrackListMenuItem.h"
#include "LibraryCore/Browse/AlbumTrackSlot.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

struct AlbumExpandedPanelTrackCallbacks {
    // Plays the panel's whole resolved queue (one copy per song) from this track; a track no
    // longer in the queue plays nothing.
    std::function<void(const Track&)> playTrack;
    // The playing row's button: pause or resume.
    std::function<void()> togglePlayPause;
    // Flips the track's favourite as the model holds it now.
    std::function<void(qint64 trackId)> toggleFavourite;
    // 1 to 5 stars, or none to clear.
    std::function<void(qint64 trackId, std::optional<int> rating)> rate;
    // Plays this copy of the song from now on (a per-song override of the format preferences).
    std::function<void(const AlbumTrackSlot& slot, qint64 trackId)> selectFormatVariant;
    // Back to the copy the format preferences choose.
    std::function<void(const AlbumTrackSlot& slot)> clearFormatVariantOverride;
    // The row's right-click menu: the one track menu, wired to the panel's model and engine.
    std::function<QList<TrackListMenuItem>(const TrackContextMenu::Inputs& inputs)> rowMenuItems;
};

} // namespace kavro
