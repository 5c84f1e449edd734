/*
 * Carries audit rows between the struct and the metadata_patch_audit table. Writing goes through
 * databaseValues and the cached table shape, where values pair with columns by position; reading
 * goes through fromRow, which looks columns up by name. The two JSON texts pass through untouched
 * and are parsed only when decodedAppliedPatch is called.
 */
#include "LibraryCore/Metadata/MetadataPatchAuditRecord.h"

#include "LibraryCore/Metadata/MetadataPatchAuditCoding.h"
#include "LibraryCore/Model/RecordRow.h"

namespace kavro {

namespace {

const RecordRow::TableShape& metadataPatchAuditTableShape()
{
    // Built on the first call and then shared; C++ makes the initialisation of a local static
    // thread-safe, so concurrent first inserts still build one shape.
    static const RecordRow::TableShape table = RecordRow::makeTableShape(
        MetadataPatchAuditRecord::databaseTableName.toString(), MetadataPatchAuditRecord::databaseColumns());
    return table;
}

} // namespace

const QStringList& MetadataPatchAuditRecord::databaseColumns()
{
    static const QStringList columns{
        QStringLiteral("id"),
        QStringLiteral("batch_id"),
        QStringLiteral("applied_at"),
        QStringLiteral("source"),
        QStringLiteral("track_id"),
        QStringLiteral("prior_track_json"),
        QStringLiteral("applied_patch_json"),
        QStringLiteral("requested_embedded_file_write"),
    };
    return columns;
}

MetadataPatchAuditRecord MetadataPatchAuditRecord::fromRow(const Statement& row)
{
    using namespace RecordRow;
    return MetadataPatchAuditRecord{
        .id = optionalInt64(row, "id"),
        .batchId = text(row, "batch_id"),
        .appliedAt = date(row, "applied_at"),
        .source = text(row, "source"),
        .trackId = int64(row, "track_id"),
        .priorTrackJson = text(row, "prior_track_json"),
        .appliedPatchJson = text(row, "applied_patch_json"),
        .requestedEmbeddedFileWrite = boolean(row, "requested_embedded_file_write"),
    };
}

QList<DatabaseValue> MetadataPatchAuditRecord::databaseValues() const
{
    // The values carry no names, so their order must follow databaseColumns exactly: swapping
    // source and batchId here would store each in the other's column.
    return {
        id,
        batchId,
        RecordRow::dateValue(appliedAt),
        source,
        trackId,
        priorTrackJson,
        appliedPatchJson,
        requestedEmbeddedFileWrite,
    };
}

void MetadataPatchAuditRecord::insert(Connection& db)
{
    id = RecordRow::insert(db, metadataPatchAuditTableShape(), databaseValues());
}

QList<MetadataPatchAuditRecord> MetadataPatchAuditRecord::fetchAll(Connection& db)
{
    QList<MetadataPatchAuditRecord> records;
    // SELECT * does not depend on the column order in the table, because fromRow asks for names. A
    // row that fails to convert throws, and the records gathered so far are lost.
    db.fetchAll(QStringLiteral("SELECT * FROM metadata_patch_audit ORDER BY id"),
                [&](const Statement& row) { records.append(fromRow(row)); });
    return records;
}

MetadataPatchItem MetadataPatchAuditRecord::decodedAppliedPatch() const
{
    return MetadataPatchAuditCoding::decodePatchItem(appliedPatchJson);
}

} // namespace kavro
