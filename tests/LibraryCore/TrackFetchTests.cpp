// Tracks by id and favourites, and the top-rated list, on the real migrated schema.
#include "LibraryCore/BrowseSchemaFixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryError.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "Support/QtPrinting.h"

namespace kavro {
namespace {

// Runs each test against its own in-memory database, since GoogleTest builds a new fixture object
// for every test. Setup creates one visible and one hidden folder; most rows then go in by plain
// SQL, past the repository, so that what its reads return is checked against data it did not write
// itself. Those reads share the database object the rows went into, and results are mostly
// compared as id lists, where order and repeats count.
class TrackFetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        music = test::insertLibraryFolder(pool(), QStringLiteral("/music"), true);
        hidden = test::insertLibraryFolder(pool(), QStringLiteral("/hidden"), false);
    }
    DatabasePool& pool() { return *database->dbWriter; }

    // A track with a chosen id; rating 0 means none.
    void add(qint64 id, const QString& title = QStringLiteral("t"), int rating = 0, bool isHidden = false)
    {
        pool().write([&](Connection& db) {
            // The path is built from the id, so tracks with different ids never clash on it.
            // Artist, album and duration are the same for every row, which leaves title, rating
            // and id to decide an order.
            db.run(QStringLiteral("INSERT INTO tracks (id, path, title, artist, album, duration_seconds, rating, library_folder_id)"
                                  " VALUES (?, ?, ?, 'a', 'b', 1, ?, ?)"),
                   id, QStringLiteral("%1/%2.mp3").arg(isHidden ? u"/hidden" : u"/music").arg(id), title,
                   rating > 0 ? DatabaseValue(rating) : DatabaseValue(), isHidden ? hidden : music);
        });
    }

    // Keeps the order and any repeats, so comparing two results also checks sorting and
    // duplicates.
    static QList<qint64> ids(const QList<Track>& tracks)
    {
        QList<qint64> result;
        for (const Track& track : tracks)
            result.append(track.id);
        return result;
    }

    // Must stay declared before the repository: members are initialised in declaration order, and
    // the repository's initialiser reads this pointer.
    std::shared_ptr<LibraryDatabase> database = LibraryDatabase::openInMemoryForDiagnostics();
    LibraryRepository repository{database};
    qint64 music = 0, hidden = 0;
};

TEST_F(TrackFetch, FavouritesAreTheLastLimitIdsInListOrder)
{
    for (qint64 id : {2, 5, 7, 9})
        add(id);
    // Ids 2, 5, 7 and 9 have rows and 404 has none. In the first case limit 2 cuts 5, 9, 2, 7 down
    // to its tail 2, 7; in the second the limit exceeds the list, and the result keeps the given
    // order instead of turning into 2, 5, 7, 9.
    const struct {
        QList<qint64> order;
        qint64 limit;
        QList<qint64> expected;
    } cases[] = {
        {{5, 9, 2, 7}, 2, {2, 7}},
        {{5, 9, 2, 7}, 21, {5, 9, 2, 7}},
        {{5, 404, 7}, 3, {5, 7}},   // a deleted track is skipped, not padded from earlier ids
        {{7, 9, 7}, 3, {7, 9, 7}},  // a repeated id comes back twice
        {{}, 21, {}},
        {{5, 9}, 0, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ids(repository.favouriteTracks(c.order, c.limit)), c.expected) << "ids " << c.order.size() << ", limit " << c.limit;
}

// The in-memory pool reads on its one connection, so one hook sees every statement.
int countIdChunks(unsigned type, void* context, void* statement, void*)
{
    // The event type is tested first because it decides what the statement pointer refers to.
    // sqlite3_sql gives the text with its placeholders, so the prefix matches whatever ids are
    // bound.
    if (type == SQLITE_TRACE_STMT
        && QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))).startsWith(u"SELECT * FROM tracks WHERE id IN ("))
        ++*static_cast<int*>(context);
    return 0;
}

TEST_F(TrackFetch, AThousandIdsAreReadInThreeChunksAndMissingOnesAreLeftOut)
{
    QSet<qint64> asked;
    pool().write([&](Connection& db) {
        // Ids 100, 200 and so on up to 1000 get no row, which leaves 990 of the thousand.
        for (qint64 id = 1; id <= 1000; ++id)
            if (id % 100 != 0) // ten ids without a row
                db.run(QStringLiteral("INSERT INTO tracks (id, path, title, artist, album, duration_seconds) VALUES (?, ?, 't', 'a', 'b', 1)"),
                       id, QStringLiteral("/music/%1.mp3").arg(id));
    });
    for (qint64 id = 1; id <= 1000; ++id)
        asked.insert(id);

    int chunks = 0;
    pool().writeWithoutTransaction([&](Connection& db) { sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, countIdChunks, &chunks); });
    const QHash<qint64, Track> found = repository.fetchTracks(asked);
    // The hook holds a pointer to the local counter while the connection lives on in the fixture,
    // so it has to be removed before this test body ends.
    pool().writeWithoutTransaction([&](Connection& db) { sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr); });

    EXPECT_EQ(chunks, 3); // 400 + 400 + 200
    EXPECT_EQ(found.size(), 990);
    EXPECT_FALSE(found.contains(100));
    // QHash::value gives a default Track for a missing key, so the path comparison also fails if
    // 999 was not found.
    EXPECT_EQ(found.value(999).path, QStringLiteral("/music/999.mp3"));

    chunks = 0;
    EXPECT_TRUE(repository.fetchTracks({}).isEmpty());
    EXPECT_EQ(chunks, 0);
}

TEST_F(TrackFetch, OneTrackByIdOrTrackNotFound)
{
    add(3, QStringLiteral("Three"));
    EXPECT_EQ(repository.fetchTrack(3).title, QStringLiteral("Three"));
    // Catching by hand lets the test look at the error's kind. An exception of another type is not
    // caught here and fails the test through GoogleTest.
    try {
        repository.fetchTrack(4);
        FAIL() << "a missing row must throw";
    } catch (const LibraryRepositoryError& error) {
        EXPECT_EQ(error.kind(), LibraryRepositoryError::Kind::trackNotFound);
    }
}

TEST_F(TrackFetch, TopRatedIsBestFirstThenTitleThenIdOverVisibleRatedTracks)
{
    // The title that sorts last among the fours has the lowest id, so plain id order cannot pass
    // by accident.
    add(1, QStringLiteral("beta"), 4);
    add(2, QStringLiteral("Alpha"), 4);
    add(3, QStringLiteral("alpha"), 4);
    add(4, QStringLiteral("Zed"), 5);
    add(5, QStringLiteral("Unrated"));
    // Carries the top rating, so it would appear near the front if folder visibility were ignored.
    add(6, QStringLiteral("Hidden"), 5, true);
    add(7, QStringLiteral("Low"), 1);

    // Zed leads with 5. Among the fours, Alpha and alpha tie once case is ignored, so id puts 2
    // before 3, and beta follows. Low closes the list with 1.
    EXPECT_EQ(ids(repository.topRatedTracks(21)), (QList<qint64>{4, 2, 3, 1, 7}));
    EXPECT_EQ(ids(repository.topRatedTracks(2)), (QList<qint64>{4, 2}));
}

TEST_F(TrackFetch, ABareSeededTrackGetsItsAlbumHeadlinerAndADuplicatePathWritesNothing)
{
    LibraryRepository::BareTrackSeed seed;
    seed.path = u"/music/seed.mp3"_qs;
    seed.title = u"Seeded"_qs;
    seed.artist = u"Band"_qs;
    seed.album = u"Record"_qs;
    seed.durationSeconds = 12;
    seed.playCount = 2;
    seed.rating = 4;
    seed.libraryFolderId = music;
    const qint64 id = repository.seedBareTrackForDiagnostics(seed);
    const Track track = repository.fetchTrack(id);
    EXPECT_EQ(track.playCount, 2);
    EXPECT_EQ(track.rating, 4);
    // Gives the text "NULL" both for a null column and for no row, because the preset value is
    // kept in either case.
    const auto column = [&](const char* sql) {
        return pool().read([&](Connection& db) {
            QString text = u"NULL"_qs;
            db.fetchAll(QString::fromLatin1(sql), id, [&](const Statement& row) { text = row.optionalText(0).value_or(text); });
            return text;
        });
    };
    EXPECT_EQ(column("SELECT browse_album_display_artist FROM tracks WHERE id = ?"), u"Band"_qs);
    // Seeding fills in the album's display artist but leaves the artist key null.
    EXPECT_EQ(column("SELECT COALESCE(browse_artist_id, 'NULL') FROM tracks WHERE id = ?"), u"NULL"_qs);

    // Only the title changes; the path stays the same, so the second seed collides with the first
    // row.
    seed.title = u"Again"_qs;
    EXPECT_ANY_THROW(repository.seedBareTrackForDiagnostics(seed));
    EXPECT_EQ(pool().read([](Connection& db) { return *db.fetchOneInt64(u"SELECT COUNT(*) FROM tracks"_qs); }), 1);
}

} // namespace
} // namespace kavro

namespace kavro {
namespace {

// Titles that start with an accented or another Latin letter sort among their letters, in the
// Songs order SQL gives and in the order a row patched in memory moves to alike.
TEST_F(TrackFetch, TitlesSortByTheLocalesCollationInSqlAndInMemory)
{
    const QStringList titles{u"Zebra"_qs, u"Útfall"_qs, u"Été indien"_qs, u"Åskväder"_qs, u"Café"_qs,
                             u"apple"_qs, u"Echo"_qs, u"Cab"_qs, u"Ursa"_qs, u"Ask"_qs};
    for (qsizetype i = 0; i < titles.size(); ++i)
        add(i + 1, titles.at(i));
    const QList<Track> page = repository.tracksPage(0, 100, SongsSortKey::title, true).tracks;
    QStringList shown;
    for (const Track& track : page)
        shown.append(track.title);
    // Comparing UTF-8 bytes would put Åskväder, Été indien and Útfall after Zebra, and apple too.
    // Here Útfall follows Ursa because r comes before t, with the accent on the U not counting
    // first.
    EXPECT_EQ(shown, (QStringList{u"apple"_qs, u"Ask"_qs, u"Åskväder"_qs, u"Cab"_qs, u"Café"_qs, u"Echo"_qs,
                                  u"Été indien"_qs, u"Ursa"_qs, u"Útfall"_qs, u"Zebra"_qs}));

    QList<Track> sorted = page;
    // A stable sort leaves ties as it finds them. Starting from the reverse means a comparison
    // that wrongly reports ties shows up as a wrong order.
    std::reverse(sorted.begin(), sorted.end());
    const QList<SongsSortTerm> ordering = songsSortOrdering(SongsSortKey::title, true);
    std::stable_sort(sorted.begin(), sorted.end(), [&](const Track& a, const Track& b) { return compareSongs(a, b, ordering) < 0; });
    EXPECT_EQ(ids(sorted), ids(page)) << "memory and SQL order alike";
}

} // namespace
} // namespace kavro
