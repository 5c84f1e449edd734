// The model's genre and composer pages and the genre list's selection: the composer's tracks and a
// failed read, the selection's albums (worker read, cache, stale reads), the default selection, park
// (whose read only fills the cache) and clear, and the reads behind the tag surfaces' Play.
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"

#include <gtest/gtest.h>
#include <future>
#include <QScopeGuard>
#include <QTest>

using namespace kavro;
using Section = LibraryNavigation::Section;
using DrillRoute = LibraryNavigation::DrillRoute;

namespace {

// The order of the input is kept, so comparing the result with a QStringList checks the order as
// well as the contents.
QStringList tagDrillTitles(const QList<Track>& tracks)
{
    QStringList list;
    for (const Track& track : tracks)
        list.append(track.title);
    return list;
}

QStringList tagDrillAlbums(const QList<AlbumSummary>& albums)
{
    QStringList list;
    for (const AlbumSummary& album : albums)
        list.append(album.album);
    return list;
}

// A real in-memory library sits behind the model, shared by the writer, the repository and the
// model. Three tracks are enough for all cases: two Rock albums by Bach and one Jazz album by
// Mozart. Selections and drills return before their reads finish, so tests wait for a state to
// appear and do not read results straight after a call.
class TagDrillTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store becomes the standard one before the model is built and is taken out after the
        // model is gone, so it stands for the model's whole life.
        SettingsStore::setStandard(&settings);
        model = std::make_unique<LibraryModel>();
        model->setDb(database);
        model->setRepository(repository);
        // The folder comes first because add() stamps its id on the tracks. The id is read inside
        // the same write, since SQLite keeps last_insert_rowid() per connection.
        music = database->dbWriter->write([&](Connection& db) {
            db.run(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                   " VALUES ('/music', x'00', 'Music', 0, 1)"_qs);
            return db.fetchOneInt64(u"SELECT last_insert_rowid()"_qs).value_or(0);
        });
        add(u"A"_qs, u"Rock One"_qs, u"r1"_qs, u"Rock"_qs, u"Bach"_qs);
        add(u"B"_qs, u"Rock Two"_qs, u"r2"_qs, u"Rock"_qs, u"Bach"_qs);
        add(u"C"_qs, u"Jazz One"_qs, u"j1"_qs, u"Jazz"_qs, u"Mozart"_qs);
        // The derived browse data is built once, after the last track is in. The repository's
        // cached coverage answer is dropped next, so nothing remembered from before these rows is
        // used.
        database->dbWriter->write([](Connection& db) {
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
        repository->invalidateBrowseForeignKeyCoverageCache();
        // The list is set by hand and not read from the library, with counts that match the tracks
        // above. Jazz stands first, which the default-selection test relies on.
        model->setGenres({BrowseTagSummary{u"Jazz"_qs, 1, 1}, BrowseTagSummary{u"Rock"_qs, 2, 2}});
        model->navigation.setSection(Section::genres);
    }
    void TearDown() override
    {
        model.reset();
        SettingsStore::setStandard(nullptr);
    }

    // Needs the folder id, so it must come after the folder insert; before that the id would be 0.
    // The path is made from the names, as in /music/A/Rock One/r1.mp3, and no such file is
    // created.
    void add(const QString& artist, const QString& album, const QString& title, const QString& genre,
             const QString& composer)
    {
        TrackRecord record;
        record.path = u"/music/%1/%2/%3.mp3"_qs.arg(artist, album, title);
        record.title = title;
        record.artist = artist;
        record.album = album;
        record.genre = genre;
        record.composer = composer;
        record.durationSeconds = 200;
        record.trackNumber = 1;
        record.libraryFolderId = music;
        database->dbWriter->write([&](Connection& db) { record.insert(db); });
    }

    // Every read now fails.
    void breakLibrary()
    {
        // The data and the connection stay intact; it is the queries naming the table that stop
        // working. Nothing renames it back, so call this after the last read that has to succeed.
        database->dbWriter->write([](Connection& db) { db.run(u"ALTER TABLE tracks RENAME TO tracks_gone"_qs); });
    }

    // Waiting runs the event loop, which lets a worker's result reach the model. It returns true
    // at once when nothing is loading, so a test that must prove a read was started checks the
    // flag first.
    bool waitLoaded() { return QTest::qWaitFor([&] { return !model->genreListAlbumsLoading(); }, 5000); }

    InMemorySettingsStore settings;
    // Declared before the repository, whose initialiser uses it.
    std::shared_ptr<LibraryDatabase> database = LibraryDatabase::openInMemoryForDiagnostics();
    std::shared_ptr<LibraryRepository> repository = std::make_shared<LibraryRepository>(database);
    std::unique_ptr<LibraryModel> model;
    qint64 music = 0;
};

} // namespace

TEST_F(TagDrillTest, AComposerPageShowsOnlyItsOwnComposersTracks)
{
    model->drillToComposer(u"Bach"_qs);
    // The route changes within the call; the context follows when the read is done.
    EXPECT_EQ(model->navigation.drill(), DrillRoute::composer(u"Bach"_qs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->navigation.hasDrillContext(); }, 5000));
    EXPECT_EQ(tagDrillTitles(LibraryModel::composerDrillTracks(model->navigation.drillContext(), u"Bach"_qs)),
              (QStringList{u"r1"_qs, u"r2"_qs}));

    // The read for the next composer fails: the error shows and its page lists nothing, although the
    // previous composer's context is still the model's.
    breakLibrary();
    model->drillToComposer(u"Mozart"_qs);
    // Waits for the error and not for a context: Bach's context is still there, so
    // hasDrillContext() would be true at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->lastError().has_value(); }, 5000));
    EXPECT_EQ(model->navigation.drill(), DrillRoute::composer(u"Mozart"_qs));
    EXPECT_EQ(model->navigation.drillContext()->tracks.size(), 2);
    EXPECT_TRUE(LibraryModel::composerDrillTracks(model->navigation.drillContext(), u"Mozart"_qs).isEmpty());
    // The route's equality folds case; the page's check does not.
    EXPECT_TRUE(LibraryModel::composerDrillTracks(model->navigation.drillContext(), u"bach"_qs).isEmpty());
    // With no context yet, as before the first read ends, the page is empty too.
    EXPECT_TRUE(LibraryModel::composerDrillTracks(std::nullopt, u"Bach"_qs).isEmpty());

    model->drillToGenre(u"Rock"_qs);
    EXPECT_EQ(model->navigation.drill(), DrillRoute::genre(u"Rock"_qs));
}

TEST_F(TagDrillTest, SelectingAGenreLoadsItsAlbumsOnceAndTheNewestSelectionWins)
{
    model->setGenreListSelection(u"Rock"_qs);
    // The flag goes up inside the setter, so a view never sees a new selection that looks loaded
    // but is not.
    EXPECT_TRUE(model->genreListAlbumsLoading());
    model->setGenreListSelection(u"Jazz"_qs); // Rock's read is now stale
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(tagDrillAlbums(model->genreDrillAlbums()), QStringList{u"Jazz One"_qs});

    // The flag is not checked here, as the wait passes whether Rock is read anew or already known.
    model->setGenreListSelection(u"Rock"_qs);
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(tagDrillAlbums(model->genreDrillAlbums()), (QStringList{u"Rock One"_qs, u"Rock Two"_qs}));

    // Back to Jazz: from the cache, at once.
    model->setGenreListSelection(u"Jazz"_qs);
    EXPECT_FALSE(model->genreListAlbumsLoading());
    EXPECT_EQ(tagDrillAlbums(model->genreDrillAlbums()), QStringList{u"Jazz One"_qs});

    // Clearing the selection empties the albums in the same call, with no wait.
    model->setGenreListSelection(std::nullopt);
    EXPECT_EQ(model->genreListSelection(), std::nullopt);
    EXPECT_TRUE(model->genreDrillAlbums().isEmpty());

    // A failed read shows its error and no albums.
    breakLibrary();
    model->setGenreListSelection(u"Rock"_qs); // the cache went with the clear
    // A failed read has to lower the loading flag as well, or this wait would time out.
    ASSERT_TRUE(waitLoaded());
    EXPECT_TRUE(model->lastError().has_value());
    EXPECT_TRUE(model->genreDrillAlbums().isEmpty());
}

TEST_F(TagDrillTest, TheDefaultSelectionKeepsAListedGenreElseTakesTheFirstInListOrder)
{
    // Jazz is first in the list as set, so getting Rock below shows that the choice follows the
    // pinned order.
    model->pinGenre(u"Rock"_qs);
    model->applyDefaultGenreListSelectionIfNeeded();
    EXPECT_EQ(model->genreListSelection(), u"Rock"_qs); // pinned first
    ASSERT_TRUE(waitLoaded());

    // Jazz is listed, so it stays although Rock still comes first.
    model->setGenreListSelection(u"Jazz"_qs);
    model->applyDefaultGenreListSelectionIfNeeded();
    EXPECT_EQ(model->genreListSelection(), u"Jazz"_qs);

    // Only on Genres with no drill open.
    model->setGenres({BrowseTagSummary{u"Rock"_qs, 2, 2}});
    // Jazz is no longer listed, yet it stays selected as long as the drill is open; closing the
    // drill lets the next call replace it.
    model->drillToGenre(u"Rock"_qs);
    model->applyDefaultGenreListSelectionIfNeeded();
    EXPECT_EQ(model->genreListSelection(), u"Jazz"_qs);
    model->navigation.setDrill(std::nullopt);
    model->applyDefaultGenreListSelectionIfNeeded();
    EXPECT_EQ(model->genreListSelection(), u"Rock"_qs);

    // An empty list offers nothing to fall back on, so the selection and its albums both go.
    model->setGenres({});
    model->applyDefaultGenreListSelectionIfNeeded();
    EXPECT_EQ(model->genreListSelection(), std::nullopt);
    EXPECT_TRUE(model->genreDrillAlbums().isEmpty());
}

TEST_F(TagDrillTest, TheBrowseReloadMovesAVanishedSelectionOntoAListedGenre)
{
    // The setter takes a name that is in no list. Its read finds no albums, but it ends like any
    // other.
    model->setGenreListSelection(u"Gone"_qs);
    ASSERT_TRUE(waitLoaded());
    // A page over Genres: the reload leaves the list alone.
    model->navigation.setDrill(DrillRoute::artist(u"A"_qs));
    // The checks follow without a wait, so the selection must be settled before the reload
    // returns.
    model->reloadBrowseMetadata(false);
    EXPECT_EQ(model->genreListSelection(), u"Gone"_qs);
    model->navigation.setDrill(std::nullopt);
    model->reloadBrowseMetadata(false);
    ASSERT_FALSE(model->orderedGenresForListBrowse().isEmpty());
    // Compared with the model's own order, because the reload may replace the list that SetUp put
    // in.
    EXPECT_EQ(model->genreListSelection(), model->orderedGenresForListBrowse().first().name);
    ASSERT_TRUE(waitLoaded());
    EXPECT_FALSE(model->genreDrillAlbums().isEmpty());
}

TEST_F(TagDrillTest, ParkKeepsTheSelectionAndDropsItsLoadWhileClearDropsBoth)
{
    // Rock's read waits until the park is done, however fast the worker is.
    std::promise<void> rockGo;
    // A shared future can be copied into the reader and waited on more than once; a plain future
    // can be neither copied nor reused.
    const std::shared_future<void> rockGoes = rockGo.get_future().share();
    // A failing ASSERT leaves the test early, and the guard then releases the reader. It is
    // dismissed after the normal release, since a second set_value() on the same promise throws.
    auto letRockGo = qScopeGuard([&] { rockGo.set_value(); });
    model->setGenreAlbumsReader([rockGoes](LibraryRepository& repo, const QString& genre) {
        if (genre == u"Rock"_qs)
            rockGoes.wait();
        return repo.albumsForGenre(genre);
    });
    // Jazz fills the column first, so the empty list after the park also shows that its album did
    // not stay behind under Rock.
    model->setGenreListSelection(u"Jazz"_qs);
    ASSERT_TRUE(waitLoaded());
    model->setGenreListSelection(u"Rock"_qs);
    ASSERT_TRUE(model->genreListAlbumsLoading());
    model->parkGenreListBrowseStateForGrid();
    EXPECT_FALSE(model->genreListAlbumsLoading());
    EXPECT_EQ(model->genreListSelection(), u"Rock"_qs);
    // The parked read lands in the per-genre cache only, never in the column.
    rockGo.set_value();
    letRockGo.dismiss();
    // The loading flag is already down after the park, so the cache itself is what has to be
    // watched.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->genreListAlbumsCacheAnswers(u"Rock"_qs); }, 5000));
    EXPECT_TRUE(model->genreDrillAlbums().isEmpty());

    // Reselecting the parked genre fills its empty list, here from that cache.
    model->setGenreListSelection(u"Rock"_qs);
    EXPECT_FALSE(model->genreListAlbumsLoading());
    EXPECT_EQ(model->genreDrillAlbums().size(), 2);
    // With no read under way the park has nothing to drop, and the two albums stay.
    model->parkGenreListBrowseStateForGrid();
    EXPECT_EQ(model->genreDrillAlbums().size(), 2);

    model->clearGenreListBrowseState();
    EXPECT_EQ(model->genreListSelection(), std::nullopt);
    EXPECT_TRUE(model->genreDrillAlbums().isEmpty());
}

TEST_F(TagDrillTest, PlaybackReadsRunOffTheMainThreadAndReportFailures)
{
    QStringList got;
    bool called = false;
    model->readGenreAlbumsForPlayback(u"Rock"_qs, {}, [&](const QList<AlbumSummary>& albums) {
        got = tagDrillAlbums(albums);
        called = true;
    });
    // The callback may not run inside the call, however quick the read is; it arrives while the
    // event loop runs.
    EXPECT_FALSE(called);
    ASSERT_TRUE(QTest::qWaitFor([&] { return called; }, 5000));
    EXPECT_EQ(got, (QStringList{u"Rock One"_qs, u"Rock Two"_qs}));

    // No longer wanted: nothing arrives.
    called = false;
    bool unwanted = false;
    model->readGenreAlbumsForPlayback(u"Rock"_qs, [] { return false; }, [&](const QList<AlbumSummary>&) { unwanted = true; });
    // A callback that must not come cannot be waited for, so this second read, made with an empty
    // condition, gives the test an end point.
    model->readGenreAlbumsForPlayback(u"Jazz"_qs, {}, [&](const QList<AlbumSummary>&) { called = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return called; }, 5000));
    EXPECT_FALSE(unwanted);

    breakLibrary();
    called = false;
    // A leftover value, so that the empty list below can only have come from the callback.
    got = {u"x"_qs};
    model->readGenreAlbumsForPlayback(u"Rock"_qs, {}, [&](const QList<AlbumSummary>& albums) {
        got = tagDrillAlbums(albums);
        called = true;
    });
    // The callback comes on failure too, with an empty list. A caller needs lastError() to tell
    // that from a genre without albums.
    ASSERT_TRUE(QTest::qWaitFor([&] { return called; }, 5000));
    EXPECT_TRUE(got.isEmpty());
    EXPECT_TRUE(model->lastError().has_value());
}
