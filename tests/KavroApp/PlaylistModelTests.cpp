// The model's playlist actions on a real library: the lists they patch at once, the worker read
// that follows, the open playlist page, and errors that end in lastError.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/TrackList/PlaylistAddMenu.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"

#include <gtest/gtest.h>
#include <QTest>

#include "Support/QtPrinting.h"
#include "Support/WaitInEventLoop.h"

using namespace kavro;
using DrillRoute = LibraryNavigation::DrillRoute;

namespace {

// Each test drives a LibraryModel over an in-memory database, while a repository on that same
// database shows what is really stored. A call on the model first patches its own lists, counts
// and open page, then queues the write, and a read afterwards brings in the stored values. So a
// check placed straight after a call sees the patch, and a check on stored data first waits in the
// event loop, for five seconds at the longest.
class PlaylistModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The store has to be in place before the model is built. Only its address is handed over,
        // so the fixture keeps ownership.
        SettingsStore::setStandard(&settings);
        model = std::make_unique<LibraryModel>();
        model->setDb(database);
        model->setRepository(repository);
        // The write returns the new folder's id, which every track record below has to carry.
        const qint64 folder = database->dbWriter->write([&](Connection& db) {
            db.run(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                   " VALUES ('/music', x'00', 'Music', 0, 1)"_qs);
            return db.lastInsertRowId();
        });
        // Gives tracks[0] One on album A, tracks[1] Two on B and tracks[2] Three on C. Separate
        // albums make the cover order visible, and the shared genre lets one smart rule match all
        // three.
        for (const auto& [title, album] : {std::pair{u"One"_qs, u"A"_qs}, {u"Two"_qs, u"B"_qs}, {u"Three"_qs, u"C"_qs}}) {
            TrackRecord record;
            record.path = u"/music/%1.mp3"_qs.arg(title);
            record.title = title;
            record.artist = u"Artist"_qs;
            record.album = album;
            record.genre = u"pop"_qs;
            record.durationSeconds = 100;
            record.libraryFolderId = folder;
            database->dbWriter->write([&](Connection& db) { record.insert(db); });
            // The insert fills in the record's id. The row is then read back as a Track, the type
            // the model's playlist calls take.
            tracks.append(repository->fetchTrack(*record.id));
        }
        model->navigation.setSection(LibraryNavigation::Section::playlists);
    }
    void TearDown() override
    {
        // The model goes first, while the settings and database it was given still exist. The
        // global settings pointer is cleared next, because the store it points to dies with the
        // fixture.
        model.reset();
        SettingsStore::setStandard(nullptr);
    }

    // Waits until the worker's read of the playlists has landed.
    bool settled(qint64 id, qint64 count)
    {
        // The default of -1 keeps a playlist with no count apart from one that counts 0.
        return QTest::qWaitFor([&] { return model->playlistTrackCountsById().value(id, -1) == count; }, 5000);
    }

    // Null when no drill is open or when the open one is not a playlist page. The pointer is
    // borrowed from the route, so call this again after each action instead of keeping it.
    const Playlist* openPage() const
    {
        const auto& drill = model->navigation.drill();
        const auto* page = drill ? drill->as<DrillRoute::PlaylistDetail>() : nullptr;
        return page ? &page->playlist : nullptr;
    }

    InMemorySettingsStore settings;
    // Must stay above the repository, whose initialiser uses it: members are built in the order
    // they are declared.
    std::shared_ptr<LibraryDatabase> database = LibraryDatabase::openInMemoryForDiagnostics();
    std::shared_ptr<LibraryRepository> repository = std::make_shared<LibraryRepository>(database);
    std::unique_ptr<LibraryModel> model;
    QList<Track> tracks;
};

TEST_F(PlaylistModelTest, CreateListsAtOnceAndAddFillsCountAndCovers)
{
    // A name of nothing but whitespace trims to empty and gives no playlist. The list size of 1
    // checked below shows that it left nothing behind either.
    EXPECT_FALSE(test::landed(model->createPlaylist(u" \n "_qs)));
    const std::optional<Playlist> created = test::landed(model->createPlaylist(u"  Road Trip \n"_qs));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->name, u"Road Trip"_qs);
    // Listed before any reload ran.
    ASSERT_EQ(model->playlists().size(), 1);
    EXPECT_EQ(model->playlists().first(), *created);
    EXPECT_EQ(model->playlistTrackCountsById().value(created->id), 0);

    // Counted at once; the covers come with the read after the write.
    model->addTracksToPlaylist({tracks[1], tracks[0], tracks[1]}, *created);
    // A track given twice is two entries, so B, A, B counts 3.
    EXPECT_EQ(model->playlistTrackCountsById().value(created->id), 3);
    // Covers are per album, not per entry: B, A, B gives two, in order of first appearance, so B
    // comes before A.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->playlistCoverAlbumsById().value(created->id).size() == 2; }, 5000));
    QStringList covers;
    for (const AlbumSummary& album : model->playlistCoverAlbumsById().value(created->id))
        covers.append(album.album);
    EXPECT_EQ(covers, (QStringList{u"B"_qs, u"A"_qs}));
    EXPECT_FALSE(model->lastError());

    // A write the database refuses changes nothing and says why; the card shows the stored count again.
    Track missing = tracks[0];
    // No track has this id, so the database refuses the entry.
    missing.id = 999;
    model->addTracksToPlaylist({missing}, *created);
    // The error shows that the write has failed and is not merely still waiting, so the counts
    // read next are those after the refusal.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->lastError().has_value(); }, 5000));
    ASSERT_TRUE(settled(created->id, 3));
    EXPECT_EQ(repository->tracksInPlaylist(created->id).size(), 3);
}

// Writes run off the main thread in the order asked for: a rename then a delete of one playlist
// leave it deleted, and a refused rename ends with the sentence and the stored name listed.
TEST_F(PlaylistModelTest, WritesRunInOrderAndARefusedOneShowsTheStoredTruth)
{
    const Playlist first = *test::landed(model->createPlaylist(u"First"_qs));
    const Playlist second = *test::landed(model->createPlaylist(u"Second"_qs));
    model->renamePlaylist(first, u"Gone"_qs);
    model->deletePlaylist(first);
    model->renamePlaylist(second, u"Kept"_qs);
    // Both patches show while the writes may still be queued: First is gone and Second has its new
    // name.
    ASSERT_EQ(model->playlists().size(), 1);
    EXPECT_EQ(model->playlists().first().name, u"Kept"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->playlistWritesPending(); }, 5000));
    // With no write pending, the patched list must equal the stored one as a whole, not just in
    // its names.
    EXPECT_EQ(repository->playlists(), model->playlists());
    EXPECT_EQ(repository->playlists().first().name, u"Kept"_qs);
    EXPECT_FALSE(model->lastError());

    // The trigger makes SQLite itself abort any UPDATE of a playlist, so the next rename fails
    // inside the database after the model has accepted it.
    database->dbWriter->write([](Connection& c) {
        c.execute(u"CREATE TRIGGER refuse BEFORE UPDATE ON playlists BEGIN SELECT RAISE(ABORT, 'refused'); END"_qs);
    });
    model->renamePlaylist(model->playlists().first(), u"Refused"_qs);
    EXPECT_EQ(model->playlists().first().name, u"Refused"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->lastError().has_value(); }, 5000));
    // The stored name has its own wait because the error may be set before the list has been read
    // again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->playlists().first().name == u"Kept"_qs; }, 5000));
}

TEST_F(PlaylistModelTest, PageFollowsRenameRemovalAndDelete)
{
    const Playlist list = *test::landed(model->createPlaylist(u"Mix"_qs));
    model->addTracksToPlaylist(tracks, list);
    // The page reads stored rows, so the three entries must be written before it opens.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->playlistWritesPending(); }, 5000));
    model->drillToPlaylist(model->playlists().first());
    EXPECT_TRUE(model->playlistEntriesLoading());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->playlistEntries().size() == 3; }, 5000));
    EXPECT_FALSE(model->playlistEntriesLoading());

    // This copy still says "Mix" after the rename, so the later calls that pass it depend on its
    // id. The open route and the list hold separate Playlist values, and both must take the new
    // name.
    model->renamePlaylist(list, u"Renamed"_qs);
    ASSERT_TRUE(openPage());
    EXPECT_EQ(openPage()->name, u"Renamed"_qs);
    EXPECT_EQ(model->playlists().first().name, u"Renamed"_qs);

    // The second row goes: the count drops at once, the page and the covers follow.
    model->removePlaylistEntry(model->playlistEntries()[1].id);
    EXPECT_EQ(model->playlistTrackCountsById().value(list.id), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->playlistEntries().size() == 2; }, 5000));
    // Positions close up after a removal: of 0, 1, 2 the middle one goes, and Three moves from 2
    // to 1.
    EXPECT_EQ(model->playlistEntries()[1].position, 1);
    EXPECT_EQ(model->playlistEntries()[1].track.title, u"Three"_qs);
    // Two was the only track from album B, so A and C remain.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->playlistCoverAlbumsById().value(list.id).size() == 2; }, 5000));

    model->deletePlaylist(list);
    // Deleting closes the page and drops the list entry and its count within the call, before the
    // stored row is known to be gone.
    EXPECT_FALSE(model->navigation.drill());
    EXPECT_TRUE(model->playlists().isEmpty());
    EXPECT_FALSE(model->playlistTrackCountsById().contains(list.id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->playlistWritesPending(); }, 5000));
    EXPECT_TRUE(repository->playlists().isEmpty());
}

TEST_F(PlaylistModelTest, SmartPlaylistsOnTheirPage)
{
    // One rule, genre equals "pop", sorted by title ascending. It matches all three seeded tracks.
    const SmartPlaylistRules pop{1, SmartPlaylistMatch::all,
                                 {SmartPlaylistRule{QUuid::createUuid(), SmartPlaylistRuleField::genre,
                                                    SmartPlaylistRuleOperator::equals, SmartPlaylistRuleValue::string(u"pop"_qs)}},
                                 {SmartPlaylistRuleField::title, true}, std::nullopt};
    const qint64 snapshotId = repository->createSmartPlaylist(u"Snapshot"_qs, pop, false, {});
    const qint64 liveId = repository->createSmartPlaylist(u"Live"_qs, pop, true, {});
    // The playlists were created through the repository, behind the model's back, so it has to
    // reload. The results are checked with no wait in between.
    model->reloadBrowseMetadata(false);
    ASSERT_EQ(model->playlists().size(), 2);
    EXPECT_EQ(model->playlistTrackCountsById(), (LibraryModel::PlaylistCounts{{snapshotId, 3}, {liveId, 3}}));

    // A live page's rows are the rules' answer and cannot be removed one by one.
    model->drillToPlaylist(model->playlists()[1]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->playlistEntries().size() == 3; }, 5000));
    // Checked without running the event loop, so the refusal must leave both the rows and the
    // count untouched within the call.
    model->removePlaylistEntry(model->playlistEntries().first().id);
    EXPECT_EQ(model->playlistEntries().size(), 3);
    EXPECT_EQ(model->playlistTrackCountsById().value(liveId), 3);

    // A snapshot takes the library's new tracks only when refreshed.
    TrackRecord record;
    record.path = u"/music/Four.mp3"_qs;
    record.title = u"Four"_qs;
    record.artist = u"Artist"_qs;
    record.album = u"D"_qs;
    record.genre = u"pop"_qs;
    record.durationSeconds = 100;
    record.libraryFolderId = 1;
    // Written straight to the database. Four matches the rule, yet the snapshot still lists the
    // three rows stored when it was created.
    database->dbWriter->write([&](Connection& db) { record.insert(db); });
    model->drillToPlaylist(model->playlists()[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->playlistEntries().size() == 3; }, 5000));
    // Refreshing runs the rule again and stores its answer: the three old tracks and Four.
    model->refreshSmartPlaylistSnapshot(model->playlists()[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->playlistEntries().size() == 4; }, 5000));
    ASSERT_TRUE(settled(snapshotId, 4));
    EXPECT_FALSE(model->lastError());
}

// Add to Playlist offers the playlists that keep rows, ordinary and snapshot, and no live smart one;
// the model writes no row for a live one even when asked and says why, and counts a snapshot's at once.
TEST_F(PlaylistModelTest, AddToPlaylistOffersAndFillsOnlyPlaylistsThatTakeTracks)
{
    const SmartPlaylistRules pop{1, SmartPlaylistMatch::all,
                                 {SmartPlaylistRule{QUuid::createUuid(), SmartPlaylistRuleField::genre,
                                                    SmartPlaylistRuleOperator::equals, SmartPlaylistRuleValue::string(u"pop"_qs)}},
                                 {SmartPlaylistRuleField::title, true}, std::nullopt};
    // Qt menus read "&" as a shortcut mark, so this name shows that the item's title keeps the
    // plain text.
    const qint64 manualId = repository->createPlaylist(u"Salt & Pepper"_qs);
    const qint64 liveId = repository->createSmartPlaylist(u"Live"_qs, pop, true, {});
    const qint64 snapshotId = repository->createSmartPlaylist(u"Snapshot"_qs, pop, false, {});
    model->reloadBrowseMetadata(false);
    ASSERT_EQ(model->playlists().size(), 3);

    const TrackListMenuItem menu = PlaylistAddMenu::submenu(*model, PlaylistAddMenu::tracksAtHand({tracks[0]}), {});
    // Only action items are gathered, so other kinds of child do not affect the comparison.
    QStringList offered;
    for (const TrackListMenuItem& item : menu.children)
        if (item.kind == TrackListMenuItem::Kind::action)
            offered.append(item.title);
    EXPECT_EQ(offered, (QStringList{u"New Playlist\u2026"_qs, u"Salt & Pepper"_qs, u"Snapshot"_qs}));

    const Playlist live = model->playlists()[1];
    // Stops the test if the list order changes, since the index above relies on it.
    ASSERT_EQ(live.id, liveId);
    model->addTracksToPlaylist({tracks[0]}, live);
    // The reason is set within the call, so no wait is needed.
    EXPECT_EQ(model->lastError(), u"A live smart playlist\u2019s rules choose its tracks, so none can be added to it."_qs);
    EXPECT_EQ(model->playlistTrackCountsById().value(liveId), 3);

    // The snapshot already holds this track. Adding it again makes another entry, so the count
    // goes from 3 to 4.
    model->addTracksToPlaylist({tracks[0]}, model->playlists()[2]);
    EXPECT_EQ(model->playlistTrackCountsById().value(snapshotId), 4);
    model->addTracksToPlaylist({tracks[0]}, model->playlists()[0]);
    ASSERT_TRUE(settled(manualId, 1));
    ASSERT_TRUE(settled(snapshotId, 4));
    // The live playlist counts 3 from its rules alone, so it must have no stored rows at all.
    EXPECT_EQ(database->dbWriter->read([&](Connection& db) {
        return db.fetchOneInt64(u"SELECT count(*) FROM playlist_tracks WHERE playlist_id = ?"_qs, liveId);
    }), 0);
}

} // namespace
