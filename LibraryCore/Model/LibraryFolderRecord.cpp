/*
 * Maps a row of library_folders, bookmark bytes included, to a record and back through RecordRow.
 * Columns are matched by name when reading and by position when writing, so a change to the fields
 * has to reach databaseColumns(), fromRow() and databaseValues() together.
 */
#include "LibraryCore/Model/LibraryFolderRecord.h"

#include "LibraryCore/Model/RecordRow.h"

namespace kavro {

namespace {

const RecordRow::TableShape& libraryFolderTableShape()
{
    static const RecordRow::TableShape table =
        RecordRow::makeTableShape(LibraryFolderRecord::databaseTableName.toString(), LibraryFolderRecord::databaseColumns());
    return table;
}

} // namespace

const QStringList& LibraryFolderRecord::databaseColumns()
{
    // The order is binding for databaseValues(): "sort_order" stands before "is_visible", and both
    // hold small numbers, so an exchange on one side could go unnoticed.
    static const QStringList columns{
        QStringLiteral("id"),
        QStringLiteral("path_prefix"),
        QStringLiteral("bookmark_data"),
        QStringLiteral("label"),
        QStringLiteral("sort_order"),
        QStringLiteral("is_visible"),
    };
    return columns;
}

LibraryFolderRecord LibraryFolderRecord::fromRow(const Statement& row)
{
    using namespace RecordRow;
    // Only the id may be absent here; the other columns are read with the required readers, so an
    // empty label must be stored as empty text, not NULL.
    return LibraryFolderRecord{
        .id = optionalInt64(row, "id"),
        .pathPrefix = text(row, "path_prefix"),
        .bookmarkData = bytes(row, "bookmark_data"),
        .label = text(row, "label"),
        .sortOrder = integer(row, "sort_order"),
        .isVisible = boolean(row, "is_visible"),
    };
}

QList<DatabaseValue> LibraryFolderRecord::databaseValues() const
{
    return {
        id,
        pathPrefix,
        bookmarkData,
        label,
        sortOrder,
        isVisible,
    };
}

void LibraryFolderRecord::insert(Connection& db)
{
    // Changes the record itself, which is why insert() is not const; the returned row id is what
    // later update() and deleteRow() calls go by.
    id = RecordRow::insert(db, libraryFolderTableShape(), databaseValues());
}

void LibraryFolderRecord::update(Connection& db) const
{
    RecordRow::update(db, libraryFolderTableShape(), databaseValues());
}

bool LibraryFolderRecord::deleteRow(Connection& db) const
{
    return RecordRow::deleteByKey(db, libraryFolderTableShape(), id);
}

std::optional<LibraryFolderRecord> LibraryFolderRecord::fetchOne(Connection& db, qint64 id)
{
    return RecordRow::fetchOne<LibraryFolderRecord>(db, libraryFolderTableShape(), id);
}

QList<LibraryFolderRecord> LibraryFolderRecord::fetchAll(Connection& db)
{
    return RecordRow::fetchAll<LibraryFolderRecord>(db, libraryFolderTableShape());
}

} // namespace kavro
