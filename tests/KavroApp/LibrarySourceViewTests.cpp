/*
 * Exercises the Library browse page from its pure rules up to the fully routed surface.
 * Table-driven tests pin the width and content choices first, then a fixture drives a real view
 * through a model and checks what the view shows, paints and queues. Debounced widths and deferred
 * builds run on a manual scheduler and move only when a test advances it, while worker results and
 * off-screen paints arrive through Qt's event loop and are awaited with a timeout. Both fixtures
 * install their own settings store as the standard one and clear it on teardown, so a test that
 * builds a view needs one of them.
 */
#include "KavroApp/Artists/ArtistBrowseAvatar.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseEphemeralSectionHost.h"
#include "KavroApp/Browse/BrowseSectionStack.h"
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Browse/BrowseSurfaceFactories.h"
#include "KavroApp/Shell/RootViewSeams.h"
#include "KavroApp/LibrarySource/LibrarySourceEmptyStateView.h"
#include "KavroApp/LibrarySource/LibrarySourceSectionWidth.h"
#include "KavroApp/LibrarySource/LibrarySourceView.h"
#include "KavroApp/AlbumGrid/AlbumBrowseSortKey.h"
#include "KavroApp/AlbumGrid/AlbumGridCell.h"
#include "KavroApp/AlbumGrid/AlbumGridDisplayOrdering.h"
#include "KavroApp/AlbumGrid/PagedAlbumGridSection.h"
#include "KavroApp/Artists/PagedArtistGridSection.h"
#include "KavroApp/Browse/BrowseToolbarIconButton.h"
#include "KavroApp/Songs/ConfigurableTrackTable.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/PlaybackEngineHarness.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Database/LibraryDatabase.h"

using namespace kavro;
using Case = LibrarySourceEmptyStateView::Kind::Case;
using SourceContent = LibrarySourceView::Content;

namespace {

// A detail width loses 48 points, is capped at 1920 and is then snapped down: 1100 gives 1052 and
// is written as 1048, 2000 gives 1952 and is written as 1920. The widths written here are all
// multiples of 8, so 1000 and 1001 both land on 952 and the second request changes nothing.
TEST(LibrarySourceSectionWidth, TargetsSnapToStepsAndBurstsLandOnce)
{
    struct Step {
        double detailWidth;
        bool immediate;
        double secondsLater; // clock moved before this request
    };
    struct Row {
        const char* name;
        QList<Step> steps;
        QList<double> writes; // every width written, in order, once the clock has run on
    };
    // The third burst request comes 55 ms after the first (20 + 35), past the first one's own 40
    // ms. Only 1152 is written because each request restarts the delay; a delay counted from the
    // first request would have let 1048 through. In the row that ends where it began, 770 gives
    // 722, which snaps to 720, the width held from the start.
    const QList<Row> rows = {
        {"1000 then 1001: one write of 952", {{1000, true, 0}, {1001, true, 0}}, {952}},
        {"48 or less: nothing", {{48, true, 0}, {10, false, 0}, {-5, true, 0}, {NAN, true, 0}}, {}},
        {"2000 caps at 1920", {{2000, true, 0}}, {1920}},
        {"a resize lands 40 ms later", {{1000, false, 0}}, {952}},
        {"a burst under 40 ms apart writes its last once",
         {{1000, false, 0}, {1100, false, 0.02}, {1200, false, 0.035}},
         {1152}},
        {"requests 50 ms apart each land", {{1000, false, 0}, {1100, false, 0.05}}, {952, 1048}},
        {"an immediate request supersedes a pending one", {{1000, false, 0}, {1200, true, 0.01}}, {1152}},
        {"a burst that ends where it began writes nothing", {{1000, false, 0}, {770, false, 0.02}}, {}},
        {"a pending update survives a target that snaps to 0", {{1000, false, 0}, {30, false, 0.01}}, {952}},
    };
    for (const Row& row : rows) {
        ManualScheduler scheduler;
        LibrarySourceSectionWidth width(scheduler);
        QList<double> writes;
        // Connected before the first request, since an immediate one can write during the schedule
        // call itself.
        QObject::connect(&width, &LibrarySourceSectionWidth::widthChanged, [&](double w) { writes.append(w); });
        for (const Step& step : row.steps) {
            // The clock moves before the request, so an earlier pending width whose 40 ms have run
            // out lands first. That is how requests 50 ms apart give two writes, 952 and then
            // 1048.
            scheduler.advance(step.secondsLater);
            width.schedule(LibrarySourceSectionWidth::target(step.detailWidth), step.immediate);
        }
        // One second is far beyond the delay, so whatever is still pending lands before the writes
        // are compared.
        scheduler.advance(1);
        EXPECT_EQ(writes, row.writes) << row.name;
        // A row without writes must leave the starting width of 720 untouched.
        EXPECT_EQ(width.width(), row.writes.isEmpty() ? 720 : row.writes.last()) << row.name;
    }
}

TEST(LibrarySourceView, ContentFollowsLoadingTracksAndIndexing)
{
    struct Row {
        const char* name;
        bool force, loading, hasAlbumsOrArtists;
        int tracks;
        bool indexing;
        SourceContent shown;
    };
    // The rows fix the precedence. Forcing wins over everything, and loading shows the skeleton
    // only while there are no albums or artists to keep on screen. Once loading is over, zero
    // tracks lead to the guide unless indexing is running, when the sections stay up to be filled.
    const QList<Row> rows = {
        {"forced skeleton over loaded content", true, false, true, 12, false, SourceContent::skeleton},
        {"first load, nothing to show yet", false, true, false, 0, false, SourceContent::skeleton},
        {"reload keeps earlier albums", false, true, true, 12, false, SourceContent::sections},
        {"no tracks, idle: the guide", false, false, false, 0, false, SourceContent::guide},
        {"no tracks while indexing: sections", false, false, false, 0, true, SourceContent::sections},
        {"tracks but no albums listed", false, false, false, 3, false, SourceContent::sections},
    };
    for (const Row& r : rows)
        EXPECT_EQ(LibrarySourceView::chooseContent(r.force, r.loading, r.hasAlbumsOrArtists, r.tracks, r.indexing), r.shown)
            << r.name;
}

TEST(LibrarySourceEmptyState, EachGuideRunsItsOneActionFromEveryControl)
{
    struct Row {
        Case which;
        const char* title;
        const char* control;
        bool hero;
    };
    // The hero guides offer two controls, the mark and the button, and the linked folder guide
    // offers a single card. The checks below rely on the other form's controls being null, not
    // merely hidden.
    const QList<Row> rows = {
        {Case::kavroLibrary, "Kavro Library", "Import music", true},
        {Case::allLibraries, "No music indexed yet", "Choose folder\u2026", true},
        {Case::linkedFolder, "No music in this folder", "Re-scan folder", false},
    };
    for (const Row& row : rows) {
        int runs = 0;
        // A fresh counter and view for each row keep the runs of one guide out of the next one's
        // count.
        LibrarySourceEmptyStateView view({row.which, [&runs] { ++runs; }}, 880);
        view.resize(2400, 900);
        view.show();
        EXPECT_EQ(view.titleLabel().text(), QString::fromUtf8(row.title));
        if (row.hero) {
            ASSERT_TRUE(view.heroMark() && view.button());
            EXPECT_FALSE(view.card());
            EXPECT_EQ(view.button()->text(), QString::fromUtf8(row.control));
            view.heroMark()->click();
            view.button()->click();
            // Two clicks, one on the mark and one on the button, must give exactly two runs: a
            // control wired twice or not at all would change the sum.
            EXPECT_EQ(runs, 2) << row.title;
            EXPECT_LE(view.guide().width(), 880) << row.title; // a wide window keeps the guide narrow
        } else {
            ASSERT_TRUE(view.card());
            EXPECT_FALSE(view.heroMark() || view.button());
            EXPECT_EQ(view.card()->text(), QString::fromUtf8(row.control));
            EXPECT_EQ(view.card()->size(), QSize(160, 160));
            view.card()->click();
            EXPECT_EQ(runs, 1);
            EXPECT_LE(view.messageLabel().width(), 400);
            EXPECT_TRUE(view.messageLabel().text().contains(u"on this computer"_qs));
        }
    }
}

// Supplies a model with two library folders, id 1 and id 2, and the environment that views are
// built from. Tests create their views as locals, so these are destroyed before TearDown takes the
// environment and model away.
class LibrarySourceViewTest : public test::EngineHarness {
protected:
    void SetUp() override
    {
        // Set before the engine, model and environment are made, so that anything reading the
        // standard store during construction finds this test's settings.
        SettingsStore::setStandard(&settings);
        makeEngine();
        model = std::make_unique<LibraryModel>(scheduler);
        environment = std::make_unique<BrowseEnvironment>(*model, *engine, theme);
        LibraryFolderRoot managed;
        managed.id = 1;
        managed.label = u"Kavro Library"_qs;
        managed.pathPrefix = u"/managed"_qs;
        LibraryFolderRoot jazz;
        jazz.id = 2;
        jazz.label = u"Jazz"_qs;
        jazz.pathPrefix = u"/jazz"_qs;
        model->setLibraryFolders({managed, jazz});
        model->setContentSection(LibraryNavigation::Section::library);
    }
    void TearDown() override
    {
        // The environment was built on a reference to the model, so it has to go first. The
        // standard store is cleared last, leaving no pointer to this fixture's settings for the
        // next test.
        environment.reset();
        model.reset();
        SettingsStore::setStandard(nullptr);
    }

    // Declared ahead of the theme, whose initializer takes it: members are constructed in
    // declaration order.
    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<BrowseEnvironment> environment;
};

TEST_F(LibrarySourceViewTest, TitleAndGuideFollowTheChosenSource)
{
    struct Row {
        const char* name;
        std::optional<qint64> id;
        const char* title;
        Case guide;
    };
    // Id 99 matches neither folder, so the title falls back to the one for all libraries while the
    // guide is still the linked folder's. That row has to stay last, because the click after the
    // loop uses the card of the guide it leaves behind.
    const QList<Row> rows = {
        {"all libraries", std::nullopt, "All Libraries", Case::allLibraries},
        {"the managed library", 1, "Kavro Library", Case::kavroLibrary},
        {"a linked folder", 2, "Jazz", Case::linkedFolder},
        {"an id naming no folder", 99, "All Libraries", Case::linkedFolder},
    };
    // One view serves every row, so the title, guide and window title must follow the model's
    // selection live and not just at construction.
    LibrarySourceView view(*environment, scheduler);
    view.resize(1000, 700);
    view.show();
    for (const Row& row : rows) {
        model->setSelectedLibraryFolderId(row.id);
        EXPECT_EQ(view.title(), QString::fromUtf8(row.title)) << row.name;
        EXPECT_EQ(view.content(), SourceContent::guide) << row.name;
        ASSERT_TRUE(view.guide()) << row.name;
        EXPECT_EQ(view.guide()->which(), row.guide) << row.name;
        EXPECT_TRUE(view.guide()->isVisible()) << row.name;
        EXPECT_EQ(view.window()->windowTitle(), QString::fromUtf8(row.title)) << row.name;
    }

    // The unknown id's guide rescans that id: without a library, the rescan says so.
    view.guide()->card()->click();
    EXPECT_EQ(model->libraryFolderAccessIssues().size(), 1);
}

TEST_F(LibrarySourceViewTest, SectionsShowCountsAndDimWhileReloading)
{
    LibrarySourceView view(*environment, scheduler);
    view.resize(1000, 700);
    view.show();

    AlbumSummary album;
    album.artist = u"A"_qs;
    album.album = u"B"_qs;
    // The same summary three times stands for one album, so the strip must count after removing
    // duplicates: 1, not 3.
    model->setSourceAlbums({album, album, album});
    model->setSourceArtists({});
    // Only the total is known here. The songs count and the play button must therefore depend on
    // the total and not on loaded rows, while the songs panel stays hidden.
    model->librarySourceTracks.setTotalCount(40); // counted, no page loaded yet
    EXPECT_EQ(view.content(), SourceContent::sections);
    EXPECT_TRUE(view.albumsSection().isVisible());
    EXPECT_EQ(view.albumsSection().countLabel().text(), u"1"_qs) << "three summaries of one album";
    EXPECT_FALSE(view.artistsSection().isVisible()) << "an empty section shows no count, buttons or sort";
    EXPECT_TRUE(view.artistsPlaceholder().isVisible());
    EXPECT_EQ(view.songsCount().text(), u"40"_qs);
    EXPECT_TRUE(view.songsCount().isVisible());
    EXPECT_TRUE(view.playButton(LibrarySourceView::songsIndex).isEnabled()) << "counted songs, none loaded";
    EXPECT_FALSE(view.songsPanel().isVisible());
    EXPECT_DOUBLE_EQ(view.sectionsOpacity(), 1.0);

    // There is an album to keep on screen, so the reload dims the sections instead of replacing
    // them with the skeleton.
    model->setSourceContentLoading(true);
    EXPECT_EQ(view.content(), SourceContent::sections);
    EXPECT_DOUBLE_EQ(view.sectionsOpacity(), LibrarySourceView::loadingOpacity);

    // With the albums gone during the load, the skeleton returns even though 40 songs are still
    // counted: only albums and artists hold the sections in place while loading.
    model->setSourceAlbums({});
    EXPECT_EQ(view.content(), SourceContent::skeleton);
    model->setSourceContentLoading(false);
    // Loading has ended, but the 40 counted songs would still keep the sections up; the guide
    // needs the total back at zero.
    model->librarySourceTracks.setTotalCount(0);
    EXPECT_EQ(view.content(), SourceContent::guide);
    // Indexing turns the guide back into sections with nothing in them, so the songs row reads 0
    // and its play and shuffle buttons must be disabled.
    model->setIsIndexing(true);
    EXPECT_EQ(view.content(), SourceContent::sections);
    EXPECT_EQ(view.songsCount().text(), u"0"_qs);
    EXPECT_FALSE(view.playButton(LibrarySourceView::songsIndex).isEnabled());
    EXPECT_FALSE(view.shuffleButton(LibrarySourceView::songsIndex).isEnabled());
}

// The window's own frame once its layouts have settled: what the update request painted into its
// backing store.
QImage shownFrame(QWidget& window)
{
    // Handling one layout request can resize children and cause more of them. Sending just this
    // event type settles the layouts without running the event loop, so no timer or worker result
    // slips in between two frames under comparison.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(&window, QEvent::UpdateRequest);
    // One fixed pixel format without alpha lets frames be compared with == and read channel by
    // channel, whatever format the screen delivers.
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// How far the dimmed frame is from the plain one drawn at the loading opacity over the page's
// background, over the sections' rectangle (the largest channel difference of any pixel; an opacity
// effect's own rounding comes to 3), and how many of its pixels are content rather than background.
struct DimReading {
    int worstDifference = 0;
    int contentPixels = 0;
};
// The area is in image pixels and must lie inside both frames, which need the same size. Rows and
// columns run up to and including bottom() and right(), as QRect defines those as the last ones
// inside.
DimReading readDim(const QImage& plain, const QImage& dimmed, const QRect& area, const QColor& background)
{
    DimReading reading;
    const double a = LibrarySourceView::loadingOpacity;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor p = plain.pixelColor(x, y);
            const QColor d = dimmed.pixelColor(x, y);
            // Ordinary blending of content over background, rounded to the nearest integer. With
            // an opacity of 0.5, for example, a channel of 200 over a background of 100 would be
            // expected at 150.
            const auto expect = [a](int c, int b) { return int(std::lround(a * c + (1 - a) * b)); };
            reading.worstDifference = std::max({reading.worstDifference, std::abs(d.red() - expect(p.red(), background.red())),
                                                std::abs(d.green() - expect(p.green(), background.green())),
                                                std::abs(d.blue() - expect(p.blue(), background.blue()))});
            // Counted on the plain frame, so the caller can tell a real comparison from one of two
            // blank frames, which would match at any opacity.
            if (p != background)
                ++reading.contentPixels;
        }
    return reading;
}

// Takes four frames: plain and dimmed with 40 songs, then dimmed and plain with 41. Each dimmed
// frame is compared with the plain one of the same count, so the opacity is the only thing that
// differs within a pair.
TEST_F(LibrarySourceViewTest, ReloadDimsTheShownSectionsAndWhatRepaintsUnderThem)
{
    LibrarySourceView view(*environment, scheduler);
    view.setTokens(theme.tokens());
    view.resize(1000, 700);
    view.show();
    // The frames are taken from what the window has painted, so it must be exposed before the
    // first grab.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    AlbumSummary album;
    album.artist = u"A"_qs;
    album.album = u"B"_qs;
    model->setSourceAlbums({album});
    model->librarySourceTracks.setTotalCount(40);
    const QRect area(view.sections().mapTo(&view, QPoint(0, 0)), view.sections().size());
    QWidget* viewport = view.scrollArea().viewport();
    // The sections can be taller than the scroll area, so the comparison is clipped to the part
    // that is on screen.
    const QRect shown = area & QRect(viewport->mapTo(&view, QPoint(0, 0)), viewport->size());
    ASSERT_FALSE(shown.isEmpty());
    const QColor background = theme.tokens().background;

    const QImage plain40 = shownFrame(view);
    model->setSourceContentLoading(true);
    EXPECT_DOUBLE_EQ(view.sectionsOpacity(), LibrarySourceView::loadingOpacity);
    const QImage dimmed40 = shownFrame(view);
    // A label under the dim repaints alone while the reload runs: it stays dimmed with the rest.
    model->librarySourceTracks.setTotalCount(41);
    const QImage dimmed41 = shownFrame(view);
    model->setSourceContentLoading(false);
    EXPECT_DOUBLE_EQ(view.sectionsOpacity(), 1.0);
    const QImage plain41 = shownFrame(view);

    const DimReading first = readDim(plain40, dimmed40, shown, background);
    EXPECT_GT(first.contentPixels, 1000) << "the sections show titles, a tile and a count";
    EXPECT_LE(first.worstDifference, 3);
    // Had the new count not reached the screen, the two plain frames would be equal and the
    // 41-song comparison would only repeat the 40-song one.
    EXPECT_NE(plain40, plain41) << "the count changed";
    EXPECT_LE(readDim(plain41, dimmed41, shown, background).worstDifference, 3);
    EXPECT_EQ(plain41, shownFrame(view)) << "undimmed, the frame is the plain one";
}

TEST_F(LibrarySourceViewTest, WindowResizesLandAfterTheDebounce)
{
    LibrarySourceView view(*environment, scheduler);
    view.resize(1000, 700);
    view.show();
    EXPECT_EQ(view.sectionWidth().width(), 952); // the first appearance applies at once
    view.resize(1100, 700);
    // Both resizes fall within one delay, so the width jumps from 952 straight to 1152 (1201 less
    // 48 is 1153, snapped down) and the one for 1100 is never applied.
    view.resize(1201, 700);
    EXPECT_EQ(view.sectionWidth().width(), 952);
    scheduler.advance(0.04);
    EXPECT_EQ(view.sectionWidth().width(), 1152);
    // This leaves a width from 1252 waiting. If hiding did not cancel it, the second that passes
    // next would apply it to a view nobody sees.
    view.resize(1300, 700);
    view.hide(); // leaving drops the pending width
    scheduler.advance(1);
    EXPECT_EQ(view.sectionWidth().width(), 1152);
}

// Reduces a list to its keys in the same order, duplicates included, so that two orders can be
// compared with one check.
QStringList albumKeys(const QList<AlbumSummary>& albums)
{
    QStringList keys;
    for (const AlbumSummary& album : albums)
        keys.append(album.albumKey);
    return keys;
}

// A long album list is ordered on a worker: meanwhile the strip claims no "No albums", the order
// that lands is the one Play uses, and a newer list wins over a build still running for an older one.
TEST_F(LibrarySourceViewTest, ALongAlbumListIsOrderedOnAWorkerAndTheNewestListWins)
{
    // The number makes the title, so a different n is a different album even where two share one
    // of the 37 bands. Two calls with the same n give the same artist, title and key and differ
    // only in their track count.
    const auto summary = [](int n, qint64 tracks) {
        AlbumSummary album;
        album.artist = u"Band %1"_qs.arg(n % 37);
        album.album = u"Album %1"_qs.arg(n);
        album.albumKey = ArtworkKey::storageKey(album.artist, album.album);
        album.trackCount = tracks;
        album.maxTrackId = n;
        return album;
    };
    // 200 more than the strip orders in place, which is what sends this list to a worker.
    const int distinct = int(PagedAlbumGridSection::orderedInPlace) + 200;
    QList<AlbumSummary> albums;
    // Added from the highest number down, so the input does not already have the expected order.
    for (int n = distinct; n > 0; --n)
        albums.append(summary(n, 10));
    for (int n = 1; n <= 50; ++n)
        albums.append(summary(n, 4)); // twins with fewer tracks: the first ones stay
    model->setSourceAlbums(albums);
    model->librarySourceTracks.setTotalCount(distinct * 10);
    LibrarySourceView view(*environment, scheduler);
    view.resize(1000, 700);
    view.show();
    PagedAlbumGridSection& strip = view.albumsSection();
    EXPECT_TRUE(strip.isVisible());
    // The worker may have finished by now, so these checks apply only while a build is still
    // running.
    if (strip.orderBuildsInFlight() > 0) {
        EXPECT_TRUE(strip.displayAlbums().isEmpty());
        EXPECT_FALSE(strip.emptyLabel().isVisible()) << "no \"No albums\" while the order is built";
    }
    // Waiting this way keeps the event loop running, which lets the worker's result reach the
    // strip.
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip.orderBuildsInFlight() == 0; }, 4000));
    // The expected order comes from the same deduplication and sort, run here directly. It shows
    // that the strip and Play agree with those functions; it does not test the sort rule itself.
    const auto orderOf = [](const QList<AlbumSummary>& list, AlbumBrowseSortKey key) {
        return albumKeys(AlbumBrowseSort::sorted(AlbumGridDisplayOrdering::deduped(list), key));
    };
    const QList<AlbumSummary> order = view.albumOrder(); // what Play takes: the strip's order, landed
    ASSERT_EQ(order.size(), distinct);
    EXPECT_EQ(albumKeys(order), orderOf(albums, AlbumBrowseSortKey::artistAlbum));
    EXPECT_EQ(albumKeys(strip.displayAlbums()), albumKeys(order));
    const QList<AlbumSummary>& shown = strip.displayAlbums();
    EXPECT_TRUE(std::all_of(shown.cbegin(), shown.cend(), [](const AlbumSummary& a) { return a.trackCount == 10; }))
        << "of twins the one with more tracks";
    EXPECT_EQ(strip.countLabel().text(), QString::number(distinct));
    EXPECT_FALSE(strip.emptyLabel().isVisible());
    ASSERT_GT(strip.tileCount(), 0);
    EXPECT_EQ(strip.tile(0).inputs().album.albumKey, order.first().albumKey);

    // Another sort key starts a build that the short list set next supersedes: the short list
    // shows at once and still shows once the older build has come back.
    settings.setString(albumBrowseSortKeySettingsKey.toString(), toText(AlbumBrowseSortKey::albumTitleDescending));
    // Play meanwhile takes the new key's order, not the one still on show.
    EXPECT_EQ(albumKeys(view.albumOrder()), orderOf(albums, AlbumBrowseSortKey::albumTitleDescending));
    // Short enough to be ordered in place, so the size is checked at once, without waiting. The
    // numbers arrive as 2, 1, 3, neither rising nor falling, so Album 3 in front shows that the
    // descending title sort was applied.
    model->setSourceAlbums({summary(2, 10), summary(1, 10), summary(3, 10)});
    EXPECT_EQ(strip.displayAlbums().size(), 3);
    // Once no build is left, the older one has reported back. Had its result been accepted, the
    // strip would now hold the long list again instead of three albums.
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip.orderBuildsInFlight() == 0; }, 4000));
    EXPECT_EQ(albumKeys(strip.displayAlbums()), albumKeys(view.albumOrder()));
    EXPECT_EQ(albumKeys(view.albumOrder()), orderOf(model->sourceAlbums(), AlbumBrowseSortKey::albumTitleDescending));
    EXPECT_EQ(strip.displayAlbums().first().album, u"Album 3"_qs);
    EXPECT_EQ(strip.countLabel().text(), u"3"_qs);
    EXPECT_EQ(strip.tileCount(), 3);
}

// Library built ahead of time is painted once off screen while parked, at the stack's size: the
// strips take the width they will show at, the avatars' pictures are composed, and the show that
// follows rebuilds no tile and composes nothing again; a picture that does change still composes.
TEST_F(LibrarySourceViewTest, AParkedLibraryPaintsItsFirstFrameOffScreenAndItsShowRedoesNothing)
{
    using Section = LibraryNavigation::Section;
    BrowseEphemeralParkRegistry::resetForTesting();
    // The registry's state is static and would outlast this test. The guard also runs when a
    // failed ASSERT returns early.
    const auto resetRegistries = qScopeGuard([] { BrowseEphemeralParkRegistry::resetForTesting(); });
    QList<AlbumSummary> albums;
    QList<ArtistSummary> artists;
    for (int n = 0; n < 12; ++n) {
        AlbumSummary album;
        // Padded to two digits, Band 00 to Band 11, so sorting as text matches the numeric order.
        album.artist = u"Band %1"_qs.arg(n, 2, 10, QChar(u'0'));
        album.album = u"Album %1"_qs.arg(n);
        album.albumKey = ArtworkKey::storageKey(album.artist, album.album);
        album.trackCount = 10;
        albums.append(album);
        ArtistSummary artist;
        artist.artist = album.artist;
        artist.trackCount = 10;
        artists.append(artist);
    }
    model->setSelectedLibraryFolderId(std::nullopt);
    model->setSourceAlbums(albums);
    model->setSourceArtists(artists);
    model->librarySourceTracks.setTotalCount(120);
    // The fixture starts on the library; moving to home makes it a section that can be built ahead
    // of time without being shown.
    model->setContentSection(Section::home);

    BrowseSectionStack stack(RootViewSeams::surfaceFactories(), environment.get());
    stack.resize(1000, 700);
    stack.show();
    // Declared after the stack it refers to, and so destroyed before it.
    BrowseEphemeralSectionHost host(stack, scheduler);
    host.sync(Section::home, false, {Section::library}, true);
    scheduler.advance(0); // the deferred build
    auto* view = qobject_cast<LibrarySourceView*>(stack.widgetFor(Section::library));
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(BrowseEphemeralParkRegistry::firstPaintPending().contains(Section::library));
    ASSERT_TRUE(QTest::qWaitFor([] { return BrowseEphemeralParkRegistry::firstPaintPending().isEmpty(); }, 4000));
    EXPECT_FALSE(view->isVisible()) << "painted off screen, never shown";

    // Laid out at the size it will show at: the width a first appearance would have given.
    EXPECT_EQ(view->size(), stack.contentsRect().size());
    EXPECT_EQ(view->sectionWidth().width(), LibrarySourceSectionWidth::snapped(LibrarySourceSectionWidth::target(1000)));
    // A copy of the tile pointers. Comparing it with the list after the show reveals a rebuild
    // even if the new tiles would look the same.
    const QList<PagedArtistTile*> tiles = view->artistsSection().tiles();
    ASSERT_FALSE(tiles.isEmpty());
    QList<int> composed;
    for (PagedArtistTile* tile : tiles) {
        // One composition per avatar must come from the off-screen paint, as the view has not been
        // shown yet. These numbers are the baseline for the checks after the show.
        composed.append(tile->avatar().pictureCompositions());
        EXPECT_EQ(composed.last(), 1) << tile->artist().artist.toStdString();
    }

    // The spies have to exist before the section is shown, or a read that finishes early would be
    // missed and the wait would time out.
    std::vector<std::unique_ptr<QSignalSpy>> reads;
    for (PagedArtistTile* tile : tiles)
        reads.push_back(std::make_unique<QSignalSpy>(&tile->avatar(), &ArtistBrowseAvatar::customImageLoaded));
    stack.showSection(Section::library);
    ASSERT_TRUE(view->isVisible());
    // Every avatar's custom-image read (none in this library) lands before the frame is painted.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return std::all_of(reads.cbegin(), reads.cend(), [](const auto& spy) { return !spy->isEmpty(); });
    }, 4000));
    // Paints synchronously, so any repeated composition is already counted when the next checks
    // read the counters.
    view->repaint();
    EXPECT_EQ(view->artistsSection().tiles(), tiles) << "the show rebuilt the page's tiles";
    for (qsizetype i = 0; i < tiles.size(); ++i)
        EXPECT_EQ(tiles[i]->avatar().pictureCompositions(), composed[i]) << "composed again on show: " << i;

    // A picture that does change is composed again.
    ArtistBrowseAvatar& first = tiles.first()->avatar();
    QImage custom(8, 8, QImage::Format_ARGB32_Premultiplied);
    custom.fill(Qt::red);
    // The reader returns a finished future, which takes storage and worker timing out of the
    // picture. The image is captured by value, so the reader does not depend on the local.
    first.setCustomImageReaderForTesting(
        [custom](const QString&, std::optional<qint64>) { return QtFuture::makeReadyFuture(std::optional<QImage>(custom)); });
    QSignalSpy loaded(&first, &ArtistBrowseAvatar::customImageLoaded);
    first.loadCustomImage();
    // The signal may already have fired inside the load call. wait() only notices later emissions,
    // so the spy is looked at first.
    ASSERT_TRUE(!loaded.isEmpty() || loaded.wait(2000));
    view->repaint();
    EXPECT_EQ(first.content(), ArtistBrowseAvatar::Content::customImage);
    EXPECT_EQ(first.pictureCompositions(), composed.first() + 1);
}

// Builds the model but leaves the environment to the test, with no folders set, so the route is
// checked against an empty library.
class LibrarySourceRouteTest : public test::EngineHarness {
protected:
    void SetUp() override
    {
        SettingsStore::setStandard(&settings);
        makeEngine();
    }
    void TearDown() override { SettingsStore::setStandard(nullptr); }

    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
    LibraryModel model{scheduler};
};

TEST_F(LibrarySourceRouteTest, RouterBuildsTheSurfaceForLibrary)
{
    BrowseEnvironment environment(model, *engine, theme);
    environment.setForceBrowseSkeletons(true);
    // Declared after the environment, so the widget is destroyed while the environment it was
    // built with still exists.
    std::unique_ptr<QWidget> made(
        RootViewSeams::surfaceFactories().makeSection(LibraryNavigation::Section::library, &environment));
    auto* view = qobject_cast<LibrarySourceView*>(made.get());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->content(), SourceContent::skeleton);
    environment.setForceBrowseSkeletons(false);
    // Lifting the force must update the existing view: with nothing loading, indexed or counted,
    // the choice falls to the guide.
    EXPECT_EQ(view->content(), SourceContent::guide);

    // The detail column's reported width applies without waiting for the debounce.
    view->resize(1500, 700);
    view->show();
    view->resize(1000, 700);
    // The resize just before leaves at most a debounced width, and the clock is not advanced in
    // this test, so a width of 952 right away can only come from this report.
    environment.setBrowseDetailContentWidth(1000);
    EXPECT_EQ(view->sectionWidth().width(), 952);
}

} // namespace

namespace {

Track sourceTrack(const QString& album, int number)
{
    Track track;
    // Leaves the last two digits to the track number: a hash remainder of 7 and track 12 give 712.
    // Numbers must stay below 100 to keep out of the next remainder's range; the largest used here
    // is 40.
    track.id = qHash(album) % 100000 * 100 + number;
    track.title = u"%1 %2"_qs.arg(album).arg(number);
    track.album = album;
    track.artist = u"Band"_qs;
    track.trackNumber = number;
    track.path = u"/music/%1/%2.flac"_qs.arg(album).arg(number);
    return track;
}

} // namespace

// Play Album takes the albums in the grid's order (one per album) and stops at 19 tracks.
TEST_F(LibrarySourceViewTest, PlayAlbumQueuesNineteenTracksAcrossTheAlbumsInDisplayOrder)
{
    auto database = LibraryDatabase::openInMemoryForDiagnostics();
    model->setDb(database);
    model->setRepository(std::make_shared<LibraryRepository>(database));
    const QHash<QString, int> sizes{{u"A"_qs, 3}, {u"B"_qs, 5}, {u"C"_qs, 40}};
    QStringList read;
    // Stands in for the database read and records each album asked for, so the test can check both
    // the order of the reads and that none is repeated.
    model->setAlbumTracksReader([&](LibraryRepository&, const ArtworkKey& named, std::optional<qint64>) {
        const QString& album = named.album;
        read.append(album);
        QList<Track> tracks;
        for (int n = 1; n <= sizes.value(album); ++n)
            tracks.append(sourceTrack(album, n));
        return tracks;
    });
    const auto summary = [](const QString& title, int tracks) {
        AlbumSummary album;
        album.artist = u"Band"_qs;
        album.album = title;
        album.albumKey = ArtworkKey::storageKey(album.artist, title);
        album.trackCount = tracks;
        return album;
    };
    // Out of order and with a twin: the grid shows A, B, C once each.
    model->setSourceAlbums({summary(u"C"_qs, 40), summary(u"A"_qs, 3), summary(u"B"_qs, 5), summary(u"A"_qs, 3)});
    model->librarySourceTracks.setTotalCount(48);
    LibrarySourceView view(*environment, scheduler);
    view.resize(1000, 700);
    view.show();
    ASSERT_EQ(view.albumOrder().size(), 3);
    view.playButton(LibrarySourceView::albumsIndex).click();
    // The manual scheduler runs nothing by itself, so each poll runs its due tasks while the wait
    // handles Qt events. The size must be exactly 19: a queue that grew past it would time out
    // here.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        scheduler.runDue();
        return engine->queue().size() == 19;
    }, 10000)) << engine->queue().size();
    EXPECT_EQ(engine->queue().first().title, u"A 1"_qs);
    // A fills positions 0 to 2, so B starts at 3 and ends at 7. That leaves 19 - 8 = 11 places for
    // C, whose 40 tracks are cut after the eleventh.
    EXPECT_EQ(engine->queue().at(3).title, u"B 1"_qs);
    EXPECT_EQ(engine->queue().last().title, u"C 11"_qs);
    EXPECT_EQ(read, (QStringList{u"A"_qs, u"B"_qs, u"C"_qs})) << "no album read past the nineteenth track";

    // A stored sort naming no key sorts as artist and album.
    settings.setString(u"albumBrowseSortKey"_qs, u"nonsense"_qs);
    // A in front tells the fallback apart from a descending title order, which would start with C.
    EXPECT_EQ(view.albumOrder().first().album, u"A"_qs);
}
