// The plain text of every track-table column for one track: what the cells draw and what the
// lists compare to tell whether a row shows the same. Main thread (the shared date formatter).
#pragma once

#include <QString>

#include "KavroApp/Model/TrackListColumns.h"

namespace kavro {

struct Track;
struct TrackAnalysisSnapshot;

namespace TrackListColumns {

// The cell text of a column for a track. isFavourite is the caller's live favourite state. The
// analysis columns show the placeholder here; with the track's snapshot they show its texts.
QString trackListValue(const Track& track, TrackListColumnID column, bool isFavourite);
// The tempo or mood column's text from the track's analysis ("…" pending, "128", "Party"); the
// placeholder until the snapshot is read.
QString trackAnalysisValue(const TrackAnalysisSnapshot* analysis, TrackListColumnID column);

} // namespace TrackListColumns

} // namespace kavro
