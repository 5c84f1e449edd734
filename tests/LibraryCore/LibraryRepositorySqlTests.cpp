/*
 * Pins down the SQL that LibraryRepository builds and the way it reads grouped rows back.
 * Predicates and order clauses are compared as text and also run against tracks that a
 * BrowseSchemaFixture inserts, with ids() turning a result into a list of row ids. Album rows are
 * decoded from literal SELECT statements that need no table. The last tests follow the cached
 * browse key coverage from unknown to a stored answer, through invalidation, a write that lands
 * during the computation, and a failing query. The tests share no state: each one that needs a
 * database opens its own.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <thread>
#include <QTemporaryDir>

#include "BrowseSchemaFixture.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "Support/QtPrinting.h"

namespace kavro {
namespace {

using test::BrowseSchemaFixture;
using test::FixtureTrack;

// Collects the first column of each row in the order the query gives them, so a caller that
// compares lists has to put an ORDER BY into the SQL. The arguments are bound in list order to the
// placeholders.
QList<qint64> ids(DatabasePool& pool, const QString& sql, const QList<DatabaseValue>& arguments = {})
{
    return pool.read([&](Connection& db) {
        QList<qint64> result;
        Statement statement = db.prepare(sql);
        statement.bindValues(arguments);
        while (statement.step())
            result.append(statement.columnInt64(0));
        return result;
    });
}

// --- Fragments ---

TEST(LibraryRepositorySql, VisibilityAndLineagePredicateText)
{
    // A track counts as visible in two ways: its folder is visible, or its path marks it as device
    // library media, which needs no folder at all. The comparison is on the exact text, so even a
    // changed line break or indent in the builder fails here.
    EXPECT_EQ(LibraryRepository::browseVisibleTracksPredicate(),
              QStringLiteral("(\n    library_folder_id IN (SELECT id FROM library_folders WHERE is_visible = 1)\n"
                             "    OR (path LIKE 'kavro-device-library://track/%' OR path LIKE '%/DeviceLibraryMedia/audio/%')\n)"));
    EXPECT_EQ(LibraryRepository::browseVisibleTracksPredicate(QStringLiteral("t")),
              QStringLiteral("(\n    t.library_folder_id IN (SELECT id FROM library_folders WHERE is_visible = 1)\n"
                             "    OR (t.path LIKE 'kavro-device-library://track/%' OR t.path LIKE '%/DeviceLibraryMedia/audio/%')\n)"));
    // The lineage rule nests the visibility rule under the alias origin_track. A copy is therefore
    // dropped only while its origin would itself be listed, not merely because the origin row
    // exists.
    EXPECT_EQ(LibraryRepository::importLineageDedupPredicate(QStringLiteral("t")),
              QStringLiteral("(t.origin_track_id IS NULL OR NOT EXISTS (\n    SELECT 1 FROM tracks AS origin_track\n"
                             "    WHERE origin_track.id = t.origin_track_id\n      AND (")
                  + LibraryRepository::browseVisibleTracksPredicate(QStringLiteral("origin_track")) + QStringLiteral(")\n))"));

    // The folder id travels as a bound argument and shows up in the SQL as a placeholder. Whoever
    // uses the predicate must bind its arguments together with its text.
    const auto folder = LibraryRepository::librarySourcePredicate(7, QStringLiteral("t"));
    EXPECT_EQ(folder.sql, QStringLiteral("(") + LibraryRepository::browseVisibleTracksPredicate(QStringLiteral("t"))
                              + QStringLiteral(") AND t.library_folder_id = ?"));
    EXPECT_EQ(folder.arguments, QList<DatabaseValue>{DatabaseValue(qint64(7))});
    EXPECT_TRUE(LibraryRepository::librarySourcePredicate(std::nullopt).arguments.isEmpty());
    // An empty alias means none.
    EXPECT_EQ(LibraryRepository::browseVisibleTracksPredicate(QString()), LibraryRepository::browseVisibleTracksPredicate());
}

// An alias becomes part of the SQL text and cannot be bound, so each builder has to refuse
// anything but a plain identifier. The five cases are a statement separator, a dot, a leading
// digit, a quote and a trailing space.
TEST(LibraryRepositorySql, AliasesMustBePlainIdentifiers)
{
    for (const QString& alias : {QStringLiteral("t; DROP TABLE tracks"), QStringLiteral("t.x"), QStringLiteral("1t"),
                                 QStringLiteral("t'"), QStringLiteral("t ")}) {
        EXPECT_THROW(LibraryRepository::browseVisibleTracksPredicate(alias), Error) << alias.toStdString();
        EXPECT_THROW(LibraryRepository::importLineageDedupPredicate(alias), Error) << alias.toStdString();
        EXPECT_THROW(LibraryRepository::librarySourcePredicate(1, alias), Error) << alias.toStdString();
    }
}

// Lists four tracks through the source predicate while the folder of the origin is changed,
// hidden, shown again and the origin finally deleted. The ids grow in insertion order, which is
// why the expected lists name origin, copy and device in that order.
TEST(LibraryRepositorySql, SourcePredicateHidesImportedCopyWhileOriginIsVisible)
{
    BrowseSchemaFixture fixture;
    const qint64 music = fixture.addFolder(QStringLiteral("/music"), true);
    const qint64 managed = fixture.addFolder(QStringLiteral("/managed"), true);
    const qint64 origin = fixture.addTrack({.path = QStringLiteral("/music/a.flac"), .libraryFolderId = music});
    const qint64 copy = fixture.addTrack(
        {.path = QStringLiteral("/managed/a.m4a"), .libraryFolderId = managed, .originTrackId = origin});
    // Has no folder, so only the path half of the visibility rule can let it in.
    const qint64 device = fixture.addTrack({.path = QStringLiteral("kavro-device-library://track/9")});
    // Has neither a visible folder nor a device path, so it must be absent from each list below.
    const qint64 stray = fixture.addTrack({.path = QStringLiteral("/elsewhere/x.mp3")});
    Q_UNUSED(stray);

    // Every query must agree whether it aliases the table or not.
    auto listed = [&](std::optional<qint64> folder) {
        // Runs the predicate once under the alias t and once without one. The bare form is the
        // risky one: inside the nested lineage query an unqualified column could bind to the inner
        // table instead of the outer row.
        const auto aliased = LibraryRepository::librarySourcePredicate(folder, QStringLiteral("t"));
        const QList<qint64> viaAlias = ids(*fixture.pool(),
                                           QStringLiteral("SELECT t.id FROM tracks AS t WHERE ") + aliased.sql
                                               + QStringLiteral(" ORDER BY t.id"),
                                           aliased.arguments);
        const auto bare = LibraryRepository::librarySourcePredicate(folder);
        EXPECT_EQ(ids(*fixture.pool(), QStringLiteral("SELECT id FROM tracks WHERE ") + bare.sql + QStringLiteral(" ORDER BY id"),
                      bare.arguments),
                  viaAlias);
        return viaAlias;
    };

    // The copy is left out because its origin sits in the visible music folder.
    EXPECT_EQ(listed(std::nullopt), (QList<qint64>{origin, device}));
    // One folder: no lineage rule.
    fixture.execute(QStringLiteral("UPDATE tracks SET library_folder_id = %1 WHERE id = %2").arg(managed).arg(origin));
    // With the origin moved into the managed folder both rows belong to it, and both are listed
    // although one is a copy of the other.
    EXPECT_EQ(listed(managed), (QList<qint64>{origin, copy}));
    // Puts the origin back, since the next step hides the music folder and needs the origin to be
    // in it.
    fixture.execute(QStringLiteral("UPDATE tracks SET library_folder_id = %1 WHERE id = %2").arg(music).arg(origin));
    // The origin's folder hidden: the copy shows.
    fixture.setFolderVisible(music, false);
    EXPECT_EQ(listed(std::nullopt), (QList<qint64>{copy, device}));
    // Naming a folder does not override its visibility: the folder condition is added to the
    // visibility rule with AND.
    EXPECT_EQ(listed(music), QList<qint64>{});
    fixture.setFolderVisible(music, true);
    EXPECT_EQ(listed(std::nullopt), (QList<qint64>{origin, device}));
    // The origin gone: the copy shows.
    fixture.execute(QStringLiteral("DELETE FROM tracks WHERE id = %1").arg(origin));
    EXPECT_EQ(listed(std::nullopt), (QList<qint64>{copy, device}));
}

// Sorts twelve rows by each listed key in both directions. The expected numbers are row ids, which
// start at 1 and follow the order of the rows array.
TEST(LibraryRepositorySql, SongsOrderClauses)
{
    BrowseSchemaFixture fixture;
    const qint64 folder = fixture.addFolder(QStringLiteral("/music"), true);
    struct Row {
        const char* title;
        const char* artist;
        const char* album;
        // An empty optional is stored as NULL. Several rows lack a year, rating, track or disc so
        // that the place of NULL in each order is put to the test.
        std::optional<int> disc, track, year, rating;
        int plays;
        std::optional<QString> lastPlayed;
        double duration;
    };
    // The time of day is the same for each date, so rows with equal dates tie exactly and have to
    // be separated by the later sort terms.
    const auto day = [](const char* date) { return std::optional<QString>(QString::fromLatin1(date) + QStringLiteral(" 10:00:00.000")); };
    const std::optional<QString> never;
    const Row rows[] = {
        {"b", "X", "A1", 1, 2, 2000, 3, 5, day("2024-01-02"), 200},
        {"A", "x", "a1", 1, 1, {}, {}, 0, never, 100},
        {"c", "Y", "B", 2, 1, 1990, 5, 5, day("2024-01-01"), 300},
        {"a", "Y", "b", 1, {}, 2000, 1, 2, never, 100},
        {"D", "z", "C", {}, 3, 2010, {}, 9, day("2024-03-01"), 50},
        {"b", "X", "A1", 1, 3, {}, 3, 0, day("2024-01-02"), 200},
        {"e", "W", "C", {}, {}, 1990, 2, 2, never, 300},
        {"E", "w", "a1", 2, 1, 2010, 5, 9, day("2023-12-31"), 50},
        {"f", "Y", "B", 1, 2, {}, {}, 1, never, 150},
        {"A", "Z", "D", 1, 1, 2000, 4, 1, day("2024-03-01"), 150},
        {"g", "X", "D", 1, 1, 1995, 1, 5, day("2024-02-01"), 250},
        {"c", "v", "B", {}, 2, {}, 2, 0, never, 250},
    };
    for (const Row& row : rows) {
        fixture.addTrack({.title = QString::fromLatin1(row.title), .artist = QString::fromLatin1(row.artist),
                          .album = QString::fromLatin1(row.album), .year = row.year, .trackNumber = row.track,
                          .discNumber = row.disc, .durationSeconds = row.duration, .playCount = row.plays,
                          .rating = row.rating, .lastPlayedAt = row.lastPlayed, .libraryFolderId = folder});
    }

    struct Case {
        SongsSortKey key;
        bool ascending;
        QList<qint64> expected;
    };
    // By title, rows 2, 4 and 10 ("A", "a", "A") tie without case and fall back to the id, and
    // descending is the exact reverse. By year, rows 2, 6, 12 and 9 have none and stay last in
    // both directions. By track number the disc is the second term: among the rows with track 2,
    // row 12 without a disc comes before 1 and 9 when ascending and after them when descending.
    const Case cases[] = {
        {SongsSortKey::title, true, {2, 4, 10, 1, 6, 3, 12, 5, 7, 8, 9, 11}},
        {SongsSortKey::title, false, {11, 9, 8, 7, 5, 12, 3, 6, 1, 10, 4, 2}},
        {SongsSortKey::artist, true, {12, 7, 8, 2, 1, 6, 11, 4, 3, 9, 10, 5}},
        {SongsSortKey::artist, false, {5, 10, 9, 3, 4, 11, 6, 1, 2, 8, 7, 12}},
        {SongsSortKey::album, true, {2, 1, 6, 8, 12, 4, 9, 3, 7, 5, 10, 11}},
        {SongsSortKey::album, false, {11, 10, 5, 7, 3, 9, 4, 12, 8, 6, 1, 2}},
        {SongsSortKey::year, true, {3, 7, 11, 4, 10, 1, 5, 8, 2, 6, 12, 9}},
        {SongsSortKey::year, false, {5, 8, 4, 10, 1, 11, 3, 7, 2, 6, 12, 9}},
        {SongsSortKey::rating, true, {4, 11, 12, 7, 1, 6, 10, 3, 8, 2, 5, 9}},
        {SongsSortKey::rating, false, {3, 8, 10, 1, 6, 12, 7, 4, 11, 2, 5, 9}},
        {SongsSortKey::plays, true, {2, 6, 12, 10, 9, 4, 7, 1, 3, 11, 5, 8}},
        {SongsSortKey::plays, false, {5, 8, 1, 3, 11, 4, 7, 10, 9, 2, 6, 12}},
        {SongsSortKey::recentlyPlayed, true, {8, 3, 1, 6, 11, 10, 5, 2, 4, 12, 7, 9}},
        {SongsSortKey::recentlyPlayed, false, {10, 5, 11, 1, 6, 3, 8, 2, 4, 12, 7, 9}},
        {SongsSortKey::duration, true, {5, 8, 2, 4, 10, 9, 1, 6, 12, 11, 3, 7}},
        {SongsSortKey::duration, false, {3, 7, 12, 11, 1, 6, 10, 9, 2, 4, 5, 8}},
        {SongsSortKey::trackNumber, true, {2, 10, 11, 3, 8, 12, 1, 9, 5, 6, 7, 4}},
        {SongsSortKey::trackNumber, false, {6, 5, 1, 9, 12, 3, 8, 2, 10, 11, 4, 7}},
        {SongsSortKey::discNumber, true, {4, 2, 10, 11, 1, 9, 6, 3, 8, 7, 12, 5}},
        {SongsSortKey::discNumber, false, {3, 8, 6, 1, 9, 2, 10, 11, 4, 5, 12, 7}},
    };
    for (const Case& c : cases) {
        const QString clause = LibraryRepository::songsOrderClause(c.key, c.ascending);
        // Ending on the id makes the order total. Without it SQLite would be free to return tied
        // rows in any order, and paging could repeat or skip a song.
        EXPECT_TRUE(clause.endsWith(QStringLiteral("id ASC")) || clause.endsWith(QStringLiteral("id DESC")));
        EXPECT_EQ(ids(*fixture.pool(), QStringLiteral("SELECT id FROM tracks ORDER BY ") + clause), c.expected)
            << toText(c.key).toStdString() << (c.ascending ? " ascending" : " descending");
    }
}

// --- Grouped album row ---

AlbumSummary decodeGroupedRow(const QString& select)
{
    // The select list alone forms the one row to decode, so a test chooses exactly which columns
    // exist and what they hold. The database has no tables and is gone when the helper returns.
    auto pool = DatabasePool::openInMemory();
    return pool->read([&](Connection& db) {
        Statement row = db.prepare(QStringLiteral("SELECT ") + select);
        // The statement must stand on a row before the decoder reads its columns.
        EXPECT_TRUE(row.step());
        return LibraryRepository::albumSummaryFromGroupedRow(row);
    });
}

TEST(LibraryRepositorySql, GroupedAlbumRowDecoding)
{
    // The genre list carries padding, an empty entry, a repeat and a trailing comma. It should
    // come out as "Pop, Disco, Pop": trimmed and without blanks, but with the repeat kept.
    const AlbumSummary full = decodeGroupedRow(QStringLiteral(
        "'Abba' AS browse_headliner, 'Gold' AS browse_album, ' Pop , ,Disco,  Pop ,' AS genre_concat, 12 AS c,"
        " 40 AS play_sum, 9000000000 AS max_tid, 1992 AS album_year, '  Benny ' AS rep_compiled_by,"
        " 'Abba' AS rep_album_artist"));
    EXPECT_EQ(full.albumKey, QStringLiteral("QWJiYR98R29sZA=="));
    EXPECT_EQ(full.artist, QStringLiteral("Abba"));
    EXPECT_EQ(full.album, QStringLiteral("Gold"));
    EXPECT_EQ(full.trackCount, 12);
    EXPECT_EQ(full.playCount, 40);
    // Nine billion does not fit into 32 bits, so a narrowing read of the id column would show
    // here.
    EXPECT_EQ(full.maxTrackId, 9000000000LL);
    EXPECT_EQ(full.year, 1992);
    EXPECT_EQ(full.representativeGenre, QStringLiteral("Pop, Disco, Pop"));
    EXPECT_EQ(full.representativeCompiledBy, QStringLiteral("Benny"));
    EXPECT_EQ(full.representativeAlbumArtist, QStringLiteral("Abba"));

    // NULL and text made up of blanks, commas or a tab must all decode to no value, so that
    // callers need to test for one kind of absence only.
    const AlbumSummary sparse = decodeGroupedRow(QStringLiteral(
        "'Abba' AS browse_headliner, 'Gold' AS browse_album, ' , ' AS genre_concat, 3 AS c, 0 AS play_sum, 7 AS max_tid,"
        " NULL AS album_year, ' \t' AS rep_compiled_by, NULL AS rep_album_artist"));
    EXPECT_EQ(sparse.year, std::nullopt);
    EXPECT_EQ(sparse.representativeGenre, std::nullopt);
    EXPECT_EQ(sparse.representativeCompiledBy, std::nullopt);
    EXPECT_EQ(sparse.representativeAlbumArtist, std::nullopt);
    // Absent values must not turn up as extra JSON keys, so the number of keys is pinned.
    EXPECT_EQ(sparse.toJson().keys().size(), 6);
    // Same bucket, different counts: one identity, two unequal values.
    EXPECT_EQ(sparse.id(), full.id());
    EXPECT_NE(sparse, full);

    // Optional columns may be missing altogether.
    const AlbumSummary minimal = decodeGroupedRow(QStringLiteral(
        "'A' AS browse_headliner, 'B' AS browse_album, 1 AS c, 0 AS play_sum, 1 AS max_tid"));
    EXPECT_EQ(minimal.representativeCompiledBy, std::nullopt);
    EXPECT_EQ(minimal.year, std::nullopt);

    // A missing or NULL required column is reported, never decoded as zero.
    EXPECT_THROW(decodeGroupedRow(QStringLiteral("'A' AS browse_headliner, 'B' AS browse_album, 1 AS c, 0 AS play_sum")),
                 DatabaseError);
    // The column is there but holds NULL, which is a separate path from the missing max_tid column
    // above. Both must end in a DatabaseError.
    EXPECT_THROW(decodeGroupedRow(QStringLiteral(
                     "NULL AS browse_headliner, 'B' AS browse_album, 1 AS c, 0 AS play_sum, 1 AS max_tid")),
                 DatabaseError);
}

// The key may serve as a file name, so it must not contain a slash. The second value shows the
// URL-safe alphabet at work, with "-" and "_" where standard Base64 has "+" and "/".
TEST(LibraryRepositorySql, AlbumKeyIsFileSafeBase64)
{
    // Expected values from Python's base64 module.
    EXPECT_EQ(ArtworkKey::storageKey(u"Abba", u"Gold"), QStringLiteral("QWJiYR98R29sZA=="));
    EXPECT_EQ(ArtworkKey::storageKey(u"Ünïcødé ~?>", u"?>~ÿ"), QStringLiteral("w5xuw69jw7hkw6kgfj8-H3w_Pn7Dvw=="));
    // The row decoder must arrive at the same key as ArtworkKey does for the same names, beyond
    // ASCII as well.
    EXPECT_EQ(decodeGroupedRow(QStringLiteral("'Ünïcødé ~?>' AS browse_headliner, '?>~ÿ' AS browse_album, 1 AS c,"
                                              " 0 AS play_sum, 1 AS max_tid"))
                  .albumKey,
              QStringLiteral("w5xuw69jw7hkw6kgfj8-H3w_Pn7Dvw=="));
}

// Splits at commas, trims blanks, tabs and line breaks around each entry and joins the rest with
// ", ". The space inside "Hip Hop" stays, and a second "Rock" is not removed. A line with nothing
// left gives no value instead of an empty string.
TEST(LibraryRepositorySql, GenreConcatLine)
{
    const struct {
        QString line;
        std::optional<QString> expected;
    } cases[] = {
        {QStringLiteral(" Rock , , Jazz,Rock "), QStringLiteral("Rock, Jazz, Rock")},
        {QStringLiteral("Rock"), QStringLiteral("Rock")},
        {QStringLiteral(",,"), std::nullopt},
        {QStringLiteral("  \n "), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("Hip Hop ,\tR&B\n"), QStringLiteral("Hip Hop, R&B")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LibraryRepository::normalizedDistinctGenreConcatLine(c.line), c.expected) << c.line.toStdString();
}

// Merging works on the new row in place: blank tags in it are replaced by the stored ones, while
// tags with content win over them. The last two cases have nothing worth keeping in the existing
// record, so the new row's value stays as it was.
TEST(LibraryRepositorySql, CanonicalEnvelopeSurvivesBlankReindex)
{
    const std::optional<QString> stored = QStringLiteral(" {\"album_artist\":\"Abba\"} ");
    const std::optional<QString> fresh = QStringLiteral("{\"album_artist\":\"ABBA\"}");
    const struct {
        std::optional<QString> existing;
        std::optional<QString> row;
        std::optional<QString> expected;
    } cases[] = {
        {stored, std::nullopt, stored},
        {stored, QStringLiteral(" \n"), stored}, // kept untrimmed
        {stored, fresh, fresh},
        {QStringLiteral("  "), std::nullopt, std::nullopt},
        {std::nullopt, QString(), QString()},
    };
    for (const auto& c : cases) {
        TrackRecord existing{.path = QStringLiteral("/a.mp3"), .title = QStringLiteral("old"), .canonicalTags = c.existing};
        TrackRecord row{.path = QStringLiteral("/a.mp3"), .title = QStringLiteral("new"), .canonicalTags = c.row};
        LibraryRepository::mergePreserveCanonicalEnvelopeWhenIndexerBlank(existing, row);
        EXPECT_EQ(row.canonicalTags, c.expected);
        // Shows that the merge is confined to the tags: the title of the new row is not replaced
        // by the old one.
        EXPECT_EQ(row.title, QStringLiteral("new"));
    }
}

// --- Coverage cache ---

TEST(LibraryRepositoryCoverageCache, ComputesOnceUntilInvalidated)
{
    // Walks the cache through its three states: no answer yet, a stored true and a stored false.
    BrowseSchemaFixture fixture;
    LibraryRepository repository(std::make_shared<LibraryDatabase>(fixture.pool()));
    const qint64 folder = fixture.addFolder(QStringLiteral("/music"), true);
    auto coverage = [&] {
        return fixture.pool()->read([&](Connection& db) { return repository.browseForeignKeysCoverVisibleTracks(db); });
    };

    // No value means "not computed", which is different from a stored false.
    EXPECT_EQ(repository.cachedBrowseForeignKeyCoverage(), std::nullopt);
    EXPECT_TRUE(coverage()); // no visible tracks
    // This track is in a visible folder and has no browse keys, so a fresh computation would give
    // false. The next call still gives true, which proves that it came from the cache.
    fixture.addTrack({.libraryFolderId = folder});
    EXPECT_TRUE(coverage()) << "cached until invalidated";
    repository.invalidateBrowseForeignKeyCoverageCache();
    EXPECT_FALSE(coverage());
    EXPECT_EQ(repository.cachedBrowseForeignKeyCoverage(), false);

    // A hidden track without keys does not count.
    fixture.execute(QStringLiteral("INSERT INTO browse_artists (id, name) VALUES (1, 'A');"
                                   "INSERT INTO browse_albums (id, browse_artist_id, title) VALUES (1, 1, 'B');"
                                   "UPDATE tracks SET browse_artist_id = 1, browse_album_id = 1;"));
    // The visible track has just been given both keys, so the row added here is the one track
    // without them, and it must not turn the answer to false.
    const qint64 hidden = fixture.addFolder(QStringLiteral("/hidden"), false);
    fixture.addTrack({.libraryFolderId = hidden});
    repository.invalidateBrowseForeignKeyCoverageCache();
    EXPECT_TRUE(coverage());
}

// Reproduces a race: coverage is worked out on one snapshot, and the data changes before the
// answer is stored. The reader may use its answer, but the cache must not keep it.
TEST(LibraryRepositoryCoverageCache, InvalidationDuringComputationIsNotOverwritten)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A database file lets the reader keep its snapshot while the writer commits on another
    // thread.
    BrowseSchemaFixture fixture(true, dir.filePath(QStringLiteral("library.sqlite")));
    LibraryRepository repository(std::make_shared<LibraryDatabase>(fixture.pool()));
    const qint64 folder = fixture.addFolder(QStringLiteral("/music"), true);

    // While a reader computes "covered" on its snapshot, a writer adds a track without browse keys
    // and invalidates the cache.
    // and invalidates the cache. (The pool refuses a write nested in a read on one thread.)
    repository.setBrowseForeignKeyCoverageBeforeStoreHookForTesting([&] {
        // The hook runs between the computation and the store. Joining the thread inside it makes
        // sure that both the insert and the invalidation have happened before the reader tries to
        // store.
        std::thread writer([&] {
            fixture.addTrack({.libraryFolderId = folder});
            repository.invalidateBrowseForeignKeyCoverageCache();
        });
        writer.join();
    });
    const bool first = fixture.pool()->read([&](Connection& db) { return repository.browseForeignKeysCoverVisibleTracks(db); });
    // True is right for this reader, whose snapshot was taken before the track was added.
    EXPECT_TRUE(first);
    EXPECT_EQ(repository.cachedBrowseForeignKeyCoverage(), std::nullopt) << "stale answer must not be stored";

    // Clears the hook, as otherwise the second read would add another track and invalidate again.
    repository.setBrowseForeignKeyCoverageBeforeStoreHookForTesting({});
    const bool second = fixture.pool()->read([&](Connection& db) { return repository.browseForeignKeysCoverVisibleTracks(db); });
    EXPECT_FALSE(second);
    EXPECT_EQ(repository.cachedBrowseForeignKeyCoverage(), false);
}

// A failure has to reach the caller and leave the cache without a value. Storing false instead
// would turn a passing error into an answer that lasts until the next invalidation.
TEST(LibraryRepositoryCoverageCache, FailedComputationLeavesCacheAbsent)
{
    BrowseSchemaFixture fixture(false); // no library_folders: the visibility condition cannot run
    LibraryRepository repository(std::make_shared<LibraryDatabase>(fixture.pool()));
    EXPECT_THROW(fixture.pool()->read([&](Connection& db) { return repository.browseForeignKeysCoverVisibleTracks(db); }),
                 DatabaseError);
    EXPECT_EQ(repository.cachedBrowseForeignKeyCoverage(), std::nullopt);
}

} // namespace
} // namespace kavro
