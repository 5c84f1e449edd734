// The tag writes fixes still owe their files: read at launch to finish or report them, and
// crossed off one track at a time as its file takes the tags.
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Repository/FileWriteJournalRows.h"

#include <QFileInfo>

#include "LibraryCore/Analysis/TrackAnalysisQueue.h"
#include "LibraryCore/Metadata/MetadataFixPatchFacetFilter.h"
#include "LibraryCore/Metadata/MetadataPatchAuditCoding.h"
#include "LibraryCore/Metadata/MetadataRepairAggregation.h"
#include "LibraryCore/Metadata/PendingFileTagWrite.h"
#include "LibraryCore/Model/RecordRow.h"
#include "LibraryCore/Support/DateText.h"

namespace kavro {

QList<PendingFileTagWrite> LibraryRepository::pendingFileTagWrites() const
{
    return m_db->dbWriter->read([](Connection& db) {
        QList<PendingFileTagWrite> pending;
        db.fetchAll(QStringLiteral("SELECT batch_id, queued_at, patch_json, track_id FROM metadata_file_write_journal\n"
                                   "ORDER BY queued_at, batch_id, track_id"),
                    [&](const Statement& row) {
                        if (row.isNull(3))
                            return;
                        // A time that does not read hides nothing: the write is still owed.
                        QDateTime queuedAt;
                        try {
                            queuedAt = RecordRow::date(row, "queued_at");
                        } catch (const std::exception&) {
                        }
                        PendingFileTagWrite write{row.text(0), queuedAt, {}};
                        // A row that no longer decodes owes nothing we could write; its track still
                        // counts as owed (the tags the fix set), so it is rewritten from the index.
                        try {
                            write.item = MetadataPatchAuditCoding::decodePatchItem(row.text(2));
                        } catch (const std::exception&) {
                            write.item = MetadataPatchItem{};
                        }
                        write.item.trackId = row.columnInt64(3);
                        pending.append(std::move(write));
                    });
        return pending;
    });
}

std::optional<QString> LibraryRepository::tagWritableRoot(const QString& path) const
{
    const std::optional<QString> root = resolvedSecurityScopedRoot(path);
    if (!root)
        return std::nullopt;
    const QString realFile = QFileInfo(path).canonicalFilePath();
    if (realFile.isEmpty())
        return root; // gone: the write fails and says so
    const QString realRoot = QFileInfo(*root).canonicalFilePath();
    if (realRoot.isEmpty() || !(realFile == realRoot || realFile.startsWith(realRoot + u'/')))
        return std::nullopt;
    return root;
}

void FileWriteJournalRows::stripFields(Connection& db, qint64 trackId, const QSet<QString>& keys, std::optional<qint64> beforeRowid)
{
    // A library made before owed writes were kept has no journal: nothing is owed there.
    CachedStatement journal = db.cached(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'metadata_file_write_journal'"));
    if (keys.isEmpty() || !journal->step())
        return;
    journal->reset();
    QList<std::pair<qint64, QString>> rows;
    const auto take = [&](const Statement& row) { rows.append({row.columnInt64(0), row.text(1)}); };
    if (beforeRowid)
        db.fetchAll(QStringLiteral("SELECT rowid, patch_json FROM metadata_file_write_journal WHERE track_id = ? AND rowid < ?"), trackId,
                    *beforeRowid, take);
    else
        db.fetchAll(QStringLiteral("SELECT rowid, patch_json FROM metadata_file_write_journal WHERE track_id = ?"), trackId, take);
    for (const auto& [rowid, json] : std::as_const(rows)) {
        MetadataPatchItem left;
        try {
            left = MetadataFixPatchFacetFilter::stripping(keys, MetadataPatchAuditCoding::decodePatchItem(json));
        } catch (const std::exception&) {
            continue; // a row that does not read is left as it is
        }
        left.trackId = trackId;
        if (left.materiallyEmpty())
            db.run(QStringLiteral("DELETE FROM metadata_file_write_journal WHERE rowid = ?"), rowid);
        else
            db.run(QStringLiteral("UPDATE metadata_file_write_journal SET patch_json = ? WHERE rowid = ?"),
                   MetadataPatchAuditCoding::encodePatchItem(left), rowid);
    }
}

void LibraryRepository::fileTagWriteDone(const QString& batchId, qint64 trackId, const std::optional<QString>& priorFingerprint)
{
    const std::optional<QString> now = TrackAnalysisQueue::knownFileFingerprint(fetchTrack(trackId).path);
    m_db->dbWriter->write([&](Connection& db) {
        // The file now holds this write's fields: an earlier save's write of the same fields, still
        // owed (its folder was away), would put the older value back at the next start. Those
        // fields leave the earlier rows (saved before this one); a row left with nothing goes.
        std::optional<std::pair<qint64, QString>> own;
        db.fetchAll(QStringLiteral("SELECT rowid, patch_json FROM metadata_file_write_journal WHERE batch_id = ? AND track_id = ?"),
                    batchId, trackId, [&](const Statement& row) { own = {row.columnInt64(0), row.text(1)}; });
        QSet<QString> written;
        if (own) {
            try {
                written = MetadataRepairAggregation::touchedFacadeKeys(MetadataPatchAuditCoding::decodePatchItem(own->second));
            } catch (const std::exception&) {
            }
        }
        if (own && !written.isEmpty())
            FileWriteJournalRows::stripFields(db, trackId, written, own->first);
        db.run(QStringLiteral("DELETE FROM metadata_file_write_journal WHERE batch_id = ? AND track_id = ?"), batchId, trackId);
        if (priorFingerprint && now)
            db.run(QStringLiteral("UPDATE track_analysis SET file_fingerprint = ? WHERE track_id = ? AND file_fingerprint = ?"),
                   *now, trackId, *priorFingerprint);
    });
}

} // namespace kavro
