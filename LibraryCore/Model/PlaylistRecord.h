// One row of playlists. Used by the playlist store. A plain value; any thread.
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

struct PlaylistRecord {
    std::optional<qint64> id; // row id; absent until inserted
    QString name;
    QDateTime createdAt; // UTC
    int sortOrder = 0; // position in the playlist list
    QString kind; // text form of PlaylistKind
    std::optional<QString> rulesJson; // smart-playlist rules JSON
    bool isLive = false; // smart playlist evaluated on each read; stored 1/0

    friend bool operator==(const PlaylistRecord&, const PlaylistRecord&) = default;

    static constexpr QStringView databaseTableName = u"playlists";
    // Column names in field order.
    static const QStringList& databaseColumns();

    // Columns found by name; a missing or NULL column of a required field, or a value of the wrong
    // type, throws DatabaseError and no record is made.
    static PlaylistRecord fromRow(const Statement& row);
    // Every column's stored value, in databaseColumns() order.
    QList<DatabaseValue> databaseValues() const;

    // Writes every column; sets id to the new row id only when the insert succeeded.
    void insert(Connection& db);
    // Writes every column of the row with this record's key; throws DatabaseError when there is none.
    void update(Connection& db) const;
    // True when the row existed; false (nothing run) for a record never inserted.
    bool deleteRow(Connection& db) const;
    static std::optional<PlaylistRecord> fetchOne(Connection& db, qint64 id);
    static QList<PlaylistRecord> fetchAll(Connection& db);
};

} // namespace kavro
