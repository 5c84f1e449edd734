/*
 * Maps a playlist to and from its table row through the RecordRow helpers. Each write pairs
 * databaseValues() with a shape cached from databaseColumns(), so a new field has to be added at
 * the same place in both lists and also read in fromRow().
 */
#include "LibraryCore/Model/PlaylistRecord.h"

#include "LibraryCore/Model/RecordRow.h"

namespace kavro {

namespace {

// The shape is made once, on first use, and later calls return the same object.
const RecordRow::TableShape& playlistTableShape()
{
    static const RecordRow::TableShape table =
        RecordRow::makeTableShape(PlaylistRecord::databaseTableName.toString(), PlaylistRecord::databaseColumns());
    return table;
}

} // namespace

const QStringList& PlaylistRecord::databaseColumns()
{
    static const QStringList columns{
        QStringLiteral("id"),
        QStringLiteral("name"),
        QStringLiteral("created_at"),
        QStringLiteral("sort_order"),
        QStringLiteral("kind"),
        QStringLiteral("rules_json"),
        QStringLiteral("is_live"),
    };
    return columns;
}

// Two fields may be absent, id and rulesJson, and are read with the optional readers. Columns are
// named here, so this method doesn't depend on the order of databaseColumns().
PlaylistRecord PlaylistRecord::fromRow(const Statement& row)
{
    using namespace RecordRow;
    return PlaylistRecord{
        .id = optionalInt64(row, "id"),
        .name = text(row, "name"),
        .createdAt = date(row, "created_at"),
        .sortOrder = integer(row, "sort_order"),
        .kind = text(row, "kind"),
        .rulesJson = optionalText(row, "rules_json"),
        .isLive = boolean(row, "is_live"),
    };
}

// Must follow databaseColumns() entry for entry: name and kind are both text, so swapping them
// would compile and store each in the other's column.
QList<DatabaseValue> PlaylistRecord::databaseValues() const
{
    return {
        id,
        name,
        RecordRow::dateValue(createdAt),
        sortOrder,
        kind,
        rulesJson,
        isLive,
    };
}

void PlaylistRecord::insert(Connection& db)
{
    id = RecordRow::insert(db, playlistTableShape(), databaseValues());
}

void PlaylistRecord::update(Connection& db) const
{
    RecordRow::update(db, playlistTableShape(), databaseValues());
}

bool PlaylistRecord::deleteRow(Connection& db) const
{
    return RecordRow::deleteByKey(db, playlistTableShape(), id);
}

std::optional<PlaylistRecord> PlaylistRecord::fetchOne(Connection& db, qint64 id)
{
    return RecordRow::fetchOne<PlaylistRecord>(db, playlistTableShape(), id);
}

QList<PlaylistRecord> PlaylistRecord::fetchAll(Connection& db)
{
    return RecordRow::fetchAll<PlaylistRecord>(db, playlistTableShape());
}

} // namespace kavro
