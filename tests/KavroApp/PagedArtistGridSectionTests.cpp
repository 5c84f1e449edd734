// The paged artist strip on a live widget over a real model and engine: tiles and their avatars,
// no de-duplication, cover requests for the page on screen only, and what reorders the list.
#include "KavroApp/AlbumGrid/AlbumPagerButton.h"
#include "KavroApp/Artists/ArtistBrowseAvatar.h"
#include "KavroApp/Artists/PagedArtistGridSection.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemeStyles.h"
#include "Playback/PlaybackEngineHarness.h"

#include <gtest/gtest.h>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QSet>
#include <QTest>

using namespace kavro;

namespace {

// Each field gets its own range, so one read in place of another shows: number 1 has 11 tracks,
// maxTrackId 1 and browseArtistId 101. Track counts rise with the number, so sorting by them in
// descending order puts the highest number first.
ArtistSummary stripArtist(int number)
{
    ArtistSummary artist;
    artist.artist = u"Artist %1"_qs.arg(number, 2, 10, QChar(u'0'));
    artist.trackCount = 10 + number;
    artist.maxTrackId = number;
    artist.browseArtistId = 100 + number;
    return artist;
}

QList<ArtistSummary> stripArtists(int count)
{
    QList<ArtistSummary> artists;
    for (int i = 0; i < count; ++i)
        artists.append(stripArtist(i));
    return artists;
}

QStringList names(const QList<ArtistSummary>& artists)
{
    QStringList result;
    for (const ArtistSummary& artist : artists)
        result.append(artist.artist);
    return result;
}

// The base harness supplies the settings, the scheduler and the engine that the members here are
// built on.
class PagedArtistStripTest : public test::EngineHarness {
protected:
    void SetUp() override
    {
        // The engine has to exist before the environment, which is handed a reference to it in the
        // next statement.
        makeEngine();
        environment = std::make_unique<BrowseEnvironment>(model, *engine, theme);
        section = std::make_unique<PagedArtistGridSection>(*environment, nullptr, &motion);
        section->setTitle(u"Artists"_qs);
        section->setShowCount(true);
        section->setTileBounds(140, 200);
        section->setSpacing(16);
        section->setCaptionHeight(30);
        section->setAvailableWidth(1000);
    }
    void TearDown() override
    {
        // Taken down in the reverse of the order they were built, since the section works over the
        // environment.
        section.reset();
        environment.reset();
    }

    void showSection()
    {
        section->resize(1000, section->height());
        section->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(section.get()));
    }

    // Gives the names of the artists whose cover requests the model still has pending, as a set
    // because their order does not matter.
    QSet<QString> requestedCovers() const
    {
        QSet<QString> keys;
        for (auto it = model.artistCoverPendingRequests.cbegin(); it != model.artistCoverPendingRequests.cend(); ++it)
            keys.insert(it.value().artist);
        return keys;
    }

    // Members are initialised in the order they are declared, so the scheme must stand before the
    // theme that is built from it.
    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
    LibraryModel model{scheduler};
    std::unique_ptr<BrowseEnvironment> environment;
    FixedMotionPreference motion{true};
    std::unique_ptr<PagedArtistGridSection> section;
};

TEST(PagedArtistTile, AvatarIsTheTileLessTwentyButNeverBelowSeventyTwo)
{
    // The floor takes over below a tile of 92, where 92 - 20 is exactly 72: a tile of 80 would
    // give 60 and is raised, a tile of 100 gives 80. A tile of 0 still gets 72 and not a negative
    // size.
    const std::pair<double, double> cases[] = {{80, 72}, {92, 72}, {100, 80}, {160, 140}, {0, 72}};
    for (const auto& [tile, diameter] : cases)
        EXPECT_EQ(PagedArtistTile::avatarDiameter(tile), diameter) << tile;
}

TEST_F(PagedArtistStripTest, EveryEntryIsATileInTheKeysOrderAndTheCountIsTheInputs)
{
    // The twin equals its neighbour in each field, its id included, and still gets a tile of its
    // own. Four entries in therefore means a count of 4.
    ArtistSummary twin = stripArtist(3);
    section->setArtists({stripArtist(5), stripArtist(3), twin, stripArtist(1)});
    showSection();
    EXPECT_EQ(names(section->displayArtists()),
              (QStringList{u"Artist 01"_qs, u"Artist 03"_qs, u"Artist 03"_qs, u"Artist 05"_qs}));
    EXPECT_EQ(section->countLabel().text(), u"4"_qs);
    ASSERT_EQ(section->tiles().size(), 4);
    PagedArtistTile* first = section->tiles().first();
    // Four share the width up to the 200-point maximum.
    EXPECT_EQ(first->width(), 200);
    // The avatar is the 200-point tile less 20, and the id 101 shows that it belongs to "Artist
    // 01", the first in name order.
    EXPECT_EQ(first->avatar().inputs().size, 180);
    EXPECT_EQ(first->avatar().inputs().browseArtistId, 101);
    EXPECT_TRUE(first->avatar().inputs().acceptsImageDrop);
    EXPECT_FALSE(section->showsPager());

    ArtistSummary tapped;
    section->setOnTap([&](const ArtistSummary& artist) { tapped = artist; });
    // On the avatar: the click reaches the tile through it.
    QTest::mouseClick(section->windowHandle(), Qt::LeftButton, {}, section->tiles()[3]->mapTo(section.get(), QPoint(100, 100)));
    // The click went to the window, so Qt chose the widget under the pointer. Sent straight to the
    // tile, it would not show that the avatar lying on top lets it through.
    EXPECT_EQ(tapped.artist, u"Artist 05"_qs);

    // Artist 05 has 15 tracks, the most of the four, so the new key moves it from last place to
    // first.
    section->setSortKey(ArtistBrowseSortKey::trackCountDescending);
    EXPECT_EQ(section->tiles().first()->artist().artist, u"Artist 05"_qs);

    section->setArtists({});
    EXPECT_TRUE(section->emptyLabel().isVisible());
    EXPECT_EQ(section->emptyLabel().text(), u"No artists"_qs);
    EXPECT_FALSE(section->countLabel().isVisible());
    EXPECT_FALSE(section->nextButton().isVisible());
}

// A tile keeps its elided name between paints: resized, it draws the name as a tile built at that
// size does.
TEST_F(PagedArtistStripTest, AResizedTileDrawsItsNameForItsNewWidth)
{
    ArtistSummary artist = stripArtist(1);
    artist.artist = u"An Artist Whose Name Runs Far Past Any Tile Of The Strip"_qs;
    section->setArtists({artist});
    showSection();
    PagedArtistTile* tile = section->tiles().first();
    ASSERT_EQ(tile->width(), 200);
    (void)tile->grab(); // drawn once at the wide size
    // Equal bounds fix the edge at 140 whatever room the single artist has.
    section->setTileBounds(140, 140);
    // Were the tile replaced, the new one would have no name kept from the wide size, and the
    // image comparison below would pass without testing anything.
    ASSERT_EQ(section->tiles().first(), tile) << "the same tile, resized";
    ASSERT_EQ(tile->width(), 140);

    // The reference for the comparison: a section with the same tile settings that has never drawn
    // the name at 200 points.
    PagedArtistGridSection fresh(*environment, nullptr, &motion);
    fresh.setTitle(u"Artists"_qs);
    fresh.setTileBounds(140, 140);
    fresh.setSpacing(16);
    fresh.setCaptionHeight(30);
    fresh.setAvailableWidth(1000);
    fresh.setArtists({artist});
    fresh.resize(1000, fresh.height());
    fresh.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fresh));
    ASSERT_EQ(fresh.tiles().size(), 1);
    const QImage narrow = tile->grab().toImage();
    EXPECT_EQ(narrow, fresh.tiles().first()->grab().toImage());
    // Guards the test itself: if both widths cut the name at the same place, a stale name would
    // look right.
    const QFontMetricsF metrics(ThemeStyles::font(TextStyle::Headline));
    EXPECT_NE(metrics.elidedText(artist.artist, Qt::ElideRight, 140), metrics.elidedText(artist.artist, Qt::ElideRight, 200))
        << "the name must elide differently at the two widths";
}

TEST_F(PagedArtistStripTest, CoversAreAskedForThePageOnScreenOnly)
{
    // The names are held in a local list because both iterators must come from the same one; two
    // calls to names() would give iterators into two different temporaries.
    const auto asSet = [](const QList<ArtistSummary>& artists) {
        const QStringList list = names(artists);
        return QSet<QString>(list.begin(), list.end());
    };
    section->setArtists(stripArtists(20)); // 6 a page
    showSection();
    EXPECT_EQ(requestedCovers(), asSet(stripArtists(6)));

    // The requests the model still holds are dropped so each step shows only its own.
    model.artistCoverPendingRequests.clear();
    QTest::mouseClick(&section->nextButton(), Qt::LeftButton, {}, QPoint(14, 14));
    ASSERT_EQ(section->pageIndex(), 1);
    EXPECT_EQ(names(section->pageItems()).first(), u"Artist 06"_qs);
    // Page index 1 holds artists 6 to 11, and exactly those six are pending.
    EXPECT_EQ(requestedCovers(), asSet(section->pageItems())) << "never the following page";

    // A width step asks for the page it lands on.
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(&section->nextButton(), Qt::LeftButton, {}, QPoint(14, 14));
    ASSERT_EQ(section->pageIndex(), 3);
    model.artistCoverPendingRequests.clear();
    // Index 3 is pulled back to 2, which at eight a page starts at artist 16. Four covers are
    // expected, 16 to 19, including the two artists who were already on screen before the step.
    section->setAvailableWidth(1232); // 8 a page: the last page is the third
    EXPECT_EQ(section->pageIndex(), 2);
    EXPECT_EQ(requestedCovers(), asSet(stripArtists(20).mid(16)));
}

TEST_F(PagedArtistStripTest, AChangeInsideTheListOrItsKeyReordersAndReturnsToTheFirstPage)
{
    QList<ArtistSummary> artists = stripArtists(20);
    section->setArtists(artists);
    section->showNextPage();
    ASSERT_EQ(section->pageIndex(), 1);
    section->setArtists(QList<ArtistSummary>(artists));
    EXPECT_EQ(section->pageIndex(), 1) << "the same list again changes nothing";

    // Position 8 lies inside the list and on page index 1, so the length, both ends and the
    // numeric fields stay as they were and the name alone gives the change away.
    artists[8].artist = u"Artist 08 & Friends"_qs;
    section->setArtists(artists);
    EXPECT_EQ(section->pageIndex(), 0);
    section->showNextPage();
    EXPECT_TRUE(names(section->pageItems()).contains(u"Artist 08 & Friends"_qs));
    EXPECT_FALSE(names(section->displayArtists()).contains(u"Artist 08"_qs));

    section->setSortKey(ArtistBrowseSortKey::nameDescending);
    EXPECT_EQ(section->pageIndex(), 0);
    EXPECT_EQ(section->displayArtists().first().artist, u"Artist 19"_qs);
    // The pages visited so far held only the first twelve artists, so this request can only come
    // from the new order. It goes out although this test never shows the section.
    EXPECT_TRUE(requestedCovers().contains(u"Artist 19"_qs));
}

} // namespace
