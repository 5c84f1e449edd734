/*
 * Looks the table up in sqlite_master, so a view of that name does not count and no result reads
 * as absent.
 */
#include "LibraryCore/Repository/TracksSqlGuardsShared.h"

namespace kavro::TracksSqlGuardsShared {

bool hasLibraryFoldersTable(Connection& db)
{
    const auto count = db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM sqlite_master\nWHERE type = 'table' AND name = ?"),
                                        QStringLiteral("library_folders"));
    return count.value_or(0) == 1;
}

} // namespace kavro::TracksSqlGuardsShared
