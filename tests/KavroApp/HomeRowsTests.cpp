// Home's paged rows: the width and tile arithmetic, paging and its slide, and the established
// highlights view with its tiles (offscreen, on a real engine and an in-memory model).
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Home/HomeEstablishedHighlightsView.h"
#include "KavroApp/Home/HomeHighlightTiles.h"
#include "KavroApp/Home/HomePagedRowLayout.h"
#include "KavroApp/Home/HomePagedRows.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeController.h"
#include "Playback/PlaybackEngineHarness.h"

#include "tests/KavroApp/PointerEvents.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QCoreApplication>
#include <QTest>
#include <QLabel>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace kavro;
namespace Layout = kavro::HomePagedRowLayout;

namespace {

// The arithmetic is tested first: how wide Home's content is, how many tiles fit on a page and
// which items a page holds. The paged rows follow, with plain widgets as tiles; a row asks a
// factory for the tiles of its current page and builds others when the page, the width or the
// items change. Last comes the whole highlights view, whose rows follow the model's lists and
// whose tiles act on the engine and the favourites. In those tests the engine has to exist before
// the browse environment, and the environment is dropped first.
TEST(HomePagedRowLayout, ContentWidthKeepsMarginsAndStopsAt1280)
{
    // The margins take 48 in total: 1000 gives 952, and 1328 is the first width to reach the 1280
    // limit. At 48 and below the result is 0 and never negative.
    const std::pair<double, double> cases[] = {{1400, 1280}, {1328, 1280}, {1000, 952}, {49, 1}, {48, 0}, {10, 0}, {0, 0}};
    for (const auto& [base, expected] : cases)
        EXPECT_EQ(Layout::homeContentWidth(base), expected) << base;
}

TEST(HomePagedRowLayout, CarouselTilesFollowTheWidthAndThePagesItemCount)
{
    // The page size comes from the minimum tile of 120 with gaps of 16: at 720, five need 664 and
    // six would need 800; at 1400, ten need 1344 and eleven 1480. The tile size is then shared
    // among the items really on the page and limited to 120 to 188, which is why a short last page
    // gets larger tiles.
    const struct {
        double width;
        int pageItems;
        int perPage;
        double tile;
    } cases[] = {
        {720, 5, 5, 130},  // 4 x 16 + 5 x 130 = 714 <= 719
        {720, 1, 5, 188},  // the last page of 21 items
        {720, 2, 5, 188},  // 351 unclamped
        {1400, 10, 10, 125},
        {1, 1, 1, 120},    // no usable width: one minimum tile
        {0, 3, 1, 120},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Layout::carouselItemsPerPage(c.width, 120, 188), c.perPage) << c.width;
        EXPECT_EQ(Layout::carouselTileSize(c.width, 120, 188, c.pageItems), c.tile) << c.width << " " << c.pageItems;
    }
    // Four full pages hold 20 items and the fifth holds the one left over.
    EXPECT_EQ(Layout::pageCount(21, 5), 5);
    // Ranges are half open: the last page is 20 up to but not including 21. A page past the end
    // gives an empty range instead of a partial one.
    EXPECT_EQ(Layout::pageRange(21, 5, 4), (std::pair{20, 21}));
    EXPECT_EQ(Layout::pageRange(21, 5, 5), (std::pair{0, 0}));
    EXPECT_EQ(Layout::pageCount(0, 5), 0);
}

TEST(HomePagedRowLayout, FixedTilesFitByWidthAndSpacing)
{
    // A fifth tile would need 740 + 48 = 788.
    EXPECT_EQ(Layout::fittingFixedItemCount(720, 148, 12), 4); // 592 + 36 <= 719
    EXPECT_EQ(Layout::fittingFixedItemCount(720, 200, 12), 3); // 600 + 24 <= 719
    EXPECT_EQ(Layout::fittingFixedItemCount(719, 179, 0), 4);  // exactly 716 of 718
    // A tile wider than the row, a row without width and a tile without width all still give one
    // item a page, so the page count never has to divide by zero.
    EXPECT_EQ(Layout::fittingFixedItemCount(100, 148, 12), 1);
    EXPECT_EQ(Layout::fittingFixedItemCount(0, 148, 12), 1);
    EXPECT_EQ(Layout::fittingFixedItemCount(720, 0, 12), 1);
}

// The same count gives the same list, and a smaller count gives the beginning of a larger one. The
// tests that set the same or fewer items rely on this.
QStringList ids(int count, const QString& prefix = QStringLiteral("i"))
{
    QStringList result;
    for (int i = 0; i < count; ++i)
        result.append(prefix + QString::number(i));
    return result;
}

// Builds carousels whose tiles are bare widgets, so paging can be tested without artwork or a
// model. The factory notes in `built` the item index of each tile it makes, and it captures the
// fixture, so a row must not outlive the test.
class HomePagedRowTest : public ::testing::Test {
protected:
    std::unique_ptr<HomeRankedCarousel> carousel(FixedMotionPreference& motion)
    {
        auto row = std::make_unique<HomeRankedCarousel>(
            HomeRankedCarousel::Inputs{u"Top Rated"_qs, u"Nothing yet."_qs, 120, 188, 56, 64},
            [this](int index, double tileSize, QWidget* parent) -> QWidget* {
                built.append(index);
                auto* tile = new QWidget(parent);
                // The extra 56 is the caption height given in the inputs above, so a tile is as
                // tall as the row expects.
                tile->setFixedSize(int(tileSize), int(tileSize + 56));
                return tile;
            },
            motion);
        // At 720 the row fits five tiles a page, and the counts in the tests below follow from
        // that.
        row->resize(720, 10);
        return row;
    }
    // The flag says whether motion is reduced: with false a page move slides, with true it happens
    // at once.
    FixedMotionPreference motion{false};
    FixedMotionPreference reduced{true};
    QList<int> built;
};

TEST_F(HomePagedRowTest, PagesTwentyOneItemsFiveAtATimeWithALargeLastTile)
{
    auto row = carousel(motion);
    row->setItemIds(ids(21));
    EXPECT_EQ(row->pageCount(), 5);
    ASSERT_EQ(row->tiles().size(), 5);
    EXPECT_EQ(row->tiles()[0]->width(), 130);
    // The second tile starts after one tile and one gap: 130 + 16.
    EXPECT_EQ(row->tiles()[1]->x(), 146);
    // Five tiles and four gaps: 650 + 64. The row reports the width its tiles use, not the 720 it
    // was given.
    EXPECT_EQ(row->rowWidth(), 714);
    EXPECT_TRUE(row->showsPager());
    EXPECT_FALSE(row->previousButton().isEnabled());
    EXPECT_TRUE(row->nextButton().isEnabled());

    for (int page = 0; page < 4; ++page)
        row->nextButton().click();
    EXPECT_EQ(row->pageIndex(), 4);
    ASSERT_EQ(row->tiles().size(), 1);
    // The single item could have the whole width, so its size stops at the maximum of 188.
    EXPECT_EQ(row->tileSize(), 188);
    EXPECT_FALSE(row->nextButton().isEnabled());
    row->nextButton().click(); // disabled: nothing
    EXPECT_EQ(row->pageIndex(), 4);
    // The factory receives the item's index in the whole list, not its place on the page, which
    // would be 0 here.
    EXPECT_EQ(built.last(), 20);
}

TEST_F(HomePagedRowTest, PageMovesSlideUnlessMotionIsReduced)
{
    auto row = carousel(motion);
    // Twelve items make three pages, so there is a next page to move to.
    row->setItemIds(ids(12));
    row->showNextPage();
    ASSERT_NE(row->pagerAnimation(), nullptr);
    EXPECT_EQ(row->pagerAnimation()->duration(), 180);

    auto still = carousel(reduced);
    still->setItemIds(ids(12));
    still->showNextPage();
    EXPECT_EQ(still->pageIndex(), 1);
    // With reduced motion no animation is created at all, and the page index has still moved.
    EXPECT_EQ(still->pagerAnimation(), nullptr);
}

TEST_F(HomePagedRowTest, NewItemsReturnToTheFirstPageAndWidthChangesKeepAValidPage)
{
    auto row = carousel(reduced);
    // Twenty items at five a page make four pages, so index 3 is the last one.
    row->setItemIds(ids(20));
    for (int page = 0; page < 3; ++page)
        row->showNextPage();
    ASSERT_EQ(row->pageIndex(), 3);

    row->setItemIds(ids(20)); // the same items again: the page stays
    EXPECT_EQ(row->pageIndex(), 3);
    row->setAvailableWidth(1400); // ten a page: two pages, the last one shown
    EXPECT_EQ(row->pageCount(), 2);
    // Index 3 no longer exists with two pages, so it is pulled back to the last valid one.
    EXPECT_EQ(row->pageIndex(), 1);
    row->setAvailableWidth(720); // narrowing again leaves it there
    EXPECT_EQ(row->pageIndex(), 1);

    QStringList reordered = ids(20);
    // The same items in another order count as new items, so the comparison covers the order as
    // well as the contents.
    reordered.swapItemsAt(0, 1);
    row->setItemIds(reordered);
    EXPECT_EQ(row->pageIndex(), 0);
    row->showNextPage();
    // Page 1 would still be valid for 19 items, but any change to the list goes back to the start.
    row->setItemIds(ids(19));
    EXPECT_EQ(row->pageIndex(), 0);
}

TEST_F(HomePagedRowTest, EmptyOrOnePageRowsShowNoPager)
{
    auto row = carousel(motion);
    EXPECT_TRUE(row->showsEmptyMessage());
    EXPECT_FALSE(row->showsPager());
    EXPECT_TRUE(row->tiles().isEmpty());
    // Five items fill exactly one page, and the pager appears only from the second page on.
    row->setItemIds(ids(5));
    EXPECT_FALSE(row->showsPager());
    EXPECT_EQ(row->tiles().size(), 5);

    HomePagedFixedTileRow fixed({148, 148, 12, 64}, [](int, double, QWidget* parent) { return new QWidget(parent); }, motion);
    EXPECT_EQ(fixed.rowWidth(), 0);
    EXPECT_FALSE(fixed.showsPager());
    fixed.setItemIds(ids(9));
    EXPECT_EQ(fixed.itemsPerPage(), 4);
    // Nine items at four a page make pages of 4, 4 and 1.
    EXPECT_EQ(fixed.pageCount(), 3);
    EXPECT_TRUE(fixed.showsPager());
    EXPECT_EQ(fixed.previousButton().accessibleName(), u"Previous presets"_qs);
    EXPECT_EQ(fixed.height(), 28 + 10 + 148);
}

TEST(HomeTrackCarouselCell, PlayButtonDiameterAndBadge)
{
    // The button is 22% of the tile, kept between 32 and 44: 150 gives 33 and 188 gives 41.36,
    // while 120 would give 26.4 and is raised to 32, and 400 would give 88 and is cut to 44.
    const std::pair<double, double> diameters[] = {{120, 32}, {150, 33}, {188, 41.36}, {200, 44}, {400, 44}};
    for (const auto& [tile, diameter] : diameters)
        EXPECT_NEAR(HomeTrackCarouselCell::playButtonDiameter(tile), diameter, 1e-9) << tile;

    using Badge = HomeTrackCarouselCell::Badge;
    // A rating takes precedence over a favourite, and the heart depends on the track's own id
    // being in the set: track 2 gets none when only track 1 is a favourite.
    Track rated;
    rated.id = 1;
    rated.rating = 3;
    Track plain;
    plain.id = 2;
    EXPECT_EQ(HomeTrackCarouselCell::badge(rated, {1}), Badge::stars); // a rated favourite: stars, no heart
    EXPECT_EQ(HomeTrackCarouselCell::badge(plain, {2}), Badge::heart);
    EXPECT_EQ(HomeTrackCarouselCell::badge(plain, {1}), Badge::none);
}

// Puts a real engine, a theme and a model without a library behind one BrowseEnvironment. The
// tests fill Home's rows through the model's setters, so no database read is involved.
class HomeHighlightsViewTest : public test::EngineHarness {
protected:
    void SetUp() override
    {
        // The environment takes a reference to the engine, so the engine has to be made first.
        makeEngine();
        environment = std::make_unique<BrowseEnvironment>(model, *engine, theme);
    }
    // Dropped while the engine, the model and the theme it was built on still exist.
    void TearDown() override { environment.reset(); }

    static Track track(qint64 id, const QString& title)
    {
        Track t;
        t.id = id;
        t.title = title;
        t.artist = u"Artist"_qs;
        t.album = u"Album"_qs;
        // No such file exists. The tests look at the queue and the current track, not at the
        // sound.
        t.path = u"/nowhere/%1.flac"_qs.arg(id);
        t.durationSeconds = 60;
        return t;
    }

    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
    LibraryModel model{scheduler};
    std::unique_ptr<BrowseEnvironment> environment;
    // Motion is reduced so that a page turn is complete when the call returns and the new tiles
    // can be read at once.
    FixedMotionPreference motion{true};
};

TEST_F(HomeHighlightsViewTest, SixTitledRowsWithTheirEmptyMessagesAndTracksPlayWithinTheirRow)
{
    HomeEstablishedHighlightsView view(*environment, motion);
    view.resize(720, 1200);
    const QStringList titles = {u"Most Viewed Albums"_qs, u"Favourite Albums"_qs, u"Favourite Tracks"_qs,
                                u"Top Rated"_qs,          u"Recently Played"_qs,  u"Preferred Artists"_qs};
    // The titles are listed in the order of the Row values, so the loop index serves for both.
    for (int row = 0; row < HomeEstablishedHighlightsView::rowCount; ++row) {
        const HomeRankedCarousel& carousel = view.row(HomeEstablishedHighlightsView::Row(row));
        EXPECT_EQ(carousel.inputs().title, titles[row]);
        EXPECT_TRUE(carousel.showsEmptyMessage());
        EXPECT_FALSE(carousel.showsPager());
    }
    EXPECT_EQ(view.row(HomeEstablishedHighlightsView::preferredArtists).inputs().captionHeight, 72);

    const QList<Track> rated = {track(7, u"Seven"_qs), track(8, u"Eight"_qs), track(9, u"Nine"_qs)};
    model.setHomeRatedTracks(rated);
    // Track 8 is also the only favourite, so the queue length shows which row it played from: 3
    // for Top Rated, 1 for Favourite Tracks.
    model.setHomeFavouriteTracks({track(8, u"Eight"_qs)});
    const HomeRankedCarousel& topRated = view.row(HomeEstablishedHighlightsView::topRated);
    ASSERT_EQ(topRated.tiles().size(), 3);
    // Three tiles would each have well over 188 of the 720 available, so they stop at the maximum.
    EXPECT_EQ(topRated.tileSize(), 188);
    auto* second = qobject_cast<HomeTrackCarouselCell*>(topRated.tiles()[1]);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->track().id, 8);
    second->play();
    ASSERT_EQ(engine->queue().size(), 3); // the whole Top Rated list, from the second entry
    // Playback starts at the second entry, but the queue keeps the row's order, so track 7 stays
    // in front.
    EXPECT_EQ(engine->queue()[0].id, 7);
}

// A right click on a Home album's cover opens that album's menu.
TEST_F(HomeHighlightsViewTest, AnAlbumCoversRightClickOpensItsAlbumMenu)
{
    AlbumSummary album;
    album.artist = u"Artist"_qs;
    album.album = u"Album"_qs;
    album.albumKey = u"Artist|Album"_qs;
    // Set before the view exists: a new view must show what the model already holds, not only
    // later changes.
    model.setHomeAlbums({album});
    HomeEstablishedHighlightsView view(*environment, motion);
    view.resize(720, 1200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const HomeRankedCarousel& row = view.row(HomeEstablishedHighlightsView::mostViewedAlbums);
    ASSERT_EQ(row.tiles().size(), 1);
    QWidget* tile = row.tiles().first();
    ASSERT_NE(qobject_cast<HomeAlbumTile*>(tile), nullptr);

    // The cover is the square at the top of the tile and the caption lies below it, so half the
    // width in both directions is the middle of the cover.
    QMenu* menu = test::rightClickMenu(tile, QPoint(tile->width() / 2, tile->width() / 2));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->windowTitle(), u"Album menu"_qs);
    // The entry says "Add" because the album is not a favourite yet. Once it is, the same menu
    // offers to remove it.
    QAction* favourite = test::menuEntry(menu, u"Add to Favourite Albums"_qs);
    ASSERT_NE(favourite, nullptr);
    favourite->trigger();
    menu->close();
    EXPECT_EQ(model.favouriteAlbumKeys(), QSet<QString>{u"Artist|Album"_qs});
}

// "Remove from Favourite Albums" clicked in the menu of a Favourite Albums tile: the row drops the
// tile while the menu still delivers the click, and the menu outlives it.
TEST_F(HomeHighlightsViewTest, AFavouriteTilesMenuOutlivesTheTileItsRemovalDrops)
{
    AlbumSummary album;
    album.artist = u"Artist"_qs;
    album.album = u"Album"_qs;
    album.albumKey = u"Artist|Album"_qs;
    // The album must already be a favourite, or the menu would not offer the removal.
    model.setFavouriteAlbumKeys({album.albumKey});
    model.setHomeFavouriteAlbums({album});
    // The row follows the favourites, as the model's does over a library.
    QObject::connect(&model, &LibraryModel::favouriteAlbumKeysChanged, &model, [this] { model.setHomeFavouriteAlbums({}); });
    HomeEstablishedHighlightsView view(*environment, motion);
    view.resize(720, 1200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const HomeRankedCarousel& row = view.row(HomeEstablishedHighlightsView::favouriteAlbums);
    ASSERT_EQ(row.tiles().size(), 1);
    // These guarded pointers turn null when their widget is deleted, so the test can check both
    // lifetimes without touching freed memory.
    QPointer<QWidget> tile = row.tiles().first();

    QPointer<QMenu> menu = test::rightClickMenu(tile, QPoint(tile->width() / 2, tile->width() / 2));
    ASSERT_TRUE(menu);
    QAction* remove = test::menuEntry(menu, u"Remove from Favourite Albums"_qs);
    ASSERT_NE(remove, nullptr);
    // A real click, unlike trigger(), goes through the menu's own mouse handling, which is still
    // running when the row drops the tile.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(remove).center());
    EXPECT_TRUE(model.favouriteAlbumKeys().isEmpty());
    // The tile is already gone when the click returns, with no further turn of the event loop.
    EXPECT_TRUE(tile.isNull());
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isNull(); }, 3000)); // closed after the click, then deleted
}

} // namespace

// Full rows at the default width: every tile lies inside the view and above the next row. With
// KAVRO_HOME_GRAB set, the view is also saved there as a PNG to look at.
// From the keys alone: Tab walks a row's pager and every tile of the page, each read as a button
// by its title; Space on the pager turns the page, Return on a tile plays it within the row.
TEST_F(HomeHighlightsViewTest, TabReachesEveryTileAndThePagerAndTheKeysActOnThem)
{
    // Twelve tracks fill more than one page, so the row has a pager to reach.
    QList<Track> tracks;
    for (int i = 0; i < 12; ++i)
        tracks.append(track(200 + i, u"Song %1"_qs.arg(i)));
    model.setHomeRatedTracks(tracks);
    ArtistSummary artist;
    artist.artist = u"Ines"_qs;
    model.setHomeArtists({artist});
    HomeEstablishedHighlightsView view(*environment, motion);
    view.setHomeContentWidth(720);
    view.resize(720, 1600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Key focus goes only to a widget in the active window, and focusWidget would otherwise stay
    // null.
    QApplication::setActiveWindow(&view);
    const HomeRankedCarousel& row = view.row(HomeEstablishedHighlightsView::topRated);
    ASSERT_TRUE(row.showsPager());
    // Presses Tab on whatever has the focus, or on the view when nothing has, until the condition
    // holds. The limit of 40 makes a broken focus chain fail instead of looping for ever.
    const auto tabUntil = [&](const std::function<bool(QWidget*)>& reached) {
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &view, Qt::Key_Tab);
            if (reached(QApplication::focusWidget()))
                return true;
        }
        return false;
    };
    QStringList spoken;
    // A copy of the tiles of the first page. After a reload or a page turn the row may hold other
    // widgets, so later steps ask the row again and use this copy only for its size.
    const QList<QWidget*> page = row.tiles();
    ASSERT_GE(page.size(), 2);
    ASSERT_TRUE(tabUntil([&](QWidget* focus) {
        if (page.contains(focus)) {
            QAccessibleInterface* tile = QAccessible::queryAccessibleInterface(focus);
            EXPECT_EQ(tile->role(), QAccessible::Button);
            spoken << tile->text(QAccessible::Name);
        }
        return focus == page.last();
    })) << "Tab never reached the page's last tile";
    // Equal counts mean that no tile was skipped and none was visited twice on the way.
    EXPECT_EQ(spoken.size(), page.size()) << spoken.join(u" | "_qs).toStdString();
    EXPECT_EQ(spoken.value(0), u"Song 0, Artist"_qs);
    // The next row's tiles follow on, in the rows' order.
    QWidget* artistTile = view.row(HomeEstablishedHighlightsView::preferredArtists).tiles().value(0);
    ASSERT_TRUE(artistTile);
    // Recently Played lies between these two rows but is empty, so a single Tab passes over it to
    // the artist.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), artistTile) << "Tab from the last tile of a row left Home's rows";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(artistTile)->text(QAccessible::Name), u"Ines"_qs);

    // A reload of the row (a play recorded) while a tile has the focus keeps it at that place.
    page.at(1)->setFocus(Qt::TabFocusReason);
    model.setHomeRatedTracks(tracks);
    ASSERT_EQ(row.tiles().size(), page.size());
    EXPECT_EQ(QApplication::focusWidget(), row.tiles().at(1)) << "the reload dropped the focus";

    // The pager comes before its tiles in the Tab order, so from the second tile the focus has to
    // go round the whole window to reach it.
    ASSERT_TRUE(tabUntil([&](QWidget* focus) { return focus == &row.nextButton(); }) || QApplication::focusWidget() == &row.nextButton())
        << "Tab never reached the row's pager";
    QTest::keyClick(&row.nextButton(), Qt::Key_Space);
    EXPECT_EQ(row.pageIndex(), 1);
    QWidget* first = row.tiles().value(0);
    ASSERT_TRUE(first);
    first->setFocus(Qt::TabFocusReason);
    // Taken from the tile itself, so the check holds however many tiles a page has. With five a
    // page it is track 205.
    const qint64 expected = qobject_cast<HomeTrackCarouselCell*>(first)->track().id;
    QTest::keyClick(first, Qt::Key_Return);
    ASSERT_TRUE(engine->currentTrack());
    EXPECT_EQ(engine->currentTrack()->id, expected);
    // The queue is the row's full list, not just the tiles of the page shown.
    EXPECT_EQ(engine->queue().size(), 12) << "played within its row";
}

TEST_F(HomeHighlightsViewTest, FullRowsFitTheWidthAndKeepTheirCaptionsAboveTheNextRow)
{
    QList<AlbumSummary> albums;
    QList<Track> tracks;
    QList<ArtistSummary> artists;
    for (int i = 0; i < 7; ++i) {
        AlbumSummary album;
        // The data mixes the cases that could upset the layout: long titles and names, a
        // compilation artist, and tracks with and without a rating.
        album.artist = i == 2 ? u"Various Artists"_qs : u"Artist %1"_qs.arg(i);
        album.album = i == 1 ? u"A very long album title that cannot fit one line"_qs : u"Album %1"_qs.arg(i);
        album.albumKey = album.artist + u'|' + album.album;
        album.playCount = i;
        albums.append(album);
        Track t = track(100 + i, i == 0 ? u"A song title far too long for its tile"_qs : u"Song %1"_qs.arg(i));
        // Tracks 0, 3 and 6 are rated 1, 4 and 2, and the others have no rating.
        t.rating = i % 3 == 0 ? std::optional<int>(1 + i % 5) : std::nullopt;
        tracks.append(t);
        ArtistSummary artist;
        artist.artist = i == 3 ? u"An artist with a long name"_qs : u"Artist %1"_qs.arg(i);
        artists.append(artist);
    }
    // Tracks 101 and 102 are unrated, so these two show the heart while the rated ones show stars.
    model.setFavouriteTrackIds({101, 102});
    model.setHomeAlbums(albums);
    model.setHomeFavouriteAlbums(albums.mid(0, 2));
    model.setHomeFavouriteTracks(tracks);
    model.setHomeRatedTracks(tracks.mid(0, 3));
    model.setHomeArtists(artists);

    QWidget page;
    page.setAutoFillBackground(true);
    // The window is painted in the theme's background, so a saved picture has the colours the
    // tiles are drawn for.
    QPalette palette = page.palette();
    palette.setColor(QPalette::Window, theme.tokens().background);
    page.setPalette(palette);
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(24, 28, 24, 24);
    auto* view = new HomeEstablishedHighlightsView(*environment, motion);
    layout->addWidget(view);
    view->setHomeContentWidth(720);
    // 768 less the two side margins of 24 leaves the view exactly the 720 it was told to use.
    page.resize(768, 1600);
    page.show();
    // Lets the pending layout work run, since the positions read below are not final before it.
    QCoreApplication::processEvents();

    // Starting at -32 lets the first row begin at 0, as -32 + 32 = 0, while each later row must
    // leave at least 32 below the one before.
    int previousEnd = -32; // one past the previous row's bottom
    for (int row = 0; row < HomeEstablishedHighlightsView::rowCount; ++row) {
        const HomeRankedCarousel& carousel = view->row(HomeEstablishedHighlightsView::Row(row));
        EXPECT_GE(carousel.y(), previousEnd + 32) << row;
        previousEnd = carousel.y() + carousel.height();
        for (QWidget* tile : carousel.tiles()) {
            // The tile is mapped into the view, so it can be compared with the row's geometry,
            // which is in the view's coordinates too.
            const QRect inView(tile->mapTo(view, QPoint(0, 0)), tile->size());
            EXPECT_LE(inView.right(), 720) << row;
            EXPECT_LE(inView.bottom(), carousel.geometry().bottom()) << row;
        }
    }
    EXPECT_TRUE(view->row(HomeEstablishedHighlightsView::mostViewedAlbums).showsPager()); // 7 albums, 5 a page
    EXPECT_TRUE(view->row(HomeEstablishedHighlightsView::recentlyPlayed).showsEmptyMessage());
    // Unset and empty both come back as an empty string, so a normal run writes no picture.
    if (const QString grab = qEnvironmentVariable("KAVRO_HOME_GRAB"); !grab.isEmpty())
        page.grab().save(grab);
}
