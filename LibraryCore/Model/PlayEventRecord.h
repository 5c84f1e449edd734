// One row of play_events: one play of a track. Written by play recording, read by play history and
// smart playlists. A plain value; any thread.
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

struct PlayEventRecord {
    std::optional<qint64> id; // row id; absent until inserted
    qint64 trackId = 0;
    QDateTime startedAt; // UTC
    QDateTime endedAt; // UTC
    bool qualified = false; // whether the play counted; stored 1/0
    QString source; // text form of PlayEventSource
    QDateTime createdAt; // UTC

    friend bool operator==(const PlayEventRecord&, const PlayEventRecord&) = default;

    static constexpr QStringView databaseTableName = u"play_events";
    // Column names in field order.
    static const QStringList& databaseColumns();

    // Columns found by name; a missing or NULL column of a required field, or a value of the wrong
    // type, throws DatabaseError and no record is made.
    static PlayEventRecord fromRow(const Statement& row);
    // Every column's stored value, in databaseColumns() order.
    QList<DatabaseValue> databaseValues() const;

    // Writes every column; sets id to the new row id only when the insert succeeded.
    void insert(Connection& db);
    // Writes every column of the row with this record's key; throws DatabaseError when there is none.
    void update(Connection& db) const;
    // True when the row existed; false (nothing run) for a record never inserted.
    bool deleteRow(Connection& db) const;
    static std::optional<PlayEventRecord> fetchOne(Connection& db, qint64 id);
    static QList<PlayEventRecord> fetchAll(Connection& db);
};

} // namespace kavro
