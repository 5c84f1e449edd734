// The library database's schema history: the 32 migrations, in running order, loaded into a
// Migrator. Stateless; the caller runs the returned migrator on the writer while the database is
// being opened (LibraryDatabase::open, the in-memory diagnostics database, the repair run).
#pragma once

#include <QStringList>

#include "LibraryCore/Database/Migrator.h"

namespace kavro::Migrations {

// Every migration, each under its identifier, with foreign keys checked before its commit.
Migrator make();

// Only the first count migrations (clamped to the list): a database stopped at an older schema.
Migrator makePrefix(qsizetype count);

// The identifiers in running order.
QStringList identifiers();

} // namespace kavro::Migrations
