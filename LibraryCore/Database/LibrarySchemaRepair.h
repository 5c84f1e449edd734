// Restores the track-to-folder link (library_folders and tracks.library_folder_id) in a database
// whose migration records say it exists but whose tables lack it, and the tracks' indexes a bulk
// load killed midway left out. Runs at every open, from the v14 migration, from the database
// recovery and from the support flavour's repair action.
// Stateless; runs on the caller's thread.
#pragma once

#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Database/DatabasePool.h"

namespace kavro::LibrarySchemaRepair {

// Both repairs in one write transaction of the pool's writer; rolled back whole on failure
// (DatabaseError is thrown).
void repairIfNeeded(DatabasePool& writer);

// The repair on a connection inside the caller's transaction: nothing when the column exists;
// otherwise library_folders (with its sort index) when missing, then the column with its index.
void repairTracksLibraryFolderIdColumnIfNeeded(Connection& db);

// Makes, inside the caller's transaction, each index of TrackBulkLoadIndexes the file lacks.
void restoreTrackIndexesOfABulkLoad(Connection& db);

} // namespace kavro::LibrarySchemaRepair
