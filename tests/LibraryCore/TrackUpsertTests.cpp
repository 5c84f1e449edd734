// Batch upsert of indexed tracks and the index maintenance around it, on the real migrated schema
// in a database file the sqlite3 shell reads alongside.
#include "LibraryCore/BrowseSchemaFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "LibraryCore/Analysis/TrackAnalysisQueue.h"
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/TrackAnalysisRecord.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Tags/EmbeddedTagPayload.h"
#include "tests/LibraryCore/LibraryDatabaseTestSupport.h"

namespace kavro {
namespace {

using test::sqliteShell;

// Gives each test its own database file with one visible folder at /music. Tests act through the
// repository and check through the sqlite3 shell, a separate process that sees just what has been
// committed. Since the database starts out new, track ids count up from 1 in the order of saving,
// and several tests name rows by those ids.
class TrackUpsert : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("library.sqlite"));
        database = LibraryDatabase::open(path);
        repository = std::make_unique<LibraryRepository>(database);
        folderId = addFolder(QStringLiteral("/music"), true);
    }

    qint64 addFolder(const QString& prefix, bool visible)
    {
        // The returned id is what a record needs as its libraryFolderId, because the foreign key
        // refuses an unknown folder.
        return test::insertLibraryFolder(*database->dbWriter, prefix, visible);
    }

    // Builds what an indexer would hand over for a file below /music. The file doesn't exist on
    // disk, so tests that depend on file state replace the path.
    TrackRecord record(const QString& file, const QString& album = QStringLiteral("Blue"),
                       const QString& artist = QStringLiteral("Joni Mitchell")) const
    {
        TrackRecord r;
        r.path = QStringLiteral("/music/") + file;
        // Takes the last path part up to its first dot: "Blue/01 All I Want.flac" becomes "01 All
        // I Want".
        r.title = file.section(u'/', -1).section(u'.', 0, 0);
        r.artist = artist;
        r.album = album;
        r.durationSeconds = 180;
        r.trackNumber = 1;
        r.libraryFolderId = folderId;
        r.canonicalTags = QStringLiteral(R"({"album_artist":"%1"})").arg(artist);
        return r;
    }

    QString shell(const QString& sql) const { return sqliteShell({path, sql}); }
    // Writes straight to the tables, past the upsert's merge rules, to set up states that a batch
    // wouldn't produce.
    void exec(const QString& sql)
    {
        database->dbWriter->write([&](Connection& db) { db.execute(sql); });
    }
    // SQLite keeps this count per connection, so it has to be read on the writer. It also counts
    // updates that store the same value again, which comparing table dumps would miss.
    qint64 totalChanges()
    {
        return database->dbWriter->write([](Connection& db) { return *db.fetchOneInt64(QStringLiteral("SELECT total_changes()")); });
    }

    // Members are destroyed in reverse order, so the repository and the database handle go before
    // the directory that holds their file.
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<LibraryDatabase> database;
    std::unique_ptr<LibraryRepository> repository;
    qint64 folderId = 0;
};

TEST_F(TrackUpsert, EmptyBatchTouchesNothing)
{
    // The refresh flag is set below, so this also shows that refreshing has nothing to write for
    // an empty batch.
    const qint64 before = totalChanges();
    EXPECT_EQ(repository->upsertTracksBatch({}, true), UpsertTracksBatchResult{});
    EXPECT_EQ(totalChanges(), before);
}

TEST_F(TrackUpsert, RescanOfChangedFileKeepsUserStateAndLineageAndReportsBothAlbums)
{
    // An original and its managed copy, with plays, rating and lineage recorded.
    repository->upsertTracksBatch({record("Blue/01 All I Want.flac"), record("Kavro Library/Music/Blue/01 All I Want.m4a")}, false);
    TrackImportEncodingProfile profile;
    profile.reencoded = true;
    profile.encoder = LibraryImportEncoderSettings{};
    // Lineage names both files by path, so the two rows must have been saved before this call.
    ASSERT_EQ(repository->applyImportLineage({{QStringLiteral("/music/Blue/01 All I Want.flac"),
                                               QStringLiteral("/music/Kavro Library/Music/Blue/01 All I Want.m4a"), profile}}),
              1);
    exec(QStringLiteral("UPDATE tracks SET play_count = 7, rating = 4, last_played_at = '2024-05-01 10:00:00.000'"
                        " WHERE path LIKE '%.m4a'"));
    // Album is selected last so that it ends the line, which the replacement below depends on.
    const QString copyRowSql =
        QStringLiteral("SELECT id, play_count, rating, last_played_at, origin_track_id, import_encoding_profile_json, album"
                       " FROM tracks WHERE path LIKE '%.m4a';");
    const QString before = shell(copyRowSql);
    ASSERT_EQ(repository->trackCount(), 1); // the copy hides behind its original

    // The managed folder is rescanned: the indexer's record has new tags and no lineage.
    const UpsertTracksBatchResult result =
        repository->upsertTracksBatch({record("Kavro Library/Music/Blue/01 All I Want.m4a", QStringLiteral("Blue (Remaster)"))}, false);

    EXPECT_EQ(result.savedCount, 1);
    // The old album loses a track and the new one gains it, so both need their facets worked out
    // again.
    EXPECT_EQ(result.touchedAlbumTitles, (QSet<QString>{QStringLiteral("Blue"), QStringLiteral("Blue (Remaster)")}));
    // The expected row is the old one with a single change. Matching "|Blue" together with the
    // line end hits the album column and nothing else.
    QString expected = before;
    expected.replace(QStringLiteral("|Blue\n"), QStringLiteral("|Blue (Remaster)\n"));
    EXPECT_EQ(shell(copyRowSql), expected);
    // Without this check the comparison above would also pass if the plays, rating and lineage had
    // never been stored. The 1 after the date is the row id of the original.
    EXPECT_TRUE(before.contains(QStringLiteral("|7|4|2024-05-01 10:00:00.000|1|{\"reencoded\":true")));
    EXPECT_EQ(repository->trackCount(), 1) << "the rescanned copy must not show up as a duplicate";
    // Both rows are still there; the count of 1 above comes from hiding the copy, not from losing
    // it.
    EXPECT_EQ(repository->tracksTableRowCount(), 2);
}

TEST_F(TrackUpsert, UnchangedBatchChangesNoRow)
{
    QList<TrackRecord> batch;
    // The remainder spreads 40 tracks over three albums: 14 in Album 1, 13 each in Album 2 and
    // Album 0.
    for (int i = 1; i <= 40; ++i)
        batch.append(record(QStringLiteral("Album %1/%2.flac").arg(i % 3).arg(i), QStringLiteral("Album %1").arg(i % 3)));
    const UpsertTracksBatchResult first = repository->upsertTracksBatch(batch, false);
    // Fills in the browse links that the batch left open, without which the coverage below would
    // not be true.
    repository->finalizeBrowseAlbumFacets(first.touchedAlbumTitles);
    const QString dumpSql = QStringLiteral("SELECT * FROM tracks ORDER BY id; SELECT * FROM track_analysis ORDER BY track_id;"
                                           " SELECT * FROM browse_artists; SELECT * FROM browse_albums;");
    const QString before = shell(dumpSql);
    ASSERT_TRUE(repository->tracksForArtist(QStringLiteral("joni mitchell")).size() == 40); // computes coverage: true
    ASSERT_EQ(repository->cachedBrowseForeignKeyCoverage(), std::optional<bool>(true));
    // Taken after the lookup and the dump, so that just the second batch lies between the two
    // readings.
    const qint64 changesBefore = totalChanges();

    // The saved count stands for records handled, not rows written, so it repeats the first result
    // although the change counter doesn't move.
    const UpsertTracksBatchResult again = repository->upsertTracksBatch(batch, false);

    // Nothing was written, so no album needs its facets again.
    EXPECT_EQ(again.savedCount, first.savedCount);
    EXPECT_TRUE(again.touchedAlbumTitles.isEmpty());
    EXPECT_EQ(totalChanges(), changesBefore);
    EXPECT_EQ(shell(dumpSql), before);
    EXPECT_EQ(repository->cachedBrowseForeignKeyCoverage(), std::optional<bool>(true));
}

TEST_F(TrackUpsert, UnchangedFilesAndFilesOwedAWriteKeepTheirRowsTagValues)
{
    // Real files, so that the fingerprint sees them; the rows are then corrected in the library.
    const QString folder = dir.filePath(QStringLiteral("Blue"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Moves the record from /music to the temporary folder, where its fingerprint can be taken
    // from a real file.
    const auto fileRecord = [&](const QString& name) {
        TrackRecord r = record(name);
        r.path = folder + u'/' + name;
        return r;
    };
    // Opening for writing truncates the file, and leaving the lambda closes it, so the new size is
    // on disk before the next upsert looks.
    const auto writeFile = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // The last name never gets a file; the loops that write files stop after the first three.
    const QStringList names{QStringLiteral("1.mp3"), QStringLiteral("2.mp3"), QStringLiteral("3.mp3"), QStringLiteral("gone.mp3")};
    for (const QString& name : names.mid(0, 3))
        writeFile(name, "a");
    const auto batch = [&] {
        QList<TrackRecord> records;
        for (const QString& name : names)
            records.append(fileRecord(name));
        return records;
    };
    repository->upsertTracksBatch(batch(), true);
    // Changes rows but no file, so afterwards "Corrected" means the row was kept and "Joni
    // Mitchell" means the record's value was taken.
    const auto correct = [&] { exec(QStringLiteral("UPDATE tracks SET artist = 'Corrected'")); };
    // Sorted by path, the digits come before "gone", which gives the order used in the expected
    // lists.
    const auto artists = [&] { return shell(QStringLiteral("SELECT artist FROM tracks ORDER BY path;")).trimmed().split(u'\n'); };
    const QString third = shell(QStringLiteral("SELECT id FROM tracks WHERE path LIKE '%/3.mp3';")).trimmed();

    struct Case {
        const char* name;
        bool keepUnchanged;
        const char* changeFile;  // a sibling that changed on disk since its save
        bool thirdOwesAWrite;    // 3.mp3 is behind a fix not yet written into it
        QStringList expected;    // artists of 1, 2, 3, gone
        const char* retagFile = nullptr; // rewritten in place with its size and times put back (touch -r)
    };
    // Swaps one byte and puts the access and modification times back. Size and modification time
    // then look untouched, but the inode's change time still moves, because utimensat can't set it
    // back. A fingerprint of size and modification time alone would miss this edit.
    const auto retagKeepingTimes = [&](const QString& name) {
        const QByteArray path = QFile::encodeName(folder + u'/' + name);
        struct stat before {};
        ASSERT_EQ(::stat(path.constData(), &before), 0);
        QFile file(QFile::decodeName(path));
        // Opening for reading and writing doesn't truncate, so the byte is replaced in place in
        // the same file.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write("b"); // the same length
        // Closing flushes the buffered byte. If that happened after the times were restored, the
        // late write would move the modification time again.
        file.close();
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.constData(), times, 0), 0);
    };
    const QString fixed = QStringLiteral("Corrected"), file = QStringLiteral("Joni Mitchell");
    // In the second case, 2.mp3 grows from one byte to seven, so its row takes the record's artist
    // while 1 and 3 keep the correction. gone.mp3 has no file to compare and takes the record's
    // artist in each case.
    const Case cases[] = {
        {"unchanged files keep the correction; the missing file is read as it says", true, nullptr, false, {fixed, fixed, fixed, file}},
        {"a changed sibling is read again alone", true, "2.mp3", false, {fixed, file, fixed, file}},
        {"without the keep every file says", false, nullptr, false, {file, file, file, file}},
        {"a file owed a write keeps its row even when it changed and nothing else is kept", false, "3.mp3", true,
         {file, file, fixed, file}},
        {"a retag that kept size and modification time is read again", true, nullptr, false, {file, fixed, fixed, file}, "1.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comes before the files are touched, so each case starts with four corrected rows
        // whatever the last one left.
        correct();
        if (c.changeFile)
            writeFile(QString::fromUtf8(c.changeFile), "changed");
        if (c.retagFile)
            retagKeepingTimes(QString::fromUtf8(c.retagFile));
        // A journal entry for the track is what marks its file as owing a write; the empty patch
        // is enough.
        if (c.thirdOwesAWrite)
            exec(QStringLiteral("INSERT INTO metadata_file_write_journal (batch_id, track_id, queued_at, patch_json) "
                                "VALUES ('B', %1, '2026-12-28 10:00:00.000', '{}')")
                     .arg(third));
        repository->upsertTracksBatch(batch(), false, c.keepUnchanged);
        EXPECT_EQ(artists(), c.expected);
        // Saved from the file as it is now: the next pass sees no change.
        for (const QString& name : names.mid(0, 3))
            writeFile(name, "a");
        repository->upsertTracksBatch(batch(), false, false);
        // Dropped after the resetting pass, so that 3.mp3 is an ordinary file again in the next
        // case.
        exec(QStringLiteral("DELETE FROM metadata_file_write_journal"));
    }
}

TEST_F(TrackUpsert, AGroupingArtistHandedInStandsOnlyForTheRowItWasDecidedFrom)
{
    const QString folder = dir.filePath(QStringLiteral("Blue"));
    ASSERT_TRUE(QDir().mkpath(folder));
    TrackRecord read = record(QStringLiteral("1.mp3"));
    read.path = folder + QStringLiteral("/1.mp3");
    const auto writeFile = [&](const QByteArray& bytes) {
        QFile file(read.path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    writeFile("a");
    // Unlike what the row's tags give, so that the stored value tells which one was taken.
    read.browseAlbumDisplayArtist = QStringLiteral("Decided by the reader");
    // Passes one fingerprint for the one record, taken at the moment of the call. The last
    // argument says whether the artist on the record was already decided by the caller or has to
    // be worked out from the tags.
    const auto store = [&](const TrackRecord& r, bool given) {
        repository->upsertTracksBatch({r}, {EmbeddedFileFingerprint::fromFilePath(r.path)}, false, true, given);
        return shell(QStringLiteral("SELECT browse_album_display_artist FROM tracks;")).trimmed();
    };
    // Not marked as given, so the reader's text is ignored and the album artist from the tags is
    // stored.
    EXPECT_EQ(store(read, false), QStringLiteral("Joni Mitchell"));
    // Empties the table so that the next save inserts a new row, with no stored tags to weigh
    // against the record's.
    exec(QStringLiteral("DELETE FROM tracks"));
    EXPECT_EQ(store(read, true), QStringLiteral("Decided by the reader"));

    // A changed file whose read gave no tags: the row keeps its stored ones, so the answer decided
    // without them does not stand.
    exec(QStringLiteral(R"(UPDATE tracks SET canonical_tags = '{"album_artist":"Stored","artists":[],"genres":[],"performers":[]}')"));
    // The size goes from one byte to seven, so the file counts as changed and its row is open to
    // being rewritten.
    writeFile("changed");
    TrackRecord bare = read;
    bare.canonicalTags.reset();
    bare.title = QStringLiteral("Retitled");
    // The record still carries "Decided by the reader" and is marked as given, yet the artist is
    // taken from the tags that the row kept.
    EXPECT_EQ(store(bare, true), QStringLiteral("Stored"));
}

TEST_F(TrackUpsert, RewrittenRowsDropTheCoverageCacheSoTheirAlbumStaysListed)
{
    const UpsertTracksBatchResult first =
        repository->upsertTracksBatch({record("Blue/01.flac"), record("Blue/02.flac"), record("Court/01.flac", "Court and Spark")}, false);
    repository->finalizeBrowseAlbumFacets(first.touchedAlbumTitles);
    // This lookup is what computes the coverage and fills the cache checked next.
    ASSERT_EQ(repository->tracksForArtist(QStringLiteral("Joni Mitchell")).size(), 3);
    ASSERT_EQ(repository->cachedBrowseForeignKeyCoverage(), std::optional<bool>(true));

    // A rescan re-reads one file retagged in its year (which its release is worked out from) and
    // is cancelled before the facets are finished.
    TrackRecord changed = record("Blue/02.flac");
    changed.title = QStringLiteral("Carey");
    // The record has no year, so this gives 1972, which differs from the stored row and forces a
    // rewrite.
    changed.year = changed.year.value_or(1971) + 1;
    // The result is dropped and the facets aren't finalized, which leaves the index as a cancelled
    // scan would.
    repository->upsertTracksBatch({changed}, false);

    // The rewritten row has lost its browse artist link, so a cached "true" would no longer hold,
    // and lookups trusting it could miss the track.
    EXPECT_EQ(repository->cachedBrowseForeignKeyCoverage(), std::nullopt);
    EXPECT_EQ(shell(QStringLiteral("SELECT browse_artist_id IS NULL FROM tracks WHERE title = 'Carey';")).trimmed(), "1");
    // The artist in capitals still finds three tracks, including the one without a link.
    const QList<Track> tracks = repository->tracksForArtist(QStringLiteral("JONI MITCHELL"));
    EXPECT_EQ(tracks.size(), 3);
    EXPECT_EQ(repository->tracksForAlbumArtist({QStringLiteral("Joni Mitchell"), QStringLiteral("blue")}).size(), 2);
}

TEST_F(TrackUpsert, MergeRulesForKnownPaths)
{
    const qint64 otherFolder = addFolder(QStringLiteral("/other"), true);
    TrackRecord stored = record("a.flac");
    // The two spaces after the colon would vanish if the tags were parsed and written again, so
    // they show that the stored text is kept as it is.
    stored.canonicalTags = QStringLiteral("{\"album_artist\":  \"Hand edited\"}");
    repository->upsertTracksBatch({stored, record("b.flac"), record("c.flac"), record("d.flac")}, false);

    TrackRecord blankTags = record("a.flac");
    // A new title makes the record differ from its row, so the tags survive a real rewrite and not
    // just a skipped one.
    blankTags.title = QStringLiteral("A2");
    // Nothing but whitespace counts as no tags, and the stored ones stay.
    blankTags.canonicalTags = QStringLiteral(" \n\t");
    TrackRecord newTags = record("b.flac");
    newTags.canonicalTags = QStringLiteral(R"({"album_artist":"New"})");
    TrackRecord noFolder = record("c.flac");
    noFolder.title = QStringLiteral("C2");
    // A record without a folder doesn't detach the track; the row keeps the folder it had.
    noFolder.libraryFolderId.reset();
    TrackRecord moved = record("d.flac");
    moved.libraryFolderId = otherFolder;
    // Paths are compared with case, so this becomes a fifth row beside a.flac.
    TrackRecord otherCase = record("A.flac");
    repository->upsertTracksBatch({blankTags, newTags, noFolder, moved, otherCase}, false);

    // Ordering by id also shows that the four known paths kept their rows, with the new one last.
    EXPECT_EQ(shell(QStringLiteral("SELECT path, canonical_tags, library_folder_id FROM tracks ORDER BY id;")),
              QStringLiteral("/music/a.flac|{\"album_artist\":  \"Hand edited\"}|%1\n"
                             "/music/b.flac|{\"album_artist\":\"New\"}|%1\n"
                             "/music/c.flac|{\"album_artist\":\"Joni Mitchell\"}|%1\n"
                             "/music/d.flac|{\"album_artist\":\"Joni Mitchell\"}|%2\n"
                             "/music/A.flac|{\"album_artist\":\"Joni Mitchell\"}|%1\n")
                  .arg(folderId)
                  .arg(otherFolder));
}

TEST_F(TrackUpsert, SamePathTwiceInOneBatchIsOneRowWithTheLastRead)
{
    TrackRecord second = record("a.flac", QStringLiteral("Hejira"));
    const UpsertTracksBatchResult result = repository->upsertTracksBatch({record("a.flac"), second}, false);
    EXPECT_EQ(result.savedCount, 2);
    // The first record put the track into Blue and the second moved it to Hejira, so both albums
    // are reported although one row remains.
    EXPECT_EQ(result.touchedAlbumTitles, (QSet<QString>{QStringLiteral("Blue"), QStringLiteral("Hejira")}));
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*), album FROM tracks;")).trimmed(), "1|Hejira");
}

TEST_F(TrackUpsert, FailingRecordRollsBackTheWholeBatch)
{
    repository->upsertTracksBatch({record("a.flac")}, true);
    const QString before = shell(QStringLiteral("SELECT * FROM tracks; SELECT * FROM track_analysis;"));
    TrackRecord badFolder = record("c.flac");
    badFolder.libraryFolderId = 999; // no such folder: the foreign key refuses it
    TrackRecord changed = record("a.flac", QStringLiteral("Changed"));
    // The bad record comes last, behind a new row and a changed one. Had the batch not been a
    // single transaction, b.flac and the album "Changed" could show up in the dump.
    EXPECT_THROW(repository->upsertTracksBatch({record("b.flac"), changed, badFolder}, false), DatabaseError);
    EXPECT_EQ(shell(QStringLiteral("SELECT * FROM tracks; SELECT * FROM track_analysis;")), before);
}

TEST_F(TrackUpsert, RefreshingBatchMaterialisesTheTouchedAlbums)
{
    // With the flag set, the browse links and albums are finished within the call, with no
    // separate finalizing step.
    repository->upsertTracksBatch({record("a.flac"), record("b.flac", QStringLiteral("Hejira"))}, true);
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE browse_artist_id IS NULL OR browse_album_id IS NULL"
                                   " OR browse_album_display_artist IS NULL;"))
                  .trimmed(),
              "0");
    EXPECT_EQ(shell(QStringLiteral("SELECT title FROM browse_albums ORDER BY title;")), "Blue\nHejira\n");
}

TEST_F(TrackUpsert, EverySavedTrackHasItsAnalysisRow)
{
    QFile file(dir.filePath(QStringLiteral("song.flac")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Four bytes, which is the size looked for in the stored fingerprint below.
    file.write("fLaC");
    file.close();
    TrackRecord onDisk = record("x.flac");
    onDisk.path = file.fileName();
    repository->upsertTracksBatch({onDisk, record("gone.flac"), record("old.flac")}, false);
    // The pattern frames the 4 with the separator char(30), so a 4 inside a longer number doesn't
    // match. The two missing files give 0 and not a blank, so they have a fingerprint stored too,
    // just without that size.
    EXPECT_EQ(shell(QStringLiteral("SELECT status, analysis_version, bpm_analyzed IS NULL, file_fingerprint LIKE '%' || char(30) || '4' || char(30) || '%'"
                                   " FROM track_analysis ORDER BY track_id;")),
              "pending|7|1|1\npending|7|1|0\npending|7|1|0\n");

    // A complete analysis survives a rescan of its unchanged file; an older version goes back to
    // the queue with its facets cleared.
    exec(QStringLiteral("UPDATE track_analysis SET status = 'complete', bpm_analyzed = 120, analysis_version = 7;"
                        "UPDATE track_analysis SET analysis_version = 6 WHERE track_id = 3;"));
    repository->upsertTracksBatch({onDisk, record("gone.flac"), record("old.flac")}, false);
    // Row 3 was complete with a tempo of 120 but carried version 6, so it is pending again at
    // version 7 with the tempo cleared. The other two rows come through unchanged, one with a file
    // on disk and one without.
    EXPECT_EQ(shell(QStringLiteral("SELECT track_id, status, analysis_version, bpm_analyzed FROM track_analysis ORDER BY track_id;")),
              "1|complete|7|120.0\n2|complete|7|120.0\n3|pending|7|\n");
}

TEST_F(TrackUpsert, OrphansRatingsAndCounts)
{
    // The three records get ids 1 to 3 in batch order: one in a visible folder, one in a hidden
    // folder, one in none.
    const qint64 hidden = addFolder(QStringLiteral("/hidden"), false);
    TrackRecord inHidden = record("h.flac");
    inHidden.libraryFolderId = hidden;
    TrackRecord noFolder = record("n.flac");
    noFolder.libraryFolderId.reset();
    repository->upsertTracksBatch({record("a.flac"), inHidden, noFolder}, false);

    EXPECT_EQ(repository->trackCount(), 1);
    EXPECT_EQ(repository->trackCount(hidden), 0);
    // Counting leaves out the hidden folder even when it is asked for by id, while the table
    // itself still holds three rows.
    EXPECT_EQ(repository->trackCount(folderId), 1);
    EXPECT_EQ(repository->tracksTableRowCount(), 3);
    // A hidden folder is still a configured one, so its track is no orphan; just the track without
    // a folder is.
    EXPECT_EQ(repository->orphanTrackIdsNotInAnyConfiguredFolder(), (QSet<qint64>{3}));

    repository->updateTrackRating(1, 5);
    repository->updateTrackRating(1, std::nullopt);
    // No track has this id; the call neither throws nor adds a row.
    repository->updateTrackRating(99, 3);
    // Setting 5 and then no rating leaves track 1 with a null again.
    EXPECT_EQ(shell(QStringLiteral("SELECT id, rating IS NULL FROM tracks ORDER BY id;")), "1|1\n2|1\n3|1\n");

    repository->deleteTracksOrphanedFromConfiguredFolders();
    EXPECT_EQ(shell(QStringLiteral("SELECT id FROM tracks ORDER BY id;")), "1\n2\n");

    repository->deleteAllTracksFromLibraryIndex();
    // Counts can't be negative, so a sum of 0 means that each of the three tables is empty.
    EXPECT_EQ(shell(QStringLiteral("SELECT (SELECT COUNT(*) FROM tracks) + (SELECT COUNT(*) FROM browse_artists)"
                                   " + (SELECT COUNT(*) FROM track_analysis);"))
                  .trimmed(),
              "0");
}

TEST_F(TrackUpsert, WithoutConfiguredFoldersNothingIsAnOrphan)
{
    TrackRecord noFolder = record("n.flac");
    noFolder.libraryFolderId.reset();
    repository->upsertTracksBatch({noFolder}, false);
    // With no folder configured, the track would fit the description of an orphan, but both calls
    // below must leave it alone, or an empty folder list would wipe the index.
    exec(QStringLiteral("DELETE FROM library_folders"));
    EXPECT_TRUE(repository->orphanTrackIdsNotInAnyConfiguredFolder().isEmpty());
    repository->deleteTracksOrphanedFromConfiguredFolders();
    EXPECT_EQ(repository->tracksTableRowCount(), 1);
}

} // namespace
} // namespace kavro
