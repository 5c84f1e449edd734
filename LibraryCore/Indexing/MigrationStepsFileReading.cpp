// The data steps that read files again: they repeat the indexer's reading of a file, so they stand
// on the indexer's floor rather than with the steps that only rewrite rows.
#include "LibraryCore/Database/MigrationSteps.h"
#include "LibraryCore/Indexing/EarlierFolderReadings.h"

#include <cerrno>
#include <sys/stat.h>
#include <QFile>
#include <QHash>
#include <QSet>

#include "LibraryCore/Analysis/TrackAnalysisQueue.h"
#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Indexing/IndexedTrackRecord.h"
#include "LibraryCore/Indexing/LibraryFileContainment.h"
#include "LibraryCore/Metadata/LibraryEditsOfTrack.h"
#include "LibraryCore/Metadata/MetadataPatchItem.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/PathInference/PathInferenceMerge.h"
#include "LibraryCore/PathInference/PathInferenceVariousArtists.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/TracksSqlGuardsShared.h"
#include "LibraryCore/Tags/AudioMetadataReader.h"

namespace kavro {

namespace {

struct Candidate {
    qint64 id;
    QString path;
    QString root;
};

QHash<qint64, QString> folderRoots(Connection& db)
{
    QHash<qint64, QString> folders;
    db.fetchAll(QStringLiteral("SELECT id, path_prefix FROM library_folders WHERE path_prefix IS NOT NULL"),
                [&](const Statement& row) { folders.insert(row.columnInt64(0), row.text(1)); });
    return folders;
}

// The songs below a folder `test` names (their path below their library folder), among those
// holding the compilation flag: every song an earlier build read under a Various Artists folder
// holds the flag it wrote.
template <typename PathTest>
QList<Candidate> flaggedSongsWhere(Connection& db, const PathTest& test)
{
    const QHash<qint64, QString> folders = folderRoots(db);
    QList<Candidate> candidates;
    db.fetchAll(QStringLiteral("SELECT id, path, library_folder_id FROM tracks\n"
                               "WHERE library_folder_id IS NOT NULL AND canonical_tags GLOB '*\"is_compilation\"*'"),
                [&](const Statement& row) {
                    const QString root = folders.value(row.columnInt64(2));
                    const QString path = row.text(1);
                    if (!root.isEmpty() && test(PathMetadataInference::pathBelowLibraryRoot(path, root)))
                        candidates.append({row.columnInt64(0), path, root});
                });
    return candidates;
}

// Reads each song's file again as a scan does today, keeps what the library's edits named, and
// groups the titles it touched again. Returns the songs it did not read: a file out of reach (a
// folder missing or not located on this computer), or an edit still owed to the file.
QList<qint64> readAgain(Connection& db, const QList<Candidate>& candidates, const std::function<bool()>& stopped = {})
{
    QList<qint64> unread;
    if (candidates.isEmpty())
        return unread;
    // A song whose library edit still waits to be written into its file keeps its row until then.
    QSet<qint64> owed;
    db.fetchAll(QStringLiteral("SELECT DISTINCT track_id FROM metadata_file_write_journal"),
                [&](const Statement& row) { owed.insert(row.columnInt64(0)); });
    const QStringList roots = LibraryFileContainment::libraryFolderRoots(db);
    QSet<QString> titles;
    for (const Candidate& candidate : candidates) {
        if (stopped && stopped())
            throw EarlierFolderReadings::ReadingStopped();
        if (owed.contains(candidate.id)) {
            unread.append(candidate.id);
            continue;
        }
        const std::optional<TrackRecord> stored = TrackRecord::fetchOne(db, candidate.id);
        if (!stored)
            continue;
        // Only a file the scanner would list under one of the user's folders is read.
        std::optional<TrackRecord> fresh;
        if (LibraryFileContainment::servableFile(candidate.path, roots)) {
            try {
                fresh = IndexedTrackRecord::fromMergedPathInferenceRead(
                    candidate.path, stored->libraryFolderId,
                    AudioMetadataReader::readMergedWithPathInference(candidate.path, candidate.root), candidate.root);
            } catch (...) {
                fresh.reset();
            }
        }
        if (!fresh) {
            unread.append(candidate.id);
            continue;
        }
        fresh->id = stored->id;
        fresh->playCount = stored->playCount;
        fresh->rating = stored->rating;
        fresh->lastPlayedAt = stored->lastPlayedAt;
        fresh->originTrackId = stored->originTrackId;
        fresh->importEncodingProfileJson = stored->importEncodingProfileJson;
        fresh->browseArtistId = stored->browseArtistId;
        fresh->browseAlbumId = stored->browseAlbumId;
        const MetadataPatchItem kept = LibraryEditsOfTrack::asTheyStand(db, *stored);
        try {
            if (!kept.materiallyEmpty())
                kept.applyTo(*fresh);
        } catch (const std::exception&) {
            continue; // the edits do not go onto the new reading: the row stays as the user left it
        }
        fresh->browseAlbumDisplayArtist = LibraryBrowseAlbumGrouping::browseAlbumGroupingArtist(*fresh);
        fresh->canonicalizeNames();
        titles.insert(stored->album);
        titles.insert(fresh->album);
        fresh->update(db);
        // The row is the file's reading now: the folder's next scan takes the file for unchanged and
        // keeps the library's edits, those made while the song waited included.
        TrackAnalysisQueue::ensureTrackAnalysisRow(db, *fresh->id, candidate.path);
    }
    if (!titles.isEmpty()) {
        LibraryRepository::refreshBrowseAlbumDisplayArtistsForAlbumTitles(db, titles);
        LibraryRepository::materializeBrowseForeignKeysAfterAlbumTitleRefresh(db, titles);
    }
    return unread;
}

// The songs not read whose file is gone from a folder within reach: no reading will come for them,
// so they are owed none. Should the file come back a scan reads it: its stored key goes, unless the
// library's edits hold the row (as for a song the first reading could not reach).
QList<qint64> goneFromFoldersInReach(Connection& db, const QList<Candidate>& candidates, const QList<qint64>& unread)
{
    QList<qint64> gone;
    if (unread.isEmpty())
        return gone;
    const QSet<qint64> notRead(unread.cbegin(), unread.cend());
    const QStringList roots = LibraryFileContainment::libraryFolderRoots(db);
    for (const Candidate& candidate : candidates) {
        if (!notRead.contains(candidate.id))
            continue;
        const QStringList root = LibraryFileContainment::resolvedRoots({candidate.root});
        struct stat info {};
        if (root.isEmpty() || !roots.contains(root.first()) || ::lstat(QFile::encodeName(candidate.path).constData(), &info) == 0
            || errno != ENOENT)
            continue;
        gone.append(candidate.id);
        db.run(QStringLiteral("UPDATE track_analysis SET file_fingerprint = '' WHERE track_id = ?\n"
                              "  AND NOT EXISTS (SELECT 1 FROM metadata_patch_audit WHERE track_id = ?)"),
               candidate.id, candidate.id);
    }
    return gone;
}

bool hasOwedTable(Connection& db)
{
    return db.fetchOneInt64(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'tracks_owed_a_reading'"))
               .value_or(0)
        == 1;
}

} // namespace

namespace MigrationSteps {

void v64SongsOfFoldersOnceTakenAsVariousArtistsReadAgain(Connection& db)
{
    // An earlier build took "Various Artists (Band)", "Various Artists & Friends" or "VA_Hits" for a
    // Various Artists folder and stored album artist "Various Artists" and the compilation flag for
    // every song below it: with the files unchanged no scan reads them again, so the band's songs
    // stayed under the compilation's tile and were deleted with it.
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db) || !LibraryRepository::browseForeignKeysTablesExist(db))
        return;
    const QList<qint64> unread = readAgain(db, flaggedSongsWhere(db, [](const QString& below) {
        return PathMetadataInference::readAsVariousArtistsOnlyByAnEarlierFolderRule(below);
    }));
    // A file out of reach now is read by the folder's next scan: its stored stamp no longer matches.
    // Not where a library edit would then be lost.
    for (const qint64 id : unread) {
        db.run(QStringLiteral("UPDATE track_analysis SET file_fingerprint = '' WHERE track_id = ?\n"
                              "  AND NOT EXISTS (SELECT 1 FROM metadata_patch_audit WHERE track_id = ?)"),
               id, id);
    }
}

void v65SongsOfFoldersOnceReadOtherwiseOwedAReading(Connection& db)
{
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS tracks_owed_a_reading (\n"
                              "    track_id INTEGER PRIMARY KEY NOT NULL REFERENCES tracks(id) ON DELETE CASCADE\n"
                              ")"));
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db) || !LibraryRepository::browseForeignKeysTablesExist(db))
        return;
    // Also a band folder inside a real Various Artists folder ("VA - Series/Various Artists (Band)/…"),
    // which the earlier build took for the Various Artists folder itself and read its album from.
    const QList<Candidate> candidates = flaggedSongsWhere(db, [](const QString& below) {
        return PathMetadataInference::readOtherwiseByAnEarlierFolderRule(below);
    });
    const QList<qint64> unread = readAgain(db, candidates);
    const QList<qint64> gone = goneFromFoldersInReach(db, candidates, unread);
    for (const qint64 id : unread)
        if (!gone.contains(id))
            db.run(QStringLiteral("INSERT OR IGNORE INTO tracks_owed_a_reading (track_id) VALUES (?)"), id);
}

} // namespace MigrationSteps

namespace EarlierFolderReadings {

int oweAReadingWhereEarlierRulesRead(Connection& db)
{
    if (!hasOwedTable(db) || !TracksSqlGuardsShared::hasLibraryFoldersTable(db))
        return 0;
    QList<Candidate> songs = flaggedSongsWhere(db, [](const QString& below) {
        return PathMetadataInference::readAsVariousArtistsOnlyByAnEarlierFolderRule(below)
            || PathMetadataInference::readOtherwiseByAnEarlierFolderRule(below);
    });
    for (const Candidate& song : std::as_const(songs))
        db.run(QStringLiteral("INSERT OR IGNORE INTO tracks_owed_a_reading (track_id) VALUES (?)"), song.id);
    return int(songs.size());
}

bool anyOwed(Connection& db)
{
    return hasOwedTable(db) && db.fetchOneInt64(QStringLiteral("SELECT 1 FROM tracks_owed_a_reading LIMIT 1")).has_value();
}

int readAgainWhereOwed(Connection& db, const std::function<bool()>& stopped)
{
    if (!hasOwedTable(db))
        return 0;
    QList<Candidate> owed;
    db.fetchAll(QStringLiteral("SELECT t.id, t.path, f.path_prefix FROM tracks_owed_a_reading AS o\n"
                               "JOIN tracks AS t ON t.id = o.track_id JOIN library_folders AS f ON f.id = t.library_folder_id\n"
                               "WHERE f.path_prefix IS NOT NULL"),
                [&](const Statement& row) { owed.append({row.columnInt64(0), row.text(1), row.text(2)}); });
    if (owed.isEmpty())
        return 0;
    QList<qint64> unread = readAgain(db, owed, stopped);
    for (const qint64 id : goneFromFoldersInReach(db, owed, unread))
        unread.removeOne(id);
    const QSet<qint64> still(unread.cbegin(), unread.cend());
    int read = 0;
    for (const Candidate& song : std::as_const(owed))
        if (!still.contains(song.id)) {
            db.run(QStringLiteral("DELETE FROM tracks_owed_a_reading WHERE track_id = ?"), song.id);
            ++read;
        }
    return read;
}

} // namespace EarlierFolderReadings

} // namespace kavro
