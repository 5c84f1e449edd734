// The plain text of every track-table column for one track: what the cells draw and what the
// lists compare to tell whether a row shows the same. Main thread (the shared date formatter).
#pragma once

#include <QString>

#include "KavroApp/Model/TrackListColumns.h"

namespace kavro {

struct Track;

namespace TrackListColumns {

// The cell text of a column for a track. isFavourite is the caller's live favourite state. The
// analysis columns show the placeholder until analysis snapshots reach the rows.
QString trackListValue(const Track& track, TrackListColumnID column, bool isFavourite);

} // namespace TrackListColumns

} // namespace kavro
