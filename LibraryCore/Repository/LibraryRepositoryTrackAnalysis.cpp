// The track_analysis rows as the background analysis queue and its stored results: re-queueing,
// the worker's jobs, its results and failures, the counts the views show and the snapshots they read.
#include "LibraryCore/Repository/LibraryRepository.h"

#include <QJsonArray>
#include <QJsonDocument>

#include "LibraryCore/Analysis/TrackAnalysisQueue.h"
#include "LibraryCore/Repository/TrackAnalysisCompletionCounts.h"
#include "LibraryCore/Model/TrackAnalysisRecord.h"
#include "LibraryCore/Tags/EmbeddedTagPayload.h"

namespace kavro {

namespace {

// Keeps at most one track_analysis row per track and moves it between pending, complete and
// failed. The requeue methods make rows pending, fetchPendingTrackAnalysisJobs hands them to the
// worker, and saveCompletedTrackAnalysis or markTrackAnalysisFailed records the outcome. Job lists
// and counts use the whole-library predicate, so a track hidden by it is neither handed out nor
// counted, while two of the requeue methods can be narrowed to a folder. Every method that checks
// a row and then writes it does both inside one write callback.
const QString kPending = QStringLiteral("pending");

QString fingerprintOf(const QString& path) { return TrackAnalysisQueue::fileKey(path); }

// Collects all tracks before returning, so the select is finished when the callers' loops start to
// write. The predicate must be built for the name tracks, under which the table is read here.
QList<std::pair<qint64, QString>> selectTracks(Connection& db, const LibraryRepository::LibrarySourcePredicate& visible)
{
    CachedStatement statement = db.cached(QStringLiteral("SELECT tracks.id, tracks.path FROM tracks WHERE ") + visible.sql);
    statement->bindValues(visible.arguments);
    QList<std::pair<qint64, QString>> tracks;
    while (statement->step())
        tracks.append({statement->columnInt64(0), statement->text(1)});
    return tracks;
}

qint64 countOf(Connection& db, const QString& sql, const QList<DatabaseValue>& arguments)
{
    CachedStatement statement = db.cached(sql);
    statement->bindValues(arguments);
    // A missing row and a null both count as 0.
    return statement->step() ? statement->optionalInt64(0).value_or(0) : qint64(0);
}

} // namespace

// A track is incomplete when it has no analysis row at all as well as when its row is pending or
// failed.
qint64 LibraryRepository::trackAnalysisIncompleteCount() const
{
    const LibrarySourcePredicate visible = librarySourcePredicate(std::nullopt, QStringLiteral("tracks"));
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM tracks\nWHERE ") + visible.sql
        + QStringLiteral("\n  AND NOT EXISTS (SELECT 1 FROM track_analysis AS ta\n"
                         "    WHERE ta.track_id = tracks.id AND ta.status = 'complete')");
    return m_db->dbWriter->read([&](Connection& db) { return countOf(db, sql, visible.arguments); });
}

// Counts rows, not tracks, so a visible track without a row falls under no status. With 10 visible
// tracks, 6 complete, 2 pending, 1 failed and 1 without a row, the pending and failed counts add
// up to 3 while trackAnalysisIncompleteCount gives 4.
qint64 LibraryRepository::trackAnalysisCount(TrackAnalysisStatus status) const
{
    LibrarySourcePredicate visible = librarySourcePredicate(std::nullopt, QStringLiteral("tracks"));
    const QString sql = QStringLiteral("SELECT COUNT(*) FROM track_analysis AS ta\n"
                                       "JOIN tracks ON tracks.id = ta.track_id\n"
                                       "WHERE ta.status = ? AND ")
        + visible.sql;
    // The ? for the status stands before those of the predicate, so its value has to go to the
    // front.
    visible.arguments.prepend(DatabaseValue(toText(status)));
    return m_db->dbWriter->read([&](Connection& db) { return countOf(db, sql, visible.arguments); });
}

TrackAnalysisCompletion TrackAnalysisCompletionCounts::read(const LibraryRepository& repository)
{
    // A drain recounts every quarter second: at 100,000 tracks the counts took about half as much
    // CPU as the analysis itself, most of it in two passes over the tracks where one does.
    // A track has at most one row (track_id is its key): the visible tracks less the complete ones
    // are the incomplete ones.
    const LibraryRepository::LibrarySourcePredicate visible =
        LibraryRepository::librarySourcePredicate(std::nullopt, QStringLiteral("tracks"));
    // EXISTS yields 0 or 1, so the sum is the number of complete tracks. SUM over no rows is null,
    // which COALESCE turns into 0. For 10 visible tracks with 6 complete the row reads 10 and 6,
    // and the result is 6 complete and 4 incomplete.
    const QString sql = QStringLiteral("SELECT COUNT(*), COALESCE(SUM(EXISTS (SELECT 1 FROM track_analysis AS ta\n"
                                       "    WHERE ta.track_id = tracks.id AND ta.status = 'complete')), 0)\n"
                                       "FROM tracks\nWHERE ")
        + visible.sql;
    return repository.database().dbWriter->read([&](Connection& db) {
        CachedStatement statement = db.cached(sql);
        statement->bindValues(visible.arguments);
        TrackAnalysisCompletion counts;
        if (statement->step()) {
            const qint64 visibleTracks = statement->optionalInt64(0).value_or(0);
            counts.complete = statement->optionalInt64(1).value_or(0);
            counts.incomplete = visibleTracks - counts.complete;
        }
        return counts;
    });
}

// Applies to every failed row, whether or not its track is visible. Only the status and the reason
// change; measured values from an earlier success stay.
qint64 LibraryRepository::requeueFailedTrackAnalysis()
{
    return m_db->dbWriter->write([](Connection& db) {
        return db.run(QStringLiteral("UPDATE track_analysis SET status = 'pending', failure_reason = NULL WHERE status = 'failed'"));
    });
}

// Covers pending and failed tracks and those without a row. The result is the number of incomplete
// tracks found, including rows that were already pending, not the number of rows changed.
qint64 LibraryRepository::requeueIncompleteTrackAnalysis(std::optional<qint64> libraryFolderId)
{
    const LibrarySourcePredicate visible = librarySourcePredicate(libraryFolderId, QStringLiteral("tracks"));
    return m_db->dbWriter->write([&](Connection& db) {
        qint64 count = 0;
        for (const auto& [trackId, path] : selectTracks(db, visible)) {
            const std::optional<TrackAnalysisRecord> row = TrackAnalysisRecord::fetchOne(db, trackId);
            if (row && row->status == u"complete")
                continue; // left alone, even when stale
            TrackAnalysisQueue::ensureTrackAnalysisRow(db, trackId, path);
            // Read again because ensureTrackAnalysisRow may have touched the row since the first
            // fetch. A row that is already pending is not written a second time.
            std::optional<TrackAnalysisRecord> ensured = TrackAnalysisRecord::fetchOne(db, trackId);
            if (ensured && ensured->status != kPending) {
                ensured->status = kPending;
                ensured->failureReason.reset();
                ensured->update(db);
            }
            ++count;
        }
        return count;
    });
}

// Unlike requeueIncompleteTrackAnalysis this also takes complete tracks and discards their
// measured values, so those are gone until the worker has run again.
qint64 LibraryRepository::requeueAllTrackAnalysis(std::optional<qint64> libraryFolderId)
{
    const LibrarySourcePredicate visible = librarySourcePredicate(libraryFolderId, QStringLiteral("tracks"));
    return m_db->dbWriter->write([&](Connection& db) {
        qint64 count = 0;
        for (const auto& [trackId, path] : selectTracks(db, visible)) {
            // The UPDATE below can only change a row that exists, so the row is ensured first.
            TrackAnalysisQueue::ensureTrackAnalysisRow(db, trackId, path);
            // Clearing the results along with the status keeps a pending row from showing old
            // values. The file fingerprint is not among the columns set here.
            db.run(QStringLiteral("UPDATE track_analysis SET status = ?, failure_reason = NULL, bpm_analyzed = NULL,\n"
                                  "  bpm_confidence = NULL, energy = NULL, valence = NULL, loudness_lufs = NULL,\n"
                                  "  musical_key = NULL, analysis_vibes_json = NULL, analysis_mood = NULL,\n"
                                  "  analyzed_at = NULL, analysis_version = ?\n"
                                  "WHERE track_id = ?"),
                   kPending, TrackAnalysisPipeline::analysisVersion, trackId);
            ++count;
        }
        return count;
    });
}

QList<TrackAnalysisJob> LibraryRepository::fetchPendingTrackAnalysisJobs(int limit) const
{
    return fetchPendingTrackAnalysisJobs(limit, std::nullopt);
}

// Pages by track id: with 3, 8 and 9 pending and a limit of 2, the first call gives 3 and 8, and a
// call with afterTrackId 8 gives 9. Fetching does not change the status, so a call without
// afterTrackId returns the same jobs until their outcome is stored.
QList<TrackAnalysisJob> LibraryRepository::fetchPendingTrackAnalysisJobs(int limit, std::optional<qint64> afterTrackId) const
{
    LibrarySourcePredicate visible = librarySourcePredicate(std::nullopt, QStringLiteral("tracks"));
    QString sql = QStringLiteral("SELECT tracks.id, tracks.path, tracks.genre FROM track_analysis\n"
                                 "JOIN tracks ON tracks.id = track_analysis.track_id\n"
                                 "WHERE track_analysis.status = 'pending' AND ")
        + visible.sql;
    if (afterTrackId) {
        sql += QStringLiteral(" AND track_analysis.track_id > ?");
        visible.arguments.append(DatabaseValue(*afterTrackId));
    }
    sql += QStringLiteral("\nORDER BY track_analysis.track_id ASC LIMIT ?");
    // Arguments are appended in the order in which the text grew: predicate, track id, limit.
    // SQLite takes a negative limit as no limit.
    visible.arguments.append(DatabaseValue(qint64(limit)));
    return m_db->dbWriter->read([&](Connection& db) {
        CachedStatement statement = db.cached(sql);
        statement->bindValues(visible.arguments);
        QList<TrackAnalysisJob> jobs;
        while (statement->step())
            jobs.append({statement->columnInt64(0), statement->text(1), statement->optionalText(2)});
        return jobs;
    });
}

void LibraryRepository::saveCompletedTrackAnalysis(qint64 trackId, const QString& path, const TrackAnalysisFeatures& features)
{
    QJsonArray vibes;
    for (AnalysisVibe vibe : features.analysisVibes)
        vibes.append(toText(vibe));
    // Starts from a fresh record, not from the stored row, so a field not set here, such as
    // failureReason, has its default value and not the one from an earlier attempt.
    TrackAnalysisRecord row;
    row.trackId = trackId;
    row.bpmAnalyzed = features.bpmAnalyzed;
    row.bpmConfidence = features.bpmConfidence;
    row.energy = features.energy;
    row.valence = features.valence;
    row.loudnessLufs = features.loudnessLUFS;
    row.musicalKey = features.musicalKey;
    row.analysisVibesJson = QString::fromUtf8(QJsonDocument(vibes).toJson(QJsonDocument::Compact));
    row.analysisMood = toText(features.analysisMood);
    row.fileFingerprint = fingerprintOf(path); // before the writer is held
    row.analyzedAt = QDateTime::currentDateTimeUtc();
    row.analysisVersion = TrackAnalysisPipeline::analysisVersion;
    row.status = QStringLiteral("complete");
    m_db->dbWriter->write([&](Connection& db) {
        // The fetch only tells whether a row exists; its contents are not used. A track that was
        // never queued gets its row here.
        if (TrackAnalysisRecord::fetchOne(db, trackId))
            row.update(db);
        else
            row.insert(db);
    });
}

// Changes the stored row in place, where saveCompletedTrackAnalysis builds a new record. A track
// without a row gets one that holds only the failure, the fingerprint and the current version.
void LibraryRepository::markTrackAnalysisFailed(qint64 trackId, const QString& path, const QString& reason)
{
    const QString fingerprint = fingerprintOf(path);
    m_db->dbWriter->write([&](Connection& db) {
        std::optional<TrackAnalysisRecord> row = TrackAnalysisRecord::fetchOne(db, trackId);
        if (!row) {
            TrackAnalysisRecord fresh;
            fresh.trackId = trackId;
            fresh.fileFingerprint = fingerprint;
            fresh.analysisVersion = TrackAnalysisPipeline::analysisVersion;
            fresh.status = QStringLiteral("failed");
            fresh.failureReason = reason;
            fresh.insert(db);
            return;
        }
        // The measured facets, the time and the version of the last success stay.
        row->status = QStringLiteral("failed");
        row->failureReason = reason;
        // The fingerprint is replaced although the measured values stay, so it belongs to the file
        // at the time of this failure and not of the last success.
        row->fileFingerprint = fingerprint;
        row->update(db);
    });
}

// Ids without an analysis row are absent from the result, so a caller has to check for the key.
// Repeated ids do no harm, since the hash holds one snapshot per track.
QHash<qint64, TrackAnalysisSnapshot> LibraryRepository::fetchTrackAnalysisSnapshots(const QList<qint64>& trackIds) const
{
    QHash<qint64, TrackAnalysisSnapshot> snapshots;
    if (trackIds.isEmpty())
        return snapshots;
    // Chunks stay well under SQLite's limit on bound parameters.
    constexpr qsizetype kChunk = 400;
    m_db->dbWriter->read([&](Connection& db) {
        // For 900 ids the chunks hold 400, 400 and 100; mid() stops at the end of the list by
        // itself.
        for (qsizetype from = 0; from < trackIds.size(); from += kChunk) {
            const QList<qint64> chunk = trackIds.mid(from, kChunk);
            QStringList marks;
            QList<DatabaseValue> arguments;
            for (qint64 id : chunk) {
                marks << QStringLiteral("?");
                arguments.append(DatabaseValue(id));
            }
            // There is one ? for each id in the chunk, so marks and arguments must grow together.
            // The text changes with the chunk's size, and the statement is prepared for this chunk
            // alone rather than taken from db.cached.
            Statement statement = db.prepare(QStringLiteral("SELECT * FROM track_analysis WHERE track_id IN (")
                                             + marks.join(QStringLiteral(", ")) + QStringLiteral(")"));
            statement.bindValues(arguments);
            while (statement.step()) {
                const TrackAnalysisRecord row = TrackAnalysisRecord::fromRow(statement);
                snapshots.insert(row.trackId, TrackAnalysisSnapshot::fromRecord(row));
            }
        }
    });
    return snapshots;
}

} // namespace kavro
