#include "LibraryCore/Database/LibrarySchemaRepair.h"

#include "LibraryCore/Database/MigrationSteps.h"

namespace kavro::LibrarySchemaRepair {

void repairIfNeeded(DatabasePool& writer)
{
    writer.write([](Connection& db) { repairTracksLibraryFolderIdColumnIfNeeded(db); });
}

void repairTracksLibraryFolderIdColumnIfNeeded(Connection& db)
{
    const std::optional<qint64> columns = db.fetchOneInt64(
        QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('tracks')\nWHERE name = 'library_folder_id'"));
    if (columns.value_or(0) == 1)
        return;
    const std::optional<qint64> tables =
        db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM sqlite_master\nWHERE type = 'table' AND name = 'library_folders'"));
    if (tables.value_or(0) != 1) {
        db.execute(MigrationSteps::kCreateLibraryFoldersTable.toString());
        db.execute(MigrationSteps::kCreateLibraryFoldersSortOrderIndex.toString());
    }
    db.execute(MigrationSteps::kAddTracksLibraryFolderIdColumn.toString());
    db.execute(MigrationSteps::kCreateTracksLibraryFolderIdIndex.toString());
}

} // namespace kavro::LibrarySchemaRepair
