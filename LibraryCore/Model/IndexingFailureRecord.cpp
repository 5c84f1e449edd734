/*
 * Maps a row of indexing_failures to a record and back through RecordRow. The row id ties the
 * calls together: a new record has none, insert() fills it in, and update() and deleteRow() then
 * use it to find the row.
 */
#include "LibraryCore/Model/IndexingFailureRecord.h"

#include "LibraryCore/Model/RecordRow.h"

namespace kavro {

namespace {

// The shape takes its columns from databaseColumns(), so a new column is added there, in fromRow()
// and in databaseValues(), not here.
const RecordRow::TableShape& indexingFailureTableShape()
{
    static const RecordRow::TableShape table =
        RecordRow::makeTableShape(IndexingFailureRecord::databaseTableName.toString(), IndexingFailureRecord::databaseColumns());
    return table;
}

} // namespace

const QStringList& IndexingFailureRecord::databaseColumns()
{
    static const QStringList columns{
        QStringLiteral("id"),
        QStringLiteral("library_folder_id"),
        QStringLiteral("path"),
        QStringLiteral("message"),
        QStringLiteral("occurred_at"),
    };
    return columns;
}

IndexingFailureRecord IndexingFailureRecord::fromRow(const Statement& row)
{
    using namespace RecordRow;
    return IndexingFailureRecord{
        .id = optionalInt64(row, "id"),
        .libraryFolderId = int64(row, "library_folder_id"),
        .path = text(row, "path"),
        .message = text(row, "message"),
        .occurredAt = date(row, "occurred_at"),
    };
}

QList<DatabaseValue> IndexingFailureRecord::databaseValues() const
{
    // Same order as databaseColumns(). The id is passed even when absent, so that the later values
    // keep their positions.
    return {
        id,
        libraryFolderId,
        path,
        message,
        RecordRow::dateValue(occurredAt),
    };
}

void IndexingFailureRecord::insert(Connection& db)
{
    // The values are gathered before the assignment, so they carry the id as it was; if the insert
    // throws, the assignment never happens and the record keeps its old id.
    id = RecordRow::insert(db, indexingFailureTableShape(), databaseValues());
}

void IndexingFailureRecord::update(Connection& db) const
{
    RecordRow::update(db, indexingFailureTableShape(), databaseValues());
}

bool IndexingFailureRecord::deleteRow(Connection& db) const
{
    return RecordRow::deleteByKey(db, indexingFailureTableShape(), id);
}

std::optional<IndexingFailureRecord> IndexingFailureRecord::fetchOne(Connection& db, qint64 id)
{
    return RecordRow::fetchOne<IndexingFailureRecord>(db, indexingFailureTableShape(), id);
}

QList<IndexingFailureRecord> IndexingFailureRecord::fetchAll(Connection& db)
{
    return RecordRow::fetchAll<IndexingFailureRecord>(db, indexingFailureTableShape());
}

} // namespace kavro
