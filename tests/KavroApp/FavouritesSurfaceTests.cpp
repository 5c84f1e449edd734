// The Favourites surface the router builds over a library file: the kind picker and its setting, the
// empty states, the search narrowing through the model's surface match, the album sort menu and the
// song column sort, un-hearting from the grid, and the album Play run (its queue is checked against
// sqlite3's order of the same rows; a second quick press must leave no duplicates).
#include "KavroApp/AlbumGrid/AlbumGridCell.h"
#include "KavroApp/AlbumGrid/AlbumGridContentTitleHeader.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Browse/BrowseDockPlayback.h"
#include "KavroApp/Browse/BrowseEmptyState.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseSortMenu.h"
#include "KavroApp/Browse/BrowseToolbarHost.h"
#include "KavroApp/Browse/BrowseToolbarIconButton.h"
#include "KavroApp/Browse/BrowseToolbarPrimaryActions.h"
#include "KavroApp/Browse/MainSurfaceRouter.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Favourites/FavouritesBrowseToolbarItems.h"
#include "KavroApp/Favourites/FavouritesBrowseView.h"
#include "KavroApp/Favourites/FavouritesKindIconPicker.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/RootViewSeams.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Songs/TrackTableHeader.h"
#include "KavroApp/Songs/TrackTableModel.h"
#include "KavroApp/TemporaryLibraryTest.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Database/DatabasePool.h"
#include "LibraryCore/Database/Migrations.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "KavroApp/DisabledLookProbe.h"
#include "Support/NameKeyPython.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPromise>
#include <QSignalSpy>
#include <QTest>

using namespace kavro;
using Section = LibraryNavigation::Section;
using Case = FavouritesBrowseView::ContentCase;

namespace {

class FavouritesSurfaceTest : public test::TemporaryLibraryTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        settings.setBool(u"showFavouritesBrowseRow"_qs, true);
        model = std::make_unique<LibraryModel>(scheduler);
        engine = std::make_unique<PlaybackEngine>(output, scheduler, settings);
        environment = std::make_unique<BrowseEnvironment>(*model, *engine, theme);
        model->bootstrapCore();
        ASSERT_TRUE(model->isLibraryCoreReady());
        sqlite(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
               " VALUES ('/m', x'00', 'M', 5, 1);"_qs);
    }
    void TearDown() override
    {
        router.reset();
        environment.reset();
        engine.reset();
        model.reset();
        BrowseDockPlayback::clear();
        TemporaryLibraryTest::TearDown();
    }

    // Tracks of one album, numbered 1..count, titled "<album>-<n>".
    void seedAlbum(const QString& artist, const QString& album, int count, std::optional<int> year = std::nullopt)
    {
        QString sql;
        for (int n = 1; n <= count; ++n)
            sql += u"INSERT INTO tracks (path, title, artist, album, track_number, year, duration_seconds, library_folder_id)"
                   " VALUES ('/m/%1/%2/%3.mp3', '%2-%3', '%1', '%2', %3, %4, 60,"
                   " (SELECT id FROM library_folders WHERE path_prefix = '/m'));"_qs
                       .arg(artist, album)
                       .arg(n)
                       .arg(year ? QString::number(*year) : u"NULL"_qs);
        sqlite(sql);
    }
    static QStringList titlesOf(const QList<Track>& tracks)
    {
        QStringList titles;
        for (const Track& track : tracks)
            titles.append(track.title);
        return titles;
    }

    static QStringList albumNames(const QList<AlbumSummary>& albums)
    {
        QStringList names;
        for (const AlbumSummary& album : albums)
            names.append(album.album);
        return names;
    }
    qint64 idOf(const QString& title) const { return sqlite(u"SELECT id FROM tracks WHERE title = '%1'"_qs.arg(title)).toLongLong(); }
    static QString key(const QString& artist, const QString& album) { return ArtworkKey::storageKey(artist, album); }
    // Hearts the albums in order (the last is the newest) and the songs by title, then loads the library.
    void heart(const QList<std::pair<QString, QString>>& albums, const QStringList& songs)
    {
        QStringList keys;
        for (const auto& [artist, album] : albums)
            keys.append(key(artist, album));
        settings.setStringList(u"favouriteAlbumKeys"_qs, keys);
        model->loadFavouriteAlbums();
        for (const QString& song : songs)
            model->setFavourite(idOf(song), true);
        scheduler.runDue();
        model->reloadBrowseMetadata(false);
    }
    FavouritesBrowseView* showFavourites()
    {
        model->selectSection(Section::favourites, true);
        router = std::make_unique<MainSurfaceRouter>(*model, RootViewSeams::surfaceFactories(), environment.get(), motion,
                                                     scheduler);
        toolbarStrip = environment->toolbar().makeStrip(router.get());
        router->resize(1100, 800);
        router->show();
        FavouritesBrowseView* view = nullptr;
        const bool ok = settle([&] {
            view = router->findChild<FavouritesBrowseView*>();
            return view && view->isVisible() && !model->favouriteBrowseLoading();
        });
        if (!ok)
            ADD_FAILURE() << "section " << toText(model->contentSection()).toStdString() << " view " << view
                          << " visible " << (view && view->isVisible()) << " loading " << model->favouriteBrowseLoading();
        return ok ? view : nullptr;
    }
    bool settle(const std::function<bool()>& done)
    {
        return QTest::qWaitFor([&] {
            scheduler.runDue();
            return done();
        }, 10000);
    }
    // Lets the model's 180 ms search debounce run and waits for its answer to the text.
    bool answerSearch(const QString& trimmed)
    {
        return settle([&] {
            scheduler.advance(0.2);
            return model->browseSurfaceQueryMatchedText() == trimmed;
        });
    }
    QString emptyTitle(FavouritesBrowseView& view) const { return view.emptyState().content().title; }
    QString emptyDescription(FavouritesBrowseView& view) const { return view.emptyState().content().description; }

    ManualScheduler scheduler;
    OfflineOutput output;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<PlaybackEngine> engine;
    FixedColorSchemeSource scheme{ColorScheme::Dark};
    ThemeController theme{settings, scheme};
    std::unique_ptr<BrowseEnvironment> environment;
    FixedMotionPreference motion;
    std::unique_ptr<MainSurfaceRouter> router;
    QWidget* toolbarStrip = nullptr;
};

} // namespace

TEST_F(FavouritesSurfaceTest, NothingHeartedShowsTheEmptyStateWithTheToolbarAndNoPlay)
{
    seedAlbum(u"Abba"_qs, u"Gold"_qs, 2);
    heart({}, {});
    FavouritesBrowseView* view = showFavourites();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->contentCase(), Case::noFavourites);
    EXPECT_EQ(view->currentPage(), view->emptyState().parentWidget());
    EXPECT_EQ(emptyTitle(*view), u"Favourites"_qs);
    EXPECT_EQ(emptyDescription(*view), u"Heart albums or songs to save them here."_qs);
    EXPECT_EQ(view->title(), u"Favourites"_qs);
    EXPECT_EQ(router->window()->windowTitle(), u"Favourites"_qs);
    // The toolbar is in the strip, its playback disabled, its search usable.
    EXPECT_EQ(environment->toolbar().currentContent(), &view->toolbarItems());
    EXPECT_FALSE(view->toolbarItems().playButton().isEnabled());
    EXPECT_FALSE(view->toolbarItems().shuffleButton().isEnabled());
    EXPECT_TRUE(view->toolbarItems().cluster().activeSearchLineEdit().isEnabled());
    EXPECT_FALSE(BrowseDockPlayback::canPlay());
    EXPECT_EQ(settings.stringValue(u"favouritesBrowseKindRaw"_qs), std::nullopt) << "no switch with both empty";
}

TEST_F(FavouritesSurfaceTest, KindPickerSwitchesStoresAndFollowsTheCounts)
{
    seedAlbum(u"Abba"_qs, u"Gold"_qs, 3, 1999);
    seedAlbum(u"Blur"_qs, u"Parklife"_qs, 3, 1994);
    seedAlbum(u"Cure"_qs, u"Wish"_qs, 3, 1992);
    heart({{u"Abba"_qs, u"Gold"_qs}, {u"Blur"_qs, u"Parklife"_qs}, {u"Cure"_qs, u"Wish"_qs}},
          {u"Gold-1"_qs, u"Gold-2"_qs, u"Parklife-1"_qs, u"Wish-2"_qs, u"Wish-3"_qs});
    FavouritesBrowseView* view = showFavourites();
    ASSERT_NE(view, nullptr);
    FavouritesBrowseToolbarItems& toolbar = view->toolbarItems();
    FavouritesKindButton& albums = toolbar.kindPicker().button(FavouritesBrowseKind::albums);
    FavouritesKindButton& songs = toolbar.kindPicker().button(FavouritesBrowseKind::songs);

    // Albums first, newest favourite first, counted with the songs in the title.
    EXPECT_EQ(view->contentCase(), Case::albums);
    EXPECT_EQ(view->currentPage(), &view->albumGrid());
    EXPECT_EQ(albumNames(view->albumGrid().state().gridAlbums()), (QStringList{u"Wish"_qs, u"Parklife"_qs, u"Gold"_qs}));
    EXPECT_EQ(view->albumGrid().state().gridContentSubtitle(), u"3 albums"_qs);
    EXPECT_EQ(view->title(), u"Favourites (8)"_qs);
    EXPECT_TRUE(albums.isChecked());
    EXPECT_FALSE(songs.isChecked());
    EXPECT_TRUE(toolbar.sortButton().isVisibleTo(&toolbar));
    EXPECT_EQ(BrowseDockPlayback::current().subject, u"Favourite Albums"_qs);

    // The songs button on the live toolbar: stored, the table shows the songs, no sort menu.
    QSignalSpy writes(&settings, &SettingsStore::valueChanged);
    QTest::mouseClick(&songs, Qt::LeftButton, {}, songs.rect().center());
    EXPECT_EQ(settings.stringValue(u"favouritesBrowseKindRaw"_qs), u"songs"_qs);
    EXPECT_EQ(view->contentCase(), Case::songs);
    EXPECT_EQ(view->currentPage(), view->songList().parentWidget());
    EXPECT_EQ(titlesOf(view->songList().table().rows().tracks()),
              (QStringList{u"Wish-3"_qs, u"Wish-2"_qs, u"Parklife-1"_qs, u"Gold-2"_qs, u"Gold-1"_qs}));
    EXPECT_EQ(view->songHeadline().subtitleLabel().text(), u"5 songs"_qs);
    EXPECT_TRUE(songs.isChecked());
    EXPECT_FALSE(toolbar.sortButton().isVisibleTo(&toolbar));
    toolbar.setUsesCompactLayout(true); // the cluster lays its items out again: still no menu
    toolbar.setUsesCompactLayout(false);
    EXPECT_FALSE(toolbar.sortButton().isVisibleTo(&toolbar));
    EXPECT_EQ(BrowseDockPlayback::current().subject, u"Favourite Songs"_qs);
    // Pressing the selected kind writes nothing; a corner of the square is outside the circle.
    const int before = writes.size();
    QTest::mouseClick(&songs, Qt::LeftButton, {}, songs.rect().center());
    QTest::mouseClick(&albums, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(writes.size(), before);

    // A stored kind naming nothing reads as albums, shown selected.
    settings.setString(u"favouritesBrowseKindRaw"_qs, u"tiles"_qs);
    EXPECT_EQ(view->contentCase(), Case::albums);
    EXPECT_TRUE(albums.isChecked());

    // The last favourite song goes while songs show: the kind follows the albums.
    settings.setString(u"favouritesBrowseKindRaw"_qs, u"songs"_qs);
    for (const QString& title : {u"Gold-1"_qs, u"Gold-2"_qs, u"Parklife-1"_qs, u"Wish-2"_qs, u"Wish-3"_qs})
        model->setFavourite(idOf(title), false);
    ASSERT_TRUE(settle([&] { return model->favouriteBrowseTracks().isEmpty(); }));
    EXPECT_EQ(settings.stringValue(u"favouritesBrowseKindRaw"_qs), u"albums"_qs);
    EXPECT_EQ(view->contentCase(), Case::albums);
    EXPECT_EQ(view->title(), u"Favourites (3)"_qs);

    // Songs picked by hand with none hearted: that kind's own empty state.
    QTest::mouseClick(&songs, Qt::LeftButton, {}, songs.rect().center());
    EXPECT_EQ(view->contentCase(), Case::kindEmpty);
    EXPECT_EQ(emptyDescription(*view), u"Heart any song to save it here."_qs);
    EXPECT_FALSE(toolbar.playButton().isEnabled());
}

TEST_F(FavouritesSurfaceTest, AStoredKindWaitsForTheSongsReadBeforeItIsAligned)
{
    seedAlbum(u"Abba"_qs, u"Gold"_qs, 2);
    heart({{u"Abba"_qs, u"Gold"_qs}}, {u"Gold-2"_qs});
    // The songs are read afresh as the surface appears; their empty list meanwhile is no reason to
    // leave the stored kind.
    ASSERT_TRUE(settle([&] { return model->favouriteBrowseTracks().size() == 1; }));
    model->setFavouriteBrowseTracks({});
    settings.setString(u"favouritesBrowseKindRaw"_qs, u"songs"_qs);
    FavouritesBrowseView* view = showFavourites();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(settings.stringValue(u"favouritesBrowseKindRaw"_qs), u"songs"_qs);
    EXPECT_EQ(view->contentCase(), Case::songs);
    EXPECT_EQ(titlesOf(view->tracksForTable()), QStringList{u"Gold-2"_qs});
}

TEST_F(FavouritesSurfaceTest, AlbumsHeartedElsewhereLandAfterTheVisitAndACurrentListIsNotBuiltAgain)
{
    seedAlbum(u"Abba"_qs, u"Gold"_qs, 1);
    seedAlbum(u"Blur"_qs, u"Parklife"_qs, 1);
    seedAlbum(u"Cure"_qs, u"Wish"_qs, 1);
    heart({{u"Abba"_qs, u"Gold"_qs}, {u"Blur"_qs, u"Parklife"_qs}}, {u"Wish-1"_qs});
    FavouritesBrowseView* view = showFavourites();
    ASSERT_NE(view, nullptr);
    AlbumGridView& grid = view->albumGrid();
    ASSERT_EQ(view->contentCase(), Case::albums);

    // Leaving and coming back with nothing changed builds nothing.
    QSignalSpy builds(model.get(), &LibraryModel::favouriteBrowseAlbumsLoadingChanged);
    model->selectSection(Section::songs, true);
    ASSERT_TRUE(settle([&] { return !view->isVisible(); }));
    model->selectSection(Section::favourites, true);
    ASSERT_TRUE(settle([&] { return view->isVisible() && !model->favouriteBrowseLoading(); }));
    EXPECT_EQ(builds.size(), 0);
    EXPECT_EQ(albumNames(grid.state().gridAlbums()), (QStringList{u"Parklife"_qs, u"Gold"_qs}));

    // Both albums un-hearted and Wish hearted from Songs: the visit shows the list it had until the
    // new one lands, then what a list built in the click showed, the kind following the counts.
    model->selectSection(Section::songs, true);
    ASSERT_TRUE(settle([&] { return !view->isVisible(); }));
    model->toggleFavouriteAlbum(key(u"Abba"_qs, u"Gold"_qs));
    model->toggleFavouriteAlbum(key(u"Blur"_qs, u"Parklife"_qs));
    model->toggleFavouriteAlbum(key(u"Cure"_qs, u"Wish"_qs));
    model->toggleFavouriteAlbum(key(u"Abba"_qs, u"Gold"_qs));
    model->selectSection(Section::favourites, true);
    EXPECT_TRUE(model->favouriteBrowseAlbumsLoading());
    EXPECT_EQ(albumNames(grid.state().gridAlbums()), (QStringList{u"Parklife"_qs, u"Gold"_qs}));
    ASSERT_TRUE(settle([&] { return view->isVisible() && !model->favouriteBrowseAlbumsLoading(); }));
    EXPECT_EQ(builds.size(), 2) << "built once: loading went up and down once";
    EXPECT_EQ(albumNames(grid.state().gridAlbums()), (QStringList{u"Gold"_qs, u"Wish"_qs}));
    EXPECT_EQ(view->contentCase(), Case::albums);
    EXPECT_EQ(view->title(), u"Favourites (3)"_qs);

    // The last album un-hearted elsewhere: once the empty list lands, the songs show.
    model->selectSection(Section::songs, true);
    ASSERT_TRUE(settle([&] { return !view->isVisible(); }));
    model->toggleFavouriteAlbum(key(u"Abba"_qs, u"Gold"_qs));
    model->toggleFavouriteAlbum(key(u"Cure"_qs, u"Wish"_qs));
    model->selectSection(Section::favourites, true);
    ASSERT_TRUE(settle([&] { return view->isVisible() && !model->favouriteBrowseAlbumsLoading(); }));
    EXPECT_TRUE(model->favouriteBrowseAlbums().isEmpty());
    EXPECT_EQ(settings.stringValue(u"favouritesBrowseKindRaw"_qs), u"songs"_qs);
    EXPECT_EQ(view->contentCase(), Case::songs);
    EXPECT_EQ(titlesOf(view->tracksForTable()), QStringList{u"Wish-1"_qs});

    // Nothing hearted, then an album hearted from Songs: placeholders while it is built, not "no
    // favourites", then the album.
    model->selectSection(Section::songs, true);
    ASSERT_TRUE(settle([&] { return !view->isVisible(); }));
    model->setFavourite(idOf(u"Wish-1"_qs), false);
    model->toggleFavouriteAlbum(key(u"Blur"_qs, u"Parklife"_qs));
    scheduler.runDue();
    model->selectSection(Section::favourites, true);
    EXPECT_EQ(view->contentCase(), Case::skeleton);
    ASSERT_TRUE(settle([&] { return view->isVisible() && !model->favouriteBrowseAlbumsLoading(); }));
    EXPECT_EQ(view->contentCase(), Case::albums);
    EXPECT_EQ(albumNames(grid.state().gridAlbums()), QStringList{u"Parklife"_qs});
}

TEST_F(FavouritesSurfaceTest, SearchNarrowsWaitsForTheModelAndSaysWhenNothingMatches)
{
    seedAlbum(u"Abba"_qs, u"Gold"_qs, 2);
    seedAlbum(u"Abba"_qs, u"Arrival"_qs, 2);
    seedAlbum(u"Cure"_qs, u"Wish"_qs, 2);
    heart({{u"Abba"_qs, u"Gold"_qs}, {u"Abba"_qs, u"Arrival"_qs}, {u"Cure"_qs, u"Wish"_qs}},
          {u"Gold-1"_qs, u"Gold-2"_qs, u"Arrival-1"_qs, u"Wish-1"_qs, u"Wish-2"_qs});
    FavouritesBrowseView* view = showFavourites();
    ASSERT_NE(view, nullptr);
    QLineEdit& field = view->toolbarItems().cluster().activeSearchLineEdit();

    // Typed into the toolbar's field: the first keystrokes filter at once by the fields' text.
    QTest::keyClicks(&field, u"abba"_qs);
    EXPECT_EQ(model->browseSurfaceQueryText(), u"abba"_qs) << "the surface search is the model's";
    EXPECT_EQ(albumNames(view->filteredSortedAlbums()), (QStringList{u"Arrival"_qs, u"Gold"_qs}));
    ASSERT_TRUE(answerSearch(u"abba"_qs));
    EXPECT_EQ(view->title(), u"Favourites (2)"_qs);
    EXPECT_EQ(albumNames(view->albumGrid().state().gridAlbums()), (QStringList{u"Arrival"_qs, u"Gold"_qs}));

    // A refinement the model has not answered: the list holds still, no miss shown.
    QTest::keyClicks(&field, u"zzz"_qs);
    EXPECT_EQ(albumNames(view->filteredSortedAlbums()), (QStringList{u"Arrival"_qs, u"Gold"_qs}));
    EXPECT_EQ(view->contentCase(), Case::albums);
    ASSERT_TRUE(answerSearch(u"abbazzz"_qs));
    EXPECT_EQ(view->contentCase(), Case::searchMiss);
    EXPECT_EQ(emptyTitle(*view), u"No matching albums"_qs);
    EXPECT_EQ(emptyDescription(*view), u"Try another album or artist."_qs);
    EXPECT_EQ(view->title(), u"Favourites (0)"_qs);
    EXPECT_FALSE(view->toolbarItems().playButton().isEnabled());

    // The same text over songs misses with the songs' words; spaces alone search nothing.
    view->setSearchQuery(u"   "_qs);
    EXPECT_EQ(view->title(), u"Favourites (8)"_qs);
    view->setSearchQuery(u"abbazzz"_qs);
    ASSERT_TRUE(answerSearch(u"abbazzz"_qs));
    settings.setString(u"favouritesBrowseKindRaw"_qs, u"songs"_qs);
    EXPECT_EQ(emptyTitle(*view), u"No matching songs"_qs);
    EXPECT_EQ(emptyDescription(*view), u"Try another title, artist, or album."_qs);

    // Escape on the surface empties the search; all favourites again.
    QTest::keyClick(view, Qt::Key_Escape);
    EXPECT_EQ(view->searchQuery(), QString());
    EXPECT_EQ(field.text(), QString());
    EXPECT_EQ(view->contentCase(), Case::songs);
    EXPECT_EQ(view->songList().table().rows().rowCount(), 5);
}

TEST_F(FavouritesSurfaceTest, AKindChosenWhileARefinementWaitsShowsItsListForTheAnsweredText)
{
    seedAlbum(u"Abba"_qs, u"Gold"_qs, 2);
    seedAlbum(u"Abba"_qs, u"Arrival"_qs, 2);
    seedAlbum(u"Cure"_qs, u"Wish"_qs, 2);
    heart({{u"Abba"_qs, u"Gold"_qs}, {u"Abba"_qs, u"Arrival"_qs}, {u"Cure"_qs, u"Wish"_qs}},
          {u"Gold-1"_qs, u"Gold-2"_qs, u"Arrival-1"_qs, u"Wish-1"_qs, u"Wish-2"_qs});
    FavouritesBrowseView* view = showFavourites();
    ASSERT_NE(view, nullptr);
    QLineEdit& field = view->toolbarItems().cluster().activeSearchLineEdit();
    const auto sortedTitles = [&] {
        QStringList titles = titlesOf(view->songList().table().rows().tracks());
        titles.sort();
        return titles;
    };

    // Typed over the albums, answered, then refined: the songs chosen meanwhile show what the
    // answered text selects, not every song nor nothing.
    QTest::keyClicks(&field, u"abba"_qs);
    ASSERT_TRUE(answerSearch(u"abba"_qs));
    QTest::keyClicks(&field, u"zzz"_qs);
    FavouritesKindButton& songs = view->toolbarItems().kindPicker().button(FavouritesBrowseKind::songs);
    QTest::mouseClick(&songs, Qt::LeftButton, {}, songs.rect().center());
    EXPECT_EQ(view->contentCase(), Case::songs);
    EXPECT_EQ(sortedTitles(), (QStringList{u"Arrival-1"_qs, u"Gold-1"_qs, u"Gold-2"_qs}));

    // The answer lands while the songs show; the albums chosen after it miss as well.
    ASSERT_TRUE(answerSearch(u"abbazzz"_qs));
    EXPECT_EQ(view->contentCase(), Case::searchMiss);
    EXPECT_EQ(emptyTitle(*view), u"No matching songs"_qs);
    FavouritesKindButton& albums = view->toolbarItems().kindPicker().button(FavouritesBrowseKind::albums);
    QTest::mouseClick(&albums, Qt::LeftButton, {}, albums.rect().center());
    EXPECT_EQ(view->contentCase(), Case::searchMiss);
    EXPECT_EQ(emptyTitle(*view), u"No matching albums"_qs);

    // Erased: every song again once chosen.
    QTest::keyClick(view, Qt::Key_Escape);
    QTest::mouseClick(&songs, Qt::LeftButton, {}, songs.rect().center());
    EXPECT_EQ(view->songList().table().rows().rowCount(), 5);
}

TEST_F(FavouritesSurfaceTest, SortMenuOrdersTheAlbumsAndTheHeaderSortsTheSongs)
{
    seedAlbum(u"Blur"_qs, u"Parklife"_qs, 1, 1994);
    seedAlbum(u"Abba"_qs, u"gold"_qs, 1, 1999);
    seedAlbum(u"Cure"_qs, u"Wish"_qs, 1, std::nullopt);
    seedAlbum(u"Dido"_qs, u"Arrival"_qs, 1, 1985);
    heart({{u"Blur"_qs, u"Parklife"_qs}, {u"Abba"_qs, u"gold"_qs}, {u"Cure"_qs, u"Wish"_qs}, {u"Dido"_qs, u"Arrival"_qs}},
          {u"Parklife-1"_qs, u"gold-1"_qs, u"Wish-1"_qs, u"Arrival-1"_qs});
    FavouritesBrowseView* view = showFavourites();
    ASSERT_NE(view, nullptr);
    BrowseToolbarSortMenuButton& sort = view->toolbarItems().sortButton();
    const auto pick = [&](const QString& text) {
        Q_EMIT sort.sortMenu().aboutToShow();
        for (QAction* action : sort.sortMenu().actions())
            if (action->text() == text) {
                action->trigger();
                return true;
            }
        return false;
    };
    const std::pair<QString, QStringList> orders[] = {
        {u"Album title A \u2192 Z"_qs, {u"Arrival"_qs, u"gold"_qs, u"Parklife"_qs, u"Wish"_qs}},
        {u"Artist Z \u2192 A"_qs, {u"Arrival"_qs, u"Wish"_qs, u"Parklife"_qs, u"gold"_qs}},
        {u"Recently favourited"_qs, {u"Arrival"_qs, u"Wish"_qs, u"gold"_qs, u"Parklife"_qs}},
    };
    for (const auto& [item, order] : orders) {
        ASSERT_TRUE(pick(item)) << item.toStdString();
        EXPECT_EQ(albumNames(view->albumGrid().state().gridAlbums()), order) << item.toStdString();
    }
    EXPECT_EQ(settings.stringValue(u"favouritesAlbumBrowseSortRaw"_qs), u"recentlyFavourited"_qs);

    // Songs: model order until a header is clicked; the same column again flips it, another sorts
    // ascending, a column without a sort changes nothing.
    settings.setString(u"favouritesBrowseKindRaw"_qs, u"songs"_qs);
    ConfigurableTrackTable& table = view->songList().table();
    EXPECT_EQ(titlesOf(table.rows().tracks()), (QStringList{u"Arrival-1"_qs, u"Wish-1"_qs, u"gold-1"_qs, u"Parklife-1"_qs}));
    const auto section = [&](TrackListColumnID column) { return int(table.rows().columns().indexOf(column)); };
    ASSERT_GE(section(TrackListColumnID::artist), 0);
    ASSERT_GE(section(TrackListColumnID::title), 0);
    ASSERT_GE(section(TrackListColumnID::trackNumber), 0);
    const auto sortProfile = model->trackListViewOptions();
    const std::pair<TrackListColumnID, QStringList> clicks[] = {
        {TrackListColumnID::artist, {u"gold-1"_qs, u"Parklife-1"_qs, u"Wish-1"_qs, u"Arrival-1"_qs}},
        {TrackListColumnID::artist, {u"Arrival-1"_qs, u"Wish-1"_qs, u"Parklife-1"_qs, u"gold-1"_qs}},
        {TrackListColumnID::title, {u"Arrival-1"_qs, u"gold-1"_qs, u"Parklife-1"_qs, u"Wish-1"_qs}},
        {TrackListColumnID::trackNumber, {u"Arrival-1"_qs, u"gold-1"_qs, u"Parklife-1"_qs, u"Wish-1"_qs}},
    };
    for (const auto& [column, order] : clicks) {
        table.clickHeader(section(column));
        EXPECT_EQ(titlesOf(table.rows().tracks()), order) << TrackListColumns::rawValue(column).toStdString();
    }
    EXPECT_EQ(view->trackColumnSort(), (TrackListColumnSort{TrackListColumnID::title, true}));
    EXPECT_TRUE(table.header().showsChevron(section(TrackListColumnID::title)));
    EXPECT_EQ(model->trackListViewOptions(), sortProfile) << "the shared Songs sort is left alone";

    // Playing a row plays the shown songs in that order from the row.
    table.playRow(1);
    EXPECT_EQ(titlesOf(engine->queue()), titlesOf(table.rows().tracks()));
    EXPECT_EQ(engine->currentTrack()->title, u"gold-1"_qs);
}

TEST_F(FavouritesSurfaceTest, UnheartingAnAlbumOnItsTileRemovesIt)
{
    seedAlbum(u"Abba"_qs, u"Gold"_qs, 1);
    seedAlbum(u"Blur"_qs, u"Parklife"_qs, 1);
    heart({{u"Abba"_qs, u"Gold"_qs}, {u"Blur"_qs, u"Parklife"_qs}}, {});
    FavouritesBrowseView* view = showFavourites();
    ASSERT_NE(view, nullptr);
    AlbumGridView& grid = view->albumGrid();
    ASSERT_TRUE(settle([&] { return grid.liveRow(0) && grid.liveRow(0)->cellCount() == 2; }));
    AlbumGridCell& first = grid.liveRow(0)->cell(0);
    ASSERT_EQ(first.inputs().album.album, u"Parklife"_qs);
    const QPointF tile = grid.tileRect(0, 0).topLeft();
    const QPoint heartAt = (tile + first.heartRect().center()).toPoint();
    QTest::mouseMove(grid.viewport(), (tile + QPointF(40, 40)).toPoint());
    QTest::mouseMove(grid.viewport(), heartAt);
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, heartAt);

    EXPECT_EQ(settings.stringListValue(u"favouriteAlbumKeys"_qs), QStringList{key(u"Abba"_qs, u"Gold"_qs)});
    EXPECT_EQ(albumNames(grid.state().gridAlbums()), QStringList{u"Gold"_qs});
    EXPECT_EQ(grid.state().gridContentSubtitle(), u"1 album"_qs);
    EXPECT_EQ(view->title(), u"Favourites (1)"_qs);
}

TEST_F(FavouritesSurfaceTest, PlayQueuesTheFirstAlbumThenAlbumsUpToTheThirtySecondOnceHoweverOftenPressed)
{
    // 40 albums of 8 tracks: 8 of the first, then 242 of albums 2 to 32 fill the 250.
    QList<std::pair<QString, QString>> albums;
    for (int i = 1; i <= 40; ++i) {
        const QString name = u"A%1"_qs.arg(i, 2, 10, QChar(u'0'));
        seedAlbum(u"Band"_qs, name, 8);
        albums.prepend({u"Band"_qs, name}); // A01 hearted last: the newest, shown first
    }
    heart(albums, {});
    FavouritesBrowseView* view = showFavourites();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->filteredSortedAlbums().size(), 40);
    ASSERT_EQ(view->filteredSortedAlbums().first().album, u"A01"_qs);
    const QStringList expected = sqlite(u"SELECT title FROM tracks WHERE album <= 'A32' ORDER BY album, track_number;"_qs)
                                     .split(u'\n', Qt::SkipEmptyParts)
                                     .mid(0, 250);
    ASSERT_EQ(expected.size(), 250);
    ASSERT_EQ(expected.at(8), u"A02-1"_qs);

    BrowseToolbarIconButton& play = view->toolbarItems().playButton();
    ASSERT_TRUE(play.isEnabled());
    QTest::mouseClick(&play, Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return titlesOf(engine->queue()) == expected; }));

    // Two presses whose runs overlap: the first has played and still resolves albums 2 to 32 when
    // the second plays. The model's answers are held and handed over in that order.
    struct Held {
        QFuture<QList<Track>> answer;
        std::shared_ptr<QPromise<QList<Track>>> promise;
    };
    QList<Held> seeds, following;
    const auto hold = [](QList<Held>& into, QFuture<QList<Track>> answer) {
        auto promise = std::make_shared<QPromise<QList<Track>>>();
        promise->start();
        into.append({answer, promise});
        return promise->future();
    };
    // Each answer a second after the last step: past the engine's own burst filter, which drops a
    // repeat of the same queue change within 0.9 s.
    const auto release = [&](Held& held) {
        ASSERT_TRUE(settle([&] { return held.answer.isFinished(); }));
        scheduler.advance(1.0);
        held.promise->addResult(held.answer.result());
        held.promise->finish();
        // The run's continuation is one queued call; the engine posts its queue change.
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            scheduler.runDue();
        }
    };
    AlbumGridPlaybackPort port = AlbumGridPlaybackPort::live(*model, *engine);
    const auto live = port;
    port.resolveAlbumTracks = [&](const ArtworkKey& album) {
        return hold(seeds, live.resolveAlbumTracks(album));
    };
    port.resolveAlbumsTracks = [&](const QList<AlbumSummary>& list) { return hold(following, live.resolveAlbumsTracks(list)); };
    view->setPlaybackPortForTesting(port);

    QTest::mouseClick(&play, Qt::LeftButton);
    ASSERT_EQ(seeds.size(), 1);
    release(seeds[0]);
    ASSERT_EQ(titlesOf(engine->queue()), expected.mid(0, 8));
    ASSERT_EQ(following.size(), 1);
    QTest::mouseClick(&play, Qt::LeftButton);
    ASSERT_EQ(seeds.size(), 2);
    release(seeds[1]);
    ASSERT_EQ(following.size(), 2);
    release(following[0]); // the superseded run: it appends nothing
    EXPECT_EQ(titlesOf(engine->queue()), expected.mid(0, 8));
    release(following[1]);
    EXPECT_EQ(titlesOf(engine->queue()), expected);
}

TEST_F(FavouritesSurfaceTest, TheKindButtonsFadeWhenDisabledAndTheSongsTableFitsASmallPage)
{
    seedAlbum(u"Abba"_qs, u"Gold"_qs, 3, 1999);
    heart({{u"Abba"_qs, u"Gold"_qs}}, {u"Gold-1"_qs, u"Gold-2"_qs});
    FavouritesBrowseView* view = showFavourites();
    ASSERT_NE(view, nullptr);
    FavouritesKindIconPicker& picker = view->toolbarItems().kindPicker();
    for (const FavouritesBrowseKind kind : {FavouritesBrowseKind::albums, FavouritesBrowseKind::songs}) {
        SCOPED_TRACE(qPrintable(toText(kind)));
        const test::EnabledAndDisabledLook look = test::enabledAndDisabledLook(picker.button(kind));
        EXPECT_TRUE(look.fades()) << look.enabledContrast << ":1 enabled, " << look.disabledContrast << ":1 disabled";
    }

    // 580 x 370 of page, as the smallest window leaves it: the table shrinks into it and scrolls.
    FavouritesKindButton& songs = picker.button(FavouritesBrowseKind::songs);
    QTest::mouseClick(&songs, Qt::LeftButton, {}, songs.rect().center());
    router->resize(580, 370);
    QWidget* table = &view->songList();
    ASSERT_TRUE(settle([&] { return table->isVisible() && table->parentWidget()->height() <= 370; }));
    EXPECT_TRUE(table->parentWidget()->rect().contains(table->geometry()))
        << table->y() << " + " << table->height() << " in " << table->parentWidget()->height();
}

namespace {

// A library from the version before names were keyed by their full case fold (and "İlhan" apart from
// "ilhan"), its albums hearted under the spellings they had then; the model opens it (the upgrade
// regroups the names).
class FavouritesAcrossAnUpgradeTest : public FavouritesSurfaceTest {
protected:
    void SetUp() override
    {
        TemporaryLibraryTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(supportFolder()));
        {
            DatabasePoolOptions options;
            options.path = databasePath();
            DatabasePool pool(options);
            Migrations::makePrefix(48).migrate(pool);
        }
        const QString sharpS = u"char(7838)"_qs; // ẞ
        sqlite(u"INSERT INTO library_folders (id, path_prefix, bookmark_data, label, sort_order, is_visible)"
               " VALUES (1, '/music', x'01', 'Music', 0, 1);"
               "INSERT INTO browse_artists (id, name) VALUES (1, 'Abba'), (2, 'DIE STRASSE'), (3, 'DIE STRA' || %1 || 'E'),"
               " (4, char(181) || '-Ziq'), (5, char(956) || '-Ziq'), (6, char(304) || 'lhan'), (7, 'ilhan');"
               "INSERT INTO browse_albums (id, browse_artist_id, title) VALUES (1, 1, 'Gold'), (2, 2, 'Gro' || char(223) || 'stadt'),"
               " (3, 3, 'GRO' || %1 || 'STADT'), (4, 4, 'Lunatic Harness'), (5, 5, 'Lunatic Harness'),"
               " (6, 6, 'Gece'), (7, 7, 'Gece');"
               "INSERT INTO tracks (id, path, title, artist, album, duration_seconds, library_folder_id,"
               " browse_album_display_artist, browse_artist_id, browse_album_id) VALUES"
               " (1, '/music/a/1.mp3', 'Dancing', 'Abba', 'Gold', 60, 1, 'Abba', 1, 1),"
               " (2, '/music/d/1.mp3', 'Tag', 'DIE STRASSE', 'Gro' || char(223) || 'stadt', 60, 1, 'DIE STRASSE', 2, 2),"
               " (3, '/music/d/2.mp3', 'Nacht', 'DIE STRASSE', 'Gro' || char(223) || 'stadt', 60, 1, 'DIE STRASSE', 2, 2),"
               " (4, '/music/d/3.mp3', 'Gr' || char(252) || char(223) || 'e', 'DIE STRA' || %1 || 'E', 'GRO' || %1 || 'STADT', 60, 1,"
               "  'DIE STRA' || %1 || 'E', 3, 3),"
               " (5, '/music/m/1.mp3', 'Lunatic', char(181) || '-Ziq', 'Lunatic Harness', 60, 1, char(181) || '-Ziq', 4, 4),"
               " (6, '/music/m/2.mp3', 'Hasty', char(181) || '-Ziq', 'Lunatic Harness', 60, 1, char(181) || '-Ziq', 4, 4),"
               " (7, '/music/m/3.mp3', 'Brace', char(956) || '-Ziq', 'Lunatic Harness', 60, 1, char(956) || '-Ziq', 5, 5),"
               " (8, '/music/i/1.mp3', 'Bir', char(304) || 'lhan', 'Gece', 60, 1, char(304) || 'lhan', 6, 6),"
               " (9, '/music/i/2.mp3', 'Iki', char(304) || 'lhan', 'Gece', 60, 1, char(304) || 'lhan', 6, 6),"
               " (10, '/music/i/3.mp3', 'Uc', 'ilhan', 'Gece', 60, 1, 'ilhan', 7, 7);"_qs
                   .arg(sharpS));
        // Oldest first; the last names an album no song carries any more.
        hearted = {{u"Abba"_qs, u"Gold"_qs},
                   {u"DIE STRASSE"_qs, u"Gro\u00dfstadt"_qs},
                   {u"\u03bc-Ziq"_qs, u"Lunatic Harness"_qs},
                   {u"ilhan"_qs, u"Gece"_qs},
                   {u"DIE STRA\u1e9eE"_qs, u"GRO\u1e9eSTADT"_qs},
                   {u"Gone"_qs, u"Away"_qs}};
        QStringList keys;
        for (const auto& [artist, album] : hearted)
            keys.append(key(artist, album));
        settings.setStringList(u"favouriteAlbumKeys"_qs, keys);
        FavouritesSurfaceTest::SetUp();
    }
    static QString pairs(const QList<std::pair<QString, QString>>& albums)
    {
        QJsonArray array;
        for (const auto& [artist, album] : albums)
            array.append(QJsonArray{artist, album});
        return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
    }
    QList<std::pair<QString, QString>> hearted;
};

} // namespace

// Hearted under spellings the upgrade merges, every favourite whose album is still there is still a
// favourite (two hearted spellings of one album are one favourite album, at the later one's place),
// by Python's fold of sqlite3's rows; only the album no song carries is dropped, and the store keeps the albums' keys.
TEST_F(FavouritesAcrossAnUpgradeTest, AFavouriteFollowsItsAlbumWhenTheUpgradeMergesItsSpellings)
{
    model->loadFavouriteAlbums();
    model->reloadBrowseMetadata(false);
    FavouritesBrowseView* view = showFavourites();
    ASSERT_NE(view, nullptr);
    AlbumGridView& grid = view->albumGrid();
    ASSERT_TRUE(settle([&] { return !grid.state().gridAlbums().isEmpty(); }));
    QList<std::pair<QString, QString>> shown;
    QStringList shownKeys;
    for (const AlbumSummary& album : grid.state().gridAlbums()) {
        shown.append({album.artist, album.album});
        shownKeys.append(album.albumKey);
    }

    QString error;
    const QStringList verdict = test::runNameKeyPython(
        u"con = sqlite3.connect(sys.argv[1])\n"
        "have = {(artist(a), album(t)) for a, t in con.execute('SELECT browse_album_display_artist, album FROM tracks')}\n"
        "want = []\n"
        "for a, t in reversed(json.loads(sys.argv[2])):\n"
        "    k = (artist(a), album(t))\n"
        "    if k in have and k not in want: want.append(k)\n"
        "got = [(artist(a), album(t)) for a, t in json.loads(sys.argv[3])]\n"
        "print(len(want)); print(len(got)); print(want == got)\n"_qs,
        {databasePath(), pairs(hearted), pairs(shown)}, error);
    ASSERT_EQ(verdict.size(), 3) << error.toStdString();
    EXPECT_EQ(verdict[0], u"4"_qs) << "albums of the hearted spellings, by sqlite3";
    EXPECT_EQ(verdict, (QStringList{verdict[0], verdict[0], u"True"_qs})) << pairs(shown).toStdString();
    EXPECT_EQ(grid.state().gridContentSubtitle(), u"4 albums"_qs);
    const QStringList stored = settings.stringListValue(u"favouriteAlbumKeys"_qs).value_or(QStringList());
    EXPECT_EQ(stored.size(), 5) << "the merged spellings keep their places";
    EXPECT_EQ(QSet<QString>(stored.cbegin(), stored.cend()), QSet<QString>(shownKeys.cbegin(), shownKeys.cend()));
}
