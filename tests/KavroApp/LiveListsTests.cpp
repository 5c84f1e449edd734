// Every loaded list follows a listen and a rating as they are stored: the Songs rows (in the live
// Songs view too), the Library section's rows, the drill, the album panel and its cache, Search and
// Home; a list ordered by the changed value moves the row. Listens go through the real host services
// and database on a manual clock, so 30 s of listening take no time.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/SongsListView.h"
#include "KavroApp/Songs/TrackTableModel.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "Playback/PlaybackEngineHarness.h"

#include <gtest/gtest.h>
#include <QTest>

using namespace kavro;
using Section = LibraryNavigation::Section;

namespace {

class LiveListsTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        engine = std::make_unique<PlaybackEngine>(output, scheduler, settings, devices);
        model = std::make_unique<LibraryModel>(scheduler);
        model->bindPlayback(*engine);
        model->bootstrapCore();
        ASSERT_TRUE(model->isLibraryCoreReady());
        // Titles A to D, none played or rated.
        music = addFolder(u"/m"_qs);
        for (const QString title : {u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs})
            ids.insert(title, addTrack(music, u"/m/%1.flac"_qs.arg(title), title, u"Band"_qs, u"Record"_qs));
    }
    qint64 addFolder(const QString& prefix)
    {
        return model->db()->dbWriter->write([&](Connection& db) {
            db.run(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                   " VALUES (?, x'00', ?, 5, 1)"_qs,
                   prefix, prefix);
            return *db.fetchOneInt64(u"SELECT last_insert_rowid()"_qs);
        });
    }
    qint64 addTrack(qint64 folder, const QString& path, const QString& title, const QString& artist, const QString& album)
    {
        return model->db()->dbWriter->write([&](Connection& db) {
            TrackRecord r;
            r.path = path;
            r.title = title;
            r.artist = artist;
            r.album = album;
            r.durationSeconds = 200;
            r.libraryFolderId = folder;
            r.insert(db);
            return *r.id;
        });
    }
    void TearDown() override
    {
        view.reset();
        model.reset();
        engine.reset();
        TemporaryLibraryTest::TearDown();
    }

    bool settle(const std::function<bool()>& done)
    {
        return QTest::qWaitFor([&] {
            scheduler.runDue();
            return done();
        }, 5000);
    }
    void showSongsSortedBy(SongsSortKey key)
    {
        model->navigation.setSection(Section::songs);
        model->setSongsSort(key, false);
        ASSERT_TRUE(settle([&] { return !model->songsBrowse.isLoading() && model->songsBrowse.tracks().size() == 4; }));
    }
    // A listen as playback measures it: 30 s of playing on the host's clock, then the next track.
    void listenTo(const QString& title)
    {
        model->playbackHost.handleTrackChange(*model->repository()->track(ids.value(title)));
        model->playbackHost.setPlaying(true);
        scheduler.manualClock().advance(PlaybackHostServices::qualifiedListenSeconds);
        model->playbackHost.handleTrackChange(std::nullopt);
        model->playbackHost.setPlaying(false);
    }
    static QStringList titles(const QList<Track>& tracks)
    {
        QStringList list;
        for (const Track& track : tracks)
            list.append(track.title);
        return list;
    }
    const Track& find(const QList<Track>& tracks, const QString& title) const
    {
        static const Track none;
        for (const Track& track : tracks)
            if (track.id == ids.value(title))
                return track;
        return none;
    }

    OfflineOutput output;
    ManualScheduler scheduler;
    FakeAudioDeviceCatalogue devices;
    std::unique_ptr<PlaybackEngine> engine;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<SongsListView> view;
    qint64 music = 0;
    QHash<QString, qint64> ids;
};

} // namespace

TEST_F(LiveListsTest, AListenAndARatingReachEveryLoadedListAndReorderTheSortedOnes)
{
    showSongsSortedBy(SongsSortKey::plays);
    model->reloadLibrarySourceData();
    ASSERT_TRUE(settle([&] { return model->sourceTracks().size() == 4; }));
    const QList<Track> album = model->repository()->tracksForAlbumArtist({u"Band"_qs, u"Record"_qs});
    const QString albumKey = ArtworkKey::storageKey(u"Band"_qs, u"Record"_qs);
    model->navigation.setDrillContext(
        LibraryNavigation::DrillContext{LibraryNavigation::DrillRoute::album({u"Band"_qs, u"Record"_qs}), album});
    model->albumGridExpansionPanelState.setTracks(album);
    model->storeExpandedAlbumTracksCache(albumKey, album);
    SearchResults search;
    search.bestResult = album[2];
    search.topTracks = album;
    model->setSearchResults(search);
    model->setHomeRecentlyPlayedTracks(album);

    // Every list a view reads, by name.
    const QList<std::pair<const char*, std::function<QList<Track>()>>> lists = {
        {"Songs", [&] { return model->songsBrowse.tracks(); }},
        {"Library section", [&] { return model->sourceTracks(); }},
        {"drill", [&] { return model->navigation.drillContext()->tracks; }},
        {"album panel", [&] { return model->albumGridExpansionPanelState.tracks(); }},
        {"album cache", [&] { return model->expandedAlbumTracksCache.value(albumKey); }},
        {"Search top tracks", [&] { return model->searchResults().topTracks; }},
        {"Home recently played", [&] { return model->homeRecentlyPlayedTracks(); }},
    };

    listenTo(u"C"_qs);
    ASSERT_EQ(sqlite(u"SELECT play_count FROM tracks WHERE title = 'C'"_qs), u"1"_qs);
    for (const auto& [name, read] : lists) {
        const Track& c = find(read(), u"C"_qs);
        EXPECT_EQ(c.playCount, 1) << name;
        EXPECT_TRUE(c.lastPlayedAt.has_value()) << name;
        EXPECT_EQ(find(read(), u"B"_qs).playCount, 0) << name;
    }
    EXPECT_EQ(model->searchResults().bestResult->playCount, 1);
    // Ordered by plays, most first: the played track leads both paged lists.
    EXPECT_EQ(titles(model->songsBrowse.tracks()), (QStringList{u"C"_qs, u"A"_qs, u"B"_qs, u"D"_qs}));
    EXPECT_EQ(titles(model->sourceTracks()), (QStringList{u"C"_qs, u"A"_qs, u"B"_qs, u"D"_qs}));
    EXPECT_EQ(titles(model->navigation.drillContext()->tracks), titles(album)) << "album order stays";

    // Rating while Songs is ordered by rating: the row moves at once, the write follows.
    showSongsSortedBy(SongsSortKey::rating);
    model->setTrackRating(ids.value(u"D"_qs), 5);
    EXPECT_EQ(titles(model->songsBrowse.tracks()).first(), u"D"_qs);
    scheduler.runDue();
    EXPECT_EQ(sqlite(u"SELECT rating FROM tracks WHERE title = 'D'"_qs), u"5"_qs);
    // The album cache is emptied by the edit's commit instead; no list keeps the old rating.
    EXPECT_TRUE(model->expandedAlbumTracksCache.isEmpty());
    for (const auto& [name, read] : lists)
        if (read().size())
            EXPECT_EQ(find(read(), u"D"_qs).rating, 5) << name;

    // A failed write puts the row and the stars back and says why.
    model->setTrackRatingWriter([](LibraryRepository&, qint64, std::optional<int>) {
        throw std::runtime_error("disk full");
    });
    model->setTrackRating(ids.value(u"B"_qs), 5); // B sorts before D on equal ratings
    EXPECT_EQ(titles(model->songsBrowse.tracks()), (QStringList{u"B"_qs, u"D"_qs, u"A"_qs, u"C"_qs}));
    scheduler.runDue();
    EXPECT_EQ(titles(model->songsBrowse.tracks()), (QStringList{u"D"_qs, u"A"_qs, u"B"_qs, u"C"_qs}));
    EXPECT_FALSE(model->ratingFlag(ids.value(u"B"_qs)).rating().has_value());
    EXPECT_TRUE(model->lastError().has_value());
    EXPECT_EQ(sqlite(u"SELECT rating IS NULL FROM tracks WHERE title = 'B'"_qs), u"1"_qs);
}

// The Songs table the window shows: its rows read the new count and order, without a reload.
TEST_F(LiveListsTest, TheSongsTableShowsTheNewPlayCountAndRatingOrder)
{
    model->setTrackListColumn(TrackListColumnID::plays, true);
    showSongsSortedBy(SongsSortKey::plays);
    view = std::make_unique<SongsListView>(*model, engine.get(), scheduler);
    view->resize(1000, 600);
    view->show();
    TrackTableModel& rows = view->list().table().rows();
    ASSERT_TRUE(settle([&] { return rows.rowCount() == 4; }));
    const int plays = int(rows.columns().indexOf(TrackListColumnID::plays));
    ASSERT_GE(plays, 0);
    const auto shown = [&] {
        QStringList list;
        for (int row = 0; row < rows.rowCount(); ++row)
            list.append(rows.tracks().at(row).title + u'=' + rows.data(rows.index(row, plays)).toString());
        return list;
    };
    EXPECT_EQ(shown(), (QStringList{u"A=0"_qs, u"B=0"_qs, u"C=0"_qs, u"D=0"_qs}));

    listenTo(u"D"_qs);
    listenTo(u"B"_qs);
    EXPECT_EQ(shown(), (QStringList{u"B=1"_qs, u"D=1"_qs, u"A=0"_qs, u"C=0"_qs}));

    model->setTrackListSort(TrackListColumnID::rating, false);
    ASSERT_TRUE(settle([&] { return !model->songsBrowse.isLoading() && rows.rowCount() == 4; }));
    model->setTrackRating(ids.value(u"C"_qs), 4);
    model->setTrackRating(ids.value(u"A"_qs), 2);
    scheduler.runDue();
    EXPECT_EQ(shown(), (QStringList{u"C=0"_qs, u"A=0"_qs, u"B=1"_qs, u"D=1"_qs}));
    EXPECT_EQ(sqlite(u"SELECT group_concat(title) FROM (SELECT title FROM tracks ORDER BY rating IS NULL, rating DESC, title)"_qs), u"C,A,B,D"_qs);

    // A favourite repaints its own row with the heart, and no other.
    ConfigurableTrackTable& table = view->list().table();
    const auto rowImage = [&](int row) {
        QCoreApplication::processEvents();
        return table.viewport()->grab(QRect(0, table.rowViewportPosition(row), table.viewport()->width(), int(table.rowHeight()))).toImage();
    };
    const QImage aBefore = rowImage(1), bBefore = rowImage(2);
    model->setFavourite(ids.value(u"A"_qs), true);
    EXPECT_NE(rowImage(1), aBefore);
    EXPECT_EQ(rowImage(2), bBefore);
}

// A listen to a track past the loaded page, in a list ordered by plays: it sorts into the loaded rows,
// which are read again, so it shows first and no later page repeats a row.
TEST_F(LiveListsTest, AListenToATrackNotLoadedYetBringsItIntoThePlaysOrder)
{
    for (int i = 0; i < SongsBrowseStore::kPageSize + 50; ++i)
        addTrack(music, u"/m/more%1.flac"_qs.arg(i), u"More %1"_qs.arg(i, 3, 10, QLatin1Char('0')), u"Band"_qs, u"Record"_qs);
    model->navigation.setSection(Section::songs);
    model->setSongsSort(SongsSortKey::plays, false);
    ASSERT_TRUE(settle([&] { return !model->songsBrowse.isLoading() && model->songsBrowse.tracks().size() == SongsBrowseStore::kPageSize; }));
    const QString last = u"More 249"_qs;
    ASSERT_TRUE(find(model->songsBrowse.tracks(), last).title.isEmpty()) << "the track is on the second page";
    ids.insert(last, sqlite(u"SELECT id FROM tracks WHERE title = 'More 249'"_qs).toLongLong());

    listenTo(last);
    ASSERT_TRUE(settle([&] { return !model->songsBrowse.isLoading() && !model->songsBrowse.tracks().isEmpty()
                                   && model->songsBrowse.tracks().first().title == last; }));
    EXPECT_EQ(model->songsBrowse.tracks().first().playCount, 1);
    model->songsBrowse.loadPage(false);
    ASSERT_TRUE(settle([&] { return !model->songsBrowse.isLoading() && !model->songsBrowse.hasMore(); }));
    QSet<qint64> distinct;
    for (const Track& track : model->songsBrowse.tracks())
        distinct.insert(track.id);
    EXPECT_EQ(distinct.size(), model->songsBrowse.tracks().size());
    EXPECT_EQ(distinct.size(), SongsBrowseStore::kPageSize + 54);
}

// Hiding a folder, or changing the track order, while the Library section shows: its rows follow
// without leaving the section.
TEST_F(LiveListsTest, TheLibrarySectionFollowsAHiddenFolderAndTheTrackOrder)
{
    const qint64 other = addFolder(u"/o"_qs);
    addTrack(other, u"/o/E.flac"_qs, u"E"_qs, u"Else"_qs, u"Elsewhere"_qs);
    model->loadBrowseContentFromDatabase();
    model->selectSection(Section::library, true);
    model->setTrackListSort(TrackListColumnID::title, true);
    model->reloadLibrarySourceData();
    ASSERT_TRUE(settle([&] { return !model->sourceContentLoading() && model->sourceTracks().size() == 5; }));

    model->setLibraryFolderVisible(other, false);
    EXPECT_TRUE(settle([&] { return !model->sourceContentLoading() && model->sourceTracks().size() == 4; }))
        << titles(model->sourceTracks()).join(u',').toStdString();
    EXPECT_FALSE(find(model->sourceTracks(), u"E"_qs).id);
    EXPECT_FALSE(model->sourceAlbums().isEmpty());
    for (const AlbumSummary& album : model->sourceAlbums())
        EXPECT_NE(album.album, u"Elsewhere"_qs);

    model->setTrackListSort(TrackListColumnID::title, false);
    EXPECT_TRUE(settle([&] {
        return !model->sourceContentLoading() && titles(model->sourceTracks()) == QStringList{u"D"_qs, u"C"_qs, u"B"_qs, u"A"_qs};
    })) << titles(model->sourceTracks()).join(u',').toStdString();
}

// Start-up looks for album folders whose tracks disagree, so the folder menu can offer the fix.
TEST_F(LiveListsTest, StartUpFindsAlbumFoldersWhoseTagsDisagree)
{
    const QList<std::pair<QString, QString>> rows = {
        {u"01 Come Together"_qs, u"The Beatles"_qs}, {u"02 Something"_qs, u"The Beatles"_qs},
        {u"03 Maxwell"_qs, u"The  Beatles"_qs}, {u"04 Octopus"_qs, u"The Beatles"_qs}};
    for (const auto& [title, artist] : rows)
        addTrack(music, u"/m/The Beatles/Abbey Road/%1.mp3"_qs.arg(title), title, artist, u"Abbey Road"_qs);
    model->repository()->finalizeBrowseAlbumFacets({u"Abbey Road"_qs});
    EXPECT_EQ(model->albumFolderConsensusResolvableIssueCount(music), 0);

    model->loadBrowseContentFromDatabase();
    EXPECT_TRUE(settle([&] { return model->albumFolderConsensusResolvableIssueCount(music) == 1; }));
    ASSERT_EQ(model->albumFolderConsensusIssues().size(), 1);
    EXPECT_EQ(model->albumFolderConsensusIssues().first().releaseFolderPath, u"/m/The Beatles/Abbey Road"_qs);
}
