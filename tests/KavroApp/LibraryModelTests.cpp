#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"

#include <functional>
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace kavro;
using Section = LibraryNavigation::Section;

namespace {

// A temporary flavour folder and an in-memory settings store installed as the standard ones.
class LibraryModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        KavroAppStorage::setDataRootOverride(root.path());
        SettingsStore::setStandard(&settings);
    }
    void TearDown() override
    {
        SettingsStore::setStandard(nullptr);
        KavroAppStorage::setDataRootOverride({});
    }

    QString supportFolder() const { return KavroAppStorage::applicationSupportDirectory(false); }
    QString databasePath() const { return supportFolder() + u"/library.sqlite"_qs; }

    // The sqlite3 command-line tool on the library file: an independent reader and writer.
    QString sqlite(const QString& sql) const
    {
        QProcess process;
        process.start(u"sqlite3"_qs, {u"-batch"_qs, databasePath(), sql});
        EXPECT_TRUE(process.waitForFinished(10000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // Tracks under a registered folder "/music", with genres and composers for the tag source.
    void seedTracks(int count) const
    {
        sqlite(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
               " VALUES ('/music', x'00', 'Music', 5, 1);"_qs);
        for (int i = 0; i < count; ++i)
            sqlite(u"INSERT INTO tracks (path, title, artist, album, duration_seconds, genre, library_folder_id)"
                   " VALUES ('/music/a/%1.mp3', 'Song %1', 'Artist %2', 'Album %2', 100, 'Rock',"
                   " (SELECT id FROM library_folders WHERE path_prefix = '/music'));"_qs.arg(i).arg(i % 2));
    }

    std::optional<LibraryFolderRoot> managedFolder(const LibraryModel& model) const
    {
        for (const LibraryFolderRoot& folder : model.libraryFolders())
            if (folder.label == u"Kavro Library")
                return folder;
        return std::nullopt;
    }

    QTemporaryDir root;
    InMemorySettingsStore settings;
};

// Genre tiles from a function, so a test can fail or cancel the reload part-way.
class ScriptedGenreSource final : public LibraryModelGenreSource {
public:
    explicit ScriptedGenreSource(std::function<QList<BrowseTagSummary>()> genres) : m_genres(std::move(genres)) {}
    QList<BrowseTagSummary> genres(LibraryRepository&) override { ++calls; return m_genres(); }
    QList<BrowseTagSummary> composers(LibraryRepository&) override { return {{u"Bach"_qs, 1, 1}}; }
    int calls = 0;

private:
    std::function<QList<BrowseTagSummary>()> m_genres;
};

} // namespace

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
    SettingsStore::setStandard(&settings);
}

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
    EXPECT_EQ(m.startupPhase(), LibraryModel::StartupPhase::bootstrapping);
    EXPECT_TRUE(m.db() && m.repository() && m.indexer() && m.artworkCache());
    EXPECT_EQ(m.songsBrowse.reader(), m.repository().get());
    EXPECT_EQ(sqlite(u"PRAGMA integrity_check;"_qs), u"ok"_qs);
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('tracks', 'library_folders');"_qs),
              u"2"_qs);
    EXPECT_FALSE(m.lastError());
}

TEST_F(LibraryModelTest, BootstrapOnANonDatabaseFileReportsIt)
{
    QDir().mkpath(KavroAppStorage::applicationSupportDirectory(true));
    QFile file(databasePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'x'));
    file.close();

    LibraryModel m;
    m.bootstrapCore();
    EXPECT_FALSE(m.isLibraryCoreReady());
    EXPECT_EQ(m.startupPhase(), LibraryModel::StartupPhase::bootstrapping);
    EXPECT_EQ(m.db(), nullptr);
    ASSERT_TRUE(m.lastError());
    EXPECT_EQ(*m.lastError(), u"file is not a database"_qs);
    m.loadBrowseContentFromDatabase();
    EXPECT_FALSE(m.isBrowseContentLoaded());
    EXPECT_EQ(m.contentSection(), Section::home);
}
