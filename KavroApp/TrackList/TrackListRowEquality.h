// The one rule every track list uses to decide whether a track's row must redraw: the Songs table
// announces changed rows with it, painted rows compare their track with it. Any thread.
#pragma once

#include <QList>

#include "KavroApp/Model/TrackListColumns.h"
#include "LibraryCore/Model/Track.h"

namespace kavro::TrackListRowEquality {

// Whether two versions of a track draw the same in these columns: the same track, and every cell
// the columns show unchanged (the artwork by the inputs of its thumbnail; the heart follows the
// model's favourites, not the track, so it never differs here).
bool tracksShowSame(const Track& a, const Track& b, const QList<TrackListColumnID>& columns);

} // namespace kavro::TrackListRowEquality
