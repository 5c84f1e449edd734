// Small conversions the repository's query files share. Pure; any thread.
#pragma once

#include <QString>

#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Model/TrackRecord.h"

namespace kavro::RepositoryRows {

// The track of the row's hot columns, with its canonical tags resolved from the row.
Track trackFromRecord(const TrackRecord& record);
// The folder holding a track file: the path up to its last slash ("/" for a file at the root).
QString releaseFolderOf(const QString& path);

} // namespace kavro::RepositoryRows
