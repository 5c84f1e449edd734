/*
 * Maps a row of embedded_metadata_snapshots to a record and back, leaving the database work to
 * RecordRow. Writing hands over the table shape with a plain list of values, so databaseValues()
 * must follow the order of databaseColumns(), while fromRow() reads by name and does not depend on
 * it.
 */
#include "LibraryCore/Model/EmbeddedMetadataSnapshotRecord.h"

#include "LibraryCore/Model/RecordRow.h"

namespace kavro {

namespace {

const RecordRow::TableShape& embeddedMetadataSnapshotTableShape()
{
    // Built on the first call and shared from then on; C++ makes the initialisation of a local
    // static run once, even with several threads.
    static const RecordRow::TableShape table =
        RecordRow::makeTableShape(EmbeddedMetadataSnapshotRecord::databaseTableName.toString(), EmbeddedMetadataSnapshotRecord::databaseColumns());
    return table;
}

} // namespace

const QStringList& EmbeddedMetadataSnapshotRecord::databaseColumns()
{
    static const QStringList columns{
        QStringLiteral("track_id"),
        QStringLiteral("captured_at"),
        QStringLiteral("file_fingerprint"),
        QStringLiteral("payload_json"),
        QStringLiteral("payload_format_version"),
    };
    return columns;
}

EmbeddedMetadataSnapshotRecord EmbeddedMetadataSnapshotRecord::fromRow(const Statement& row)
{
    using namespace RecordRow;
    return EmbeddedMetadataSnapshotRecord{
        .trackId = int64(row, "track_id"),
        .capturedAt = date(row, "captured_at"),
        .fileFingerprint = text(row, "file_fingerprint"),
        .payloadJson = text(row, "payload_json"),
        .payloadFormatVersion = integer(row, "payload_format_version"),
    };
}

QList<DatabaseValue> EmbeddedMetadataSnapshotRecord::databaseValues() const
{
    // Values carry no column names: swapping fileFingerprint and payloadJson here alone would
    // store each text under the other's column, with no type mismatch to reveal it.
    return {
        trackId,
        RecordRow::dateValue(capturedAt),
        fileFingerprint,
        payloadJson,
        payloadFormatVersion,
    };
}

void EmbeddedMetadataSnapshotRecord::insert(Connection& db) const
{
    // The result is not used, unlike in records with a generated row id: trackId is the key and is
    // already set by the caller.
    RecordRow::insert(db, embeddedMetadataSnapshotTableShape(), databaseValues());
}

void EmbeddedMetadataSnapshotRecord::update(Connection& db) const
{
    RecordRow::update(db, embeddedMetadataSnapshotTableShape(), databaseValues());
}

bool EmbeddedMetadataSnapshotRecord::deleteRow(Connection& db) const
{
    return RecordRow::deleteByKey(db, embeddedMetadataSnapshotTableShape(), trackId);
}

std::optional<EmbeddedMetadataSnapshotRecord> EmbeddedMetadataSnapshotRecord::fetchOne(Connection& db, qint64 trackId)
{
    return RecordRow::fetchOne<EmbeddedMetadataSnapshotRecord>(db, embeddedMetadataSnapshotTableShape(), trackId);
}

QList<EmbeddedMetadataSnapshotRecord> EmbeddedMetadataSnapshotRecord::fetchAll(Connection& db)
{
    return RecordRow::fetchAll<EmbeddedMetadataSnapshotRecord>(db, embeddedMetadataSnapshotTableShape());
}

} // namespace kavro
