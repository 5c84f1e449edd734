// Reverting one metadata apply batch in the library index: each track's metadata written back
// from the snapshot its audit row took before the batch, recorded as a revert batch.
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Repository/RepositoryRows.h"

#include <QDateTime>

#include "LibraryCore/Metadata/MetadataAuditLog.h"
#include "LibraryCore/Metadata/MetadataPatchApplyAuditContext.h"
#include "LibraryCore/Metadata/MetadataPatchAuditBatchSummary.h"
#include "LibraryCore/Metadata/MetadataPatchAuditCoding.h"
#include "LibraryCore/Metadata/MetadataPatchAuditRecord.h"
#include "LibraryCore/Metadata/MetadataPatchRevert.h"

namespace kavro {

namespace {

// The nine columns the apply recomputes take the snapshot's values (absent ones NULL); plays,
// ratings, paths, folders, browse keys and lineage keep what they hold now, since changes made
// after the batch to those leave no audit row.
void restoreMetadataColumns(TrackRecord& current, const TrackRecord& snapshot)
{
    current.title = snapshot.title;
    current.artist = snapshot.artist;
    current.album = snapshot.album;
    current.trackNumber = snapshot.trackNumber;
    current.discNumber = snapshot.discNumber;
    current.year = snapshot.year;
    current.genre = snapshot.genre;
    current.composer = snapshot.composer;
    current.canonicalTags = snapshot.canonicalTags;
}

} // namespace

MetadataPatchRevertResult LibraryRepository::revertMetadataPatchBatch(const QString& batchId)
{
    const QString revertSource = MetadataPatchAuditSourceFormatting::revertSource(batchId);
    const QString revertBatchId = MetadataPatchApplyAuditContext::newBatch(revertSource).batchId;
    const QDateTime revertedAt = QDateTime::currentDateTimeUtc();
    MetadataPatchRevertResult result{.originalBatchId = batchId, .revertBatchId = revertBatchId};
    QSet<QString> touchedAlbums;

    m_db->dbWriter->write([&](Connection& db) {
        result.restoredTrackCount = result.skippedConflictTrackCount = result.skippedMissingTrackCount = 0;
        touchedAlbums.clear();
        if (db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM metadata_patch_audit WHERE source = ?"), revertSource).value_or(0) > 0)
            throw MetadataPatchRevertError(MetadataPatchRevertError::Kind::batchAlreadyRestored, batchId);

        QList<MetadataPatchAuditRecord> rows;
        db.fetchAll(QStringLiteral("SELECT * FROM metadata_patch_audit WHERE batch_id = ? AND source NOT LIKE ? ORDER BY id"),
                    batchId, QStringLiteral("revert:%"),
                    [&](const Statement& row) { rows.append(MetadataPatchAuditRecord::fromRow(row)); });
        if (rows.isEmpty())
            throw MetadataPatchRevertError(MetadataPatchRevertError::Kind::batchNotFound, batchId);

        for (const MetadataPatchAuditRecord& row : std::as_const(rows)) {
            // Any later row of the track from another batch (a later apply, or another batch's
            // revert) wins, whatever its time says: rows of one millisecond, or written after the
            // clock stepped back, are still later by id.
            const qint64 laterRows = db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM metadata_patch_audit "
                                                                     "WHERE track_id = ? AND id > ? AND batch_id <> ?"),
                                                      row.trackId, row.id.value_or(0), batchId)
                                         .value_or(0);
            if (laterRows > 0) {
                ++result.skippedConflictTrackCount;
                continue;
            }
            std::optional<TrackRecord> current = TrackRecord::fetchOne(db, row.trackId);
            if (!current) {
                ++result.skippedMissingTrackCount;
                continue;
            }
            const QString priorTrackJson = MetadataPatchAuditCoding::encodePriorTrack(*current);
            const TrackRecord snapshot = MetadataPatchAuditCoding::decodePriorTrack(row.priorTrackJson);
            const TrackRecord before = *current;
            restoreMetadataColumns(*current, snapshot);
            current->update(db);
            if (RepositoryRows::browseAlbumInputsDiffer(before, *current)) {
                touchedAlbums.insert(before.album);
                touchedAlbums.insert(current->album);
            }

            MetadataPatchAuditRecord revertRow{
                .batchId = revertBatchId,
                .appliedAt = revertedAt,
                .source = revertSource,
                .trackId = row.trackId,
                .priorTrackJson = priorTrackJson,
                .appliedPatchJson = row.appliedPatchJson,
                .requestedEmbeddedFileWrite = false,
            };
            revertRow.insert(db);
            // The files are left as they are: a write the batch still owed a file (its folder away
            // then) is dropped, or the next start would put the restored-away change into it.
            db.run(QStringLiteral("DELETE FROM metadata_file_write_journal WHERE batch_id = ? AND track_id = ?"), batchId, row.trackId);
            ++result.restoredTrackCount;
        }
        if (result.restoredTrackCount == 0)
            throw MetadataPatchRevertError(MetadataPatchRevertError::Kind::nothingToRestore, batchId);
        // As the apply does: only the albums whose headliner inputs the revert moved, before and after.
        refreshBrowseAlbumDisplayArtistsForAlbumTitles(db, touchedAlbums);
        materializeBrowseForeignKeysAfterAlbumTitleRefresh(db, touchedAlbums);
    });
    if (!touchedAlbums.isEmpty())
        invalidateBrowseForeignKeyCoverageCache();
    MetadataAuditLog::metadataPatchBatchReverted(batchId, revertBatchId, result.restoredTrackCount,
                                                 result.skippedConflictTrackCount, result.skippedMissingTrackCount);
    return result;
}

} // namespace kavro
