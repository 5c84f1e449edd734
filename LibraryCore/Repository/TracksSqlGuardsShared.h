// Schema guards the track queries ask before touching tables that an old or half-migrated database
// may lack. Runs on the caller's connection and thread, inside the caller's transaction.
#pragma once

#include "LibraryCore/Database/Connection.h"

namespace kavro::TracksSqlGuardsShared {

// True when the library_folders table exists (the browse visibility condition reads it).
bool hasLibraryFoldersTable(Connection& db);

} // namespace kavro::TracksSqlGuardsShared
