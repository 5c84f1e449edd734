#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "tests/KavroApp/HeldReads.h"

#include <gtest/gtest.h>
#include <utility>

using namespace kavro;
using namespace kavro::testing;
using Section = LibraryNavigation::Section;

namespace {

Track trackAt(const QString& path)
{
    Track track;
    track.id = -1;
    track.title = path;
    track.path = path;
    return track;
}

// A model over an in-memory library whose source reads are held until the test runs them, and whose
// results come back through a manual scheduler.
class LibrarySourceModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsStore::setStandard(&settings);
        model = std::make_unique<LibraryModel>(scheduler);
        model->setDb(database);
        model->setRepository(repository);
        model->setLibrarySourceReadRunnerForTesting(reads.runner());
        model->librarySourceTracks.setPageRunnerForTesting(reads.runner());
        model->navigation.setSection(Section::library);
        music = addFolder(u"/music"_qs);
        other = addFolder(u"/other"_qs);
    }
    void TearDown() override
    {
        model.reset();
        SettingsStore::setStandard(nullptr);
    }

    qint64 addFolder(const QString& prefix)
    {
        return database->dbWriter->write([&](Connection& db) {
            db.run(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                   " VALUES (?, x'00', ?, 0, 1)"_qs,
                   prefix, prefix);
            return db.fetchOneInt64(u"SELECT last_insert_rowid()"_qs).value_or(0);
        });
    }

    // count tracks in the folder, two to an album, one artist per ten albums.
    void addTracks(qint64 folder, const QString& prefix, int count)
    {
        database->dbWriter->write([&](Connection& db) {
            for (int i = 0; i < count; ++i) {
                TrackRecord record;
                record.path = prefix + u"/%1.mp3"_qs.arg(i, 4, 10, QChar(u'0'));
                record.title = u"Song %1"_qs.arg(i, 4, 10, QChar(u'0'));
                record.album = u"Album %1"_qs.arg(i / 2);
                record.artist = u"Artist %1"_qs.arg(i / 20);
                record.durationSeconds = 200;
                record.trackNumber = i % 2 + 1;
                record.libraryFolderId = folder;
                record.insert(db);
            }
        });
        database->dbWriter->write([](Connection& db) {
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
        repository->invalidateBrowseForeignKeyCoverageCache();
    }

    // Runs the held reads in order and delivers their results; returns how many ran.
    int runReads() { return reads.runAll(scheduler); }
    // One turn of the main thread, then every read it started.
    int settle()
    {
        scheduler.runDue();
        return runReads();
    }

    InMemorySettingsStore settings;
    ManualScheduler scheduler;
    std::shared_ptr<LibraryDatabase> database = LibraryDatabase::openInMemoryForDiagnostics();
    std::shared_ptr<LibraryRepository> repository = std::make_shared<LibraryRepository>(database);
    std::unique_ptr<LibraryModel> model;
    HeldReads reads;
    qint64 music = 0;
    qint64 other = 0;
};

TEST_F(LibrarySourceModelTest, TracksComeInPagesOf200UntilTheSourceEnds)
{
    struct Case {
        const char* name;
        int tracks;
        QList<int> offsetsAfterEachPage; // after the first page, then after each further one
        QList<bool> hasMoreAfterEachPage;
    };
    const QList<Case> cases = {
        {"401 tracks: 200, 200, 1", 401, {200, 400, 401}, {true, true, false}},
        {"exactly 200: one page", 200, {200}, {false}},
        {"3 tracks", 3, {3}, {false}},
        {"empty folder", 0, {0}, {false}},
    };
    for (const Case& c : cases) {
        const qint64 folder = addFolder(u"/case/%1"_qs.arg(c.tracks));
        addTracks(folder, u"/case/%1"_qs.arg(c.tracks), c.tracks);
        addTracks(other, u"/other/%1"_qs.arg(c.tracks), 5); // another folder's tracks never count
        model->setSelectedLibraryFolderId(folder);
        model->beginLibrarySourceReload(false);
        EXPECT_EQ(settle(), 3) << c.name; // albums, artists and the first page
        EXPECT_EQ(model->librarySourceLoadedKey, QString::number(folder)) << c.name;
        EXPECT_EQ(model->sourceTrackTotalCount(), c.tracks) << c.name;
        EXPECT_EQ(model->sourceAlbums().size(), (c.tracks + 1) / 2) << c.name;
        EXPECT_EQ(model->sourceArtists().size(), (c.tracks + 19) / 20) << c.name;
        PagedTrackList& songs = model->librarySourceTracks;
        for (int page = 0; page < c.offsetsAfterEachPage.size(); ++page) {
            if (page > 0) {
                songs.loadPage(false);
                EXPECT_TRUE(songs.isLoading()) << c.name;
                EXPECT_EQ(runReads(), 1) << c.name << " page " << page;
            }
            EXPECT_EQ(songs.offset(), c.offsetsAfterEachPage[page]) << c.name << " page " << page;
            EXPECT_EQ(model->sourceTracks().size(), c.offsetsAfterEachPage[page]) << c.name << " page " << page;
            EXPECT_EQ(songs.hasMore(), c.hasMoreAfterEachPage[page]) << c.name << " page " << page;
            EXPECT_FALSE(songs.isLoading()) << c.name;
        }
        // Nothing left: the rows in view are all there, nothing is read.
        songs.loadAround(0, std::max(0, c.tracks - 1));
        EXPECT_EQ(runReads(), 0) << c.name;
        if (c.tracks == 401) { // pages join without gaps or repeats
            EXPECT_EQ(model->sourceTracks()[200].title, u"Song 0200"_qs);
        }
    }

    model->setSelectedLibraryFolderId(std::nullopt);
    model->beginLibrarySourceReload(false);
    settle();
    EXPECT_EQ(model->librarySourceLoadedKey, u"all"_qs);
    EXPECT_EQ(model->sourceTrackTotalCount(), 401 + 200 + 3 + 4 * 5);
}

// The folder's songs page in the order they were first read in, whatever the Songs list does
// meanwhile; a new Songs order reads the folder again at its next entry.
TEST_F(LibrarySourceModelTest, AFolderPagesInItsOwnOrderAfterSongsIsSortedElsewhere)
{
    addTracks(music, u"/music"_qs, 450);
    model->setSelectedLibraryFolderId(music);
    model->beginLibrarySourceReload(false);
    settle();
    ASSERT_EQ(model->sourceTracks().size(), 200);
    EXPECT_EQ(model->sourceTracks().first().title, u"Song 0000"_qs);

    model->navigation.setSection(Section::songs);
    model->setTrackListSort(TrackListColumnID::title, false); // Songs, descending
    settle();
    model->navigation.setSection(Section::library);
    PagedTrackList& songs = model->librarySourceTracks;
    songs.loadAround(200, 449);
    runReads();
    ASSERT_EQ(songs.offset(), 450);
    for (int row = 0; row < 450; ++row)
        ASSERT_EQ(songs.trackAt(row)->title, u"Song %1"_qs.arg(row, 4, 10, QChar(u'0'))) << "row " << row;
    EXPECT_FALSE(model->librarySourceLoadedKey) << "the next entry reads the folder in the new order";
}

// A change to the library made while another section shows (a removal in Songs) reaches a folder
// list read before it: the next entry reads the list again, its total the library's own.
TEST_F(LibrarySourceModelTest, AFolderListReadBeforeAChangeElsewhereIsReadAgainAtItsNextEntry)
{
    addTracks(music, u"/music"_qs, 30);
    for (const std::optional<qint64> folder : {std::optional<qint64>(music), std::optional<qint64>()}) {
        SCOPED_TRACE(folder ? "a folder page" : "All Libraries");
        model->setSelectedLibraryFolderId(folder);
        model->selectSection(Section::library, true);
        model->beginLibrarySourceReload(false);
        settle();
        const int before = model->sourceTrackTotalCount();
        ASSERT_GT(before, 0);

        model->selectSection(Section::songs, true);
        settle();
        database->dbWriter->write([](Connection& db) {
            db.run(u"DELETE FROM tracks WHERE id = (SELECT MAX(id) FROM tracks)"_qs);
        });
        model->reloadBrowseMetadata(false);
        settle();

        model->selectSection(Section::library, true);
        settle();
        settle();
        EXPECT_EQ(model->sourceTrackTotalCount(), before - 1);
        EXPECT_EQ(model->librarySourceLoadedKey, folder ? QString::number(*folder) : u"all"_qs);
    }
}

// A read of All Libraries already on its way when the library or the Songs order changes (the first
// screen's prefetch) lands after the change: it marks nothing loaded, leaves no loading flag behind,
// and the next entry shows the library as it now is.
TEST_F(LibrarySourceModelTest, AReadOnItsWayAcrossAChangeElsewhereIsDroppedAndTheNextEntryReadsAgain)
{
    addTracks(music, u"/music"_qs, 30);
    const auto sqliteCount = [&] {
        return database->dbWriter->read([](Connection& db) { return db.fetchOneInt64(u"SELECT COUNT(*) FROM tracks"_qs).value_or(-1); });
    };
    struct Case {
        const char* name;
        std::function<void()> change;
        QString firstTitle; // of the list entered afterwards
    };
    const QList<Case> cases = {
        {"a removal",
         [&] {
             database->dbWriter->write([](Connection& db) { db.run(u"DELETE FROM tracks WHERE id = (SELECT MAX(id) FROM tracks)"_qs); });
             model->reloadBrowseMetadata(false);
         },
         u"Song 0000"_qs},
        {"a Songs sort", [&] { model->setTrackListSort(TrackListColumnID::title, false); }, u"Song 0028"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setSelectedLibraryFolderId(std::nullopt);
        model->selectSection(Section::songs, true);
        settle();
        model->librarySourceLoadedKey.reset(); // as at launch
        model->prefetchLibraryAllMusicIfNeeded();
        // The read is done before the change; what it brought lands after it.
        ASSERT_EQ(reads.size(), 3);
        for (const auto& part : std::exchange(reads, {}))
            part();

        c.change();
        settle();
        EXPECT_FALSE(model->sourceContentLoading());
        EXPECT_FALSE(model->librarySourceLoadedKey);

        model->selectSection(Section::library, true);
        settle();
        settle();
        EXPECT_EQ(model->sourceTrackTotalCount(), sqliteCount());
        ASSERT_FALSE(model->sourceTracks().isEmpty());
        EXPECT_EQ(model->sourceTracks().first().title, c.firstTitle);
        EXPECT_EQ(model->librarySourceLoadedKey, u"all"_qs);
    }
}

TEST_F(LibrarySourceModelTest, OnlyTheNewestReloadApplies)
{
    addTracks(music, u"/music"_qs, 4);
    addTracks(other, u"/other"_qs, 6);

    // Two reloads in one turn: one read, the second's, and the flag holds until it lands.
    model->setSelectedLibraryFolderId(music);
    model->beginLibrarySourceReload(false);
    model->setSelectedLibraryFolderId(other);
    model->beginLibrarySourceReload(false);
    scheduler.runDue();
    EXPECT_EQ(reads.size(), 3);
    EXPECT_TRUE(model->sourceContentLoading());
    runReads();
    EXPECT_FALSE(model->sourceContentLoading());
    EXPECT_EQ(model->sourceTrackTotalCount(), 6);
    EXPECT_EQ(model->librarySourceLoadedKey, QString::number(other));

    // A reload begun while a read is out: the shown lists stay until the newer read lands, and the
    // older result, arriving late, changes nothing.
    model->setSelectedLibraryFolderId(music);
    model->beginLibrarySourceReload(false);
    scheduler.runDue();
    ASSERT_EQ(reads.size(), 3);
    const QList<std::function<void()>> staleRead = std::exchange(reads, {});
    model->setSelectedLibraryFolderId(other);
    model->beginLibrarySourceReload(false);
    EXPECT_EQ(model->sourceTrackTotalCount(), 6); // earlier content still shown
    EXPECT_TRUE(model->sourceContentLoading());
    scheduler.runDue();
    for (const auto& part : staleRead)
        part();
    scheduler.runDue();
    EXPECT_EQ(model->sourceTrackTotalCount(), 6);
    EXPECT_TRUE(model->sourceContentLoading());
    runReads();
    EXPECT_EQ(model->sourceTrackTotalCount(), 6);
    EXPECT_EQ(model->librarySourceLoadedKey, QString::number(other));
    EXPECT_FALSE(model->sourceContentLoading());

    // Clearing presentation empties the lists and the key at once.
    model->beginLibrarySourceReload(true);
    EXPECT_TRUE(model->sourceAlbums().isEmpty());
    EXPECT_EQ(model->sourceTrackTotalCount(), 0);
    EXPECT_FALSE(model->librarySourceLoadedKey);
    settle();
    EXPECT_EQ(model->sourceTrackTotalCount(), 6);
}

TEST_F(LibrarySourceModelTest, PageOfAnEarlierSourceIsDropped)
{
    addTracks(music, u"/music"_qs, 250);
    addTracks(other, u"/other"_qs, 3);
    model->setSelectedLibraryFolderId(music);
    model->beginLibrarySourceReload(false);
    settle();
    model->librarySourceTracks.loadPage(false); // page of /music, held
    ASSERT_EQ(reads.size(), 1);
    const auto page = reads.takeFirst();
    model->setSelectedLibraryFolderId(other);
    model->beginLibrarySourceReload(false);
    settle();
    page();
    scheduler.runDue();
    EXPECT_EQ(model->sourceTracks().size(), 3);
    EXPECT_EQ(model->librarySourceTracks.offset(), 3);
    EXPECT_FALSE(model->librarySourceTracks.isLoading());
}

TEST_F(LibrarySourceModelTest, LeavingLibraryBeforeTheTurnLoadsNothing)
{
    addTracks(music, u"/music"_qs, 4);
    model->setSelectedLibraryFolderId(music);
    model->beginLibrarySourceReload(false);
    EXPECT_TRUE(model->sourceContentLoading());
    model->navigation.setSection(Section::albums);
    EXPECT_EQ(settle(), 0);
    EXPECT_FALSE(model->sourceContentLoading());
    EXPECT_FALSE(model->librarySourceLoadedKey);
    EXPECT_TRUE(model->sourceAlbums().isEmpty());
}

TEST_F(LibrarySourceModelTest, NoLibraryOrAFailedReadLeavesNothingMarkedLoaded)
{
    addTracks(music, u"/music"_qs, 4);
    model->setSelectedLibraryFolderId(music);
    model->beginLibrarySourceReload(false);
    settle();
    ASSERT_EQ(model->librarySourceLoadedKey, QString::number(music));

    // A read that fails: the message, no key, and the flag down so the next entry reloads.
    database->dbWriter->write([](Connection& db) { db.run(u"ALTER TABLE tracks RENAME TO tracks_gone"_qs); });
    model->reloadLibrarySourceData();
    runReads();
    EXPECT_TRUE(model->lastError().has_value());
    EXPECT_FALSE(model->librarySourceLoadedKey);
    EXPECT_FALSE(model->sourceContentLoading());

    model->setRepository(nullptr);
    model->reloadLibrarySourceData();
    EXPECT_EQ(reads.size(), 0);
    EXPECT_TRUE(model->sourceAlbums().isEmpty());
    EXPECT_TRUE(model->sourceArtists().isEmpty());
    EXPECT_TRUE(model->sourceTracks().isEmpty());
    EXPECT_EQ(model->sourceTrackTotalCount(), 0);
    EXPECT_FALSE(model->librarySourceTracks.hasMore());
    EXPECT_FALSE(model->librarySourceLoadedKey);

    // A generation that is no longer current runs nothing.
    model->setRepository(repository);
    model->reloadLibrarySourceData(model->librarySourceReloadGeneration + 1);
    EXPECT_EQ(reads.size(), 0);
}

TEST(LibrarySourceFilterTracks, KeepsTheFolderAndWhatLiesBelowIt)
{
    const QList<Track> tracks = {trackAt(u"/Music/A/x.mp3"_qs), trackAt(u"/Music/A/./y.mp3"_qs),
                                 trackAt(u"/Music/AB/z.mp3"_qs), trackAt(u"/Music/A/../AB/w.mp3"_qs),
                                 trackAt(u"/Music/A"_qs), trackAt(u"/Other/v.mp3"_qs)};
    struct Case {
        const char* name;
        std::optional<QString> prefix;
        QStringList kept;
    };
    const QList<Case> cases = {
        {"no prefix keeps everything", std::nullopt,
         {u"/Music/A/x.mp3"_qs, u"/Music/A/./y.mp3"_qs, u"/Music/AB/z.mp3"_qs, u"/Music/A/../AB/w.mp3"_qs,
          u"/Music/A"_qs, u"/Other/v.mp3"_qs}},
        {"folder, not its neighbour", u"/Music/A"_qs, {u"/Music/A/x.mp3"_qs, u"/Music/A/./y.mp3"_qs, u"/Music/A"_qs}},
        {"trailing slash on the prefix", u"/Music/A/"_qs, {u"/Music/A/x.mp3"_qs, u"/Music/A/./y.mp3"_qs, u"/Music/A"_qs}},
        {"the neighbour, through ..", u"/Music/AB"_qs, {u"/Music/AB/z.mp3"_qs, u"/Music/A/../AB/w.mp3"_qs}},
        {"the root holds everything", u"/"_qs,
         {u"/Music/A/x.mp3"_qs, u"/Music/A/./y.mp3"_qs, u"/Music/AB/z.mp3"_qs, u"/Music/A/../AB/w.mp3"_qs,
          u"/Music/A"_qs, u"/Other/v.mp3"_qs}},
    };
    for (const Case& c : cases) {
        QStringList kept;
        for (const Track& track : LibraryModel::filterTracks(tracks, c.prefix))
            kept.append(track.path);
        EXPECT_EQ(kept, c.kept) << c.name;
    }
}

} // namespace
