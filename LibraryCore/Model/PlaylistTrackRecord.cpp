/*
 * Maps a track's place in a playlist to and from its table row. The column list feeds a cached
 * table shape, which the RecordRow helpers receive on each write, delete and fetch, along with the
 * values or the id where needed.
 */
#include "LibraryCore/Model/PlaylistTrackRecord.h"

#include "LibraryCore/Model/RecordRow.h"

namespace kavro {

namespace {

// Kept in a function-local static, so the column list is turned into a shape only on the first
// call.
const RecordRow::TableShape& playlistTrackTableShape()
{
    static const RecordRow::TableShape table =
        RecordRow::makeTableShape(PlaylistTrackRecord::databaseTableName.toString(), PlaylistTrackRecord::databaseColumns());
    return table;
}

} // namespace

const QStringList& PlaylistTrackRecord::databaseColumns()
{
    static const QStringList columns{
        QStringLiteral("id"),
        QStringLiteral("playlist_id"),
        QStringLiteral("track_id"),
        QStringLiteral("position"),
    };
    return columns;
}

PlaylistTrackRecord PlaylistTrackRecord::fromRow(const Statement& row)
{
    using namespace RecordRow;
    return PlaylistTrackRecord{
        .id = optionalInt64(row, "id"),
        .playlistId = int64(row, "playlist_id"),
        .trackId = int64(row, "track_id"),
        .position = integer(row, "position"),
    };
}

// Same order as databaseColumns(). The ids of playlist and track have the same type, so the
// compiler would not notice if they changed places.
QList<DatabaseValue> PlaylistTrackRecord::databaseValues() const
{
    return {
        id,
        playlistId,
        trackId,
        position,
    };
}

// Changes the record as well as the table: the returned row id goes into id, which deleteRow()
// later uses as the key.
void PlaylistTrackRecord::insert(Connection& db)
{
    id = RecordRow::insert(db, playlistTrackTableShape(), databaseValues());
}

void PlaylistTrackRecord::update(Connection& db) const
{
    RecordRow::update(db, playlistTrackTableShape(), databaseValues());
}

bool PlaylistTrackRecord::deleteRow(Connection& db) const
{
    return RecordRow::deleteByKey(db, playlistTrackTableShape(), id);
}

std::optional<PlaylistTrackRecord> PlaylistTrackRecord::fetchOne(Connection& db, qint64 id)
{
    return RecordRow::fetchOne<PlaylistTrackRecord>(db, playlistTrackTableShape(), id);
}

QList<PlaylistTrackRecord> PlaylistTrackRecord::fetchAll(Connection& db)
{
    return RecordRow::fetchAll<PlaylistTrackRecord>(db, playlistTrackTableShape());
}

} // namespace kavro
