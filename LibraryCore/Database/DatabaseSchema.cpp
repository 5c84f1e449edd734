/*
 * Answers each schema question by counting matching catalogue rows, so a missing object gives
 * false.
 */
#include "LibraryCore/Database/DatabaseSchema.h"

namespace kavro::DatabaseSchema {

bool tableExists(Connection& connection, const QString& table)
{
    // sqlite_master covers the main database only: temporary and attached tables are not found,
    // nor are views, whose type differs.
    return connection
               .fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"), table)
               .value_or(0)
        > 0;
}

bool columnExists(Connection& connection, const QString& table, const QString& column)
{
    return connection
               .fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE"), table, column)
               .value_or(0)
        > 0;
}

bool indexExists(Connection& connection, const QString& index)
{
    // Index names are unique within a database, so no table is needed.
    return connection
               .fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ? COLLATE NOCASE"), index)
               .value_or(0)
        > 0;
}

} // namespace kavro::DatabaseSchema
