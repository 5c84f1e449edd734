
/*
 * Checks how a track is given the artist name its album is filed under, by running generated SQL
 * on an in-memory SQLite database and comparing the answer for each track id. Database tests add
 * rows through GroupingDb, then evaluate the full rule, which also weighs other tracks of the same
 * title, or the fast rule, which reads the row alone. Names in the Various Artists style are
 * judged both in C++ and in SQL, and the two must agree. Other tests pin the generated SQL text,
 * the refusal of bad identifiers, and the splitting of one album into releases by folder and year.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <random>
#include <sqlite3.h>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QString>

#include "LibraryCore/Database/SqlFunctions.h"
#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"

using namespace kavro;
namespace G = kavro::LibraryBrowseAlbumGrouping;

namespace {

// Spelled out here instead of being taken from the library's constant, so a change to that
// constant makes the label comparisons fail.
const QString kSeries = QStringLiteral("V.A \u00B7 ");

// A minimal tracks table holding just the columns the grouping SQL reads, in an in-memory SQLite.
class GroupingDb {
public:
    // These two ids must match the library_folders rows the constructor inserts: 1 is visible, 2
    // is not.
    static constexpr qint64 kVisibleFolder = 1;
    static constexpr qint64 kHiddenFolder = 2;

    // Opens the database, registers the SQL functions, then creates the tables. An in-memory
    // database belongs to its own connection, so each GroupingDb starts empty and shares nothing
    // with another.
    GroupingDb()
    {
        EXPECT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK);
        // SQLite registers functions per connection. Without this call, preparing an expression
        // that uses kavro_canonical_tag or kavro_artist_key would fail on this handle.
        SqlFunctions::install(m_db);
        // The NOCASE columns matter to the rules: "Album" and "ALBUM" compare equal, and artists
        // sort without regard to ASCII case.
        exec("CREATE TABLE library_folders (id INTEGER PRIMARY KEY, is_visible INTEGER NOT NULL);"
             "INSERT INTO library_folders VALUES (1, 1), (2, 0);"
             "CREATE TABLE tracks ("
             " id INTEGER PRIMARY KEY,"
             " path TEXT NOT NULL,"
             " library_folder_id INTEGER,"
             " title TEXT NOT NULL DEFAULT '' COLLATE NOCASE,"
             " artist TEXT NOT NULL COLLATE NOCASE,"
             " album TEXT NOT NULL COLLATE NOCASE,"
             " canonical_tags TEXT,"
             " browse_album_display_artist TEXT);");
    }
    // sqlite3_close() refuses to close while a statement is still open, so each method that
    // prepares one finalizes it before it returns.
    ~GroupingDb() { sqlite3_close(m_db); }
    // The object owns the connection; a copy would close the same handle a second time.
    GroupingDb(const GroupingDb&) = delete;
    GroupingDb& operator=(const GroupingDb&) = delete;

    // Returns void because ASSERT_EQ leaves the function with a bare return. A failed statement
    // ends this call only, and the calling test goes on.
    void exec(const char* sql)
    {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(m_db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    }

    // Designated initializers must name these members in their declared order, so adding or moving
    // a member affects the calls in the tests below. An optional left out becomes SQL NULL or an
    // absent tag, which is not the same as an empty string.
    struct Row {
        QString artist;
        QString album;
        std::optional<QString> albumArtist; // canonical_tags $.album_artist; absent: no canonical_tags
        qint64 folder = kVisibleFolder;
        std::optional<QString> stored;      // browse_album_display_artist
        std::optional<QString> path;        // default: a file path in the folder
        std::optional<QString> compiledBy;
        bool compilation = false;           // canonical_tags $.is_compilation true
    };

    // Inserts one track and returns its id, which the tests use to look up results. The folder is
    // left NULL for a device-library path, so such a track has no folder row to take its
    // visibility from.
    qint64 add(const Row& row)
    {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_db,
                                     "INSERT INTO tracks (path, library_folder_id, artist, album, canonical_tags, "
                                     "browse_album_display_artist) VALUES (?, ?, ?, ?, ?, ?)",
                                     -1, &stmt, nullptr),
                  SQLITE_OK);
        // The counter moves on only when no path is given, which gives each default row a file
        // path of its own.
        const QByteArray path = row.path ? row.path->toUtf8()
                                         : QByteArray("/music/") + QByteArray::number(++m_counter) + ".mp3";
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the local array need not
        // outlive the bind.
        sqlite3_bind_text(stmt, 1, path.constData(), -1, SQLITE_TRANSIENT);
        if (row.path && row.path->startsWith(u"kavro-device-library://"))
            sqlite3_bind_null(stmt, 2);
        else
            sqlite3_bind_int64(stmt, 2, row.folder);
        bindText(stmt, 3, row.artist);
        bindText(stmt, 4, row.album);
        // canonical_tags stays NULL unless a tag is set. An album artist of "" still counts as set
        // here and is stored as an empty tag, so both forms of "no album artist" can be tested.
        if (row.albumArtist || row.compiledBy || row.compilation) {
            QJsonObject tags;
            // Written only when true: an unflagged song lacks the key and never carries a stored
            // false.
            if (row.compilation)
                tags.insert(QStringLiteral("is_compilation"), true);
            if (row.albumArtist)
                tags.insert(QStringLiteral("album_artist"), *row.albumArtist);
            if (row.compiledBy)
                tags.insert(QStringLiteral("compiled_by"), *row.compiledBy);
            bindText(stmt, 5, QString::fromUtf8(QJsonDocument(tags).toJson(QJsonDocument::Compact)));
        } else {
            sqlite3_bind_null(stmt, 5);
        }
        if (row.stored)
            bindText(stmt, 6, *row.stored);
        else
            sqlite3_bind_null(stmt, 6);
        EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
        sqlite3_finalize(stmt);
        // An INTEGER PRIMARY KEY is SQLite's rowid under another name, so this is the new track's
        // id.
        return sqlite3_last_insert_rowid(m_db);
    }

    // The ids are not returned; this fills up a cohort whose size matters more than its single
    // tracks.
    void addMany(int count, const Row& row)
    {
        for (int i = 0; i < count; ++i)
            add(row);
    }

    // Values of "SELECT id, <expr>" per track id; NULL becomes no value.
    std::map<qint64, std::optional<QString>> values(const QString& sql)
    {
        // The query must select the id first and the value second. A repeated id would overwrite
        // the earlier value.
        std::map<qint64, std::optional<QString>> out;
        sqlite3_stmt* stmt = nullptr;
        const QByteArray utf8 = sql.toUtf8();
        const int rc = sqlite3_prepare_v2(m_db, utf8.constData(), -1, &stmt, nullptr);
        EXPECT_EQ(rc, SQLITE_OK) << sqlite3_errmsg(m_db) << "\n" << utf8.constData();
        // After a failed prepare there is no statement to step or finalize. The empty map then
        // makes a later at() throw, so the test cannot pass by accident.
        if (rc != SQLITE_OK)
            return out;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const qint64 id = sqlite3_column_int64(stmt, 0);
            // The type is read before the text, because sqlite3_column_text() may convert the
            // value and the type is undefined after that. The check keeps NULL apart from an empty
            // string.
            if (sqlite3_column_type(stmt, 1) == SQLITE_NULL)
                out[id] = std::nullopt;
            else
                out[id] = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)));
        }
        sqlite3_finalize(stmt);
        return out;
    }

    // The full rule with the alias t, the way read queries use it.
    std::map<qint64, std::optional<QString>> fullRule()
    {
        // The expression is a correlated subquery, so the alias given to the builder and the one
        // after FROM must be the same name.
        return values(QStringLiteral("SELECT t.id, ") + G::sqliteBrowseFacetFromTagsAndAlbumCohortExpr(QStringLiteral("t"))
                      + QStringLiteral(" FROM tracks AS t"));
    }

    // The stored-value refresh: the full rule written into browse_album_display_artist via alias outer.
    std::map<qint64, std::optional<QString>> refreshStored()
    {
        // The subquery reads the same table the UPDATE is writing, so the result must not depend
        // on which rows have already been rewritten. Comparing this map with fullRule() checks
        // that.
        const QByteArray sql = (QStringLiteral("UPDATE tracks AS outer SET browse_album_display_artist = (")
                                + G::sqliteBrowseFacetFromTagsAndAlbumCohortExpr(QStringLiteral("outer")) + u')')
                                   .toUtf8();
        exec(sql.constData());
        return values(QStringLiteral("SELECT id, browse_album_display_artist FROM tracks"));
    }

    std::optional<QString> of(qint64 id)
    {
        return fullRule().at(id);
    }

    sqlite3* handle() const { return m_db; }

private:
    static void bindText(sqlite3_stmt* stmt, int index, const QString& text)
    {
        // The length passed on is that of the UTF-8 bytes, which exceeds the QString's size for
        // names such as "Björk". An empty text is bound as '' and not as NULL, which the NOT NULL
        // columns need.
        const QByteArray utf8 = text.toUtf8();
        sqlite3_bind_text(stmt, index, utf8.constData(), utf8.size(), SQLITE_TRANSIENT);
    }

    sqlite3* m_db = nullptr;
    int m_counter = 0;
};

// Gives the optional type that values() holds, so an expected name compares directly with a map
// entry and a NULL can never equal "".
std::optional<QString> text(const char* s)
{
    return QString::fromUtf8(s);
}

} // namespace

// A band's name may start "Va " or "VA-": only the bare forms and "va - …" read as Various Artists
// on their own, the rest where the song's compilation flag backs them.
TEST(LibraryBrowseAlbumGrouping, InMemoryVariousArtistsVocabulary)
{
    // The columns are the style test without the flag, the same test with it, and the bare test.
    // The style test is the wider one: "VA - Series" passes it unflagged but is not bare, as it
    // names a series.
    struct Case {
        const char* name;
        bool unflagged;
        bool flagged;
        bool bare;
    };
    // What follows the fifteen characters of "various artists" decides. " 2 3" is only spaces and
    // digits and " - Now 2" is a dash with a space on both sides, so both pass unflagged. " -Band"
    // has no space after its dash and " 2 - Now" has digits before it, so both need the flag.
    const Case cases[] = {
        {"Various Artists", true, true, true},
        {"various artists", true, true, true},
        {"Various Artists 2", true, true, true},
        {"Various Artists 2 3", true, true, true},
        {"Various Artists2", true, true, true},
        {"Various Artists - Now 2", true, true, true},
        {"Various Artists   -   Now", true, true, true},
        {"Various Artists -", true, true, true},
        // Anything else after the words may be a band's name: only the flag makes it a compilation.
        {"Various Artists (Disc 1)", false, true, false},
        {"Various Artists's Band", false, true, false},
        {"Various Artists 2 Live", false, true, false},
        {"Various Artists.Band", false, true, false},
        {"Various Artists-Band", false, true, false},
        {"Various Artists -Band", false, true, false},
        {"Various Artists (Band)", false, true, false},
        {"Various Artists\tBand", false, true, false},
        {"Various Artists 2 - Now", false, true, false},
        {"Various Artists!", false, true, false},
        {"\uff36\uff41\uff52\uff49\uff4f\uff55\uff53 \uff21\uff52\uff54\uff49\uff53\uff54\uff53 Band", false, true, false},
        // Spellings one album tile joins (blanks as one space, full-width as ASCII) read alike.
        {"Various Artists\t2", true, true, true},
        {"Various Artists\u00a0- Now", true, true, true},
        {"Various  Artists", true, true, true},
        {"Various\u00a0Artists 2", true, true, true},
        {"\uff36\uff41\uff52\uff49\uff4f\uff55\uff53 \uff21\uff52\uff54\uff49\uff53\uff54\uff53", true, true, true},
        {"VA\u00a0- Live", true, true, false},
        {"\uff36\uff21 - Live", true, true, false},
        {"VA\t-\tLive", true, true, false},
        {"Various Artists Vol. 2", false, true, false},
        {"Various Artists Tribute Band", false, true, false},
        {"Various Artists \u00c9t\u00e9", false, true, false},
        {"VA", true, true, true},
        {"  VA \n", true, true, true},
        {"\tva\t", true, true, true},
        {"VA - Series", true, true, false},
        {"va   -   Series", true, true, false},
        {"VA -", true, true, false},
        {"Va Va Voom", false, true, false},
        {"VA-Dub", false, true, false},
        {"va-records", false, true, false},
        {"VA -Dub", false, true, false},
        {"VA, Inc.", false, true, false},
        {"VA & Friends", false, true, false},
        {"Various Artists & Friends", false, true, false},
        {"va_mix", false, true, false},
        {"Vanessa", false, false, false},
        {"Vari", false, false, false},
        {"V.A.", false, false, false},
        {"Various", false, false, false},
        {"", false, false, false},
        {"   \n", false, false, false},
        {"Foo & VA", false, false, false},
        // Only the English words: another language's ("V\u00e1rios Artistas", "Verschiedene
        // K\u00fcnstler") could be a band's name, and a compilation read wrongly loses its artists.
        {"V\u00e1rios Artistas", false, false, false},
        {"Verschiedene K\u00fcnstler", false, false, false},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(G::isVariousArtistsStyleAlbumArtist(name, false), c.unflagged) << c.name;
        EXPECT_EQ(G::isVariousArtistsStyleAlbumArtist(name, true), c.flagged) << c.name << " flagged";
        EXPECT_EQ(G::isBareVariousArtistsBrowseFacet(name), c.bare) << c.name;
    }
}

TEST(LibraryBrowseAlbumGrouping, Constants)
{
    EXPECT_EQ(G::inferredVariousArtistsBrowseLabel, u"Various Artists");
    EXPECT_EQ(G::browseContradictoryEmbedPreferDominantMaxDistinctHotBuckets, 10);
    // Compared as UTF-8 bytes, so a look-alike character in the prefix is caught even where it
    // prints the same.
    EXPECT_EQ(G::variousArtistsSeriesLabelPrefix.toString().toUtf8(), QByteArray("\x56\x2E\x41\x20\xC2\xB7\x20"));
}

TEST(LibraryBrowseAlbumGrouping, SqlVariousArtistsTestAgreesWithInMemoryTestOnAsciiNames)
{
    // One database serves the whole test and gains a row per name and round. Each query returns
    // all rows so far, but only the newest id is looked at.
    GroupingDb db;
    const char* names[] = {"Various Artists", "VARIOUS ARTISTS 2", "VA", " va ", "VA - Series", "va  -  x", "VA -",
                           "va-records", "VA -Dub", "Va Va Voom", "VA, Inc.", "VA & Co", "va_x", "Vanessa", "Vari",
                           "V.A.", "", "  ", "Various", "  Various Artists  ", "Vax", "VA&Co", "Various Artists Tribute Band",
                           "various artists 2", "Various Artists (x)", "Various Artistsx", "Various Artists  -  Now",
                           "Various Artists's Band", "Various Artists 2 Live", "Various Artists.Band", "Various Artists-Band",
                           "Various Artists\tBand", "Various Artists 2 3", "Various Artists -", "Various Artists -x"};
    // The first round leaves canonical_tags NULL and the second stores the compilation flag, so
    // the SQL is checked with and without tags.
    for (const bool flagged : {false, true}) {
        for (const char* name : names) {
            const qint64 id = db.add({.artist = QString::fromUtf8(name), .album = QStringLiteral("A"), .compilation = flagged});
            // CASE turns the condition into text. A NULL condition falls to ELSE and reads 'no',
            // so an undecided test is never taken for a match.
            const auto styled = db.values(QStringLiteral("SELECT id, CASE WHEN ")
                                          + G::sqliteIsVariousArtistsStyleAlbumArtistExpr(u"artist", u"canonical_tags")
                                          + QStringLiteral(" THEN 'yes' ELSE 'no' END FROM tracks"));
            EXPECT_EQ(styled.at(id) == text("yes"), G::isVariousArtistsStyleAlbumArtist(QString::fromUtf8(name), flagged))
                << name << (flagged ? " flagged" : "");
            // This expression is a filter, so the answer is whether the row is there: a missing id
            // means that the name was excluded as bare. The flag plays no part, and both rounds
            // expect the same.
            const auto kept = db.values(QStringLiteral("SELECT id, 'kept' FROM tracks WHERE ")
                                        + G::sqliteExcludeBareVariousArtistsBrowseFacetExpr(QStringLiteral("tracks.artist")));
            EXPECT_EQ(kept.count(id) == 0, G::isBareVariousArtistsBrowseFacet(QString::fromUtf8(name))) << name;
        }
    }
    // Both read the artist key, which trims every blank: a tab-padded name is judged alike.
    const qint64 tabbed = db.add({.artist = QStringLiteral("\tVA"), .album = QStringLiteral("A")});
    const auto styled = db.values(QStringLiteral("SELECT id, CASE WHEN ")
                                  + G::sqliteIsVariousArtistsStyleAlbumArtistExpr(u"artist", u"canonical_tags")
                                  + QStringLiteral(" THEN 'yes' ELSE 'no' END FROM tracks"));
    EXPECT_EQ(styled.at(tabbed), text("yes"));
    EXPECT_TRUE(G::isVariousArtistsStyleAlbumArtist(u"\tVA", false));
}

// Names drawn from a grammar (the words in odd spellings, then any run of marks, digits, blanks,
// brackets and words) judged alike by the in-memory gate, its SQL twin, and the rule written out once
// more as a pattern over the artist key: the words alone, with spaces and digits only, or spaces, a
// dash, then the end or a space.
TEST(LibraryBrowseAlbumGrouping, SqlAndInMemoryVariousArtistsTestsAgreeOnDrawnNames)
{
    // KAVRO_TEST_SEED=N replays the draw that failed with seed N.
    const unsigned seed = qEnvironmentVariableIsSet("KAVRO_TEST_SEED") ? qEnvironmentVariable("KAVRO_TEST_SEED").toUInt()
                                                                       : std::random_device{}();
    // Prints the seed with any failure below, without which a random draw could not be repeated.
    SCOPED_TRACE("seed " + std::to_string(seed) + " (KAVRO_TEST_SEED replays it)");
    std::mt19937 random(seed);
    const char* const heads[] = {"Various Artists", "various artists", "VARIOUS ARTISTS", "Various artists", "Va", "VA",
                                 "Various  Artists", "Various\u00a0Artists", "\tVarious Artists",
                                 "\uff36\uff41\uff52\uff49\uff4f\uff55\uff53 \uff21\uff52\uff54\uff49\uff53\uff54\uff53", "\uff36\uff21"};
    // Repeats are weights: a space is in the list three times and a dash twice, which makes the "
    // - " forms the rule cares about come up more often. Full-width and no-break characters test
    // the folding, and the zero-width space and the en dash test characters close to a blank or a
    // dash.
    const char* const pieces[] = {" ", " ", " ", "\t", "-", "-", ".", "'", "'s", "(", ")", "[", "]", "&", ",", "!", "_",
                                  "0", "2", "19", "Band", "Live", "x", "Vol", "Disc", "\u00c9t\u00e9", "\u00a0", "\u2013",
                                  "\uff0d", "\u200b", "\u3000"};
    const auto pick = [&random](const auto& from) { return from[std::uniform_int_distribution<size_t>(0, std::size(from) - 1)(random)]; };
    // Matched against the folded key. "various artists 2 3" takes the first branch, "various
    // artists -" and "various artists - now" the second, and "various artists -x" neither, as its
    // dash has no space or end after it. The dot option lets the tail run across a line break.
    static const QRegularExpression rule(QStringLiteral("^various artists([ 0-9]*| +-( .*)?)$"),
                                         QRegularExpression::DotMatchesEverythingOption);
    GroupingDb db;
    std::map<qint64, std::pair<QString, bool>> drawn;
    for (int i = 0; i < 600; ++i) {
        QString name = QString::fromUtf8(pick(heads));
        // Zero to four pieces follow the head, so the plain words are drawn as well.
        for (int n = std::uniform_int_distribution<int>(0, 4)(random); n > 0; --n)
            name += QString::fromUtf8(pick(pieces));
        const bool flagged = random() % 2 == 0;
        // Keyed by track id, so the name and flag can be matched to the SQL results, which are
        // read in one go after the last insert.
        drawn[db.add({.artist = name, .album = QStringLiteral("A"), .compilation = flagged})] = {name, flagged};
    }
    const auto styled = db.values(QStringLiteral("SELECT id, CASE WHEN ")
                                  + G::sqliteIsVariousArtistsStyleAlbumArtistExpr(u"artist", u"canonical_tags")
                                  + QStringLiteral(" THEN 'yes' ELSE 'no' END FROM tracks"));
    const auto kept = db.values(QStringLiteral("SELECT id, 'kept' FROM tracks WHERE ")
                                + G::sqliteExcludeBareVariousArtistsBrowseFacetExpr(QStringLiteral("tracks.artist")));
    for (const auto& [id, draw] : drawn) {
        const auto& [name, flagged] = draw;
        // The pattern is written for folded text; run on the raw name it would miss full-width
        // letters, capitals and odd blanks that the two tests under check do accept.
        const QString folded = MetadataUnicodeNormalization::browseArtistCompareKey(name);
        const bool alone = rule.match(folded).hasMatch();
        const bool inMemory = G::isVariousArtistsStyleAlbumArtist(name, flagged);
        EXPECT_EQ(styled.at(id) == text("yes"), inMemory) << name.toStdString() << (flagged ? " flagged" : "");
        EXPECT_EQ(kept.count(id) == 0, G::isBareVariousArtistsBrowseFacet(name)) << name.toStdString();
        // The pattern knows only the long form. For names drawn from "VA" the checks above still
        // require C++ and SQL to agree, but no third opinion is asked.
        if (folded.startsWith(u"various artists")) {
            // Once flagged, any name that begins with the words counts, whatever follows. The bare
            // test on the next line has no such widening.
            EXPECT_EQ(inMemory, alone || flagged) << name.toStdString() << (flagged ? " flagged" : "");
            EXPECT_EQ(G::isBareVariousArtistsBrowseFacet(name), alone) << name.toStdString();
        }
    }
}

TEST(LibraryBrowseAlbumGrouping, BareFacetExclusionDropsNullNames)
{
    GroupingDb db;
    // A table of its own, since tracks.artist is NOT NULL and could not hold the NULL row.
    db.exec("CREATE TABLE names (id INTEGER PRIMARY KEY, name TEXT);"
            "INSERT INTO names (name) VALUES ('Various Artists'), ('va'), ('Various Artists 2'), ('VA - Series'),"
            " (NULL), (''), ('Vanessa');");
    const auto kept = db.values(QStringLiteral("SELECT id, name FROM names WHERE ")
                                + G::sqliteExcludeBareVariousArtistsBrowseFacetExpr(QStringLiteral("name")));
    // Ids 1 to 3 are bare forms and go, and id 5 goes because it is NULL. The empty name at id 6
    // stays: the filter removes missing names, not blank ones.
    const std::map<qint64, std::optional<QString>> expected{{4, text("VA - Series")}, {6, text("")}, {7, text("Vanessa")}};
    EXPECT_EQ(kept, expected);
}

// Each case is one album title whose tracks share an album artist tag and differ in artist. It
// shows when the tag names the album and when the commonest artist takes over.
TEST(LibraryBrowseAlbumGrouping, SmallCohortRulesFromWorkedExamples)
{
    // An artist and the number of tracks credited to it. Tracks are weighed by their share of the
    // cohort, so the counts are what a case turns on.
    struct Bucket {
        const char* artist;
        int count;
    };
    struct Case {
        const char* label;
        const char* albumArtist;
        std::vector<Bucket> buckets;
        const char* expected;
    };
    // Half is enough to override the tag: 5 of 10 gives "Bar", while 4 of 10 leaves "Foo". In the
    // tie at 2 of 4 both artists reach half and "Alpha" sorts first without regard to case. Ten
    // artists with one track each reach only a tenth, so the tag stays. A tag that is itself one
    // of the artists, or is named in a credit, is kept before any of this counts.
    const Case cases[] = {
        {"one bucket overrides a contradictory tag", "Foo & Friends", {{"Foo", 10}}, "Foo"},
        // A credit that adds a soloist to the album artist: the album artist names the album.
        {"a credit naming the tag among others keeps the tag", "Northern Philharmonic",
         {{"Northern Philharmonic; Helena Marsh", 11}, {"Helena Marsh", 1}}, "Northern Philharmonic"},
        {"the tag named second in every credit stays", "Northern Philharmonic",
         {{"Helena Marsh & northern philharmonic", 12}}, "Northern Philharmonic"},
        {"a longer name holding the tag is another artist", "Foo", {{"Foobar; Baz", 6}}, "Foobar; Baz"},
        {"largest bucket holds half of 10", "Foo", {{"Bar", 5}, {"Baz", 3}, {"Qux", 2}}, "Bar"},
        {"largest bucket under half keeps the tag", "Foo", {{"Bar", 4}, {"Baz", 3}, {"Qux", 3}}, "Foo"},
        {"eleven artists keep the tag",
         "Foo",
         {{"a1", 1}, {"a2", 1}, {"a3", 1}, {"a4", 1}, {"a5", 1}, {"a6", 1}, {"a7", 1}, {"a8", 1}, {"a9", 1}, {"a10", 1}, {"a11", 1}},
         "Foo"},
        {"ten artists keep the tag",
         "Foo",
         {{"a1", 1}, {"a2", 1}, {"a3", 1}, {"a4", 1}, {"a5", 1}, {"a6", 1}, {"a7", 1}, {"a8", 1}, {"a9", 1}, {"a10", 1}},
         "Foo"},
        {"tie goes to the case-insensitive first", "Foo", {{"beta", 2}, {"Alpha", 2}}, "Alpha"},
        // An album artist who sings on the album is no mistagged one, even in a tie or outnumbered.
        {"the album artist singing on a tie keeps the tag", "PJ Harvey", {{"Bj\xC3\xB6rk", 1}, {"PJ Harvey", 1}}, "PJ Harvey"},
        {"the album artist on one song of six keeps the tag", "Foo", {{"Bar", 5}, {"FOO", 1}}, "Foo"},
        {"dominant equal to the tag but for case keeps the tag", "FOO", {{"foo", 6}}, "FOO"},
        {"VA tag gives the series label", "VA", {{"Bar", 3}, {"Baz", 1}}, "V.A \xC2\xB7 Album"},
        {"long VA tag", "Various Artists 2", {{"Bar", 3}}, "V.A \xC2\xB7 Album"},
        {"the words and a bracket name a band, whose songs are one artist's", "Various Artists (Disc 2)", {{"Bar", 3}}, "Bar"},
        {"va - separator", "va - records", {{"Bar", 1}}, "V.A \xC2\xB7 Album"},
        // Without the compilation flag a band's name is its own, whatever its first letters.
        {"a band named VA, Inc. is its album artist", "VA, Inc.", {{"VA, Inc.", 2}}, "VA, Inc."},
        {"a band named va-records is its album artist", "va-records", {{"va-records", 1}, {"Bar", 1}}, "va-records"},
        {"Vanessa is no VA", "Vanessa", {{"Vanessa", 2}}, "Vanessa"},
        {"a band named after the words is its album artist", "Various Artists Tribute Band",
         {{"Various Artists Tribute Band", 2}},
         "Various Artists Tribute Band"},
        {"Vari is no VA", "Vari", {{"Bar", 2}, {"Baz", 2}, {"Qux", 1}}, "Vari"},
    };
    for (const Case& c : cases) {
        // A fresh database per case, since the cases reuse the same title and would otherwise join
        // one another's cohort.
        GroupingDb db;
        bool upper = false;
        for (const Bucket& bucket : c.buckets) {
            // Alternate the album's letter case: the cohort compares titles case-insensitively.
            db.addMany(bucket.count, {.artist = QString::fromUtf8(bucket.artist),
                                      .album = (upper = !upper) ? QStringLiteral("Album") : QStringLiteral("ALBUM"),
                                      .albumArtist = QString::fromUtf8(c.albumArtist)});
        }
        const auto values = db.fullRule();
        // The expected name holds for each track of the case, not just for the commonest artist's:
        // an album whose tracks got different names would be torn apart in the list.
        for (const auto& [id, value] : values) {
            const QString expected = QString::fromUtf8(c.expected);
            // The series label carries the track's own album text.
            if (expected.startsWith(kSeries))
                EXPECT_TRUE(value && value->compare(expected, Qt::CaseInsensitive) == 0) << c.label << " got " << value.value_or("NULL").toStdString();
            else
                EXPECT_EQ(value, expected) << c.label;
        }
        // Writing the rule's result into the table must give what reading it gave. It runs after
        // fullRule(), whose map was taken while the stored column was still NULL.
        EXPECT_EQ(db.refreshStored(), values) << c.label;
    }
}

// A title with a Various Artists tagged song gives the series label to its songs that name no
// artist of their own; a song of the title by an artist of its own, untagged or under its own album
// artist, stays in that artist's album.
TEST(LibraryBrowseAlbumGrouping, AVariousArtistsTitleLabelsOnlyTheSongsNamingNoArtistOfTheirOwn)
{
    // Five of the six titles are "Now 5" but for letter case, so they are one title to the NOCASE
    // column; "Now 6" is the control. Only the first row carries the tag, so a label on the blank
    // and "Various Artists" rows must come from that sibling.
    GroupingDb db;
    const qint64 tagged = db.add({.artist = "Bar", .album = "Now 5", .albumArtist = QStringLiteral("Various Artists")});
    const qint64 untagged = db.add({.artist = "Baz", .album = "now 5"});
    const qint64 own = db.add({.artist = "Quo", .album = "NOW 5", .albumArtist = QStringLiteral("Quo")});
    const qint64 blank = db.add({.artist = "", .album = "Now 5"});
    const qint64 various = db.add({.artist = "Various Artists", .album = "Now 5"});
    const qint64 other = db.add({.artist = "Baz", .album = "Now 6"});
    const auto values = db.fullRule();
    EXPECT_EQ(values.at(tagged), kSeries + "Now 5");
    EXPECT_EQ(values.at(untagged), text("Baz"));
    EXPECT_EQ(values.at(own), text("Quo"));
    EXPECT_EQ(values.at(blank), kSeries + "Now 5");
    EXPECT_EQ(values.at(various), kSeries + "Now 5");
    EXPECT_EQ(values.at(other), text("Baz"));
}

TEST(LibraryBrowseAlbumGrouping, AFlaggedCompilationWithoutAlbumArtistIsOneVariousArtistsAlbum)
{
    GroupingDb db;
    QList<qint64> flagged;
    // Six artists with one song each and no album artist: without the flag each would head an
    // album of its own.
    for (const char* artist : {"Kai Moreno", "Lena Voss", "Theo Brandt", "Mara Quinn", "Otto Lind", "Ines Paz"})
        flagged.append(db.add({.artist = artist, .album = "Summer Hits", .compilation = true}));
    // The flag is set here too, but the album artist outranks it. Ada, Ben and Cy hold one track
    // of three each, under half, so none of them displaces the tag either.
    const qint64 billed = db.add({.artist = "Ada", .album = "Mixed", .albumArtist = QStringLiteral("DJ Otto"), .compilation = true});
    db.add({.artist = "Ben", .album = "Mixed", .albumArtist = QStringLiteral("DJ Otto"), .compilation = true});
    db.add({.artist = "Cy", .album = "Mixed", .albumArtist = QStringLiteral("DJ Otto"), .compilation = true});
    const qint64 plain = db.add({.artist = "Ada", .album = "Evenings"});
    const auto fast = db.values(QStringLiteral("SELECT id, ") + G::sqliteFastBrowseDisplayArtistExpr() + QStringLiteral(" FROM tracks"));
    // A braced list is evaluated left to right, so fullRule() reads before refreshStored() writes.
    // The fast rule agrees here because the flag is in the row itself.
    for (const auto& rule : {db.fullRule(), db.refreshStored(), fast}) {
        for (const qint64 id : flagged)
            EXPECT_EQ(rule.at(id), kSeries + "Summer Hits") << id;
        EXPECT_EQ(rule.at(billed), text("DJ Otto"));
        EXPECT_EQ(rule.at(plain), text("Ada"));
    }
}

TEST(LibraryBrowseAlbumGrouping, HiddenFoldersNeverInfluenceAHeadliner)
{
    GroupingDb db;
    // A hidden VA-tagged track does not turn the title into a series.
    db.add({.artist = "Bar", .album = "Hits", .albumArtist = QStringLiteral("VA"), .folder = GroupingDb::kHiddenFolder});
    // The only visible track of its title, credited to an artist of its own.
    const qint64 hitsTrack = db.add({.artist = "Baz", .album = "Hits"});
    // Hidden tracks do not join the cohort: two visible Bar tracks dominate, five hidden Qux do not.
    const qint64 coverTrack = db.add({.artist = "Bar", .album = "Covers", .albumArtist = QStringLiteral("Foo")});
    db.add({.artist = "Bar", .album = "Covers", .albumArtist = QStringLiteral("Foo")});
    // Counted in, Qux would hold 5 of 7 tracks and name the album. Left out, Bar holds 2 of 2 and
    // overrides the tag "Foo".
    db.addMany(5, {.artist = "Qux", .album = "Covers", .albumArtist = QStringLiteral("Foo"), .folder = GroupingDb::kHiddenFolder});
    // A device-library track is visible whatever its folder.
    db.add({.artist = "Bar", .album = "Mix", .albumArtist = QStringLiteral("VA"),
            .path = QStringLiteral("kavro-device-library://track/7")});
    // A blank artist has no name to fall back on, so it takes the series label only if the
    // device-library track counts as visible. That track has no folder at all, so a test on the
    // folder alone would miss it.
    const qint64 mixTrack = db.add({.artist = "", .album = "Mix"});

    const auto values = db.fullRule();
    EXPECT_EQ(values.at(hitsTrack), text("Baz"));
    EXPECT_EQ(values.at(coverTrack), text("Bar"));
    EXPECT_EQ(values.at(mixTrack), kSeries + "Mix");
}

TEST(LibraryBrowseAlbumGrouping, CohortFollowsTheReleaseHeadliner)
{
    // The cohort is bound by title and headliner together, the headliner being the album artist
    // or, without one, the artist. By title alone, Bar's four tracks would outnumber Foo's two and
    // rename Foo's album.
    GroupingDb db;
    // Same title, two releases: "Greatest Hits" by Foo (tag) and by Bar (no tag). They never mix.
    const qint64 fooTagged = db.add({.artist = "Foo feat. X", .album = "Greatest Hits", .albumArtist = QStringLiteral("Foo")});
    // The tag differs in case and padding, yet belongs to the same headliner, which is compared
    // trimmed and in lower case.
    db.add({.artist = "Foo feat. X", .album = "Greatest Hits", .albumArtist = QStringLiteral(" foo ")});
    const qint64 barUntagged = db.add({.artist = "Bar", .album = "Greatest Hits"});
    db.addMany(3, {.artist = "Bar", .album = "Greatest Hits"});
    // No tag and a blank artist: empty release headliner, empty cohort, the stored artist as is.
    const qint64 blankArtist = db.add({.artist = "  ", .album = "Loose"});
    const auto values = db.fullRule();
    EXPECT_EQ(values.at(fooTagged), text("Foo")) << "a guest in every credit does not rename Foo's album";
    EXPECT_EQ(values.at(barUntagged), text("Bar"));
    EXPECT_EQ(values.at(blankArtist), text("  "));
}

TEST(LibraryBrowseAlbumGrouping, SeriesLabelTrimsThePaddedAlbumTitle)
{
    GroupingDb db;
    // Padded on both sides; untrimmed, the label would differ from that of the same album tagged
    // cleanly, and the two would be filed apart. The fast rule below has to trim in the same way.
    const qint64 id = db.add({.artist = "Bar", .album = "  Now 5  ", .albumArtist = QStringLiteral("VA")});
    EXPECT_EQ(db.fullRule().at(id), kSeries + "Now 5");
    const auto fast = db.values(QStringLiteral("SELECT id, ") + G::sqliteFastBrowseDisplayArtistExpr() + QStringLiteral(" FROM tracks"));
    EXPECT_EQ(fast.at(id), kSeries + "Now 5");
}

TEST(LibraryBrowseAlbumGrouping, GroupingExpressionPrefersANonBlankStoredValue)
{
    GroupingDb db;
    // The stored value wins over the computed "Bar" and is trimmed on the way out. In the next row
    // it is only blanks, which count as nothing stored, so the computed artist is used.
    const qint64 stored = db.add({.artist = "Bar", .album = "A", .stored = QStringLiteral("  Stored  ")});
    const qint64 spaces = db.add({.artist = "Baz", .album = "B", .stored = QStringLiteral("   ")});
    const qint64 missing = db.add({.artist = "Qux", .album = "C"});
    // Runs the same rows once with an alias and once with none, because the builder must qualify
    // its columns differently for each.
    for (const std::optional<QString>& alias : {std::optional<QString>(QStringLiteral("t")), std::optional<QString>()}) {
        const QString from = alias ? QStringLiteral(" FROM tracks AS t") : QStringLiteral(" FROM tracks");
        const QString id = alias ? QStringLiteral("t.id") : QStringLiteral("id");
        const auto values = db.values(QStringLiteral("SELECT ") + id + QStringLiteral(", ") + G::sqliteBrowseGroupingArtistExpr(alias) + from);
        EXPECT_EQ(values.at(stored), text("Stored"));
        EXPECT_EQ(values.at(spaces), text("Baz"));
        EXPECT_EQ(values.at(missing), text("Qux"));
    }
}

TEST(LibraryBrowseAlbumGrouping, WithoutAnAliasTheCohortStillCorrelatesWithTheOuterRow)
{
    // Ids are handed out from 1 in the order of insertion: 1 to 3 are "Covers", 4 and 5 "Other", 6
    // and 7 "Hits", and 8 "Alone". The lookups below rely on that order.
    GroupingDb db;
    db.addMany(3, {.artist = "Bar", .album = "Covers", .albumArtist = QStringLiteral("Foo")});
    db.addMany(2, {.artist = "Baz", .album = "Other", .albumArtist = QStringLiteral("Foo")});
    db.add({.artist = "Bar", .album = "Hits", .albumArtist = QStringLiteral("VA")});
    db.add({.artist = "Qux", .album = "Hits"});
    db.add({.artist = "Solo", .album = "Alone"});
    const auto aliased = db.fullRule();
    // In a subquery an unqualified column binds to the inner table first, so a careless title
    // condition would compare a row with itself and hold for each one. "Covers" and "Other", both
    // tagged "Foo", would then merge, and Bar with 3 of 5 tracks would name track 4 instead of
    // Baz.
    const auto bare = db.values(QStringLiteral("SELECT id, ") + G::sqliteBrowseFacetFromTagsAndAlbumCohortExpr()
                                + QStringLiteral(" FROM tracks"));
    EXPECT_EQ(bare, aliased);
    EXPECT_EQ(aliased.at(1), text("Bar"));
    EXPECT_EQ(aliased.at(4), text("Baz"));
    EXPECT_EQ(aliased.at(6), kSeries + "Hits");
    EXPECT_EQ(aliased.at(7), text("Qux"));
    EXPECT_EQ(aliased.at(8), text("Solo"));
    // An empty alias is the same as none.
    EXPECT_EQ(G::sqliteBrowseGroupingArtistExpr(QString()), G::sqliteBrowseGroupingArtistExpr());
}

TEST(LibraryBrowseAlbumGrouping, FastRuleReadsOnlyTheRow)
{
    // Each row takes one branch of the fast rule: a Various Artists tag, no tag, a padded tag, a
    // blank tag, and nothing usable at all.
    GroupingDb db;
    const qint64 va = db.add({.artist = "Bar", .album = "Hits", .albumArtist = QStringLiteral("Various Artists")});
    const qint64 sibling = db.add({.artist = "Baz", .album = "Hits"});
    const qint64 tagged = db.add({.artist = "Bar", .album = "X", .albumArtist = QStringLiteral("  Foo  ")});
    // A tag of blanks counts as no tag, so the rule goes on to the artist and trims it to "Bar".
    const qint64 blankTag = db.add({.artist = " Bar ", .album = "Y", .albumArtist = QStringLiteral("   ")});
    const qint64 nothing = db.add({.artist = "  ", .album = "Z"});
    const auto values = db.values(QStringLiteral("SELECT t.id, ") + G::sqliteFastBrowseDisplayArtistExpr(QStringLiteral("t"))
                                  + QStringLiteral(" FROM tracks AS t"));
    EXPECT_EQ(values.at(va), kSeries + "Hits");
    EXPECT_EQ(values.at(sibling), text("Baz"));
    EXPECT_EQ(values.at(tagged), text("Foo"));
    EXPECT_EQ(values.at(blankTag), text("Bar"));
    // With neither tag nor artist the fast rule gives NULL, where the full rule hands back a blank
    // artist as stored. Callers of the fast rule must allow for NULL.
    EXPECT_EQ(values.at(nothing), std::nullopt);
}

TEST(LibraryBrowseAlbumGrouping, ReleaseHeadlinerAndEmbeddedAlbumArtist)
{
    GroupingDb db;
    const qint64 tagged = db.add({.artist = "Bar", .album = "A", .albumArtist = QStringLiteral("  Foo ")});
    const qint64 untagged = db.add({.artist = " BAR ", .album = "A"});
    // The empty tag and the blank artist leave an empty headliner and not NULL. compiled_by is set
    // to show that it does not stand in for a missing album artist.
    const qint64 blank = db.add({.artist = " ", .album = "A", .albumArtist = QStringLiteral(""), .compiledBy = QStringLiteral("DJ")});
    const auto headliners = db.values(QStringLiteral("SELECT t.id, ") + G::sqliteMetadataReleaseHeadlinerLowerExpr(u"t")
                                      + QStringLiteral(" FROM tracks AS t"));
    EXPECT_EQ(headliners.at(tagged), text("foo"));
    EXPECT_EQ(headliners.at(untagged), text("bar"));
    EXPECT_EQ(headliners.at(blank), text(""));
    // An empty alias must drop the "t." prefix altogether and still give the same values.
    EXPECT_EQ(headliners, db.values(QStringLiteral("SELECT id, ") + G::sqliteMetadataReleaseHeadlinerLowerExpr(u"")
                                    + QStringLiteral(" FROM tracks")));
    const auto embedded = db.values(QStringLiteral("SELECT id, ") + G::sqliteEmbeddedAlbumArtistExpr(u"tracks.canonical_tags")
                                    + QStringLiteral(" FROM tracks"));
    EXPECT_EQ(embedded.at(tagged), text("Foo"));
    EXPECT_EQ(embedded.at(untagged), std::nullopt);
    // An empty tag reads as NULL, the same as no tag, so callers can test for a missing album
    // artist with IS NULL alone.
    EXPECT_EQ(embedded.at(blank), std::nullopt);
}

TEST(LibraryBrowseAlbumGrouping, BuildersProduceTheDocumentedText)
{
    // The text itself is compared here, down to blanks and line breaks, so any change to a
    // builder's output has to be repeated in this test.
    EXPECT_EQ(G::sqliteEmbeddedAlbumArtistExpr(u"t.canonical_tags"),
              QStringLiteral("kavro_canonical_tag(t.canonical_tags, 'album_artist')"));
    // The first GLOB is a cheap gate on the raw name: one that starts with a printable ASCII
    // character other than V or v is turned away before kavro_artist_key is called. A leading
    // blank or a non-ASCII letter passes the gate, since the key may trim or fold it into "va".
    // SUBSTR from 16 is what follows the fifteen characters of "various artists".
    EXPECT_EQ(G::sqliteExcludeBareVariousArtistsBrowseFacetExpr(u"ba.name"),
              QStringLiteral("(ba.name IS NOT NULL AND NOT (\n  ba.name NOT GLOB '[!-UW-uw-~]*' AND kavro_artist_key(ba.name) GLOB 'va*' AND (kavro_artist_key(ba.name) = 'va'\n  OR (kavro_artist_key(ba.name) GLOB 'various artists*' AND "
                             "(SUBSTR(kavro_artist_key(ba.name), 16) NOT GLOB '*[^ 0-9]*' OR (SUBSTR(kavro_artist_key(ba.name), 16) GLOB ' *' AND "
                             "(LTRIM(SUBSTR(kavro_artist_key(ba.name), 16)) = '-' OR LTRIM(SUBSTR(kavro_artist_key(ba.name), 16)) GLOB '- *')))))\n))"));
    // Only the start is pinned: the trimmed stored value is tried first, and COALESCE reaches the
    // cohort query only when that is NULL or blank.
    EXPECT_TRUE(G::sqliteBrowseGroupingArtistExpr(QStringLiteral("t"))
                    .startsWith(QStringLiteral("COALESCE(NULLIF(TRIM(t.browse_album_display_artist), ''), (WITH anchor AS (")));
    const QString embedded = QStringLiteral("kavro_canonical_tag(canonical_tags, 'album_artist')");
    // The flag counts only where the album artist is NULL, which is why a compilation billed to
    // someone keeps that name.
    const QString flagged = QStringLiteral("(kavro_canonical_tag(canonical_tags, 'is_compilation') = '1' AND ") + embedded
        + QStringLiteral(" IS NULL)");
    EXPECT_EQ(G::sqliteIsCompilationAlbumTrackExpr(u"canonical_tags"),
              QStringLiteral("(") + G::sqliteIsVariousArtistsStyleAlbumArtistExpr(embedded, u"canonical_tags") + QStringLiteral("\n  OR ") + flagged + u')');
    // CASE takes the first branch that holds: a Various Artists tag, then the flag without a tag,
    // then the plain names. The last COALESCE ends in NULLIF, which turns a blank artist into
    // NULL.
    EXPECT_EQ(G::sqliteFastBrowseDisplayArtistExpr(),
              QStringLiteral("CASE\n  WHEN ") + embedded + QStringLiteral(" IS NOT NULL AND (")
                  + G::sqliteIsVariousArtistsStyleAlbumArtistExpr(embedded, u"canonical_tags")
                  + QStringLiteral(")\n  THEN 'V.A \u00B7 ' || TRIM(album)\n  WHEN ") + flagged
                  + QStringLiteral("\n  THEN 'V.A \u00B7 ' || TRIM(album)\n  ELSE COALESCE(") + embedded
                  + QStringLiteral(", NULLIF(TRIM(artist), ''))\nEND"));
}

TEST(LibraryBrowseAlbumGrouping, RejectsAliasesAndColumnsThatAreNotPlainIdentifiers)
{
    // Names of tables and columns cannot be bound as SQL parameters, so they are pasted into the
    // text and checked first. "t.x" is refused because an alias is a single identifier, and "1t"
    // because one may not start with a digit.
    const QString badAliases[] = {QStringLiteral("t; DROP TABLE tracks"), QStringLiteral("t.x"), QStringLiteral("1t"),
                                  QStringLiteral("t--"), QStringLiteral("t'"), QStringLiteral("t u")};
    for (const QString& alias : badAliases) {
        EXPECT_THROW(G::sqliteBrowseGroupingArtistExpr(alias), Error) << alias.toStdString();
        EXPECT_THROW(G::sqliteFastBrowseDisplayArtistExpr(alias), Error) << alias.toStdString();
        EXPECT_THROW(G::sqliteMetadataReleaseHeadlinerLowerExpr(alias), Error) << alias.toStdString();
    }
    EXPECT_THROW(G::sqliteEmbeddedAlbumArtistExpr(u"canonical_tags); DROP TABLE tracks; --"), Error);
    // A column may carry one qualifier, as "ba.name_2" does below, but not two. Empty text is
    // refused for a column, while an empty alias is allowed and means none.
    EXPECT_THROW(G::sqliteExcludeBareVariousArtistsBrowseFacetExpr(u"a.b.c"), Error);
    EXPECT_THROW(G::sqliteExcludeBareVariousArtistsBrowseFacetExpr(u""), Error);
    EXPECT_NO_THROW(G::sqliteExcludeBareVariousArtistsBrowseFacetExpr(u"ba.name_2"));
    // A leading underscore and later digits are still a plain identifier.
    EXPECT_NO_THROW(G::sqliteBrowseFacetFromTagsAndAlbumCohortExpr(QStringLiteral("_outer1")));
}

// Each case: the tracks of one (headliner, title) album as (release folder, year), and the release each gets.
TEST(LibraryBrowseAlbumGrouping, ReleasesSplitOnlyFoldersOfDifferentYears)
{
    // The releases line up with the tracks by index. An empty string is the plain release, and any
    // other is the year that sets a release apart.
    struct Case {
        const char* name;
        QList<std::pair<QString, std::optional<qint64>>> tracks;
        QStringList releases;
    };
    const std::optional<qint64> none;
    // Each folder first settles on one year, then the earliest becomes the plain release. With
    // 1973, 2004 and 1973 in /m/a and 2004 in /m/b, the first folder is 1973 and plain, its stray
    // 2004 track included, and the second becomes "2004". A tie of one against one takes 1973. A
    // single folder is never split, however far apart its years are.
    const QList<Case> cases = {
        {"one folder", {{"/m/B/Velvet", 1973}, {"/m/B/Velvet", 1973}}, {"", ""}},
        {"one folder, an outlier year stays in", {{"/m/B/Velvet", 1973}, {"/m/B/Velvet", 2091}}, {"", ""}},
        {"two folders, two years",
         {{"/m/B/2004 - Velvet", 2004}, {"/m/B/1973 - Velvet", 1973}, {"/m/B/2004 - Velvet", 2004}}, {"2004", "", "2004"}},
        {"three folders, the earliest is the plain one", {{"/m/a", 1990}, {"/m/b", 1980}, {"/m/c", 2000}}, {"1990", "", "2000"}},
        {"one year across folders", {{"/m/a", 2001}, {"/m/b", 2001}}, {"", ""}},
        {"no year anywhere", {{"/m/a", none}, {"/m/b", none}}, {"", ""}},
        {"a folder without a year joins the plain release", {{"/m/a", 2004}, {"/m/b", none}, {"/m/c", 1973}}, {"2004", "", ""}},
        {"a folder takes the year most of its tracks carry",
         {{"/m/a", 1973}, {"/m/a", 2004}, {"/m/a", 1973}, {"/m/b", 2004}}, {"", "", "", "2004"}},
        {"a tie takes the earlier year", {{"/m/a", 2004}, {"/m/a", 1973}, {"/m/b", 2004}}, {"", "", "2004"}},
        {"no tracks", {}, {}},
    };
    for (const Case& c : cases) {
        QList<G::BrowseReleaseTrack> tracks;
        for (const auto& [folder, year] : c.tracks)
            tracks.append({folder, year});
        // One entry comes back per track in the order given, and an empty list for no tracks.
        EXPECT_EQ(G::browseAlbumReleases(tracks), c.releases) << c.name;
    }
}
