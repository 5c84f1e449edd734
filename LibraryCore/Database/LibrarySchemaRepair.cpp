/*
 * Looks at the schema as it stands and creates only what is absent, so a repeated run finds
 * nothing to do; both steps share one write transaction, the folder link before the indexes.
 */
#include "LibraryCore/Database/LibrarySchemaRepair.h"

#include "LibraryCore/Database/MigrationSteps.h"
#include "LibraryCore/Database/Migrations.h"
#include "LibraryCore/Database/TrackBulkLoadIndexes.h"

namespace kavro::LibrarySchemaRepair {

void repairIfNeeded(DatabasePool& writer)
{
    writer.write([](Connection& db) {
        repairTracksLibraryFolderIdColumnIfNeeded(db);
        // Runs second because SQLite cannot create an index naming library_folder_id, as
        // tracks_played_idx does, while tracks lacks that column.
        restoreTrackIndexesOfABulkLoad(db);
    });
}

void restoreTrackIndexesOfABulkLoad(Connection& db)
{
    // They are the current schema's: a file the migrations have not brought there yet has other columns.
    if (!Migrations::make().hasCompletedMigrations(db))
        return;
    for (const QString& name : TrackBulkLoadIndexes::missing(db))
        TrackBulkLoadIndexes::create(db, name);
}

void repairTracksLibraryFolderIdColumnIfNeeded(Connection& db)
{
    const std::optional<qint64> columns = db.fetchOneInt64(
        QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('tracks')\nWHERE name = 'library_folder_id'"));
    // A count of 0, also given when tracks itself is missing, goes on to the ALTER below, which
    // then fails and throws.
    if (columns.value_or(0) == 1)
        return;
    const std::optional<qint64> tables =
        db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM sqlite_master\nWHERE type = 'table' AND name = 'library_folders'"));
    if (tables.value_or(0) != 1) {
        db.execute(MigrationSteps::kCreateLibraryFoldersTable.toString());
        db.execute(MigrationSteps::kCreateLibraryFoldersSortOrderIndex.toString());
    }
    // Rows already in tracks get NULL here, so they point at no folder yet.
    db.execute(MigrationSteps::kAddTracksLibraryFolderIdColumn.toString());
    db.execute(MigrationSteps::kCreateTracksLibraryFolderIdIndex.toString());
}

} // namespace kavro::LibrarySchemaRepair
