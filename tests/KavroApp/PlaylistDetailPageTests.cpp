// The playlist page: its derived texts and sizes, and the live page the router builds for the
// model's playlist drill over a library file seeded with sqlite3 (its three content states, a track
// listed twice, the compact bar's clearance, removing one row, rename and delete, read back with
// sqlite3).
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/MainSurfaceRouter.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Browse/ShuffleAllButton.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/PlaylistDetail/PlaylistDetailView.h"
#include "KavroApp/PointerEvents.h"
#include "KavroApp/Shell/RootViewSeams.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/TrackTableHeader.h"
#include "KavroApp/Songs/TrackTableModel.h"
#include "KavroApp/TrackList/TrackListCells.h"
#include "KavroApp/TrackList/TrackListTableRow.h"
#include "KavroApp/LibraryWindowTest.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAction>
#include <QJsonDocument>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace kavro;
using PageContent = PlaylistDetailFacts::Content;
using Section = LibraryNavigation::Section;

namespace {

PlaylistEntry detailEntry(qint64 id, const QString& artist, const QString& album)
{
    PlaylistEntry entry;
    entry.id = id;
    entry.position = int(id - 1);
    entry.track.id = 100 + id;
    entry.track.artist = artist;
    entry.track.album = album;
    return entry;
}

AlbumSummary storedCover(const QString& album)
{
    AlbumSummary summary;
    summary.albumKey = ArtworkKey::storageKey(u"Stored"_qs, album);
    summary.album = album;
    summary.artist = u"Stored"_qs;
    return summary;
}

Playlist detailPlaylist(qint64 id, PlaylistKind kind = PlaylistKind::manual, bool live = false)
{
    Playlist playlist;
    playlist.id = id;
    playlist.name = u"P%1"_qs.arg(id);
    playlist.kind = kind;
    playlist.isLive = live;
    return playlist;
}

QStringList albumsOf(const QList<AlbumSummary>& albums)
{
    QStringList names;
    for (const AlbumSummary& album : albums)
        names.append(album.album);
    return names;
}

} // namespace

TEST(PlaylistDetailFacts, CoverFollowsFirstAppearancesAndFallsBackToTheStoredAlbums)
{
    const LibraryModel::PlaylistCovers stored{{7, {storedCover(u"S1"_qs), storedCover(u"S2"_qs)}}};
    const struct {
        QList<PlaylistEntry> entries;
        qint64 id;
        QStringList albums;
    } cases[] = {
        // A, B, A, C, B: three albums, in the order they first appear.
        {{detailEntry(1, u"x"_qs, u"A"_qs), detailEntry(2, u"x"_qs, u"B"_qs), detailEntry(3, u"x"_qs, u"A"_qs),
          detailEntry(4, u"x"_qs, u"C"_qs), detailEntry(5, u"x"_qs, u"B"_qs)},
         7, {u"A"_qs, u"B"_qs, u"C"_qs}},
        // Five distinct albums: the first four only.
        {{detailEntry(1, u"x"_qs, u"A"_qs), detailEntry(2, u"x"_qs, u"B"_qs), detailEntry(3, u"x"_qs, u"C"_qs),
          detailEntry(4, u"x"_qs, u"D"_qs), detailEntry(5, u"x"_qs, u"E"_qs)},
         7, {u"A"_qs, u"B"_qs, u"C"_qs, u"D"_qs}},
        // The same album title by two artists is two albums.
        {{detailEntry(1, u"x"_qs, u"A"_qs), detailEntry(2, u"y"_qs, u"A"_qs)}, 7, {u"A"_qs, u"A"_qs}},
        // A compilation's tracks by their own performers are its one album, under its headliner.
        {{detailEntry(1, u"x"_qs, u"Comp"_qs), detailEntry(2, u"y"_qs, u"Comp"_qs), detailEntry(3, u"x"_qs, u"A"_qs)},
         7, {u"VA:Comp"_qs, u"A"_qs}},
        // No entries (loading or empty): the model's stored covers, or none.
        {{}, 7, {u"S1"_qs, u"S2"_qs}},
        {{}, 8, {}},
    };
    // Stands in for the stored browse album: "Comp" is filed under one headliner, and its title is
    // marked to show the key's album is the one used.
    const auto artworkKey = [](const Track& track) {
        return track.album == u"Comp"_qs ? ArtworkKey{u"Various Artists"_qs, u"VA:Comp"_qs} : ArtworkKey{track.artist, track.album};
    };
    for (const auto& c : cases) {
        const QList<AlbumSummary> albums = PlaylistDetailFacts::coverAlbums(c.entries, artworkKey, stored, c.id);
        EXPECT_EQ(albumsOf(albums), c.albums);
        for (const AlbumSummary& album : albums)
            EXPECT_EQ(album.albumKey, ArtworkKey::storageKey(album.artist, album.album));
    }
}

TEST(PlaylistDetailFacts, CountLineSizesAndContentStates)
{
    const QList<PlaylistEntry> one{detailEntry(1, u"x"_qs, u"A"_qs)};
    const QList<PlaylistEntry> three{detailEntry(1, u"x"_qs, u"A"_qs), detailEntry(2, u"x"_qs, u"A"_qs),
                                     detailEntry(3, u"x"_qs, u"A"_qs)};
    const LibraryModel::PlaylistCounts counts{{1, 12}, {2, 1}};
    const struct {
        Playlist playlist;
        QList<PlaylistEntry> entries;
        QString label;
    } lines[] = {
        {detailPlaylist(1), three, u"3 tracks"_qs},                                        // entries win over the count
        {detailPlaylist(1), {}, u"12 tracks"_qs},                                          // stored count while none
        {detailPlaylist(3), {}, u"0 tracks"_qs},                                           // no count at all
        {detailPlaylist(2, PlaylistKind::smart, false), {}, u"1 track \u00b7 snapshot"_qs},
        {detailPlaylist(1, PlaylistKind::smart, true), {}, u"12 tracks \u00b7 live"_qs},
        {detailPlaylist(3, PlaylistKind::smart, false), one, u"1 track \u00b7 snapshot"_qs},
    };
    for (const auto& line : lines)
        EXPECT_EQ(PlaylistDetailFacts::trackCountLabel(line.playlist, line.entries, counts), line.label);

    const struct {
        std::optional<QString> raw;
        bool track;
        double clearance;
    } bars[] = {{u"compact"_qs, true, 40}, {u"compact"_qs, false, 0}, {u"bar"_qs, true, 0},
                {u"Compact"_qs, true, 0},  {std::nullopt, true, 0}};
    for (const auto& bar : bars)
        EXPECT_EQ(PlaylistDetailFacts::playbackOverlayClearance(bar.raw, bar.track), bar.clearance);
    EXPECT_EQ(PlaylistDetailFacts::tableHeight(600, 12, 0), 588);
    EXPECT_EQ(PlaylistDetailFacts::tableHeight(600, 12, 40), 548);
    EXPECT_EQ(PlaylistDetailFacts::tableHeight(280, 12, 40), 228);
    EXPECT_EQ(PlaylistDetailFacts::tableHeight(40, 12, 40), 0);

    EXPECT_EQ(PlaylistDetailFacts::content(true, true), PageContent::loading);
    EXPECT_EQ(PlaylistDetailFacts::content(false, true), PageContent::table);
    EXPECT_EQ(PlaylistDetailFacts::content(false, false), PageContent::empty);
}

// The page the router builds over a library file the model opened; sqlite3 seeds and reads it.
class PlaylistPageTest : public test::LibraryWindowTest {
protected:
    void SetUp() override
    {
        LibraryWindowTest::SetUp();
        for (const QString& title : {u"x"_qs, u"y"_qs, u"z"_qs})
            trackIds.insert(title, seedTrack(title, u"Album "_qs + title));
    }

    // A playlist of those track titles in order, written by sqlite3 as the library stores it.
    Playlist seedPlaylist(const QString& name, const QStringList& titles, PlaylistKind kind = PlaylistKind::manual)
    {
        const bool smart = kind == PlaylistKind::smart;
        sqlite(u"INSERT INTO playlists (name, created_at, sort_order, kind, rules_json, is_live) VALUES ('%1', "
               "'2026-01-01 00:00:00', (SELECT COALESCE(MAX(sort_order), 0) + 1 FROM playlists), '%2', %3, 0);"_qs
                   .arg(name, smart ? u"smart"_qs : u"manual"_qs,
                        smart ? u"'{\"version\":1,\"match\":\"all\",\"rules\":[],\"sort\":{\"field\":\"title\",\"ascending\":true}}'"_qs
                              : u"NULL"_qs));
        Playlist playlist;
        playlist.id = sqlite(u"SELECT id FROM playlists WHERE name = '%1';"_qs.arg(name)).toLongLong();
        playlist.name = name;
        playlist.kind = kind;
        playlist.isLive = false;
        if (smart)
            playlist.rules = SmartPlaylistRules{}; // as the listed record carries them
        for (qsizetype i = 0; i < titles.size(); ++i)
            sqlite(u"INSERT INTO playlist_tracks (playlist_id, track_id, position) VALUES (%1, %2, %3);"_qs.arg(playlist.id)
                       .arg(trackIds.value(titles.at(i)))
                       .arg(i));
        return playlist;
    }
    PlaylistDetailView* page() const
    {
        return router ? qobject_cast<PlaylistDetailView*>(router->drillPage()) : nullptr;
    }
    // Opens the playlist and waits for its entries to land.
    PlaylistDetailView* open(const Playlist& playlist, qsizetype entries)
    {
        model->drillToPlaylist(playlist);
        PlaylistDetailView* shown = nullptr;
        const bool ok = settle([&] {
            shown = page();
            return shown && shown->isVisible() && !model->playlistEntriesLoading()
                && model->playlistEntries().size() == entries;
        });
        return ok ? shown : nullptr;
    }
    QStringList entryTitles() const
    {
        QStringList titles;
        for (const PlaylistEntry& entry : model->playlistEntries())
            titles.append(entry.track.title);
        return titles;
    }

    QHash<QString, qint64> trackIds;
};

TEST_F(PlaylistPageTest, ALongNameEndsItsLastShownLineInAnEllipsis)
{
    const QString name = u"Everything We Played On The Long Drive Home Through The Northern Provinces In The Rain Last Summer With The Windows Down And The Radio Playing Every Song We Ever Knew By Heart"_qs;
    const Playlist playlist = seedPlaylist(name, {u"x"_qs});
    showRouter();
    PlaylistDetailView* shown = open(playlist, 1);
    ASSERT_NE(shown, nullptr);
    QLabel* title = shown->titleLabel();
    EXPECT_LE(title->heightForWidth(title->width()), title->height() + 2);
    EXPECT_TRUE(title->text().endsWith(u'\u2026')) << title->text().toStdString();
    EXPECT_EQ(title->accessibleName(), name);
}

TEST_F(PlaylistPageTest, LoadingThenTableThenEmptyStatesWithTheirHeaders)
{
    const Playlist mix = seedPlaylist(u"Mix"_qs, {u"x"_qs, u"y"_qs, u"z"_qs});
    const Playlist blank = seedPlaylist(u"Blank"_qs, {});
    const Playlist snapshot = seedPlaylist(u"Snap"_qs, {u"y"_qs}, PlaylistKind::smart);
    const Playlist emptySnapshot = seedPlaylist(u"Nothing"_qs, {}, PlaylistKind::smart);
    showRouter();

    // Opened: the header at once, with the model's stored count and covers, over the loading state.
    model->setPlaylistTrackCountsById({{mix.id, 9}});
    model->setPlaylistCoverAlbumsById({{mix.id, {storedCover(u"Stored cover"_qs)}}});
    model->drillToPlaylist(mix);
    PlaylistDetailView* shown = page();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->content(), PageContent::loading);
    EXPECT_TRUE(shown->loadingIndicator()->isVisible());
    EXPECT_EQ(shown->titleLabel()->text(), u"Mix"_qs);
    EXPECT_EQ(shown->countLabel()->text(), u"9 tracks"_qs);
    EXPECT_EQ(albumsOf(shown->playlistCoverAlbums()), QStringList{u"Stored cover"_qs});
    EXPECT_FALSE(shown->actionRow()->isVisible());

    // Loaded: the table in playlist order, the count and cover from the entries, the actions.
    ASSERT_TRUE(settle([&] { return shown->content() == PageContent::table; }));
    EXPECT_EQ(entryTitles(), (QStringList{u"x"_qs, u"y"_qs, u"z"_qs}));
    EXPECT_TRUE(shown->trackList()->isVisible());
    EXPECT_EQ(shown->trackList()->table().rows().rowCount(), 3);
    EXPECT_EQ(shown->countLabel()->text(), u"3 tracks"_qs);
    EXPECT_EQ(albumsOf(shown->playlistCoverAlbums()), (QStringList{u"Album x"_qs, u"Album y"_qs, u"Album z"_qs}));
    EXPECT_TRUE(shown->actionRow()->isVisible());
    EXPECT_TRUE(shown->playButton()->isVisible());
    EXPECT_TRUE(shown->shuffleAllButton()->isEnabled());
    EXPECT_FALSE(shown->refreshButton()->isVisible()); // an ordinary playlist
    EXPECT_FALSE(shown->editRulesAction()->isVisible());

    // An empty ordinary playlist: no actions, "No tracks".
    PlaylistDetailView* empty = open(blank, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->content(), PageContent::empty);
    EXPECT_TRUE(empty->emptyState()->isVisible());
    EXPECT_EQ(empty->emptyTitleLabel()->text(), u"No tracks"_qs);
    EXPECT_EQ(empty->countLabel()->text(), u"0 tracks"_qs);
    EXPECT_FALSE(empty->actionRow()->isVisible());

    // A snapshot with entries offers Refresh and Edit Rules…; an empty one hides the actions with
    // the empty state.
    PlaylistDetailView* snap = open(snapshot, 1);
    ASSERT_NE(snap, nullptr);
    EXPECT_EQ(snap->countLabel()->text(), u"1 track \u00b7 snapshot"_qs);
    EXPECT_TRUE(snap->refreshButton()->isVisible());
    EXPECT_TRUE(snap->editRulesAction()->isVisible());
    EXPECT_TRUE(snap->editRulesAction()->isEnabled());
    PlaylistDetailView* none = open(emptySnapshot, 0);
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->emptyTitleLabel()->text(), u"No matching tracks"_qs);
    EXPECT_EQ(none->countLabel()->text(), u"0 tracks \u00b7 snapshot"_qs);
    EXPECT_FALSE(none->refreshButton()->isVisible());

    QTest::mouseClick(none->backButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return router->drillPage() == nullptr; }));
    EXPECT_TRUE(model->playlistEntries().isEmpty());
}

TEST_F(PlaylistPageTest, ATrackListedTwicePlaysFromTheRowClickedAndLosesOnlyThatRow)
{
    const Playlist twice = seedPlaylist(u"Twice"_qs, {u"x"_qs, u"y"_qs, u"z"_qs, u"x"_qs});
    showRouter();
    PlaylistDetailView* shown = open(twice, 4);
    ASSERT_NE(shown, nullptr);
    ConfigurableTrackTable& table = shown->trackList()->table();
    ASSERT_TRUE(settle([&] { return table.isVisible() && table.rowRect(3).bottom() <= table.viewport()->height(); }));

    // Two rows of one track, numbered by their positions.
    EXPECT_EQ(table.rowValue(0).track.id, table.rowValue(3).track.id);
    EXPECT_EQ(table.rowValue(0).displayTrackNumber, 1);
    EXPECT_EQ(table.rowValue(3).displayTrackNumber, 4);
    EXPECT_NE(table.rowValue(0).playbackContext.playlistEntryId, table.rowValue(3).playbackContext.playlistEntryId);

    // Row 4 plays the whole list from index 3, not from the track's first row.
    test::doubleClick(table.viewport(), table.rowRect(3).center().toPoint());
    // Read at once: the demo files do not exist, so the engine later skips on from a failed start.
    EXPECT_EQ(engine->currentQueueIndex(), 3);
    QStringList queued;
    for (const Track& track : engine->queue())
        queued.append(track.title);
    EXPECT_EQ(queued, (QStringList{u"x"_qs, u"y"_qs, u"z"_qs, u"x"_qs}));

    // "Remove from Playlist" on row 4 takes that entry only; the first row of the track stays.
    QMenu* menu = test::rightClickMenu(table.viewport(), table.rowRect(3).center().toPoint());
    ASSERT_NE(menu, nullptr);
    QAction* remove = test::menuEntry(menu, u"Remove from Playlist"_qs);
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(remove->isEnabled());
    remove->trigger();
    menu->close();
    ASSERT_TRUE(settle([&] { return model->playlistEntries().size() == 3; }))
        << model->playlistEntries().size() << " entries; drill " << (page() ? "open" : "closed") << "; last error: "
        << qPrintable(model->lastError().value_or(u"none"_qs));
    EXPECT_EQ(entryTitles(), (QStringList{u"x"_qs, u"y"_qs, u"z"_qs}));
    EXPECT_EQ(sqlite(u"SELECT t.title || ':' || pt.position FROM playlist_tracks pt JOIN tracks t ON t.id = pt.track_id"
                     " WHERE pt.playlist_id = %1 ORDER BY pt.position;"_qs.arg(twice.id)),
              u"x:0\ny:1\nz:2"_qs);
    EXPECT_EQ(shown->countLabel()->text(), u"3 tracks"_qs);

    // The first row: the rows after it move up in their order, on the page and in the file.
    menu = test::rightClickMenu(table.viewport(), table.rowRect(0).center().toPoint());
    ASSERT_NE(menu, nullptr);
    remove = test::menuEntry(menu, u"Remove from Playlist"_qs);
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    menu->close();
    ASSERT_TRUE(settle([&] { return model->playlistEntries().size() == 2 && table.rows().rowCount() == 2; }));
    EXPECT_EQ(entryTitles(), (QStringList{u"y"_qs, u"z"_qs}));
    EXPECT_EQ(table.rowValue(0).track.title, u"y"_qs);
    EXPECT_EQ(table.rowValue(1).track.title, u"z"_qs);
    EXPECT_EQ(sqlite(u"SELECT t.title || ':' || pt.position FROM playlist_tracks pt JOIN tracks t ON t.id = pt.track_id"
                     " WHERE pt.playlist_id = %1 ORDER BY pt.position;"_qs.arg(twice.id)),
              u"y:0\nz:1"_qs);
    EXPECT_EQ(shown->countLabel()->text(), u"2 tracks"_qs);
}

// A long playlist shows its first screen while the rest is read. Meanwhile the count lines give the
// whole list's count, Play plays the whole list once it is in, and a row removed stays removed when
// the rest lands (the read begun before the removal is not shown).
TEST_F(PlaylistPageTest, ALongPlaylistsFirstScreenCountsItAllAndKeepsWhatIsDoneMeanwhile)
{
    const Playlist longList = seedPlaylist(u"Long"_qs, {});
    sqlite(u"WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 149)"
           " INSERT INTO playlist_tracks (playlist_id, track_id, position)"
           " SELECT %1, CASE i % 3 WHEN 0 THEN %2 WHEN 1 THEN %3 ELSE %4 END, i FROM n;"_qs.arg(longList.id)
               .arg(trackIds.value(u"x"_qs))
               .arg(trackIds.value(u"y"_qs))
               .arg(trackIds.value(u"z"_qs)));
    showRouter();

    // Opened first: the page takes the entries before the test looks at them.
    model->drillToPlaylist(longList);
    int firstScreens = 0;
    qint64 removed = 0;
    QObject watch;
    QObject::connect(model.get(), &LibraryModel::playlistEntriesChanged, &watch, [&] {
        if (!model->playlistEntriesPendingTotal())
            return;
        ++firstScreens;
        PlaylistDetailView* shown = page();
        ASSERT_NE(shown, nullptr);
        EXPECT_LT(model->playlistEntries().size(), 150);
        EXPECT_EQ(shown->content(), PageContent::table);
        EXPECT_EQ(shown->countLabel()->text(), u"150 tracks"_qs);
        EXPECT_EQ(shown->trackList()->findChild<QLabel*>(u"trackCount"_qs)->text(), u"150 tracks"_qs);
        QTest::mouseClick(shown->playButton(), Qt::LeftButton);
        EXPECT_TRUE(engine->queue().isEmpty()) << "played before the whole list was in";
        removed = model->playlistEntries().at(1).id;
        model->removePlaylistEntry(removed);
    });
    ASSERT_TRUE(settle([&] { return !engine->queue().isEmpty(); }));
    EXPECT_EQ(firstScreens, 1);
    EXPECT_EQ(engine->queue().size(), 149);
    EXPECT_EQ(model->playlistEntries().size(), 149);
    for (const PlaylistEntry& entry : model->playlistEntries())
        EXPECT_NE(entry.id, removed);
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM playlist_tracks WHERE playlist_id = %1;"_qs.arg(longList.id)), u"149"_qs);
    EXPECT_EQ(sqlite(u"SELECT count(*) FROM playlist_tracks WHERE id = %1;"_qs.arg(removed)), u"0"_qs);
    PlaylistDetailView* shown = page();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->countLabel()->text(), u"149 tracks"_qs);
    EXPECT_EQ(shown->trackList()->table().rows().rowCount(), 149);
}

TEST_F(PlaylistPageTest, CompactBarTakesFortyOffTheTableWhichShrinksIntoAShortPage)
{
    const Playlist mix = seedPlaylist(u"Mix"_qs, {u"x"_qs, u"y"_qs});
    showRouter();
    PlaylistDetailView* shown = open(mix, 2);
    ASSERT_NE(shown, nullptr);
    ConfigurableTrackListView* list = shown->trackList();
    ASSERT_TRUE(settle([&] { return list->isVisible(); }));
    const int full = list->height();
    ASSERT_GT(full, 300);

    settings.setString(u"playbackBarStyle"_qs, u"compact"_qs);
    EXPECT_EQ(list->height(), full); // nothing loaded: no floating bar to clear
    engine->playAlbumTracks({model->playlistEntries().first().track}, 0, true);
    ASSERT_TRUE(engine->currentTrack());
    ASSERT_TRUE(settle([&] { return list->height() == full - 40; }));
    settings.setString(u"playbackBarStyle"_qs, u"bar"_qs);
    ASSERT_TRUE(settle([&] { return list->height() == full; }));

    // A short window: the table shrinks with its area, clear of the bar, and never runs past it.
    settings.setString(u"playbackBarStyle"_qs, u"compact"_qs);
    router->resize(1100, 420);
    QWidget* area = list->parentWidget();
    ASSERT_TRUE(settle([&] { return area->height() < 260 + 52 && list->height() == area->height() - 52; }))
        << list->height() << " in " << area->height();
    EXPECT_TRUE(area->rect().contains(list->geometry()));
    EXPECT_EQ(shown->tableHeight(), list->height());
}

// 1050 points is what a 1280-point window leaves beside the sidebar: the default columns are wider,
// yet every column, Time last, shows without scrolling; a drag still widens what it drags.
TEST_F(PlaylistPageTest, TheDefaultColumnsFitTheTableBesideTheSidebarAt1280)
{
    const Playlist mix = seedPlaylist(u"Mix"_qs, {u"x"_qs, u"y"_qs});
    showRouter(1050);
    PlaylistDetailView* shown = open(mix, 2);
    ASSERT_NE(shown, nullptr);
    ConfigurableTrackTable& table = shown->trackList()->table();
    ASSERT_TRUE(settle([&] { return table.isVisible() && table.viewport()->width() > 900; }));
    ASSERT_EQ(table.rows().columns(), TrackListViewOptionsProfile::defaultVisibleColumns());
    TrackTableHeader& header = table.header();
    for (int section = 0; section < table.rows().columns().size(); ++section)
        EXPECT_FALSE(header.showsChevron(section)) << "rows in playlist order show no sort arrow, column " << section;
    const int last = int(table.rows().columns().indexOf(TrackListColumnID::duration));
    EXPECT_LE(header.sectionViewportPosition(last) + header.sectionSize(last), table.viewport()->width());
    EXPECT_LE(table.totalTableWidth(), table.viewport()->width());
    EXPECT_EQ(table.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(table.columnWidth(TrackListColumnID::duration), 48) << "fixed columns keep their width";
    EXPECT_LT(table.columnWidth(TrackListColumnID::title), 260);

    // Widening the fitted Title by 30 stores 30 more than the profile held; the rest still fits.
    const int title = int(table.rows().columns().indexOf(TrackListColumnID::title));
    table.finishColumnResize(title, header.sectionSize(title) + 30);
    EXPECT_EQ(model->trackListViewOptions().normalized().width(TrackListColumnID::title), 290);
    EXPECT_LE(table.totalTableWidth(), table.viewport()->width());
}

TEST_F(PlaylistPageTest, RenameTrimsAndIgnoresBlanksDeleteLeavesThePage)
{
    const Playlist mix = seedPlaylist(u"Mix"_qs, {u"x"_qs});
    showRouter();
    PlaylistDetailView* shown = open(mix, 1);
    ASSERT_NE(shown, nullptr);

    shown->confirmRename(u"  Road Trip \n"_qs);
    ASSERT_TRUE(settle([&] { return shown->titleLabel()->text() == u"Road Trip"_qs; }));
    ASSERT_TRUE(settle([&] { return sqlite(u"SELECT name FROM playlists WHERE id = %1;"_qs.arg(mix.id)) == u"Road Trip"_qs; }));
    EXPECT_EQ(shown->currentPlaylistName(), u"Road Trip"_qs);
    EXPECT_TRUE(shown->renamePlaylistName().isEmpty());

    shown->confirmRename(u"   "_qs);
    EXPECT_EQ(sqlite(u"SELECT name FROM playlists WHERE id = %1;"_qs.arg(mix.id)), u"Road Trip"_qs);
    EXPECT_TRUE(shown->renamePlaylistName().isEmpty());

    // The dialog opens on the current name, even after a rename; Cancel keeps it.
    QTimer::singleShot(0, [&] {
        auto* field = QApplication::activeModalWidget()
            ? QApplication::activeModalWidget()->findChild<QLineEdit*>(u"PlaylistRenameField"_qs) : nullptr;
        EXPECT_NE(field, nullptr);
        if (field) {
            EXPECT_EQ(field->text(), u"Road Trip"_qs);
        }
        if (QApplication::activeModalWidget())
            QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
    });
    shown->beginRename();
    EXPECT_FALSE(shown->isShowingRename());
    EXPECT_EQ(sqlite(u"SELECT name FROM playlists WHERE id = %1;"_qs.arg(mix.id)), u"Road Trip"_qs);

    // Chosen in the page's own "⋯" menu, as the user does: the page closes and the app runs on.
    QMenu* menu = shown->actionsMenu();
    menu->popup(shown->actionsButton()->mapToGlobal(QPoint(0, shown->actionsButton()->height())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(shown->deleteAction()).center());
    ASSERT_TRUE(settle([&] { return router->drillPage() == nullptr; }));
    ASSERT_TRUE(settle([&] { return sqlite(u"SELECT COUNT(*) FROM playlists WHERE id = %1;"_qs.arg(mix.id)) == u"0"_qs; }));
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM playlist_tracks WHERE playlist_id = %1;"_qs.arg(mix.id)), u"0"_qs);
}

// A live smart playlist that reads ratings or hearts lists what matches now: a star or a heart
// clicked on its own open page drops the row there, and the page's count follows its card's.
TEST_F(PlaylistPageTest, ALivePlaylistPageDropsARowThatARatingOrAHeartNoLongerMatches)
{
    using Field = SmartPlaylistRuleField;
    using Op = SmartPlaylistRuleOperator;
    using Value = SmartPlaylistRuleValue;
    sqlite(u"UPDATE tracks SET rating = 5 WHERE title IN ('x', 'y');"_qs);
    model->setFavourite(trackIds.value(u"x"_qs), true);
    model->setFavourite(trackIds.value(u"z"_qs), true);
    const auto seedLive = [&](const QString& name, Field field, Op op, Value value) {
        SmartPlaylistRules rules;
        rules.rules = {SmartPlaylistRule{QUuid::createUuid(), field, op, std::move(value)}};
        const QString json = QString::fromUtf8(QJsonDocument(rules.toJson()).toJson(QJsonDocument::Compact));
        sqlite(u"INSERT INTO playlists (name, created_at, sort_order, kind, rules_json, is_live) VALUES ('%1',"
               " '2026-01-01 00:00:00', 1, 'smart', '%2', 1);"_qs.arg(name, json));
        return sqlite(u"SELECT id FROM playlists WHERE name = '%1';"_qs.arg(name)).toLongLong();
    };
    const qint64 topRated = seedLive(u"Top Rated"_qs, Field::rating, Op::gte, Value::integer(4));
    const qint64 hearts = seedLive(u"Hearts"_qs, Field::isFavourite, Op::equals, Value::boolean(true));
    showRouter();
    scheduler.runDue();
    model->reloadPlaylistsInBackground();
    const auto listed = [&](qint64 id) -> std::optional<Playlist> {
        for (const Playlist& playlist : model->playlists())
            if (playlist.id == id)
                return playlist;
        return std::nullopt;
    };
    ASSERT_TRUE(settle([&] { return listed(topRated) && listed(hearts); }));

    const struct {
        qint64 id;
        QString clicked;
        std::function<QPoint(const TrackListTableRow&, const QRectF&)> at;
    } cases[] = {
        {topRated, u"y"_qs,
         [](const TrackListTableRow& row, const QRectF& rect) {
             const QRectF stars = TrackListRowPainter::starsRect(row, rect);
             return QPoint(int(stars.left() + 1.5 * TrackListRatingCell::starSide), int(stars.center().y()));
         }},
        {hearts, u"z"_qs,
         [](const TrackListTableRow& row, const QRectF& rect) {
             return TrackListRowPainter::heartRect(row, rect).center().toPoint();
         }},
    };
    for (const auto& c : cases) {
        PlaylistDetailView* shown = open(*listed(c.id), 2);
        ASSERT_NE(shown, nullptr) << "playlist " << c.id;
        ASSERT_TRUE(settle([&] { return shown->trackList()->isVisible(); }));
        ConfigurableTrackTable& table = shown->trackList()->table();
        const int row = entryTitles().indexOf(c.clicked);
        ASSERT_GE(row, 0);
        const QPoint at = c.at(table.rowValue(row), table.rowRect(row));
        QTest::mouseMove(table.viewport(), at);
        QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, at);
        ASSERT_TRUE(settle([&] { return model->playlistEntries().size() == 1 && !model->playlistEntriesLoading(); }))
            << "the page still lists " << qPrintable(entryTitles().join(u", "_qs));
        EXPECT_FALSE(entryTitles().contains(c.clicked));
        EXPECT_EQ(table.rows().rowCount(), 1);
        ASSERT_TRUE(settle([&] { return model->playlistTrackCountsById().value(c.id) == 1; }));
        EXPECT_EQ(shown->countLabel()->text(), u"1 track \u00b7 live"_qs);
        if (c.id == topRated)
            EXPECT_EQ(sqlite(u"SELECT rating FROM tracks WHERE title = 'y';"_qs), u"2"_qs);
        else
            EXPECT_FALSE(model->favouriteTrackIds().contains(trackIds.value(c.clicked)));
        QTest::mouseClick(shown->backButton(), Qt::LeftButton);
        ASSERT_TRUE(settle([&] { return router->drillPage() == nullptr; }));
    }
}
