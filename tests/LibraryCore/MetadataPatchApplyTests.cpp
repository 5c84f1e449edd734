/*
 * Applies batches of metadata patches through a LibraryRepository to a real SQLite file, then
 * checks the track rows, their stored canonical tags, the audit rows and the journal of file
 * writes still owed. A typical test inserts tracks straight through the connection, builds patch
 * items around the returned ids, applies them as one batch and reads the result back. Reading goes
 * two ways: typed records through dbWriter, and raw SQL through the sqlite3 shell on the same
 * file. The fixture is built anew for each TEST_F, so rows, triggers and cached state do not leak
 * between tests. The last test needs no database and covers the JSON coding of the prior row
 * alone.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Metadata/MetadataPatchAuditCoding.h"
#include "LibraryCore/Metadata/MetadataPatchAuditRecord.h"
#include "LibraryCore/Metadata/PendingFileTagWrite.h"
#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/JsonDecodingError.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryDatabaseTestSupport.h"
#include "Support/QtPrinting.h"

namespace kavro {
namespace {

// A library file on the real schema (so the sqlite3 shell can read what we wrote) with one visible
// folder.
class MetadataPatchApply : public ::testing::Test {
protected:
    MetadataPatchApply()
        : path(dir.filePath(QStringLiteral("library.sqlite")))
        , database(LibraryDatabase::open(path))
        , repository(database)
    {
        // Runs in the body because it writes through the finished repository. addTrack stamps this
        // id on the tracks it inserts, so the folder has to exist before the first of them.
        folderId = repository.insertLibraryFolder(QStringLiteral("/music"), QByteArray("t"), QStringLiteral("Music"));
    }

    // Inserts the record directly, past the repository's patch code, so a test can store columns
    // and canonical tags that disagree. Without tags the canonicalTags column stays null, which is
    // how a row looks that no patch has touched yet.
    qint64 addTrack(const QString& trackPath, const QString& artist, const QString& album, const std::optional<QString>& genre,
                    const std::optional<CanonicalTrackTags>& tags = std::nullopt, const QString& title = QStringLiteral("Song"))
    {
        return database->dbWriter->write([&](Connection& db) {
            TrackRecord record;
            record.path = trackPath;
            record.title = title;
            record.artist = artist;
            record.album = album;
            record.durationSeconds = 200.5;
            record.genre = genre;
            record.libraryFolderId = folderId;
            if (tags)
                record.canonicalTags = QString::fromUtf8(tags->jsonString());
            record.insert(db);
            // The id is an empty optional until insert has filled it in, so it can be read only
            // after that call.
            return *record.id;
        });
    }

    // Dereferences the fetched optional without a check: the id must belong to a row that still
    // exists.
    TrackRecord row(qint64 id)
    {
        return database->dbWriter->read([&](Connection& db) { return *TrackRecord::fetchOne(db, id); });
    }

    // A snapshot of the whole table, for comparing full rows before and after a batch that must
    // roll back.
    QList<TrackRecord> allRows()
    {
        return database->dbWriter->read([](Connection& db) { return TrackRecord::fetchAll(db); });
    }

    // Tests index this list by the order in which the batch wrote its rows, the first applied item
    // at 0.
    QList<MetadataPatchAuditRecord> auditRows()
    {
        return database->dbWriter->read([](Connection& db) { return MetadataPatchAuditRecord::fetchAll(db); });
    }

    // Needs a non-null canonicalTags column. For a track added without tags that holds only once
    // an applied patch has written them.
    CanonicalTrackTags storedTags(qint64 id) { return CanonicalTrackTags::fromJson(row(id).canonicalTags->toUtf8()); }

    // Trimming drops the newline the shell prints after its last row; newlines between rows stay,
    // so results of several rows are compared with \n inside the expected text.
    QString shell(const QString& sql) { return test::sqliteShell({path, sql}).trimmed(); }

    // A test that later compares batch ids has to keep the returned context in a variable, since
    // the id belongs to that batch. The true ends up as requestedEmbeddedFileWrite in the audit
    // row.
    static MetadataPatchApplyAuditContext context(const QString& source = QStringLiteral("metadata_fix_suggested|t"))
    {
        return MetadataPatchApplyAuditContext::newBatch(source, true);
    }

    // The order of these members matters. They are initialized from top to bottom, each from the
    // one before it: the path from the directory, the database from the path, the repository from
    // the database. Destruction runs the other way, so the directory is removed after the fixture
    // has let go of the database.
    QTemporaryDir dir;
    QString path;
    std::shared_ptr<LibraryDatabase> database;
    LibraryRepository repository;
    qint64 folderId = 0;
};

TEST_F(MetadataPatchApply, HotColumnsAndCanonicalTagsMoveInStepAndTheAuditKeepsThePriorRow)
{
    // These tags deliberately have no artist list, so the list found after the patch can only come
    // from the patched artist.
    CanonicalTrackTags tags;
    tags.title = QStringLiteral("Song");
    tags.genre = QStringLiteral("Rock");
    tags.genres = {QStringLiteral("Rock")};
    // The quotes test nested escaping. The canonical tags are JSON text stored as a string inside
    // the audit's own JSON, so the comment is escaped twice and the shell query below needs two
    // json_extract calls to get it back.
    tags.comment = QStringLiteral("say \"hi\"");
    const qint64 id = addTrack(QStringLiteral("/music/A/B/01.mp3"), QStringLiteral("Old"), QStringLiteral("Album"),
                               QStringLiteral("Rock"), tags);
    // Read before the patch is applied; the audit row must later decode to exactly this record.
    const TrackRecord before = row(id);

    // The item carries a narrow patch and a canonical patch that overlap on genre, \" Jazz \"
    // against \"Bebop\", to show which one wins. The padded artist shows that values are trimmed
    // on the way into the row.
    MetadataPatchItem item{.trackId = id};
    item.patch.artist = QStringLiteral("  New Artist ");
    item.patch.genre = QStringLiteral(" Jazz ");
    item.canonicalPatch = TrackCanonicalTagPatch{};
    item.canonicalPatch->genre = QStringLiteral("Bebop");
    const MetadataPatchApplyAuditContext audit = context();
    repository.applyMetadataPatches({item}, audit);

    const TrackRecord after = row(id);
    const CanonicalTrackTags applied = storedTags(id);
    EXPECT_EQ(after.artist, QStringLiteral("New Artist"));
    EXPECT_EQ(applied.artists, QStringList{QStringLiteral("New Artist")});
    // The canonical patch wins over the narrow one; the companion list still comes from the narrow genre.
    EXPECT_EQ(after.genre, QStringLiteral("Bebop"));
    EXPECT_EQ(applied.genre, QStringLiteral("Bebop"));
    EXPECT_EQ(applied.genres, QStringList{QStringLiteral("Jazz")});
    // A field that neither patch mentions must survive the rewrite of the tags JSON.
    EXPECT_EQ(applied.comment, tags.comment);
    EXPECT_EQ(after.path, before.path);
    EXPECT_EQ(after.durationSeconds, before.durationSeconds);

    const QList<MetadataPatchAuditRecord> rows = auditRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].batchId, audit.batchId);
    // Pins the text form of the id: uppercase hex with hyphens and no braces, unlike the braced
    // lowercase text QUuid gives by default.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$")).match(rows[0].batchId).hasMatch());
    EXPECT_EQ(rows[0].source, audit.source);
    EXPECT_EQ(rows[0].trackId, id);
    EXPECT_TRUE(rows[0].requestedEmbeddedFileWrite);
    EXPECT_EQ(MetadataPatchAuditCoding::decodePriorTrack(rows[0].priorTrackJson), before);
    // Only the genre is adjusted in the expected item. The artist is expected back as it was
    // requested, spaces included, although the row itself holds the trimmed name.
    MetadataPatchItem recorded = item;
    recorded.patch.genre = QStringLiteral("Jazz"); // trimmed as applied
    EXPECT_EQ(rows[0].decodedAppliedPatch(), recorded);

    // What an independent reader sees in the stored JSON.
    EXPECT_EQ(shell(QStringLiteral("SELECT json_extract(prior_track_json, '$.artist') || '|' || "
                                   "json_extract(prior_track_json, '$.path') || '|' || "
                                   "json_extract(json_extract(prior_track_json, '$.canonicalTags'), '$.comment') || '|' || "
                                   "json_extract(applied_patch_json, '$.patch.genre') || '|' || "
                                   "json_extract(applied_patch_json, '$.canonicalPatch.genre') || '|' || "
                                   "requested_embedded_file_write FROM metadata_patch_audit")),
              QStringLiteral("Old|/music/A/B/01.mp3|say \"hi\"|Jazz|Bebop|1"));
    // Searches the raw text, because a JSON parser would accept the slashes written as \\/ just as
    // well and hide the difference.
    EXPECT_TRUE(rows[0].priorTrackJson.contains(QStringLiteral("\"path\":\"/music/A/B/01.mp3\"")));
    // Optional fields without a value are left out of the JSON instead of being written as null.
    // The track added above sets none of these four.
    for (const char* absent : {"\"composer\"", "\"rating\"", "\"lastPlayedAt\"", "\"trackNumber\""})
        EXPECT_FALSE(rows[0].priorTrackJson.contains(QLatin1String(absent))) << absent;
    // Date and time with milliseconds, every part at a fixed width, so that comparing the texts
    // also compares the times.
    EXPECT_TRUE(shell(QStringLiteral("SELECT applied_at FROM metadata_patch_audit"))
                    .contains(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))));
}

// A fix that clears the genre clears what browse shows too: a kept column would bring the same
// finding back at the next scan (and the low-risk road would apply it after every indexing run).
TEST_F(MetadataPatchApply, BlankGenreClearsTheTagAndTheColumn)
{
    // No tags are passed, so the genre lives in the column alone and the patch has to build the
    // stored tags itself.
    const qint64 id = addTrack(QStringLiteral("/music/a.mp3"), QStringLiteral("A"), QStringLiteral("X"), QStringLiteral("Rock"));
    MetadataPatchItem item{.trackId = id};
    item.patch.genre = QStringLiteral("   ");
    repository.applyMetadataPatches({item}, context());

    EXPECT_EQ(row(id).genre, std::nullopt);
    EXPECT_EQ(storedTags(id).genre, std::nullopt);
    EXPECT_TRUE(storedTags(id).genres.isEmpty());
    ASSERT_EQ(auditRows().size(), 1);
    // The optional is engaged and holds an empty text, which means \"clear the genre\". An empty
    // optional would mean that the patch does not mention the genre at all, so the three spaces
    // must not be recorded that way.
    EXPECT_EQ(auditRows()[0].decodedAppliedPatch().patch.genre, QString());
}

// A fixed year takes a release date of another year along, or the next analysis proposes the old
// year back from the date; a date the patch sets itself, or one of the same year, stays.
TEST_F(MetadataPatchApply, AYearFixMovesAContradictingReleaseDate)
{
    // The item leaves trackId open; the loop fills it in once the track is inserted.
    struct Case {
        const char* name;
        QString storedDate;
        MetadataPatchItem item;
        QString expectedDate;
    };
    const auto dated = [](const QString& date) {
        CanonicalTrackTags tags;
        tags.releaseDate = date;
        return tags;
    };
    // A date that has to move shrinks to the bare year: 1919-05-03 with the year 2019 becomes 2019
    // and not 2019-05-03, as the day belonged to the other year. The year may come from either the
    // narrow or the canonical patch, and a patch without a year leaves the date alone.
    const QList<Case> cases{
        {"narrow year over a year date", u"1919"_qs, {.patch = {.year = 2019}}, u"2019"_qs},
        {"canonical year over a full date", u"1919-05-03"_qs, {.canonicalPatch = TrackCanonicalTagPatch{.year = 2019}}, u"2019"_qs},
        {"same year keeps the day", u"2019-05-03"_qs, {.patch = {.year = 2019}}, u"2019-05-03"_qs},
        {"the patch's own date wins", u"1919"_qs,
         {.patch = {.year = 2019}, .canonicalPatch = TrackCanonicalTagPatch{.releaseDate = u"2018-01-01"_qs}}, u"2018-01-01"_qs},
        {"no year in the patch", u"1919"_qs, {.patch = {.title = u"Snø"_qs}}, u"1919"_qs},
    };
    int n = 0;
    // Taken by value because the loop writes the track id into the item, and the list is const.
    for (Case c : cases) {
        const qint64 id = addTrack(u"/music/y%1.mp3"_qs.arg(++n), u"A"_qs, u"X"_qs, std::nullopt, dated(c.storedDate));
        c.item.trackId = id;
        repository.applyMetadataPatches({c.item}, context());
        // The shell prints a JSON string without its quotes, so the expected texts can be compared
        // as they stand.
        EXPECT_EQ(shell(u"SELECT json_extract(canonical_tags, '$.release_date') FROM tracks WHERE id = %1;"_qs.arg(id)),
                  c.expectedDate)
            << c.name;
    }
}

// The sign of an applied item is the title. The column says \"drifted\" while the tags say \"Real
// Title\", and no patch here touches the title, so the column changes only when the item is really
// processed and the columns are rewritten from the tags.
TEST_F(MetadataPatchApply, WhichItemsAreAppliedAndAudited)
{
    struct Case {
        const char* name;
        TrackMetadataPatch patch;
        std::optional<TrackCanonicalTagPatch> canonical;
        bool applied;
    };
    // Cover bytes are material for an embed, not a request for one, so on their own they must not
    // cause a write or an audit row.
    TrackMetadataPatch prefetchedOnly;
    prefetchedOnly.prefetchedCoverArtJPEGForEmbedIfMissing = QByteArray("\xff\xd8jpeg");
    TrackMetadataPatch embedTrue;
    embedTrue.embedSiblingCoverArtIntoFileIfMissing = true;
    // An engaged false asks for nothing. Its case pairs it with a canonical patch that exists but
    // sets no field, so neither optional may count as a change merely by being present.
    TrackMetadataPatch embedFalse;
    embedFalse.embedSiblingCoverArtIntoFileIfMissing = false;
    // An empty list is a value, \"no artists\", and therefore a change; an unset optional would
    // leave the list alone.
    TrackCanonicalTagPatch emptyArtists;
    emptyArtists.artists = QStringList{};
    const QList<Case> cases{
        {"nothing", {}, std::nullopt, false},
        {"prefetched cover only", prefetchedOnly, std::nullopt, false},
        {"embed request false", embedFalse, TrackCanonicalTagPatch{}, false},
        {"embed request true", embedTrue, std::nullopt, true},
        {"canonical empty list", {}, emptyArtists, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The column drifted from the tags: any applied item brings it back in line.
        CanonicalTrackTags tags;
        tags.title = QStringLiteral("Real Title");
        const qint64 id = addTrack(QStringLiteral("/music/") + QLatin1String(c.name) + QStringLiteral(".mp3"), QStringLiteral("A"),
                                   QStringLiteral("X"), std::nullopt, tags, QStringLiteral("drifted"));
        // The cases share one database, so audit rows pile up over the loop and only the
        // difference says what this item added.
        const qsizetype auditBefore = auditRows().size();
        repository.applyMetadataPatches({MetadataPatchItem{.trackId = id, .patch = c.patch, .canonicalPatch = c.canonical}}, context());
        EXPECT_EQ(row(id).title, c.applied ? QStringLiteral("Real Title") : QStringLiteral("drifted"));
        EXPECT_EQ(auditRows().size() - auditBefore, c.applied ? 1 : 0);
    }
}

TEST_F(MetadataPatchApply, OneBatchSkipsMissingTracksAndSeesItsOwnEarlierItems)
{
    const qint64 a = addTrack(QStringLiteral("/music/a.mp3"), QStringLiteral("A"), QStringLiteral("X"), std::nullopt);
    const qint64 b = addTrack(QStringLiteral("/music/b.mp3"), QStringLiteral("B"), QStringLiteral("X"), std::nullopt);
    const qint64 gone = addTrack(QStringLiteral("/music/c.mp3"), QStringLiteral("C"), QStringLiteral("X"), std::nullopt);
    // Deleted after insertion, so the id was a real one and no longer has a row, as when a track
    // disappears between analysis and fix.
    database->dbWriter->write([&](Connection& db) { db.run(QStringLiteral("DELETE FROM tracks WHERE id = ?"), gone); });

    auto titled = [](qint64 id, const QString& title) {
        MetadataPatchItem item{.trackId = id};
        item.patch.title = title;
        return item;
    };
    // The missing track stands in the middle on purpose: the items after it must still be applied.
    // Track a appears twice to show that the later item wins and that each application is audited
    // by itself.
    repository.applyMetadataPatches({titled(a, QStringLiteral("First")), titled(gone, QStringLiteral("Lost")),
                                     titled(a, QStringLiteral("Second")), titled(b, QStringLiteral("Other"))},
                                    context());

    EXPECT_EQ(row(a).title, QStringLiteral("Second"));
    EXPECT_EQ(row(b).title, QStringLiteral("Other"));
    const QList<MetadataPatchAuditRecord> rows = auditRows();
    ASSERT_EQ(rows.size(), 3);
    for (const MetadataPatchAuditRecord& r : rows) {
        EXPECT_EQ(r.batchId, rows[0].batchId);
        // One time is shared by the whole batch instead of being taken per row, so the rows of a
        // batch group by time as well as by id.
        EXPECT_EQ(r.appliedAt, rows[0].appliedAt);
        EXPECT_EQ(r.source, rows[0].source);
    }
    // Consecutive ids show that the skipped item wrote no audit row between the two for track a.
    EXPECT_EQ(*rows[1].id, *rows[0].id + 1);
    EXPECT_EQ(rows[0].trackId, a);
    // The second item's prior row holds \"First\", not the inserted \"Song\". The prior state is
    // read when the item's turn comes, after the earlier item has been written.
    EXPECT_EQ(MetadataPatchAuditCoding::decodePriorTrack(rows[1].priorTrackJson).title, QStringLiteral("First"));
    EXPECT_EQ(rows[2].trackId, b);
}

// Leaving out the context turns off the audit and nothing else: the column and the stored tags
// still both take the new year.
TEST_F(MetadataPatchApply, WithoutAuditContextRowsChangeAndNothingIsAudited)
{
    const qint64 id = addTrack(QStringLiteral("/music/a.mp3"), QStringLiteral("A"), QStringLiteral("X"), std::nullopt);
    MetadataPatchItem item{.trackId = id};
    item.patch.year = 1969;
    repository.applyMetadataPatches({item}, std::nullopt);
    EXPECT_EQ(row(id).year, 1969);
    EXPECT_EQ(storedTags(id).year, 1969);
    EXPECT_TRUE(auditRows().isEmpty());
}

TEST_F(MetadataPatchApply, AFailureOnTheLastItemLeavesTracksAndAuditAsTheyWere)
{
    const qint64 a = addTrack(QStringLiteral("/music/a.mp3"), QStringLiteral("A"), QStringLiteral("X"), std::nullopt);
    const qint64 b = addTrack(QStringLiteral("/music/b.mp3"), QStringLiteral("B"), QStringLiteral("X"), std::nullopt);
    database->dbWriter->write([](Connection& db) {
        // In SQLite, RAISE(ABORT) undoes the failing statement but leaves the transaction open.
        // The first item's update therefore disappears only if the repository rolls back the whole
        // transaction.
        db.execute(QStringLiteral("CREATE TRIGGER refuse_boom BEFORE UPDATE ON tracks WHEN NEW.title = 'boom'\n"
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    });
    const QList<TrackRecord> before = allRows();

    // The good item goes first, so there is already a written row to undo when the second one
    // fails.
    MetadataPatchItem first{.trackId = a};
    first.patch.title = QStringLiteral("fine");
    MetadataPatchItem last{.trackId = b};
    last.patch.title = QStringLiteral("boom");
    EXPECT_THROW(repository.applyMetadataPatches({first, last}, context()), DatabaseError);

    EXPECT_EQ(allRows(), before);
    EXPECT_TRUE(auditRows().isEmpty());
}

// The writes a batch owes its files are recorded in the fix's own transaction (a failed fix leaves
// none), FLAC is owed nothing, and each file's write crosses off its own row.
TEST_F(MetadataPatchApply, TheFileWritesABatchOwesAreJournaledWithTheFix)
{
    // Artist C is on the m4a alone, which lets the trigger below pick out the last item of the
    // batch.
    const qint64 mp3 = addTrack(QStringLiteral("/music/a.mp3"), QStringLiteral("A"), QStringLiteral("X"), std::nullopt);
    const qint64 flac = addTrack(QStringLiteral("/music/b.flac"), QStringLiteral("B"), QStringLiteral("X"), std::nullopt);
    const qint64 m4a = addTrack(QStringLiteral("/music/c.m4a"), QStringLiteral("C"), QStringLiteral("X"), std::nullopt);
    QList<MetadataPatchItem> items;
    for (qint64 id : {mp3, flac, m4a}) {
        MetadataPatchItem item{.trackId = id};
        item.patch.album = QStringLiteral("Y");
        items.append(item);
    }
    const MetadataPatchApplyAuditContext batch = context();

    // A fix that fails journals nothing.
    database->dbWriter->write([](Connection& db) {
        // OLD.artist limits the refusal to the third item, so the mp3 and the FLAC pass before the
        // batch fails and anything journaled for them has to go as well.
        db.execute(QStringLiteral("CREATE TRIGGER refuse_y BEFORE UPDATE ON tracks WHEN NEW.album = 'Y' AND OLD.artist = 'C'\n"
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    });
    // The third argument lists the items whose files are to be written too; here it is the same
    // list as the patches.
    EXPECT_THROW(repository.applyMetadataPatches(items, batch, items), DatabaseError);
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM metadata_file_write_journal;")), u"0"_qs);
    // With the trigger gone the same items and the same batch id go through, so the rows counted
    // next come from this second attempt alone.
    database->dbWriter->write([](Connection& db) { db.execute(QStringLiteral("DROP TRIGGER refuse_y")); });

    repository.applyMetadataPatches(items, batch, items);
    // The comparison of batch ids prints 1 where they match. Two lines are expected from three
    // items, as the FLAC has no journal row, and ORDER BY fixes their order for the text
    // comparison.
    EXPECT_EQ(shell(QStringLiteral("SELECT t.path, j.batch_id = '%1', json_extract(j.patch_json, '$.patch.album')\n"
                                   "FROM metadata_file_write_journal AS j JOIN tracks AS t ON t.id = j.track_id ORDER BY t.path;")
                        .arg(batch.batchId)),
              u"/music/a.mp3|1|Y\n/music/c.m4a|1|Y"_qs);
    const QList<PendingFileTagWrite> owed = repository.pendingFileTagWrites();
    ASSERT_EQ(owed.size(), 2);
    // The patch comes back from its stored JSON equal to the one requested, so a write can be
    // carried out later from the journal alone.
    EXPECT_EQ(owed.first().item, items.first());
    EXPECT_EQ(owed.first().batchId, batch.batchId);

    repository.fileTagWriteDone(batch.batchId, mp3, std::nullopt);
    EXPECT_EQ(shell(QStringLiteral("SELECT track_id FROM metadata_file_write_journal;")), QString::number(m4a));
    // Without a batch id no write can be owed.
    EXPECT_THROW(repository.applyMetadataPatches(items, std::nullopt, items), Error);
}

TEST_F(MetadataPatchApply, TouchedAlbumsGetFreshBrowseKeys)
{
    const qint64 a = addTrack(QStringLiteral("/music/a.mp3"), QStringLiteral("Artist"), QStringLiteral("Old Album"), std::nullopt);
    const qint64 b = addTrack(QStringLiteral("/music/b.mp3"), QStringLiteral("Artist"), QStringLiteral("Old Album"), std::nullopt);
    // Builds the browse rows for the old album first; without them there would be no old key to
    // replace.
    repository.finalizeBrowseAlbumFacets({QStringLiteral("Old Album")});
    const std::optional<qint64> oldAlbumId = row(a).browseAlbumId;
    ASSERT_TRUE(oldAlbumId);
    // Called for its side effect: it fills the cached coverage, whose result the next line
    // requires. Otherwise the cache being empty after the patch would prove nothing.
    database->dbWriter->read([&](Connection& db) { return repository.browseForeignKeysCoverVisibleTracks(db); });
    ASSERT_TRUE(repository.cachedBrowseForeignKeyCoverage());

    // Both tracks move, which leaves the old album without tracks; its browse row is expected to
    // go with them.
    MetadataPatchItem moveA{.trackId = a};
    moveA.patch.album = QStringLiteral("New Album");
    MetadataPatchItem moveB{.trackId = b};
    moveB.patch.album = QStringLiteral("New Album");
    repository.applyMetadataPatches({moveA, moveB}, context());

    EXPECT_EQ(repository.cachedBrowseForeignKeyCoverage(), std::nullopt);
    // The inner join drops a track whose key is null or points to no album, so two titles in the
    // result mean that both tracks have a valid new key.
    EXPECT_EQ(shell(QStringLiteral("SELECT group_concat(bal.title, ',') FROM tracks AS t JOIN browse_albums AS bal "
                                   "ON bal.id = t.browse_album_id")),
              QStringLiteral("New Album,New Album"));
    EXPECT_EQ(shell(QStringLiteral("SELECT COUNT(*) FROM browse_albums WHERE id = %1").arg(*oldAlbumId)), QStringLiteral("0"));
    EXPECT_EQ(row(a).browseAlbumDisplayArtist, QStringLiteral("Artist"));
}

TEST(MetadataPatchAuditCoding, PriorTrackRoundTripsEveryField)
{
    // Each field gets a value, since an empty optional is left out of the JSON and would not be
    // tested.
    TrackRecord full;
    full.id = 7;
    full.path = QStringLiteral("/music/a/b.flac");
    full.title = QStringLiteral("T");
    full.artist = QStringLiteral("A");
    full.album = QStringLiteral("L");
    // A quarter has an exact binary form, so the comparison of whole records does not depend on
    // rounding.
    full.durationSeconds = 181.25;
    full.trackNumber = 3;
    full.discNumber = 1;
    full.year = 1999;
    full.genre = QStringLiteral("G");
    full.composer = QStringLiteral("C");
    full.playCount = 4;
    full.rating = 5;
    full.lastPlayedAt = QDateTime::fromString(QStringLiteral("2024-05-01T12:34:56.789Z"), Qt::ISODateWithMs);
    full.libraryFolderId = 2;
    full.canonicalTags = QStringLiteral("{\"title\":\"T\"}");
    full.browseAlbumDisplayArtist = QStringLiteral("A");
    full.browseArtistId = 8;
    full.browseAlbumId = 9;
    full.originTrackId = 10;
    full.importEncodingProfileJson = QStringLiteral("{\"reencoded\":false}");

    const QString json = MetadataPatchAuditCoding::encodePriorTrack(full);
    EXPECT_EQ(MetadataPatchAuditCoding::decodePriorTrack(json), full);
    const QJsonObject object = QJsonDocument::fromJson(json.toUtf8()).object();
    // One key for each of the 21 fields set above. A field that is newly encoded, or no longer
    // encoded, changes the count and has to be added to or taken from this record.
    EXPECT_EQ(object.keys().size(), 21);
    // Seconds since 2001-01-01 UTC.
    EXPECT_DOUBLE_EQ(object.value(QStringLiteral("lastPlayedAt")).toDouble(), 736259696.789);
    // Leaving out an optional is fine, but a row with nothing except its path is refused rather
    // than filled up with defaults.
    EXPECT_THROW(MetadataPatchAuditCoding::decodePriorTrack(u"{\"path\":\"/x\"}"), JsonDecodingError);
}

} // namespace
} // namespace kavro
