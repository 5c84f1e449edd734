// The write side of the tracks table: batch upsert of indexed files, a first scan's bulk load,
// finishing the browse facets of the albums a run touched, index clearing, orphans, ratings and the
// plain counts.
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/BrowseFacetRuleRefresh.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Repository/RepositoryRows.h"

#include <algorithm>
#include <sqlite3.h>
#include <QFileInfo>

#include "LibraryCore/Analysis/TrackAnalysisQueue.h"
#include "LibraryCore/Database/DatabaseChunking.h"
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/TrackBulkLoadIndexes.h"
#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Metadata/LibraryEditsOfTrack.h"
#include "LibraryCore/Repository/TracksSqlGuardsShared.h"
#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Tags/EmbeddedTagPayload.h"

namespace kavro {

namespace {

constexpr qsizetype kPerTitleFacetRefreshLimit = 32;
// A batch's new rows go in one statement (up to 250 rows, as many as the bound values allow): every
// INSERT into tracks opens a statement savepoint (triggers, foreign keys), and each savepoint makes
// the full-text index flush what it holds as a new segment. One row per statement meant one segment
// per row and constant merging.
constexpr qsizetype kInsertRowsPerStatement = 250;
// A bulk load pays from two batches.
constexpr qint64 kBulkLoadMinimumRows = 500;

const QString kTrackByPathSql = QStringLiteral("SELECT * FROM tracks WHERE path = ? LIMIT 1");
const QString kOrphanTracksCondition =
    QStringLiteral("WHERE library_folder_id IS NULL\n   OR library_folder_id NOT IN (SELECT id FROM library_folders)");

std::optional<TrackRecord> trackRecordByPath(Connection& db, const QString& path)
{
    CachedStatement statement = db.cached(kTrackByPathSql);
    statement->bind(1, path);
    if (!statement->step())
        return std::nullopt;
    return TrackRecord::fromRow(*statement);
}

// A file's name may come back in the other Unicode form (copied from a Mac disk, read through some
// shares): the row stored under the other spelling is its row while that spelling names no file.
std::optional<TrackRecord> trackRecordOfFileAt(Connection& db, const QString& path)
{
    if (std::optional<TrackRecord> row = trackRecordByPath(db, path))
        return row;
    if (std::all_of(path.cbegin(), path.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return std::nullopt;
    for (const auto form : {QString::NormalizationForm_C, QString::NormalizationForm_D})
        if (const QString other = path.normalized(form); other != path)
            if (std::optional<TrackRecord> row = trackRecordByPath(db, other); row && !QFileInfo::exists(other))
                return row;
    return std::nullopt;
}

QString insertRowsSql(qsizetype rowCount)
{
    static const QStringList columns = TrackRecord::databaseColumns().mid(1);
    static const QString head = QStringLiteral("INSERT INTO tracks (") + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES ");
    static const QString row = QStringLiteral("(") + QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", "))
        + QStringLiteral(")");
    QString sql;
    sql.reserve(head.size() + rowCount * (row.size() + 2) + 20);
    sql += head;
    for (qsizetype i = 0; i < rowCount; ++i) {
        if (i > 0)
            sql += QStringLiteral(", ");
        sql += row;
    }
    sql += QStringLiteral(" RETURNING id, path");
    return sql;
}

// As many rows as one statement may bind values for, up to kInsertRowsPerStatement.
qsizetype insertRowsPerStatement(Connection& db, qsizetype columnCount)
{
    const int variables = sqlite3_limit(db.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, -1);
    return std::clamp<qsizetype>(variables / std::max<qsizetype>(columnCount, 1), 1, kInsertRowsPerStatement);
}

// The new rows of a batch, with their files' fingerprint keys, and the analysis rows the batch owes.
struct PendingRows {
    QList<TrackRecord> records;
    QList<QString> fingerprints;
    QList<std::pair<qint64, QString>> analysis;
};

// Inserts the new records (none has a stored row), takes their ids from the insert and queues each
// one's analysis row.
void insertNewTracks(Connection& db, PendingRows& pending, QList<qint64>& ids)
{
    const qsizetype columnCount = TrackRecord::databaseColumns().size() - 1;
    const qsizetype perStatement = insertRowsPerStatement(db, columnCount);
    QHash<QString, qint64> idByPath;
    idByPath.reserve(pending.records.size());
    for (qsizetype start = 0; start < pending.records.size(); start += perStatement) {
        const qsizetype count = std::min(perStatement, pending.records.size() - start);
        CachedStatement insert = db.cached(insertRowsSql(count));
        for (qsizetype i = 0; i < count; ++i)
            insert->bindValues(pending.records.at(start + i).databaseValues().mid(1), static_cast<int>(1 + i * columnCount));
        while (insert->step())
            idByPath.insert(insert->text(1), insert->columnInt64(0));
    }
    for (qsizetype i = 0; i < pending.records.size(); ++i) {
        const auto id = idByPath.constFind(pending.records.at(i).path);
        if (id == idByPath.cend())
            throw DatabaseError(SQLITE_INTERNAL, QStringLiteral("inserted track row not found"));
        pending.analysis.append({*id, pending.fingerprints.at(i)});
        ids.append(*id);
    }
    pending.records.clear();
    pending.fingerprints.clear();
}

// Everything the batch holds back, written: the new rows, then the analysis rows.
void flushPendingRows(Connection& db, PendingRows& pending, QList<qint64>& ids)
{
    insertNewTracks(db, pending, ids);
    TrackAnalysisQueue::ensureTrackAnalysisRows(db, pending.analysis);
    pending.analysis.clear();
}

// Almost always empty: then no row of the batch needs its own look-up.
bool owesAnyFileTagWrite(Connection& db)
{
    if (!db.fetchOneInt64(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'metadata_file_write_journal'")))
        return false;
    return db.fetchOneInt64(QStringLiteral("SELECT 1 FROM metadata_file_write_journal LIMIT 1")).has_value();
}

bool owesFileTagWrite(Connection& db, qint64 trackId)
{
    return db.fetchOneInt64(QStringLiteral("SELECT 1 FROM metadata_file_write_journal WHERE track_id = ? LIMIT 1"), trackId)
        .has_value();
}

// A row that a finished run would have given browse keys (an interrupted run leaves them empty):
// its album must be re-faceted even when the row itself stays as it is.
bool awaitsBrowseKeys(const TrackRecord& row)
{
    return !Text::isBlank(row.album) && (!row.browseArtistId || !row.browseAlbumId);
}

// The row's headliner is still to be worked out: none is stored (a row from before the column), or a
// blank one where the row's own tags name an artist. A blank one its tags give is its headliner:
// songs without album and artist all share the one title '', and finishing it again reads them all.
bool headlinerUnworked(const TrackRecord& row)
{
    if (!row.browseAlbumDisplayArtist)
        return true;
    return Text::isBlank(*row.browseAlbumDisplayArtist) && !Text::isBlank(LibraryBrowseAlbumGrouping::browseAlbumGroupingArtist(row));
}

// A re-read of an unchanged file: the merged record says nothing new except its freshly computed
// (unrefined) display artist and its missing browse keys. Rewriting it would drop the row's keys
// and hide it from the joined browse lists until the run is finished, for nothing.
bool sameStoredRow(const TrackRecord& existing, const TrackRecord& merged)
{
    if (headlinerUnworked(existing))
        return false;
    TrackRecord candidate = merged;
    candidate.browseAlbumDisplayArtist = existing.browseAlbumDisplayArtist;
    if (!candidate.browseArtistId && !candidate.browseAlbumId) {
        candidate.browseArtistId = existing.browseArtistId;
        candidate.browseAlbumId = existing.browseAlbumId;
    }
    return candidate == existing;
}

// What a row's album, headliner, release and visibility are worked out from: its place, title,
// artist, tags (album artist, compilation flag), year, folder and origin.
bool sameGrouping(const TrackRecord& existing, const TrackRecord& merged)
{
    return existing.path == merged.path && existing.album == merged.album && existing.artist == merged.artist
        && existing.canonicalTags == merged.canonicalTags && existing.year == merged.year
        && existing.libraryFolderId == merged.libraryFolderId && existing.originTrackId == merged.originTrackId;
}

// A file whose times moved (copied without them, put on a disk that keeps whole seconds, touched)
// but whose tags read as those the row was made from holds nothing new: its row stands, the
// library's edits included. Only a file whose own tags changed is read over.
bool readsAsItsRowWasRead(Connection& db, const TrackRecord& existing, const TrackRecord& reading)
{
    TrackRecord merged = reading;
    LibraryRepository::mergePreserveCanonicalEnvelopeWhenIndexerBlank(existing, merged);
    return LibraryEditsOfTrack::readingUnderliesRow(db, existing, merged);
}

} // namespace

UpsertTracksBatchResult LibraryRepository::upsertTracksBatch(const QList<TrackRecord>& records, bool refreshBrowseFacets,
                                                             bool keepRowsOfUnchangedFiles)
{
    QList<EmbeddedFileFingerprint> files;
    files.reserve(records.size());
    for (const TrackRecord& record : records)
        files.append(EmbeddedFileFingerprint::fromFilePath(record.path));
    return upsertTracksBatch(records, files, refreshBrowseFacets, keepRowsOfUnchangedFiles);
}

UpsertTracksBatchResult LibraryRepository::upsertTracksBatch(const QList<TrackRecord>& records,
                                                             const QList<EmbeddedFileFingerprint>& files,
                                                             bool refreshBrowseFacets, bool keepRowsOfUnchangedFiles,
                                                             bool groupingArtistsGiven)
{
    return upsertTracksBatch(records, files, refreshBrowseFacets, keepRowsOfUnchangedFiles, groupingArtistsGiven, {});
}

LibraryRepository::BatchWithKeysAhead LibraryRepository::upsertTracksBatchWithKeysAhead(
    const QList<TrackRecord>& records, const QList<EmbeddedFileFingerprint>& files, const QSet<QString>& runTitles,
    const QList<qint64>& keylessBefore, bool groupingArtistsGiven)
{
    BatchWithKeysAhead result;
    if (records.isEmpty()) { // no write of rows to join
        if (finalizesInBulk(runTitles))
            result.keysAheadBefore = materializeBrowseKeysAhead(keylessBefore);
        return result;
    }
    result.written = upsertTracksBatch(records, files, false, true, groupingArtistsGiven,
                                       [&](Connection& db, const QSet<QString>& touched, const QList<qint64>& keyless) {
                                           result.keysAheadBefore.reset(); // a retried write starts again
                                           // Without a copy of the run's titles for every batch: a first scan
                                           // of a million files has some 80,000.
                                           if (!finalizesInBulk(runTitles) && !finalizesInBulk(runTitles + touched))
                                               return;
                                           result.keysAheadBefore = materializeBrowseKeysAhead(db, keylessBefore + keyless);
                                       });
    if (result.keysAheadBefore)
        invalidateBrowseForeignKeyCoverageCache();
    return result;
}

UpsertTracksBatchResult LibraryRepository::upsertTracksBatch(const QList<TrackRecord>& records,
                                                             const QList<EmbeddedFileFingerprint>& files,
                                                             bool refreshBrowseFacets, bool keepRowsOfUnchangedFiles,
                                                             bool groupingArtistsGiven, const InTheBatchWrite& alsoInTheWrite)
{
    UpsertTracksBatchResult result;
    if (records.isEmpty())
        return result;
    if (files.size() != records.size())
        throw DatabaseError(SQLITE_MISUSE, QStringLiteral("a fingerprint is needed for every record"));

    bool wroteRow = false;
    QList<qint64> ids;
    ids.reserve(records.size());
    result.touchedAlbumTitles = m_db->dbWriter->write([&](Connection& db) {
        ids.clear(); // a retried write starts again
        QSet<QString> touched;
        const bool journaled = owesAnyFileTagWrite(db);
        PendingRows pending;
        QSet<QString> seenPaths;
        for (qsizetype index = 0; index < records.size(); ++index) {
            const TrackRecord& given = records.at(index);
            TrackRecord record = given;
            const EmbeddedFileFingerprint& file = files.at(index);
            // A path twice in one batch: the second sees the first as its stored row, and its
            // analysis row.
            if (seenPaths.contains(record.path)) {
                flushPendingRows(db, pending, ids);
                seenPaths.clear();
            }
            seenPaths.insert(record.path);
            // The path is a file's identity here; an id handed in could name another file's row.
            record.id.reset();
            const std::optional<TrackRecord> existing = trackRecordOfFileAt(db, record.path);
            // A file found under its other spelling is judged as it was saved, at its stored name.
            EmbeddedFileFingerprint asSaved = file;
            if (existing)
                asSaved.path = existing->path;
            if (existing
                && ((journaled && owesFileTagWrite(db, *existing->id))
                    || (keepRowsOfUnchangedFiles
                        && (TrackAnalysisQueue::fileUnchangedSinceSaved(db, *existing->id, asSaved)
                            || readsAsItsRowWasRead(db, *existing, record))))) {
                // The file says nothing new (or is behind a fix not yet written into it): the row's
                // values stand, corrections made in the library included.
                const std::optional<qint64> folderId = record.libraryFolderId;
                record = *existing;
                record.path = given.path;
                if (folderId)
                    record.libraryFolderId = folderId;
            } else if (existing) {
                // The same bytes' size and time, only the change stamp moved (permissions set again,
                // the folder put back from a copy): the tags are read again, and the library's own
                // edits stay over them.
                const bool stampOnly = keepRowsOfUnchangedFiles && TrackAnalysisQueue::onlyChangeStampMovedSinceSaved(db, *existing->id, asSaved);
                mergePreserveCanonicalEnvelopeWhenIndexerBlank(*existing, record);
                if (stampOnly)
                    if (const MetadataPatchItem kept = LibraryEditsOfTrack::asTheyStand(db, *existing); !kept.materiallyEmpty()) {
                        try {
                            kept.applyTo(record);
                            record.canonicalizeNames();
                        } catch (const std::exception&) {
                            record = *existing; // the edits do not go onto the new reading: the row stays as the user left it
                        }
                    }
                record.id = existing->id;
                record.playCount = existing->playCount;
                record.rating = existing->rating;
                record.lastPlayedAt = existing->lastPlayedAt;
                if (!record.libraryFolderId)
                    record.libraryFolderId = existing->libraryFolderId;
                // The indexer reads no lineage: a rescan of the managed folder must not turn the
                // imported copies back into duplicates of their originals.
                if (!record.originTrackId && !record.importEncodingProfileJson) {
                    record.originTrackId = existing->originTrackId;
                    record.importEncodingProfileJson = existing->importEncodingProfileJson;
                }
            }
            // The reader's answer stands while the row's tags, artist and album are the ones it decided
            // it from: reading the JSON back cost the writer a tenth of its time per row.
            const bool givenGroupingHolds = groupingArtistsGiven && given.browseAlbumDisplayArtist
                                            && record.canonicalTags == given.canonicalTags
                                            && record.artist == given.artist && record.album == given.album;
            record.browseAlbumDisplayArtist = givenGroupingHolds
                                                  ? given.browseAlbumDisplayArtist
                                                  : LibraryBrowseAlbumGrouping::browseAlbumGroupingArtist(record);

            if (!existing) {
                touched.insert(record.album);
                pending.records.append(std::move(record));
                pending.fingerprints.append(TrackAnalysisQueue::fileKey(file));
                wroteRow = true;
                continue;
            }
            // An unchanged row touches no album: re-faceting it would rewrite the same values.
            const bool rewrite = !sameStoredRow(*existing, record);
            // A file retagged in nothing its album is grouped by (a title, a number, a genre) stays
            // in its album under its headliner: its row keeps them, and the title's albums, every row
            // of a title thousands of albums share, are not worked out again.
            const bool regroups = rewrite
                && (awaitsBrowseKeys(*existing) || headlinerUnworked(*existing) || !sameGrouping(*existing, record));
            if (rewrite && !regroups) {
                record.browseAlbumDisplayArtist = existing->browseAlbumDisplayArtist;
                record.browseArtistId = existing->browseArtistId;
                record.browseAlbumId = existing->browseAlbumId;
            }
            if (regroups || awaitsBrowseKeys(*existing)) {
                touched.insert(existing->album);
                touched.insert(record.album);
            }
            if (rewrite) {
                record.update(db);
                wroteRow = true;
            }
            pending.analysis.append({*record.id, TrackAnalysisQueue::fileKey(file)});
            if (regroups || awaitsBrowseKeys(*existing))
                ids.append(*record.id);
        }
        flushPendingRows(db, pending, ids);
        if (refreshBrowseFacets) {
            refreshBrowseAlbumDisplayArtistsForAlbumTitles(db, touched);
            materializeBrowseForeignKeysAfterAlbumTitleRefresh(db, touched);
        }
        if (alsoInTheWrite)
            alsoInTheWrite(db, touched, ids);
        return touched;
    });
    result.savedCount = records.size();
    result.keylessTrackIds = std::move(ids);
    // Rewritten rows have no browse keys until their album is finished: a cached "covered" would
    // hide them from the joined lists.
    if (wroteRow)
        invalidateBrowseForeignKeyCoverageCache();
    return result;
}

void LibraryRepository::finalizeBrowseAlbumFacets(const QSet<QString>& albumTitles, std::optional<BrowseEntityIds> keysAhead)
{
    if (albumTitles.isEmpty())
        return;
    m_db->dbWriter->write([&](Connection& db) {
        if (!keysAhead || !finalizesInBulk(albumTitles))
            return finalizeBrowseAlbumFacets(db, albumTitles);
        // The same headliner rule a small finish takes: how many titles a scan touched never
        // decides which artist an album sits under.
        BrowseFacetRuleRefresh::refreshForAlbumTitles(db, albumTitles);
        backfillEmptyBrowseAlbumDisplayArtistsFast(db);
        refreshVASeriesBrowseHeadliners(db, true);
        refreshAllBrowseAlbumReleases(db);
        materializeBrowseForeignKeysBulkSQLAfterKeysAhead(db);
        deleteUnusedBrowseArtistsAfter(db, keysAhead->lastArtistId);
    });
    invalidateBrowseForeignKeyCoverageCache();
}

void LibraryRepository::finalizeBrowseAlbumFacets(Connection& db, const QSet<QString>& albumTitles)
{
    if (albumTitles.isEmpty())
        return;
    if (!finalizesInBulk(albumTitles)) {
        refreshBrowseAlbumDisplayArtistsForAlbumTitles(db, albumTitles);
        materializeBrowseForeignKeysAfterAlbumTitleRefresh(db, albumTitles);
    } else {
        BrowseFacetRuleRefresh::refreshForAlbumTitles(db, albumTitles);
        backfillEmptyBrowseAlbumDisplayArtistsFast(db);
        refreshVASeriesBrowseHeadliners(db, true);
        refreshAllBrowseAlbumReleases(db);
        materializeBrowseForeignKeysBulkSQL(db);
    }
}

bool LibraryRepository::finalizesInBulk(const QSet<QString>& albumTitles)
{
    return albumTitles.size() >= kPerTitleFacetRefreshLimit;
}

LibraryRepository::BrowseEntityIds LibraryRepository::materializeBrowseKeysAhead(const QList<qint64>& trackIds)
{
    const BrowseEntityIds before = m_db->dbWriter->write([&](Connection& db) { return materializeBrowseKeysAhead(db, trackIds); });
    invalidateBrowseForeignKeyCoverageCache();
    return before;
}

LibraryRepository::BrowseEntityIds LibraryRepository::materializeBrowseKeysAhead(Connection& db, const QList<qint64>& trackIds)
{
    if (!browseForeignKeysTablesExist(db))
        return {};
    const auto last = [&](const char* table) {
        return db.fetchOneInt64(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?"), QString::fromLatin1(table))
            .value_or(0);
    };
    const BrowseEntityIds ids{last("browse_artists"), last("browse_albums")};
    materializeBrowseForeignKeysBulkSQL(db, trackIds);
    return ids;
}

void LibraryRepository::withdrawBrowseKeysAhead(const QList<qint64>& trackIds, BrowseEntityIds before)
{
    m_db->dbWriter->write([&](Connection& db) {
        if (!browseForeignKeysTablesExist(db))
            return;
        DatabaseChunking::forEachChunk(trackIds, [&](const QList<qint64>& chunk) {
            CachedStatement clear = db.cached(QStringLiteral("UPDATE tracks SET browse_artist_id = NULL, browse_album_id = NULL\n"
                                                             "WHERE id IN (")
                                              + DatabaseChunking::placeholders(chunk.size()) + u')');
            clear->bindInt64s(chunk);
            clear->run();
        });
        db.run(QStringLiteral("DELETE FROM browse_albums WHERE id > ?\n"
                              "  AND NOT EXISTS (SELECT 1 FROM tracks WHERE tracks.browse_album_id = browse_albums.id)"),
               before.lastAlbumId);
        db.run(QStringLiteral("DELETE FROM browse_artists WHERE id > ?\n"
                              "  AND NOT EXISTS (SELECT 1 FROM tracks WHERE tracks.browse_artist_id = browse_artists.id)"),
               before.lastArtistId);
    });
    invalidateBrowseForeignKeyCoverageCache();
}

void LibraryRepository::refreshBrowseAlbumDisplayArtistCacheForAllTracks()
{
    m_db->dbWriter->write([](Connection& db) { refreshAllBrowseAlbumDisplayArtists(db); });
}

void LibraryRepository::deleteAllTracksFromLibraryIndex()
{
    m_db->dbWriter->write([](Connection& db) {
        // Which copy came from which file outlives the rows: a re-scan ties them again.
        db.run(QStringLiteral("INSERT OR REPLACE INTO import_lineage_kept (copy_path, source_path, import_encoding_profile_json)\n"
                              "SELECT copy.path, origin.path, copy.import_encoding_profile_json\n"
                              "FROM tracks AS copy JOIN tracks AS origin ON origin.id = copy.origin_track_id"));
        db.run(QStringLiteral("DELETE FROM tracks"));
        if (indexingFailuresTableExists(db))
            db.run(QStringLiteral("DELETE FROM indexing_failures"));
        if (browseForeignKeysTablesExist(db))
            db.run(QStringLiteral("DELETE FROM browse_artists"));
    });
}

int LibraryRepository::restoreKeptImportLineage()
{
    return m_db->dbWriter->write([](Connection& db) -> int {
        if (!db.fetchOneInt64(QStringLiteral("SELECT EXISTS (SELECT 1 FROM import_lineage_kept)")).value_or(0))
            return 0;
        // A copy tied since (a new import) keeps that tie; an origin that has a copy already keeps it
        // (the unique index: OR IGNORE passes over that row).
        const qint64 restored = db.run(QStringLiteral(
            "UPDATE OR IGNORE tracks AS copy\n"
            "SET origin_track_id = origin.id, import_encoding_profile_json = kept.import_encoding_profile_json\n"
            "FROM import_lineage_kept AS kept JOIN tracks AS origin ON origin.path = kept.source_path\n"
            "WHERE copy.path = kept.copy_path AND copy.origin_track_id IS NULL AND copy.id <> origin.id"));
        db.run(QStringLiteral("DELETE FROM import_lineage_kept\n"
                              "WHERE copy_path IN (SELECT path FROM tracks WHERE origin_track_id IS NOT NULL)"));
        return static_cast<int>(restored);
    });
}

void LibraryRepository::deleteTracksOrphanedFromConfiguredFolders()
{
    m_db->dbWriter->write([](Connection& db) {
        if (db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM library_folders")).value_or(0) <= 0)
            return;
        db.run(QStringLiteral("DELETE FROM tracks\n") + kOrphanTracksCondition);
    });
}

QSet<qint64> LibraryRepository::orphanTrackIdsNotInAnyConfiguredFolder() const
{
    return m_db->dbWriter->read([](Connection& db) {
        QSet<qint64> ids;
        if (db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM library_folders")).value_or(0) <= 0)
            return ids;
        db.fetchAll(QStringLiteral("SELECT id FROM tracks\n") + kOrphanTracksCondition,
                    [&](const Statement& row) { ids.insert(row.columnInt64(0)); });
        return ids;
    });
}

void LibraryRepository::updateTrackRating(qint64 id, std::optional<int> rating)
{
    m_db->dbWriter->write([&](Connection& db) { db.run(QStringLiteral("UPDATE tracks SET rating = ? WHERE id = ?"), rating, id); });
}

void LibraryRepository::ensureWritable()
{
    m_db->dbWriter->write([](Connection&) {});
}

qint64 LibraryRepository::trackCount() const
{
    return trackCount(std::nullopt);
}

qint64 LibraryRepository::trackCount(std::optional<qint64> libraryFolderId) const
{
    // Qualified: a bare origin_track_id inside the de-duplication subquery would name the inner row.
    const LibrarySourcePredicate source = librarySourcePredicate(libraryFolderId, QStringLiteral("tracks"));
    return m_db->dbWriter->read([&](Connection& db) {
        CachedStatement statement = db.cached(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE ") + source.sql);
        statement->bindValues(source.arguments);
        return statement->step() ? statement->optionalInt64(0).value_or(0) : 0;
    });
}

qint64 LibraryRepository::tracksTableRowCount() const
{
    return m_db->dbWriter->read(
        [](Connection& db) { return db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM tracks")).value_or(0); });
}

bool LibraryRepository::TrackBulkLoad::pays(qint64 newRows, qint64 storedRows) noexcept
{
    return newRows >= kBulkLoadMinimumRows && newRows * 4 >= storedRows;
}

LibraryRepository::TrackBulkLoad::TrackBulkLoad(LibraryRepository& repository) : m_repository(repository)
{
    m_repository.m_db->dbWriter->write([](Connection& db) { TrackBulkLoadIndexes::drop(db); });
}

LibraryRepository::TrackBulkLoad::~TrackBulkLoad()
{
    if (m_finished)
        return;
    try {
        finish();
    } catch (...) {
    }
}

void LibraryRepository::TrackBulkLoad::finish()
{
    // One index a write: a play counted or a rating meanwhile waits for one pass, not for all.
    const QStringList missing =
        m_repository.m_db->dbWriter->read([](Connection& db) { return TrackBulkLoadIndexes::missing(db); });
    for (const QString& name : missing)
        m_repository.m_db->dbWriter->write([&](Connection& db) { TrackBulkLoadIndexes::create(db, name); });
    m_finished = true;
}

std::pair<qint64, qint64> LibraryRepository::storedRowsForBulkLoad(std::optional<qint64> libraryFolderId) const
{
    return m_db->dbWriter->read([&](Connection& db) {
        const qint64 all = db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM tracks")).value_or(0);
        if (!libraryFolderId)
            return std::pair{all, all};
        return std::pair{db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE library_folder_id = ?"), *libraryFolderId)
                             .value_or(0),
                         all};
    });
}

} // namespace kavro
