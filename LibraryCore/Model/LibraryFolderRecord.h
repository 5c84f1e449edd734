// One row of library_folders: a folder the user added to the library. Kept by the library folder
// store; read by the indexer and the browse queries. A plain value; any thread.
#pragma once

#include <optional>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Database/DatabaseValue.h"
#include "LibraryCore/Database/Statement.h"

namespace kavro {

struct LibraryFolderRecord {
    std::optional<qint64> id; // row id; absent until inserted
    QString pathPrefix; // the folder's path
    QByteArray bookmarkData; // access token of the folder
    QString label; // name shown to the user
    int sortOrder = 0; // position in the folder list
    bool isVisible = false; // whether the folder's tracks are shown; stored 1/0

    friend bool operator==(const LibraryFolderRecord&, const LibraryFolderRecord&) = default;

    static constexpr QStringView databaseTableName = u"library_folders";
    // Column names in field order.
    static const QStringList& databaseColumns();

    // Columns found by name; a missing or NULL column of a required field, or a value of the wrong
    // type, throws DatabaseError and no record is made.
    static LibraryFolderRecord fromRow(const Statement& row);
    // Every column's stored value, in databaseColumns() order.
    QList<DatabaseValue> databaseValues() const;

    // Writes every column; sets id to the new row id only when the insert succeeded.
    void insert(Connection& db);
    // Writes every column of the row with this record's key; throws DatabaseError when there is none.
    void update(Connection& db) const;
    // True when the row existed; false (nothing run) for a record never inserted.
    bool deleteRow(Connection& db) const;
    static std::optional<LibraryFolderRecord> fetchOne(Connection& db, qint64 id);
    static QList<LibraryFolderRecord> fetchAll(Connection& db);
};

} // namespace kavro
