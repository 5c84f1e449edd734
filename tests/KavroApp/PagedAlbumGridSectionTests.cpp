// The paged album strip on a live widget: page capacity and tile edge from the width, the ordered
// and de-duplicated list and what changes it, the header's fallbacks, and pager and tile clicks.
#include "KavroApp/AlbumGrid/AlbumGridCell.h"
#include "KavroApp/AlbumGrid/AlbumPagerButton.h"
#include "KavroApp/AlbumGrid/PagedAlbumGridSection.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/ObjectWithoutRtti.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QLabel>
#include <QTest>

using namespace kavro;

namespace {

// The number is padded to two digits so that title order and number order agree up to 99:
// stripAlbum(5) is "Album 05" with the key "artist|album 05". The number also serves as
// maxTrackId, so of two albums the one with the higher number is the newer.
AlbumSummary stripAlbum(int number, qint64 tracks = 10, const QString& artist = u"Artist"_qs)
{
    AlbumSummary album;
    album.album = u"Album %1"_qs.arg(number, 2, 10, QChar(u'0'));
    album.artist = artist;
    album.albumKey = artist.toLower() + u'|' + album.album.toLower();
    album.trackCount = tracks;
    album.maxTrackId = number;
    return album;
}

// Numbers run from 0 to count - 1, so in ascending title order the album at position n is "Album
// n". The tests below read page contents off that: at six a page, page index 1 starts with "Album
// 06". A count of 0 gives an empty list.
QList<AlbumSummary> stripAlbums(int count)
{
    QList<AlbumSummary> albums;
    for (int i = 0; i < count; ++i)
        albums.append(stripAlbum(i));
    return albums;
}

QStringList titles(const QList<AlbumSummary>& albums)
{
    QStringList result;
    for (const AlbumSummary& album : albums)
        result.append(album.album);
    return result;
}

// The set-up gives six tiles a page: six at the 140 minimum with five gaps of 16 need 920 of the
// 1000 points, while seven would need 1076. Tests that speak of "6 a page" rest on these numbers.
class PagedAlbumStripTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PagedAlbumGridSection::Services services;
        services.scheduler = &scheduler;
        services.settings = &settings;
        services.motion = &motion;
        section = std::make_unique<PagedAlbumGridSection>(services);
        section->setTitle(u"More by Artist"_qs);
        section->setShowCount(true);
        section->setTileBounds(140, 200);
        section->setSpacing(16);
        section->setCaptionHeight(51);
        section->setSortKey(AlbumBrowseSortKey::albumTitle);
        section->setAvailableWidth(1000);
    }

    // The section as a window shows it, sized as its host would lay it out.
    void showSection()
    {
        // No host lays the section out here, so the width it was told about has to be given to the
        // widget by hand; the height is the one it already has. A failed ASSERT in this helper
        // leaves only the helper, and the calling test goes on.
        section->resize(int(section->availableWidth()), section->height());
        section->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(section.get()));
    }

    // The section is given pointers to these three members, so they must outlive it. Members are
    // destroyed in reverse order of declaration, and section, declared last, goes first.
    InMemorySettingsStore settings;
    ManualScheduler scheduler;
    FixedMotionPreference motion{true};
    std::unique_ptr<PagedAlbumGridSection> section;
};

// Each row is applied to the same section, first checked on its first page and then paged to its
// last.
TEST_F(PagedAlbumStripTest, CapacityTileEdgeAndPagesFollowTheWidth)
{
    // Width, bounds, spacing and album count are the input, the rest is expected. The usable width
    // is rounded down to a multiple of 8: 1007.9 gives 125 * 8 = 1000, while 1008 is 126 * 8 and
    // stays. Three albums could each take (1000 - 32) / 3 = 322.67 points and are held to 200.
    // Twenty at six a page leave 20 - 18 = 2 on the fourth page. A minimum and a spacing of 0
    // leave no pitch to divide the width by, so the page falls back to one tile.
    const struct {
        const char* name;
        double width, minimum, maximum, spacing;
        int albums;
        double usable;
        int perPage, pages;
        double tile;
        int lastPageItems;
    } cases[] = {
        {"six a page", 1000, 140, 200, 16, 20, 1000, 6, 4, (1000 - 5 * 16) / 6.0, 2},
        {"a short list spreads to the maximum", 1000, 140, 200, 16, 3, 1000, 6, 1, 200, 3},
        {"below an 8-point step is the step below", 1007.9, 140, 200, 16, 20, 1000, 6, 4, (1000 - 5 * 16) / 6.0, 2},
        {"a whole step counts", 1008, 140, 200, 16, 20, 1008, 6, 4, (1008 - 5 * 16) / 6.0, 2},
        {"no width: one a page at the minimum", 0, 140, 200, 16, 5, 0, 1, 5, 140, 1},
        {"negative width", -50, 140, 200, 16, 5, 0, 1, 5, 140, 1},
        {"crossed bounds: the maximum wins", 0, 140, 120, 16, 5, 0, 1, 5, 120, 1},
        {"no tile pitch: one a page", 1000, 0, 200, 0, 4, 1000, 1, 4, 200, 1},
        {"empty list", 1000, 140, 200, 16, 0, 1000, 6, 0, 200, 0},
    };
    for (const auto& c : cases) {
        // An equal list keeps the current page, and two neighbouring rows both use the same 20
        // albums. Emptying the list between rows makes the next setAlbums a real change that
        // starts at page 0; otherwise the tile count below would meet the 2 tiles of the last page
        // instead of 6.
        section->setAlbums({});
        section->setTileBounds(c.minimum, c.maximum);
        section->setSpacing(c.spacing);
        section->setAvailableWidth(c.width);
        section->setAlbums(stripAlbums(c.albums));
        EXPECT_EQ(section->usableWidth(), c.usable) << c.name;
        EXPECT_EQ(section->itemsPerPage(), c.perPage) << c.name;
        EXPECT_EQ(section->pageCount(), c.pages) << c.name;
        EXPECT_NEAR(section->tileSize(), c.tile, 0.01) << c.name;
        EXPECT_EQ(section->showsPager(), c.pages >= 2) << c.name;
        // Still on the first page, which is full unless the whole list is shorter than a page.
        EXPECT_EQ(section->tileCount(), std::min(c.albums, c.perPage)) << c.name;
        // Counting from 1 makes pages - 1 steps, so a row with no page or a single page takes
        // none.
        for (int page = 1; page < c.pages; ++page)
            section->showNextPage();
        EXPECT_EQ(section->pageItems().size(), c.lastPageItems) << c.name;
        // The last page's tiles keep the edge of a full page.
        if (c.lastPageItems > 0)
            EXPECT_NEAR(section->tile(0).inputs().tileSize, c.tile, 0.01) << c.name;
    }
}

TEST_F(PagedAlbumStripTest, ShowsEachAlbumOnceInTheKeysOrderAndCountsWhatItShows)
{
    // Both are number 3 and so share one albumKey; the track count alone tells them apart.
    AlbumSummary smaller = stripAlbum(3, 4);
    AlbumSummary bigger = stripAlbum(3, 12);
    // Its key stays filled in, so it is the title of nothing but spaces that keeps it out of the
    // strip.
    AlbumSummary blank = stripAlbum(9);
    blank.album = u"   "_qs;
    // With no key on either, these two must be recognised as one album by what is left, and their
    // titles differ in case only. Both have 10 tracks, so the tie falls to maxTrackId, 70 against
    // 7.
    AlbumSummary keyless = stripAlbum(7);
    keyless.albumKey.clear();
    AlbumSummary keylessAgain = keyless;
    keylessAgain.album = u"ALBUM 07"_qs;
    keylessAgain.maxTrackId = 70;
    // Seven go in, out of order: the blank one is dropped and two pairs become one each, which
    // leaves four.
    section->setAlbums({stripAlbum(5), smaller, blank, bigger, keyless, stripAlbum(1), keylessAgain});

    EXPECT_EQ(titles(section->displayAlbums()), (QStringList{u"Album 01"_qs, u"Album 03"_qs, u"Album 05"_qs, u"ALBUM 07"_qs}));
    EXPECT_EQ(section->displayAlbums()[1].trackCount, 12) << "of duplicates the one with more tracks";
    EXPECT_EQ(section->displayAlbums()[3].maxTrackId, 70) << "then the newer";
    showSection();
    EXPECT_TRUE(section->countLabel().isVisible());
    // The count is of the albums displayed, 4, not of the 7 handed over.
    EXPECT_EQ(section->countLabel().text(), u"4"_qs);
    EXPECT_FALSE(section->emptyLabel().isVisible());

    section->setSortKey(AlbumBrowseSortKey::albumTitleDescending);
    EXPECT_EQ(section->displayAlbums().first().album, u"ALBUM 07"_qs);

    // Nothing to show: the message, no count even when asked for, no pager.
    section->setAlbums({blank});
    // One album was handed over, but the blank title is filtered out before the section decides
    // whether it is empty.
    EXPECT_TRUE(section->emptyLabel().isVisible());
    EXPECT_EQ(section->emptyLabel().text(), u"No albums"_qs);
    EXPECT_FALSE(section->countLabel().isVisible());
    EXPECT_FALSE(section->previousButton().isVisible());
    EXPECT_FALSE(section->tileStrip().isVisible());
}

// A list that keeps its length, its sort key and both ends but changes inside must still show the
// change: a strip that kept the old order would show (and open) an album that is gone.
TEST_F(PagedAlbumStripTest, AnyChangeInTheListOrItsKeyReordersAndReturnsToTheFirstPage)
{
    // Twenty albums at six a page make four pages, so two steps stop short of the last one and a
    // page that moved in either direction would show.
    QList<AlbumSummary> albums = stripAlbums(20);
    section->setAlbums(albums);
    section->showNextPage();
    section->showNextPage();
    ASSERT_EQ(section->pageIndex(), 2);

    // The same list again (a redraw) changes nothing.
    section->setAlbums(QList<AlbumSummary>(albums));
    // If an equal list reset the page, each redraw would throw the user back to the start.
    EXPECT_EQ(section->pageIndex(), 2);

    // Only the title and the key of this entry change; its track count and maxTrackId stay as they
    // were, so comparing those would miss the difference.
    albums[10] = stripAlbum(10);
    albums[10].album = u"Album 10 (Remastered)"_qs;
    albums[10].albumKey = u"artist|album 10 (remastered)"_qs;
    section->setAlbums(albums);
    EXPECT_EQ(section->pageIndex(), 0);
    EXPECT_TRUE(titles(section->displayAlbums()).contains(u"Album 10 (Remastered)"_qs));
    EXPECT_FALSE(titles(section->displayAlbums()).contains(u"Album 10"_qs));
    // Page index 1 holds positions 6 to 11. The new title still sorts between "Album 09" and
    // "Album 11", so it belongs here.
    section->showNextPage();
    QStringList shown;
    // The tiles themselves are read, not pageItems(), so that a tile left with its old inputs is
    // noticed too.
    for (int i = 0; i < section->tileCount(); ++i)
        shown.append(section->tile(i).inputs().album.album);
    EXPECT_TRUE(shown.contains(u"Album 10 (Remastered)"_qs)) << shown.join(u", ").toStdString();

    // The section stands on page index 1 at this point, so the 0 expected next can only come from
    // the change of key.
    section->setSortKey(AlbumBrowseSortKey::albumTitleDescending);
    EXPECT_EQ(section->pageIndex(), 0);
    EXPECT_EQ(section->displayAlbums().first().album, u"Album 19"_qs);
}

TEST_F(PagedAlbumStripTest, WidthStepsKeepThePageWhereItStillExists)
{
    section->setAlbums(stripAlbums(20));
    // Three steps reach the last page, index 3, which holds albums 18 and 19.
    for (int i = 0; i < 3; ++i)
        section->showNextPage();
    ASSERT_EQ(section->pageIndex(), 3);
    // 1007 rounds down to the same usable 1000, so nothing is laid out anew.
    section->setAvailableWidth(1007); // jitter within one step
    EXPECT_EQ(section->pageIndex(), 3);

    // Eight tiles need exactly 8 * 140 + 7 * 16 = 1232. Index 3 no longer exists among three pages
    // and is pulled back to 2, whose first album is number 2 * 8 = 16.
    section->setAvailableWidth(1232); // 8 a page: 3 pages
    EXPECT_EQ(section->itemsPerPage(), 8);
    EXPECT_EQ(section->pageIndex(), 2);
    EXPECT_EQ(titles(section->pageItems()).first(), u"Album 16"_qs);

    // The page index is kept, not the first album: back at six a page, index 2 starts at album 12.
    // Fewer tiles a page can only mean as many pages or more, so no clamping is needed in this
    // direction.
    section->setAvailableWidth(1000); // narrowing never removes a page
    EXPECT_EQ(section->pageIndex(), 2);
    EXPECT_EQ(titles(section->pageItems()).first(), u"Album 12"_qs);
}

TEST_F(PagedAlbumStripTest, PagerClicksPageThroughAndStopAtTheEnds)
{
    // Two lists, one for each handler, show that a click reaches its own handler and not the other
    // as well.
    QList<AlbumSummary> opened, titled;
    section->setOnArtworkTap([&](const AlbumSummary& album) { opened.append(album); });
    section->setOnTitleTap([&](const AlbumSummary& album) { titled.append(album); });
    section->setAlbums(stripAlbums(14)); // 6, 6, 2
    showSection();

    AlbumPagerButton& previous = section->previousButton();
    AlbumPagerButton& next = section->nextButton();
    ASSERT_TRUE(previous.isVisible());
    EXPECT_EQ(previous.accessibleName(), u"Previous albums page"_qs);
    EXPECT_EQ(next.accessibleName(), u"Next albums page"_qs);
    EXPECT_FALSE(previous.isEnabled());
    EXPECT_TRUE(next.isEnabled());
    EXPECT_GT(next.x(), section->width() / 2) << "the pager sits at the trailing edge of the one-line header";

    const QPoint centre(AlbumPagerButton::kDiameter / 2, AlbumPagerButton::kDiameter / 2);
    QTest::mouseClick(&next, Qt::LeftButton, {}, centre);
    EXPECT_EQ(section->pageIndex(), 1);
    EXPECT_EQ(section->tile(0).inputs().album.album, u"Album 06"_qs);
    QTest::mouseClick(&next, Qt::LeftButton, {}, centre);
    EXPECT_EQ(section->pageIndex(), 2);
    EXPECT_EQ(section->tileCount(), 2);
    EXPECT_FALSE(next.isEnabled());
    // The button is disabled by now, so this click must leave the page where it is.
    QTest::mouseClick(&next, Qt::LeftButton, {}, centre);
    EXPECT_EQ(section->pageIndex(), 2);
    QTest::mouseClick(&previous, Qt::LeftButton, {}, centre);
    EXPECT_EQ(section->pageIndex(), 1);
    EXPECT_TRUE(previous.isEnabled());

    // Artwork and title clicks hand the tile's album to the host.
    QWidget& strip = section->tileStrip();
    // tileRect() is in the section's coordinates while the clicks below go to the strip, so the
    // strip's position is taken off. The cover and title rectangles count from the cell's own
    // corner, which is why the tile's top left is added to them.
    const QRect tile = section->tileRect(1).translated(-strip.pos());
    const AlbumGridCell& cell = section->tile(1);
    QTest::mouseClick(&strip, Qt::LeftButton, {}, tile.topLeft() + cell.coverRect().center().toPoint());
    QTest::mouseClick(&strip, Qt::LeftButton, {}, tile.topLeft() + cell.titleRect().center().toPoint());
    // The last click on previous left page index 1, so tile 1 is album 6 + 1 = 7.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].album, u"Album 07"_qs);
    ASSERT_EQ(titled.size(), 1);
    EXPECT_EQ(titled[0].album, u"Album 07"_qs);
}

// From the keys alone: Tab reaches the strip, Left and Right walk the page's tiles (read as buttons
// by their captions, the one the keys stand on focused), Return opens the album, Space on the pager
// turns the page; hidden, its tiles no longer read as shown.
TEST_F(PagedAlbumStripTest, TheKeysWalkThePageAndOpenAnAlbumAsAScreenReaderHearsIt)
{
    QList<AlbumSummary> opened;
    section->setOnArtworkTap([&](const AlbumSummary& album) { opened.append(album); });
    section->setAlbums(stripAlbums(14)); // 6, 6, 2
    showSection();
    // QApplication::focusWidget() has nothing to report while no window of the program is active,
    // and the Tab loop depends on it.
    QApplication::setActiveWindow(section.get());
    QWidget& strip = section->tileStrip();
    // The limit of ten turns a broken tab order into a failed test instead of an endless loop.
    // Until some widget has the focus, the key goes to the section.
    for (int i = 0; i < 10 && QApplication::focusWidget() != &strip; ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : section.get(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &strip) << "Tab never reached the tiles";

    // Qt keeps and owns this interface, so it is not deleted here; the same pointer is used again
    // after the page has turned.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&strip);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->role(), QAccessible::List);
    EXPECT_EQ(list->text(QAccessible::Name), u"More by Artist"_qs);
    // Only the tiles of the current page are children, 6 of the 14 albums.
    ASSERT_EQ(list->childCount(), 6);
    // Gathers each tile that claims the focus instead of stopping at the first, so two tiles
    // claiming it at once fail the comparison.
    const auto focusedTiles = [&] {
        QList<int> focused;
        for (int i = 0; i < list->childCount(); ++i)
            if (list->child(i)->state().focused)
                focused.append(i);
        return focused;
    };
    EXPECT_EQ(list->child(0)->role(), QAccessible::Button);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), section->tile(0).inputs().presentation.accessibilityLabel);
    // Needed beside the comparison above, which two empty strings would also pass.
    EXPECT_FALSE(list->child(0)->text(QAccessible::Name).isEmpty());
    EXPECT_EQ(list->indexOfChild(list->child(3)), 3);
    // The keys start on the first tile as soon as the strip has the focus, so two steps to the
    // right end on tile 2.
    EXPECT_EQ(focusedTiles(), QList<int>{0});
    QTest::keyClick(&strip, Qt::Key_Right);
    QTest::keyClick(&strip, Qt::Key_Right);
    EXPECT_EQ(focusedTiles(), QList<int>{2});
    QTest::keyClick(&strip, Qt::Key_Return);
    // Return goes through the same handler as a click on the artwork.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].album, u"Album 02"_qs);
    QTest::keyClick(&strip, Qt::Key_End);
    QTest::keyClick(&strip, Qt::Key_Right);
    // Right on the last tile neither wraps to the first nor turns the page.
    EXPECT_EQ(focusedTiles(), QList<int>{5}) << "the last tile holds";
    // The keys stand on tile 5, yet the press must open the album of the tile it was sent to,
    // number 4.
    list->child(4)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[1].album, u"Album 04"_qs);

    section->nextButton().setFocus(Qt::TabFocusReason);
    QTest::keyClick(&section->nextButton(), Qt::Key_Space);
    EXPECT_EQ(section->pageIndex(), 1);
    // The interface fetched before the page turned must now describe the new page's tiles; names
    // kept from the first page would fail here.
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), section->tile(0).inputs().presentation.accessibilityLabel);
    EXPECT_EQ(section->tile(0).inputs().album.album, u"Album 06"_qs);

    // Shown, its tiles show; on a page put away (hidden with it), none reads as shown.
    EXPECT_FALSE(list->child(0)->state().invisible);
    section->hide();
    for (int i = 0; i < list->childCount(); ++i)
        EXPECT_TRUE(list->child(i)->state().invisible) << "tile " << i;
}

// The Visualizer's web view takes the focus when its window comes back: the strip's factory is asked
// for its interface too, and a dynamic_cast there brought the whole program down.
TEST_F(PagedAlbumStripTest, ItsScreenReaderFactoryPassesOverObjectsWithoutRtti)
{
    section->setAlbums(stripAlbums(3));
    showSection();
    // Without an installed factory the null expected below would prove nothing, so the strip is
    // asked about first.
    ASSERT_TRUE(QAccessible::queryAccessibleInterface(&section->tileStrip())) << "the factory is installed";
    // Qt offers an object to the installed factories in turn until one answers, so the strip's
    // factory also meets objects that have nothing to do with it and must answer null for them.
    const std::unique_ptr<QObject> foreign = test::makeObjectWithoutRtti();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(foreign.get()), nullptr);
}

TEST_F(PagedAlbumStripTest, TheHeaderStacksWhenItDoesNotFitOnOneLine)
{
    section->setTitle(u"More by The Quite Long Name Of A Band"_qs);
    section->setAlbums(stripAlbums(20));
    auto* accessory = new QLabel(u"Sort and play controls"_qs);
    section->setHeaderAccessory(accessory);
    section->setAvailableWidth(1000);
    EXPECT_EQ(section->headerLayout(), PagedGridSection::HeaderLayout::inlineRow);

    // The widths are worked out from the labels' own size hints, so the test does not depend on
    // the font. The 40 extra points hold the title but not the accessory beside it.
    const int titleWidth = section->titleLabel().sizeHint().width();
    section->setAvailableWidth(titleWidth + 40);
    EXPECT_EQ(section->headerLayout(), PagedGridSection::HeaderLayout::stackedWithControls);
    EXPECT_GT(accessory->y(), section->titleLabel().y());
    // Centres are compared, since the two differ in height; the tolerance of 1 allows for rounding
    // to whole pixels.
    EXPECT_NEAR(accessory->y() + accessory->height() / 2.0, section->nextButton().y() + AlbumPagerButton::kDiameter / 2.0, 1)
        << "the pager shares the accessory's line";

    // Just wide enough for the accessory, with too little left over for the pager next to it.
    section->setAvailableWidth(accessory->sizeHint().width() + 20);
    EXPECT_EQ(section->headerLayout(), PagedGridSection::HeaderLayout::stackedPagerOwnLine);
    EXPECT_EQ(section->previousButton().x(), 0);
    EXPECT_GT(section->previousButton().y(), accessory->y() + accessory->height() - 1);

    // Without pages to move between, no pager line.
    const int stackedHeight = section->height();
    // The layout follows from the width and stays as it is; with a single page the pager's line is
    // left out, and the height shrinks.
    section->setAlbums(stripAlbums(1));
    EXPECT_EQ(section->headerLayout(), PagedGridSection::HeaderLayout::stackedPagerOwnLine);
    EXPECT_FALSE(section->showsPager());
    EXPECT_LT(section->height(), stackedHeight);
}

} // namespace
