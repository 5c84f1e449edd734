/*
 * Runs the library model against a real database in a temporary folder, from the untouched object
 * through start-up, reloads, repair and cancellation to its background reads. Most tests open the
 * library with bootstrapCore, write rows straight into the file with the sqlite helper, and then
 * reload, since the model does not see such rows until it reads again. A scripted genre source can
 * throw, cancel or block in the middle of a reload. In the background tests the reads run on
 * worker threads, and a hand-driven scheduler decides when a metadata reload may publish. The last
 * tests need no database: they check the album grouping functions and the navigation store on
 * values built in place.
 */
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Repository/LibraryRepositoryReading.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"

#include <functional>
#include <gtest/gtest.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <thread>
#include <QProcess>
#include <QTemporaryDir>

using namespace kavro;
using Section = LibraryNavigation::Section;

namespace {

// The rows are written to the database file and not through the model, so a test must open the
// library first, for the tables to exist, and reload afterwards.
class LibraryModelTest : public test::TemporaryLibraryTest {
protected:
    // Tracks under a registered folder "/music", with genres and composers for the tag source.
    void seedTracks(int count) const
    {
        sqlite(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
               " VALUES ('/music', x'00', 'Music', 5, 1);"_qs);
        // The remainder of i by 2 spreads the tracks over two artists, albums and composers. With
        // a count of 3, songs 0 and 2 belong to Artist 0 and song 1 to Artist 1, which is where
        // the expected 2 artists, 2 albums and 1 genre come from.
        for (int i = 0; i < count; ++i)
            sqlite(u"INSERT INTO tracks (path, title, artist, album, duration_seconds, genre, composer, library_folder_id)"
                   " VALUES ('/music/a/%1.mp3', 'Song %1', 'Artist %2', 'Album %2', 100, 'Rock', 'Composer %2',"
                   " (SELECT id FROM library_folders WHERE path_prefix = '/music'));"_qs.arg(i).arg(i % 2));
    }

    // Finds the app's own folder by its label and returns a copy, so an earlier result keeps its
    // old values after a reload; call it again to see the new ones. Gives nullopt while no reload
    // has published that folder.
    std::optional<LibraryFolderRoot> managedFolder(const LibraryModel& model) const
    {
        for (const LibraryFolderRoot& folder : model.libraryFolders())
            if (folder.label == u"Kavro Library")
                return folder;
        return std::nullopt;
    }

};

// Genre tiles from a function, so a test can fail or cancel the reload part-way.
class ScriptedGenreSource final : public LibraryModelGenreSource {
public:
    explicit ScriptedGenreSource(std::function<QList<BrowseTagSummary>()> genres) : m_genres(std::move(genres)) {}
    // The call is counted before the function runs, so a read that throws is counted too. The
    // tests for retry and fallback depend on that.
    QList<BrowseTagSummary> genres(LibraryRepository&) override { ++calls; return m_genres(); }
    // One fixed composer, so that the genre function alone decides how a reload goes.
    QList<BrowseTagSummary> composers(LibraryRepository&) override { return {{u"Bach"_qs, 1, 1}}; }
    // A plain int, although a background reload raises it on a worker thread. The tests read it
    // after the reload's result has come back, when no read is running.
    int calls = 0;

private:
    std::function<QList<BrowseTagSummary>()> m_genres;
};

} // namespace

// Checks a model that was built and nothing more. Each entry holds a condition already worked out,
// true when the field has its initial value, and the loop names the ones that fail, so one run
// shows them all.
TEST_F(LibraryModelTest, FreshModelHoldsTheInitialValues)
{
    LibraryModel m;
    const std::pair<const char*, bool> fields[] = {
        {"db", m.db() == nullptr}, {"repository", m.repository() == nullptr}, {"indexer", m.indexer() == nullptr},
        {"artworkCache", m.artworkCache() == nullptr},
        {"startupPhase", m.startupPhase() == LibraryModel::StartupPhase::notStarted},
        {"didMigrateLegacyBookmark", !m.didMigrateLegacyBookmark()}, {"isLibraryCoreReady", !m.isLibraryCoreReady()},
        {"isBrowseContentLoaded", !m.isBrowseContentLoaded()}, {"lastError", !m.lastError()},
        {"showSidebarStatusBar", m.showSidebarStatusBar()}, {"showSongsBrowseRow", m.showSongsBrowseRow()},
        {"showArtistsBrowseRow", m.showArtistsBrowseRow()}, {"showGenresBrowseRow", m.showGenresBrowseRow()},
        {"showComposersBrowseRow", m.showComposersBrowseRow()}, {"showFavouritesBrowseRow", m.showFavouritesBrowseRow()},
        {"pinnedGenreNames", m.pinnedGenreNames().isEmpty()}, {"homeHasListenActivity", !m.homeHasListenActivity()},
        {"contentSection", m.contentSection() == Section::home}, {"songsBrowseNeedsReload", !m.songsBrowseNeedsReload},
        {"artists", m.artists().isEmpty()}, {"albums", m.albums().isEmpty()}, {"genres", m.genres().isEmpty()},
        {"composers", m.composers().isEmpty()}, {"playlists", m.playlists().isEmpty()},
        {"playlistTrackCountsById", m.playlistTrackCountsById().isEmpty()},
        {"playlistCoverAlbumsById", m.playlistCoverAlbumsById().isEmpty()},
        {"favouriteTrackIds", m.favouriteTrackIds().isEmpty()}, {"favouriteTrackIdOrder", m.favouriteTrackIdOrder.isEmpty()},
        {"favouriteAlbumKeys", m.favouriteAlbumKeys().isEmpty()}, {"favouriteAlbumKeyOrder", m.favouriteAlbumKeyOrder().isEmpty()},
        {"favouriteBrowseAlbums", m.favouriteBrowseAlbums().isEmpty()},
        {"favouriteBrowseTracks", m.favouriteBrowseTracks().isEmpty()}, {"favouriteBrowseLoading", !m.favouriteBrowseLoading()},
        {"libraryFolders", m.libraryFolders().isEmpty()},
        {"indexingFailureCountsByFolder", m.indexingFailureCountsByFolder().isEmpty()},
        {"selectedLibraryFolderId", !m.selectedLibraryFolderId()}, {"unassignedIndexedTrackCount", m.unassignedIndexedTrackCount() == 0},
        {"libraryFolderAccessIssues", m.libraryFolderAccessIssues().isEmpty()},
        {"libraryWorkGeneration", m.libraryWorkGeneration == 0}, {"libraryIndexMutationInProgress", !m.libraryIndexMutationInProgress},
        {"openMetadataReviewWindowAction", !m.openMetadataReviewWindowAction},
        {"openFixMetadataWindowAction", !m.openFixMetadataWindowAction},
        {"openMetadataPatchHistoryWindowAction", !m.openMetadataPatchHistoryWindowAction},
        {"openParametricEQWindowAction", !m.openParametricEQWindowAction},
        {"openVisualizerWindowAction", !m.openVisualizerWindowAction}, {"openSettingsWindowAction", !m.openSettingsWindowAction},
        {"navigation.section", m.navigation.section() == Section::home}, {"navigation.drill", !m.navigation.drill()},
        {"navigation.browseArtistDrillHeadline", !m.navigation.browseArtistDrillHeadline()},
        {"navigation.drillContext", !m.navigation.hasDrillContext()},
        {"navigation.suppressNextMainSurfaceEntrance", !m.navigation.suppressNextMainSurfaceEntrance()},
        {"songsBrowse.reader", m.songsBrowse.reader() == nullptr}, {"songsBrowse.totalCount", m.songsBrowse.totalCount() == 0},
    };
    for (const auto& [name, holds] : fields)
        EXPECT_TRUE(holds) << name;
    // Construction opens nothing.
    EXPECT_FALSE(QFile::exists(databasePath()));
}

// Both calls write the value that is already there. Setting a null database on a model without one
// still signals, while setting an empty album list over an empty one does not.
TEST_F(LibraryModelTest, ServiceWritesAlwaysNotifyListWritesOnlyOnChange)
{
    LibraryModel m;
    int dbChanged = 0;
    int albumsChanged = 0;
    QObject::connect(&m, &LibraryModel::dbChanged, [&] { ++dbChanged; });
    QObject::connect(&m, &LibraryModel::albumsChanged, [&] { ++albumsChanged; });
    m.setDb(nullptr);
    m.setAlbums({});
    EXPECT_EQ(dbChanged, 1);
    EXPECT_EQ(albumsChanged, 0);
}

// Each case fills a settings store of its own, starts a new model on it and compares what the
// model took over. The fields left out of a case keep the defaults given in the struct: genres row
// shown, sorted by title, ascending.
TEST_F(LibraryModelTest, BootstrapRestoresPreferences)
{
    struct Case {
        const char* name;
        std::function<void(SettingsStore&)> store;
        Section section;
        QList<qint64> favouriteOrder;
        bool genresRowShown = true;
        SongsSortKey sortKey = SongsSortKey::title;
        bool sortAscending = true;
    };
    // A stored section is used when it is known and its row is shown, otherwise home is. Case
    // counts: "albums" in lower case is unknown. "Test3" is an exception that leads to albums.
    // Favourites stored as strings are ignored, and the list 5, 3, 5 keeps its order and its
    // repeat while the set made from it has two ids.
    const Case cases[] = {
        {"empty settings", [](SettingsStore&) {}, Section::home, {}},
        {"hidden genres row", [](SettingsStore& s) { s.setString(u"lastSidebarSection"_qs, u"Genres"_qs); s.setBool(u"showGenresBrowseRow"_qs, false); },
         Section::home, {}, false},
        {"shown genres row", [](SettingsStore& s) { s.setString(u"lastSidebarSection"_qs, u"Genres"_qs); }, Section::genres, {}},
        {"sandbox", [](SettingsStore& s) { s.setString(u"lastSidebarSection"_qs, u"Test3"_qs); }, Section::albums, {}},
        {"device shelf", [](SettingsStore& s) { s.setString(u"lastSidebarSection"_qs, u"Device Library"_qs); }, Section::home, {}},
        {"playlists", [](SettingsStore& s) { s.setString(u"lastSidebarSection"_qs, u"Playlists"_qs); }, Section::playlists, {}},
        {"unknown section", [](SettingsStore& s) { s.setString(u"lastSidebarSection"_qs, u"albums"_qs); }, Section::home, {}},
        {"favourites as strings", [](SettingsStore& s) { s.setStringList(u"favouriteTrackIds"_qs, {u"1"_qs, u"2"_qs}); },
         Section::home, {}},
        {"repeated favourite", [](SettingsStore& s) { s.setIntList(u"favouriteTrackIds"_qs, {5, 3, 5}); }, Section::home, {5, 3, 5}},
        {"unknown sort key, descending", [](SettingsStore& s) { s.setString(u"songsSortKey"_qs, u"mood"_qs); s.setBool(u"songsSortAscending"_qs, false); },
         Section::home, {}, true, SongsSortKey::title, false},
    };
    for (const Case& c : cases) {
        InMemorySettingsStore store;
        // The store must be the standard one, and filled, before the model starts, since that is
        // where the model looks for its preferences. The model is declared after the store and so
        // is destroyed before it.
        SettingsStore::setStandard(&store);
        c.store(store);
        LibraryModel m;
        m.bootstrapCore();
        ASSERT_TRUE(m.isLibraryCoreReady()) << c.name;
        m.loadBrowseContentFromDatabase();
        EXPECT_EQ(m.contentSection(), c.section) << c.name;
        EXPECT_EQ(m.navigation.section(), c.section) << c.name;
        EXPECT_EQ(m.favouriteTrackIdOrder, c.favouriteOrder) << c.name;
        EXPECT_EQ(m.favouriteTrackIds(), QSet<qint64>(c.favouriteOrder.cbegin(), c.favouriteOrder.cend())) << c.name;
        EXPECT_EQ(m.showGenresBrowseRow(), c.genresRowShown) << c.name;
        EXPECT_TRUE(m.showSongsBrowseRow() && m.showArtistsBrowseRow() && m.showComposersBrowseRow()
                    && m.showFavouritesBrowseRow() && m.showSidebarStatusBar()) << c.name;
        EXPECT_EQ(m.songsBrowse.sortKey(), c.sortKey) << c.name;
        EXPECT_EQ(m.songsBrowse.sortAscending(), c.sortAscending) << c.name;
        EXPECT_TRUE(m.pinnedGenreNames().isEmpty()) << c.name;
        EXPECT_TRUE(m.isBrowseContentLoaded()) << c.name;
        EXPECT_TRUE(m.navigation.suppressNextMainSurfaceEntrance()) << c.name;
    }
    // The standard store is held as a pointer, and the last case's store ended with the loop. The
    // fixture's own store is put back so that later code does not follow a pointer to a destroyed
    // object.
    SettingsStore::setStandard(&settings);
}

// The status bar is shown by default, so setting it to true is no change and leaves the key absent
// from the settings. The first real change writes it.
TEST_F(LibraryModelTest, SidebarStatusBarIsStoredOnlyWhenItChanges)
{
    LibraryModel m;
    m.setShowSidebarStatusBar(true);
    EXPECT_FALSE(settings.contains(u"showSidebarStatusBar"_qs));
    m.setShowSidebarStatusBar(false);
    EXPECT_EQ(settings.boolValue(u"showSidebarStatusBar"_qs), false);
    EXPECT_FALSE(m.showSidebarStatusBar());
}

TEST_F(LibraryModelTest, BootstrapCreatesTheLibraryInAnEmptyFolder)
{
    LibraryModel m;
    m.bootstrapCore();
    EXPECT_TRUE(m.isLibraryCoreReady());
    // Opening the core does not finish the start-up; the phase stays at bootstrapping while the
    // core already reports ready.
    EXPECT_EQ(m.startupPhase(), LibraryModel::StartupPhase::bootstrapping);
    EXPECT_TRUE(m.db() && m.repository() && m.indexer() && m.artworkCache());
    // The cast gets behind the reader's interface to check that the song list reads from the same
    // repository object as the model. A reader on another repository would show songs from a
    // library that is no longer open.
    const auto* reading = dynamic_cast<const LibraryRepositoryReading*>(m.songsBrowse.reader().get());
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->repository(), m.repository());
    EXPECT_EQ(sqlite(u"PRAGMA integrity_check;"_qs), u"ok"_qs);
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('tracks', 'library_folders');"_qs),
              u"2"_qs);
    EXPECT_FALSE(m.lastError());
}

// A damaged file must leave the model without a database but still usable: it gives the user a
// sentence, keeps SQLite's words apart, and a later request to load the content does nothing.
TEST_F(LibraryModelTest, BootstrapOnANonDatabaseFileReportsIt)
{
    // The model has not run yet, so the support folder is created here; opening the file for
    // writing would fail without it.
    QDir().mkpath(KavroAppStorage::applicationSupportDirectory(true));
    QFile file(databasePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The bytes are enough for SQLite to read a full file header, and they do not start with its
    // signature. An empty file would not do, because SQLite takes that for a new database.
    file.write(QByteArray(4096, 'x'));
    file.close();

    LibraryModel m;
    m.bootstrapCore();
    EXPECT_FALSE(m.isLibraryCoreReady());
    EXPECT_EQ(m.startupPhase(), LibraryModel::StartupPhase::bootstrapping);
    EXPECT_EQ(m.db(), nullptr);
    ASSERT_TRUE(m.lastError());
    // A sentence for the user; SQLite's own words stay with the damage record.
    EXPECT_EQ(*m.lastError(), u"Kavro’s library database is damaged and can’t be read. Your music files are untouched."_qs);
    ASSERT_TRUE(m.libraryDamage());
    EXPECT_EQ(*m.libraryDamage(), u"file is not a database"_qs);
    m.loadBrowseContentFromDatabase();
    EXPECT_FALSE(m.isBrowseContentLoaded());
    EXPECT_EQ(m.contentSection(), Section::home);
}

// Every reload makes sure that the managed folder is registered. It must do so without turning a
// folder visible again that the user has hidden, and without adding it a second time.
TEST_F(LibraryModelTest, ReloadKeepsTheUsersHidingOfTheManagedFolder)
{
    LibraryModel m;
    m.bootstrapCore();
    m.reloadBrowseMetadata(false);
    const auto managed = managedFolder(m);
    ASSERT_TRUE(managed);
    EXPECT_TRUE(managed->isVisible);
    EXPECT_EQ(managed->pathPrefix, QDir(supportFolder()).filePath(u"Kavro Library/Music"_qs));

    m.repository()->setLibraryFolderVisible(managed->id, false);
    // Two reloads, so that a state that flips back at the second one would show as well. The query
    // then expects "1|0": one row with that label, and the highest visibility among such rows is
    // 0.
    m.reloadBrowseMetadata(false);
    m.reloadBrowseMetadata(false);
    ASSERT_TRUE(managedFolder(m));
    EXPECT_FALSE(managedFolder(m)->isVisible);
    EXPECT_EQ(sqlite(u"SELECT count(*), max(is_visible) FROM library_folders WHERE label = 'Kavro Library';"_qs), u"1|0"_qs);
    EXPECT_FALSE(m.lastError());
}

// A managed folder that cannot be made must not hold up the rest. The reload leaves that folder
// out, reports no error and still publishes the other lists and counts.
TEST_F(LibraryModelTest, ReloadPublishesEveryListWhenTheManagedFolderCannotBeMade)
{
    LibraryModel m;
    m.bootstrapCore();
    seedTracks(3);
    // A file where the managed folder should be: the folder cannot be made.
    const QString managedRoot = QDir(supportFolder()).filePath(u"Kavro Library"_qs);
    // Start-up has already made the folder, so it is removed first. A plain file of the same name
    // then takes its place, and no directory can be created at that path.
    ASSERT_TRUE(QDir(managedRoot).removeRecursively());
    QFile blocker(managedRoot);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // No folder has the id 999, so this stands for a selection whose folder has gone; the reload
    // must clear it.
    m.setSelectedLibraryFolderId(999);

    m.reloadBrowseMetadata(false);
    EXPECT_FALSE(m.lastError());
    ASSERT_EQ(m.libraryFolders().size(), 1);
    EXPECT_EQ(m.libraryFolders().first().label, u"Music"_qs);
    EXPECT_EQ(m.selectedLibraryFolderId(), std::nullopt); // the selected folder is gone
    EXPECT_EQ(m.artists().size(), 2);
    EXPECT_EQ(m.albums().size(), 2);
    ASSERT_EQ(m.genres().size(), 1); // the repository's tiles: no bucket, every track has a genre
    EXPECT_EQ(m.genres().first().name, u"Rock"_qs);
    EXPECT_EQ(m.genres().first().trackCount, 3);
    EXPECT_EQ(m.composers().size(), 2);
    EXPECT_EQ(m.libraryTrackCount(), 3);
    EXPECT_EQ(m.unassignedIndexedTrackCount(), 0);
}

// Two halves: a missing column that the repair can restore, where the user sees no error, and a
// mismatch that comes back after the repair, where the model must stop retrying and report it.
TEST_F(LibraryModelTest, SchemaMismatchIsRepairedOnceThenReported)
{
    LibraryModel m;
    m.bootstrapCore();
    seedTracks(2);
    // Rebuild tracks without its folder column, as a database that lost it would be.
    const QString columns =
        sqlite(u"SELECT group_concat(name, ', ') FROM pragma_table_info('tracks') WHERE name != 'library_folder_id';"_qs);
    // Creating a table from a select copies the chosen columns and their rows, but no keys,
    // constraints or indexes. Foreign keys are off meanwhile, because dropping a table with them
    // on first deletes its rows, which would act on the tables that refer to it.
    sqlite(u"PRAGMA foreign_keys = OFF; BEGIN; CREATE TABLE tracks_copy AS SELECT %1 FROM tracks; DROP TABLE tracks;"
           " ALTER TABLE tracks_copy RENAME TO tracks; COMMIT;"_qs.arg(columns));
    // Makes sure the column is really gone; otherwise the reload below would pass without
    // repairing anything.
    ASSERT_EQ(sqlite(u"SELECT count(*) FROM pragma_table_info('tracks') WHERE name = 'library_folder_id';"_qs), u"0"_qs);

    m.reloadBrowseMetadata(false);
    EXPECT_FALSE(m.lastError());
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM pragma_table_info('tracks') WHERE name = 'library_folder_id';"_qs), u"1"_qs);
    EXPECT_EQ(m.libraryFolders().size(), 2); // the retried reload published the lists

    // A mismatch that the repair cannot mend is retried once, then only reported.
    const QString mismatch = u"no such column: library_folder_id"_qs;
    // The return type is written out because the body does nothing but throw; a deduced type would
    // be void and would not fit the function the source expects.
    const auto source = std::make_shared<ScriptedGenreSource>([&]() -> QList<BrowseTagSummary> {
        throw DatabaseError(1, mismatch);
    });
    m.setGenreSource(source);
    m.reloadBrowseMetadata(false);
    // One call for the first reload and one for the retry after the repair. A third would mean
    // that the model goes on retrying an error it cannot mend.
    EXPECT_EQ(source->calls, 2);
    ASSERT_TRUE(m.lastError());
    EXPECT_TRUE(LibraryErrorDescription::isLibrarySchemaMismatchMessage(*m.lastError()));
}

// Cancelling is cooperative: a reload looks at its token at certain points and stops there,
// keeping what it has published so far. Being cancelled is not an error, so none is reported.
TEST_F(LibraryModelTest, CancelledReloadStopsAtTheNextPoint)
{
    LibraryModel m;
    m.bootstrapCore();
    seedTracks(2);
    CancelToken before;
    before.cancel();
    m.reloadBrowseMetadata(false, before);
    EXPECT_TRUE(m.libraryFolders().isEmpty());

    // Cancelled while the genres load: the lists up to the playlists are out, the counts are not.
    CancelToken during;
    m.setGenreSource(std::make_shared<ScriptedGenreSource>([&] {
        during.cancel();
        return QList<BrowseTagSummary>{{u"Rock"_qs, 2, 2}};
    }));
    // The genre function cancels the token and still returns its tile normally. The genres are
    // therefore published, and the stop comes at the next check, before the track count, which
    // stays at 0 although two tracks exist.
    m.reloadBrowseMetadata(false, during);
    EXPECT_EQ(m.artists().size(), 2);
    EXPECT_EQ(m.genres().size(), 1);
    EXPECT_EQ(m.libraryTrackCount(), 0);
    EXPECT_FALSE(m.lastError());
}

// Waits until the background reads have handed this many results to the scheduler.
bool awaitPosted(const ManualScheduler& scheduler, int count)
{
    // Real worker threads do the reading, so this waits in real time, 10 s at most. It runs none
    // of the posted work; that is left to the test, which can look at the model before and after.
    QDeadlineTimer deadline(10000);
    while (scheduler.pendingCount() < count && !deadline.hasExpired())
        QThread::msleep(1);
    // The loop ends at the wanted number or above it, and the equality then also fails a reload
    // that posted too much. The count covers all pending work, so results from an earlier step
    // must have been run before.
    return scheduler.pendingCount() == count;
}

// Whether a task started on the global pool now runs before the deadline.
bool globalPoolRunsATask(const QDeadlineTimer& deadline)
{
    // The flag is shared with the task by a counted pointer. If the deadline passes first, this
    // function returns while the task is still queued, and a local flag would then be written
    // after its end.
    const auto ran = std::make_shared<std::atomic<bool>>(false);
    QThreadPool::globalInstance()->start([ran] { *ran = true; });
    while (!*ran && !deadline.hasExpired())
        QThread::msleep(1);
    return *ran;
}

// Qt's painting splits its work onto the global pool and waits for it: a reload's list reads must not
// hold that pool's threads, or the window stops drawing until they end.
TEST_F(LibraryModelTest, BackgroundReloadLeavesTheGlobalPoolFreeWhileItsListsRead)
{
    ManualScheduler scheduler;
    LibraryModel m(scheduler);
    m.bootstrapCore();
    seedTracks(3);
    std::atomic<bool> reading = false;
    std::atomic<bool> release = false;
    // Holds the genre read open from the worker thread until the test lets go. The limit of 5 s is
    // longer than the test's 4 s deadline, so the hold does not end by itself while the pool is
    // being checked, yet a failed test cannot hang.
    m.setGenreSource(std::make_shared<ScriptedGenreSource>([&] {
        reading = true;
        QDeadlineTimer held(5000);
        while (!release && !held.hasExpired())
            QThread::msleep(1);
        return QList<BrowseTagSummary>{{u"Rock"_qs, 3, 3}};
    }));
    QThreadPool* global = QThreadPool::globalInstance();
    const int threads = global->maxThreadCount();
    // With one thread in the global pool, a single list read running there is enough to keep the
    // probe task waiting. With more threads the probe would find a free one and prove nothing.
    global->setMaxThreadCount(1);
    // Runs on each way out, including a failed ASSERT. It is declared after the model, so it lets
    // the held read go before the model is destroyed, and gives the global pool its thread count
    // back for the tests that follow.
    const auto restore = qScopeGuard([&] {
        release = true;
        global->setMaxThreadCount(threads);
    });

    QFuture<void> reload = m.reloadBrowseMetadataInBackground();
    QDeadlineTimer deadline(4000);
    while (!reading && !deadline.hasExpired())
        QThread::msleep(1);
    ASSERT_TRUE(reading);
    EXPECT_TRUE(globalPoolRunsATask(deadline)) << "a task on the global pool waited for the genre read";

    release = true;
    // The probe has run while the read was held, so the read may now finish. Its result waits in
    // the scheduler, and the future is finished by the turn that publishes it.
    ASSERT_TRUE(awaitPosted(scheduler, 1));
    scheduler.runDue();
    EXPECT_TRUE(reload.isFinished());
    EXPECT_EQ(m.genres().size(), 1);
}

// The playlists' covers read beside their counts. Qt's painting splits its work onto the global
// pool and waits for it, so a covers read kept waiting for a reader must not hold a thread of it.
TEST_F(LibraryModelTest, PlaylistsReloadLeavesTheGlobalPoolFreeWhileItsCoversWait)
{
    ManualScheduler scheduler;
    LibraryModel m(scheduler);
    m.bootstrapCore();
    seedTracks(2);
    // The tracks on the new playlist come from two different albums, which gives the count of 2
    // and the two cover albums expected at the end. The second insert names playlist 1, the first
    // id in the fresh table.
    sqlite(u"INSERT INTO playlists (name, created_at, sort_order) VALUES ('Mix', '2026-01-01', 0);"
           " INSERT INTO playlist_tracks (playlist_id, track_id, position) SELECT 1, id, id FROM tracks;"_qs);
    QThreadPool* global = QThreadPool::globalInstance();
    const int threads = global->maxThreadCount();
    global->setMaxThreadCount(1);
    // Every reader taken, so the reload's reads wait where they run.
    DatabasePool& database = *m.db()->dbWriter;
    std::atomic<int> holding = 0;
    std::atomic<bool> release = false;
    std::vector<std::thread> readers;
    // Each read blocks its thread until the release, so each needs a thread of its own. Plain
    // threads are used because blocked tasks in the global pool would fill the very pool under
    // test.
    for (int i = 0; i < database.options().readerCount; ++i)
        readers.emplace_back([&] {
            database.read([&](Connection&) {
                ++holding;
                // Longer than the 4 s deadline below, so the readers are still taken when the pool
                // is probed, and limited, so that the threads end even if the release never comes.
                QDeadlineTimer held(8000);
                while (!release && !held.hasExpired())
                    QThread::msleep(1);
            });
        });
    // The order matters: the release must be set before the joins, or they would wait for the
    // holds to run out. The joins must happen before the vector is destroyed, because destroying a
    // thread that is still joinable ends the process.
    const auto restore = qScopeGuard([&] {
        release = true;
        for (std::thread& reader : readers)
            reader.join();
        global->setMaxThreadCount(threads);
    });
    QDeadlineTimer deadline(4000);
    while (holding < database.options().readerCount && !deadline.hasExpired())
        QThread::msleep(1);
    // Had one reader stayed free, the reload could finish without waiting, and the check of the
    // pool would pass whatever pool the covers used.
    ASSERT_EQ(holding, database.options().readerCount);

    QFuture<void> reload = m.reloadPlaylistsInBackground();
    // A covers read on the global pool would take its one thread about now.
    QDeadlineTimer started(1000);
    // Gives a covers read up to a second to appear on the global pool, so that the probe does not
    // slip in ahead of it. When all is well nothing appears, and the whole second passes.
    while (global->activeThreadCount() == 0 && !started.hasExpired())
        QThread::msleep(1);
    EXPECT_TRUE(globalPoolRunsATask(deadline)) << "a task on the global pool waited for the playlists' covers";

    release = true;
    // This reload is waited for by running Qt's event loop, with no turn of the scheduler, unlike
    // the metadata reloads. A second release by the guard at the end does no harm.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reload.isFinished(); }, 10000));
    ASSERT_EQ(m.playlists().size(), 1);
    EXPECT_EQ(m.playlistTrackCountsById().value(m.playlists().first().id), 2);
    EXPECT_EQ(m.playlistCoverAlbumsById().value(m.playlists().first().id).size(), 2);
}

// Shows three rules of the background reload in turn: it publishes on the main thread's turn, an
// older result does not replace a newer one, and a failed read is done again synchronously so that
// its error reaches the user.
TEST_F(LibraryModelTest, BackgroundReloadPublishesOnTheMainTurnAndOnlyWhileNewest)
{
    ManualScheduler scheduler;
    LibraryModel m(scheduler);
    m.bootstrapCore();
    seedTracks(3);
    m.setSelectedLibraryFolderId(999);

    // Read on a worker; nothing is published until the main thread's turn.
    QFuture<void> first = m.reloadBrowseMetadataInBackground();
    ASSERT_TRUE(awaitPosted(scheduler, 1));
    // The read is complete and waiting in the scheduler, yet the lists are still empty and the
    // future is unfinished. Code that waits on the future thus finds the lists filled.
    EXPECT_TRUE(m.albums().isEmpty());
    EXPECT_FALSE(first.isFinished());
    scheduler.runDue();
    EXPECT_TRUE(first.isFinished());
    EXPECT_EQ(m.libraryFolders().size(), 2); // the seeded folder and the managed one
    EXPECT_EQ(m.selectedLibraryFolderId(), std::nullopt);
    EXPECT_EQ(m.artists().size(), 2);
    EXPECT_EQ(m.albums().size(), 2);
    EXPECT_EQ(m.genres().size(), 1);
    EXPECT_EQ(m.composers().size(), 2);
    EXPECT_EQ(m.libraryTrackCount(), 3);

    // An older read finishing after a newer reload of either form is dropped, and still ends.
    const struct {
        const char* name;
        bool newerInBackground;
    } cases[] = {{"synchronous", false}, {"background", true}};
    // Counts the rows and numbers the new paths at once. The first case adds files 3 and 4 and
    // expects 5 tracks, the second adds 5 and 6 and expects 7.
    int tracks = 3;
    for (const auto& c : cases) {
        QFuture<void> older = m.reloadBrowseMetadataInBackground();
        // Waiting here makes sure that the older read has already taken its counts, before the new
        // rows go in. It then holds an outdated number that would show if it were published.
        ASSERT_TRUE(awaitPosted(scheduler, 1)) << c.name;
        // Two more tracks of a known album, after the older read.
        for (int i = 0; i < 2; ++i, ++tracks)
            sqlite(u"INSERT INTO tracks (path, title, artist, album, duration_seconds, library_folder_id) VALUES"
                   " ('/music/b/%1.mp3', 'Song', 'Artist 0', 'Album 0', 100,"
                   " (SELECT id FROM library_folders WHERE path_prefix = '/music'));"_qs.arg(tracks));
        if (c.newerInBackground) {
            (void)m.reloadBrowseMetadataInBackground();
            ASSERT_TRUE(awaitPosted(scheduler, 2)) << c.name;
        } else {
            m.reloadBrowseMetadata(false);
        }
        // Runs the older result along with the newer one if that was a background reload too.
        // After a synchronous reload the outdated result runs last, so it must be recognised as
        // old and not merely be overwritten.
        scheduler.runDue();
        // A dropped result must still finish its future, or whoever waits on it would wait for
        // ever.
        EXPECT_TRUE(older.isFinished()) << c.name;
        EXPECT_EQ(m.libraryTrackCount(), tracks) << c.name;
    }

    // A failed read goes the synchronous way, which reports it.
    const auto source = std::make_shared<ScriptedGenreSource>([]() -> QList<BrowseTagSummary> {
        throw DatabaseError(10, u"disk I/O error"_qs);
    });
    m.setGenreSource(source);
    (void)m.reloadBrowseMetadataInBackground();
    ASSERT_TRUE(awaitPosted(scheduler, 1));
    scheduler.runDue();
    // One call on the worker, whose error is not shown, and one from the synchronous reload on the
    // main turn, which fails in the same way and sets the error.
    EXPECT_EQ(source->calls, 2);
    EXPECT_TRUE(m.lastError());
}

// Works on static functions with hand-made values, so no library is opened. Covers which of two
// like albums is kept, how tracks are gathered into albums, and how their genres become one line.
TEST(LibraryModelAlbumSummaries, DeduplicateGroupAndJoinGenres)
{
    const auto summary = [](QString artist, QString album, qint64 tracks, qint64 maxId) {
        AlbumSummary s;
        s.artist = std::move(artist);
        s.album = std::move(album);
        s.albumKey = s.artist + u'|' + s.album;
        s.trackCount = tracks;
        s.maxTrackId = maxId;
        return s;
    };
    // Artists differing only in case: the bigger album stays; on equal counts the newer one.
    auto kept = LibraryModel::deduplicatedBrowseAlbumSummaries(
        {summary(u"Nina"_qs, u"Blue"_qs, 12, 9), summary(u"NINA"_qs, u"Blue"_qs, 17, 1), summary(u"Zed"_qs, u"alpha"_qs, 3, 1),
         summary(u"Zed"_qs, u"Alpha"_qs, 3, 7)});
    // For Blue the 17 tracks win over 12 although the newest track id there is lower, 1 against 9.
    // For alpha both have 3 tracks, so the higher track id decides, 7 over 1, and its spelling
    // Alpha is kept.
    ASSERT_EQ(kept.size(), 2);
    // The result does not follow the input, where Nina's albums came first: Alpha now stands
    // before Blue.
    EXPECT_EQ(kept[0].album, u"Alpha"_qs);
    EXPECT_EQ(kept[1].trackCount, 17);

    const auto track = [](qint64 id, QString path, QString album, std::optional<QString> genre, QString compiledBy = {}) {
        Track t;
        t.id = id;
        t.path = std::move(path);
        t.artist = u"Nina"_qs;
        t.album = std::move(album);
        t.genre = std::move(genre);
        t.playCount = 2;
        CanonicalTrackTags tags;
        // A null string, the default, means that the tag is not set at all, while a string of
        // blanks is stored as it is. The grouping has to treat those blanks as no value.
        if (!compiledBy.isNull())
            tags.compiledBy = compiledBy;
        t.canonicalTags = tags;
        return t;
    };
    // The tracks are given out of path order on purpose: 10.mp3 stands before 2.mp3 here and would
    // also do so in a plain text sort. In numeric order 2.mp3 leads, so its title, genre and
    // compiler represent the album, trimmed of blanks. "blue " and "Blue" fall into one group.
    const QList<Track> tracks = {track(3, u"/m/b/10.mp3"_qs, u"blue "_qs, u"Rock"_qs, u" DJ A "_qs),
                                 track(1, u"/m/b/2.mp3"_qs, u"Blue"_qs, u" rock "_qs, u"DJ B"_qs),
                                 track(2, u"/m/c/1.mp3"_qs, u"Calm"_qs, u"Jazz"_qs, u"  "_qs)};
    const auto grouped = LibraryModel::albumSummariesGroupedByEmbeddedAlbumTitle(tracks, u"Headliner"_qs);
    ASSERT_EQ(grouped.size(), 2);
    EXPECT_EQ(grouped[0].album, u"Blue"_qs); // first by path, numeric order
    EXPECT_EQ(grouped[0].artist, u"Headliner"_qs);
    EXPECT_EQ(grouped[0].trackCount, 2);
    // Two tracks with 2 plays each. The highest track id, 3, comes from 10.mp3, so it is taken
    // over the whole group and not from the leading track.
    EXPECT_EQ(grouped[0].playCount, 4);
    EXPECT_EQ(grouped[0].maxTrackId, 3);
    EXPECT_EQ(grouped[0].year, std::nullopt);
    EXPECT_EQ(grouped[0].representativeGenre, u"rock"_qs); // the first track's spelling
    EXPECT_EQ(grouped[0].representativeCompiledBy, u"DJ B"_qs);
    EXPECT_EQ(grouped[1].representativeCompiledBy, std::nullopt);
    // The artist's one album by the library's keys, where lower case alone makes two.
    QList<Track> spelt = {track(4, u"/m/d/1.mp3"_qs, u"Night"_qs, std::nullopt), track(5, u"/m/d/2.mp3"_qs, u"\uFF2E\uFF49ght"_qs, std::nullopt)};
    spelt[1].artist = u"\uFF2E\uFF29\uFF2E\uFF21"_qs;
    const auto one = LibraryModel::albumSummariesGroupedByEmbeddedAlbumTitle(spelt, u"Nina"_qs);
    // The second track's title and artist use code points outside ASCII that lower-casing does not
    // turn into the plain letters. One album of two tracks shows that the grouping compares by the
    // library's key and not by lower-cased text.
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].trackCount, 2);

    // "Rock" and " rock " count as one genre once trimmed and compared without case, and the first
    // spelling is kept. The names are then sorted, so Jazz leads although it came last.
    EXPECT_EQ(LibraryModel::normalizedDistinctGenreLine(
                  {track(1, {}, {}, u"Rock"_qs), track(2, {}, {}, u" rock "_qs), track(3, {}, {}, u"Jazz"_qs)}),
              u"Jazz, Rock"_qs);
    // Without any usable genre the result is nullopt and not an empty line, so a caller can tell
    // that there is nothing to show.
    EXPECT_EQ(LibraryModel::normalizedDistinctGenreLine({track(1, {}, {}, std::nullopt), track(2, {}, {}, u" "_qs)}),
              std::nullopt);
}

// A drill list may hold the same track more than once, and a change to it must reach every copy.
// The return value says whether a copy was found; without a drill context that is false.
TEST(MainSurfaceNavigationStore, PatchesEveryCopyOfTheDrillTrack)
{
    MainSurfaceNavigationStore store;
    const auto retitle = [](Track& t) { t.title = u"New"_qs; };
    EXPECT_FALSE(store.patchDrillTrack(1, retitle));
    Track a;
    a.id = 1;
    Track b;
    b.id = 1;
    Track c;
    c.id = 3;
    // Two entries with id 1 stand on either side of one with id 3, so a patch that stopped at the
    // first match would leave the last entry without its title.
    store.setDrillContext(LibraryNavigation::DrillContext{LibraryNavigation::DrillRoute::genre(u"Rock"_qs), {a, c, b}});
    int changes = 0;
    QObject::connect(&store, &MainSurfaceNavigationStore::drillContextChanged, [&] { ++changes; });
    // The counter is connected after the context was set and is compared once at the end. The
    // expected 1 therefore covers both calls: no signal for the id that is not in the list, and a
    // single one for the two copies changed together.
    EXPECT_FALSE(store.patchDrillTrack(2, retitle));
    EXPECT_TRUE(store.patchDrillTrack(1, retitle));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(store.drillContext()->tracks[0].title, u"New"_qs);
    EXPECT_EQ(store.drillContext()->tracks[1].title, QString());
    EXPECT_EQ(store.drillContext()->tracks[2].title, u"New"_qs);
}
