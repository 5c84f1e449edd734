// The opened library database as the library services hold it: its connection pool (one writer,
// concurrent readers; one serial connection in memory). Created once per open library and shared
// by the repository and the other services for as long as the library is open; the connections
// close when the last holder lets go. Immutable; any thread.
#pragma once

#include <memory>
#include <utility>
#include <QString>

#include "LibraryCore/Database/DatabasePool.h"

namespace kavro {

struct LibraryDatabase {
    // The database holds the pairing secrets of companion devices: the file, its journal files and
    // every copy made of it are readable by the owner only.
    static constexpr unsigned kDatabaseFileMode = 0600;

    explicit LibraryDatabase(std::shared_ptr<DatabasePool> pool) : dbWriter(std::move(pool)) {}

    // Opens (creating when missing) the database file, runs the pending migrations and the schema
    // repair. The folder must exist. A database from a newer build is refused untouched
    // (Migrator::refuseNewerDatabase). Any failure is thrown unchanged (DatabaseError, or what a
    // migration step threw) and no connection stays open. Blocks the calling thread.
    static std::shared_ptr<LibraryDatabase> open(const QString& databasePath);

    // A fresh private in-memory database with the full schema and no rows.
    static std::shared_ptr<LibraryDatabase> openInMemoryForDiagnostics();

    // library.sqlite in the flavour folder; creates the flavour folder, Artwork and
    // Kavro Library/Music on the way. Throws StorageError.
    static QString databaseURLInApplicationSupport();

    // Copies a database file (the main file only, e.g. a backup before a reset) to a new file with
    // kDatabaseFileMode. False when the copy fails or the destination exists; a partial copy is removed.
    static bool copyFileOwnerOnly(const QString& sourcePath, const QString& destinationPath);

    const std::shared_ptr<DatabasePool> dbWriter;
};

} // namespace kavro
