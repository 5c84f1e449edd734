// Library search: query parsing, the predicate builders, the indexed predicate against the literal
// one, the case table over a small library, the index rebuild after an outside emptying, and the
// grouped search.
#include <gtest/gtest.h>

#include <future>
#include <random>
#include <tuple>
#include <thread>
#include <sqlite3.h>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include "LibraryCore/Browse/BrowseSearchQueryParts.h"
#include "LibraryCore/Browse/LibraryBrowseAlbumGrouping.h"
#include "LibraryCore/Browse/SearchResults.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Database/SqlFunctions.h"
#include "LibraryCore/Playlists/SmartPlaylistRulesError.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Repository/SearchIndexCache.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/ShownSpelling.h"
#include "LibraryCore/Browse/ArtworkKey.h"

#include "LibraryDatabaseTestSupport.h"
#include "Support/HeldGlobalPool.h"

namespace kavro {
namespace {

// A fixed day for the parser, because which numbers count as years depends on the current date.
// With it 2027 is still a year and 2028 is a word, whenever the tests run.
const QDate k2026(2026, 5, 1);

// Checks how a query is split into lower-case words and years. Words keep their punctuation and
// their repeats, while a repeated year is kept once.
TEST(BrowseSearchQueryParts, ParsesWordsYearsAndShortNumbers)
{
    struct Case {
        const char* query;
        QStringList tokens;
        QList<int> years;
    };
    // Four digits are not enough for a year: 1899, 0007 and 2028 are out of range and stay words.
    // A short number next to nothing but a year is dropped, so "2 1999" gives just the year 1999,
    // yet "2" or "007 12" without a year remain words, as there would be nothing else to search
    // for.
    const Case cases[] = {
        {"the 1975", {"the"}, {1975}},
        {"1975", {}, {1975}},
        {"2027", {}, {2027}},
        {"2028", {"2028"}, {}},
        {"1899", {"1899"}, {}},
        {"12345", {"12345"}, {}},
        {"0007", {"0007"}, {}},
        {"Abba 2", {"abba", "2"}, {}},         // a number among words is matched as a word
        {"Symphony 5", {"symphony", "5"}, {}},
        {"Op. 41", {"op.", "41"}, {}},
        {"2", {"2"}, {}},
        {"2 1999", {}, {1999}},
        {"007 12", {"007", "12"}, {}},
        {"1999 1999", {}, {1999}},
        {"Abba ABBA", {"abba", "abba"}, {}},
        {" \t\n ", {}, {}},
        {"AC/DC", {"ac/dc"}, {}},
        {"\uFF11\uFF19\uFF19\uFF19", {"\uFF11\uFF19\uFF19\uFF19"}, {}}, // full-width digits are a word
        {"99999999999999999999", {"99999999999999999999"}, {}},
    };
    for (const Case& c : cases) {
        const BrowseSearchQueryParts parts = BrowseSearchQueryParts::parse(QString::fromUtf8(c.query), k2026);
        EXPECT_EQ(parts.textTokens, c.tokens) << c.query;
        EXPECT_EQ(parts.years, c.years) << c.query;
    }
    EXPECT_TRUE(BrowseSearchQueryParts::parse(u"1975", k2026).isYearOnly());
    EXPECT_TRUE(BrowseSearchQueryParts::parse(u"  ", k2026).isEmpty());
}

// The compact key lowers case and drops spaces and punctuation but keeps accents. The loose rule
// does not go by its length alone: "acdc" and "ab cd" both have four letters, and only the one
// with a space inside matches loosely.
TEST(BrowseSearchQueryParts, CompactKeyAndLooseRule)
{
    EXPECT_EQ(BrowseSearchQueryParts::compactSearchKey(u"AC/DC"), "acdc");
    EXPECT_EQ(BrowseSearchQueryParts::compactSearchKey(u"Sigur Rós"), QString::fromUtf8("sigurrós"));
    EXPECT_EQ(BrowseSearchQueryParts::compactSearchKey(u"!!"), "");
    const std::pair<const char*, bool> loose[] = {{"abc", false}, {"acdc", false}, {"a-b-c-d-e-f", true},
                                                  {"beatles", true}, {"ab cd", true}, {"   ", false}};
    for (const auto& [text, expected] : loose)
        EXPECT_EQ(BrowseSearchQueryParts::usesLooseContainsMatch(QString::fromUtf8(text)), expected) << text;
}

TEST(LibrarySearchBuilders, PatternsAndPredicateShapes)
{
    // An apostrophe is dropped and joins its word, while a hyphen splits it. In these patterns
    // words of three or more letters get a star for prefix matching and shorter ones must match
    // whole, so "its" has a star and "a" and "ha" have none.
    EXPECT_EQ(LibraryRepository::ftsPattern(u"it's a-ha"), R"("its"* "a" "ha")");
    EXPECT_EQ(LibraryRepository::ftsPattern(u"ac dc"), R"("ac" "dc")");
    // An empty pattern tells the predicate builder to leave the full-text clause out, as FTS5 has
    // nothing to match here.
    EXPECT_EQ(LibraryRepository::ftsPattern(u"!! -- *"), "");
    // Typed text folds as the rows' words do.
    EXPECT_EQ(LibraryRepository::ftsPattern(u"\uFB01nale \uFF26\uFF55ll \u0130stanbul \u1F08\u03B8\u1FC6\u03BD\u03B1\u03B9 Ti\u1EBFng"),
              QString::fromUtf8(R"("finale"* "full"* "istanbul"* "αθηναι"* "tieng"*)"));

    // Dereferences the result directly, so it must be given queries that leave at least one word
    // or year after parsing.
    auto predicate = [](const char* query) {
        return *LibraryRepository::librarySearchMatchPredicate(BrowseSearchQueryParts::parse(QString::fromUtf8(query), k2026),
                                                               QStringLiteral("t"));
    };
    // The full-text pattern twice: the index's MATCH and the folded words.
    EXPECT_EQ(predicate("beatles").arguments.size(), 12);
    // The text clauses take the folded text as it is: no pattern, nothing to escape.
    EXPECT_EQ(predicate("beatles").arguments.mid(2, 5), QStringList(5, "beatles"));
    // The second group of five has a leading space. That is how a short word is looked for at the
    // start of a later word in a field, such as "ete" after a blank.
    EXPECT_EQ(predicate("ÉTÉ").arguments.mid(2, 10), QStringList(5, "ete") + QStringList(5, " ete"));
    // A short word binds 17 values: 2 for full text, 5 for the text itself, 5 for the start of a
    // word and 5 for the compact key. "beatles" matches loosely anywhere, which covers word starts
    // too, so it needs 12.
    const auto beat = predicate("beat");
    EXPECT_EQ(beat.arguments.size(), 17);
    EXPECT_EQ(beat.arguments.first(), R"("beat"*)");
    EXPECT_EQ(beat.arguments.at(1), R"("beat"*)");
    // There must be exactly one placeholder for each argument, as the values are bound by
    // position.
    EXPECT_EQ(beat.sql.count(u'?'), 17);
    // Percent sign, underscore and backslash pass through unchanged. Had the clauses used LIKE
    // patterns, these characters would need escaping.
    EXPECT_EQ(predicate("100%").arguments.at(2), "100%");
    EXPECT_EQ(predicate("a_b\\").arguments.at(2), "a_b\\");

    // A year beside words narrows the result with AND. It is written into the SQL as a number, so
    // the arguments are the same as those of "queen" alone.
    const auto queen = predicate("queen 1975");
    EXPECT_TRUE(queen.sql.endsWith(" AND t.year IN (1975)"));
    EXPECT_EQ(queen.arguments, predicate("queen").arguments);
    // Years without words are alternatives: a track matches by its year or by carrying the number
    // in its text. Each year therefore adds its own set of text arguments.
    const auto years = predicate("1999 2001");
    EXPECT_TRUE(years.sql.startsWith("(t.year IN (1999, 2001) OR ("));
    EXPECT_EQ(years.arguments, predicate("1999").arguments + LibraryRepository::trackTextSurfaceMatchArguments("2001"));
    // No letter or digit: no full-text clause, the compact clauses bind the sentinel.
    const auto bangs = predicate("!!");
    // Without the two full-text values, three groups of five are left, which makes 15.
    EXPECT_FALSE(bangs.sql.contains("tracks_fts"));
    EXPECT_EQ(bangs.arguments.size(), 15);
    EXPECT_EQ(bangs.arguments.last(), QString(QChar(u'\0')));
    // Empty parts give no predicate rather than one that matches all tracks, so callers have to
    // check before they dereference.
    EXPECT_FALSE(LibraryRepository::librarySearchMatchPredicate(BrowseSearchQueryParts(), QStringLiteral("t")));

    // The list already holds a value, as it would in the middle of building a larger query. The
    // failed call must leave it untouched, and the good one must append its 17 values behind it,
    // giving 18.
    QList<DatabaseValue> arguments{DatabaseValue(1)};
    EXPECT_THROW(LibraryRepository::appendSmartPlaylistSearchMatch(QStringLiteral("   "), QStringLiteral("t"), arguments),
                 SmartPlaylistRulesError);
    EXPECT_EQ(arguments.size(), 1);
    LibraryRepository::appendSmartPlaylistSearchMatch(QStringLiteral("rock"), QStringLiteral("t"), arguments);
    EXPECT_EQ(arguments.size(), 18);
}

// The ranking's C fold gives what the REPLACE chain gives, invalid UTF-8 included.
TEST(LibrarySearchBuilders, CompactFoldFunctionEqualsTheSqlFold)
{
    auto connection = Connection::openInMemory();
    // Both results are compared as BLOBs, byte for byte. Read as text, invalid UTF-8 could be
    // replaced on the way into a QString, and a difference between the two folds would be hidden.
    const QString sql = QStringLiteral("SELECT CAST(") + LibraryRepository::sqliteCompactFoldExpr(QStringLiteral("CAST(?1 AS TEXT)"))
        + QStringLiteral(" AS BLOB), CAST(kavro_compact_fold(CAST(?1 AS TEXT)) AS BLOB)");
    // In the third text a space splits the three bytes of an en dash. Once the space is taken out,
    // the bytes close up into a whole character, so the order in which characters are removed can
    // show in the result.
    for (const QByteArray& text : {QByteArray("AC/DC"), QByteArray("Guns N' Roses"), QByteArray("a\xE2 \x80\x93z"),
                                   QByteArray("\xC3\x89mile \xE2\x80\x94 Z.:_,\\"), QByteArray("")}) {
        connection->fetchAll(sql, text, [&](const Statement& row) {
            EXPECT_EQ(row.blob(0), row.blob(1)) << text.toHex().constData();
        });
    }
}

// Holds one library and the repository that searches it. Each test starts in memory, and one that
// needs a file calls open() again, which replaces both and adds a new folder. add() puts tracks
// into that folder, so it must run after open().
class LibrarySearch : public ::testing::Test {
protected:
    void SetUp() override { open(LibraryDatabase::openInMemoryForDiagnostics()); }

    // The repository keeps its own reference to the database, so the two are always replaced
    // together. The folder is created visible, because tracks in a hidden one would be left out of
    // the search results.
    void open(std::shared_ptr<LibraryDatabase> opened)
    {
        database = std::move(opened);
        repository = std::make_unique<LibraryRepository>(database);
        folderId = database->dbWriter->write([&](Connection& db) {
            db.run(QStringLiteral("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                                  " VALUES ('/m', x'00', 'M', 0, 1)"));
            return db.lastInsertRowId();
        });
    }

    // Inserts a track with a path of its own and returns its id. Browse keys and canonical tags
    // are not set here, so a test that depends on them has to write them itself.
    qint64 add(const QString& title, const QString& artist, const QString& album = QStringLiteral("Album"),
               std::optional<int> year = std::nullopt, std::optional<QString> genre = std::nullopt)
    {
        return database->dbWriter->write([&](Connection& db) {
            db.run(QStringLiteral("INSERT INTO tracks (path, title, artist, album, duration_seconds, year, genre, library_folder_id)"
                                  " VALUES (?, ?, ?, ?, 1, ?, ?, ?)"),
                   QStringLiteral("/m/%1").arg(++nextPath), title, artist, album, year, genre, folderId);
            return db.lastInsertRowId();
        });
    }

    // A small library in which several tracks exist to be confused with one another. The case
    // table and the generated queries both rely on these exact names and years.
    void seedCaseLibrary()
    {
        add(QStringLiteral("Hoppípolla"), QString::fromUtf8("Sigur Rós"));
        add(QStringLiteral("Beat It"), QStringLiteral("Michael Jackson"), QStringLiteral("Thriller"), 1982);
        add(QStringLiteral("Help!"), QStringLiteral("The Beatles"), QStringLiteral("Help!"), 1965);
        add(QStringLiteral("Heartbeat"), QStringLiteral("Buddy Holly"));
        add(QStringLiteral("It's Raining Men"), QStringLiteral("The Weather Girls"));
        add(QStringLiteral("Thunderstruck"), QStringLiteral("AC/DC"), QStringLiteral("The Razors Edge"), 1990);
        // Paired with "1000 Times" below: a percent sign taken as a wildcard could not be told
        // from a literal one without a second title that starts with 100.
        add(QStringLiteral("100% Pure Love"), QStringLiteral("Crystal Waters"));
        add(QStringLiteral("1000 Times"), QStringLiteral("Somebody"));
        // Paired with "axb", which would also be found if the underscore stood for any character.
        add(QStringLiteral("a_b"), QStringLiteral("Underscore"));
        add(QStringLiteral("axb"), QStringLiteral("Wildcard"));
        // Carries 1999 as its title but 1982 as its year, while "Partyman" has the year 1999 and
        // no such text. A search for 1999 has to find both.
        add(QStringLiteral("1999"), QStringLiteral("Prince"), QStringLiteral("1999"), 1982);
        add(QStringLiteral("Bohemian Rhapsody"), QStringLiteral("Queen"), QStringLiteral("A Night at the Opera"), 1975);
        add(QStringLiteral("Killer Queen"), QStringLiteral("Queen"), QStringLiteral("Sheer Heart Attack"), 1974);
        add(QStringLiteral("Partyman"), QStringLiteral("Prince"), QStringLiteral("Batman"), 1999, QStringLiteral("Funk"));
        add(QStringLiteral("Take On Me"), QStringLiteral("a-ha"), QStringLiteral("Hunting High and Low"), 1985);
        add(QStringLiteral("Love AND Hate"), QString::fromUtf8("Émilie"));
    }

    // Sorts the titles, so tests that use it check which tracks were found and not how they were
    // ranked.
    QStringList titles(const QList<Track>& tracks) const
    {
        QStringList result;
        for (const Track& track : tracks)
            result.append(track.title);
        result.sort();
        return result;
    }

    // Runs the literal predicate on its own, without the visibility or lineage rules. It is the
    // yardstick for librarySearchMatchIds, which is compared with the same bare condition. The
    // predicate must have been built for the alias t.
    QSet<qint64> idsOf(const LibraryRepository::SearchPredicate& predicate)
    {
        return database->dbWriter->read([&](Connection& db) {
            QSet<qint64> ids;
            Statement statement = db.prepare(QStringLiteral("SELECT t.id FROM tracks AS t WHERE ") + predicate.sql);
            // SQL parameters are numbered from 1, hence the offset.
            for (int i = 0; i < predicate.arguments.size(); ++i)
                statement.bindValues({DatabaseValue(predicate.arguments[i])}, i + 1);
            while (statement.step())
                ids.insert(statement.columnInt64(0));
            return ids;
        });
    }

    std::shared_ptr<LibraryDatabase> database;
    std::unique_ptr<LibraryRepository> repository;
    qint64 folderId = 0;
    // Keeps counting when a test opens another library, so paths differ within a test.
    int nextPath = 0;
};

// Sends each query through the full-text search and the paged search, which must find the same
// tracks, and then checks that awkward input does not raise an error.
TEST_F(LibrarySearch, CaseTableOverASmallLibrary)
{
    seedCaseLibrary();
    struct Case {
        const char* query;
        QStringList titles;
    };
    // Words are combined with AND, so "queen 1975" leaves out "Killer Queen" from 1974, and "it's
    // a-ha" finds nothing because no track has both. "beat" does not find "Heartbeat", since a
    // short word must stand at the start of a word, whereas the longer "beatles" may match
    // loosely.
    const Case cases[] = {
        {"ros", {"Hoppípolla"}},
        {"rós", {"Hoppípolla"}},
        {"beat", {"Beat It", "Help!"}},                       // title prefix, word start of "The Beatles"
        {"beatles", {"Help!"}},
        {"it's", {"It's Raining Men"}},
        {"\"beat it\"", {"Beat It"}},                           // quotes are text: only the full-text terms match
        {"beat it", {"Beat It"}},
        {"ac/dc", {"Thunderstruck"}},
        {"ac dc", {"Thunderstruck"}},                           // full text and compact key
        {"100%", {"100% Pure Love", "1000 Times"}},             // LIKE: the percent sign is literal; full text: 100*
        {"a_b", {"a_b"}},                                       // the underscore is literal
        {"queen 1975", {"Bohemian Rhapsody"}},
        {"1999", {"1999", "Partyman"}},                         // the year, and a title from another year
        {"it's a-ha", {}},
        {"take a-ha", {"Take On Me"}},
        {"funk", {"Partyman"}},
        {"Émilie AND", {"Love AND Hate"}},                      // FTS5's operator words are terms like any other
        {"love AND hate", {"Love AND Hate"}},
        {"Émilie OR NOT", {}},
        // One letter folds as a word does: "é" and "e" both start "Émilie" and "Edge".
        {"é", {"Love AND Hate", "Thunderstruck"}},
        {"E", {"Love AND Hate", "Thunderstruck"}},
        {"hó", {"Heartbeat", "Hoppípolla"}},                  // "Buddy Holly" too
    };
    for (const Case& c : cases) {
        EXPECT_EQ(titles(repository->searchFTS(QString::fromUtf8(c.query))), c.titles) << c.query;
        // A page of 200 is larger than the library, so the listed tracks and the total count must
        // agree.
        const LibraryPage page = repository->searchTracksPage(QString::fromUtf8(c.query), 0, 200, SongsSortKey::title, true);
        EXPECT_EQ(titles(page.tracks), c.titles) << c.query;
        EXPECT_EQ(page.totalCount, c.titles.size()) << c.query;
    }
    // FTS5 syntax and texts without letters or digits are plain text to every search.
    for (const char* query : {"*", "\"", "(", ")", ":", "^", "+", "-", "!!", "NEAR", "OR", "AND NOT", "NEAR(a b)", "a OR b", "--"}) {
        // Passed on unquoted, many of these would be FTS5 syntax errors and throw. The test asks
        // only that they do not fail, not what they find.
        EXPECT_NO_THROW(repository->searchFTS(QString::fromUtf8(query))) << query;
        EXPECT_NO_THROW(repository->searchGrouped(QString::fromUtf8(query))) << query;
        EXPECT_NO_THROW(repository->browseSurfaceQueryMatch(QString::fromUtf8(query))) << query;
        EXPECT_NO_THROW(repository->searchTracksPage(QString::fromUtf8(query), 0, 10, SongsSortKey::title, true)) << query;
    }
    // A blank query is no search at all: the page falls back to the plain track listing with the
    // same order and limits.
    EXPECT_EQ(repository->searchTracksPage(QStringLiteral("  "), 0, 5, SongsSortKey::artist, false),
              repository->tracksPage(0, 5, SongsSortKey::artist, false));
}

// The in-memory match selects exactly the literal predicate's rows: on a file library, whose readers
// answer the full-text clause from the indexed terms, and in memory, where it runs in SQL.
TEST_F(LibrarySearch, IndexedAndLiteralFormsAgreeOnGeneratedQueries)
{
    QTemporaryDir dir;
    // The file library comes first and the one in memory second. Each pass opens and seeds its
    // own, so the two get the same tracks.
    for (const bool onFile : {true, false}) {
        if (onFile)
            open(LibraryDatabase::open(dir.filePath("library.sqlite")));
        else
            open(LibraryDatabase::openInMemoryForDiagnostics());
        seedCaseLibrary();
        add(QStringLiteral("Don't Stop"), QStringLiteral("Fleetwood Mac"), QStringLiteral("Rumours"), 1977, QStringLiteral("Soft Rock"));
        add(QStringLiteral("Ça plane pour moi"), QStringLiteral("Plastic Bertrand"), QStringLiteral("AN1"), 1977);
        add(QStringLiteral("ÉMILE"), QStringLiteral("Émile"), QStringLiteral("E.M.I.L.E."), 2001, QStringLiteral("Chanson"));
        // Dashes beyond ASCII, a backslash, a slash and a padded genre: characters that the
        // full-text split, the compact key and the plain text clauses each treat in their own way.
        add(QStringLiteral("Rock\u2013n\u2014Roll"), QStringLiteral("AC\\DC"), QStringLiteral("x:y/z"), std::nullopt, QStringLiteral(" rock "));
        // Words joined by punctuation: only the full-text terms split them.
        add(QStringLiteral("Remix-Beat(Live)"), QStringLiteral("DJ.Rock"), QStringLiteral("x_y"), 1999);
        // Short words beyond ASCII in other cases and forms than a search types them.
        add(QString::fromUtf8("Øl"), QString::fromUtf8("ØLSTUE"), QString::fromUtf8("Straße"), 1988);
        // Goes with "Οδός" below: the same word in capitals and in small letters with an accent
        // and a final sigma, where simple lower-casing and real case folding can differ.
        add(QString::fromUtf8("øl hunden"), QString::fromUtf8("ΟΔΟΣ"), QString::fromUtf8("日本の歌"));
        // Full-width letters, a capital sharp s and "STRASSE" beside the "Straße" above, so that
        // the searches for "ß", "ẞ", "ss" and "ｅ" have something to disagree about.
        add(QString::fromUtf8("Ｅｘｔｒａ ẞ"), QString::fromUtf8("Οδός"), QString::fromUtf8("STRASSE"));
        const QStringList words = {"beat", "be", "b", "it's", "ac", "dc", "ac/dc", "acdc", "1999", "1975", "1977", "2001",
                                   "queen", "100%", "%", "_", "a_b", "a-ha", "rós", "ros", "é", "émile", "emile", "rock",
                                   "n", "roll", "\"", "*", "!!", "the", "he", "x:y", "e.m.i.l.e", "an1", "ça", "\\", "o'", "h",
                                   "live", "remix", "dj", "x", "liv", "ø", "øl", "ØL", "ß", "ss", "οδ", "Ο", "日本", "日", "ｅ",
                                   "É", "st", "ẞ"};
        // The seed is fixed, and the C++ standard defines the output of mt19937. Taking the
        // remainder instead of using a library distribution keeps the queries the same on each
        // platform, so a failure can be repeated.
        std::mt19937 random(7);
        int checked = 0;
        for (int i = 0; i < 200; ++i) {
            QStringList pieces;
            // One to three words, so that single terms and their combination with AND are both
            // covered.
            const int count = 1 + int(random() % 3);
            for (int j = 0; j < count; ++j)
                pieces.append(words[int(random() % words.size())]);
            const BrowseSearchQueryParts parts = BrowseSearchQueryParts::parse(pieces.join(QLatin1Char(' ')), k2026);
            const auto literal = LibraryRepository::librarySearchMatchPredicate(parts, QStringLiteral("t"));
            const QList<qint64> fast = repository->librarySearchMatchIds(parts);
            // Without a predicate there is no SQL to compare with, and the in-memory match has to
            // be empty as well instead of returning the whole library.
            if (!literal) {
                EXPECT_TRUE(fast.isEmpty());
                continue;
            }
            // Compared as sets, because neither side promises an order here.
            EXPECT_EQ(idsOf(*literal), QSet<qint64>(fast.cbegin(), fast.cend())) << pieces.join(QLatin1Char(' ')).toStdString();
            ++checked;
        }
        // Guards against a run in which nearly all queries were skipped and the comparison above
        // proved next to nothing.
        EXPECT_GT(checked, 190);
    }
}

// A search typed before the index is ready (the first of a repository) answers from one pass over
// the columns what the index answers once it is built: the grouped search and the browse surface
// match, on generated queries, over browse keys covered and not, with a hidden folder and an
// imported copy whose source is listed in its place.
TEST_F(LibrarySearch, ASearchBeforeTheIndexIsReadyAnswersAsTheIndex)
{
    seedCaseLibrary();
    add(QStringLiteral("Don't Stop"), QStringLiteral("Fleetwood Mac"), QStringLiteral("Rumours"), 1977, QStringLiteral("Soft Rock"));
    add(QStringLiteral("Go Your Own Way"), QStringLiteral("Fleetwood Mac"), QStringLiteral("Rumours"), 1977, QStringLiteral("Soft Rock"));
    add(QStringLiteral("Dreams (feat. Stevie)"), QStringLiteral("Stevie Nicks"), QStringLiteral("Rumours"), 1977);
    add(QStringLiteral("Ça plane pour moi"), QStringLiteral("Plastic Bertrand"), QStringLiteral("AN1"), 1977);
    add(QStringLiteral("Rock\u2013n\u2014Roll"), QStringLiteral("AC\\DC"), QStringLiteral("x:y/z"), std::nullopt, QStringLiteral(" rock "));
    // Stands for the original file; the copy written below refers to it by this id.
    const qint64 source = add(QStringLiteral("Beat Again"), QStringLiteral("Queen"), QStringLiteral("Hits"), 1999);
    // Both extra rows share artist, album and year with the source. If the early pass over the
    // columns forgot the visibility or the lineage rule, counts and top tracks for words like
    // "beat" or "queen" would come out too high.
    database->dbWriter->write([&](Connection& db) {
        db.run(QStringLiteral("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                              " VALUES ('/hidden', x'00', 'H', 1, 0)"));
        const qint64 hidden = db.lastInsertRowId();
        db.run(QStringLiteral("INSERT INTO tracks (path, title, artist, album, duration_seconds, year, library_folder_id)"
                              " VALUES ('/hidden/1', 'Beat Hidden', 'Queen', 'Hits', 1, 1999, ?)"), hidden);
        db.run(QStringLiteral("INSERT INTO tracks (path, title, artist, album, duration_seconds, year, library_folder_id, origin_track_id)"
                              " VALUES ('/m/copy', 'Beat Again', 'Queen', 'Hits', 1, 1999, ?, ?)"), folderId, source);
    });
    const QStringList words = {"beat", "be", "b", "it's", "ac", "dc", "ac/dc", "1999", "1977", "queen", "100%", "a_b", "a-ha",
                               "rós", "rock", "the", "he", "x:y", "fleetwood", "mac", "stevie", "rumours", "\\", "!!", "q", "ça"};
    // The uncovered state has to come first, since the second pass writes the browse keys into the
    // same library and does not take them out again.
    for (const bool covered : {false, true}) {
        if (covered) {
            database->dbWriter->write([](Connection& db) {
                LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
                LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
            });
        }
        // A new repository for each state, so the second pass does not reuse an index or a
        // coverage answer from before the keys were written.
        LibraryRepository indexed(database);
        indexed.prewarmSearchIndex();
        // Waiting here makes sure that this repository answers from its index. Otherwise both
        // sides could take the early path and agree without having compared anything.
        indexed.waitForSearchIndexWarmForTesting();
        ASSERT_EQ(indexed.searchIndexBuildsForTesting(), 1);
        std::mt19937 random(11);
        for (int i = 0; i < 120; ++i) {
            QStringList pieces;
            for (int j = 1 + int(random() % 2); j > 0; --j)
                pieces.append(words[int(random() % words.size())]);
            const QString query = pieces.join(QLatin1Char(' '));
            // Created anew for each query, because the index belongs to a repository. With one
            // kept for the whole loop, later queries could already find a finished index.
            LibraryRepository first(database); // no index yet: its first searches go without
            // Both early answers are taken before the indexed repository is asked, and the second
            // must hold up on its own whether or not the first one has set off a build.
            const SearchResults early = first.searchGrouped(query);
            const BrowseSurfaceQueryMatch earlyMatch = first.browseSurfaceQueryMatch(query);
            EXPECT_EQ(early, indexed.searchGrouped(query)) << (covered ? "covered: " : "not covered: ") << query.toStdString();
            EXPECT_EQ(earlyMatch, indexed.browseSurfaceQueryMatch(query)) << (covered ? "covered: " : "not covered: ") << query.toStdString();
        }
        // The comparisons must all have been answered from the one index built above, with no
        // rebuild in between.
        EXPECT_EQ(indexed.searchIndexBuildsForTesting(), 1);
    }
}

// An index emptied from outside (here by the sqlite3 shell) is refilled by the next search.
TEST_F(LibrarySearch, EmptiedIndexesAreRebuiltByTheNextSearch)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    // The shell is a separate process and can reach the library only through a file.
    open(LibraryDatabase::open(path));
    seedCaseLibrary();
    // "delete-all" is an FTS5 command written as an insert into the table's own column. It empties
    // the index and leaves the tracks alone, so the rows to refill it from are still there.
    test::sqliteShell({path, "INSERT INTO tracks_fts(tracks_fts) VALUES('delete-all');"});
    // FTS5 keeps one row per indexed document in this table, which makes it a direct count of what
    // the index holds. Counting tracks_fts itself could read from the content table instead.
    ASSERT_EQ(test::sqliteShell({path, "SELECT COUNT(*) FROM tracks_fts_docsize;"}).trimmed(), "0");
    EXPECT_EQ(titles(repository->searchFTS(QStringLiteral("rhapsody"))), QStringList{"Bohemian Rhapsody"});
    EXPECT_EQ(titles(repository->searchFTS(QStringLiteral("ros"))), QStringList{"Hoppípolla"});
    // Confirms that the stored index was refilled, not that the search merely found its way around
    // it.
    EXPECT_NE(test::sqliteShell({path, "SELECT COUNT(*) FROM tracks_fts_docsize;"}).trimmed(), "0");
    // The integrity check prints nothing when it passes, so empty output is the good result.
    EXPECT_EQ(test::sqliteShell({path, "INSERT INTO tracks_fts(tracks_fts) VALUES('integrity-check');"}).trimmed(), "");
}

// Commits that change only track rows patch the index (no rebuild), and its answers stay the
// literal predicate's; commits to tables it does not read keep it; a commit to one of the other
// tables it reads drops it, and a worker rebuilds it.
TEST_F(LibrarySearch, TrackCommitsPatchTheIndexAndOtherTablesKeepOrDropIt)
{
    QTemporaryDir dir;
    open(LibraryDatabase::open(dir.filePath("library.sqlite")));
    seedCaseLibrary();
    // Includes words such as "smooth", "criminal" and "new wave" that match nothing at first and
    // come in with later commits, next to others that lose a track on the way.
    const QStringList queries = {"beat", "smooth", "criminal", "queen", "rós", "ros", "thunder", "1999", "prince 1999",
                                 "hoppípolla", "crystal", "new wave"};
    // Compares the index with the literal predicate for all queries after a commit. None of the
    // queries is blank, so the predicate is always there to be dereferenced. The step name tells
    // which commit caused a mismatch.
    const auto agree = [&](const char* step) {
        for (const QString& query : queries) {
            const BrowseSearchQueryParts parts = BrowseSearchQueryParts::parse(query, k2026);
            const auto literal = LibraryRepository::librarySearchMatchPredicate(parts, QStringLiteral("t"));
            const QList<qint64> fast = repository->librarySearchMatchIds(parts);
            EXPECT_EQ(idsOf(*literal), QSet<qint64>(fast.cbegin(), fast.cend())) << step << ": " << query.toStdString();
        }
    };
    ASSERT_EQ(titles(repository->searchFTS(QStringLiteral("beat"))), (QStringList{"Beat It", "Help!"}));
    // The search above may have left a build running. Waiting for it settles the count before it
    // is taken as the baseline for the commits that follow.
    repository->waitForSearchIndexWarmForTesting();
    const int builds = repository->searchIndexBuildsForTesting();
    // Each call is one write with its own commit, so the index sees one change at a time.
    const auto write = [&](const QString& sql) { database->dbWriter->write([&](Connection& db) { db.execute(sql); }); };

    write(QStringLiteral("INSERT INTO artwork_cache (album_key, artist, album, cache_path, source_track_path, updated_at)"
                         " VALUES ('k', 'Queen', 'Jazz', '/c/k.jpg', '/m/1', '2026-01-01')"));
    agree("unrelated table");
    write(QStringLiteral("UPDATE tracks SET title = 'Smooth Criminal', artist = 'Michael Jackson' WHERE title = 'Beat It'"));
    // The old title must be gone from the index, not just joined by the new one. "Help!" stays
    // because its artist is The Beatles.
    EXPECT_EQ(titles(repository->searchFTS(QStringLiteral("beat"))), QStringList{"Help!"});
    EXPECT_EQ(titles(repository->searchFTS(QStringLiteral("criminal"))), QStringList{"Smooth Criminal"});
    agree("title changed");
    write(QStringLiteral("DELETE FROM tracks WHERE title = 'Thunderstruck'"));
    agree("track removed");
    add(QStringLiteral("Crystal Ship"), QStringLiteral("The Doors"), QStringLiteral("The Doors"), 1967);
    add(QStringLiteral("Hoppípolla (Live)"), QString::fromUtf8("Sigur Rós"), QStringLiteral("Heima"), 2007, QStringLiteral("New Wave"));
    // One track was found by its artist before, the other was just added with the word in its
    // title, so old and patched entries have to answer together.
    EXPECT_EQ(titles(repository->searchFTS(QStringLiteral("crystal"))), (QStringList{"100% Pure Love", "Crystal Ship"}));
    agree("tracks added");
    // Changes a column that is not searched together with one that is, in a single commit.
    write(QStringLiteral("UPDATE tracks SET play_count = 3, title = 'Raspberry Beret' WHERE title = 'Partyman'"));
    agree("plays and title");
    EXPECT_EQ(repository->searchIndexBuildsForTesting(), builds) << "track commits patch the index";

    // Hiding the folder: a table the index reads besides tracks.
    write(QStringLiteral("UPDATE library_folders SET is_visible = 0"));
    // The rebuild runs on a worker, so the count is reliable only after waiting.
    repository->waitForSearchIndexWarmForTesting();
    EXPECT_EQ(repository->searchIndexBuildsForTesting(), builds + 1) << "rebuilt off the caller's thread";
    // The search itself leaves out tracks in hidden folders, and there is just the one folder.
    EXPECT_TRUE(repository->searchFTS(QStringLiteral("crystal")).isEmpty());
    // Still holds with the folder hidden, because the bare match and the bare predicate both
    // ignore visibility. Filtering is left to the searches built on top of them.
    agree("folder hidden");
    // Reading after the rebuild must not set off another one.
    EXPECT_EQ(repository->searchIndexBuildsForTesting(), builds + 1);
}

// The window starts the index when the library opens: the build runs off the caller's thread, and
// a search that comes while it runs waits for it instead of building a second one.
TEST_F(LibrarySearch, APrewarmedIndexIsBuiltOnceAndTheFirstSearchUsesIt)
{
    QTemporaryDir dir;
    open(LibraryDatabase::open(dir.filePath("library.sqlite")));
    seedCaseLibrary();
    // Opening the library and adding tracks builds nothing by itself; the index has to be asked
    // for or needed by a search.
    EXPECT_EQ(repository->searchIndexBuildsForTesting(), 0);
    repository->prewarmSearchIndex();
    // Either order: the search finds the build running and waits, or builds and the warm finds it.
    EXPECT_EQ(titles(repository->searchFTS(QStringLiteral("beat"))), (QStringList{"Beat It", "Help!"}));
    repository->waitForSearchIndexWarmForTesting();
    // One build in total, whichever of the two came first.
    EXPECT_EQ(repository->searchIndexBuildsForTesting(), 1);

    // Another repository on the same database has its own index and its own count. Here the wait
    // comes before the search, which shows that the warm-up builds without any search to prompt
    // it.
    LibraryRepository second(database);
    second.prewarmSearchIndex();
    second.waitForSearchIndexWarmForTesting();
    EXPECT_EQ(second.searchIndexBuildsForTesting(), 1) << "built before any search";
    EXPECT_EQ(titles(second.searchFTS(QStringLiteral("beat"))), (QStringList{"Beat It", "Help!"}));
    EXPECT_EQ(second.searchIndexBuildsForTesting(), 1);
}

// Qt's painting waits for the global pool: the background build must not need a thread of it.
TEST_F(LibrarySearch, TheBackgroundBuildRunsWhileTheGlobalPoolIsHeld)
{
    seedCaseLibrary();
    // Has to stay alive to the end of the test, since the pool is held for as long as this object
    // exists.
    const test::HeldGlobalPool held;
    ASSERT_TRUE(held.holding());
    repository->prewarmSearchIndex();
    // Polls the count with a time limit instead of waiting for the build. If the build were queued
    // behind the held pool, a plain wait would hang, while this fails with a message.
    QDeadlineTimer deadline(4000);
    while (repository->searchIndexBuildsForTesting() == 0 && !deadline.hasExpired())
        QThread::msleep(2);
    EXPECT_EQ(repository->searchIndexBuildsForTesting(), 1) << "the build queued behind the global pool";
    // The count can show the build before it has finished, so the test still waits for its end
    // before it searches.
    repository->waitForSearchIndexWarmForTesting();
    EXPECT_EQ(titles(repository->searchFTS(QStringLiteral("beat"))), (QStringList{"Beat It", "Help!"}));
    EXPECT_EQ(repository->searchIndexBuildsForTesting(), 1);
}

// The library closed (a quit, another library opened) while the index is built in the background:
// the build stops and lets the file go with the repository, so nothing holds it open past the
// close, and the close leaves its clean-close mark for the next open.
TEST(LibrarySearchWarm, ClosingTheLibraryStopsABuildUnderWay)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("library.sqlite");
    // A weak reference shows whether anything still holds the pool without holding it open itself.
    std::weak_ptr<DatabasePool> pool;
    std::shared_ptr<LibraryDatabase> database = LibraryDatabase::open(path);
    pool = database->dbWriter;
    // Enough words that a whole build takes far longer than the close.
    database->dbWriter->write([](Connection& db) {
        db.run(QStringLiteral("INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                              " VALUES ('/m', x'00', 'M', 0, 1)"));
        // Writes 20000 tracks in one statement, each with five title words made from its number:
        // track 2 is called "w2 x14 y26 z62 v34". Few words repeat, so the index has a great many
        // different terms to take in. The folder id just inserted is bound as ?1.
        db.run(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000)"
                              " INSERT INTO tracks (path, title, artist, album, duration_seconds, year, library_folder_id)"
                              " SELECT '/m/' || i, 'w' || i || ' x' || (i * 7) || ' y' || (i * 13) || ' z' || (i * 31) || ' v' || (i * 17),"
                              " 'Artist ' || (i % 900), 'Album ' || (i / 12), 180, 1990 + i % 30, ?1 FROM n"),
               db.lastInsertRowId());
    });
    auto repository = std::make_unique<LibraryRepository>(database);
    repository->prewarmSearchIndex();
    QDeadlineTimer deadline(30000);
    // Waits until the build has been counted, so that the close below meets one under way and not
    // one that has yet to start. The limit is a safety net for slow machines.
    while (repository->searchIndexBuildsForTesting() == 0 && !deadline.hasExpired())
        QThread::msleep(1);
    ASSERT_EQ(repository->searchIndexBuildsForTesting(), 1);
    // The repository goes first, as its background build is what must stop and drop its hold on
    // the database. After the second reset the test has no owning reference left.
    repository.reset();
    database.reset();
    // Checked right after the resets and without a wait, so the build must have let go by the time
    // the repository is destroyed, not some time later.
    EXPECT_TRUE(pool.expired()) << "the build held the library open past its close";
    EXPECT_TRUE(QFileInfo::exists(LibraryDatabase::cleanCloseMarkPath(path)));
    // SQLite removes the write-ahead log when the last connection closes properly. A leftover file
    // would mean that a connection was still open or the close was cut short.
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
}

// A scan's browse finish holds one write open for seconds: a build meanwhile would be dropped at its
// commit, its memory on top of the write's. The background build waits for the write to end.
TEST_F(LibrarySearch, TheBackgroundBuildWaitsForAnOpenWrite)
{
    QTemporaryDir dir;
    open(LibraryDatabase::open(dir.filePath("library.sqlite")));
    seedCaseLibrary();
    // Two signals between the threads: "opened" tells the test that the write is in progress, and
    // "release" lets the writer commit.
    std::promise<void> opened;
    std::promise<void> release;
    std::thread writer([&] {
        database->dbWriter->write([&](Connection& db) {
            // The change is made before the signal, so an open write with real work in it exists
            // while the test looks on.
            db.run(QStringLiteral("UPDATE tracks SET title = 'Beat It (Live)' WHERE title = 'Beat It'"));
            opened.set_value();
            release.get_future().wait();
        });
    });
    // Without this the warm-up could start before the write has begun, and the test would fail or
    // pass by luck.
    opened.get_future().wait();
    repository->prewarmSearchIndex();
    // Four quiet spells: long enough for the build to start if it did not wait.
    QDeadlineTimer held(4 * SearchIndexCache::kWarmQuietMs);
    // Leaves the loop as soon as a build shows up, so a failure is reported early. A pass needs
    // the full time.
    while (repository->searchIndexBuildsForTesting() == 0 && !held.hasExpired())
        QThread::msleep(2);
    EXPECT_EQ(repository->searchIndexBuildsForTesting(), 0) << "the build ran beside the open write";
    release.set_value();
    // Joining ensures that the commit is done before the test waits for the build.
    writer.join();
    repository->waitForSearchIndexWarmForTesting();
    EXPECT_EQ(repository->searchIndexBuildsForTesting(), 1);
    // Finding the track under its new title shows that the index was built from the data after the
    // commit.
    EXPECT_EQ(titles(repository->searchFTS(QStringLiteral("beat"))), (QStringList{"Beat It (Live)", "Help!"}));
    EXPECT_EQ(repository->searchIndexBuildsForTesting(), 1);
}

// Inputs found by fuzzing.
TEST_F(LibrarySearch, FuzzedQueriesStayBoundedAndBothFormsAgree)
{
    QTemporaryDir dir;
    open(LibraryDatabase::open(dir.filePath("library.sqlite")));
    seedCaseLibrary();
    // Many words, one accented: each term once, at most the cap, and a field's worth of text.
    QStringList words;
    // A thousand words with few different ones: "queen" at the odd places and word0, word2 up to
    // word38 at the even ones, which makes 21. The accented word added at the end is the 22nd.
    for (int i = 0; i < 1000; ++i)
        words.append(i % 2 ? QStringLiteral("queen") : QStringLiteral("word%1").arg(i % 40));
    words.append(QStringLiteral("rós"));
    const QString longQuery = words.join(QLatin1Char(' '));
    // The pattern puts one space between terms and none inside them, so splitting at spaces counts
    // the terms.
    const QStringList terms = LibraryRepository::ftsPattern(longQuery).split(QLatin1Char(' '));
    EXPECT_EQ(terms.size(), LibraryRepository::kMaximumFullTextTerms);
    // A set as large as the list means that no term occurs twice.
    EXPECT_EQ(QSet<QString>(terms.cbegin(), terms.cend()).size(), terms.size());
    // The repeated "la" is kept once, at its first place. "land" is not swallowed by it, since it
    // is a different term and, being longer, has a star.
    EXPECT_EQ(LibraryRepository::ftsPattern(u"la la la land"), R"("la" "land"*)");
    // The query is longer than the limit and must be cut to exactly that length.
    EXPECT_EQ(BrowseSearchQueryParts::searchedText(longQuery).size(), BrowseSearchQueryParts::kMaximumQueryLength);
    // A NUL ends the query, in SQL and in memory alike.
    EXPECT_EQ(BrowseSearchQueryParts::parse(QStringLiteral("beat") + QChar(u'\0') + QStringLiteral("zzz"), k2026),
              BrowseSearchQueryParts::parse(u"beat", k2026));
    // The long query, a NUL in the middle, half of a surrogate pair, and a NUL at the very start.
    // The last one leaves nothing to search for, so it takes the branch without a predicate.
    for (const QString& query : {longQuery, QStringLiteral("beat") + QChar(u'\0') + QStringLiteral("zzz"),
                                 QStringLiteral("q") + QChar(0xD800) + QStringLiteral("bz"), QString(QChar(u'\0')) + QStringLiteral("beat")}) {
        const BrowseSearchQueryParts parts = BrowseSearchQueryParts::parse(query, k2026);
        const auto literal = LibraryRepository::librarySearchMatchPredicate(parts, QStringLiteral("t"));
        const QList<qint64> fast = repository->librarySearchMatchIds(parts);
        if (literal)
            EXPECT_EQ(idsOf(*literal), QSet<qint64>(fast.cbegin(), fast.cend())) << query.size();
        else
            EXPECT_TRUE(fast.isEmpty()) << query.size();
        // The grouped search has to survive the same inputs, whatever it finds.
        EXPECT_NO_THROW(repository->searchGrouped(query));
    }
    EXPECT_EQ(titles(repository->searchFTS(QStringLiteral("beat") + QChar(u'\0') + QStringLiteral("zzz"))),
              (QStringList{"Beat It", "Help!"}));
}

// Each track holds the word in a different place, so the order of the top tracks shows the
// relevance levels one by one. The query is in capitals to show that case has no say in it.
TEST_F(LibrarySearch, GroupedSearchRanksMergesAndLimits)
{
    EXPECT_TRUE(repository->searchGrouped(QStringLiteral(" \n")).isEmpty());
    // Added before the track called just "queen", so a list ordered by id instead of relevance
    // would put it first.
    add(QStringLiteral("Queen of Hearts"), QStringLiteral("Someone"), QStringLiteral("Q"));
    add(QStringLiteral("queen"), QStringLiteral("Someone"), QStringLiteral("Q"));
    add(QStringLiteral("Bohemian Rhapsody"), QStringLiteral("Queen"), QStringLiteral("Opera"), 1975);
    add(QStringLiteral("Dancing Queen"), QStringLiteral("ABBA"), QStringLiteral("Arrival"), 1976);
    // Matches by its album alone, the weakest level. It is the sixth match, and the top list ends
    // after five, so it is missing there while its album still counts below.
    add(QStringLiteral("Zebra"), QStringLiteral("Other"), QStringLiteral("Queen Songs"));
    add(QStringLiteral("Under Pressure"), QStringLiteral("Queen & Bowie"), QStringLiteral("Hot Space"), 1982);
    const SearchResults results = repository->searchGrouped(QStringLiteral("QUEEN"));
    QStringList top;
    for (const Track& track : results.topTracks)
        top.append(track.title);
    // Equal title, title prefix, title contains, artist, album.
    EXPECT_EQ(top, (QStringList{"queen", "Queen of Hearts", "Dancing Queen", "Bohemian Rhapsody", "Under Pressure"}));
    ASSERT_TRUE(results.bestResult);
    // The best result is the same track as the head of the top list, not a separate choice.
    EXPECT_EQ(*results.bestResult, results.topTracks.first());
    QStringList artists;
    for (const ArtistSummary& artist : results.artists)
        artists.append(artist.artist);
    EXPECT_TRUE(artists.contains("Queen"));
    EXPECT_TRUE(artists.contains("Queen & Bowie"));
    // removeDuplicates returns how many entries it took out, so 0 means that each artist is listed
    // once.
    EXPECT_EQ(artists.removeDuplicates(), 0);
    // Six tracks on five albums, as both tracks by "Someone" are on "Q".
    EXPECT_EQ(results.albums.size(), 5);
}

// A name is found however its songs spell it, in any field: a mark that draws nothing inside a word
// (a zero-width space, a soft hyphen) is no part of the word, as the name keys take it, and a
// composer or a genre is folded as an artist is. Search's Artists row shows one artist once,
// however its songs spell it, before the browse keys are made and after.
TEST_F(LibrarySearch, EverySpellingOfANameIsFoundAndListedOnce)
{
    // Each spelling on an album of its own, so each song is headlined as it is spelled; the
    // spelling most songs carry names the artist.
    add(QStringLiteral("v0"), u"Sigur R\u00f3s"_qs, u"\u00c1g\u00e6tis byrjun"_qs);
    // Carries a soft hyphen in the artist and in the album title. The following spellings hide a
    // zero-width space and a word joiner.
    add(QStringLiteral("v1"), u"Sigur\u00ad R\u00f3s"_qs, u"\u00c1g\u00e6\u00adtis byrjun (live)"_qs);
    add(QStringLiteral("v2"), u"Sig\u200bur R\u00f3s"_qs, u"\u00c1g\u00e6tis byrjun (demo)"_qs);
    add(QStringLiteral("v3"), u"Sigu\u2060r R\u00f3s"_qs, u"Takk"_qs);
    // A second song with the plain spelling. It gives that spelling two votes against one for each
    // of the others, which decides the name expected below.
    add(QStringLiteral("v4"), u"Sigur R\u00f3s"_qs, u"Kveikur"_qs);
    // Here the spellings differ in the gap between the words: one space, a tab, two spaces and a
    // no-break space. Again the plain form occurs twice and wins.
    add(QStringLiteral("d0"), u"Daft Punk"_qs, u"Discovery"_qs);
    add(QStringLiteral("d1"), u"Daft\tPunk"_qs, u"Homework"_qs);
    add(QStringLiteral("d2"), u"Daft  Punk"_qs, u"Alive"_qs);
    add(QStringLiteral("d3"), u"Daft\u00a0Punk"_qs, u"Human After All"_qs);
    add(QStringLiteral("d4"), u"Daft Punk"_qs, u"Random Access Memories"_qs);
    int n = 0;
    // The composer as plain text, with a no-break space, with a full-width first letter and in
    // capitals.
    for (const QString& composer : {u"Johann Sebastian Bach"_qs, u"Johann\u00a0Sebastian Bach"_qs, u"\uff2aohann Sebastian Bach"_qs,
                                    u"JOHANN SEBASTIAN BACH"_qs}) {
        const qint64 id = add(u"c%1"_qs.arg(n++), QStringLiteral("Orchestra"), QStringLiteral("Cantatas"));
        // add() takes no composer, so it is written afterwards.
        database->dbWriter->write([&](Connection& db) { db.run(QStringLiteral("UPDATE tracks SET composer = ? WHERE id = ?"), composer, id); });
    }
    n = 0;
    // A plain hyphen, a full-width first letter, and capitals with a soft hyphen beside the real
    // one. The soft hyphen must vanish, while the real one stays part of the genre.
    for (const QString& genre : {u"Hip-Hop"_qs, u"\uff28ip-Hop"_qs, u"HIP\u00adHOP"_qs})
        add(u"g%1"_qs.arg(n++), QStringLiteral("MC"), QStringLiteral("Beats"), std::nullopt, genre);
    const struct {
        const char* query;
        QStringList titles;
    } cases[] = {
        {"sigur ros", {"v0", "v1", "v2", "v3", "v4"}},
        {"Sigur R\u00f3s", {"v0", "v1", "v2", "v3", "v4"}},
        {"\u00e1g\u00e6tis byrjun", {"v0", "v1", "v2"}},
        {"daft punk", {"d0", "d1", "d2", "d3", "d4"}},
        {"johann sebastian bach", {"c0", "c1", "c2", "c3"}},
        {"hip-hop", {"g0", "g1", "g2"}},
    };
    for (const bool covered : {false, true}) {
        SCOPED_TRACE(covered ? "covered" : "not covered");
        if (covered) {
            database->dbWriter->write([](Connection& db) {
                LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
                LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
            });
        }
        // A new repository for each state, so nothing worked out before the browse keys were
        // written carries over.
        LibraryRepository indexed(database);
        for (const auto& c : cases) {
            const LibraryPage page = indexed.searchTracksPage(QString::fromUtf8(c.query), 0, 50, SongsSortKey::title, true);
            EXPECT_EQ(titles(page.tracks), c.titles) << c.query;
        }
        // Five songs under one name: the counts of all spellings have to be added up on the
        // winning one.
        for (const auto& [query, name, count] : {std::tuple{"sigur", u"Sigur R\u00f3s"_qs, 5}, std::tuple{"daft punk", u"Daft Punk"_qs, 5}}) {
            QStringList artists;
            for (const ArtistSummary& artist : indexed.searchGrouped(QString::fromUtf8(query)).artists)
                artists.append(u"%1|%2"_qs.arg(artist.artist).arg(artist.trackCount));
            // Comparing the whole list also rules out a second entry for another spelling, which a
            // search for the expected name would miss.
            EXPECT_EQ(artists, QStringList{u"%1|%2"_qs.arg(name).arg(count)}) << query;
        }
    }
}

// The grouped search counts its groups in memory; its lists equal the literal queries' answers,
// with the browse keys materialised (covered) and without.
TEST_F(LibrarySearch, GroupedListsEqualTheLiteralQueries)
{
    // Eight tracks to an album, every fifth album a compilation of mixed performers. The last four
    // performers appear on compilations only: one spelled in two cases groups as one, one padded
    // with spaces as its trimmed name.
    const QStringList performers = {"Queen", "queen", "Queen & Bowie", "ABBA", "AC/DC", QString::fromUtf8("Émile"), "a-ha",
                                    "The Beatles", "Beat Happening", "BEAT HAPPENING", QString::fromUtf8(" Sigur Rós "), "Prince"};
    // Titles reach every relevance level: equal to a query in another case, starting with it,
    // holding it inside a word or only in the compact key, and ties broken by case-blind title.
    const auto titleOf = [](int i) {
        // Picks the title by the remainder of i by 29, so each special title comes back several
        // times over the 240 tracks, on different albums and by different performers.
        switch (i % 29) {
        case 3: return QStringLiteral("QUEEN");
        case 5: return QStringLiteral("queen");
        case 7: return QStringLiteral("Beatbox %1").arg(i);
        case 9: return QStringLiteral("Sub-Beat %1").arg(i);
        case 12: return QStringLiteral("A.C.D.C");
        case 14: return QStringLiteral("S");
        // Makes ties that differ in case only: track 46 becomes "song 23", and track 23 is "Song
        // 23" from the default branch.
        case 17: return QStringLiteral("song %1").arg(i / 2);
        default: return i % 11 == 0 ? QStringLiteral("Queen of Song %1").arg(i) : QStringLiteral("Song %1").arg(i);
        }
    };
    database->dbWriter->write([&](Connection& db) {
        for (int i = 0; i < 240; ++i) {
            // Whole-number division puts tracks 0 to 7 on album 0, 8 to 15 on album 1 and so on up
            // to album 29.
            const int album = i / 8;
            const bool compilation = album % 5 == 0;
            // Ordinary albums use the first eight performers. On compilations the step of 5 shares
            // no factor with the twelve names, so the tracks walk through all of them: tracks 0, 1
            // and 2 get numbers 1, 6 and 11, which are "queen", "a-ha" and "Prince".
            const QString artist = compilation ? performers[(i * 5 + 1) % performers.size()] : performers[album % 8];
            // Play counts run from 0 to 12 and years from 1970 to 1978, so that sums and maxima
            // differ between groups. The compilations alone carry tags for album artist and
            // compiler.
            db.run(QStringLiteral("INSERT INTO tracks (path, title, artist, album, duration_seconds, year, library_folder_id,"
                                  " play_count, canonical_tags) VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?)"),
                   QStringLiteral("/m/%1/%2").arg(album).arg(i),
                   titleOf(i), artist,
                   compilation ? QStringLiteral("Hits %1").arg(album) : QStringLiteral("Album %1").arg(album), 1970 + album % 9,
                   folderId, i % 13,
                   compilation ? QStringLiteral(R"({"album_artist":"Various Artists","compiled_by":"DJ %1"})").arg(album)
                               : QStringLiteral("{}"));
        }
    });
    const QStringList queries = {"queen", "QUEEN", "beat", "a", "s", "ac/dc", "acdc", "prince", "ros", "emile", "1975",
                                 "queen 1975", "hits", "album 3", "various", "!!", "zzz", "song 1", "eat", "a.c.d.c", "queen of"};
    // Before the browse keys are made the matched rows group by their names' keys, each named by
    // the spelling most of its rows carry (the artist's over all its rows, the title's over the
    // artist's rows of that title), ties as the browse entities break them.
    const auto noCase = [](const QString& a, const QString& b) {
        // Compares as SQLite's NOCASE does: it lowers just the letters A to Z and then compares
        // the UTF-8 bytes. A Unicode-aware comparison would place names like "Émile" differently
        // from the SQL order.
        QByteArray x = a.toUtf8(), y = b.toUtf8();
        for (QByteArray* text : {&x, &y})
            for (char& c : *text)
                if (c >= 'A' && c <= 'Z')
                    c = char(c - 'A' + 'a');
        return x.compare(y);
    };
    // Works out the expected lists for a library without browse keys. SQL counts per key and
    // spelling, and the code below adds up the spellings, lets them vote for the name, sorts and
    // cuts. It fills the two lists passed in by reference.
    const auto votedLists = [&](Connection& db, const QString& where, const QList<DatabaseValue>& arguments,
                                QList<ArtistSummary>& artists, QList<AlbumSummary>& albums) {
        const QString headliner = LibraryBrowseAlbumGrouping::sqliteBrowseGroupingArtistExpr(QStringLiteral("t"));
        // Groups by the two name keys, the release and the trimmed spellings. One artist can
        // therefore come back in several rows, one for each spelling and album, and the loop has
        // to merge them.
        Statement rows = db.prepare(
            QStringLiteral("SELECT kavro_artist_key(h), kavro_album_key(a), r, TRIM(h), TRIM(a), COUNT(*), SUM(p), MAX(id), MAX(y), MAX(cb), MAX(aa)"
                           " FROM (SELECT ") + headliner + QStringLiteral(" AS h, COALESCE(t.album, '') AS a, t.browse_album_release AS r,"
                           " COALESCE(t.play_count, 0) AS p, t.id AS id, t.year AS y, NULLIF(TRIM(JSON_EXTRACT(t.canonical_tags, '$.compiled_by')), '') AS cb,"
                           " NULLIF(TRIM(JSON_EXTRACT(t.canonical_tags, '$.album_artist')), '') AS aa FROM tracks AS t ")
            + where + QStringLiteral(") GROUP BY 1, 2, 3, 4, 5"));
        rows.bindValues(arguments);
        QHash<QString, QHash<QString, qint64>> artistSpellings, titleSpellings;
        QMap<QString, ArtistSummary> artistTotals;
        QMap<QStringList, AlbumSummary> albumTotals;
        while (rows.step()) {
            const QString artistKey = rows.text(0), albumKey = rows.text(1), release = rows.text(2);
            const qint64 count = rows.columnInt64(5);
            // Brought to composed form first, so an accent stored as one character or as letter
            // plus mark counts as the same spelling and does not split the vote.
            artistSpellings[artistKey][rows.text(3).normalized(QString::NormalizationForm_C)] += count;
            // The title vote is held among the rows of one artist. The separator keeps the two
            // keys apart: without it "ab" with "c" and "a" with "bc" would share one entry.
            titleSpellings[artistKey + u'\x1f' + albumKey][rows.text(4).normalized(QString::NormalizationForm_C)] += count;
            ArtistSummary& artist = artistTotals[artistKey];
            artist.trackCount += count;
            artist.playCount += rows.columnInt64(6);
            artist.maxTrackId = std::max(artist.maxTrackId, rows.columnInt64(7));
            AlbumSummary& album = albumTotals[{artistKey, albumKey, release}];
            album.release = release;
            album.trackCount += count;
            album.playCount += rows.columnInt64(6);
            album.maxTrackId = std::max(album.maxTrackId, rows.columnInt64(7));
            // Each row already holds the maximum of its own group, so the largest of them is the
            // maximum for the album. A missing year does not replace a known one.
            if (const std::optional<qint64> year = rows.optionalInt64(8); year && (!album.year || *year > *album.year))
                album.year = year;
            // Takes the greatest text by its UTF-8 bytes, which is how SQL's MAX orders text by
            // default. Comparing QStrings directly goes by UTF-16 units and can differ for rare
            // characters.
            for (const auto& [column, member] : {std::pair{9, &AlbumSummary::representativeCompiledBy},
                                                 std::pair{10, &AlbumSummary::representativeAlbumArtist}})
                if (const std::optional<QString> value = rows.optionalText(column);
                    value && (!(album.*member) || value->toUtf8() > (album.*member)->toUtf8()))
                    album.*member = value;
        }
        // Names are chosen after the loop, since the vote is not complete until the last row has
        // been counted.
        for (auto artist = artistTotals.begin(); artist != artistTotals.end(); ++artist) {
            artist->artist = MetadataUnicodeNormalization::shownSpelling(artistSpellings[artist.key()]);
            artists.append(*artist);
        }
        for (auto album = albumTotals.begin(); album != albumTotals.end(); ++album) {
            // The album shows its artist as voted over all of the artist's matched rows, not just
            // over those of this album, so both lists spell the name alike.
            album->artist = MetadataUnicodeNormalization::shownSpelling(artistSpellings[album.key()[0]]);
            album->album = MetadataUnicodeNormalization::shownSpelling(titleSpellings[album.key()[0] + u'\x1f' + album.key()[1]]);
            // Derived from the shown names and the release, so it must be set after both names are
            // known.
            album->albumKey = ArtworkKey::storageKey(album->artist, album->album, album->release);
            albums.append(*album);
        }
        // More tracks first, then the name without case, then the name byte by byte. The last step
        // settles names that differ in case alone, so the order does not depend on the sort
        // algorithm.
        std::sort(artists.begin(), artists.end(), [&](const ArtistSummary& a, const ArtistSummary& b) {
            if (a.trackCount != b.trackCount)
                return a.trackCount > b.trackCount;
            if (const int c = noCase(a.artist, b.artist))
                return c < 0;
            return a.artist.toUtf8() < b.artist.toUtf8();
        });
        std::sort(albums.begin(), albums.end(), [&](const AlbumSummary& a, const AlbumSummary& b) {
            if (a.trackCount != b.trackCount)
                return a.trackCount > b.trackCount;
            if (const int c = noCase(a.artist, b.artist))
                return c < 0;
            if (const int c = noCase(a.album, b.album))
                return c < 0;
            // The release comes last, as two albums can share artist and title and differ in
            // nothing else that is shown.
            return std::tuple(a.artist.toUtf8(), a.album.toUtf8(), a.release.toUtf8()) < std::tuple(b.artist.toUtf8(), b.album.toUtf8(), b.release.toUtf8());
        });
        // Cut after sorting, so that the ten largest groups are kept.
        artists = artists.mid(0, 10);
        albums = albums.mid(0, 10);
    };
    // Builds the expected artists and albums from plain SQL or from the vote, then passes them
    // through the same two merge functions. What is checked independently is the grouping that
    // goes into those merges.
    auto literalLists = [&](const QString& query, bool covered) {
        // searchGrouped() takes no date, so the parse uses the current day. The one year among the
        // queries, 1975, is a year on any day the test can run.
        const BrowseSearchQueryParts parts = BrowseSearchQueryParts::parse(query, QDate::currentDate());
        const auto predicate = LibraryRepository::librarySearchMatchPredicate(parts, QStringLiteral("t"));
        return database->dbWriter->read([&](Connection& db) {
            // Visible, not an imported copy of a listed track, and matching: the three conditions
            // a track must meet to be counted. The brackets keep the OR inside the first two from
            // reaching across the AND.
            const QString where = QStringLiteral("WHERE (") + LibraryRepository::browseVisibleTracksPredicate(QStringLiteral("t"))
                + QStringLiteral(") AND (") + LibraryRepository::importLineageDedupPredicate(QStringLiteral("t")) + QStringLiteral(") AND ")
                + predicate->sql;
            const QString headliner = LibraryBrowseAlbumGrouping::sqliteBrowseGroupingArtistExpr(QStringLiteral("t"));
            const QString counts = QStringLiteral(", COUNT(*) AS c, COALESCE(SUM(t.play_count), 0) AS play_sum, MAX(t.id) AS max_tid");
            // Names the columns as albumSummaryFromGroupedRow() expects them. The genre is a plain
            // NULL, so the expected albums have no representative genre.
            const QString albumColumns = counts + QStringLiteral(", MAX(t.year) AS album_year, MAX(NULLIF(TRIM(JSON_EXTRACT(t.canonical_tags,"
                                                                 " '$.compiled_by')), '')) AS rep_compiled_by, MAX(NULLIF(TRIM("
                                                                 "JSON_EXTRACT(t.canonical_tags, '$.album_artist')), '')) AS "
                                                                 "rep_album_artist, CAST(NULL AS TEXT) AS genre_concat,"
                                                                 " t.browse_album_release AS browse_release");
            // A track needs an artist entry to be counted, but the album join is a LEFT JOIN, so a
            // track without an album entry stays in the result with its own text as the title.
            const QString joins = QStringLiteral(" FROM tracks AS t INNER JOIN browse_artists AS ba ON t.browse_artist_id = ba.id"
                                                 " LEFT JOIN browse_albums AS bal ON t.browse_album_id = bal.id ");
            const QString artistSql = covered
                ? QStringLiteral("SELECT ba.name AS browse_headliner, ba.id AS browse_artist_pk") + counts + joins + where
                    + QStringLiteral(" GROUP BY ba.id ORDER BY c DESC, browse_headliner COLLATE NOCASE LIMIT 10")
                : QStringLiteral("SELECT ") + headliner + QStringLiteral(" AS browse_headliner") + counts + QStringLiteral(" FROM tracks AS t ")
                    + where + QStringLiteral(" GROUP BY browse_headliner ORDER BY c DESC, browse_headliner COLLATE NOCASE LIMIT 10");
            // With browse keys, tracks group by the id of their album entry, or else by artist id
            // and lowered title. The prefixes "bal:" and "raw:" keep an id from meeting a title
            // that consists of the same digits. The release splits both kinds further.
            const QString albumSql = covered
                ? QStringLiteral("SELECT CASE WHEN bal.id IS NOT NULL THEN bal.title ELSE TRIM(COALESCE(t.album, '')) END AS browse_album,"
                                 " ba.name AS browse_headliner")
                    + albumColumns + joins + where
                    + QStringLiteral(" GROUP BY CASE WHEN bal.id IS NOT NULL THEN 'bal:' || CAST(bal.id AS TEXT) ELSE 'raw:' ||"
                                     " LOWER(TRIM(COALESCE(t.album, ''))) || ':ba:' || CAST(ba.id AS TEXT) END,"
                                     " t.browse_album_release")
                    + QStringLiteral(" ORDER BY c DESC, browse_headliner COLLATE NOCASE, browse_album COLLATE NOCASE, browse_release LIMIT 10")
                : QStringLiteral("SELECT t.album AS browse_album, ") + headliner + QStringLiteral(" AS browse_headliner") + albumColumns
                    + QStringLiteral(" FROM tracks AS t ") + where
                    + QStringLiteral(" GROUP BY browse_headliner, browse_album, t.browse_album_release ORDER BY c DESC,"
                                     " browse_headliner COLLATE NOCASE,"
                                     " browse_album COLLATE NOCASE, browse_release LIMIT 10");
            QList<DatabaseValue> arguments;
            for (const QString& argument : predicate->arguments)
                arguments.append(DatabaseValue(argument));
            QList<ArtistSummary> artists;
            QList<AlbumSummary> albums;
            // Without browse keys the names come from the vote, so this branch returns before the
            // joins on the browse tables are used.
            if (!covered) {
                votedLists(db, where, arguments, artists, albums);
                SearchResults results;
                results.albums = LibraryRepository::mergeAppearanceAlbums(albums, parts, db, 10);
                results.artists = LibraryRepository::mergePerformerSearchArtists(artists, parts, db, 10);
                return results;
            }
            Statement artistRows = db.prepare(artistSql);
            artistRows.bindValues(arguments);
            while (artistRows.step()) {
                ArtistSummary artist;
                artist.artist = artistRows.text("browse_headliner");
                artist.trackCount = artistRows.columnInt64("c");
                artist.playCount = artistRows.columnInt64("play_sum");
                artist.maxTrackId = artistRows.columnInt64("max_tid");
                // The browse id exists just in the covered state, and it takes part in the
                // comparison with the fast result.
                if (covered)
                    artist.browseArtistId = artistRows.columnInt64("browse_artist_pk");
                artists.append(artist);
            }
            Statement albumRows = db.prepare(albumSql);
            albumRows.bindValues(arguments);
            while (albumRows.step())
                albums.append(LibraryRepository::albumSummaryFromGroupedRow(albumRows));
            SearchResults results;
            results.albums = LibraryRepository::mergeAppearanceAlbums(albums, parts, db, 10);
            results.artists = LibraryRepository::mergePerformerSearchArtists(artists, parts, db, 10);
            return results;
        });
    };
    // The five best tracks in the literal relevance order, then title without case, then id.
    auto literalTop = [&](const QString& query) {
        const BrowseSearchQueryParts parts = BrowseSearchQueryParts::parse(query, QDate::currentDate());
        const auto predicate = LibraryRepository::librarySearchMatchPredicate(parts, QStringLiteral("t"));
        QList<qint64> ids;
        // Nothing to search for means no best tracks, and the dereferences below would be invalid.
        if (!predicate)
            return ids;
        database->dbWriter->read([&](Connection& db) {
            Statement statement = db.prepare(
                QStringLiteral("SELECT t.id FROM tracks AS t WHERE (") + LibraryRepository::browseVisibleTracksPredicate(QStringLiteral("t"))
                + QStringLiteral(") AND (") + LibraryRepository::importLineageDedupPredicate(QStringLiteral("t")) + QStringLiteral(") AND ")
                + predicate->sql + QStringLiteral(" ORDER BY ") + LibraryRepository::trackSearchRelevanceOrderSQL(QStringLiteral("t"))
                + QStringLiteral(", t.title COLLATE NOCASE, t.id LIMIT 5"));
            QList<DatabaseValue> arguments;
            // The relevance placeholders are in the ORDER BY, behind those of the WHERE clause, so
            // their values have to follow the predicate's. Swapping the two lists would bind
            // without an error and rank by the wrong text.
            for (const QString& argument : predicate->arguments
                     + LibraryRepository::trackSearchRelevanceArguments(LibraryRepository::librarySearchRankText(parts, query)))
                arguments.append(DatabaseValue(argument));
            statement.bindValues(arguments);
            while (statement.step())
                ids.append(statement.columnInt64(0));
        });
        return ids;
    };
    // Compares the fast search with the literal lists and the literal top five for each query,
    // using whatever state the library is in when it is called. The two counters make sure that
    // the queries reach the cases of interest.
    auto check = [&](bool covered) {
        int appearances = 0;
        int performerRows = 0;
        for (const QString& query : queries) {
            const SearchResults fast = repository->searchGrouped(query);
            const SearchResults literal = literalLists(query, covered);
            EXPECT_EQ(fast.artists, literal.artists) << query.toStdString() << (covered ? " covered" : " not covered");
            EXPECT_EQ(fast.albums, literal.albums) << query.toStdString() << (covered ? " covered" : " not covered");
            // The top tracks are compared by id and in order, as ties in the title are settled by
            // the id.
            QList<qint64> top;
            for (const Track& track : fast.topTracks)
                top.append(track.id);
            EXPECT_EQ(top, literalTop(query)) << query.toStdString();
            // Adds 1 for each artist that is listed because of a performance on a track. A total
            // of 0 would mean that the merge of performers was not exercised at all.
            for (const ArtistSummary& artist : fast.artists)
                performerRows += artist.matchesAsTrackPerformer;
            appearances += int(fast.albums.size());
        }
        // The fixture reaches the merges.
        EXPECT_GT(performerRows, 0);
        EXPECT_GT(appearances, 0);
    };
    // Runs before any browse keys exist, which is the state that votedLists() describes.
    check(false);
    // Patched in place: renamed rows take their new names and a play keeps the old ones.
    bool covered = false;
    const auto patch = [&](const char* renamed) {
        // The searches above started the index's background build: counted from its end, so the
        // patch below meets a kept index and a build that ends late is not taken for one it caused.
        repository->waitForSearchIndexWarmForTesting();
        // Taken after the wait and compared at the end: an equal count means that the commit below
        // was patched into the index and did not cause a rebuild.
        const int builds = repository->searchIndexBuildsForTesting();
        // The rename and the added plays share one commit. Some ids are in both statements, such
        // as 81 in the first call and 42 in the second, so one row can change its name and its
        // plays at once.
        database->dbWriter->write([&](Connection& db) {
            db.execute(QString::fromLatin1(renamed));
            db.execute(QStringLiteral("UPDATE tracks SET play_count = play_count + 40 WHERE id IN (3, 17, 42, 81)"));
        });
        // Reads the variable at the time of the call, so it follows the switch to the covered
        // state further down.
        check(covered);
        EXPECT_EQ(repository->searchIndexBuildsForTesting(), builds) << renamed;
    };
    // ABBA already has an "Album 3", so the rename brings the same title under another performer,
    // and the groups must stay apart.
    patch("UPDATE tracks SET artist = 'Prince', album = 'Album 3' WHERE id IN (2, 9, 41, 81)");
    database->dbWriter->write([](Connection& db) {
        LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
        LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
    });
    // A new repository drops the index and the coverage answer of the uncovered state.
    repository = std::make_unique<LibraryRepository>(database);
    // Makes sure that the covered path is really the one under test. If a visible track were left
    // without keys, the next checks would compare the wrong state.
    ASSERT_TRUE(database->dbWriter->read([](Connection& db) { return LibraryRepository::computeBrowseForeignKeysCoverVisibleTracks(db); }));
    check(true);
    covered = true;
    // A padded name in lower case: the patched rows have to be trimmed and folded just as they
    // would be in a full build.
    patch("UPDATE tracks SET artist = ' queen ' WHERE id IN (5, 42, 160)");
}

// A result counts as empty only when none of its parts holds anything, so one album or a lone best
// result is enough to make it non-empty.
TEST(SearchResults, EmptinessAndEquality)
{
    EXPECT_TRUE(SearchResults::empty().isEmpty());
    SearchResults albumOnly;
    albumOnly.albums.append(AlbumSummary());
    EXPECT_FALSE(albumOnly.isEmpty());
    SearchResults best;
    best.bestResult = Track();
    EXPECT_FALSE(best.isEmpty());
    SearchResults played = best;
    // Two results with the same best track but a different play count must differ, or a view that
    // compares results would miss the change.
    played.bestResult->playCount = 3;
    EXPECT_NE(best, played);
}

} // namespace
} // namespace kavro
