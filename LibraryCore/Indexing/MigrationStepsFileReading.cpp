// The data step that reads files again: it repeats the indexer's reading of a file, so it stands on
// the indexer's floor rather than with the steps that only rewrite rows.
#include "LibraryCore/Database/MigrationSteps.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Indexing/IndexedTrackRecord.h"
#include "LibraryCore/Indexing/LibraryFileContainment.h"
#include "LibraryCore/Metadata/MetadataPatchAuditCoding.h"
#include "LibraryCore/Metadata/MetadataPatchItem.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/PathInference/PathInferenceMerge.h"
#include "LibraryCore/PathInference/PathInferenceVariousArtists.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/TracksSqlGuardsShared.h"
#include "LibraryCore/Tags/AudioMetadataReader.h"

namespace kavro::MigrationSteps {

namespace {

// What the library's own edits of a track named (Edit Track Metadata saved to the library, a fix):
// its fields and canonical facets, each the value the row holds now.
MetadataPatchItem libraryEditsAsTheyStand(Connection& db, const TrackRecord& stored)
{
    MetadataPatchItem kept;
    kept.trackId = *stored.id;
    QSet<QString> facets;
    TrackMetadataPatch& fields = kept.patch;
    db.fetchAll(QStringLiteral("SELECT applied_patch_json FROM metadata_patch_audit WHERE track_id = ? ORDER BY id"),
                *stored.id, [&](const Statement& row) {
                    MetadataPatchItem edit;
                    try {
                        edit = MetadataPatchAuditCoding::decodePatchItem(row.text(0));
                    } catch (const std::exception&) {
                        return; // an unreadable entry names no field
                    }
                    const TrackMetadataPatch& named = edit.patch;
                    if (named.title)
                        fields.title = stored.title;
                    if (named.artist)
                        fields.artist = stored.artist;
                    if (named.album)
                        fields.album = stored.album;
                    if (named.trackNumber)
                        fields.trackNumber = stored.trackNumber;
                    if (named.discNumber)
                        fields.discNumber = stored.discNumber;
                    if (named.year)
                        fields.year = stored.year;
                    if (named.genre)
                        fields.genre = stored.genre.value_or(QString());
                    if (named.composer)
                        fields.composer = stored.composer.value_or(QString());
                    if (edit.canonicalPatch)
                        for (const QString& key : edit.canonicalPatch->touchingKeys([](const QString&) { return true; }))
                            facets.insert(key);
                });
    if (!facets.isEmpty() && stored.canonicalTags) {
        try {
            const TrackCanonicalTagPatch held = TrackCanonicalTagPatch::fromJson(
                QJsonDocument::fromJson(stored.canonicalTags->toUtf8()).object());
            QSet<QString> others;
            for (const QString& key : held.touchingKeys([&](const QString& key) { return !facets.contains(key); }))
                others.insert(key);
            kept.canonicalPatch = held.withoutFacets(others);
        } catch (const std::exception&) {
            // Stored tags that do not read keep no facet.
        }
    }
    return kept;
}

} // namespace

void v64SongsOfFoldersOnceTakenAsVariousArtistsReadAgain(Connection& db)
{
    // An earlier build took "Various Artists (Band)", "Various Artists & Friends" or "VA_Hits" for a
    // Various Artists folder and stored album artist "Various Artists" and the compilation flag for
    // every song below it: with the files unchanged no scan reads them again, so the band's songs
    // stayed under the compilation's tile and were deleted with it.
    if (!TracksSqlGuardsShared::hasLibraryFoldersTable(db) || !LibraryRepository::browseForeignKeysTablesExist(db))
        return;
    QHash<qint64, QString> folders;
    db.fetchAll(QStringLiteral("SELECT id, path_prefix FROM library_folders WHERE path_prefix IS NOT NULL"),
                [&](const Statement& row) { folders.insert(row.columnInt64(0), row.text(1)); });
    struct Candidate {
        qint64 id;
        QString path;
        QString root;
    };
    QList<Candidate> candidates;
    // Every song that build read under such a folder holds the flag it wrote.
    db.fetchAll(QStringLiteral("SELECT id, path, library_folder_id FROM tracks\n"
                               "WHERE library_folder_id IS NOT NULL AND canonical_tags GLOB '*\"is_compilation\"*'"),
                [&](const Statement& row) {
                    const QString root = folders.value(row.columnInt64(2));
                    const QString path = row.text(1);
                    if (!root.isEmpty()
                        && PathMetadataInference::readAsVariousArtistsOnlyByAnEarlierFolderRule(
                            PathMetadataInference::pathBelowLibraryRoot(path, root)))
                        candidates.append({row.columnInt64(0), path, root});
                });
    if (candidates.isEmpty())
        return;
    // A song whose library edit still waits to be written into its file keeps its row until then.
    QSet<qint64> owed;
    db.fetchAll(QStringLiteral("SELECT DISTINCT track_id FROM metadata_file_write_journal"),
                [&](const Statement& row) { owed.insert(row.columnInt64(0)); });
    const QStringList roots = LibraryFileContainment::libraryFolderRoots(db);
    QSet<QString> titles;
    QList<qint64> unread;
    for (const Candidate& candidate : std::as_const(candidates)) {
        if (owed.contains(candidate.id))
            continue;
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
                fresh.reset(); // read by the next scan, as a file out of reach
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
        const MetadataPatchItem kept = libraryEditsAsTheyStand(db, *stored);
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
    }
    // A file out of reach now (a folder not yet located on this computer) is read by the folder's
    // next scan: its stored stamp no longer matches. Not where a library edit would then be lost.
    for (const qint64 id : std::as_const(unread)) {
        db.run(QStringLiteral("UPDATE track_analysis SET file_fingerprint = '' WHERE track_id = ?\n"
                              "  AND NOT EXISTS (SELECT 1 FROM metadata_patch_audit WHERE track_id = ?)"),
               id, id);
    }
    if (titles.isEmpty())
        return;
    LibraryRepository::refreshBrowseAlbumDisplayArtistsForAlbumTitles(db, titles);
    LibraryRepository::materializeBrowseForeignKeysAfterAlbumTitleRefresh(db, titles);
}

} // namespace kavro::MigrationSteps
