// Small schema look-ups for migrations and repairs. Names are bound as values, never spliced into
// SQL. SQLite compares identifiers case-insensitively, and so do these. Same thread as the connection.
#pragma once

#include <QString>

#include "LibraryCore/Database/Connection.h"

namespace kavro::DatabaseSchema {

bool tableExists(Connection& connection, const QString& table);
bool columnExists(Connection& connection, const QString& table, const QString& column);
bool indexExists(Connection& connection, const QString& index);

} // namespace kavro::DatabaseSchema
