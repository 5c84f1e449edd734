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

} // namespace LibraryEditsOfTrack
} // namespace kavro
