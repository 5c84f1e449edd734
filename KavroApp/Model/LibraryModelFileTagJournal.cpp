// The tag writes an earlier run's fixes still owe their files (a run killed mid-batch, a file that
// could not be written): finished at launch when writing into files is allowed, the rest named in
// one notice with its Retry. Main thread; the journal read and the writes run on the pools.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/LibraryModelSettingsKeys.h"
#include "KavroApp/Model/RunOnPool.h"

#include <QFileInfo>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>

#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Metadata/MetadataFixPatchFacetFilter.h"
#include "LibraryCore/Metadata/MetadataTypedValues.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Tags/AudioMetadataWriterError.h"
#include "LibraryCore/Model/LibraryFolderReach.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

// Turns the journal of owed tag writes into a notice for the user and, on a retry, into file
// writes. The refresh reads the journal on the library work pool and composes the notice when the
// result lands. The resume reads the journal afresh, starts one write per batch, refreshes the
// embedded snapshots of the tracks that were written, and ends in the same refresh. Both use
// m_pendingFileTagWritesRunning: it turns away a second resume and keeps Retry off while one runs,
// so it has to be cleared before the closing refresh.
QString LibraryModel::pendingFileTagWritesSentence(const QList<PendingFileTagWrite>& pending)
{
    // Batches in the order the journal gives them (oldest first).
    QStringList order;
    // Keeps the time of the batch's first row and a set of track ids, so a track with several rows
    // counts once: rows for tracks 7, 7 and 9 give "2 tracks".
    QHash<QString, QPair<QDateTime, QSet<qint64>>> byBatch;
    for (const PendingFileTagWrite& write : pending) {
        if (!byBatch.contains(write.batchId)) {
            order.append(write.batchId);
            byBatch.insert(write.batchId, {write.queuedAt, {}});
        }
        byBatch[write.batchId].second.insert(write.item.trackId);
    }
    QStringList sentences;
    for (const QString& batch : order) {
        // value() returns a temporary; binding it to a const reference keeps it alive for the loop
        // body.
        const auto& [queuedAt, tracks] = byBatch.value(batch);
        const qsizetype count = tracks.size();
        // A row whose time no longer reads still owes its write; its batch has no date to name.
        const QString when = queuedAt.isValid() ? QStringLiteral("the batch of %1").arg(QLocale().toString(queuedAt.toLocalTime(), QLocale::ShortFormat))
                                                : QStringLiteral("an earlier batch");
        sentences.append(QStringLiteral("Tags of %1 %2 of %3 were not written to their files.")
                             .arg(count)
                             .arg(count == 1 ? QStringLiteral("track") : QStringLiteral("tracks"))
                             .arg(when));
    }
    return sentences.join(u' ');
}

QString LibraryModel::outsideLibrarySentence(const QStringList& paths)
{
    QStringList sentences;
    for (const QString& path : paths)
        sentences.append(QStringLiteral("\u201C%1\u201D lies outside every library folder, so its tags were not written.").arg(path));
    return sentences.join(u' ');
}

QFuture<void> LibraryModel::refreshPendingFileTagWritesNotice()
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo)
        return QtFuture::makeReadyFuture();
    struct Owed {
        QList<PendingFileTagWrite> writes;
        QStringList named; // files no write may reach (outside the library, a folder): named
        // Set when the journal or the folder list cannot be read; a single track that fails to
        // load does not set it.
        std::optional<QString> error;
    };
    return runOnPoolThenLand(m_libraryWorkPool, this, [repo] {
               Owed owed;
               try {
                   owed.writes = repo->pendingFileTagWrites();
                   const QList<LibraryFolderRoot> folders = repo->allLibraryFolders();
                   QSet<qint64> seen;
                   for (const PendingFileTagWrite& write : std::as_const(owed.writes)) {
                       // A track owed by several batches is checked and named once, though each
                       // batch's sentence still counts it.
                       if (seen.contains(write.item.trackId))
                           continue;
                       seen.insert(write.item.trackId);
                       // A lookup that throws skips this track alone; its row stays in the list
                       // and in the counts.
                       try {
                           const QString path = repo->fetchTrack(write.item.trackId).path;
                           // The first matching reason wins, so a path is named at most once.
                           if (const auto away = LibraryFolderReach::unreachableFolderHolding(folders, path))
                               owed.named.append(LibraryFolderReach::cannotBeReached(*away)
                                                 + QStringLiteral(", so the tags of \u201C%1\u201D weren\u2019t written.")
                                                       .arg(QFileInfo(path).fileName()));
                           else if (!repo->tagWritableRoot(path))
                               owed.named.append(outsideLibrarySentence({path}));
                           else if (QFileInfo(path).isDir())
                               owed.named.append(AudioMetadataWriterError::notAFile(path).description());
                       } catch (const std::exception&) {
                       }
                   }
               } catch (const std::exception& error) {
                   owed.error = LibraryErrorDescription::userMessage(error);
               }
               return owed;
           },
        [this](const Owed& read) {
            // A journal that cannot be read is said, never taken for nothing owed.
            if (read.error)
                setLastError(QStringLiteral("Kavro couldn\u2019t read which tag writes are still owed: %1").arg(*read.error));
            const QList<PendingFileTagWrite>& owed = read.writes;
            const bool allowed = m_settings.boolValue(kAllowWritingTagsKey).value_or(false);
            QString notice = pendingFileTagWritesSentence(owed);
            for (const QString& named : read.named)
                notice += u' ' + named;
            if (!owed.isEmpty() && !allowed)
                notice += QStringLiteral(" Allow writing metadata to audio files in Settings to retry.");
            // With no rows the notice is cleared, not set to an empty text. Named files come from
            // the rows, so none is lost here.
            setPendingFileTagWritesNotice(owed.isEmpty() ? std::nullopt : std::optional<QString>(notice));
            // A refresh that lands while a resume is running must not bring Retry back.
            setPendingFileTagWritesRetryable(!owed.isEmpty() && allowed && !m_pendingFileTagWritesRunning);
        });
}

QFuture<void> LibraryModel::resumePendingFileTagWrites()
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    // A call during a running resume gets a finished future, not the running one's.
    if (!repo || m_pendingFileTagWritesRunning)
        return QtFuture::makeReadyFuture();
    // Set before the read leaves the main thread, so a second call made before it lands is already
    // refused.
    m_pendingFileTagWritesRunning = true;
    setPendingFileTagWritesRetryable(false);
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // What is still owed after the writes becomes the notice.
    const auto settle = [this, promise] {
        // Cleared first because the refresh reads it to decide on Retry; left set, Retry would
        // stay off with writes still owed.
        m_pendingFileTagWritesRunning = false;
        landWhenFinished(refreshPendingFileTagWritesNotice(), this, [promise] { promise->finish(); });
    };
    struct Owed {
        QList<PendingFileTagWrite> writes;
        QSet<QString> editorBatches; // the tag editor's saves embed a cover only where its own box asked
    };
    runOnPoolThenLand(m_libraryWorkPool, this, [repo] {
        Owed read;
        try {
            read.writes = repo->pendingFileTagWrites();
            repo->database().dbWriter->read([&](Connection& db) {
                db.fetchAll(QStringLiteral("SELECT DISTINCT j.batch_id FROM metadata_file_write_journal AS j\n"
                                           "JOIN metadata_patch_audit AS a ON a.batch_id = j.batch_id WHERE a.source = ?"),
                            MetadataTypedValues::editorAuditSource.toString(),
                            [&](const Statement& row) { read.editorBatches.insert(row.text(0)); });
            });
        } catch (const std::exception&) {
            // If either query fails, nothing is written: without the editor batches the cover rule
            // is unknown. The landing then settles, and the refresh reads the journal again.
            read.writes.clear();
        }
        return read;
    }, [this, repo, settle](const Owed& read) {
        const QList<PendingFileTagWrite>& owed = read.writes;
        if (owed.isEmpty() || !m_settings.boolValue(kAllowWritingTagsKey).value_or(false)) {
            settle();
            return;
        }
        // One write call per batch, in journal order; the tag pool runs them one after another.
        QHash<QString, QList<MetadataPatchItem>> batches;
        QStringList order;
        for (const PendingFileTagWrite& write : owed) {
            // Tested before operator[] below inserts the batch; the list keeps the order that the
            // hash does not.
            if (!batches.contains(write.batchId))
                order.append(write.batchId);
            batches[write.batchId].append(write.item);
        }
        const QSet<QString> disabled = LibraryMetadataPreferences::loadDisabledRepairFacetKeys(m_settings);
        // Holds the full count before the first write starts, so an early finish cannot end the
        // run: three batches count 2, 1, 0, and the last one goes on.
        auto remaining = std::make_shared<qsizetype>(order.size());
        auto written = std::make_shared<QSet<qint64>>();
        for (const QString& batch : order) {
            QSet<qint64> tracks;
            for (const MetadataPatchItem& item : batches.value(batch))
                tracks.insert(item.trackId);
            landWhenFinished(writePatchesToFilesIfAllowed(batches.value(batch), repo, disabled, batch, read.editorBatches.contains(batch)), this,
                [this, remaining, written, tracks, settle](const EmbeddedWriteOutcome& outcome) {
                    // Tracks 1, 2 and 3 with 2 failed and 3 index-only add just 1. A track that
                    // failed in one batch still counts if another batch wrote it.
                    written->unite(tracks - outcome.failed - outcome.indexOnly);
                    if (--*remaining > 0)
                        return;
                    landWhenFinished(refreshEmbeddedSnapshotsAfterFileWrite(*written), this, settle);
                });
        }
    });
    // Finishes after the closing refresh, not when the journal read lands.
    return promise->future();
}

} // namespace kavro
