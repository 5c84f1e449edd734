// One row of playlist_tracks: one entry of a playlist. Used by the playlist store. A plain value;
// any thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "LibraryCore/Database/Connection.h"
#include "LibraryCore/Database/DatabaseValue.h"
#include "LibraryCore/Database/Statement.h"

namespace kavro {

struct PlaylistTrackRecord {
    std::optional<qint64> id; // row id; absent until inserted
    qint64 playlistId = 0;
    qint64 trackId = 0;
    int position = 0; // place of the entry in the playlist

    friend bool operator==(const PlaylistTrackRecord&, const PlaylistTrackRecord&) = default;

    static constexpr QStringView databaseTableName = u"playlist_tracks";
    // Column names in field order.
    static const QStringList& databaseColumns();

    // Columns found by name; a missing or NULL column of a required field, or a value of the wrong
    // type, throws DatabaseError and no record is made.
    static PlaylistTrackRecord fromRow(const Statement& row);
    // Every column's stored value, in databaseColumns() order.
    QList<DatabaseValue> databaseValues() const;

    // Writes every column; sets id to the new row id only when the insert succeeded.
    void insert(Connection& db);
    // Writes every column of the row with this record's key; throws DatabaseError when there is none.
    void update(Connection& db) const;
    // True when the row existed; false (nothing run) for a record never inserted.
    bool deleteRow(Connection& db) const;
    static std::optional<PlaylistTrackRecord> fetchOne(Connection& db, qint64 id);
    static QList<PlaylistTrackRecord> fetchAll(Connection& db);
};

} // namespace kavro
