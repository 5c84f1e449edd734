// What the library's own edits of a track named (Edit Track Metadata saved to the library, a fix),
// read from metadata_patch_audit: what a reading of the track's file keeps over the file's tags.
#pragma once

#include "LibraryCore/Metadata/MetadataPatchItem.h"

namespace kavro {

class Connection;
struct TrackRecord;

namespace LibraryEditsOfTrack {

// The fields and canonical facets the edits named, each the value the row holds now. An edit the
// user then undid (Restore library index) names nothing: the row is back to what it was before it.
// Inside the caller's read or write. Throws DatabaseError.
MetadataPatchItem asTheyStand(Connection& db, const TrackRecord& stored);

// True when a fresh reading of the track's file is the reading the row was made from: the edits put
// on it give the row, and each field an edit named reads as it did before the first edit of it
// (where the row was not read again since, its edits kept). The file then holds nothing new,
// whatever its times say (copied without them, a disk that keeps whole seconds, a touch).
// `reading` is the scan's record of the file. Throws DatabaseError.
bool readingUnderliesRow(Connection& db, const TrackRecord& stored, const TrackRecord& reading);

} // namespace LibraryEditsOfTrack
} // namespace kavro
