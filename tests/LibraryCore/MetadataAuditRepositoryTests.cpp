/*
 * Exercises the metadata audit side of LibraryRepository on a real SQLite file: applying patch
 * batches, listing and reverting them, diffs, track scopes, field suggestions and automatic
 * low-risk fixes. Each fixture test gets its own temporary library, changes it through the
 * repository or the database writer, and then compares what the repository returns with what the
 * sqlite3 shell reads from the same file. The batch id returned by apply links the steps, since
 * listing, diffing and reverting all start from it. Some tests rewrite audit rows through the
 * shell to reach states that the repository calls alone would not produce. The last test needs no
 * database and checks how source strings turn into labels.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Metadata/MetadataFieldSuggestionKind.h"
#include "LibraryCore/Metadata/MetadataFinding.h"
#include "LibraryCore/Metadata/MetadataPatchAuditBatchSummary.h"
#include "LibraryCore/Metadata/MetadataPatchAuditDiff.h"
#include "LibraryCore/Metadata/MetadataPatchAuditRecord.h"
#include "LibraryCore/Metadata/MetadataPatchRevert.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryDatabaseTestSupport.h"
#include "Support/QtPrinting.h"

namespace kavro {
namespace {

// A library file on the real schema, so the sqlite3 shell reads what was written, with one
// visible folder "/music".
class MetadataAuditLibrary : public ::testing::Test {
protected:
    // The members are built in declaration order, so the directory exists before the path is
    // formed and the database is open before the repository takes it.
    MetadataAuditLibrary()
        : path(dir.filePath(QStringLiteral("library.sqlite")))
        , database(LibraryDatabase::open(path))
        , repository(database)
    {
        folderId = repository.insertLibraryFolder(QStringLiteral("/music"), QByteArray("t"), QStringLiteral("Music"));
    }

    qint64 addTrack(const QString& trackPath, const QString& title, const std::optional<QString>& genre = std::nullopt,
                    std::optional<qint64> folder = std::nullopt, const QString& album = QStringLiteral("Album"))
    {
        // The lambda's return value is handed back by write, which is how the new row's id leaves
        // the writer. The id is dereferenced, so the insert must have filled it.
        return database->dbWriter->write([&](Connection& db) {
            TrackRecord record;
            record.path = trackPath;
            record.title = title;
            record.artist = QStringLiteral("Artist");
            record.album = album;
            record.durationSeconds = 180;
            record.genre = genre;
            // A missing folder means the fixture's /music folder, not no folder. A test that wants
            // a track without a folder has to clear library_folder_id afterwards.
            record.libraryFolderId = folder ? folder : std::optional<qint64>(folderId);
            record.insert(db);
            return *record.id;
        });
    }

    // Builds an item that sets the title and leaves the other patch fields unset, so a revert or
    // diff built on it concerns the title alone.
    static MetadataPatchItem titled(qint64 trackId, const QString& title)
    {
        MetadataPatchItem item{.trackId = trackId};
        item.patch.title = title;
        return item;
    }

    QString apply(const QList<MetadataPatchItem>& items, const QString& source = QStringLiteral("metadata_fix_suggested|t"))
    {
        // Every call opens a new batch, and the items passed together share its id. Two edits that
        // should belong to different batches therefore need two calls.
        const MetadataPatchApplyAuditContext context = MetadataPatchApplyAuditContext::newBatch(source);
        repository.applyMetadataPatches(items, context);
        return context.batchId;
    }

    // Returns the kind of error a revert throws, after checking that the error names the batch and
    // carries the standard message of its kind.
    MetadataPatchRevertError::Kind revertFailure(const QString& batchId)
    {
        try {
            repository.revertMetadataPatchBatch(batchId);
        } catch (const MetadataPatchRevertError& error) {
            EXPECT_EQ(error.batchId(), batchId);
            EXPECT_EQ(error.userFacingDescription(), MetadataPatchRevertError::message(error.kind()));
            return error.kind();
        }
        // Reached when nothing was thrown. The value returned below is a mere filler: even a test
        // that expects batchNotFound fails here, because the failure is already recorded.
        ADD_FAILURE() << "the revert of " << batchId.toStdString() << " succeeded";
        return MetadataPatchRevertError::Kind::batchNotFound;
    }

    // Trimming takes off the shell's closing newline, but also blanks at either end of the result,
    // so a query cannot use this to check a leading or trailing space.
    QString shell(const QString& sql) { return test::sqliteShell({path, sql}).trimmed(); }

    // The directory is declared first and thus destroyed last, after the repository and this
    // fixture's hold on the database have gone.
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<LibraryDatabase> database;
    LibraryRepository repository;
    qint64 folderId = 0;
};

TEST_F(MetadataAuditLibrary, ABatchListsOnceAndItsRevertRestoresOnlyTheMetadata)
{
    const qint64 a = addTrack(QStringLiteral("/music/a.mp3"), QStringLiteral("A"));
    const qint64 b = addTrack(QStringLiteral("/music/b.mp3"), QStringLiteral("B"));
    const qint64 c = addTrack(QStringLiteral("/music/c.mp3"), QStringLiteral("C"));
    const QString batch = apply({titled(a, "A2"), titled(b, "B2"), titled(c, "C2")});
    // Marks one of the three rows by hand. The batch summary must still report a requested file
    // write, so a single marked row is enough for the whole batch.
    shell(QStringLiteral("UPDATE metadata_patch_audit SET requested_embedded_file_write = 1 WHERE track_id = %1").arg(b));
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) || '|' || COUNT(DISTINCT batch_id) FROM metadata_patch_audit")), QStringLiteral("3|1"));

    QList<MetadataPatchAuditBatchSummary> batches = repository.fetchMetadataPatchAuditBatches(200);
    ASSERT_EQ(batches.size(), 1);
    EXPECT_EQ(batches[0].batchId, batch);
    EXPECT_EQ(batches[0].trackCount, 3);
    EXPECT_TRUE(batches[0].requestedEmbeddedFileWrite);
    EXPECT_FALSE(batches[0].wasRestored);
    EXPECT_EQ(MetadataPatchAuditSourceFormatting::displayLabel(batches[0].source), QStringLiteral("Fix metadata"));
    // The summary has to survive a trip through JSON with every compared member intact.
    EXPECT_EQ(MetadataPatchAuditBatchSummary::fromJson(batches[0].toJson()), batches[0]);
    // Taken before the revert and compared with a second reading after it, when the tracks have
    // their old titles back.
    const QList<MetadataPatchAuditTrackChange> diffs = repository.metadataPatchAuditTrackChanges(batch);

    // Plays and ratings after the batch leave no audit row and must survive the revert.
    repository.recordQualifiedPlay(a, QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc(), PlayEventSource::playback);
    repository.updateTrackRating(b, 4);
    const MetadataPatchRevertResult result = repository.revertMetadataPatchBatch(batch);
    EXPECT_EQ(result.summaryLine(), QStringLiteral("Restored library index for 3 tracks. Audio files were not changed."));
    EXPECT_FALSE(result.hadSkips());
    EXPECT_EQ(result.originalBatchId, batch);
    EXPECT_EQ(MetadataPatchRevertResult::fromJson(result.toJson()), result);
    // The inner SELECT sets the order, as group_concat has no ordering of its own here. Each part
    // reads title:plays:rating, so A:1:- is a track with its old title, the one play kept and no
    // rating.
    EXPECT_EQ(shell(QStringLiteral("SELECT group_concat(title || ':' || play_count || ':' || IFNULL(rating, '-'), ',') "
                                   "FROM (SELECT * FROM tracks ORDER BY id)")),
              QStringLiteral("A:1:-,B:0:4,C:0:-"));
    // Reads the rows the revert wrote: three of them, with a source that names the original batch
    // and the file-write mark at 0 although one original row had it. The SUM counts rows whose
    // applied patch also occurs in the original batch, so a revert row repeats the patch it undid.
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) || '|' || MIN(source) || '|' || MAX(requested_embedded_file_write) || '|' || "
                                   "SUM(applied_patch_json IN (SELECT applied_patch_json FROM metadata_patch_audit WHERE batch_id = '%1')) "
                                   "FROM metadata_patch_audit WHERE batch_id = '%2'")
                        .arg(batch, result.revertBatchId)),
              QStringLiteral("3|revert:%1|0|3").arg(batch));

    batches = repository.fetchMetadataPatchAuditBatches(200);
    ASSERT_EQ(batches.size(), 1) << "the revert's rows are no batch of their own";
    EXPECT_TRUE(batches[0].wasRestored);
    // Asking for rows by the revert's own id gives nothing, although the rows exist: the recent
    // list two lines down counts 3 original and 3 revert rows, 6 in all.
    EXPECT_TRUE(repository.fetchMetadataPatchAuditRows(result.revertBatchId).isEmpty());
    EXPECT_EQ(repository.fetchMetadataPatchAuditRows(batch).size(), 3);
    EXPECT_EQ(repository.fetchRecentMetadataPatchAudit(10).size(), 6);
    EXPECT_EQ(repository.metadataPatchAuditTrackChanges(batch), diffs) << "diffs come from the audit rows alone";

    // A batch can be reverted once. A second try is refused with its own kind, so a caller can
    // tell it from an unknown id.
    EXPECT_EQ(revertFailure(batch), MetadataPatchRevertError::Kind::batchAlreadyRestored);
    EXPECT_EQ(MetadataPatchRevertError::message(MetadataPatchRevertError::Kind::batchAlreadyRestored),
              QStringLiteral("This change was already restored. Kavro\u2019s library index was rolled back once for this batch."));
    // The revert cannot itself be reverted; its id is treated like one that does not exist.
    EXPECT_EQ(revertFailure(result.revertBatchId), MetadataPatchRevertError::Kind::batchNotFound);
    EXPECT_EQ(revertFailure(QStringLiteral("no-such-batch")), MetadataPatchRevertError::Kind::batchNotFound);
}

TEST_F(MetadataAuditLibrary, ALaterRowOfAnotherBatchBlocksTheRevertWhateverItsTime)
{
    const qint64 one = addTrack(QStringLiteral("/music/1.mp3"), QStringLiteral("One"));
    const qint64 two = addTrack(QStringLiteral("/music/2.mp3"), QStringLiteral("Two"));
    const QString batchA = apply({titled(one, "One A"), titled(two, "Two A")});
    const QString batchB = apply({titled(one, "One B")});

    // Track one has a later row from batch B, so restoring it would wipe out that edit and it is
    // skipped. Track two has no later row and gets its title back.
    const MetadataPatchRevertResult revertA = repository.revertMetadataPatchBatch(batchA);
    EXPECT_EQ(revertA.restoredTrackCount, 1);
    EXPECT_EQ(revertA.skippedConflictTrackCount, 1);
    EXPECT_EQ(revertA.summaryLine(), QStringLiteral("Restored library index for 1 track. Audio files were not changed. "
                                                    "Skipped 1 track edited again after this batch."));
    // Batch B can still be undone, since A's revert left track one alone. The title goes back to
    // One A, the value before B, and not to the original One.
    EXPECT_EQ(repository.revertMetadataPatchBatch(batchB).restoredTrackCount, 1);
    EXPECT_EQ(shell(QStringLiteral("SELECT group_concat(title, ',') FROM (SELECT title FROM tracks ORDER BY id)")),
              QStringLiteral("One A,Two"));

    // A later batch stamped with the same millisecond, or earlier after the clock stepped back.
    for (const char* moved : {"applied_at", "datetime(applied_at, '-1 hour')"}) {
        // The loop value is an SQL expression pasted into the UPDATE below: first the same time as
        // the earlier batch, then one an hour before it.
        SCOPED_TRACE(moved);
        const QString first = apply({titled(two, "Two C")});
        const QString later = apply({titled(two, "Two D")});
        // Overwrites the later batch's time with one derived from the first batch. If conflicts
        // were judged by applied_at, the later edit would no longer count as later and the revert
        // would go through.
        shell(QStringLiteral("UPDATE metadata_patch_audit SET applied_at = (SELECT %1 FROM metadata_patch_audit "
                             "WHERE batch_id = '%2') WHERE batch_id = '%3'")
                  .arg(QLatin1String(moved), first, later));
        // The only track of the batch is blocked, so the revert throws instead of returning a
        // result with zero restored tracks.
        EXPECT_EQ(revertFailure(first), MetadataPatchRevertError::Kind::nothingToRestore);
        EXPECT_EQ(shell(QStringLiteral("SELECT title FROM tracks WHERE id = %1").arg(two)), QStringLiteral("Two D"));
        // A refused revert must leave no rows behind, because a revert row is what marks a batch
        // as restored.
        EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM metadata_patch_audit WHERE source = 'revert:%1'").arg(first)),
                  QStringLiteral("0"));
    }

    // Two rows of one track in one batch: the first is restored, the revert row then blocks the second.
    const QString twice = apply({titled(one, "One E"), titled(one, "One F")});
    const MetadataPatchRevertResult revertTwice = repository.revertMetadataPatchBatch(twice);
    EXPECT_EQ(revertTwice.restoredTrackCount, 1);
    EXPECT_EQ(revertTwice.skippedConflictTrackCount, 1);
    // One A is the title from before the batch. Had the second row been undone after the first,
    // the track would have ended at One E, the title that row replaced.
    EXPECT_EQ(shell(QStringLiteral("SELECT title FROM tracks WHERE id = %1").arg(one)), QStringLiteral("One A"));
}

TEST_F(MetadataAuditLibrary, AnAlbumArtistChangeAndItsRevertMoveTheAlbumsHeadliner)
{
    const qint64 one = addTrack(QStringLiteral("/music/1.mp3"), QStringLiteral("One"));
    const qint64 two = addTrack(QStringLiteral("/music/2.mp3"), QStringLiteral("Two"));
    // Computes the album's display artist for both tracks, giving the baseline asserted below
    // before a patch changes it.
    repository.finalizeBrowseAlbumFacets({QStringLiteral("Album")});
    const QString headliners = QStringLiteral("SELECT group_concat(browse_album_display_artist, ',') FROM (SELECT * FROM tracks ORDER BY id)");
    ASSERT_EQ(shell(headliners), QStringLiteral("Artist,Artist"));

    // Only the canonical album artist changes: the album becomes a compilation all the same.
    QList<MetadataPatchItem> items;
    for (const qint64 id : {one, two}) {
        // The canonical patch is an optional and must be given a value here, before the next line
        // writes through it.
        MetadataPatchItem item{.trackId = id, .canonicalPatch = TrackCanonicalTagPatch{}};
        item.canonicalPatch->albumArtist = QStringLiteral("Various Artists");
        items.append(item);
    }
    const QString batch = apply(items);
    const QString compilation = QStringLiteral("V.A \u00b7 Album");
    EXPECT_EQ(shell(headliners), compilation + u',' + compilation);
    // A change the headliner does not depend on leaves it alone.
    MetadataPatchItem year{.trackId = one};
    year.patch.year = 2001;
    // Besides leaving the headliner alone, this edit gives track one a row later than the album
    // artist batch, which is what blocks that track in the revert further down.
    apply({year});
    EXPECT_EQ(shell(headliners), compilation + u',' + compilation);
    // Track two loses its album artist again, and the album is refreshed: its artist's own song is
    // out of the compilation, which keeps its Various Artists track.
    EXPECT_EQ(repository.revertMetadataPatchBatch(batch).restoredTrackCount, 1) << "track one was edited again";
    // A missing key comes back as NULL and prints as a dash, so this shows that the revert removed
    // the album artist rather than storing a blank one.
    EXPECT_EQ(shell(QStringLiteral("SELECT IFNULL(json_extract(canonical_tags, '$.album_artist'), '-') FROM tracks WHERE id = %1").arg(two)),
              QStringLiteral("-"));
    // The two tracks of one album now differ: track one keeps the compilation's headliner, track
    // two is back to its own artist.
    EXPECT_EQ(shell(headliners), compilation + QStringLiteral(",Artist"));
}

TEST_F(MetadataAuditLibrary, SummaryLinesCountTracks)
{
    struct Case {
        MetadataPatchRevertResult result;
        const char* line;
    };
    // Members not named in an initializer keep their defaults, and a skip count of zero adds no
    // sentence. Singular and plural are chosen for each count on its own: 3 tracks, 1 track edited
    // again, 2 missing tracks.
    const QList<Case> cases{
        {{.restoredTrackCount = 1}, "Restored library index for 1 track. Audio files were not changed."},
        {{.restoredTrackCount = 3, .skippedConflictTrackCount = 1, .skippedMissingTrackCount = 2},
         "Restored library index for 3 tracks. Audio files were not changed. Skipped 1 track edited again after this batch. "
         "Skipped 2 missing tracks."},
        {{.restoredTrackCount = 2, .skippedMissingTrackCount = 1},
         "Restored library index for 2 tracks. Audio files were not changed. Skipped 1 missing track."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result.summaryLine(), QLatin1String(c.line));
        EXPECT_EQ(c.result.hadSkips(), c.result.skippedConflictTrackCount + c.result.skippedMissingTrackCount > 0);
    }
}

TEST_F(MetadataAuditLibrary, BatchesListNewestFirstAsTheFullGroupingDoes)
{
    const qint64 one = addTrack(QStringLiteral("/music/1.mp3"), QStringLiteral("One"));
    const qint64 two = addTrack(QStringLiteral("/music/2.mp3"), QStringLiteral("Two"));
    // 250 batches of two rows, a minute apart, inserted directly; every fifth reverted.
    database->dbWriter->write([&](Connection& db) {
        for (int i = 0; i < 250; ++i) {
            // Padding to three digits makes text order follow number order, B009 before B010,
            // which matters because the batch id breaks ties between equal times.
            const QString batch = QStringLiteral("B%1").arg(i, 3, 10, QLatin1Char('0'));
            // The format runs from year to milliseconds with fixed widths, so comparing the stored
            // strings compares the times.
            const QString at = QDateTime::fromSecsSinceEpoch(1700000000 + i * 60, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss.zzz");
            // The mark goes on the second track's row of every third batch, so the listing has to
            // look at both rows to find it.
            for (const qint64 track : {one, two})
                db.run("INSERT INTO metadata_patch_audit (batch_id, applied_at, source, track_id, prior_track_json, applied_patch_json,"
                       " requested_embedded_file_write) VALUES (?, ?, ?, ?, '{}', '{}', ?)",
                       batch, at, QStringLiteral("context_menu_edit"), track, track == two && i % 3 == 0);
            // One revert row is enough to mark a batch as restored. Its own batch id, such as R5,
            // must not show up in the list.
            if (i % 5 == 0)
                db.run("INSERT INTO metadata_patch_audit (batch_id, applied_at, source, track_id, prior_track_json, applied_patch_json)"
                       " VALUES (?, ?, ?, ?, '{}', '{}')",
                       QStringLiteral("R%1").arg(i), at, QStringLiteral("revert:") + batch, one);
        }
    });
    // The statement the list is defined by, run by the sqlite3 shell.
    const auto oracle = [&](int limit) {
        // Groups the ordinary rows by batch and takes the earliest time as the batch's time. The
        // left join keeps batches that were not reverted, and DISTINCT stops several revert rows
        // of one batch from repeating it.
        return shell(QStringLiteral(
                         "SELECT g.batch_id || '|' || g.track_count || '|' || g.requested || '|' || (r.original_batch_id IS NOT NULL) "
                         "FROM (SELECT batch_id, MIN(applied_at) AS applied_at, COUNT(*) AS track_count, "
                         "MAX(CAST(requested_embedded_file_write AS INTEGER)) AS requested FROM metadata_patch_audit "
                         "WHERE source NOT LIKE 'revert:%' GROUP BY batch_id) AS g LEFT JOIN (SELECT DISTINCT "
                         "REPLACE(source, 'revert:', '') AS original_batch_id FROM metadata_patch_audit WHERE source LIKE "
                         "'revert:%') AS r ON r.original_batch_id = g.batch_id ORDER BY g.applied_at DESC, g.batch_id DESC LIMIT %1")
                         .arg(limit))
            .split(u'\n');
    };
    // Writes the repository's summaries in the same id|tracks|requested|restored form as the query
    // above, so the two lists compare line by line.
    const auto listed = [&](int limit) {
        QStringList lines;
        for (const MetadataPatchAuditBatchSummary& b : repository.fetchMetadataPatchAuditBatches(limit))
            lines.append(QStringLiteral("%1|%2|%3|%4").arg(b.batchId).arg(b.trackCount).arg(int(b.requestedEmbeddedFileWrite)).arg(int(b.wasRestored)));
        return lines;
    };
    EXPECT_TRUE(repository.fetchMetadataPatchAuditBatches(0).isEmpty());
    const QStringList newest = listed(200);
    ASSERT_EQ(newest.size(), 200);
    // Batch 249 divides by 3 but not by 5, hence a requested file write of 1 and a restored flag
    // of 0.
    EXPECT_EQ(newest.first(), QStringLiteral("B249|2|1|0"));
    EXPECT_EQ(newest, oracle(200));
    // A negative limit means no limit, as in SQLite's own LIMIT, so all 250 batches come back.
    EXPECT_EQ(listed(-1).size(), 250);

    // Rows no writer makes: one batch spread over two times, and a revert prefix in capitals
    // (LIKE ignores ASCII case, so those rows count as revert rows). The list still matches.
    shell(QStringLiteral("UPDATE metadata_patch_audit SET applied_at = '2030-01-01 00:00:00.000' WHERE batch_id = 'B010' AND track_id = %1;"
                         "UPDATE metadata_patch_audit SET source = 'REVERT:B100' WHERE batch_id = 'B100' AND track_id = %1;")
              .arg(one));
    // B010 has one row moved to 2030, but its other row keeps the old time and the earliest one
    // decides. Sorting by the latest row would put B010 at the top, which the short list of five
    // would show as well.
    EXPECT_EQ(listed(200), oracle(200));
    EXPECT_EQ(listed(5), oracle(5));
    // B100 loses one row to the revert side and so counts one track. It is still restored through
    // the row of R100, as REPLACE is case-sensitive and cannot get an id out of the capitalised
    // prefix.
    EXPECT_TRUE(listed(300).contains(QStringLiteral("B100|1|0|1")));
}

TEST_F(MetadataAuditLibrary, DiffsShowWhatEachTrackChanged)
{
    // Created before the other tracks and named with a capital B, yet expected between a.mp3 and
    // c.mp3. Neither order of creation nor plain byte order would give that.
    const qint64 b = addTrack(QStringLiteral("/music/B.mp3"), QStringLiteral("Song "), QStringLiteral("Rock "));
    const qint64 a = addTrack(QStringLiteral("/music/a.mp3"), QStringLiteral("Same"));
    const qint64 c = addTrack(QStringLiteral("/music/c.mp3"), QStringLiteral("C"));
    MetadataPatchItem trimmed{.trackId = b};
    trimmed.patch.title = QStringLiteral("Song");
    // The stored genre is the same word with a trailing blank. The expected diff has no genre
    // entry for this, while the title that loses its blank in the same way is listed.
    trimmed.patch.genre = QStringLiteral("Rock");
    trimmed.patch.trackNumber = 5;
    // A request about the audio file rather than a tag value; the diff shows it as a change of its
    // own.
    trimmed.patch.embedSiblingCoverArtIntoFileIfMissing = true;
    MetadataPatchItem unchanged = titled(a, QStringLiteral("Same"));
    // The title patched above equals the stored one and must yield no entry, so the diff for this
    // track starts with the album.
    unchanged.patch.album = QStringLiteral("Other Album");
    unchanged.canonicalPatch = TrackCanonicalTagPatch{};
    unchanged.canonicalPatch->album = QStringLiteral("Other Album");
    unchanged.canonicalPatch->albumArtist = QStringLiteral("Band");
    // The total number of tracks has no entry in the diff. The track is still listed, with an
    // empty set of changes.
    MetadataPatchItem totalOnly{.trackId = c, .canonicalPatch = TrackCanonicalTagPatch{}};
    totalOnly.canonicalPatch->trackTotal = 12;
    const QString batch = apply({trimmed, unchanged, totalOnly});

    const QString dash = QStringLiteral("\u2014");
    const QList<MetadataPatchAuditTrackChange> changes = repository.metadataPatchAuditTrackChanges(batch);
    // The dash stands for a field that had no value before. The canonical album shows Album as its
    // old value although addTrack sets no canonical tags, so the old value comes from the album
    // column.
    const QList<MetadataPatchAuditTrackChange> expected{
        {a, "/music/a.mp3", {{"Album", "Album", "Other Album"}, {"Album artist (canonical)", dash, "Band"}, {"Album (canonical)", "Album", "Other Album"}}},
        {b, "/music/B.mp3", {{"Title", "Song ", "Song"}, {"Track #", dash, "5"}, {"Embed cover (file)", dash, "Requested when missing"}}},
        {c, "/music/c.mp3", {}},
    };
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(MetadataPatchAuditTrackChange::fromJson(changes[1].toJson()), changes[1]);
    QStringList counted;
    // Adds up how often each label occurs across the tracks. The six counts are equal here, and
    // the labels come out alphabetically; the track without changes adds nothing.
    for (const MetadataFacetChangeCount& count : metadataFacetChangeCounts(changes))
        counted.append(QStringLiteral("%1=%2").arg(count.label).arg(count.count));
    EXPECT_EQ(counted, (QStringList{"Album=1", "Album (canonical)=1", "Album artist (canonical)=1", "Embed cover (file)=1",
                                    "Title=1", "Track #=1"}));
    EXPECT_TRUE(metadataFacetChangeCounts({}).isEmpty());
    EXPECT_TRUE(repository.metadataPatchAuditTrackChanges(QStringLiteral("none")).isEmpty());

    const MetadataPatchItem yearBack = [&] {
        MetadataPatchItem item{.trackId = b};
        // An empty optional means leave alone, not clear: the first batch set track number 5, yet
        // the diff of this batch lists the year and nothing else.
        item.patch.trackNumber = std::nullopt;
        item.patch.year = 2001;
        return item;
    }();
    const QList<MetadataPatchAuditTrackChange> later = repository.metadataPatchAuditTrackChanges(apply({yearBack}));
    ASSERT_EQ(later.size(), 1);
    EXPECT_EQ(later[0].fieldChanges, (QList<MetadataPatchAuditFieldChange>{{"Year", dash, "2001"}}));
}

TEST_F(MetadataAuditLibrary, ScopesCountAndLoadTheirTracks)
{
    const qint64 otherFolder = repository.insertLibraryFolder(QStringLiteral("/other"), QByteArray("t"), QStringLiteral("Other"));
    const qint64 inMusic = addTrack(QStringLiteral("/music/z.mp3"), QStringLiteral("Z"));
    const qint64 noDisc = addTrack(QStringLiteral("/music/y.mp3"), QStringLiteral("Y"));
    const qint64 inOther = addTrack(QStringLiteral("/other/x.mp3"), QStringLiteral("X"), std::nullopt, otherFolder);
    database->dbWriter->write([&](Connection& db) {
        // Gives one track a disc number, so that it sorts behind those without one even though its
        // path comes before the one in /other.
        db.run("UPDATE tracks SET disc_number = 1 WHERE id = ?", inMusic);
        // Stores text that is not valid JSON, to show that loading gets past it.
        db.run("UPDATE tracks SET canonical_tags = '{not json' WHERE id = ?", noDisc);
    });
    const qint64 orphan = addTrack(QStringLiteral("/loose/w.mp3"), QStringLiteral("W"));
    // Makes the track an orphan by a direct update, because addTrack puts a track without a given
    // folder into /music.
    database->dbWriter->write([&](Connection& db) { db.run("UPDATE tracks SET library_folder_id = NULL WHERE id = ?", orphan); });

    const auto ids = [](const QList<Track>& tracks) {
        QList<qint64> list;
        for (const Track& track : tracks)
            list.append(track.id);
        return list;
    };
    // A missing folder set stands for the whole library and an empty set for no folder at all. The
    // orphan flag matters for a given set; the whole library includes the orphan even with the
    // flag off.
    struct Case {
        const char* name;
        std::optional<QSet<qint64>> folders;
        bool orphans;
        QList<qint64> expected;
    };
    const QList<Case> cases{
        // One artist and album throughout: tracks without a disc number first, then by path.
        {"whole library", std::nullopt, false, {orphan, noDisc, inOther, inMusic}},
        {"no folder, no orphans", QSet<qint64>{}, false, {}},
        {"orphans only", QSet<qint64>{}, true, {orphan}},
        {"one folder", QSet<qint64>{folderId}, false, {noDisc, inMusic}},
        {"two folders and orphans", QSet<qint64>{folderId, otherFolder}, true, {orphan, noDisc, inOther, inMusic}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ids(repository.tracksForMetadataAudit(c.folders, c.orphans)), c.expected);
        // The count comes from a separate call, so it is held against the same expectation as the
        // loaded list to keep the two from drifting apart.
        EXPECT_EQ(repository.metadataAuditTrackCount(c.folders, c.orphans), c.expected.size());
    }
    const QList<Track> all = repository.allTracksForMetadataAudit();
    ASSERT_EQ(all.size(), 4);
    for (const Track& track : all) {
        ASSERT_TRUE(track.canonicalTags) << track.path.toStdString();
        EXPECT_EQ(track.canonicalTags->title, track.title) << "unreadable stored tags fall back to the columns";
    }

    // An empty scope without orphans reads nothing at all: it even survives a missing table.
    shell(QStringLiteral("ALTER TABLE tracks RENAME TO tracks_elsewhere"));
    // The tracks table is gone under its usual name, so a result of 0 means that no query touched
    // it.
    EXPECT_EQ(repository.metadataAuditTrackCount(QSet<qint64>{}, false), 0);
    EXPECT_TRUE(repository.tracksForMetadataAudit(QSet<qint64>{}, false).isEmpty());
    // A prefix of blanks is settled before any query as well.
    EXPECT_TRUE(repository.metadataFieldSuggestions(MetadataFieldSuggestionKind::genre, QStringLiteral("  "), 12).isEmpty());
    // The counter-check: a scope that does need the table fails now, which shows that the rename
    // took effect and the calls above did not pass by accident.
    EXPECT_THROW(repository.metadataAuditTrackCount(std::nullopt, false), DatabaseError);
}

TEST_F(MetadataAuditLibrary, FieldSuggestionsMatchPrefixesLiterally)
{
    // Tracks of this folder must not feed the suggestions; the last track added below is the one
    // placed in it.
    const qint64 hidden = repository.insertLibraryFolder(QStringLiteral("/hidden"), QByteArray("t"), QStringLiteral("Hidden"));
    repository.setLibraryFolderVisible(hidden, false);
    int n = 0;
    // The running number keeps paths distinct. A track for the hidden folder gets a /music path
    // too, so its folder id alone decides that it is hidden.
    const auto add = [&](const QString& genre, const QString& album, std::optional<qint64> folder = std::nullopt) {
        addTrack(QStringLiteral("/music/%1.mp3").arg(++n), QStringLiteral("T"), genre, folder, album);
    };
    // The albums come in pairs that differ if the prefix is read as a LIKE pattern: 50% would also
    // match 500 Miles, and AC_ would also match ACDC. The backslash gets a pair of its own.
    add(QStringLiteral("Rock"), QStringLiteral("50% Off"));
    add(QStringLiteral("rock"), QStringLiteral("500 Miles"));
    add(QStringLiteral("Roots"), QStringLiteral("AC_DC"));
    add(QStringLiteral("Rock "), QStringLiteral("ACDC"));
    add(QStringLiteral("   "), QStringLiteral("a\\b"));
    add(QStringLiteral(" Rocket"), QStringLiteral("ab"));
    add(QStringLiteral("Rocksteady"), QStringLiteral("50%s"), hidden);

    const auto suggest = [&](MetadataFieldSuggestionKind kind, const char* prefix, int limit = 12) {
        return repository.metadataFieldSuggestions(kind, QLatin1String(prefix), limit);
    };
    // One spelling per name the Genres tiles group as one, trimmed.
    const QStringList ro = suggest(MetadataFieldSuggestionKind::genre, "ro");
    // Rock, rock and the one with a trailing blank merge into a single entry. Rocket is found in
    // spite of its leading blank, and Rocksteady is missing because its folder is hidden.
    EXPECT_EQ(ro, (QStringList{"Rock", "Rocket", "Roots"}));
    // The typed prefix is trimmed as well, line break included.
    EXPECT_EQ(suggest(MetadataFieldSuggestionKind::genre, "  ro \n"), ro);
    EXPECT_EQ(suggest(MetadataFieldSuggestionKind::genre, "ro", 2).size(), 2);
    // The hidden folder has an album 50%s that would match literally, so this checks visibility
    // along with the wildcard.
    EXPECT_EQ(suggest(MetadataFieldSuggestionKind::album, "50%"), QStringList{"50% Off"});
    EXPECT_EQ(suggest(MetadataFieldSuggestionKind::album, "AC_"), QStringList{"AC_DC"});
    EXPECT_EQ(suggest(MetadataFieldSuggestionKind::album, "a\\"), QStringList{"a\\b"});
    EXPECT_TRUE(suggest(MetadataFieldSuggestionKind::composer, "a").isEmpty());
    // Each kind must come back unchanged from its text form; the loop over the full list takes in
    // kinds added there later.
    for (const MetadataFieldSuggestionKind kind : allMetadataFieldSuggestionKinds())
        EXPECT_EQ(fromText<MetadataFieldSuggestionKind>(toText(kind)), kind);
}

// Artist and album suggestions give one spelling per name the lists group as one, its most common,
// matched beyond ASCII case and Unicode form, in the lists' order.
TEST_F(MetadataAuditLibrary, ArtistAndAlbumSuggestionsGiveOneSpellingPerGroupedName)
{
    int n = 0;
    const auto add = [&](const QString& artist, const QString& album) {
        const qint64 id = addTrack(QStringLiteral("/music/s%1.mp3").arg(++n), QStringLiteral("T"), std::nullopt, std::nullopt, album);
        // addTrack gives every track the same artist, so the wanted name is written over it
        // afterwards.
        database->dbWriter->write([&](Connection& db) { db.run(QStringLiteral("UPDATE tracks SET artist = ? WHERE id = ?"), artist, id); });
    };
    // The first two artists are the same name, once with a composed accented letter and once with
    // a plain letter and a combining mark. Grouping has to see them as one.
    add(QStringLiteral("\u00c9lan"), QStringLiteral("\u00c9t\u00e9"));
    add(QStringLiteral("E\u0301lan"), QStringLiteral("\u00c9T\u00c9"));
    add(QStringLiteral("Ilhan"), QStringLiteral("Ete"));
    add(QStringLiteral("ilhan"), QStringLiteral("Ivory"));
    add(QStringLiteral("Ilhan "), QStringLiteral("ivory"));
    add(QStringLiteral("Moon"), QStringLiteral("Ivory"));
    add(QStringLiteral("Mirror"), QStringLiteral("\u00celes"));
    add(QStringLiteral("\u212aelvin"), QStringLiteral("Kelp")); // the Kelvin sign

    const auto suggest = [&](MetadataFieldSuggestionKind kind, const QString& prefix) {
        return repository.metadataFieldSuggestions(kind, prefix, 12);
    };
    // Artists and albums treat accents differently: the artist prefix e does not find the accented
    // name, while the accented album prefix finds Ete. The three spellings of that album are used
    // once each, and the tie goes to the plain one. Ivory wins over ivory by two uses to one. The
    // name stored with the Kelvin sign is found by ke and returned with an ordinary K.
    const struct {
        MetadataFieldSuggestionKind kind;
        QString prefix;
        QStringList expected;
    } cases[] = {
        {MetadataFieldSuggestionKind::artist, QStringLiteral("\u00e9"), {QStringLiteral("\u00c9lan")}},
        {MetadataFieldSuggestionKind::artist, QStringLiteral("E\u0301L"), {QStringLiteral("\u00c9lan")}},
        {MetadataFieldSuggestionKind::artist, QStringLiteral("e"), {}},
        {MetadataFieldSuggestionKind::artist, QStringLiteral("i"), {QStringLiteral("Ilhan")}},
        {MetadataFieldSuggestionKind::artist, QStringLiteral("M"), {QStringLiteral("Mirror"), QStringLiteral("Moon")}},
        {MetadataFieldSuggestionKind::artist, QStringLiteral("ke"), {QStringLiteral("Kelvin")}},
        {MetadataFieldSuggestionKind::album, QStringLiteral("\u00e9t"), {QStringLiteral("Ete")}},
        {MetadataFieldSuggestionKind::album, QStringLiteral("i"), {QStringLiteral("\u00celes"), QStringLiteral("Ivory")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((toText(c.kind) + u' ' + c.prefix).toStdString());
        EXPECT_EQ(suggest(c.kind, c.prefix), c.expected);
    }
}

// Filled by the handler below and emptied by the test itself, as no capture object looks after it.
QStringList capturedScopeLines;

// The severity is ignored, because the test that uses this compares texts.
void captureScopeLine(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (context.category && QByteArray(context.category) == "kavro.metadataAudit")
        capturedScopeLines.append(message);
}

// n tracks of one album, each stored with an album artist only its canonical tags know.
void seedTaggedTracks(LibraryDatabase& database, qint64 folderId, int n)
{
    database.dbWriter->write([&](Connection& db) {
        // The recursive part counts from 1 to n, so one statement makes all rows, with paths
        // /music/1.mp3 to /music/n.mp3. The parameters are bound by position: first the count,
        // then the folder id.
        db.run("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)\n"
               "INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id, canonical_tags)\n"
               "SELECT '/music/' || i || '.mp3', 'Song ' || i, 'Artist', 'Album', 200, ?, "
               "'{\"album_artist\":\"Band\",\"artists\":[],\"genres\":[],\"performers\":[]}' FROM n",
               n, folderId);
    });
}

TEST_F(MetadataAuditLibrary, LargeScopesLoadFromTheirColumnsButLowRiskFixesSeeStoredTags)
{
    // One track short of the 12000 at which the load leaves out the stored tags.
    seedTaggedTracks(*database, folderId, 11999);
    capturedScopeLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureScopeLine);
    const QList<Track> below = repository.allTracksForMetadataAudit();
    EXPECT_TRUE(capturedScopeLines.isEmpty());
    // Brings the library to exactly 12000 tracks, showing that the limit itself already counts as
    // large. This track has no stored album artist, which the counting below has to allow for.
    addTrack(QStringLiteral("/music/last.mp3"), QStringLiteral("Last"));
    const QList<Track> large = repository.allTracksForMetadataAudit();
    // The handler goes back before the first ASSERT, since a failed ASSERT leaves the test at once
    // and would skip this line.
    qInstallMessageHandler(previous);

    ASSERT_EQ(below.size(), 11999);
    EXPECT_TRUE(std::all_of(below.begin(), below.end(), [](const Track& t) { return t.canonicalTags && t.canonicalTags->albumArtist == u"Band"; }));
    ASSERT_EQ(large.size(), 12000);
    EXPECT_TRUE(std::none_of(large.begin(), large.end(), [](const Track& t) { return t.canonicalTags.has_value(); }));
    EXPECT_EQ(capturedScopeLines,
              QStringList{"metadata audit hot-only track load tracks=12000 (skipped per-row canonical_tags decode)"});

    // The post-index road hands that load on: the analysis still gets every track's stored tags,
    // and a track changed since the load comes as it is now.
    database->dbWriter->write([](Connection& db) {
        // Changes a track after the load, so the copy in the list passed on below is out of date.
        // The new tags hold no title, which the last checks rely on.
        db.run("UPDATE tracks SET title = 'Changed', canonical_tags = '{\"album_artist\":\"Other\",\"artists\":[],"
               "\"genres\":[],\"performers\":[]}' WHERE path = '/music/5.mp3'");
    });
    qsizetype seen = 0;
    qsizetype withStoredTags = 0;
    std::optional<Track> changed;
    // The callback stands in for the analysis: it records the tracks it is given and returns no
    // findings. The result is therefore 0 and the audit table stays empty.
    EXPECT_EQ(repository.applyLowRiskAutoFixes(large, [&](const QList<Track>& tracks) {
        seen = tracks.size();
        // Of the 11999 seeded tracks one now has Other as album artist, leaving 11998 with Band.
        // The track added by hand is let in by its path as long as it has tags at all, which makes
        // 11999.
        withStoredTags = std::count_if(tracks.begin(), tracks.end(), [](const Track& t) {
            return t.canonicalTags && (t.canonicalTags->albumArtist == u"Band" || t.path == u"/music/last.mp3");
        });
        for (const Track& track : tracks)
            if (track.path == u"/music/5.mp3")
                changed = track;
        return QList<MetadataFinding>{};
    }),
              0);
    EXPECT_EQ(seen, 12000);
    EXPECT_EQ(withStoredTags, 11999);
    ASSERT_TRUE(changed && changed->canonicalTags);
    EXPECT_EQ(changed->title, QStringLiteral("Changed"));
    EXPECT_EQ(changed->canonicalTags->albumArtist, QStringLiteral("Other"));
    // The title inside the tags comes from the title column, as the stored JSON has none.
    EXPECT_EQ(changed->canonicalTags->title, QStringLiteral("Changed"));
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM metadata_patch_audit")), QStringLiteral("0"));
}

TEST_F(MetadataAuditLibrary, LowRiskFixesApplyAsOneBatch)
{
    QList<qint64> ids;
    for (int i = 0; i < 5; ++i)
        ids.append(addTrack(QStringLiteral("/music/%1.mp3").arg(i), QStringLiteral(" Song %1 ").arg(i)));
    // Builds one finding per remembered id without looking at the database, so a track deleted in
    // the meantime still gets its patch.
    const auto trims = [&] {
        QList<MetadataFinding> findings;
        for (const qint64 id : ids)
            findings.append(MetadataFinding{.id = QStringLiteral("trim|%1").arg(id), .kind = MetadataFindingKind::trimmableWhitespace,
                                            .affectedTrackIds = {id}, .suggestedPatches = {titled(id, QStringLiteral("Song"))},
                                            .isAutoFixable = true, .autoFixRisk = MetadataAutoFixRisk::low});
        return findings;
    };

    // The findings are still marked as auto-fixable, but with medium risk. Both conditions have to
    // hold, so nothing is applied and no audit row is written.
    EXPECT_EQ(repository.applyLowRiskAutoFixes(repository.allTracksForMetadataAudit(), [&](const QList<Track>&) {
        QList<MetadataFinding> medium = trims();
        for (MetadataFinding& finding : medium)
            finding.autoFixRisk = MetadataAutoFixRisk::medium;
        return medium;
    }),
              0);
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM metadata_patch_audit")), QStringLiteral("0"));

    // One track goes while the analysis runs: its item is still counted, the apply skips it.
    EXPECT_EQ(repository.applyLowRiskAutoFixes(repository.allTracksForMetadataAudit(), [&](const QList<Track>&) {
        // Runs inside the analysis callback, after the tracks were loaded and before the findings
        // are returned, so the patches include one for a row that no longer exists.
        database->dbWriter->write([&](Connection& db) { db.run("DELETE FROM tracks WHERE id = ?", ids[2]); });
        return trims();
    }),
              5);
    // Four rows against the returned count of 5: the deleted track leaves no audit row. The others
    // share one batch and one source, and none of them asks for a write to the audio file.
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) || '|' || COUNT(DISTINCT batch_id) || '|' || MIN(source) || '|' || MAX(source) || '|' || "
                                   "MAX(requested_embedded_file_write) FROM metadata_patch_audit")),
              QStringLiteral("4|1|post_index_low_risk|post_index_low_risk|0"));
    // Counting the patched title shows that the four remaining tracks were changed, not merely
    // logged.
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM tracks WHERE title = 'Song'")), QStringLiteral("4"));
    const QList<MetadataPatchAuditBatchSummary> batches = repository.fetchMetadataPatchAuditBatches(200);
    ASSERT_EQ(batches.size(), 1);
    EXPECT_EQ(MetadataPatchAuditSourceFormatting::displayLabel(batches[0].source), QStringLiteral("Post-index low-risk auto-fix"));
}

TEST(MetadataPatchAuditSourceFormatting, LabelsOfSources)
{
    using MetadataPatchAuditSourceFormatting::displayLabel;
    // A source is split at the bars. Known beginnings choose a label, and a seq part or the
    // carousel form refines it. An unknown source shows its first part that is not empty, so
    // |manual|x is read as manual. The match is case-sensitive, which leaves Manual as it is, and
    // a source made of bars alone is shown whole.
    const QList<std::pair<QString, QString>> cases{
        {"metadata_fix_suggested|album X|seq|3", "Fix metadata \u00b7 section"},
        {"metadata_fix_carousel|anything", "Fix metadata \u00b7 preview"},
        {"metadata_fix_suggested|album X", "Fix metadata"},
        {"fix_metadata_old", "Fix metadata"},
        {"metadata_review_finding|trim|7", "Metadata review"},
        {"metadata_review_apply_low_risk", "Metadata review \u00b7 low-risk"},
        {"revert:ABC", "Restored library index"},
        {"post_index_low_risk", "Post-index low-risk auto-fix"},
        {"context_menu_edit", "Track editor"},
        {"metadata_fix_album_review_batch", "Album review"},
        {"manual", "Manual apply"},
        {"Manual", "Manual"},
        {"album_folder_consensus|detail", "album_folder_consensus"},
        {"|manual|x", "Manual apply"},
        {"", ""},
        {"||", "||"},
    };
    for (const auto& [source, label] : cases)
        EXPECT_EQ(displayLabel(source), label) << source.toStdString();
    // This prefix is what ties a revert's rows to the batch they undo, so it has to match the one
    // the batch list looks for.
    EXPECT_EQ(MetadataPatchAuditSourceFormatting::revertSource(QStringLiteral("B1")), QStringLiteral("revert:B1"));
    EXPECT_TRUE(MetadataPatchAuditSourceFormatting::isRevertSource(u"revert:B1"));
    // Stricter than the list's SQL, where LIKE takes the capitalised prefix for a revert as well.
    EXPECT_FALSE(MetadataPatchAuditSourceFormatting::isRevertSource(u"REVERT:B1"));
}

} // namespace
} // namespace kavro
