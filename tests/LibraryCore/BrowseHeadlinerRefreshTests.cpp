/*
 * Checks how each track's stored browse headliner is computed and refreshed: first the pure text
 * functions that name a compilation series, then the repository refreshes run against small SQLite
 * libraries. Most tests add tracks, run one refresh inside a pool write and compare the stored
 * column, so the refresh has to come after the rows and their folders exist. Two randomised tests
 * fill a pair of databases with the same rows, refresh each by a different route and require equal
 * results. Tests that care which rows are written, not just what they end up holding, install a
 * trigger that logs updates. Those that read the database through the sqlite3 shell use a file on
 * disk.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "BrowseSchemaFixture.h"
#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/DatabasePool.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Database/Migrations.h"
#include "LibraryCore/Repository/BrowseFacetRuleRefresh.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Browse/VASeriesBrowseHeadliner.h"
#include "LibraryCore/Support/Error.h"
#include "Support/QtPrinting.h"
#include "LibraryDatabaseTestSupport.h"
#include "Support/SqliteShell.h"

namespace kavro {
namespace {

using test::BrowseSchemaFixture;
using test::FixtureTrack;
namespace VA = VASeriesBrowseHeadliner;

// Ends in a blank, so a series name can be appended directly: with "Hits" it gives "V.A · Hits".
const QString kSeries = QStringLiteral("V.A \u00B7 ");

// Returns an optional so it fits the canonicalTags field and can share a conditional expression
// with std::nullopt. It holds a value on every call, which is why a caller may dereference it
// unchecked.
std::optional<QString> tags(const QString& albumArtist)
{
    return BrowseSchemaFixture::albumArtistTags(albumArtist);
}

// --- Series names ---

TEST(VASeriesBrowseHeadliner, NormalizeSeriesName)
{
    // The near misses fix the limits. A trailing one- or two-digit number goes ("Top 40" gives
    // "Top"), but "Now 100" and "Trance 1899" keep theirs, while a year in brackets is dropped.
    // Text after a "#4" goes with it. A title that would be left with no name, such as "2004" or
    // "- Vol. 2", comes back whole, and a blank title comes back with its blanks.
    const struct {
        QString title;
        QString expected;
    } cases[] = {
        {QStringLiteral("Now That's What I Call Music! 48"), QStringLiteral("Now That's What I Call Music!")},
        {QStringLiteral("Bravo Hits - Vol. 12 (Deluxe)"), QStringLiteral("Bravo Hits")},
        {QStringLiteral("Kuschelrock 5 (1991)"), QStringLiteral("Kuschelrock")},
        {QStringLiteral("Heart & Soul: Volume 3"), QStringLiteral("Heart & Soul")},
        {QStringLiteral("Mix CD1"), QStringLiteral("Mix")},
        {QStringLiteral("Motown Gold III"), QStringLiteral("Motown Gold")},
        {QStringLiteral("Chill ii"), QStringLiteral("Chill")},
        {QStringLiteral("Clubland 12 \u2013 vol. 2"), QStringLiteral("Clubland")},
        {QStringLiteral("Now 100"), QStringLiteral("Now 100")},
        {QStringLiteral("Top 40"), QStringLiteral("Top")},
        {QStringLiteral("2004"), QStringLiteral("2004")},
        {QStringLiteral("- Vol. 2"), QStringLiteral("- Vol. 2")},
        {QStringLiteral("  Hits 48 (2001) "), QStringLiteral("Hits")},
        {QStringLiteral("Best Of [1999]"), QStringLiteral("Best Of")},
        {QStringLiteral("Dance Party Part 2"), QStringLiteral("Dance Party")},
        {QStringLiteral("Anthems #4 Summer"), QStringLiteral("Anthems")},
        {QStringLiteral("Ibiza Disc 2 \u00B7"), QStringLiteral("Ibiza")},
        {QStringLiteral("Hits XII"), QStringLiteral("Hits")},
        {QStringLiteral("Hits XX"), QStringLiteral("Hits")},
        {QStringLiteral("Trance 1899"), QStringLiteral("Trance 1899")},
        {QStringLiteral("  "), QStringLiteral("  ")},
        {QString(), QString()},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every failing title.
    for (const auto& c : cases)
        EXPECT_EQ(VA::normalizeSeriesName(c.title), c.expected) << c.title.toStdString();
}

// Building a headliner normalises the title, recognising one ignores letter case and outer
// whitespace, and the SQL form does less than either: it trims the title but leaves its number in
// place.
TEST(VASeriesBrowseHeadliner, HeadlinerAndRecognition)
{
    // "Hits 47" loses its number and gets the prefix. The second call shows that naming a DJ as
    // the other argument does not change the result.
    EXPECT_EQ(VA::headliner(u"Hits 47"), kSeries + QStringLiteral("Hits"));
    EXPECT_EQ(VA::headliner(u"Hits 47", QStringLiteral("DJ Someone")), kSeries + QStringLiteral("Hits"));

    // The prefix alone is not a headliner: once its last blank is trimmed, no series name follows.
    // The bare words "Various Artists" are not one either, since recognition looks for the series
    // form.
    const struct {
        QString text;
        bool expected;
    } cases[] = {
        {kSeries + QStringLiteral("Hits"), true},
        {QStringLiteral("  v.a \u00B7 hits \n"), true},
        {QStringLiteral("V.A \u00B7 "), false}, // trimming removes the trailing blank
        {QStringLiteral("Various Artists"), false},
        {QString(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VA::isVASeriesBrowseHeadliner(c.text), c.expected) << c.text.toStdString();

    // The expression keeps the volume number, so "Hits 47" gives "V.A · Hits 47" here and "V.A ·
    // Hits" from headliner(). Refreshes that need the normalised name must run the series step
    // after it.
    EXPECT_EQ(VA::sqliteApproxHeadlinerExpr(u"t.album"), QStringLiteral("'V.A \u00B7 ' || TRIM(t.album)"));
    // The argument becomes part of the SQL text, so one that is more than a column reference is
    // refused with an Error instead of being spliced in.
    EXPECT_THROW(VA::sqliteApproxHeadlinerExpr(u"album) || (SELECT 1"), Error);
}

// --- Refresh operations ---

class BrowseHeadlinerRefresh : public ::testing::Test {
protected:
    // Runs before each test, so every test starts from an empty library with one visible and one
    // hidden folder.
    void SetUp() override
    {
        visible = fixture.addFolder(QStringLiteral("/music"), true);
        hidden = fixture.addFolder(QStringLiteral("/hidden"), false);
    }

    // Runs the refresh of these titles in a single pool write. Titles not in the set keep what
    // they had, which several tests use as a control.
    void refreshTitles(const QSet<QString>& titles)
    {
        fixture.pool()->write(
            [&](Connection& db) { LibraryRepository::refreshBrowseAlbumDisplayArtistsForAlbumTitles(db, titles); });
    }

    // An UPDATE trigger fires for each row a statement touches, even when the new value equals the
    // old one. The log therefore shows needless rewrites that comparing stored values would miss.
    // Inserts are not logged, so tracks may still be added after this call.
    void logUpdates()
    {
        fixture.execute(QStringLiteral(
            "CREATE TABLE update_log (track_id INTEGER);\n"
            "CREATE TRIGGER log_display_artist AFTER UPDATE OF browse_album_display_artist ON tracks\n"
            "BEGIN INSERT INTO update_log VALUES (NEW.id); END;"));
    }

    // Returns the ids in the order the writes happened, over all refreshes since the log was made;
    // the log is not cleared between calls. It works with any trigger that fills update_log.
    QList<qint64> loggedUpdates()
    {
        return fixture.pool()->read([](Connection& db) {
            QList<qint64> ids;
            db.fetchAll(QStringLiteral("SELECT track_id FROM update_log ORDER BY rowid"),
                        [&](const Statement& row) { ids.append(row.columnInt64(0)); });
            return ids;
        });
    }

    // Declared before the folder ids because SetUp fills them from it. Tests that need a file, a
    // schema without folders or one database per case build their own fixture instead.
    BrowseSchemaFixture fixture;
    // Id of the folder whose tracks count when a headliner is decided.
    qint64 visible = 0;
    // Id of the folder whose tracks receive a headliner but have no say in it.
    qint64 hidden = 0;
};

// An album artist that is not among the track artists gives way to a dominant artist in two cases:
// that artist has every track, or has at least half of them while the title has no more than ten
// different artists.
TEST_F(BrowseHeadlinerRefresh, HeadlinerRulesByTitle)
{
    // No track names this as its artist, so the tag is open to being overruled by the dominant
    // artist.
    const QString collective = QStringLiteral("Orchestra Collective");
    // Makes one artist with many tracks and guests with one track each, so the number of different
    // artists is others + 1. spread(9, 9) gives 18 tracks by 10 artists, where 9 + 9 >= 18 lets
    // Foo win. spread(10, 10) also gives Foo half, but with 11 artists, so the tag stays. In
    // spread(2, 3), 2 + 2 is below 5 and the tag stays too.
    auto spread = [](int dominant, int others) {
        QStringList artists(dominant, QStringLiteral("Foo"));
        for (int i = 0; i < others; ++i)
            artists.append(QStringLiteral("Guest %1").arg(i));
        return artists;
    };
    // In "Jam" Foo has 2 of 4 tracks, just half, and wins. In "Sway" Foo has 1 of 3 visible tracks
    // and loses; counting the hidden ones would make it 4 of 6 and turn the result round, so that
    // case fails if hidden tracks are ever counted.
    const struct {
        const char* name;
        QString album;
        std::optional<QString> albumArtist;
        QStringList visibleArtists;
        QStringList hiddenArtists;
        QString expected;
    } cases[] = {
        {"dominant holds half of ten buckets", QStringLiteral("Ten"), collective, spread(9, 9), {}, QStringLiteral("Foo")},
        {"eleven buckets keep the tag", QStringLiteral("Eleven"), collective, spread(10, 10), {}, collective},
        {"dominant below half keeps the tag", QStringLiteral("Thin"), collective, spread(2, 3), {}, collective},
        {"dominant of every track wins", QStringLiteral("Solo"), collective, spread(3, 0), {}, QStringLiteral("Foo")},
        {"Foo & Friends groups under Foo", QStringLiteral("Jam"), QStringLiteral("Foo & Friends"),
         {QStringLiteral("Foo"), QStringLiteral("Foo"), QStringLiteral("Bar"), QStringLiteral("Baz")}, {},
         QStringLiteral("Foo")},
        {"hidden tracks have no effect", QStringLiteral("Sway"), QStringLiteral("Foo & Friends"),
         {QStringLiteral("Foo"), QStringLiteral("Bar"), QStringLiteral("Baz")},
         {QStringLiteral("Foo"), QStringLiteral("Foo"), QStringLiteral("Foo")}, QStringLiteral("Foo & Friends")},
        {"Various Artists tag: series headliner", QStringLiteral("Hits 48 (2001)"), QStringLiteral("Various Artists"),
         {QStringLiteral("X"), QStringLiteral("Y")}, {QStringLiteral("Z")}, kSeries + QStringLiteral("Hits")},
    };
    for (const auto& c : cases) {
        // A database per case keeps the correlated rule's scans small.
        BrowseSchemaFixture db;
        const qint64 shown = db.addFolder(QStringLiteral("/music"), true);
        const qint64 hiddenFolder = db.addFolder(QStringLiteral("/hidden"), false);
        // Collects visible and hidden tracks alike, because a hidden track must end with the same
        // headliner as the visible ones that decided it.
        QList<qint64> ids;
        for (const QString& artist : c.visibleArtists)
            ids.append(db.addTrack({.artist = artist, .album = c.album, .libraryFolderId = shown,
                                    .canonicalTags = c.albumArtist ? tags(*c.albumArtist) : std::nullopt}));
        for (const QString& artist : c.hiddenArtists)
            ids.append(db.addTrack({.artist = artist, .album = c.album, .libraryFolderId = hiddenFolder,
                                    .canonicalTags = c.albumArtist ? tags(*c.albumArtist) : std::nullopt}));
        // An album of another title is left alone.
        const qint64 bystander = db.addTrack({.artist = QStringLiteral("Foo"), .album = QStringLiteral("Bystander"),
                                              .libraryFolderId = shown});
        // Only the case's own title is passed. The bystander's artist would give it the headliner
        // "Foo", so a refresh that reached too far would show up as a value where null is
        // expected.
        db.pool()->write(
            [&](Connection& conn) { LibraryRepository::refreshBrowseAlbumDisplayArtistsForAlbumTitles(conn, {c.album}); });
        for (qint64 id : ids)
            EXPECT_EQ(db.displayArtist(id), c.expected) << c.name;
        EXPECT_EQ(db.displayArtist(bystander), std::nullopt) << c.name;
    }
}

// A compilation's title is the series' for its compilation tracks, hidden ones and those naming no
// artist; a song of that title naming its own artist (by its album-artist tag, or by its artist
// without the compilation flag) stays in that artist's album, hidden or not.
TEST_F(BrowseHeadlinerRefresh, AVariousArtistsTitleTakesOnlyItsCompilationTracks)
{
    // Leaving out the last argument stores no tags at all, so the track can name its artist only
    // through the artist field.
    const auto add = [&](const char* artist, const char* album, qint64 folder, std::optional<QString> canonicalTags = std::nullopt) {
        return fixture.addTrack({.artist = QString::fromUtf8(artist), .album = QString::fromUtf8(album), .libraryFolderId = folder,
                                 .canonicalTags = canonicalTags});
    };
    // The compilation flag without an album artist: enough to make a track part of the series even
    // though it names a track artist.
    const QString flag = QStringLiteral(R"({"is_compilation":"1"})");
    // Each row joins the series for a different reason: a Various Artists tag, the flag alone, no
    // artist to go by (visible and hidden), or an artist field that itself says Various Artists.
    // The titles differ in letter case to show that they count as one title.
    const QList<qint64> series{
        add("X", "Hits 47", visible, tags(QStringLiteral("VA"))),
        add("W", "HITS 47", visible, flag),
        add("", "hits 47", visible),
        add("", "Hits 47", hidden),
        add("Various Artists", "Hits 47", visible),
    };
    // These share the title but keep an artist of their own. The album-artist tag goes before the
    // track artist, so "Guest" is filed under "Beta", and it also goes before the compilation
    // flag, so "Nina" stays "Nina". "Gold" has no compilation track and shows the ordinary result.
    const struct {
        qint64 id;
        const char* expected;
    } own[] = {
        {add("Y", "hits 47", visible), "Y"},
        {add("Z", "Hits 47", hidden), "Z"},
        {add("Beta", "Hits 47", visible, tags(QStringLiteral("Beta"))), "Beta"},
        {add("Guest", "Hits 47", visible, tags(QStringLiteral("Beta"))), "Beta"},
        {add("Nina", "Hits 47", visible, QStringLiteral(R"({"album_artist":"Nina","is_compilation":"1"})")), "Nina"},
        {add("Abba", "Gold", visible), "Abba"},
    };
    // "Arrival" is not among the refreshed titles, so its headliner must still be null afterwards.
    const qint64 untouched = add("Abba", "Arrival", visible);
    // Only a hidden track carries the tag: not a series.
    const qint64 hiddenVaOnly = add("Q", "Summer 2", visible);
    // With this tag on a hidden track, "Summer 2" has no visible compilation track and does not
    // become a series, so Q keeps its own name.
    add("R", "Summer 2", hidden, tags(QStringLiteral("Various Artists")));

    // One spelling per title is enough: "Hits 47" also reaches the rows stored as "HITS 47" and
    // "hits 47".
    refreshTitles({QStringLiteral("Hits 47"), QStringLiteral("Gold"), QStringLiteral("Summer 2")});

    for (qint64 id : series)
        EXPECT_EQ(fixture.displayArtist(id), kSeries + QStringLiteral("Hits")) << id;
    for (const auto& row : own)
        EXPECT_EQ(fixture.displayArtist(row.id), QString::fromUtf8(row.expected)) << row.id;
    EXPECT_EQ(fixture.displayArtist(untouched), std::nullopt);
    // Had the hidden tag counted, the track would still name its own artist; the check fixes that
    // result for a title whose only compilation tag is hidden.
    EXPECT_EQ(fixture.displayArtist(hiddenVaOnly), QStringLiteral("Q"));

    // A refresh of every title and the series refresh alone leave them so.
    fixture.pool()->write([](Connection& db) { LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db); });
    // The series step run by itself must leave songs with their own artist alone, since it works
    // on titles and those songs share one with the compilation.
    fixture.pool()->write([](Connection& db) { LibraryRepository::refreshVASeriesBrowseHeadliners(db, false); });
    for (qint64 id : series)
        EXPECT_EQ(fixture.displayArtist(id), kSeries + QStringLiteral("Hits")) << id;
    for (const auto& row : own)
        EXPECT_EQ(fixture.displayArtist(row.id), QString::fromUtf8(row.expected)) << row.id;
}

// A series refresh compares the stored text exactly and skips rows that already hold it. All rows
// of the title get one spelling, taken from the compilation's own tracks and not from the caller.
TEST_F(BrowseHeadlinerRefresh, SeriesRefreshWritesOnlyChangedRowsInTheTitlesCase)
{
    // Songs naming no artist of their own, as a compilation's untagged songs.
    const qint64 same = fixture.addTrack({.artist = QString(), .album = QStringLiteral("Hits 47"), .libraryFolderId = visible,
                                          .canonicalTags = tags(QStringLiteral("VA")),
                                          .browseAlbumDisplayArtist = kSeries + QStringLiteral("Hits")});
    // Its stored value differs from the right one in letter case alone. That counts as a change,
    // so the row must appear in the log.
    const qint64 caseOnly = fixture.addTrack({.artist = QString(), .album = QStringLiteral("HITS 47"), .libraryFolderId = visible,
                                              .browseAlbumDisplayArtist = QStringLiteral("v.a \u00B7 hits")});
    // Hidden and without a stored value: the series refresh fills hidden rows too.
    const qint64 empty = fixture.addTrack({.artist = QString(), .album = QStringLiteral("Hits 47"), .libraryFolderId = hidden});
    const qint64 padded = fixture.addTrack({.artist = QString(), .album = QStringLiteral(" Hits 47"), .libraryFolderId = visible});
    // A song of the title naming its own artist is not the series'.
    const qint64 named = fixture.addTrack({.artist = QStringLiteral("Nina"), .album = QStringLiteral("Hits 47"), .libraryFolderId = visible,
                                           .browseAlbumDisplayArtist = QStringLiteral("Nina")});
    // Installed once the starting rows are in place, so the log begins with the refresh under
    // test.
    logUpdates();

    // The title is passed with a blank in front and a newline behind. Both are ignored, just as
    // the blank in the stored title of "padded" is.
    fixture.pool()->write(
        [](Connection& db) { LibraryRepository::refreshVASeriesBrowseHeadlinersForAlbumTitle(db, QStringLiteral(" Hits 47\n")); });
    EXPECT_EQ(loggedUpdates(), (QList<qint64>{caseOnly, empty, padded})) << "a stored title with blanks around it is the title";

    // Spelled as the compilation's own tracks spell the title, the last in order, whichever spelling
    // a write passes: as a refresh of every title ends.
    fixture.pool()->write(
        [](Connection& db) { LibraryRepository::refreshVASeriesBrowseHeadlinersForAlbumTitle(db, QStringLiteral("hits 47")); });
    // The log is cumulative, so an unchanged list means the second call wrote nothing. Passing
    // "hits 47" did not respell the headliner, because the one tagged track still spells it "Hits
    // 47".
    EXPECT_EQ(loggedUpdates(), (QList<qint64>{caseOnly, empty, padded}));
    // A second compilation track with a lower-case title. "hits 47" sorts after "Hits 47", so its
    // spelling now decides for the whole title, even though the next call passes "HITS 47".
    const qint64 lower = fixture.addTrack({.album = QStringLiteral("hits 47"), .libraryFolderId = visible,
                                           .canonicalTags = tags(QStringLiteral("Various Artists"))});
    fixture.pool()->write(
        [](Connection& db) { LibraryRepository::refreshVASeriesBrowseHeadlinersForAlbumTitle(db, QStringLiteral("HITS 47")); });
    // Includes "same", which was already right before: when the deciding spelling changes, every
    // series row of the title has to follow.
    for (qint64 id : {same, caseOnly, empty, padded, lower})
        EXPECT_EQ(fixture.displayArtist(id), QStringLiteral("V.A \u00B7 hits"));
    EXPECT_EQ(fixture.displayArtist(named), QStringLiteral("Nina"));

    // A blank title is skipped.
    const auto before = fixture.displayArtists();
    fixture.pool()->write([](Connection& db) { LibraryRepository::refreshVASeriesBrowseHeadlinersForAlbumTitle(db, QStringLiteral("  ")); });
    // Compares the headliners of all tracks, so a blank title that matched some row by accident
    // would be noticed.
    EXPECT_EQ(fixture.displayArtists(), before);
}

// Many rows of one series must all be filled by a single refresh, with none lost where one batch
// ends and the next begins.
TEST_F(BrowseHeadlinerRefresh, SeriesRefreshOfManyRowsGoesInChunks)
{
    // The sqlite3 shell is a separate process and needs a real file to open. The directory is
    // declared before the fixture, so it is destroyed after the database in it has been closed.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("library.sqlite"));
    // Hides the test class's member of the same name, and the next line hides its folder id. From
    // here on every call goes to the database on disk; mixing in the member would write to another
    // library.
    BrowseSchemaFixture fixture(true, path);
    const qint64 visible = fixture.addFolder(QStringLiteral("/music"), true);
    // Inserts all rows in one pool write, which spares a separate write for each of the 901
    // tracks.
    fixture.pool()->write([&](Connection& db) {
        for (int i = 0; i < 901; ++i) {
            db.run(QStringLiteral("INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id, canonical_tags)\n"
                                  "VALUES (?, 'T', 'A', 'Mega Hits Vol. 3', 0, ?, ?)"),
                   QStringLiteral("/music/%1.mp3").arg(i), visible, *tags(QStringLiteral("Various Artists")));
        }
    });
    // Has no compilation tag and another title, so the series refresh must leave its headliner
    // null.
    const qint64 other = fixture.addTrack({.album = QStringLiteral("Other"), .libraryFolderId = visible});

    fixture.pool()->write([](Connection& db) { LibraryRepository::refreshVASeriesBrowseHeadliners(db, true); });

    const auto values = fixture.displayArtists();
    // 901 series tracks and the one other. Checking the size first matters because value() also
    // gives an empty optional for an id that is not there.
    EXPECT_EQ(values.size(), 902);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key() != other) {
            // ASSERT stops at the first wrong row; a broken refresh would otherwise print hundreds
            // of equal failures.
            ASSERT_EQ(it.value(), kSeries + QStringLiteral("Mega Hits")) << it.key();
        }
    }
    EXPECT_EQ(values.value(other), std::nullopt);

    // The same through an independent reader.
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 command-line shell not installed";
    QProcess shell;
    // The shell sees committed data in the file, not the state of the pool's connections. COALESCE
    // turns the one null headliner into the text "NULL", which sorts before "V.A" and so comes
    // first in the expected output.
    test::startSqliteShell(shell, {QStringLiteral("-readonly"), path,
                                   QStringLiteral("SELECT COALESCE(browse_album_display_artist, 'NULL'), COUNT(*) FROM tracks"
                                                  " GROUP BY 1 ORDER BY 1;")});
    // Output is read after the process has ended, so it is complete. A shell that hangs fails the
    // test after 30 seconds.
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(shell.readAllStandardOutput()),
              QStringLiteral("NULL|1\nV.A \u00B7 Mega Hits|901\n"));
}

// The rule row by row, as the correlated expression states it: what the grouped refresh must store.
void refreshRowByRow(Connection& db, const QSet<QString>& titles)
{
    // Gathered before any row is updated and kept in lower case, because a title in the set may be
    // spelled differently from the compilation's tracks.
    QSet<QString> series;
    for (const QString& title : LibraryRepository::albumTitlesWithVariousArtistsEmbedded(db, true))
        series.insert(title.toLower());
    // A QSet has no fixed order. Sorting makes the updates run in the same order each time, which
    // matters when "Gold" and "gold" are both in the set and update the same rows.
    QStringList sorted(titles.cbegin(), titles.cend());
    sorted.sort();
    // A compilation's title: the rows naming their own artist by the rule, the rest the series.
    for (const QString& title : sorted) {
        // The alias "outer" is the name the expression was built with; its subqueries refer to the
        // row being updated through it.
        db.run(QStringLiteral("UPDATE tracks AS outer SET browse_album_display_artist = (")
                   + LibraryBrowseAlbumGrouping::sqliteBrowseFacetFromTagsAndAlbumCohortExpr(QStringLiteral("outer"))
                   + QStringLiteral(")\nWHERE outer.album COLLATE NOCASE = ? COLLATE NOCASE"),
               title);
        // Must follow the UPDATE. The rule labels a row of "Hits 4" as "V.A · Hits 4", and this
        // step then replaces that with the normalised "V.A · Hits".
        if (series.contains(title.toLower()))
            LibraryRepository::refreshVASeriesBrowseHeadlinersForAlbumTitle(db, title);
    }
}

// Seeded libraries of a few titles in several letter cases, artists and album artists drawn from a
// small pool (Various Artists forms, blanks, the compilation flag, hidden rows): the grouped
// refresh stores what the row-by-row rule gives, for some titles and for all.
TEST(BrowseHeadlinerGroupedRefresh, StoresWhatTheRowByRowRuleGives)
{
    // Few titles, several of them differing in letter case alone, so that the random rows share
    // titles often enough to form groups.
    const QStringList albums = {u"Gold"_qs, u"gold"_qs, u"GOLD"_qs, u"Hits 4"_qs, u"hits 4"_qs, u"Blue"_qs, u"Mix 2"_qs, u"Solo"_qs};
    const QStringList artists = {u"Foo"_qs, u"foo"_qs, u"Bar"_qs, u"Baz"_qs, u" Qux "_qs, u""_qs, u"Guest 1"_qs, u"Guest 2"_qs};
    // The empty entry is listed twice, so 2 of 9 draws on average carry no album artist and fall
    // back on the track artist.
    const QList<std::optional<QString>> albumArtists = {std::nullopt, std::nullopt, u"Foo"_qs, u" foo"_qs, u"Various Artists"_qs,
                                                        u"VA"_qs, u"va, x"_qs, u"Foo & Friends"_qs, u"Collective"_qs};
    // KAVRO_TEST_SEED=N replays the run that failed with seed N.
    const bool replay = qEnvironmentVariableIsSet("KAVRO_TEST_SEED");
    // Without the variable each test run tries new libraries. With it the given number becomes the
    // first seed.
    const unsigned firstSeed = replay ? qEnvironmentVariable("KAVRO_TEST_SEED").toUInt() : std::random_device{}();
    // A replay does a single run. Run 0 uses firstSeed itself, so the seed printed by a failure
    // rebuilds just that library.
    for (unsigned run = 0; run < (replay ? 1u : 30u); ++run) {
        const unsigned seed = firstSeed + run;
        std::mt19937 random(seed);
        // One database takes the plain rule and the other the grouped refresh. Both start with the
        // same rows.
        BrowseSchemaFixture reference;
        BrowseSchemaFixture grouped;
        // The first index is 0 for the visible folder and 1 for the hidden one; the second is 0
        // for the reference database and 1 for the grouped one, following the order of the loop
        // below.
        QList<qint64> folders[2];
        for (BrowseSchemaFixture* db : {&reference, &grouped}) {
            folders[0].append(db->addFolder(u"/music"_qs, true));
            folders[1].append(db->addFolder(u"/hidden"_qs, false));
        }
        // Gives 20 to 139 rows.
        const int rows = 20 + static_cast<int>(random() % 120);
        for (int i = 0; i < rows; ++i) {
            QJsonObject tags;
            // An empty optional leaves the key out of the JSON altogether, which is not the same
            // case as a blank album artist.
            if (const auto& albumArtist = albumArtists[random() % albumArtists.size()])
                tags.insert(u"album_artist"_qs, *albumArtist);
            if (random() % 8 == 0)
                tags.insert(u"is_compilation"_qs, true);
            // Members in a braced list are evaluated from left to right, so the two random draws
            // happen in a fixed order and a seed gives the same rows again.
            FixtureTrack track{.artist = artists[random() % artists.size()], .album = albums[random() % albums.size()],
                               .canonicalTags = QString::fromUtf8(QJsonDocument(tags).toJson(QJsonDocument::Compact))};
            // About a third of the rows start with a wrong headliner. It must be replaced for the
            // refreshed titles and left alone for the others.
            if (random() % 3 == 0)
                track.browseAlbumDisplayArtist = u"Stale"_qs;
            const int folder = random() % 6 == 0 ? 1 : 0;
            // Both databases get each row in the same order, so a track has the same id in both
            // and the two results can be compared by id.
            for (BrowseSchemaFixture* db : {&reference, &grouped}) {
                track.libraryFolderId = folders[folder][db == &grouped ? 1 : 0];
                db->addTrack(track);
            }
        }
        // Each spelling is drawn by itself, so a set may hold "Gold" without "GOLD". The refresh
        // must still cover both, since the rows are matched without regard to case. An empty set
        // is possible and must change nothing.
        QSet<QString> titles;
        for (const QString& album : albums)
            if (random() % 2 == 0)
                titles.insert(album);
        reference.pool()->write([&](Connection& db) { refreshRowByRow(db, titles); });
        grouped.pool()->write([&](Connection& db) { LibraryRepository::refreshBrowseAlbumDisplayArtistsForAlbumTitles(db, titles); });
        // Compares every track, so a refresh that touches a title outside the set fails as surely
        // as one that computes a wrong value.
        ASSERT_EQ(grouped.displayArtists(), reference.displayArtists()) << "some titles, seed " << seed;

        // Goes on from the state the first half left, so stale values in titles that were not
        // drawn are still there to be replaced.
        reference.pool()->write([](Connection& db) {
            db.run(QStringLiteral("UPDATE tracks AS outer SET browse_album_display_artist = (")
                   + LibraryBrowseAlbumGrouping::sqliteBrowseFacetFromTagsAndAlbumCohortExpr(QStringLiteral("outer")) + u')');
            // Normalises the series names after the rule has labelled the rows, in the order the
            // full refresh on the other database has to reproduce.
            LibraryRepository::refreshVASeriesBrowseHeadliners(db, true);
        });
        grouped.pool()->write([](Connection& db) { LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db); });
        ASSERT_EQ(grouped.displayArtists(), reference.displayArtists()) << "every title, seed " << seed;
    }
}

// A large finish decides the headliners in memory over the rows read once; it stores byte for byte
// what the one-statement refresh stores, on names that differ by case beyond ASCII, composition,
// blanks and edges, credits that name the album artist, contradictory album-artist tags, every
// Various Artists form, flags, tags that are not JSON, hidden folders and stale stored values.
TEST(BrowseHeadlinerGroupedRefresh, TheInMemoryRuleStoresWhatTheStatementStores)
{
    // SQLite's NOCASE folds ASCII letters only, so "Gold" and "GOLD" are one title to it but "Été"
    // and "été" are two. The spelling built from combining accents looks the same as the composed
    // one yet has other bytes. A comparison in memory that used Qt's wider case rules would group
    // these differently from the statement.
    const QStringList albums = {u"Gold"_qs, u"GOLD"_qs, u"\u00c9t\u00e9"_qs, u"\u00e9t\u00e9"_qs, u"E\u0301te\u0301"_qs,
                                u"Hits 4"_qs, u" Hits 4 "_qs, u"Mix\u00a02"_qs, u"Mix 2"_qs, u"Solo"_qs};
    // Holds credits that contain another artist's name, accents in composed and combining form,
    // no-break and doubled blanks, and full-width letters. Each is a place where comparing in C++
    // could part from comparing in SQL.
    const QStringList artists = {u"Foo"_qs, u"foo"_qs, u"FOO"_qs, u"Bar"_qs, u"Foo & Bar"_qs, u"Bar feat. Foo"_qs,
                                 u"\u00c9lan"_qs, u"\u00e9lan"_qs, u"E\u0301lan"_qs, u"Daft\u00a0Punk"_qs, u"Daft  Punk"_qs,
                                 u"daft punk"_qs, u" Qux "_qs, u""_qs, u"  "_qs, u"Guest 1"_qs, u"Guest 2"_qs,
                                 u"VA\u00a0- Live"_qs, u"Various Artists (Band)"_qs, u"\uff36\uff21"_qs};
    // Raw text, not built JSON, so that malformed tags can be stored as well. "Vanessa" begins
    // with the same two letters as a compilation tag and checks that a prefix alone is not enough.
    const QStringList tagTexts = {
        u""_qs, u"{}"_qs, u"not json"_qs, u"{\"album_artist\":\"Foo\"}"_qs, u"{\"album_artist\":\" foo \"}"_qs,
        u"{\"album_artist\":\"\u00c9LAN\"}"_qs, u"{\"album_artist\":\"Daft Punk\"}"_qs, u"{\"album_artist\":\"Bar\"}"_qs,
        u"{\"album_artist\":\"Various Artists\"}"_qs, u"{\"album_artist\":\"VA-Mix\"}"_qs, u"{\"album_artist\":\"va_x\"}"_qs,
        u"{\"album_artist\":\"Various Artists Vol. 2\"}"_qs, u"{\"album_artist\":\"Vanessa\"}"_qs,
        u"{\"is_compilation\":\"1\"}"_qs, u"{\"is_compilation\":true}"_qs, u"{\"album_artist\":\"Foo\",\"is_compilation\":\"1\"}"_qs,
        u"{\"album_artist\":\"  \"}"_qs,
        // Spellings the artist key joins to the words, or that only look like them.
        u"{\"album_artist\":\"Various Artists 2\"}"_qs, u"{\"album_artist\":\"VA - Live\"}"_qs,
        u"{\"album_artist\":\"VA\u00a0- Live\"}"_qs, u"{\"album_artist\":\"\uff36\uff21 - Live\"}"_qs,
        u"{\"album_artist\":\"Various\u00a0Artists\"}"_qs, u"{\"album_artist\":\"\u00a0va\"}"_qs,
        u"{\"album_artist\":\"\u200bVA\"}"_qs, u"{\"album_artist\":\"\uff36arious Artists\"}"_qs,
        u"{\"album_artist\":\"Various  Artists\",\"is_compilation\":\"1\"}"_qs,
        u"{\"album_artist\":\"Various Artists (Band)\"}"_qs,
        u"{\"album_artist\":\"Various Artists (Band)\",\"is_compilation\":\"1\"}"_qs,
        u"{\"album_artist\":\"\u00a0\"}"_qs};
    // Includes values that may differ from the right one in case alone, or that are blank, so that
    // a route which took them for already correct would leave other bytes behind.
    const QStringList stale = {u"Stale"_qs, u"foo"_qs, u"FOO"_qs, u"  "_qs, u""_qs};
    // KAVRO_TEST_SEED=N replays the run that failed with seed N.
    const bool replay = qEnvironmentVariableIsSet("KAVRO_TEST_SEED");
    const unsigned firstSeed = replay ? qEnvironmentVariable("KAVRO_TEST_SEED").toUInt() : std::random_device{}();
    for (unsigned run = 0; run < (replay ? 1u : 30u); ++run) {
        const unsigned seed = firstSeed + run;
        std::mt19937 random(seed);
        BrowseSchemaFixture statement;
        BrowseSchemaFixture memory;
        QList<qint64> folders[2];
        for (BrowseSchemaFixture* db : {&statement, &memory}) {
            folders[0].append(db->addFolder(u"/music"_qs, true));
            folders[1].append(db->addFolder(u"/hidden"_qs, false));
        }
        // Gives 20 to 219 rows.
        const int rows = 20 + static_cast<int>(random() % 200);
        for (int i = 0; i < rows; ++i) {
            // Most rows of an album share its artist, so the dominant-artist rule has majorities to find.
            const QString& album = albums[random() % albums.size()];
            // Two draws in three take an artist chosen by the album's hash, so the rows of one
            // spelling agree. "Gold" and "GOLD" are hashed separately and may favour different
            // artists, which sets up rivals inside one title.
            const QString& artist = random() % 3 == 0 ? artists[random() % artists.size()]
                                                      : artists[std::hash<QString>{}(album) % artists.size()];
            FixtureTrack track{.artist = artist, .album = album};
            // An empty text leaves canonicalTags unset, so rows without tags are covered beside
            // rows whose tags are an empty object or not JSON.
            if (const QString& tags = tagTexts[random() % tagTexts.size()]; !tags.isEmpty())
                track.canonicalTags = tags;
            if (random() % 3 == 0)
                track.browseAlbumDisplayArtist = stale[random() % stale.size()];
            const int folder = random() % 6 == 0 ? 1 : 0;
            for (BrowseSchemaFixture* db : {&statement, &memory}) {
                track.libraryFolderId = folders[folder][db == &memory ? 1 : 0];
                db->addTrack(track);
            }
        }
        QSet<QString> titles;
        for (const QString& album : albums)
            if (random() % 2 == 0)
                titles.insert(album);
        // Makes sure the first comparison has at least one title to refresh.
        if (titles.isEmpty())
            titles.insert(albums.first());
        QStringList sorted(titles.cbegin(), titles.cend());
        std::sort(sorted.begin(), sorted.end());
        // The statement takes its titles as one bound parameter, a JSON array, so the SQL text
        // stays the same however many titles there are.
        const QString listed = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(sorted)).toJson(QJsonDocument::Compact));
        // Casting to a blob makes quote() print the bytes in hex and prints null as NULL. Values
        // that differ in case, accents or blanks therefore never look equal, and a null headliner
        // is told from an empty one.
        const QString bytes = u"SELECT group_concat(id || '=' || quote(CAST(browse_album_display_artist AS BLOB)), ' ') FROM tracks"_qs;
        // The query returns a single row for the whole table, so one string stands for a
        // database's entire result.
        const auto stored = [&](BrowseSchemaFixture& db) {
            return db.pool()->read([&](Connection& c) {
                QString all;
                c.fetchAll(bytes, [&](const Statement& row) { all = row.optionalText(0).value_or(QString()); });
                return all;
            });
        };
        // Runs the one-statement refresh directly, which keeps it independent of how the
        // repository chooses between the two routes.
        statement.pool()->write([&](Connection& db) {
            db.run(LibraryBrowseAlbumGrouping::sqliteRefreshBrowseFacetsSql(LibraryBrowseAlbumGrouping::BrowseFacetTitles::listed), listed);
        });
        // Calls the in-memory refresh by name for the same reason: a library this small need not
        // take that route through the repository.
        memory.pool()->write([&](Connection& db) { BrowseFacetRuleRefresh::refreshForAlbumTitles(db, titles); });
        ASSERT_EQ(stored(memory), stored(statement)) << "some titles, seed " << seed;

        // The full refresh spelled out in its steps: the rule for every row, then the series
        // names, then the releases. The series step has to follow the rule because it rewrites the
        // labels the rule stored.
        statement.pool()->write([](Connection& db) {
            db.run(LibraryBrowseAlbumGrouping::sqliteRefreshBrowseFacetsSql(LibraryBrowseAlbumGrouping::BrowseFacetTitles::every));
            LibraryRepository::refreshVASeriesBrowseHeadliners(db, true);
            LibraryRepository::refreshAllBrowseAlbumReleases(db);
        });
        memory.pool()->write([](Connection& db) { LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db); });
        ASSERT_EQ(stored(memory), stored(statement)) << "every title, seed " << seed;
    }
}

// A first fill of many headliners goes in without the two indexes over them and builds them again
// after, as the migrations make them (sqlite3 reads them); a file from before those indexes gets none.
TEST(BrowseHeadlinerGroupedRefresh, AWholeFillKeepsTheIndexesOverTheHeadlinersAsTheFileHadThem)
{
    // Every check here reads the file through the shell, so without it there is nothing to test.
    if (QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty())
        GTEST_SKIP() << "sqlite3 CLI not installed";
    // group_concat over no rows gives null, which the shell prints as an empty line. A file with
    // neither index therefore yields just "\n".
    const QString indexes = u"SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = 'index'"
                            u" AND name IN ('tracks_artist_spelling_idx', 'tracks_trimmed_headliner_idx') ORDER BY name);"_qs;
    // The inserts and the refresh share one pool write, so the refresh meets a library whose
    // headliners are all still null. As 50 divides 400, every album has a single artist: "Album
    // 57" is all "Artist 7". Each of the 50 artists ends up with 100 tracks.
    const auto fill = [](DatabasePool& pool) {
        pool.write([](Connection& db) {
            db.run(u"INSERT INTO library_folders (id, path_prefix, bookmark_data, label, sort_order, is_visible)"
                   u" VALUES (1, '/music', x'01', 'Music', 0, 1)"_qs);
            for (int i = 0; i < 5000; ++i)
                db.run(u"INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id, canonical_tags)"
                       u" VALUES (?, 'T', ?, ?, 1, 1, '{}')"_qs,
                       u"/music/%1.mp3"_qs.arg(i), u"Artist %1"_qs.arg(i % 50), u"Album %1"_qs.arg(i % 400));
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        });
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString current = dir.filePath(u"current.sqlite"_qs);
    {
        // Kept inside the block so that the library is closed before the later checks open the
        // file.
        const std::shared_ptr<LibraryDatabase> library = LibraryDatabase::open(current);
        // Remembers the statements that created the two indexes. Comparing them after the fill
        // shows that they were rebuilt with the same definition, not just under the same names.
        const QString before = test::sqliteShell({current, u"SELECT sql FROM sqlite_master WHERE name IN"
                                                           u" ('tracks_artist_spelling_idx', 'tracks_trimmed_headliner_idx') ORDER BY name;"_qs});
        fill(*library->dbWriter);
        EXPECT_EQ(test::sqliteShell({current, u"SELECT sql FROM sqlite_master WHERE name IN"
                                              u" ('tracks_artist_spelling_idx', 'tracks_trimmed_headliner_idx') ORDER BY name;"_qs}),
                  before);
    }
    EXPECT_EQ(test::sqliteShell({current, indexes}), u"tracks_artist_spelling_idx tracks_trimmed_headliner_idx\n"_qs);
    // The check also matches index entries against table rows, so an index built from incomplete
    // data would be reported.
    EXPECT_EQ(test::sqliteShell({current, u"PRAGMA integrity_check;"_qs}), u"ok\n"_qs);
    // INDEXED BY makes the query fail if that index cannot serve it, so the right count shows the
    // index is both usable and filled. The 100 is 5000 tracks over 50 artists.
    EXPECT_EQ(test::sqliteShell({current, u"SELECT count(*) FROM tracks INDEXED BY tracks_trimmed_headliner_idx"
                                          u" WHERE TRIM(browse_album_display_artist) = 'Artist 7' COLLATE NOCASE;"_qs}),
              u"100\n"_qs);

    // Before the migration that makes them: the later one would fail on an index already there.
    const QString earlier = dir.filePath(u"earlier.sqlite"_qs);
    {
        DatabasePoolOptions options;
        options.path = earlier;
        DatabasePool pool(options);
        // Stops at an earlier schema, in which neither index exists yet.
        Migrations::makePrefix(53).migrate(pool);
        fill(pool);
    }
    // The fill must not leave the indexes behind on a file that had none, since the migration that
    // creates them is still to come.
    EXPECT_EQ(test::sqliteShell({earlier, indexes}), u"\n"_qs);
    // Opening the file runs the remaining migrations over the 5000 filled rows; these now create
    // both indexes.
    EXPECT_TRUE(LibraryDatabase::open(earlier));
    EXPECT_EQ(test::sqliteShell({earlier, indexes}), u"tracks_artist_spelling_idx tracks_trimmed_headliner_idx\n"_qs);
}

// The fast backfill takes the first name it finds without weighing the title's other tracks, and
// writes just where the stored value is null or blank.
TEST_F(BrowseHeadlinerRefresh, FastBackfillFillsOnlyBlankValues)
{
    // The title's outer blanks go but its number stays: " Hits 47 " becomes "V.A · Hits 47", where
    // the full refresh would give "V.A · Hits".
    const qint64 vaRow = fixture.addTrack({.artist = QStringLiteral("X"), .album = QStringLiteral(" Hits 47 "),
                                           .libraryFolderId = visible, .canonicalTags = tags(QStringLiteral("Various Artists"))});
    // A stored value of two blanks counts as empty. The album-artist tag goes before the track
    // artist, so the result is "Abba" without its blanks and not "Agnetha".
    const qint64 blankRow = fixture.addTrack({.artist = QStringLiteral("Agnetha"), .album = QStringLiteral("Gold"),
                                              .libraryFolderId = visible, .canonicalTags = tags(QStringLiteral(" Abba ")),
                                              .browseAlbumDisplayArtist = QStringLiteral("  ")});
    // With no tag the trimmed artist is used, and being in a hidden folder does not keep a row
    // from being filled.
    const qint64 artistRow = fixture.addTrack({.artist = QStringLiteral(" Solo "), .album = QStringLiteral("One"),
                                               .libraryFolderId = hidden});
    // Its artist "Y" differs from the stored "Keep", so an overwrite would be visible.
    const qint64 keptRow = fixture.addTrack({.artist = QStringLiteral("Y"), .album = QStringLiteral("Kept"),
                                             .libraryFolderId = visible, .browseAlbumDisplayArtist = QStringLiteral("Keep")});
    // With neither a tag nor an artist the headliner stays null; it must not become blank text.
    const qint64 nothingRow = fixture.addTrack({.artist = QStringLiteral("  "), .album = QStringLiteral("None"),
                                                .libraryFolderId = visible});

    fixture.pool()->write([](Connection& db) { LibraryRepository::backfillEmptyBrowseAlbumDisplayArtistsFast(db); });

    EXPECT_EQ(fixture.displayArtist(vaRow), kSeries + QStringLiteral("Hits 47")); // plain label, not normalised
    EXPECT_EQ(fixture.displayArtist(blankRow), QStringLiteral("Abba"));
    EXPECT_EQ(fixture.displayArtist(artistRow), QStringLiteral("Solo"));
    EXPECT_EQ(fixture.displayArtist(keptRow), QStringLiteral("Keep"));
    EXPECT_EQ(fixture.displayArtist(nothingRow), std::nullopt);
}

// Two releases of one title by one artist are told apart at the headliner's write; another
// artist's album of that title, a hidden track and a changed year each move only their own rows.
TEST_F(BrowseHeadlinerRefresh, ReleasesOfOneTitleFollowTheirFoldersAndYears)
{
    // The path matters here, unlike in most other tests: its folder and the year are what tell two
    // releases of "Velvet" apart.
    const auto add = [&](const char* path, const char* artist, int year, qint64 folder) {
        return fixture.addTrack({.path = QString::fromUtf8(path), .artist = QString::fromUtf8(artist),
                                 .album = QStringLiteral("Velvet"), .year = year, .libraryFolderId = folder});
    };
    // The earlier of the two releases. It keeps an empty release label, so a title with one
    // release and the first of several look alike.
    const QList<qint64> early = {add("/music/Bruno/1973 - Velvet/1.mp3", "Bruno Okafor", 1973, visible),
                                 add("/music/Bruno/1973 - Velvet/2.mp3", "Bruno Okafor", 1973, visible)};
    // CD1 and CD2 lie inside one album folder and must share one label, the later release's year.
    const QList<qint64> late = {add("/music/Bruno/2004 - Velvet/CD1/1.ogg", "Bruno Okafor", 2004, visible),
                                add("/music/Bruno/2004 - Velvet/CD2/1.ogg", "Bruno Okafor", 2004, visible)};
    // Disc folders of one release count as one folder, whatever years their discs carry.
    const QList<qint64> discs = {add("/music/Bruno/Velvet Box/CD1/1.mp3", "Bruno", 2015, visible),
                                 add("/music/Bruno/Velvet Box/CD2/1.mp3", "Bruno", 2016, visible)};
    // The same title under another headliner, so it is an album of its own and does not take part
    // in telling Bruno Okafor's releases apart.
    const qint64 other = add("/music/Ada/Velvet/1.mp3", "Ada Lune", 2010, visible);
    // Older than both visible releases. If it counted, 1973 would no longer be the earliest and
    // the expected labels would shift.
    const qint64 hiddenEarlier = add("/hidden/Bruno/Velvet/1.mp3", "Bruno Okafor", 1950, hidden);
    const auto releases = [&] {
        return fixture.pool()->read([](Connection& db) {
            QMap<qint64, QString> byId;
            db.fetchAll(QStringLiteral("SELECT id, browse_album_release FROM tracks"),
                        [&](const Statement& row) { byId.insert(row.columnInt64(0), row.text(1)); });
            return byId;
        });
    };

    refreshTitles({QStringLiteral("Velvet")});
    QMap<qint64, QString> stored = releases();
    for (const qint64 id : early)
        EXPECT_EQ(stored.value(id), QString()) << id;
    for (const qint64 id : late)
        EXPECT_EQ(stored.value(id), QStringLiteral("2004")) << id;
    // The discs carry 2015 and 2016, but their folders count as one release, so neither gets a
    // year.
    for (const qint64 id : discs)
        EXPECT_EQ(stored.value(id), QString()) << id;
    EXPECT_EQ(stored.value(other), QString());
    EXPECT_EQ(stored.value(hiddenEarlier), QString());

    // Watches the release column, which logUpdates() does not, but fills the same table so that
    // loggedUpdates() can read it. It is made after the first refresh, whose writes are expected.
    fixture.execute(QStringLiteral("CREATE TABLE update_log (track_id INTEGER);\n"
                                   "CREATE TRIGGER log_release AFTER UPDATE OF browse_album_release ON tracks\n"
                                   "BEGIN INSERT INTO update_log VALUES (NEW.id); END;"));
    refreshTitles({QStringLiteral("Velvet")});
    // Nothing changed since the first refresh, so a second one must not write a single row.
    EXPECT_EQ(loggedUpdates(), QList<qint64>());

    // One year across the folders again: one album, and only the rows that change are written.
    fixture.execute(QStringLiteral("UPDATE tracks SET year = 1973 WHERE path LIKE '/music/Bruno/2004%'"));
    refreshTitles({QStringLiteral("Velvet")});
    stored = releases();
    // Both folders now say 1973, so there is nothing left to tell apart and the label "2004" has
    // to be cleared.
    for (const qint64 id : early + late)
        EXPECT_EQ(stored.value(id), QString()) << id;
    // The early tracks had an empty label before and after, so they are not written again; the two
    // late ones went from "2004" to empty.
    EXPECT_EQ(loggedUpdates(), late);
}

// One ordinary album and one compilation show both steps of the full refresh at work in the same
// run.
TEST_F(BrowseHeadlinerRefresh, FullRefreshRecomputesEveryRowThenNormalisesSeries)
{
    const qint64 stale = fixture.addTrack({.artist = QStringLiteral("Abba"), .album = QStringLiteral("Gold"),
                                           .libraryFolderId = visible, .browseAlbumDisplayArtist = QStringLiteral("Old")});
    // The rule by itself would store "V.A · Bravo Hits - Vol. 12". The shorter expected name shows
    // that the series step ran after it.
    const qint64 va = fixture.addTrack({.artist = QStringLiteral("X"), .album = QStringLiteral("Bravo Hits - Vol. 12"),
                                        .libraryFolderId = visible, .canonicalTags = tags(QStringLiteral("Various Artists"))});
    fixture.pool()->write([](Connection& db) { LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db); });
    EXPECT_EQ(fixture.displayArtist(stale), QStringLiteral("Abba"));
    EXPECT_EQ(fixture.displayArtist(va), kSeries + QStringLiteral("Bravo Hits"));
}

// Replaces headliners that still hold the bare Various Artists words, judging by the stored text:
// the tracks have no tags and no artist.
TEST_F(BrowseHeadlinerRefresh, RemainingBareVariousArtistsHeadliners)
{
    // The plain words and " va " match in any letter case and with blanks around them. Longer
    // forms such as "Various Artists Vol" match by their beginning, and there letter case counts,
    // so "various artists x" stays.
    const struct {
        const char* album;
        const char* stored;
        QString expected;
    } rows[] = {
        {"Hits 47", "Various Artists", kSeries + QStringLiteral("Hits")},
        {"Pop 2", "VARIOUS ARTISTS", kSeries + QStringLiteral("Pop")},
        {"Club 5", " va ", kSeries + QStringLiteral("Club")},
        {"Dance #3", "Various Artists Vol", kSeries + QStringLiteral("Dance")},
        {"Other 4", "various artists x", QStringLiteral("various artists x")}, // GLOB is case-sensitive
        {"Gold 2", "Abba", QStringLiteral("Abba")},
    };
    QList<qint64> ids;
    // The tracks lie in the hidden folder, so the test also shows that this cleanup does not
    // depend on visibility.
    for (const auto& row : rows) {
        ids.append(fixture.addTrack({.artist = QString(), .album = QString::fromUtf8(row.album), .libraryFolderId = hidden,
                                     .browseAlbumDisplayArtist = QString::fromUtf8(row.stored)}));
    }
    fixture.pool()->write([](Connection& db) { LibraryRepository::refreshRemainingBareVariousArtistsBrowseFacets(db); });
    // The ids were appended in the order of the table, so the same index finds a track and its
    // expected value.
    for (qsizetype i = 0; i < ids.size(); ++i)
        EXPECT_EQ(fixture.displayArtist(ids[i]), rows[i].expected) << rows[i].album;
}

// Both situations must pass quietly: no titles to refresh, and a schema without the folder table
// that the visibility rule relies on.
TEST_F(BrowseHeadlinerRefresh, NothingChangesForEmptySetOrMissingFolderTable)
{
    fixture.addTrack({.album = QStringLiteral("Gold"), .libraryFolderId = visible});
    refreshTitles({});
    EXPECT_EQ(fixture.displayArtists().first(), std::nullopt);

    // Built without the folder table. The track's tag would make it a series row in a full schema,
    // so a null headliner shows that the refreshes did nothing.
    BrowseSchemaFixture legacy(false);
    const qint64 id = legacy.addTrack({.album = QStringLiteral("Hits 47"), .canonicalTags = tags(QStringLiteral("VA"))});
    // Every entry point is called in one write. If any of them threw for want of the table, the
    // exception would leave the write and fail the test.
    legacy.pool()->write([](Connection& db) {
        LibraryRepository::refreshBrowseAlbumDisplayArtistsForAlbumTitles(db, {QStringLiteral("Hits 47")});
        LibraryRepository::backfillEmptyBrowseAlbumDisplayArtistsFast(db);
        LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        LibraryRepository::refreshVASeriesBrowseHeadlinersForAlbumTitle(db, QStringLiteral("Hits 47"));
        LibraryRepository::refreshVASeriesBrowseHeadliners(db, false);
        // The lookup gives an empty list here although a tagged track exists.
        EXPECT_TRUE(LibraryRepository::albumTitlesWithVariousArtistsEmbedded(db, false).isEmpty());
    });
    EXPECT_EQ(legacy.displayArtist(id), std::nullopt);
}

// The full refresh works in several steps inside one write, so a failure in a late step must also
// undo the earlier ones.
TEST_F(BrowseHeadlinerRefresh, FailureRollsBackTheWholeRefresh)
{
    const qint64 plain = fixture.addTrack({.artist = QStringLiteral("Abba"), .album = QStringLiteral("Gold"),
                                           .libraryFolderId = visible});
    const qint64 va = fixture.addTrack({.album = QStringLiteral("Hits 47"), .libraryFolderId = visible,
                                        .canonicalTags = tags(QStringLiteral("VA"))});
    // The bulk update succeeds; the series step that follows fails.
    fixture.execute(QStringLiteral("CREATE TRIGGER refuse_series BEFORE UPDATE OF browse_album_display_artist ON tracks\n"
                                   "WHEN NEW.browse_album_display_artist = 'V.A \u00B7 Hits'\n"
                                   "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    // The first step stores "V.A · Hits 47", which the trigger lets through. The series step then
    // shortens it to "V.A · Hits", and the trigger aborts that update.
    EXPECT_THROW(fixture.pool()->write([](Connection& db) { LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db); }),
                 DatabaseError);
    // This row got "Abba" in the step that succeeded, so its null shows that finished work was
    // rolled back, not just the failing statement.
    EXPECT_EQ(fixture.displayArtist(plain), std::nullopt);
    EXPECT_EQ(fixture.displayArtist(va), std::nullopt);
}

} // namespace
} // namespace kavro
