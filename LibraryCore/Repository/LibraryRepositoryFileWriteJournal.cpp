// The tag writes fixes still owe their files: read at launch to finish or report them, and
// crossed off one track at a time as its file takes the tags.
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"

#include <QFileInfo>

#include "LibraryCore/Analysis/TrackAnalysisQueue.h"
#include "LibraryCore/Metadata/MetadataPatchAuditCoding.h"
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

void LibraryRepository::fileTagWriteDone(const QString& batchId, qint64 trackId, const std::optional<QString>& priorFingerprint)
{
    const std::optional<QString> now = TrackAnalysisQueue::knownFileFingerprint(fetchTrack(trackId).path);
    m_db->dbWriter->write([&](Connection& db) {
        db.run(QStringLiteral("DELETE FROM metadata_file_write_journal WHERE batch_id = ? AND track_id = ?"), batchId, trackId);
        if (priorFingerprint && now)
            db.run(QStringLiteral("UPDATE track_analysis SET file_fingerprint = ? WHERE track_id = ? AND file_fingerprint = ?"),
                   *now, trackId, *priorFingerprint);
    });
}

} // namespace kavro
