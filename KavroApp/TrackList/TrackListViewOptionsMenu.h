// The compact track-list options: nested menus for the artwork mode, the sort column and direction
// and the visible columns by group, then "Reset Defaults" and "View Options…". Edits the model's
// one profile; a caller that orders its rows itself passes its own sort, which the sort items then
// read and write instead. Built afresh each time it opens. Main thread.
#pragma once

#include <optional>

#include "KavroApp/TrackList/TrackListMenuItem.h"
#include "KavroApp/Model/TrackListViewOptionsProfile.h"

namespace kavro {

class LibraryModel;

namespace TrackListViewOptionsMenu {

// A caller's own sort; an absent value means the caller's own order ("Recently favourited").
struct LocalSort {
    std::optional<TrackListColumnSort> value;
};

// The columns a track list can sort by, in column order.
QList<TrackListColumnID> sortableColumns();
// "Off", "Small", "Large".
QString artworkModeTitle(TrackListArtworkMode mode);

QString sortMenuTitle(const LibraryModel& model, const LocalSort* localSort = nullptr);
QString artworkMenuTitle(const LibraryModel& model);
// The items; localSort (kept alive by the caller while the menu is open) switches the sort items.
QList<TrackListMenuItem> items(LibraryModel& model, LocalSort* localSort = nullptr);

} // namespace TrackListViewOptionsMenu
} // namespace kavro
