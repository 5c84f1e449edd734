// One row of indexing_failures: a file the folder indexer could not read. Written by the indexer,
// listed by the folder views. A plain value; any thread.
#pragma once

#include <optional>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Database/DatabaseValue.h"
#include "LibraryCore/Database/Statement.h"

namespace kavro {

struct IndexingFailureRecord {
    std::optional<qint64> id; // row id; absent until inserted
    qint64 libraryFolderId = 0; // folder being indexed
    QString path; // file that failed
    QString message; // failure text
    QDateTime occurredAt; // UTC

    friend bool operator==(const IndexingFailureRecord&, const IndexingFailureRecord&) = default;

    static constexpr QStringView databaseTableName = u"indexing_failures";
    // Column names in field order.
    static const QStringList& databaseColumns();

    // Columns found by name; a missing or NULL column of a required field, or a value of the wrong
    // type, throws DatabaseError and no record is made.
    static IndexingFailureRecord fromRow(const Statement& row);
    // Every column's stored value, in databaseColumns() order.
    QList<DatabaseValue> databaseValues() const;

    // Writes every column; sets id to the new row id only when the insert succeeded.
    void insert(Connection& db);
    // Writes every column of the row with this record's key; throws DatabaseError when there is none.
    void update(Connection& db) const;
    // True when the row existed; false (nothing run) for a record never inserted.
    bool deleteRow(Connection& db) const;
    static std::optional<IndexingFailureRecord> fetchOne(Connection& db, qint64 id);
    static QList<IndexingFailureRecord> fetchAll(Connection& db);
};

} // namespace kavro
