// The artist page: its values from the drill state, the live page's hero, sections, back button and
// playback on a fake audio output, and the router opening it for an artist drill over a real library
// (the album on it opens the album page; back returns to the section).
#include "KavroApp/AlbumDetail/AlbumDetailView.h"
#include "KavroApp/Artists/ArtistDetailFacts.h"
#include "KavroApp/AlbumGrid/AlbumGridCell.h"
#include "KavroApp/AlbumGrid/PagedAlbumGridSection.h"
#include "KavroApp/Artists/ArtistBrowseAvatar.h"
#include "KavroApp/Artists/ArtistDetailView.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/MainSurfaceRouter.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Browse/ShuffleAllButton.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/RootViewSeams.h"
#include "KavroApp/Support/PlaylistNamePrompt.h"
#include "KavroApp/Theme/ThemeApplication.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroApp/TrackList/TrackListView.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "tests/KavroApp/PixelReads.h"
#include "tests/KavroApp/PointerEvents.h"
#include "Support/WaitInEventLoop.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace kavro;
using Section = LibraryNavigation::Section;
using DrillRoute = LibraryNavigation::DrillRoute;
using AlbumSection = ArtistDetailFacts::AlbumSection;

namespace {

// The default length of 240 seconds is 4 minutes, which the minute totals in the tests rest on.
// The genre stays unset unless given, and the id goes into title and path so that tracks with
// different ids never share a file.
Track artistTrack(qint64 id, double seconds = 240, std::optional<QString> genre = std::nullopt)
{
    Track track;
    track.id = id;
    track.title = u"Song %1"_qs.arg(id);
    track.artist = u"Solo"_qs;
    track.album = u"One"_qs;
    track.durationSeconds = seconds;
    track.genre = std::move(genre);
    track.path = u"/music/Solo/One/%1.flac"_qs.arg(id);
    return track;
}

// The key comes from the same artist and title that fill the fields, so two albums made from one
// pair share a key and albums with different names can stand side by side in a section.
AlbumSummary artistAlbum(const QString& artist, const QString& title)
{
    AlbumSummary album;
    album.albumKey = ArtworkKey::storageKey(artist, title);
    album.artist = artist;
    album.album = title;
    album.trackCount = 1;
    return album;
}

// These are free functions checked on values alone, without a page, model or event loop, so a
// failure here points at the rule itself and not at the layout.
TEST(ArtistDetailFacts, DrillValuesLinesAndSizes)
{
    using namespace ArtistDetailFacts;
    // The headline and browse id of each route.
    EXPECT_EQ(artistHeadline(DrillRoute::artist(u"Nina"_qs), u"ignored"_qs), u"Nina"_qs);
    // A browse route carries an id and no name, so the headline passed beside it is used; without
    // one the placeholder "Artist" stands in. On an artist route the name in the route wins and
    // the second argument is ignored.
    EXPECT_EQ(artistHeadline(DrillRoute::browseArtist(7), u"Nina Simone"_qs), u"Nina Simone"_qs);
    EXPECT_EQ(artistHeadline(DrillRoute::browseArtist(7), std::nullopt), u"Artist"_qs);
    // An album route, or no route at all, gives an empty headline and not the placeholder, because
    // neither stands for an artist.
    EXPECT_EQ(artistHeadline(DrillRoute::album({u"A"_qs, u"B"_qs}), std::nullopt), QString());
    EXPECT_EQ(artistHeadline(std::nullopt, std::nullopt), QString());
    // An id comes out of a browse route only; a route by name gives nullopt, so no number can be
    // mistaken for an id.
    EXPECT_EQ(browseArtistId(DrillRoute::browseArtist(42)), 42);
    EXPECT_EQ(browseArtistId(DrillRoute::artist(u"Nina"_qs)), std::nullopt);

    // Genres: trimmed, the first spelling kept, blanks skipped, sorted without regard to case.
    EXPECT_EQ(distinctGenresLine({artistTrack(1, 60, u"Rock"_qs), artistTrack(2, 60, u" rock "_qs),
                                  artistTrack(3, 60, u"Jazz"_qs), artistTrack(4, 60, u""_qs), artistTrack(5)}),
              u"Jazz, Rock"_qs);
    // When no usable genre is left, the result is nullopt and not an empty string, so a caller can
    // tell "no line" from a line of text.
    EXPECT_EQ(distinctGenresLine({artistTrack(1, 60, u"  "_qs), artistTrack(2)}), std::nullopt);
    EXPECT_EQ(distinctGenresLine({artistTrack(1, 60, u"blues"_qs), artistTrack(2, 60, u"Ambient"_qs)}), u"Ambient, blues"_qs);

    // Counts: the larger album count, songs and their total (bad durations count as nothing).
    QList<Track> twelve;
    // Twelve tracks of 240 seconds make 2880 seconds, the 48 minutes in the first row below.
    for (int i = 1; i <= 12; ++i)
        twelve.append(artistTrack(i));
    // In the first row the bucket's 5 beats the 3 loaded, in the third the 2 loaded beat a bucket
    // of 0. Durations of -1 and NaN add nothing, so the third row totals 150 seconds, and its 2.5
    // minutes read as 3. One album or one song takes the singular.
    const struct {
        int bucket;
        qsizetype loaded;
        QList<Track> tracks;
        QString line;
    } counts[] = {
        {5, 3, twelve, u"5 albums \u00b7 12 songs \u00b7 48 min"_qs},
        {1, 0, {artistTrack(1, -1)}, u"1 album \u00b7 1 song \u00b7 0 min"_qs},
        {0, 2, {artistTrack(1, std::nan("")), artistTrack(2, 150)}, u"2 albums \u00b7 2 songs \u00b7 3 min"_qs},
        {0, 0, {}, u"0 albums \u00b7 0 songs \u00b7 0 min"_qs},
    };
    for (const auto& c : counts)
        EXPECT_EQ(countsLine(c.bucket, c.loaded, c.tracks), c.line);

    // Hero and section sizes by width.
    const struct {
        // The avatar is 28% of the width held between 160 and 300: 639 gives 178.92, 400 would
        // give 112 and is raised to 160, 1151 would pass 322 and is capped. The section is the
        // width less 48, held between 240 and 1104: 250 would leave 202 and is raised, 1152 is the
        // first width to reach the cap. Below 640 the layout is compact and the headline 34, from
        // 640 on it is 40.
        double width, avatar, section, headline;
        bool compact;
    } widths[] = {{250, 160, 240, 34, true},   {400, 160, 352, 34, true},   {600, 168, 552, 34, true},
                  {639, 178.92, 591, 34, true}, {640, 179.2, 592, 40, false}, {1000, 280, 952, 40, false},
                  {1151, 300, 1103, 40, false}, {1152, 300, 1104, 40, false}, {1400, 300, 1104, 40, false},
                  {2000, 300, 1104, 40, false}};
    for (const auto& w : widths) {
        // The avatar side can be a fraction such as 178.92, so it is compared with floating-point
        // tolerance; the expected values of the other sizes are whole numbers.
        EXPECT_DOUBLE_EQ(avatarSide(w.width), w.avatar) << w.width;
        EXPECT_EQ(sectionGridWidth(w.width), w.section) << w.width;
        EXPECT_EQ(headlinePointSize(w.width), w.headline) << w.width;
        EXPECT_EQ(isCompact(w.width), w.compact) << w.width;
    }

    // Composers and favourites have no title of their own on the button and fall back to plain
    // "Back".
    const std::pair<Section, QString> back[] = {
        {Section::search, u"Search"_qs}, {Section::home, u"Home"_qs},       {Section::artists, u"Artists"_qs},
        {Section::albums, u"Albums"_qs}, {Section::genres, u"Genres"_qs},   {Section::composers, u"Back"_qs},
        {Section::favourites, u"Back"_qs}};
    for (const auto& [section, title] : back)
        EXPECT_EQ(backButtonTitle(section), title);
}

class ArtistDetailPageTest : public ::testing::Test {
protected:
    // The in-memory store becomes the process-wide standard before the model and engine are built,
    // so settings read through the standard store during their construction already come from the
    // test.
    void SetUp() override
    {
        SettingsStore::setStandard(&settings);
        model = std::make_unique<LibraryModel>(scheduler);
        engine = std::make_unique<PlaybackEngine>(output, scheduler, settings);
        environment = std::make_unique<BrowseEnvironment>(*model, *engine, theme);
    }
    // The order runs from user to used: the page holds raw pointers to the other three, and the
    // environment refers to the model and engine. The standard store is cleared last, before the
    // settings member it points to is destroyed.
    void TearDown() override
    {
        page.reset();
        environment.reset();
        engine.reset();
        model.reset();
        SettingsStore::setStandard(nullptr);
    }

    void open(const QList<Track>& tracks, Section section = Section::artists,
              DrillRoute route = DrillRoute::artist(u"Solo"_qs))
    {
        // The navigation state is complete before the page is constructed, so the page has to read
        // its first values from that state and not from a change signal. The drill and its context
        // carry the same route.
        model->navigation.setSection(section);
        model->navigation.setDrill(route);
        model->navigation.setDrillContext(LibraryNavigation::DrillContext{route, tracks});
        ArtistDetailView::Services services;
        services.model = model.get();
        services.engine = engine.get();
        services.scheduler = &scheduler;
        services.environment = environment.get();
        // A second call builds the new page before the assignment destroys the old one, so for a
        // moment both exist on the same model.
        page = std::make_unique<ArtistDetailView>(services);
        page->resize(1000, 800);
        page->show();
    }
    // Makes the page's viewport exactly this wide.
    void setPageWidth(int width)
    {
        // Twice: the new width may show or hide the scroll bar.
        for (int pass = 0; pass < 2; ++pass) {
            // The difference between page and viewport is what scroll bar and frame take up. With
            // 14 pixels taken and 640 wanted, the page is resized to 654.
            page->resize(width + (page->width() - page->viewport()->width()), 800);
            QCoreApplication::processEvents();
        }
        // A failed ASSERT in a helper leaves the helper but not the test that called it, so the
        // caller's own checks still run after this.
        ASSERT_EQ(page->viewportWidth(), width);
    }
    // Ids in queue order, so a comparison checks the order as well as the contents.
    QList<qint64> queueIds() const
    {
        QList<qint64> ids;
        for (const Track& track : engine->queue())
            ids.append(track.id);
        return ids;
    }

    InMemorySettingsStore settings;
    ManualScheduler scheduler;
    OfflineOutput output;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<PlaybackEngine> engine;
    FixedColorSchemeSource scheme;
    // Members are built in the order they are declared, and the theme's initializer uses the
    // settings and the scheme source, so both have to stay above it.
    ThemeController theme{settings, scheme};
    std::unique_ptr<BrowseEnvironment> environment;
    std::unique_ptr<ArtistDetailView> page;
};

// Clicks the artwork of the section's tile on show at that index.
void clickTile(PagedAlbumGridSection* section, int index)
{
    QWidget& strip = section->tileStrip();
    // The tile's rectangle is given in the section's coordinates, while the click goes to the
    // strip. Taking off the strip's own position turns one into the other.
    const QRect tile = section->tileRect(index).translated(-strip.pos());
    // The cover's rectangle is relative to its tile, so its centre is added to the tile's corner.
    // Aiming at the cover keeps the click off the text of the tile.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, tile.topLeft() + section->tile(index).coverRect().center().toPoint());
}

TEST_F(ArtistDetailPageTest, HeroCompactBelow640WideFrom640AndFillsInWhenTracksLoad)
{
    // Opened without tracks, the page already has its headline from the route, hides the genres
    // and counts zeros.
    open({});
    EXPECT_EQ(page->headlineLabel()->text(), u"Solo"_qs);
    EXPECT_FALSE(page->genresLabel()->isVisible());
    EXPECT_EQ(page->countsLabel()->text(), u"0 albums \u00b7 0 songs \u00b7 0 min"_qs);

    // The model's load lands after the page shows.
    model->setArtistBrowseAlbumBucketCount(2);
    // The page on show must pick this up without being reopened. Genres sort without regard to
    // case but keep their spelling, so "jazz" comes before "Soul", and 120 plus 60 seconds make 3
    // minutes.
    model->navigation.setDrillContext(LibraryNavigation::DrillContext{
        DrillRoute::artist(u"Solo"_qs), {artistTrack(1, 120, u"Soul"_qs), artistTrack(2, 60, u"jazz"_qs)}});
    EXPECT_TRUE(page->genresLabel()->isVisible());
    EXPECT_EQ(page->genresLabel()->text(), u"jazz, Soul"_qs);
    EXPECT_EQ(page->countsLabel()->text(), u"2 albums \u00b7 2 songs \u00b7 3 min"_qs);
    model->setArtistBrowseAlbumBucketCount(5); // an album read landing after the songs
    EXPECT_EQ(page->countsLabel()->text(), u"5 albums \u00b7 2 songs \u00b7 3 min"_qs);

    // 639 and 640 are the two sides of the switch from compact to wide; going on to 1000 shows
    // that the wide layout holds and the avatar keeps growing.
    for (const auto& [width, compact] : {std::pair{639, true}, std::pair{640, false}, std::pair{1000, false}}) {
        setPageWidth(width);
        QCoreApplication::processEvents();
        EXPECT_EQ(page->isCompactLayout(), compact) << width;
        // Widget widths are whole pixels, so the fractional side is rounded up: 178.92 becomes 179
        // at 639, and 179.2 becomes 180 at 640.
        EXPECT_EQ(page->avatar()->width(), int(std::ceil(ArtistDetailFacts::avatarSide(width)))) << width;
        EXPECT_EQ(page->avatar()->inputs().artistName, u"Solo"_qs);
        EXPECT_EQ(page->headlineLabel()->font().pixelSize(), compact ? 34 : 40) << width;
        // Avatar and headline may sit in different parents, so both rectangles are mapped into the
        // hero before they are compared.
        const auto rectOf = [&](QWidget* widget) {
            return QRect(widget->mapTo(page->heroSection(), QPoint(0, 0)), widget->size());
        };
        // Compact: the avatar centred above the headline; wide: at the leading edge beside it.
        const auto laidOut = [&] {
            // The bottom and right of a QRect are its last pixels inside, so a strict comparison
            // means the two don't overlap. The 2 pixels of slack absorb the rounding of halves
            // when centring.
            const QRect avatar = rectOf(page->avatar()), headline = rectOf(page->headlineLabel());
            return compact ? headline.top() > avatar.bottom() && std::abs(avatar.center().x() - page->heroSection()->width() / 2) <= 2
                           : headline.left() > avatar.right() && avatar.left() == 0 && headline.top() == avatar.top();
        };
        // The arrangement may settle some event turns after the resize, so the check is polled for
        // up to 3 seconds instead of being made once.
        EXPECT_TRUE(QTest::qWaitFor(laidOut, 3000)) << width;
    }
    // The loop leaves the page at 1000, and 28% of that is 280 with no rounding, a fixed number
    // beside the computed one checked above.
    EXPECT_EQ(page->avatar()->width(), 280);
}

TEST_F(ArtistDetailPageTest, ALongNameEndsItsLastShownLineInAnEllipsis)
{
    const QString orchestra = u"The Very Long Named Orchestra And Choir Of The Northern Provinces Featuring Many Soloists"_qs;
    // The cases run from a name that fits easily to one three times as long in the compact layout,
    // so both an untouched and a shortened headline can come up.
    for (const auto& [name, width] : {std::pair{u"Solo"_qs, 1000}, std::pair{orchestra, 1000}, std::pair{orchestra, 700},
                                      std::pair{orchestra + u" "_qs + orchestra + u" "_qs + orchestra, 600}}) {
        open({}, Section::artists, DrillRoute::artist(name));
        setPageWidth(width);
        QLabel* headline = page->headlineLabel();
        ASSERT_TRUE(QTest::qWaitFor([&] { return headline->width() > 0; }, 3000));
        QCoreApplication::processEvents();
        // Every line it shows fits in its height; a name cut short says so.
        EXPECT_LE(headline->heightForWidth(headline->width()), headline->height() + 2) << name.toStdString() << width;
        // The ellipsis is required only when the text differs from the name; whether a name has to
        // be cut depends on the font, so the test doesn't demand it.
        if (headline->text() != name)
            EXPECT_TRUE(headline->text().endsWith(u'\u2026')) << headline->text().toStdString();
        // Shortening touches the painted text alone: a screen reader still gets the full name.
        EXPECT_EQ(headline->accessibleName(), name);
    }
}

TEST_F(ArtistDetailPageTest, BrowseArtistWithoutHeadlineReadsArtist)
{
    // The route holds only the id 9 and no headline is set yet, so the placeholder has to reach
    // both the label and the avatar.
    open({artistTrack(1)}, Section::search, DrillRoute::browseArtist(9));
    EXPECT_EQ(page->headlineLabel()->text(), u"Artist"_qs);
    const ArtistBrowseAvatar::Inputs& avatar = page->avatar()->inputs();
    EXPECT_EQ(avatar.artistName, u"Artist"_qs);
    EXPECT_EQ(avatar.browseArtistId, 9);
    EXPECT_TRUE(avatar.acceptsImageDrop);
    EXPECT_TRUE(avatar.showsStrokeBorder);
    // The name can arrive after the page is open; label and avatar must both follow, or the avatar
    // would keep the placeholder's name.
    model->navigation.setBrowseArtistDrillHeadline(u"Nina Simone"_qs);
    EXPECT_EQ(page->headlineLabel()->text(), u"Nina Simone"_qs);
    EXPECT_EQ(page->avatar()->inputs().artistName, u"Nina Simone"_qs);
}

TEST_F(ArtistDetailPageTest, BackButtonNamesTheSectionAndClosesTheDrill)
{
    for (const auto& [section, title] : {std::pair{Section::artists, u"Artists"_qs}, std::pair{Section::home, u"Home"_qs},
                                         std::pair{Section::genres, u"Genres"_qs}, std::pair{Section::composers, u"Back"_qs}}) {
        open({artistTrack(1)}, section);
        // The model gets an album first, so that finding the list empty after the click shows it
        // was cleared and not merely never filled.
        model->setArtistAlbums({artistAlbum(u"Solo"_qs, u"One"_qs)});
        // Only the end of the text is compared, since the button may put something in front of the
        // title.
        EXPECT_TRUE(page->backButton()->text().endsWith(title)) << page->backButton()->text().toStdString();
        QTest::mouseClick(page->backButton(), Qt::LeftButton);
        EXPECT_FALSE(model->navigation.drill().has_value());
        EXPECT_FALSE(model->navigation.hasDrillContext());
        EXPECT_TRUE(model->artistAlbums().isEmpty());
        // Dropping the page here means that open() writes the next section and drill with no old
        // page listening.
        page.reset();
    }
}

TEST_F(ArtistDetailPageTest, SectionsShowForTheirListsWithTheirSpacingWidthAndTexts)
{
    open({artistTrack(1)});
    const auto shown = [&](AlbumSection section) { return page->albumSectionFrame(section)->isVisible(); };
    // The gap below a section is the bottom margin of its frame's layout, so it depends on whether
    // another album section follows.
    const auto padding = [&](AlbumSection section) {
        return page->albumSectionFrame(section)->layout()->contentsMargins().bottom();
    };
    // A section with an empty list is hidden together with its frame, so it leaves no gap; the
    // songs don't depend on these lists.
    EXPECT_FALSE(shown(AlbumSection::albums));
    EXPECT_FALSE(shown(AlbumSection::compilations));
    EXPECT_FALSE(shown(AlbumSection::appearances));
    EXPECT_TRUE(page->songsSection()->isVisible());

    // Albums only: 32 above the songs.
    model->setArtistAlbums({artistAlbum(u"Solo"_qs, u"One"_qs)});
    ASSERT_TRUE(shown(AlbumSection::albums));
    EXPECT_EQ(padding(AlbumSection::albums), 32);
    // Albums and appearances: 36 between them, 32 under the last.
    model->setArtistAppearancesAlbums({artistAlbum(u"Various Artists"_qs, u"Mix"_qs)});
    EXPECT_EQ(padding(AlbumSection::albums), 36);
    EXPECT_EQ(padding(AlbumSection::appearances), 32);
    EXPECT_EQ(page->albumSection(AlbumSection::appearances)->subtitle(),
              u"Compilations, Various Artists, and other releases where Solo is on the track but not the album headliner."_qs);
    // Compilations with no albums of its own: right under the hero.
    model->setArtistAlbums({});
    model->setArtistCompilationsAlbums({artistAlbum(u"Various Artists"_qs, u"Curated"_qs)});
    EXPECT_FALSE(shown(AlbumSection::albums));
    // The appearances set earlier are still there, so compilations are not the last album section
    // and take 36, not 32.
    EXPECT_EQ(padding(AlbumSection::compilations), 36);
    const int heroBottom = page->heroSection()->geometry().bottom();
    QCoreApplication::processEvents();
    // The hidden albums section must not leave its height or margin behind; a limit of 60 allows
    // for the hero's own spacing but not for a row of tiles.
    EXPECT_LT(page->albumSectionFrame(AlbumSection::compilations)->geometry().top() - heroBottom, 60);
    EXPECT_EQ(page->albumSection(AlbumSection::compilations)->subtitle(),
              u"Various Artists and other multi-performer releases curated by Solo."_qs);

    // 600 less 48 is 552; 250 would leave 202 and is raised to 240; 1400 is capped at 1104.
    for (const auto& [width, grid] : {std::pair{600, 552.0}, std::pair{250, 240.0}, std::pair{1400, 1104.0}}) {
        setPageWidth(width);
        EXPECT_EQ(page->albumSection(AlbumSection::compilations)->availableWidth(), grid) << width;
    }
}

TEST_F(ArtistDetailPageTest, AnAlbumOnThePageOpensItsAlbumPage)
{
    open({artistTrack(1)});
    model->setArtistAlbums({artistAlbum(u"Solo"_qs, u"One"_qs), artistAlbum(u"Solo"_qs, u"Two"_qs)});
    PagedAlbumGridSection* albums = page->albumSection(AlbumSection::albums);
    // Sorting by title puts "One" before "Two", which is what makes index 1 the second album in
    // the click below.
    ASSERT_EQ(albums->sortKey(), AlbumBrowseSortKey::albumTitle);
    ASSERT_GE(albums->tileCount(), 2);
    clickTile(albums, 1);
    // Work handed to the manual scheduler waits until the test runs it, so the drill is read after
    // a turn has been run.
    scheduler.runTurn();
    EXPECT_EQ(model->navigation.drill(), DrillRoute::album({u"Solo"_qs, u"Two"_qs}));
}

TEST_F(ArtistDetailPageTest, RowFivePlaysTheWholeListFromIndexFourAndShuffleNeedsTracks)
{
    QList<Track> tracks;
    // The ids run from 11 to 17 and so differ from the row indexes, which keeps a mix-up of the
    // two from passing. Seven tracks of 4 minutes give the 28 minutes in the summary.
    for (int i = 1; i <= 7; ++i)
        tracks.append(artistTrack(10 + i));
    open(tracks);
    // The double click relies on real widget geometry, so the window has to be exposed and the
    // list scrolled into view first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    TrackListView* list = page->trackList();
    ASSERT_EQ(list->rowCount(), 7);
    EXPECT_EQ(page->tracksSummaryLabel()->text(), u"7 tracks - 28 min"_qs);
    page->ensureWidgetVisible(list);
    // Index 4 is the fifth row, id 15. The queue must still hold all seven tracks in page order,
    // with playback starting at that row and not a queue cut to begin there.
    test::doubleClick(list, list->layoutOf(4).title.center().toPoint());
    EXPECT_EQ(queueIds(), (QList<qint64>{11, 12, 13, 14, 15, 16, 17}));
    ASSERT_TRUE(engine->currentTrack());
    EXPECT_EQ(engine->currentTrack()->id, 15);

    // A track no longer on the page plays nothing.
    page->playback().play(artistTrack(99));
    EXPECT_EQ(engine->currentTrack()->id, 15);

    // The play button starts from the top of the list, whatever was playing before: id 11 replaces
    // 15.
    QTest::mouseClick(page->playButton(), Qt::LeftButton);
    EXPECT_EQ(engine->currentTrack()->id, 11);

    ASSERT_TRUE(page->shuffleAllButton()->isEnabled());
    QTest::mouseClick(page->shuffleAllButton(), Qt::LeftButton);
    // The shuffled order can't be predicted, so the ids are sorted before comparing. That still
    // catches a track that is missing or queued twice.
    QList<qint64> shuffled = queueIds();
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, (QList<qint64>{11, 12, 13, 14, 15, 16, 17}));

    // Losing the context empties the open page in place: the summary and rows go to zero, and
    // shuffle is disabled because it would have nothing to play.
    model->navigation.setDrillContext(std::nullopt);
    EXPECT_FALSE(page->shuffleAllButton()->isEnabled());
    EXPECT_EQ(page->tracksSummaryLabel()->text(), u"0 tracks - 0 min"_qs);
    EXPECT_EQ(list->rowCount(), 0);
}

TEST_F(ArtistDetailPageTest, PlaylistMenuWithoutPlaylistsOffersNothingToAddTo)
{
    open({artistTrack(1)});
    QMenu* menu = page->playlistButton()->menu();
    ASSERT_NE(menu, nullptr);
    const QList<QAction*> actions = menu->actions();
    // The three entries are the new-playlist action, a separator and a disabled line that stands
    // where playlists would be listed.
    ASSERT_EQ(actions.size(), 3);
    EXPECT_EQ(actions[0]->text(), u"New Playlist\u2026"_qs);
    EXPECT_TRUE(actions[1]->isSeparator());
    EXPECT_EQ(actions[2]->text(), u"No playlists"_qs);
    EXPECT_FALSE(actions[2]->isEnabled());
    Playlist road;
    road.id = 3;
    road.name = u"Road"_qs;
    model->setPlaylists({road});
    // The menu is asked for again because the earlier list of actions is a snapshot. The new
    // playlist takes the place of the disabled line at the end.
    EXPECT_EQ(page->playlistButton()->menu()->actions().last()->text(), u"Add all to Road"_qs);
}

// A light/dark switch with the page open: its "…" paints as on a page opened in the new scheme, its
// symbol on the new scheme's fill (the light fill stayed behind, and the light symbol vanished on it).
TEST_F(ArtistDetailPageTest, TheMoreButtonFollowsASchemeSwitchWhileThePageIsOpen)
{
    // As the app follows a switch: the application's palette, then its window's.
    ThemeApplication::applyToApplication(theme.tokens(), theme.colorScheme());
    // Connected before a page exists: slots called directly run in the order they were connected,
    // so the application's palette changes ahead of whatever openInWindow connects later.
    QObject::connect(&theme, &ThemeController::tokensChanged, &theme,
                     [](const ThemeTokens& tokens, ColorScheme scheme) { ThemeApplication::applyToApplication(tokens, scheme); });
    const auto openInWindow = [&] {
        open({artistTrack(1)});
        ThemeApplication::follow(page.get(), theme);
        QCoreApplication::processEvents();
        return test::shotOf(page->playlistButton());
    };
    const QImage light = openInWindow();
    scheme.set(ColorScheme::Dark);
    QCoreApplication::processEvents();
    const QImage switched = test::shotOf(page->playlistButton());
    // Without this check the comparison below could pass on a button that looks the same in both
    // schemes and prove nothing.
    EXPECT_NE(test::firstDifference(switched, light), "") << "the switch changed nothing";
    // This call replaces the page with one built under the dark scheme. The earlier shot is an
    // image of its own, so it outlives the page it was taken from; an empty result means no pixel
    // differs.
    EXPECT_EQ(test::firstDifference(switched, openInWindow()), "");
}

// The router over a real library: an artist drill (as Home's and Search's cells open it) shows the
// page with what the model loaded; an album on it opens the album page; back returns to the section.
class ArtistDrillRouterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsStore::setStandard(&settings);
        model.setDb(database);
        model.setRepository(repository);
        // Insert and id lookup share one write because last_insert_rowid belongs to the connection
        // that did the insert. The id is kept for the tracks added later, which refer to this
        // folder.
        music = database->dbWriter->write([&](Connection& db) {
            db.run(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                   " VALUES ('/music', x'00', 'Music', 0, 1)"_qs);
            return db.fetchOneInt64(u"SELECT last_insert_rowid()"_qs).value_or(0);
        });
    }
    // The standard store points at a member, so it is cleared before the members are destroyed.
    void TearDown() override { SettingsStore::setStandard(nullptr); }

    // The format shows up only in the path, so adding the same album and number as FLAC and as MP3
    // stores two files of one song. Each track lasts 300 seconds, or 5 minutes.
    void add(const QString& album, int number, const QString& format = u"mp3"_qs)
    {
        TrackRecord record;
        record.path = u"/music/Solo/%1/%2.%3"_qs.arg(album).arg(number).arg(format);
        record.title = u"%1 %2"_qs.arg(album).arg(number);
        record.artist = u"Solo"_qs;
        record.album = album;
        record.genre = u"Jazz"_qs;
        record.durationSeconds = 300;
        record.trackNumber = number;
        record.libraryFolderId = music;
        database->dbWriter->write([&](Connection& db) { record.insert(db); });
    }
    // Call this after the last add() and before opening a page: it fills the browse columns from
    // the stored tracks, so rows added later would miss them. The coverage cache is dropped after
    // the write, so an answer from before it isn't reused.
    void finalize()
    {
        database->dbWriter->write([](Connection& db) {
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
        repository->invalidateBrowseForeignKeyCoverageCache();
    }
    // Waiting on the event loop alone would not move the manual scheduler, so its due work is run
    // at each poll before the condition is tested. The result is false after 5 seconds, so callers
    // wrap it in ASSERT_TRUE.
    bool settle(const std::function<bool()>& done)
    {
        return QTest::qWaitFor([&] {
            scheduler.runDue();
            return done();
        }, 5000);
    }

    InMemorySettingsStore settings;
    ManualScheduler scheduler;
    OfflineOutput output;
    // The initializers below use members declared above them, such as the engine with output,
    // scheduler and settings, and the environment with model, engine and theme. Moving one up
    // would hand it an object not yet built; destruction runs the other way round.
    PlaybackEngine engine{output, scheduler, settings};
    std::shared_ptr<LibraryDatabase> database = LibraryDatabase::openInMemoryForDiagnostics();
    std::shared_ptr<LibraryRepository> repository = std::make_shared<LibraryRepository>(database);
    LibraryModel model{scheduler};
    FixedColorSchemeSource scheme{ColorScheme::Dark};
    ThemeController theme{settings, scheme};
    BrowseEnvironment environment{model, engine, theme};
    FixedMotionPreference motion;
    qint64 music = 0;
};

TEST_F(ArtistDrillRouterTest, ArtistDrillShowsThePageAndAnAlbumOnItOpensTheAlbumPage)
{
    for (int i = 1; i <= 3; ++i)
        add(u"One"_qs, i);
    add(u"Two"_qs, 1);
    finalize();
    model.navigation.setSection(Section::home);
    MainSurfaceRouter router(model, RootViewSeams::surfaceFactories(), &environment, motion, scheduler);
    router.resize(1000, 800);
    router.show();

    model.openArtistDetailFromBrowseFacet(u"Solo"_qs, std::nullopt);
    ArtistDetailView* page = nullptr;
    // The songs and the album list may land at different times, so the wait asks for both; the
    // page being there is not enough for the checks that follow.
    ASSERT_TRUE(settle([&] {
        page = qobject_cast<ArtistDetailView*>(router.drillPage());
        return page && page->isVisible() && page->drillTracks().size() == 4
            && page->albumSectionFrame(AlbumSection::albums)->isVisible();
    }));
    EXPECT_EQ(page->headlineLabel()->text(), u"Solo"_qs);
    EXPECT_EQ(page->genresLabel()->text(), u"Jazz"_qs);
    // Four tracks of 5 minutes make 20, on the two albums "One" and "Two".
    EXPECT_EQ(page->countsLabel()->text(), u"2 albums \u00b7 4 songs \u00b7 20 min"_qs);
    EXPECT_TRUE(page->backButton()->text().endsWith(u"Home"_qs));

    PagedAlbumGridSection* albums = page->albumSection(AlbumSection::albums);
    ASSERT_EQ(albums->tileCount(), 2);
    // The first tile is "One", as the section sorts by title.
    clickTile(albums, 0);
    AlbumDetailView* album = nullptr;
    ASSERT_TRUE(settle([&] { return (album = qobject_cast<AlbumDetailView*>(router.drillPage())) != nullptr; }));
    EXPECT_EQ(album->album(), u"One"_qs);

    // Back on the album page closes the drill altogether: the router has no drill page left, so it
    // does not step back to the artist page in between.
    QTest::mouseClick(album->backButton(), Qt::LeftButton);
    ASSERT_TRUE(settle([&] { return router.drillPage() == nullptr; }));
    EXPECT_FALSE(model.navigation.drill().has_value());
}

// The "…" menu adds the page's tracks: to a listed playlist, or to one named in the prompt.
TEST_F(ArtistDrillRouterTest, PlaylistMenuAddsThePagesTracksToAPlaylistOrANewOne)
{
    for (int i = 1; i <= 3; ++i)
        add(u"One"_qs, i);
    finalize();
    model.navigation.setSection(Section::home);
    MainSurfaceRouter router(model, RootViewSeams::surfaceFactories(), &environment, motion, scheduler);
    router.resize(1000, 800);
    router.show();
    // The playlist exists before the page opens, so the page's menu has to list it from the start.
    const std::optional<Playlist> road = test::landed(model.createPlaylist(u"Road"_qs));
    ASSERT_TRUE(road);
    model.openArtistDetailFromBrowseFacet(u"Solo"_qs, std::nullopt);
    ArtistDetailView* page = nullptr;
    ASSERT_TRUE(settle([&] {
        page = qobject_cast<ArtistDetailView*>(router.drillPage());
        return page && page->isVisible() && page->drillTracks().size() == 3;
    }));
    // Counts are read from the repository and not from the model, so they show what was really
    // stored.
    const auto entries = [&](qint64 id) { return repository->entriesInPlaylist(id, {}).size(); };

    QList<QAction*> actions = page->playlistButton()->menu()->actions();
    ASSERT_EQ(actions.size(), 3);
    EXPECT_TRUE(actions[0]->isEnabled());
    ASSERT_EQ(actions[2]->text(), u"Add all to Road"_qs);
    ASSERT_TRUE(actions[2]->isEnabled());
    actions[2]->trigger();
    ASSERT_TRUE(settle([&] { return entries(road->id) == 3; }));

    // The prompt opens once the menu's queued action runs: answered as soon as it shows.
    QTimer answer;
    answer.setInterval(5);
    // The modal prompt runs its own event loop and holds up the test's code, so a timer firing
    // inside that loop has to answer it.
    QObject::connect(&answer, &QTimer::timeout, [&answer] {
        QWidget* prompt = QApplication::activeModalWidget();
        auto* field = prompt ? prompt->findChild<QLineEdit*>(QString::fromLatin1(PlaylistNamePrompt::kFieldObjectName)) : nullptr;
        // A tick that finds no prompt or no field leaves the timer running, and the next one tries
        // again 5 milliseconds later.
        if (!field)
            return;
        // Stopped before the Return key goes out, so that no further tick types into a prompt that
        // is already closing.
        answer.stop();
        // The spaces around the name are deliberate input: the playlist is looked up below as
        // "Fresh", so the name must be trimmed on the way.
        field->setText(u" Fresh "_qs);
        QTest::keyClick(field, Qt::Key_Return);
    });
    answer.start();
    page->playlistButton()->menu()->actions().first()->trigger(); // queued: the prompt runs after the menu
    ASSERT_TRUE(settle([&] {
        // The new playlist is found by name because its id isn't known here. The wait ends only
        // once it holds all three tracks, as it may be listed before they are stored.
        for (const Playlist& listed : model.playlists())
            if (listed.name == u"Fresh"_qs)
                return entries(listed.id) == 3;
        return false;
    }));
    EXPECT_EQ(entries(road->id), 3) << "the other playlist keeps what it had";
}

// The album page's "…" adds each song once, in the copy that plays, though every song is there in
// FLAC and MP3; the count is read back from the stored entries.
TEST_F(ArtistDrillRouterTest, AlbumPagePlaylistMenuAddsOneCopyPerSong)
{
    // Two songs in two formats make four stored tracks, so adding every file would give 4 entries
    // instead of 2.
    for (int i = 1; i <= 2; ++i) {
        add(u"Dual"_qs, i, u"flac"_qs);
        add(u"Dual"_qs, i, u"mp3"_qs);
    }
    finalize();
    model.navigation.setSection(Section::albums);
    MainSurfaceRouter router(model, RootViewSeams::surfaceFactories(), &environment, motion, scheduler);
    router.resize(1000, 800);
    router.show();
    const std::optional<Playlist> road = test::landed(model.createPlaylist(u"Road"_qs));
    ASSERT_TRUE(road);
    model.openAlbumDetail({u"Solo"_qs, u"Dual"_qs});
    AlbumDetailView* page = nullptr;
    ASSERT_TRUE(settle([&] {
        page = qobject_cast<AlbumDetailView*>(router.drillPage());
        return page && page->isVisible() && page->formatPresentation().slots().size() == 2;
    }));
    const auto entries = [&](qint64 id) { return repository->entriesInPlaylist(id, {}); };
    QList<QAction*> actions = page->moreButton()->menu()->actions();
    ASSERT_EQ(actions.last()->text(), u"Add to Road"_qs);
    actions.last()->trigger();
    ASSERT_TRUE(settle([&] { return !entries(road->id).isEmpty(); }));
    // The wait above ends with the first entry, so the clock moves half a second on to let work
    // scheduled within that time run before the final count.
    scheduler.advance(0.5);
    QSet<qint64> stored;
    for (const auto& entry : entries(road->id))
        stored.insert(entry.track.id);
    // The expected ids come from the page's own playback queue, so the test doesn't fix which
    // format is preferred, only that playlist and playback agree.
    QSet<qint64> playing;
    for (const Track& track : page->formatPresentation().playbackQueue())
        playing.insert(track.id);
    // The count is checked beside the sets because a set would hide a song stored twice under the
    // same id.
    EXPECT_EQ(entries(road->id).size(), 2);
    EXPECT_EQ(stored, playing);
}

} // namespace
