/*
 * Maps a play event to and from its table row and leaves the database work to the RecordRow
 * helpers. databaseColumns() and databaseValues() are parallel lists; the writes pass the values
 * together with a table shape built from the columns, and the fetches and the delete use that same
 * shape.
 */
#include "LibraryCore/Model/PlayEventRecord.h"

#include "LibraryCore/Model/RecordRow.h"

namespace kavro {

namespace {

// Built on the first call and kept for the life of the program; C++ makes that first
// initialisation thread-safe.
const RecordRow::TableShape& playEventTableShape()
{
    static const RecordRow::TableShape table =
        RecordRow::makeTableShape(PlayEventRecord::databaseTableName.toString(), PlayEventRecord::databaseColumns());
    return table;
}

} // namespace

const QStringList& PlayEventRecord::databaseColumns()
{
    static const QStringList columns{
        QStringLiteral("id"),
        QStringLiteral("track_id"),
        QStringLiteral("started_at"),
        QStringLiteral("ended_at"),
        QStringLiteral("qualified"),
        QStringLiteral("source"),
        QStringLiteral("created_at"),
    };
    return columns;
}

// Only id may be absent. The initialisers have to stay in the order in which the fields are
// declared, as C++ requires.
PlayEventRecord PlayEventRecord::fromRow(const Statement& row)
{
    using namespace RecordRow;
    return PlayEventRecord{
        .id = optionalInt64(row, "id"),
        .trackId = int64(row, "track_id"),
        .startedAt = date(row, "started_at"),
        .endedAt = date(row, "ended_at"),
        .qualified = boolean(row, "qualified"),
        .source = text(row, "source"),
        .createdAt = date(row, "created_at"),
    };
}

// Position ties a value to its column: trackId is second because "track_id" is second in
// databaseColumns(). Swapping startedAt and endedAt here would still compile and would store each
// time under the other's column.
QList<DatabaseValue> PlayEventRecord::databaseValues() const
{
    return {
        id,
        trackId,
        RecordRow::dateValue(startedAt),
        RecordRow::dateValue(endedAt),
        qualified,
        source,
        RecordRow::dateValue(createdAt),
    };
}

void PlayEventRecord::insert(Connection& db)
{
    id = RecordRow::insert(db, playEventTableShape(), databaseValues());
}

void PlayEventRecord::update(Connection& db) const
{
    RecordRow::update(db, playEventTableShape(), databaseValues());
}

bool PlayEventRecord::deleteRow(Connection& db) const
{
    return RecordRow::deleteByKey(db, playEventTableShape(), id);
}

std::optional<PlayEventRecord> PlayEventRecord::fetchOne(Connection& db, qint64 id)
{
    return RecordRow::fetchOne<PlayEventRecord>(db, playEventTableShape(), id);
}

QList<PlayEventRecord> PlayEventRecord::fetchAll(Connection& db)
{
    return RecordRow::fetchAll<PlayEventRecord>(db, playEventTableShape());
}

} // namespace kavro
