// Table records against the real schema: whole-row round trips, stored value forms (checked with the
// sqlite3 CLI), read failures, and the track record conversions.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Indexing/IndexedTrackRecord.h"
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/CanonicalTagsHotProjector.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/EmbeddedMetadataSnapshotRecord.h"
#include "LibraryCore/Model/IndexingFailureRecord.h"
#include "LibraryCore/Model/LibraryFolderRecord.h"
#include "LibraryCore/Model/PlayEventRecord.h"
#include "LibraryCore/Model/PlaylistRecord.h"
#include "LibraryCore/Model/PlaylistTrackRecord.h"
#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Model/TrackAnalysisRecord.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Browse/VASeriesBrowseHeadliner.h"
#include "Support/SqliteShell.h"

using namespace kavro;

namespace {

// Builds the moment in UTC, the zone in which dates are stored, so expected values do not depend
// on the machine's time zone. Months and days count from 1.
QDateTime utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// Makes a list comparable with a plain literal and readable on failure. An empty list and a list
// with one empty entry both give "[]", so it does not suit a test that has to tell them apart.
std::string show(const QStringList& list)
{
    return ("[" + list.join(QStringLiteral("|")) + "]").toStdString();
}

// If the row has no tags, the expectation is recorded and the empty text then makes fromJson
// throw, so a caller does not go on with a default record.
CanonicalTrackTags storedTags(const TrackRecord& record)
{
    EXPECT_TRUE(record.canonicalTags.has_value());
    return CanonicalTrackTags::fromJson(record.canonicalTags.value_or(QString()).toUtf8());
}

// The length is given for the bookmark bytes because the first one is zero: taken as a C string,
// the data would be empty. The id stays unset until insert assigns it.
LibraryFolderRecord folder(QString path, bool visible = true)
{
    return LibraryFolderRecord{.pathPrefix = std::move(path), .bookmarkData = QByteArray("\x00\x01\xff", 3),
                               .label = QStringLiteral("Music"), .sortOrder = 2, .isVisible = visible};
}

// Fills the row except for its id and the two browse ids, which a test sets itself after creating
// the rows they point to. The path is fixed and must be unique in the table, so a second row made
// from this needs another path before its insert.
TrackRecord fullTrack(qint64 folderId, std::optional<qint64> originId)
{
    return TrackRecord{
        .path = QStringLiteral("/m/Artist/Album/02 Song.flac"),
        .title = QStringLiteral("Song"),
        .artist = QStringLiteral("Artist"),
        .album = QStringLiteral("Album"),
        .durationSeconds = 215.25,
        .trackNumber = 2,
        .discNumber = 1,
        .year = 1999,
        .genre = QStringLiteral("Jazz"),
        .composer = QStringLiteral("Writer"),
        .playCount = 7,
        .rating = 4,
        // Given with an offset: stored and read back as the same moment in UTC.
        .lastPlayedAt = QDateTime(QDate(2024, 3, 1), QTime(1, 20, 30, 45), QTimeZone(3600)),
        .libraryFolderId = folderId,
        .canonicalTags = QStringLiteral("{\"artists\":[\"Artist\"],\"genres\":[],\"performers\":[]}"),
        .browseAlbumDisplayArtist = QStringLiteral("Artist"),
        .originTrackId = originId,
        .importEncodingProfileJson = QStringLiteral("{\"reencoded\":false}"),
    };
}

// The test framework builds a new fixture object for each test, so each one starts with its own
// in-memory database and cannot see rows left by another.
class DatabaseRecordsTest : public ::testing::Test {
protected:
    // Runs the body on the writer's connection and hands back whatever it returns. A failed ASSERT
    // inside the body leaves just that lambda, and the test function carries on after the call.
    template <typename F>
    auto write(F&& body)
    {
        return db->dbWriter->write(std::forward<F>(body));
    }

    std::shared_ptr<LibraryDatabase> db = LibraryDatabase::openInMemoryForDiagnostics();
};

} // namespace

// --- Row mapping ---

TEST_F(DatabaseRecordsTest, TrackRowRoundTripsEveryColumn)
{
    // Referenced rows go in first: the folder, the origin track and the browse artist and album
    // exist before the track that carries their ids.
    write([](Connection& c) {
        LibraryFolderRecord musicFolder = folder(QStringLiteral("/m"));
        musicFolder.insert(c);
        TrackRecord origin = fullTrack(*musicFolder.id, std::nullopt);
        // The path column is unique, so the origin cannot share the path of the track inserted
        // after it.
        origin.path = QStringLiteral("/m/origin.flac");
        origin.insert(c);
        // The ids are written out, so the track can name 5 and 6 without reading them back.
        c.run(QStringLiteral("INSERT INTO browse_artists (id, name) VALUES (5, 'Artist')"));
        c.run(QStringLiteral("INSERT INTO browse_albums (id, browse_artist_id, title) VALUES (6, 5, 'Album')"));

        TrackRecord track = fullTrack(*musicFolder.id, origin.id);
        track.browseArtistId = 5;
        track.browseAlbumId = 6;
        track.insert(c);
        ASSERT_TRUE(track.id.has_value());
        // Insert must give the second row an id of its own; reusing the origin's would make the
        // row refer to itself.
        EXPECT_NE(track.id, origin.id);
        // The fetch returns an optional, so a row that is not found also counts as unequal.
        // Comparing whole records covers every column at once, including the id that insert filled
        // in.
        EXPECT_EQ(TrackRecord::fetchOne(c, *track.id), track);

        // A record with every optional absent reads back with them absent.
        TrackRecord bare{.path = QStringLiteral("/m/bare.mp3"), .title = QStringLiteral("t"),
                         .artist = QStringLiteral("a"), .album = QStringLiteral("b")};
        bare.insert(c);
        EXPECT_EQ(TrackRecord::fetchOne(c, *bare.id), bare);

        track.title = QStringLiteral("Renamed");
        // Clearing a value has to reach the row as well: an update that skipped unset fields would
        // leave the old date and rating in place, and the comparison below would fail.
        track.lastPlayedAt.reset();
        track.rating.reset();
        track.update(c);
        EXPECT_EQ(TrackRecord::fetchOne(c, *track.id), track);
        // The origin, the track and the bare record: the update changed a row and added none.
        EXPECT_EQ(TrackRecord::fetchAll(c).size(), 3);

        // The return value tells whether a row was removed, so deleting the same record again
        // gives false and is not an error.
        EXPECT_TRUE(track.deleteRow(c));
        EXPECT_FALSE(track.deleteRow(c));
        EXPECT_FALSE(TrackRecord::fetchOne(c, *track.id).has_value());
        EXPECT_FALSE(TrackRecord{}.deleteRow(c)); // never inserted
    });
}

// Builds up one chain in a single transaction body: a folder, a track in it, then the records that
// point to that track. The inserts depend on one another through the ids assigned on the way.
TEST_F(DatabaseRecordsTest, OtherRecordsRoundTrip)
{
    write([](Connection& c) {
        LibraryFolderRecord hidden = folder(QStringLiteral("/hidden"), false);
        hidden.insert(c);
        ASSERT_TRUE(hidden.id.has_value());
        EXPECT_EQ(LibraryFolderRecord::fetchOne(c, *hidden.id), hidden);
        // The flag is stored first as false and then as true, so a column that ignored the flag
        // would fail one of the two comparisons.
        hidden.isVisible = true;
        hidden.label = QStringLiteral("Shown");
        hidden.update(c);
        EXPECT_EQ(LibraryFolderRecord::fetchOne(c, *hidden.id), hidden);

        TrackRecord track{.path = QStringLiteral("/hidden/a.mp3"), .title = QStringLiteral("a"),
                          .artist = QStringLiteral("b"), .album = QStringLiteral("c"), .libraryFolderId = hidden.id};
        track.insert(c);

        // The time ends in 999 milliseconds just before midnight on the last day of the year, so
        // rounding to seconds would move it into the next year.
        IndexingFailureRecord failure{.libraryFolderId = *hidden.id, .path = QStringLiteral("/hidden/bad.mp3"),
                                      .message = QStringLiteral("unreadable"), .occurredAt = utc(2023, 12, 31, 23, 59, 59, 999)};
        failure.insert(c);
        ASSERT_TRUE(failure.id.has_value());
        EXPECT_EQ(IndexingFailureRecord::fetchAll(c), QList<IndexingFailureRecord>{failure});

        const TrackAnalysisRecord analysis{.trackId = *track.id, .bpmAnalyzed = 127.5, .energy = 0.25,
                                           .loudnessLufs = -9.5, .musicalKey = QStringLiteral("8A"),
                                           .analysisVibesJson = QStringLiteral("[\"warm\"]"),
                                           .fileFingerprint = QStringLiteral("/hidden/a.mp3|10|20"),
                                           .analyzedAt = utc(2024, 1, 2, 3, 4, 5, 6), .analysisVersion = 7,
                                           .status = QStringLiteral("complete")};
        // Work goes on in a copy, so the original can be compared with it and shows that the
        // insert changed nothing in the record.
        TrackAnalysisRecord inserted = analysis;
        inserted.insert(c);
        EXPECT_EQ(inserted, analysis); // keyed by its track: nothing to assign
        EXPECT_EQ(TrackAnalysisRecord::fetchOne(c, *track.id), analysis);
        // The update finds its row through the track id. The failure reason was unset at insert,
        // so this also takes a column from absent to filled.
        inserted.status = QStringLiteral("failed");
        inserted.failureReason = QStringLiteral("decoder");
        inserted.update(c);
        EXPECT_EQ(TrackAnalysisRecord::fetchOne(c, *track.id), inserted);

        // Declared const, which the insert and the later delete both accept: the record is
        // identified by its track id and gets no id written back.
        const EmbeddedMetadataSnapshotRecord snapshot{.trackId = *track.id, .capturedAt = utc(2024, 5, 6, 7, 8, 9, 10),
                                                      .fileFingerprint = QStringLiteral("fp"),
                                                      .payloadJson = QStringLiteral("{\"items\":[]}"),
                                                      .payloadFormatVersion = 2};
        snapshot.insert(c);
        EXPECT_EQ(EmbeddedMetadataSnapshotRecord::fetchOne(c, *track.id), snapshot);

        PlaylistRecord playlist{.name = QStringLiteral("Road"), .createdAt = utc(2022, 2, 2, 2, 2, 2, 200), .sortOrder = 1,
                                .kind = QStringLiteral("smart"), .rulesJson = QStringLiteral("{}"), .isLive = false};
        playlist.insert(c);
        ASSERT_TRUE(playlist.id.has_value());
        EXPECT_EQ(PlaylistRecord::fetchOne(c, *playlist.id), playlist);

        // Joins two rows by id, so both the playlist and the track have to be inserted before it.
        // Position 0 must come back as 0 and not as something missing.
        PlaylistTrackRecord entry{.playlistId = *playlist.id, .trackId = *track.id, .position = 0};
        entry.insert(c);
        ASSERT_TRUE(entry.id.has_value());
        EXPECT_EQ(PlaylistTrackRecord::fetchOne(c, *entry.id), entry);

        // Start and creation have no fraction while the end has half a second, so both forms pass
        // through the same row.
        PlayEventRecord play{.trackId = *track.id, .startedAt = utc(2024, 6, 1, 10, 0, 0), .endedAt = utc(2024, 6, 1, 10, 3, 30, 500),
                             .qualified = false, .source = QStringLiteral("playback"), .createdAt = utc(2024, 6, 1, 10, 3, 31)};
        play.insert(c);
        ASSERT_TRUE(play.id.has_value());
        EXPECT_EQ(PlayEventRecord::fetchOne(c, *play.id), play);

        // Children are deleted while their parent rows still exist, so a true result comes from
        // the delete itself and not from rows that went away with a parent.
        EXPECT_TRUE(entry.deleteRow(c));
        EXPECT_TRUE(snapshot.deleteRow(c));
        EXPECT_FALSE(EmbeddedMetadataSnapshotRecord::fetchOne(c, *track.id).has_value());
    });
}

// A write that throws must not leave a half-changed record in the caller's hands, above all not an
// id for a row that was never stored. The exceptions are caught inside the body, so the writer
// sees it finish normally.
TEST_F(DatabaseRecordsTest, FailedWritesLeaveTheRecordAsItWas)
{
    write([](Connection& c) {
        TrackRecord first{.path = QStringLiteral("/same.mp3"), .title = QStringLiteral("a"),
                          .artist = QStringLiteral("b"), .album = QStringLiteral("c")};
        first.insert(c);
        TrackRecord duplicate = first;
        // Without this the copy would carry the first row's id; cleared, it asks for a new row and
        // meets the unique path alone.
        duplicate.id.reset();
        EXPECT_THROW(duplicate.insert(c), DatabaseError); // unique path
        EXPECT_FALSE(duplicate.id.has_value());

        // The table holds a single track, inserted just above, so 999 refers to no row. The other
        // fields are filled with proper values, which leaves the reference as the reason for the
        // failure.
        PlayEventRecord orphan{.trackId = 999, .startedAt = utc(2024, 1, 1, 0, 0, 0), .endedAt = utc(2024, 1, 1, 0, 0, 1),
                               .source = QStringLiteral("playback"), .createdAt = utc(2024, 1, 1, 0, 0, 1)};
        EXPECT_THROW(orphan.insert(c), DatabaseError); // foreign key
        EXPECT_FALSE(orphan.id.has_value());

        // An update of a row that is not there is an error, not a silent no-op.
        EXPECT_THROW(duplicate.update(c), DatabaseError);
        // The check above had no id at all, while this one has an id that matches no row. Both
        // have to throw, since an update that changed nothing would otherwise look like a success.
        duplicate.id = 12345;
        EXPECT_THROW(duplicate.update(c), DatabaseError);
    });
}

TEST_F(DatabaseRecordsTest, ReadingRowsValueFormsAndFailures)
{
    write([](Connection& c) {
        // Reads a record from a SELECT of literals with no table behind it. That allows value
        // forms the real columns might not hold, and aliases decide which field each value belongs
        // to. The statement has to be stepped onto its row before fromRow reads it.
        const auto readTrack = [&](const QString& select) {
            Statement row = c.prepare(select);
            EXPECT_TRUE(row.step());
            return TrackRecord::fromRow(row);
        };
        // The six columns a track row cannot do without. Cases add one more column to it, so the
        // added one decides the outcome.
        const QString required = QStringLiteral("'/p' AS path, 't' AS title, 'a' AS artist, 'b' AS album, "
                                                "1.5 AS duration_seconds, 0 AS play_count");

        // Optional columns missing from the result read as absent.
        const TrackRecord minimal = readTrack(QStringLiteral("SELECT ") + required);
        EXPECT_EQ(minimal, (TrackRecord{.path = QStringLiteral("/p"), .title = QStringLiteral("t"), .artist = QStringLiteral("a"),
                                        .album = QStringLiteral("b"), .durationSeconds = 1.5}));

        // Dates: text without fraction, SQLite's short forms and numbers of seconds since 1970.
        const struct { QString stored; QDateTime expected; } dates[] = {
            {QStringLiteral("'2024-03-01 10:20:30'"), utc(2024, 3, 1, 10, 20, 30)},
            {QStringLiteral("'2024-03-01 10:20:30.007'"), utc(2024, 3, 1, 10, 20, 30, 7)},
            {QStringLiteral("'2024-03-01T10:20:30.5'"), utc(2024, 3, 1, 10, 20, 30, 500)},
            {QStringLiteral("'2024-03-01 10:20'"), utc(2024, 3, 1, 10, 20, 0)},
            {QStringLiteral("'2024-03-01'"), utc(2024, 3, 1, 0, 0, 0)},
            {QStringLiteral("86400"), utc(1970, 1, 2, 0, 0, 0)},
            {QStringLiteral("1.25"), utc(1970, 1, 1, 0, 0, 1, 250)},
        };
        // Numbers count seconds from the start of 1970: 86400 is one day later, and 1.25 is one
        // second and 250 milliseconds. In text, a fraction of .5 means 500 milliseconds and .007
        // means 7, so digits are read by place and not as a count.
        for (const auto& d : dates)
            EXPECT_EQ(readTrack(QStringLiteral("SELECT %1, %2 AS last_played_at").arg(required, d.stored)).lastPlayedAt,
                      d.expected)
                << d.stored.toStdString();

        // Required column missing or NULL, or a value of the wrong type: a decoding error.
        const QString failing[] = {
            QStringLiteral("SELECT 't' AS title, 'a' AS artist, 'b' AS album, 1.5 AS duration_seconds, 0 AS play_count"),
            QStringLiteral("SELECT NULL AS path, 't' AS title, 'a' AS artist, 'b' AS album, 1.5 AS duration_seconds, 0 AS play_count"),
            QStringLiteral("SELECT %1, 'seven' AS track_number").arg(required),
            QStringLiteral("SELECT %1, 2.5 AS rating").arg(required),
            QStringLiteral("SELECT %1, 4294967296 AS year").arg(required),
            QStringLiteral("SELECT %1, 'last tuesday' AS last_played_at").arg(required),
            QStringLiteral("SELECT %1, x'00' AS genre").arg(required),
            QStringLiteral("SELECT '/p' AS path, 't' AS title, 'a' AS artist, 'b' AS album, 'long' AS duration_seconds, 0 AS play_count"),
        };
        // None of these may be turned quietly into a default. For example, 4294967296 is 2^32 and
        // does not fit a 32-bit year, and 2.5 is not a whole rating; both throw instead of being
        // cut down.
        for (const QString& sql : failing)
            EXPECT_THROW(readTrack(sql), DatabaseError) << sql.toStdString();

        // A whole number stored as a real still reads as an integer.
        EXPECT_EQ(readTrack(QStringLiteral("SELECT %1, 3.0 AS track_number").arg(required)).trackNumber, 3);

        // The flag's column holds the text 'yes'. It is not taken as true or false; the whole row
        // is refused with a DatabaseError.
        Statement folderRow = c.prepare(QStringLiteral("SELECT 1 AS id, '/x' AS path_prefix, x'' AS bookmark_data, 'x' AS label, "
                                                       "0 AS sort_order, 'yes' AS is_visible"));
        ASSERT_TRUE(folderRow.step());
        EXPECT_THROW(LibraryFolderRecord::fromRow(folderRow), DatabaseError);
    });
}

// Looks at the file through a separate program, so a mistake made alike in writing and reading,
// which a round trip would hide, becomes visible in the stored form.
TEST(DatabaseRecordsFileTest, StoredFormsSeenBySqliteCli)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("library.sqlite"));
    {
        // The inner block ends the life of this handle before the shell opens the same file, so
        // the shell reads what was written and not a database still held open here.
        auto db = LibraryDatabase::open(path);
        db->dbWriter->write([](Connection& c) {
            LibraryFolderRecord hidden = folder(QStringLiteral("/m"), false);
            hidden.insert(c);
            TrackRecord track = fullTrack(*hidden.id, std::nullopt);
            track.insert(c);
            // The live flag is true here, while the folder and the play event use false, so both
            // stored forms of a flag appear in the output.
            PlaylistRecord playlist{.name = QStringLiteral("P"), .createdAt = utc(2022, 2, 2, 2, 2, 2), .kind = QStringLiteral("smart"),
                                    .isLive = true};
            playlist.insert(c);
            PlayEventRecord play{.trackId = *track.id, .startedAt = utc(2024, 6, 1, 10, 0, 0), .endedAt = utc(2024, 6, 1, 10, 3, 30, 500),
                                 .qualified = false, .source = QStringLiteral("playback"), .createdAt = utc(2024, 6, 1, 10, 3, 31)};
            play.insert(c);
        });
    }
    QProcess sqlite;
    // Four statements run in one call, and the order of their output lines follows the order of
    // the statements. The shell opens the file read-only, so looking at it cannot change it.
    test::startSqliteShell(sqlite,
                           {QStringLiteral("-readonly"), path,
                            QStringLiteral("SELECT last_played_at, typeof(last_played_at), typeof(duration_seconds), typeof(play_count), "
                                           "typeof(genre), canonical_tags IS NOT NULL FROM tracks;"
                                           "SELECT is_visible, typeof(is_visible), hex(bookmark_data) FROM library_folders;"
                                           "SELECT is_live, created_at FROM playlists;"
                                           "SELECT qualified, ended_at FROM play_events;")});
    // Waits up to ten seconds. The exit code and the output mean something only once the process
    // has ended, so a timeout stops the test here.
    ASSERT_TRUE(sqlite.waitForFinished(10000));
    ASSERT_EQ(sqlite.exitCode(), 0) << sqlite.readAllStandardError().toStdString();
    // One line per statement, with columns split by a bar. The track was given 01:20:30.045 at an
    // offset of 3600 seconds, which is stored as 00:20:30.045 in UTC. Flags are the integers 0 and
    // 1, the bookmark bytes keep their leading zero, and times carry three decimals even when they
    // are zero.
    EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()),
              QStringLiteral("2024-03-01 00:20:30.045|text|real|integer|text|1\n"
                             "0|integer|0001FF\n"
                             "1|2022-02-02 02:02:02.000\n"
                             "0|2024-06-01 10:03:30.500\n"));
}

// --- Conversions ---

TEST(TrackRecordConversionTest, ToHotShapeTrack)
{
    // Built in memory without a database, so the folder id 3 and the origin id 9 need no rows
    // behind them. The id is unset and becomes 0 in the track, whose id is a plain number.
    TrackRecord record = fullTrack(3, 9);
    Track track = record.toHotShapeTrack();
    EXPECT_EQ(track.id, 0); // never inserted
    EXPECT_EQ(track.path, record.path);
    EXPECT_EQ(track.title, QStringLiteral("Song"));
    EXPECT_EQ(track.durationSeconds, 215.25);
    EXPECT_EQ(track.trackNumber, 2);
    EXPECT_EQ(track.discNumber, 1);
    EXPECT_EQ(track.year, 1999);
    EXPECT_EQ(track.genre, QStringLiteral("Jazz"));
    EXPECT_EQ(track.composer, QStringLiteral("Writer"));
    EXPECT_EQ(track.rating, 4);
    EXPECT_EQ(track.playCount, 7);
    // Compared as moments, so the offset of the original value makes no difference.
    EXPECT_EQ(track.lastPlayedAt, record.lastPlayedAt);
    EXPECT_EQ(track.originTrackId, 9);
    EXPECT_FALSE(track.canonicalTags.has_value()); // valid JSON, still not read
    EXPECT_FALSE(track.linkedKavroCopyTrackId.has_value());
    EXPECT_EQ(track.importEncodingProfile, TrackImportEncodingProfile{.reencoded = false});

    // With an id set, the same conversion passes it through instead of the 0 seen above.
    record.id = 42;
    EXPECT_EQ(record.toHotShapeTrack().id, 42);
    // A profile that is no JSON, no object, without the reencoded member or empty gives an absent
    // profile. The conversion does not throw, so one bad text does not cost the rest of the track.
    for (const QString& broken : {QStringLiteral("not json"), QStringLiteral("[]"), QStringLiteral("{\"encoder\":{}}"), QString()}) {
        record.importEncodingProfileJson = broken;
        EXPECT_FALSE(record.toHotShapeTrack().importEncodingProfile.has_value()) << broken.toStdString();
    }
}

TEST(TrackRecordConversionTest, ResolvingFallsBackToTheIndexedColumns)
{
    TrackRecord record{.path = QStringLiteral("/a.mp3"), .title = QStringLiteral("Column Title"), .artist = QStringLiteral("Column Artist"),
                       .album = QStringLiteral("Column Album"), .trackNumber = 3, .year = 2001, .genre = QStringLiteral("Rock")};
    // Taken while the record has no stored tags, so it shows what the indexed columns alone give.
    // Each unreadable text below must lead back to exactly this.
    const CanonicalTrackTags projection = CanonicalTrackTags::projectingHotTrack(record.toHotShapeTrack());

    // One bad member spoils the whole text: the last entry has its lists in order but a track of
    // 2.5, and nothing of it is used. Likewise the title "Stored" is lost because the genres list
    // is missing.
    const std::optional<QString> unreadable[] = {
        std::nullopt,
        QString(),
        QStringLiteral("[1, 2]"),
        QStringLiteral("{not json"),
        QStringLiteral("{\"artists\":[],\"performers\":[],\"title\":\"Stored\"}"), // lacks genres
        QStringLiteral("{\"artists\":[],\"genres\":[],\"performers\":[],\"track\":2.5}"),
    };
    for (const auto& text : unreadable) {
        record.canonicalTags = text;
        EXPECT_EQ(CanonicalTrackTags::resolving(record), projection) << text.value_or(QStringLiteral("<absent>")).toStdString();
    }

    // Readable tags are combined with the columns facet by facet. A stored facet that says
    // something wins; a blank text, an empty list or a missing member is filled from the column.
    record.canonicalTags = QStringLiteral("{\"artists\":[],\"genres\":[\"Jazz\"],\"performers\":[],\"genre\":\"Jazz\","
                                          "\"title\":\"  \",\"album\":\" Stored Album \",\"release_date\":\"1999-01-01\"}");
    const CanonicalTrackTags resolved = CanonicalTrackTags::resolving(record);
    EXPECT_EQ(resolved.title, QStringLiteral("Column Title"));       // blank stored title
    EXPECT_EQ(resolved.album, QStringLiteral(" Stored Album "));     // stored text stays untrimmed
    EXPECT_EQ(resolved.artists, QStringList{QStringLiteral("Column Artist")}); // empty stored list
    EXPECT_EQ(resolved.genre, QStringLiteral("Jazz"));               // stored facet wins
    EXPECT_EQ(resolved.genres, QStringList{QStringLiteral("Jazz")});
    EXPECT_EQ(resolved.track, 3);
    // The stored text has no year, so the column's 2001 is used; the release date of 1999 stands
    // beside it and does not supply one.
    EXPECT_EQ(resolved.year, 2001);
    EXPECT_EQ(resolved.releaseDate, QStringLiteral("1999-01-01"));
}

TEST(TrackRecordConversionTest, BrowseAlbumGroupingArtist)
{
    // The name is put into the JSON as it is, without escaping, so the case values must not
    // contain quotes or backslashes.
    const QString tagsWithAlbumArtist = QStringLiteral("{\"artists\":[],\"genres\":[],\"performers\":[],\"album_artist\":\"%1\"}");
    // A usable album artist comes before the track artist and is trimmed. If it is blank or the
    // tags are unreadable, the track artist is trimmed and used, and a wholly blank track artist
    // comes back unchanged. A various-artists name, or the compilation flag without an album
    // artist, leads to a heading made of "V.A", a dot and the series name.
    const struct { QString artist; std::optional<QString> tags; QString album; QString expected; } cases[] = {
        {QStringLiteral("Solo"), std::nullopt, QStringLiteral("Album"), QStringLiteral("Solo")},
        {QStringLiteral("  Solo  "), std::nullopt, QStringLiteral("Album"), QStringLiteral("Solo")},
        {QStringLiteral("   "), std::nullopt, QStringLiteral("Album"), QStringLiteral("   ")},
        {QStringLiteral("Solo"), tagsWithAlbumArtist.arg(QStringLiteral(" The Band ")), QStringLiteral("Album"), QStringLiteral("The Band")},
        {QStringLiteral("Solo"), tagsWithAlbumArtist.arg(QStringLiteral("  ")), QStringLiteral("Album"), QStringLiteral("Solo")},
        {QStringLiteral("Solo"), QStringLiteral("{broken"), QStringLiteral("Album"), QStringLiteral("Solo")},
        {QStringLiteral("Solo"), tagsWithAlbumArtist.arg(QStringLiteral("VA")), QStringLiteral("Summer Hits Vol. 3"),
         QStringLiteral("V.A \u00B7 ") + VASeriesBrowseHeadliner::normalizeSeriesName(u"Summer Hits Vol. 3")},
        {QStringLiteral("Various Artists"), std::nullopt, QStringLiteral("Club Classics"), QStringLiteral("V.A \u00B7 Club Classics")},
        // Flagged a compilation without an album artist: one Various Artists album, whatever the track artist.
        {QStringLiteral("Mara Quinn"), QStringLiteral("{\"artists\":[],\"genres\":[],\"performers\":[],\"is_compilation\":true}"),
         QStringLiteral("Summer Hits Vol. 3"), QStringLiteral("V.A \u00B7 Summer Hits")},
        {QStringLiteral("Mara Quinn"), QStringLiteral("{\"artists\":[],\"genres\":[],\"performers\":[],\"is_compilation\":true,"
                                                      "\"album_artist\":\"DJ Otto\"}"),
         QStringLiteral("Mixed"), QStringLiteral("DJ Otto")},
        {QStringLiteral("Mara Quinn"), QStringLiteral("{\"artists\":[],\"genres\":[],\"performers\":[],\"is_compilation\":false}"),
         QStringLiteral("Mixed"), QStringLiteral("Mara Quinn")},
    };
    for (const auto& c : cases) {
        const TrackRecord record{.path = QStringLiteral("/a.mp3"), .title = QStringLiteral("t"), .artist = c.artist,
                                 .album = c.album, .canonicalTags = c.tags};
        // The record is filled only as far as the grouping needs and is not stored, so the answer
        // comes from the artist, the album and the tags text alone.
        EXPECT_EQ(LibraryBrowseAlbumGrouping::browseAlbumGroupingArtist(record), c.expected) << c.artist.toStdString() << " / " << c.album.toStdString();
    }
    // The series name drops the volume marker.
    EXPECT_EQ(VASeriesBrowseHeadliner::normalizeSeriesName(u"Summer Hits Vol. 3"), QStringLiteral("Summer Hits"));
}

// Copies the tags into a record that already has values. A facet that is blank, unset or too large
// for its column leaves the old value standing, so the result mixes both sides.
TEST(TrackRecordConversionTest, HotProjectorFallbacks)
{
    TrackRecord record{.title = QStringLiteral("Old"), .artist = QStringLiteral("Old Artist"), .album = QStringLiteral("Old Album"),
                       .trackNumber = 4, .discNumber = 1, .year = 1990, .genre = QStringLiteral("Old Genre"),
                       .composer = QStringLiteral("Old Composer")};
    CanonicalTrackTags tags;
    tags.title = QStringLiteral("  New  ");
    // With no artist facet set, the list supplies the artist: the blank first entry is skipped and
    // " Listed " is trimmed to "Listed".
    tags.artists = {QStringLiteral(" "), QStringLiteral(" Listed ")};
    tags.album = QStringLiteral("   ");
    tags.genres = {QStringLiteral("House")};
    // A single entry that holds two names; the composer column receives the first one, "A".
    tags.performers = {QStringLiteral("A; B")};
    tags.releaseDate = QStringLiteral("2005-01-01");
    tags.disc = 2;
    tags.track = qint64(1) << 40; // does not fit the column: left as it was
    // Changes the record in place. The columns get trimmed values, so "  New  " arrives as "New".
    CanonicalTagsHotProjector::apply(tags, record);
    EXPECT_EQ(record.title, QStringLiteral("New"));
    EXPECT_EQ(record.artist, QStringLiteral("Listed"));
    EXPECT_EQ(record.album, QStringLiteral("Old Album"));
    EXPECT_EQ(record.trackNumber, 4);
    EXPECT_EQ(record.discNumber, 2);
    EXPECT_EQ(record.year, 1990); // never derived from the release date
    EXPECT_EQ(record.genre, QStringLiteral("House"));
    EXPECT_EQ(record.composer, QStringLiteral("A"));
    // The stored tags are the full text of the input and not the trimmed columns. The track number
    // that did not fit its column is kept here, although the column still says 4.
    EXPECT_EQ(record.canonicalTags, QString::fromUtf8(tags.jsonString()));
}

// --- Building a row from a merged tag reading ---

namespace {

// The common starting point of the tests below: a plain reading with track 3, year 2010 and genre
// Pop. The title goes in exactly as given, so a test can pass spaces or credits in it.
AudioMetadataReader::ReadBundle reading(QString title, QString artist = QStringLiteral("Artist A"))
{
    return AudioMetadataReader::ReadBundle{.title = std::move(title), .artist = std::move(artist), .album = QStringLiteral("Album"),
                                           .duration = 180.5, .trackNumber = 3, .year = 2010, .genre = QStringLiteral("Pop")};
}

const QString kFlatPath = QStringLiteral("/h/Music/Album/01 Song.mp3"); // no Artist/Album nesting

} // namespace

// The calls share one reading that is changed step by step, so later blocks still carry the
// composer and the enrichment set before them. Reordering the blocks would change what they check.
TEST(TrackRecordFromReadTest, BuildsANewRowWithProjectedTags)
{
    AudioMetadataReader::ReadBundle meta = reading(QStringLiteral("  Song  "));
    meta.composer = QStringLiteral("Writer");
    const TrackRecord record = IndexedTrackRecord::fromMergedPathInferenceRead(kFlatPath, 7, meta);
    // The tags text is taken from the result itself, which leaves it out of this comparison; it is
    // decoded and checked facet by facet below. All other columns are compared at once, so an
    // unexpected extra value fails too.
    EXPECT_EQ(record, (TrackRecord{.path = kFlatPath, .title = QStringLiteral("Song"), .artist = QStringLiteral("Artist A"),
                                   .album = QStringLiteral("Album"), .durationSeconds = 180.5, .trackNumber = 3, .year = 2010,
                                   .genre = QStringLiteral("Pop"), .composer = QStringLiteral("Writer"), .libraryFolderId = 7,
                                   .canonicalTags = record.canonicalTags, .browseAlbumDisplayArtist = QStringLiteral("Artist A")}));
    const CanonicalTrackTags tags = storedTags(record);
    EXPECT_EQ(tags.title, QStringLiteral("  Song  ")); // the tags keep the read text
    EXPECT_EQ(show(tags.artists), "[Artist A]");
    // The performers list is projected from the composer, which is why the single name appears
    // here without having been set as a list.
    EXPECT_EQ(show(tags.performers), "[Writer]");
    EXPECT_EQ(tags.track, 3);
    EXPECT_FALSE(tags.albumArtist.has_value());

    // The enrichment patch wins over the plain values and reaches the hot columns.
    meta.albumArtist = QStringLiteral("   ");
    // The enrichment holds values for single facets on top of the plain reading. Its title
    // replaces "  Song  ", and its track 9 replaces 3 both in the tags and in the column.
    meta.canonicalEnrichment.title = QStringLiteral("Better Title");
    meta.canonicalEnrichment.track = 9;
    meta.canonicalEnrichment.releaseDate = QStringLiteral("1999-05-01");
    const TrackRecord enriched = IndexedTrackRecord::fromMergedPathInferenceRead(kFlatPath, std::nullopt, meta);
    EXPECT_EQ(enriched.title, QStringLiteral("Better Title"));
    EXPECT_EQ(enriched.trackNumber, 9);
    // The enriched release date says 1999, yet the year stays at the 2010 that was read: a date
    // does not override the year column.
    EXPECT_EQ(enriched.year, 2010);
    EXPECT_FALSE(enriched.libraryFolderId.has_value());
    EXPECT_FALSE(storedTags(enriched).albumArtist.has_value()); // blank read album artist sets none

    // The album artist is trimmed before it enters the tags, unlike the title, whose spaces the
    // tags keep.
    meta.albumArtist = QStringLiteral("  The Band ");
    EXPECT_EQ(storedTags(IndexedTrackRecord::fromMergedPathInferenceRead(kFlatPath, 1, meta)).albumArtist, QStringLiteral("The Band"));

    // The file's "Unknown Artist" list under a name the path gave: the list follows the name.
    meta.canonicalEnrichment.artists = QStringList{QStringLiteral("Unknown Artist")};
    // A placeholder list must not contradict a real artist name, so "Unknown Artist" in the list
    // gives way to "Artist A". A list with real names is a different case and is not touched on
    // here.
    const CanonicalTrackTags named = storedTags(IndexedTrackRecord::fromMergedPathInferenceRead(kFlatPath, 1, meta));
    EXPECT_EQ(show(named.artists), "[Artist A]");
    EXPECT_EQ(named.artist, QStringLiteral("Artist A"));
}

// The grouping artist is worked out while the row is built, and again from the stored row by the
// grouping code. The two ways must agree, because the early answer is kept without being checked
// again.
TEST(TrackRecordFromReadTest, TheGroupingArtistDecidedFromTheTagsIsTheOneTheStoredRowGives)
{
    struct Case {
        const char* name;
        std::optional<QString> albumArtist;
        std::optional<bool> compilation;
        // The defaults let most cases give just a name, an album artist and a flag. The default
        // path has no artist folder, so nothing is inferred from it.
        const char* path = "/h/Music/Album/01 Song.mp3";
        bool leftToTheWriter = false;
    };
    // One half of a surrogate pair. It has no UTF-8 form, so the stored JSON would differ from the
    // text that was read, and an answer drawn from that text might not fit the row.
    const QChar loneSurrogate(0xD800);
    const Case cases[] = {
        {"no album artist", std::nullopt, std::nullopt},
        {"a blank album artist", QStringLiteral("  \t"), std::nullopt},
        {"an album artist with spaces around", QStringLiteral("  The Band "), std::nullopt},
        {"a Various Artists album artist", QStringLiteral("Various Artists"), std::nullopt},
        {"the compilation flag alone", std::nullopt, true},
        {"the flag beside an album artist", QStringLiteral("Ada Lune"), true},
        {"the flag cleared", std::nullopt, false},
        {"an album artist from the folders", std::nullopt, std::nullopt, "/h/Music/Ada Lune/Album/01 Song.mp3"},
        // Text the JSON cannot carry as it is: left to the writer, which decides from what was stored.
        {"a lone surrogate", QStringLiteral("Ada") + loneSurrogate, std::nullopt, "/h/Music/Album/01 Song.mp3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two names joined by an ampersand, so the case whose path has an "Ada Lune" folder can
        // take its album artist from there. The title has no credits that could add names of their
        // own.
        AudioMetadataReader::ReadBundle meta = reading(QStringLiteral("Song"), QStringLiteral("Ada Lune & Ben Marr"));
        meta.albumArtist = c.albumArtist;
        // Set for each case, also when it is unset: absent, true and false are three different
        // inputs to the grouping.
        meta.canonicalEnrichment.isCompilation = c.compilation;
        const TrackRecord record = IndexedTrackRecord::fromMergedPathInferenceRead(QString::fromUtf8(c.path), 1, meta,
                                                                                   QStringLiteral("/h/Music"));
        // The writer keeps this answer for the stored row.
        if (record.browseAlbumDisplayArtist)
            EXPECT_EQ(*record.browseAlbumDisplayArtist, LibraryBrowseAlbumGrouping::browseAlbumGroupingArtist(record));
        else
            EXPECT_TRUE(c.leftToTheWriter);
    }
}

// Credits in the title add to the tags while the hot columns stay as read. Guests join the artists
// list, a named remix gives the remixer, and a tempo in range gives the bpm.
TEST(TrackRecordFromReadTest, TitleCreditsFillArtistsRemixerAndTempo)
{
    // In the case with X and Y before the remixer, these two replace "Artist A" in the list, since
    // the title names the performers itself. "A & a" is one name when case is ignored, so there
    // the list stays as it was.
    const struct {
        QString title;
        std::string artists;
        std::optional<QString> remixer;
        std::optional<qint64> bpm;
    } cases[] = {
        {QStringLiteral("Song (feat. Artist B & Artist C)"), "[Artist A|Artist B|Artist C]", std::nullopt, std::nullopt},
        {QStringLiteral("Song (feat. artist a)"), "[Artist A]", std::nullopt, std::nullopt}, // partner already listed
        {QStringLiteral("Song (Artist B Remix) (Original Mix)"), "[Artist A]", QStringLiteral("Artist B"), std::nullopt},
        {QStringLiteral("Song (Artist X & Artist Y - Artist B Remix)"), "[Artist X|Artist Y]", QStringLiteral("Artist B"), std::nullopt},
        {QStringLiteral("Song (A & a - B Remix)"), "[Artist A]", QStringLiteral("B"), std::nullopt}, // one performer: list kept
        {QStringLiteral("Song (128 BPM)"), "[Artist A]", std::nullopt, 128},
        {QStringLiteral("Song - 1000 BPM"), "[Artist A]", std::nullopt, std::nullopt}, // out of range
    };
    // Each title gets a fresh reading, so credits from one case cannot show up in the next.
    for (const auto& c : cases) {
        const TrackRecord record = IndexedTrackRecord::fromMergedPathInferenceRead(kFlatPath, 1, reading(c.title));
        const CanonicalTrackTags tags = storedTags(record);
        EXPECT_EQ(show(tags.artists), c.artists) << c.title.toStdString();
        EXPECT_EQ(tags.remixer, c.remixer) << c.title.toStdString();
        EXPECT_EQ(tags.bpm, c.bpm) << c.title.toStdString();
        EXPECT_EQ(record.title, c.title); // the hot title keeps every annotation
        EXPECT_EQ(record.artist, QStringLiteral("Artist A"));
    }

    // Values read from the tags are kept.
    AudioMetadataReader::ReadBundle meta = reading(QStringLiteral("Song (Artist B Remix) (128 BPM)"));
    // The title offers 128 and "Artist B", but a tempo and a remixer that came from the tags are
    // kept. Title credits fill gaps and do not overwrite.
    meta.canonicalEnrichment.bpm = 140;
    meta.canonicalEnrichment.remixer = QStringLiteral("Tagged Remixer");
    const CanonicalTrackTags kept = storedTags(IndexedTrackRecord::fromMergedPathInferenceRead(kFlatPath, 1, meta));
    EXPECT_EQ(kept.bpm, 140);
    EXPECT_EQ(kept.remixer, QStringLiteral("Tagged Remixer"));
}

TEST(TrackRecordFromReadTest, PlaceholderArtistDoesNotJoinPartners)
{
    AudioMetadataReader::ReadBundle meta = reading(QStringLiteral("Song (feat. Guest)"), AudioMetadataReader::placeholderArtist.toString());
    meta.album = AudioMetadataReader::placeholderAlbum.toString();
    // An empty list that is present, which differs from an unset one: it states that there are no
    // artists, and the guest then makes up the whole list. The reset further down shows the other
    // case.
    meta.canonicalEnrichment.artists = QStringList();
    const TrackRecord record = IndexedTrackRecord::fromMergedPathInferenceRead(kFlatPath, 1, meta);
    EXPECT_EQ(show(storedTags(record).artists), "[Guest]");
    // The columns keep the placeholders, so the guest does not move up to become the artist of the
    // row.
    EXPECT_EQ(record.artist, QStringLiteral("Unknown Artist"));
    EXPECT_EQ(record.album, QStringLiteral("Unknown Album"));

    // Without the explicit empty list the projected placeholder entry stays the base of the list.
    meta.canonicalEnrichment.artists.reset();
    EXPECT_EQ(show(storedTags(IndexedTrackRecord::fromMergedPathInferenceRead(kFlatPath, 1, meta)).artists), "[Unknown Artist|Guest]");
}

// Whether "A & B" means two artists or one band is decided by the folder above the album folder.
// Only if that folder is one of the two names is the credit split.
TEST(TrackRecordFromReadTest, AmpersandArtistInArtistAlbumFolders)
{
    // The folder "b" matches B although the case differs. "Duo A & B" contains both names but
    // equals neither, so the credit stays whole. A split also sets the album artist, to the
    // folder's name A in the first case, unless the tags gave one, as "Label Act" does in the
    // second.
    const struct {
        QString path;
        QString artist;
        std::optional<QString> readAlbumArtist;
        std::string artists;
        std::optional<QString> albumArtist;
    } cases[] = {
        // Under one of the names' own folders, "A & B" credits two artists.
        {QStringLiteral("/h/Music/A/Album/01.mp3"), QStringLiteral("A & B"), std::nullopt, "[A|B]", QStringLiteral("A")},
        {QStringLiteral("/h/Music/b/Album/01.mp3"), QStringLiteral("A & B"), QStringLiteral("Label Act"), "[A|B]",
         QStringLiteral("Label Act")},
        // A folder of the whole name, or of another, holds one band: "Simon & Garfunkel/…".
        {QStringLiteral("/h/Music/A & B/Album/01.mp3"), QStringLiteral("A & B"), std::nullopt, "[A & B]", std::nullopt},
        {QStringLiteral("/h/Music/Duo A & B/Album/01.mp3"), QStringLiteral("A & B"), std::nullopt, "[A & B]", std::nullopt},
        {QStringLiteral("/h/Music/Solo/Album/01.mp3"), QStringLiteral("Solo"), std::nullopt, "[Solo]", std::nullopt},
        {QStringLiteral("/h/Music/Album/01.mp3"), QStringLiteral("A & B"), std::nullopt, "[A & B]", std::nullopt}, // no nesting
        {QStringLiteral("/h/Music/Various Artists/Album/01.mp3"), QStringLiteral("VA & DJ X"), std::nullopt, "[VA & DJ X]", std::nullopt},
    };
    for (const auto& c : cases) {
        // The title carries no credits, so any change to the artists list comes from the path.
        AudioMetadataReader::ReadBundle meta = reading(QStringLiteral("Song"), c.artist);
        meta.albumArtist = c.readAlbumArtist;
        // No library root is passed here, unlike in the grouping test above, so the nesting is
        // judged from the path alone.
        const TrackRecord record = IndexedTrackRecord::fromMergedPathInferenceRead(c.path, 1, meta);
        const CanonicalTrackTags tags = storedTags(record);
        EXPECT_EQ(show(tags.artists), c.artists) << c.path.toStdString();
        // Where the credit is not split, no album artist may be made up from the folder, not even
        // for "Solo" under its own folder.
        EXPECT_EQ(tags.albumArtist, c.albumArtist) << c.path.toStdString();
        EXPECT_EQ(record.artist, c.artist); // the hot artist stays the billed one
        EXPECT_EQ(record.album, QStringLiteral("Album"));
    }
}
