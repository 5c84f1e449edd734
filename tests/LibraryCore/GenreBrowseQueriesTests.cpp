// Genre and composer tiles, the tracks and albums behind them, and the shuffle draws, on the real
// schema in both SQL forms (browse keys complete or not).
#include "LibraryCore/BrowseSchemaFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sqlite3.h>

#include "LibraryCore/Browse/GenreVocabulary.h"
#include "LibraryCore/Browse/PreferredGenreStore.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Metadata/MetadataFieldSuggestionKind.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "Support/QtPrinting.h"

namespace kavro {
namespace {

using Form = LibraryRepository::BrowseQueryForm;

// One track's tags in the order the tests write them positionally. An empty optional is stored as
// NULL, which differs from a blank string such as "   "; the tile tests need both.
struct TagRow {
    QString artist;
    QString album;
    std::optional<QString> genre;
    qint64 folder = 0;
    std::optional<QString> composer;
    // Id of the track this one is an imported copy of. Whole-library tiles and draws leave the
    // copy out while its origin is listed; a genre's page and a single folder still show it.
    std::optional<qint64> origin;
};

// Shared base for the genre tests: an in-memory library whose rows go in through the pool, while
// the results are read through the repository. Because these writes bypass the repository, its
// cached view of browse-key coverage has to be dropped by hand, which finalize() and useForm() do.
class GenreLibrary : public ::testing::Test {
protected:
    // The standard store is global and points into this fixture, so TearDown must clear it before
    // the member is destroyed. Preferred spellings saved by one test therefore never reach the
    // next.
    void SetUp() override { SettingsStore::setStandard(&settings); }
    void TearDown() override { SettingsStore::setStandard(nullptr); }

    DatabasePool& pool() { return *database->dbWriter; }

    // Folders and tracks draw on the same counter, so paths stay unique across both.
    qint64 addFolder(bool visible)
    {
        return test::insertLibraryFolder(pool(), QStringLiteral("/f%1").arg(++nextPath), visible);
    }

    // Returns the new row's id. Tests count on ids rising with insertion order: they use rock + 1
    // for the row added right after rock, and the last row added as a tile's largest id.
    qint64 add(const TagRow& row)
    {
        return pool().write([&](Connection& db) {
            TrackRecord record;
            record.path = QStringLiteral("/f/%1.mp3").arg(++nextPath);
            record.title = QStringLiteral("Song %1").arg(nextPath);
            record.artist = row.artist;
            record.album = row.album;
            record.genre = row.genre;
            record.composer = row.composer;
            record.libraryFolderId = row.folder;
            record.originTrackId = row.origin;
            record.insert(db);
            return *record.id;
        });
    }

    // The display-artist refresh and key materialisation the indexer runs: the joined form.
    void finalize()
    {
        pool().write([](Connection& db) {
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
        // The repository remembers whether every browse key is filled in. Without this call it
        // could go on answering in the form it chose before the keys were written.
        repository.invalidateBrowseForeignKeyCoverageCache();
    }

    // Puts the library into one of the two SQL forms. It finalises first in both cases, so a key
    // cleared by an earlier grouped round is filled in again and the forms can be tried in any
    // order.
    void useForm(Form form, qint64 anyVisibleTrack)
    {
        finalize();
        // A single missing album key is enough to make coverage incomplete and push the whole
        // repository to the grouped form. The track has to be in a visible folder.
        if (form == Form::grouped) {
            pool().write([&](Connection& db) { db.run(QStringLiteral("UPDATE tracks SET browse_album_id = NULL WHERE id = ?"), anyVisibleTrack); });
            repository.invalidateBrowseForeignKeyCoverageCache();
        }
    }

    // Saves a preference into the fixture's settings, and the repository picks it up on its next
    // query without being rebuilt. The ASSERT leaves only this helper when it fails; the calling
    // test runs on.
    void preferSpelling(const QString& spelling)
    {
        PreferredGenreStore store = PreferredGenreStore::load();
        ASSERT_TRUE(store.registerPreferredSpelling(spelling, spelling, GenreVocabulary::shared()));
        store.save();
    }

    // Counts the random draws the repository runs (the in-memory pool has one connection).
    int countDraws(const std::function<void()>& body)
    {
        int draws = 0;
        // SQLite takes a plain function pointer, so the lambda captures nothing and reaches the
        // counter through the context argument. It fires as a statement starts to run, hence one
        // count per execution.
        const auto count = [](unsigned, void* context, void* statement, void*) -> int {
            if (QByteArray(sqlite3_sql(static_cast<sqlite3_stmt*>(statement))).contains("ORDER BY RANDOM()"))
                ++*static_cast<int*>(context);
            return 0;
        };
        pool().writeWithoutTransaction([&](Connection& db) { sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, count, &draws); });
        body();
        // The hook holds the address of a local, so it has to be removed before this function
        // returns.
        pool().writeWithoutTransaction([&](Connection& db) { sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr); });
        return draws;
    }

    // The query plan of each statement over tracks that the body runs, one line per statement.
    QStringList trackPlans(const std::function<void()>& body)
    {
        // The texts are collected while the body runs and explained only afterwards, so the plans
        // belong to the statements the repository really issued and not to copies kept in the
        // test.
        QStringList statements;
        const auto collect = [](unsigned, void* context, void* statement, void*) -> int {
            const QString sql = QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
            if (sql.contains(QStringLiteral("FROM tracks")))
                static_cast<QStringList*>(context)->append(sql);
            return 0;
        };
        pool().writeWithoutTransaction([&](Connection& db) { sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, collect, &statements); });
        body();
        // Unhooked before any plan is asked for: the EXPLAIN texts contain "FROM tracks" too and
        // would be appended to the list the loop below is walking.
        pool().writeWithoutTransaction([&](Connection& db) { sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr); });
        QStringList plans;
        for (const QString& sql : std::as_const(statements))
            plans.append(pool().read([&](Connection& db) {
                // Prepared by hand: its parameters stay unbound, which the plan does not need.
                sqlite3_stmt* explain = nullptr;
                QStringList steps;
                // Column 3 of EXPLAIN QUERY PLAN is the readable step, such as "SEARCH tracks
                // USING INDEX ...". If preparing fails, the pointer stays null, finalising it does
                // nothing, and the plan comes back empty, which fails the callers' checks.
                if (sqlite3_prepare_v2(db.handle(), (QStringLiteral("EXPLAIN QUERY PLAN ") + sql).toUtf8().constData(), -1, &explain,
                                       nullptr)
                    == SQLITE_OK)
                    while (sqlite3_step(explain) == SQLITE_ROW)
                        steps.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(explain, 3))));
                sqlite3_finalize(explain);
                return steps.join(QStringLiteral("; "));
            }));
        return plans;
    }

    // Declaration order matters here: the repository is built from the database, so the database
    // must come before it.
    InMemorySettingsStore settings;
    std::shared_ptr<LibraryDatabase> database = LibraryDatabase::openInMemoryForDiagnostics();
    LibraryRepository repository{database};
    int nextPath = 0;
};

// Flattens each tile to "name|track count|largest track id", for example "Soul|1|14", so that a
// whole list can be compared at once and a mismatch prints readably.
QStringList tiles(const QList<BrowseTagSummary>& summaries)
{
    QStringList lines;
    for (const BrowseTagSummary& s : summaries)
        lines.append(QStringLiteral("%1|%2|%3").arg(s.name).arg(s.trackCount).arg(s.maxTrackId));
    return lines;
}

// Random draws come back in no fixed order, so tests compare ascending ids. The expected list must
// be ascending as well.
QList<qint64> sortedIds(const QList<Track>& tracks)
{
    QList<qint64> ids;
    for (const Track& track : tracks)
        ids.append(track.id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

bool hasRepeats(const QList<Track>& tracks)
{
    const QList<qint64> ids = sortedIds(tracks);
    // Once sorted, equal ids are neighbours, so one pass over adjacent pairs finds a track drawn
    // twice.
    return std::adjacent_find(ids.cbegin(), ids.cend()) != ids.cend();
}

// Two folders and a hidden one: genre spellings, blanks, a real "unknown", and an imported copy.
class GenreTiles : public GenreLibrary {
protected:
    void SetUp() override
    {
        GenreLibrary::SetUp();
        music = addFolder(true);
        other = addFolder(true);
        hidden = addFolder(false);
        // Three spellings of one name, apart by case and by a trailing space. They have
        // consecutive ids, and their single tile reads "Rock|3|" followed by rock + 2.
        rock = add({QStringLiteral("Band"), QStringLiteral("Loud"), QStringLiteral("Rock"), music});
        add({QStringLiteral("Band"), QStringLiteral("Loud"), QStringLiteral("rock"), music});
        add({QStringLiteral("Band"), QStringLiteral("Loud"), QStringLiteral("Rock "), music});
        // Two tracks with a hyphen and one with a space. These stay two tiles until a preferred
        // spelling is registered, which joins them into one of three tracks.
        hipHop = {add({QStringLiteral("MC A"), QStringLiteral("Beats"), QStringLiteral("Hip-Hop"), music}),
                  add({QStringLiteral("MC A"), QStringLiteral("Beats"), QStringLiteral("Hip-Hop"), music}),
                  add({QStringLiteral("MC B"), QStringLiteral("Rhymes"), QStringLiteral("Hip Hop"), music})};
        // A track really tagged "unknown" would clash with the usual name of the no-genre bucket,
        // so wherever it is listed the bucket is called "Untagged" instead.
        realUnknown = add({QStringLiteral("Band"), QStringLiteral("Odd"), QStringLiteral("unknown"), music});
        // A lone tab counts as a genre with its own tile, while the three spaces in the next rows
        // count as no genre.
        tab = add({QStringLiteral("Band"), QStringLiteral("Odd"), QStringLiteral("\t"), music});
        // The third one sits in the other folder, so the bucket holds three tracks for the whole
        // library but only one when that folder is asked for.
        missing = {add({QStringLiteral("Quiet"), QStringLiteral("Blank"), QStringLiteral("   "), music}),
                   add({QStringLiteral("Quiet"), QStringLiteral("Blank"), std::nullopt, music}),
                   add({QStringLiteral("Quiet"), QStringLiteral("Other"), std::nullopt, other})};
        // Neither hidden row may show up anywhere: Jazz must give no tile, and the untagged one
        // must not raise the bucket's count from 3 to 4.
        add({QStringLiteral("Hidden"), QStringLiteral("Jazz"), QStringLiteral("Jazz"), hidden});
        add({QStringLiteral("Hidden"), QStringLiteral("None"), std::nullopt, hidden});
        soul = add({QStringLiteral("Singer"), QStringLiteral("Soul"), QStringLiteral("Soul"), other});
        // An imported copy of the first Rock track. The library's Rock tile stays at 3 because the
        // origin is listed, while the other folder alone shows "Rock|1|" with the copy's id.
        copy = add({QStringLiteral("Band"), QStringLiteral("Loud"), QStringLiteral("Rock"), other, std::nullopt, rock});
    }

    qint64 music = 0, other = 0, hidden = 0, rock = 0, realUnknown = 0, tab = 0, soul = 0, copy = 0;
    QList<qint64> hipHop, missing;
};

TEST_F(GenreTiles, TilesMergePreferredSpellingsAndEndWithTheNoGenreBucket)
{
    // Checks the bucket's place at the end separately, because the sort that follows discards the
    // order. The expected list is taken by value so it can be sorted here.
    const auto expectTiles = [&](std::optional<qint64> folder, QStringList expected, const QString& last) {
        const QStringList listed = tiles(repository.genres(folder));
        ASSERT_FALSE(listed.isEmpty());
        EXPECT_EQ(listed.last(), last);
        // Texts equal ignoring case are ordered by SQLite among themselves: compare the rest as sets.
        QStringList sorted = listed;
        std::sort(sorted.begin(), sorted.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sorted, expected);
    };
    // One id despite the plural name: the largest in the family, which the merged tile reports.
    // "Hip-Hop|2" and "Hip Hop|1" become "Hip-Hop|3" with this id.
    const QString hipHopIds = QString::number(hipHop[2]);
    // Without preference the two spellings are two tiles, the spellings of one name one; a real
    // "unknown" renames the bucket.
    const QString untagged = QStringLiteral("Untagged|3|%1").arg(missing[2]);
    expectTiles(std::nullopt,
                {QStringLiteral("\t|1|%1").arg(tab), QStringLiteral("Hip Hop|1|%1").arg(hipHop[2]),
                 QStringLiteral("Hip-Hop|2|%1").arg(hipHop[1]), QStringLiteral("Rock|3|%1").arg(rock + 2),
                 QStringLiteral("Soul|1|%1").arg(soul), QStringLiteral("unknown|1|%1").arg(realUnknown), untagged},
                untagged);

    preferSpelling(QStringLiteral("Hip-Hop"));
    expectTiles(std::nullopt,
                {QStringLiteral("\t|1|%1").arg(tab), QStringLiteral("Hip-Hop|3|%1").arg(hipHopIds),
                 QStringLiteral("Rock|3|%1").arg(rock + 2), QStringLiteral("Soul|1|%1").arg(soul),
                 QStringLiteral("unknown|1|%1").arg(realUnknown), untagged},
                untagged);
    // The merged list is in the user's order, the bucket after it.
    const QStringList names = [&] {
        QStringList n;
        for (const BrowseTagSummary& s : repository.genres())
            n.append(s.name.toLower());
        return n;
    }();
    // The first name and the final bucket are left out of the comparison. With the tab tile in
    // front, that checks hip-hop, rock, soul and unknown. Names were lowered first, since the
    // user's order ignores case.
    EXPECT_TRUE(std::is_sorted(names.cbegin() + 1, names.cend() - 1)) << names.join(u',').toStdString();

    // One folder: its own tracks (the imported copy too), and its own names decide the bucket's.
    const QString unknown = QStringLiteral("Unknown|1|%1").arg(missing[2]);
    // No track in this folder is tagged "unknown", so its bucket goes back to the name "Unknown",
    // although the library as a whole says "Untagged".
    expectTiles(other, {QStringLiteral("Rock|1|%1").arg(copy), QStringLiteral("Soul|1|%1").arg(soul), unknown}, unknown);

    // Every track tagged: no bucket.
    const qint64 tagged = addFolder(true);
    const qint64 jazz = add({QStringLiteral("Trio"), QStringLiteral("Live"), QStringLiteral("Jazz"), tagged});
    EXPECT_EQ(tiles(repository.genres(tagged)), QStringList{QStringLiteral("Jazz|1|%1").arg(jazz)});
}

TEST_F(GenreTiles, TracksBehindATileOrAComposer)
{
    preferSpelling(QStringLiteral("Hip-Hop"));
    // Both rows are also tagged Rock, so they join the Rock page below. Their composers differ
    // only in case and must share one page and one tile.
    const qint64 byCase = add({QStringLiteral("Z"), QStringLiteral("Z"), QStringLiteral("Rock"), music, QStringLiteral("bach")});
    const qint64 composer = add({QStringLiteral("Z"), QStringLiteral("Z"), QStringLiteral("Rock"), music, QStringLiteral("Bach")});
    // Tile names are looked up ignoring case, except that "unknown" with a small letter is the
    // real genre while "Unknown" and "Untagged" both open the bucket.
    const struct {
        QString tile;
        QList<qint64> expected;
    } cases[] = {
        {QStringLiteral("Hip-Hop"), hipHop},        // every spelling of the family
        {QStringLiteral("hip hop"), hipHop},        // the preferred spelling by normalised key
        {QStringLiteral("HipHop Rap"), {}},        // no preferred spelling: itself only
        {QStringLiteral("Untagged"), missing},     // blanks of every visible folder, hidden ones left out
        {QStringLiteral("Unknown"), missing},
        {QStringLiteral("unknown"), {realUnknown}},
        {QStringLiteral("\t"), {tab}},
        {QStringLiteral("Rock"), {rock, rock + 1, rock + 2, byCase, composer, copy}}, // the copy too: visibility only
        {QStringLiteral("ROCK"), {rock, rock + 1, rock + 2, byCase, composer, copy}},
        {QStringLiteral("Polka"), {}},
    };
    for (const auto& c : cases) {
        QList<qint64> expected = c.expected;
        // The lists above are written by meaning and not by id; the copy, for instance, comes last
        // in the Rock list but was inserted before the two composer rows.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(sortedIds(repository.tracksForGenre(c.tile)), expected) << c.tile.toStdString();
    }

    // The filter behind a tile: one spelling compares with "=", a family with an IN list.
    EXPECT_EQ(LibraryRepository::genreSQLFilter(QStringLiteral("Rock"), QStringLiteral("t")),
              (LibraryRepository::GenreSQLFilter{QStringLiteral("t.genre = ?"), {QStringLiteral("Rock")}}));
    // Called without an alias, so the column has no "t." prefix. The family covers more spellings
    // than the two stored here, and there must be one placeholder for each of the five bound
    // arguments.
    const LibraryRepository::GenreSQLFilter family = LibraryRepository::genreSQLFilter(QStringLiteral("Hip-Hop"));
    EXPECT_EQ(family.clause, QStringLiteral("genre IN (?, ?, ?, ?, ?)"));
    EXPECT_EQ(family.arguments, (QStringList{QStringLiteral("Hip Hop"), QStringLiteral("Hip Hop/Rap"), QStringLiteral("Hip-Hop"),
                                             QStringLiteral("Hip-Hop/Rap"), QStringLiteral("HipHop")}));
    EXPECT_EQ(sortedIds(repository.tracksForComposer(QStringLiteral("Bach"))), (QList<qint64>{byCase, composer}));
    // No values means no tracks; it must not turn into a query without a filter.
    EXPECT_TRUE(repository.tracksForTagColumn(u"genre", {}).isEmpty());
    // A column name cannot be bound as a parameter and becomes part of the SQL text, so a string
    // that is an expression and not a column must throw.
    EXPECT_ANY_THROW(repository.tracksForTagColumn(u"genre = genre OR 1", {QStringLiteral("x")}));
    // Spellings differing in case are one composer.
    EXPECT_EQ(tiles(repository.composers()), QStringList{QStringLiteral("Bach|2|%1").arg(composer)});

    // Artist, album, disc, track, title order.
    const QList<Track> hip = repository.tracksForGenre(QStringLiteral("Hip-Hop"));
    ASSERT_EQ(hip.size(), 3);
    // The two MC A tracks sort before it, so the artist order puts MC B third.
    EXPECT_EQ(hip[2].artist, QStringLiteral("MC B"));
}

// A tag's page looks its tracks up by the tag, whatever the library's size: a scan of every track
// took a third of a second at a million for a composer's few dozen.
// One composer or genre typed in capitals, with a no-break space or in full width is one tile
// whose page holds every spelling's tracks; an accent keeps a name apart, as artists' do.
TEST_F(GenreLibrary, OneTilePerNameWhateverItsSpelling)
{
    const qint64 folder = addFolder(true);
    const QString bach = QStringLiteral("Johann Sebastian Bach");
    QList<qint64> bachs, hipHops;
    // Six rows with five spellings: plain, capitals, a no-break space, a full-width J and a double
    // space. The plain one appears twice, so it is the most common and names the tile.
    for (const QString& spelling : {bach, QStringLiteral("JOHANN SEBASTIAN BACH"), QStringLiteral("Johann\u00a0Sebastian Bach"),
                                    QStringLiteral("\uff2aohann Sebastian Bach"), QStringLiteral("Johann  Sebastian Bach"), bach})
        bachs.append(add({QStringLiteral("A"), QStringLiteral("Cantatas"), QStringLiteral("Baroque"), folder, spelling}));
    // The accent makes this a different composer. Being the last Baroque row added, it also
    // supplies the Baroque tile's largest id: six rows plus this one give 7.
    const qint64 johann = add({QStringLiteral("A"), QStringLiteral("Cantatas"), QStringLiteral("Baroque"), folder, QStringLiteral("J\u00f3hann Sebastian Bach")});
    // Four spellings over five rows, with "Hip-Hop" twice so that it wins the tile's name.
    for (const QString& spelling : {QStringLiteral("Hip-Hop"), QStringLiteral("HIP-HOP"), QStringLiteral("hip-hop"), QStringLiteral("\uff28ip-Hop"),
                                    QStringLiteral("Hip-Hop")})
        hipHops.append(add({QStringLiteral("MC"), QStringLiteral("Beats"), spelling, folder}));
    std::sort(bachs.begin(), bachs.end());
    std::sort(hipHops.begin(), hipHops.end());

    // The spelling most tracks carry names the tile.
    EXPECT_EQ(tiles(repository.composers()),
              (QStringList{QStringLiteral("%1|6|%2").arg(bach).arg(bachs.last()), QStringLiteral("J\u00f3hann Sebastian Bach|1|%1").arg(johann)}));
    QStringList genres = tiles(repository.genres());
    EXPECT_EQ(genres, (QStringList{QStringLiteral("Baroque|7|%1").arg(johann), QStringLiteral("Hip-Hop|5|%1").arg(hipHops.last())}));

    // Any spelling opens the same tracks; the accented name only its own.
    for (const QString& spelling : {bach, QStringLiteral("JOHANN SEBASTIAN BACH"), QStringLiteral("\uff2aohann Sebastian Bach")})
        EXPECT_EQ(sortedIds(repository.tracksForComposer(spelling)), bachs) << spelling.toStdString();
    EXPECT_EQ(sortedIds(repository.tracksForComposer(QStringLiteral("J\u00f3hann Sebastian Bach"))), QList<qint64>{johann});
    for (const QString& spelling : {QStringLiteral("Hip-Hop"), QStringLiteral("hip-hop")})
        EXPECT_EQ(sortedIds(repository.tracksForGenre(spelling)), hipHops) << spelling.toStdString();
    // No preferred spelling is registered in this test, so the form with a space is not joined to
    // the hyphenated one, and no row carries it.
    EXPECT_TRUE(repository.tracksForGenre(QStringLiteral("Hip Hop")).isEmpty()); // another spelling of the word, not of the name

    for (Form form : {Form::joined, Form::grouped}) {
        SCOPED_TRACE(form == Form::joined ? "joined" : "grouped");
        // The track that loses its key belongs to another album than the one queried below:
        // coverage is judged for the library, not for each album.
        useForm(form, bachs.first());
        const QList<AlbumSummary> albums = repository.albumsForGenre(QStringLiteral("HIP-HOP"));
        ASSERT_EQ(albums.size(), 1);
        EXPECT_EQ(albums[0].trackCount, 5);
    }
    // The limit of 10 is above the five matching tracks, so the draw has to return all of them and
    // the result is predictable. A set is used because the order is random.
    QSet<qint64> drawn;
    for (const Track& track : repository.randomTracksForGenre(QStringLiteral("hip-hop"), 10, {}))
        drawn.insert(track.id);
    EXPECT_EQ(drawn, QSet<qint64>(hipHops.cbegin(), hipHops.cend()));

    // The tag editor suggests each name once, by the spelling its tile shows.
    EXPECT_EQ(repository.metadataFieldSuggestions(MetadataFieldSuggestionKind::composer, QStringLiteral("j"), 10),
              (QStringList{bach, QStringLiteral("J\u00f3hann Sebastian Bach")}));
    // Four stored spellings match the typed text, yet a single suggestion comes back.
    EXPECT_EQ(repository.metadataFieldSuggestions(MetadataFieldSuggestionKind::genre, QStringLiteral("HIP"), 10), QStringList{QStringLiteral("Hip-Hop")});
}

// Guards the speed of the tag pages by looking at query plans instead of timing them. No track in
// this fixture has a composer, which does not matter: the plan depends on the statement and not on
// whether rows match.
TEST_F(GenreTiles, TagPagesLookTheirTracksUpByTheTag)
{
    preferSpelling(QStringLiteral("Hip-Hop"));
    const struct {
        const char* page;
        std::function<void()> read;
        QString index;
    } cases[] = {
        {"composer", [&] { repository.tracksForComposer(QStringLiteral("Bach")); }, QStringLiteral("tracks_composer_idx")},
        {"genre", [&] { repository.tracksForGenre(QStringLiteral("Soul")); }, QStringLiteral("tracks_genre_idx")},
        {"genre family", [&] { repository.tracksForGenre(QStringLiteral("Hip-Hop")); }, QStringLiteral("tracks_genre_idx")},
    };
    // The tag's spellings are read from the index one seek each, then its tracks.
    for (const auto& c : cases) {
        const QStringList plans = trackPlans(c.read);
        // At least two statements are expected, one or more reading the spellings and a last one
        // reading the tracks. Checking first also keeps last() from being called on an empty list.
        ASSERT_GE(plans.size(), 2) << c.page << ": " << plans.join(u'\n').toStdString();
        EXPECT_TRUE(plans.last().contains(QStringLiteral("SEARCH tracks USING INDEX ") + c.index)) << c.page << ": " << plans.last().toStdString();
        for (const QString& plan : plans) {
            // Looser than the check on the last statement, because reading spellings may be served
            // by the index alone and SQLite then words the step as "USING COVERING INDEX".
            EXPECT_TRUE(plan.contains(QStringLiteral("SEARCH tracks USING")) && plan.contains(c.index)) << c.page << ": " << plan.toStdString();
            // Checked separately since one plan joins several steps, and a scan could stand beside
            // a proper index search.
            EXPECT_FALSE(plan.contains(QStringLiteral("SCAN tracks"))) << c.page << ": " << plan.toStdString();
        }
    }
}

// Runs the same expectations through both SQL forms, which must list the same albums in the same
// order with the same counts. Counts cover only the tile's tracks in each album.
TEST_F(GenreTiles, AlbumsBehindATileInBothForms)
{
    preferSpelling(QStringLiteral("Hip-Hop"));
    for (Form form : {Form::joined, Form::grouped}) {
        SCOPED_TRACE(form == Form::joined ? "joined" : "grouped");
        useForm(form, rock);
        const struct {
            QString tile;
            QStringList expected;
        } cases[] = {
            {QStringLiteral("Hip-Hop"), {"MC A|Beats|2", "MC B|Rhymes|1"}},
            {QStringLiteral("Untagged"), {"Quiet|Blank|2", "Quiet|Other|1"}},
            {QStringLiteral("Unknown"), {"Quiet|Blank|2", "Quiet|Other|1"}},
            {QStringLiteral("unknown"), {"Band|Odd|1"}},
            {QStringLiteral("Polka"), {}},
        };
        for (const auto& c : cases) {
            QStringList albums;
            for (const AlbumSummary& album : repository.albumsForGenre(c.tile))
                albums.append(QStringLiteral("%1|%2|%3").arg(album.artist, album.album).arg(album.trackCount));
            EXPECT_EQ(albums, c.expected) << c.tile.toStdString();
        }
        // Shows that the intended form was really used. Without it, a library that never switched
        // would pass by testing one form twice.
        EXPECT_EQ(repository.cachedBrowseForeignKeyCoverage(), form == Form::joined);
    }
}

TEST_F(GenreTiles, GenreAndLibraryDraws)
{
    preferSpelling(QStringLiteral("Hip-Hop"));
    // Most limits here exceed the number of matching tracks, so a random draw must return the full
    // set and can be compared exactly. An excluded id that does not exist, such as 9999, has no
    // effect.
    const struct {
        const char* name;
        std::function<QList<Track>()> draw;
        QList<qint64> expectedSet; // every track the draw may return, each exactly once
    } cases[] = {
        {"genre tile", [&] { return repository.randomTracksForGenre(QStringLiteral("Hip-Hop"), 10, {}); }, hipHop},
        {"genre tile, excluding", [&] { return repository.randomTracksForGenre(QStringLiteral("Hip-Hop"), 10, {hipHop[0], 9999}); },
         {hipHop[1], hipHop[2]}},
        {"no-genre bucket", [&] { return repository.randomTracksForGenre(QStringLiteral("Untagged"), 10, {}); }, missing},
        {"library, no limit", [&] { return repository.randomBrowseTracks(-1, {}, std::nullopt); },
         sortedIds(repository.tracks(std::nullopt, 1000, SongsSortKey::title, true))},
        {"library, everything excluded", [&] {
             // Excludes every listed track, so even a limit of 100 leaves nothing to draw.
             const QList<qint64> all = sortedIds(repository.tracks(std::nullopt, 1000, SongsSortKey::title, true));
             return repository.randomBrowseTracks(100, QSet<qint64>(all.cbegin(), all.cend()), std::nullopt);
         }, {}},
        {"library, limit 0", [&] { return repository.randomBrowseTracks(0, {}, std::nullopt); }, {}},
        {"one folder", [&] { return repository.randomBrowseTracks(10, {}, other); }, {missing[2], soul, copy}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected lists are not sorted here and must be written in ascending id order:
        // missing[2], soul and copy were inserted in that sequence.
        EXPECT_EQ(sortedIds(c.draw()), c.expectedSet);
    }
    // The same copy does come back in the "one folder" case above, because its origin lies outside
    // that folder.
    EXPECT_FALSE(sortedIds(repository.randomBrowseTracks(-1, {}, std::nullopt)).contains(copy)); // origin is listed
    // Three tracks match, so here the limit is what decides the size.
    EXPECT_EQ(repository.randomTracksForGenre(QStringLiteral("Hip-Hop"), 2, {}).size(), 2);
}

// 121 albums (or artists) of two tracks each in one visible folder.
class ScopeShuffle : public GenreLibrary {
protected:
    void SetUp() override
    {
        GenreLibrary::SetUp();
        folder = addFolder(true);
        // One more than the 120 albums a single statement covers, so a full draw needs a second
        // statement for the last album. Album i owns trackIds[2i] and trackIds[2i + 1].
        for (int i = 0; i < 121; ++i) {
            const QString artist = QStringLiteral("Artist %1").arg(i);
            const QString album = QStringLiteral("Album %1").arg(i);
            for (int track = 0; track < 2; ++track)
                trackIds.append(add({artist, album, QStringLiteral("Pop"), folder}));
            albums.append(AlbumSummary{.album = album.toUpper(), .artist = artist.toLower()}); // case-insensitive match
        }
        other = addFolder(true);
        // Same artist and album as the first pair but in another folder, so it shows whether a
        // draw respects its folder: 242 tracks with the folder given, 243 without.
        elsewhere = add({QStringLiteral("Artist 0"), QStringLiteral("Album 0"), QStringLiteral("Pop"), other});
        // Keys are written before the artist summaries are read, because the artist test needs
        // summaries that carry a browseArtistId.
        finalize();
        for (const ArtistSummary& artist : repository.artists())
            artists.append(artist);
    }

    qint64 folder = 0, other = 0, elsewhere = 0;
    QList<qint64> trackIds;
    QList<AlbumSummary> albums;
    QList<ArtistSummary> artists;
};

TEST_F(ScopeShuffle, AlbumDrawsRunOneStatementPer120AlbumsUntilTheLimit)
{
    for (Form form : {Form::joined, Form::grouped}) {
        SCOPED_TRACE(form == Form::joined ? "joined" : "grouped");
        useForm(form, trackIds.first());
        // 120 albums fill the first statement and album 0 returns alone in the second. The
        // expected total is 240; drawing it again would give 242.
        QList<AlbumSummary> repeated = albums.mid(0, 120);
        repeated.append(albums[0]); // the second chunk must not draw album 0 again
        const struct {
            const char* name;
            QList<AlbumSummary> input;
            qint64 limit;
            // Number of ORDER BY RANDOM() statements expected. 121 albums with a limit of 1000
            // need 2, since the first gives only 240 tracks; a limit of 5 is met by the first, so
            // the second must not run.
            int draws;
            qsizetype tracks;
        } cases[] = {
            {"121 albums, first chunk short of the limit", albums, 1000, 2, 242},
            {"121 albums, first chunk reaches the limit", albums, 5, 1, 5},
            {"120 albums", albums.mid(0, 120), 1000, 1, 240},
            {"an album in both chunks", repeated, 1000, 2, 240},
            {"no albums", {}, 10, 0, 0},
            {"limit 0", albums, 0, 0, 0},
            {"negative limit", albums, -1, 0, 0},
        };
        // A negative limit returns nothing for albums, unlike randomBrowseTracks, where -1 means
        // no limit.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            QList<Track> drawn;
            EXPECT_EQ(countDraws([&] { drawn = repository.randomTracksForAlbums(c.input, folder, c.limit, {}); }), c.draws);
            EXPECT_EQ(drawn.size(), c.tracks);
            EXPECT_FALSE(hasRepeats(drawn));
        }
        // Without a folder the other folder's track of album 0 counts; excluded ids never come back.
        const QSet<qint64> excluded{trackIds[0], trackIds[241]};
        const QList<Track> all = repository.randomTracksForAlbums(albums, std::nullopt, 1000, excluded);
        EXPECT_EQ(all.size(), 241);
        EXPECT_FALSE(hasRepeats(all));
        EXPECT_TRUE(sortedIds(all).contains(elsewhere));
        EXPECT_FALSE(sortedIds(all).contains(trackIds[0]));
        EXPECT_FALSE(sortedIds(all).contains(trackIds[241]));
    }
}

TEST_F(ScopeShuffle, ArtistDrawsInEveryForm)
{
    // Not 122: the track in the other folder belongs to Artist 0, who is already counted.
    ASSERT_EQ(artists.size(), 121);
    QList<ArtistSummary> withoutId = artists;
    // One summary without an id sets up both "names" cases. They must still find every track and
    // still need only two statements for 121 artists.
    withoutId[5].browseArtistId.reset();
    const struct {
        const char* name;
        Form form;
        QList<ArtistSummary> input;
    } cases[] = {
        {"ids", Form::joined, artists},
        {"names joined", Form::joined, withoutId},
        {"names by expression", Form::grouped, withoutId},
    };
    // Artist draws take no folder, so the track elsewhere counts too. It was inserted last, which
    // keeps this list ascending as the comparison needs.
    QList<qint64> everyTrack = trackIds;
    everyTrack.append(elsewhere);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        useForm(c.form, trackIds.first());
        QList<Track> drawn;
        EXPECT_EQ(countDraws([&] { drawn = repository.randomTracksForArtists(c.input, 1000, {}); }), 2);
        EXPECT_EQ(sortedIds(drawn), everyTrack);
        // Looked up by name because the position in the list follows the repository's artist
        // order, not the number in the name.
        const auto third = std::find_if(c.input.cbegin(), c.input.cend(),
                                        [](const ArtistSummary& a) { return a.artist == QStringLiteral("Artist 3"); });
        ASSERT_NE(third, c.input.cend());
        // Artist 3 owns trackIds[6] and trackIds[7]; excluding the first leaves exactly one track
        // to draw.
        const QList<Track> one = repository.randomTracksForArtists({*third}, 10, {trackIds[6]});
        EXPECT_EQ(sortedIds(one), QList<qint64>{trackIds[7]});
    }
    EXPECT_TRUE(repository.randomTracksForArtists({}, 10, {}).isEmpty());
}

} // namespace
} // namespace kavro
