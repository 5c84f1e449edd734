// The Artists surface: the packing of round tiles, the search filter and its memo, and the live grid
// in the real window (typing into the toolbar's field, the sort menu, a click on a tile, the rows in
// view of a large library, the tile-size debounce, the empty and loading states).
#include "KavroApp/Artists/ArtistBrowseAvatar.h"
#include "KavroApp/Artists/ArtistGridCell.h"
#include "KavroApp/Artists/ArtistGridMetrics.h"
#include "KavroApp/Artists/ArtistGridSkeletonView.h"
#include "KavroApp/AlbumGrid/BrowseSurfaceFilter.h"
#include "KavroApp/Artists/ArtistGridSortMemo.h"
#include "KavroApp/Artists/ArtistDetailView.h"
#include "KavroApp/Artists/ArtistGridView.h"
#include "KavroApp/Browse/BrowseKeepAliveTileSizeSliderOverlay.h"
#include "KavroApp/Artists/RoundGridViewport.h"
#include "KavroApp/Browse/BrowseEmptyState.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseHeadlineTitleRow.h"
#include "KavroApp/Browse/BrowseSortMenu.h"
#include "KavroApp/Browse/BrowseToolbarHost.h"
#include "KavroApp/Browse/BrowseToolbarPrimaryActions.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/NowPlaying/SystemPlaybackIntegration.h"
#include "Playback/PlaybackEngineHarness.h"
#include "PointerEvents.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <QApplication>
#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QScrollBar>
#include <QSemaphore>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

using namespace kavro;

namespace artist_grid_tests {

// Each row can be worked by hand. The usable width is the width less 24 on either side, the
// columns are the whole tiles of the preferred size plus 16 that fit in the usable width plus 16,
// and the tile then widens to fill. For 1000 and 160: 952 usable, 968 / 176 gives 5 columns, and
// (952 - 4 * 16) / 5 = 177.6.
TEST(ArtistGridMetricsTest, PacksTheTable)
{
    struct Row {
        double width, preferred;
        qint64 columns;
        double tile, padding;
    };
    // The edges are in the later rows. Too narrow a width still gets one tile at the preferred
    // size, even if it overflows. A preference of 50 counts as 110, and 400 and 320 yield 3 and 6
    // columns where dividing by them as given would yield 2 and 5. At 20000 the columns stop at 32
    // and the tiles widen to 608. At 250000 the row itself stops at 99952, and the rest becomes
    // padding: (250000 - 99952) / 2 = 75024.
    const Row rows[] = {
        {1000, 160, 5, 177.6, 24},      {800, 160, 4, 176, 24},       {400, 160, 2, 168, 24},
        {300, 160, 1, 252, 24},         {208, 160, 1, 160, 24},       {100, 160, 1, 160, 24},
        {-5, 160, 1, 160, 24},          {0, 200, 1, 200, 24},         {1000, 50, 7, 122.286, 24},
        {1000, 400, 3, 306.667, 24},    {1200, 200, 5, 217.6, 24},    {2000, 320, 6, 312, 24},
        {20000, 110, 32, 608, 24},      {250000, 110, 32, 3108, 75024},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.width << " / " << row.preferred);
        const ArtistGridMetrics::Layout layout = ArtistGridMetrics::compute(row.width, row.preferred);
        EXPECT_EQ(layout.columnCount, row.columns);
        // The tile and padding are fractions, such as 306.667 in the table, so they are compared
        // within a tolerance; the column count and the two spacings must be exact.
        EXPECT_NEAR(layout.tileSize, row.tile, 0.001);
        EXPECT_NEAR(layout.horizontalPadding, row.padding, 0.001);
        EXPECT_EQ(layout.spacing, 16);
        EXPECT_EQ(layout.rowSpacing, 20);
    }
    // A width that is not a number packs as 0.
    EXPECT_EQ(ArtistGridMetrics::compute(std::nan(""), 160), ArtistGridMetrics::compute(0, 160));
}

// Sweeps widths in steps of 37, so that they fall on both sides of the points where a column is
// added, against preferences below, inside and above the range the packing honours.
TEST(ArtistGridMetricsTest, NeverBelowTheMinimumTileOrAboveThirtyTwoColumns)
{
    for (double width = 0; width <= 12000; width += 37)
        for (double preferred : {0.0, 110.0, 160.0, 233.0, 320.0, 900.0}) {
            const ArtistGridMetrics::Layout layout = ArtistGridMetrics::compute(width, preferred);
            // The small slack absorbs floating-point rounding when a division lands on 110 itself.
            ASSERT_GE(layout.tileSize, 110 - 1e-9) << width << " " << preferred;
            ASSERT_GE(layout.columnCount, 1);
            ASSERT_LE(layout.columnCount, 32);
            ASSERT_GE(layout.horizontalPadding, 24);
            // The columns fill the usable width whenever more than one fits.
            if (layout.columnCount > 1) {
                // The 48 is the 24 of padding on both sides. This equality holds for the widths
                // swept here, up to 12000; past the widest row the padding grows instead, as the
                // 250000 row of the table shows.
                ASSERT_NEAR(layout.rowWidth() + 48, width, 0.001) << width << " " << preferred;
            }
        }
}

// Builds the least a summary needs here. Without an id the artist has no browse id, and a click
// then opens it by name instead of by number. The track count doubles as the highest track id.
ArtistSummary artist(const QString& name, qint64 trackCount = 1, std::optional<qint64> id = std::nullopt)
{
    ArtistSummary summary;
    summary.artist = name;
    summary.trackCount = trackCount;
    summary.maxTrackId = trackCount;
    summary.browseArtistId = id;
    return summary;
}

QStringList names(const QList<ArtistSummary>& artists)
{
    QStringList out;
    for (const ArtistSummary& each : artists)
        out.append(each.artist);
    return out;
}

// Runs the filter as a plain function of list, query, database match and pending flag, without the
// memo. The kept names are compared as ordered lists, so a change of order fails as well as a
// wrong member.
TEST(ArtistGridFilterTest, KeepsNameHitsAndTheDatabaseMatch)
{
    const QList<ArtistSummary> artists{artist(u"Jazz Trio"_qs), artist(u"Prince 1999"_qs), artist(u"Ella"_qs),
                                       artist(u"Miles"_qs)};
    BrowseSurfaceQueryMatch match;
    match.artistNames = {u"ella"_qs, u"Miles"_qs}; // compared ignoring letter case
    // An absent match means the database has given no answer, which differs from an answer that
    // names nobody; the rows with both a word and a year depend on that difference.
    struct Case {
        QString query;
        std::optional<BrowseSurfaceQueryMatch> match;
        bool pending;
        QStringList kept;
    };
    // In "jazz 1999" with a match, Jazz Trio hits by name but is not among the matched artists, so
    // it drops out while Ella and Miles stay. With no match there is nothing to confirm against,
    // and the name hit on the word alone is enough.
    const Case cases[] = {
        {u"  "_qs, match, false, {u"Jazz Trio"_qs, u"Prince 1999"_qs, u"Ella"_qs, u"Miles"_qs}},
        {u"jazz"_qs, std::nullopt, false, {u"Jazz Trio"_qs}},
        // The database's artists join the name hits, in the model's order.
        {u"jazz"_qs, match, false, {u"Jazz Trio"_qs, u"Ella"_qs, u"Miles"_qs}},
        // A match answering an older text is not consulted.
        {u"jazz"_qs, match, true, {u"Jazz Trio"_qs}},
        // A year alone: names holding it as text, and the matched artists.
        {u"1999"_qs, std::nullopt, false, {u"Prince 1999"_qs}},
        {u"1999"_qs, match, false, {u"Prince 1999"_qs, u"Ella"_qs, u"Miles"_qs}},
        // A word and a year: a name hit stays only when the database matched it too.
        {u"jazz 1999"_qs, match, false, {u"Ella"_qs, u"Miles"_qs}},
        {u"jazz 1999"_qs, std::nullopt, false, {u"Jazz Trio"_qs}},
        {u"nobody"_qs, std::nullopt, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString() + (c.pending ? " pending" : ""));
        EXPECT_EQ(names(ArtistGridSortMemo::filtered(artists, c.query, c.match, c.pending)), c.kept);
    }
}

// Two routes to the same answer are held together: the filter over a whole list, and the field
// test with keys prepared in advance against the one that takes the raw name. If one changes its
// folding rules without the other, this fails.
TEST(ArtistGridFilterTest, NamesKeptAcrossKeystrokesMatchAsTheFieldTestDoes)
{
    const QList<ArtistSummary> artists{artist(u"AC/DC"_qs), artist(u"Björk"_qs), artist(u"Sigur Rós"_qs),
                                       artist(u"Jay-Z"_qs)};
    const std::pair<QString, QStringList> cases[] = {
        {u"acdc"_qs, {u"AC/DC"_qs}}, // the compact keys alike
        {u"BJÖRK"_qs, {u"Björk"_qs}},
        {u"rós"_qs, {u"Sigur Rós"_qs}},
        {u"z"_qs, {u"Jay-Z"_qs}}, // a word's start after a hyphen
        {u"jayz"_qs, {u"Jay-Z"_qs}},
        {u"ac dc"_qs, {u"AC/DC"_qs}},
    };
    for (const auto& [query, kept] : cases) {
        SCOPED_TRACE(query.toStdString());
        EXPECT_EQ(names(ArtistGridSortMemo::filtered(artists, query, std::nullopt, false)), kept);
        const BrowseSurfaceFilter::PreparedFieldText text = BrowseSurfaceFilter::prepareFieldText(query);
        // The two key lists run parallel to the artists, so index i must mean the same artist in
        // all three.
        const ArtistGridSortMemo::NameKeys keys = ArtistGridSortMemo::nameKeys(artists);
        // Every artist is checked against every query, misses included, so prepared keys that
        // matched too much would fail too.
        for (qsizetype i = 0; i < artists.size(); ++i)
            EXPECT_EQ(BrowseSurfaceFilter::fieldTextHit(keys.lower[i], keys.compact[i], text),
                      BrowseSurfaceFilter::fieldTextHit(artists[i].artist, query))
                << artists[i].artist.toStdString();
    }
}

// The counters tell the two costs apart: a computation for each change of input, and a sort for
// those changes that affect the order. The expected values depend on the exact sequence of calls,
// so a call added in the middle shifts the later counts.
TEST(ArtistGridFilterTest, TheMemoSortsOncePerChangeOfItsInputs)
{
    const QList<ArtistSummary> artists{artist(u"b"_qs, 3), artist(u"C"_qs, 1), artist(u"a"_qs, 2)};
    ArtistGridSortMemo memo;
    EXPECT_EQ(names(memo.result(artists, {}, std::nullopt, false, u"nameAscending"_qs)),
              (QStringList{u"a"_qs, u"b"_qs, u"C"_qs}));
    // The same inputs again: the count stays at 1 because the kept result is returned.
    memo.result(artists, {}, std::nullopt, false, u"nameAscending"_qs);
    EXPECT_EQ(memo.computeCount(), 1);
    EXPECT_EQ(names(memo.result(artists, {}, std::nullopt, false, u"trackCountDescending"_qs)),
              (QStringList{u"b"_qs, u"a"_qs, u"C"_qs}));
    // An unknown stored key orders by name.
    EXPECT_EQ(names(memo.result(artists, {}, std::nullopt, false, u"bogus"_qs)),
              (QStringList{u"a"_qs, u"b"_qs, u"C"_qs}));
    // The copy has the same length and names and differs in one track count. The memo has to
    // notice that, or C would stay last instead of moving to the front with 9.
    QList<ArtistSummary> changed = artists;
    changed[1].trackCount = 9;
    EXPECT_EQ(names(memo.result(changed, {}, std::nullopt, false, u"trackCountDescending"_qs)),
              (QStringList{u"C"_qs, u"b"_qs, u"a"_qs}));
    // The four are name order, track order, the unknown key and the changed list. The unknown key
    // counts even though it gives the same order as the first.
    EXPECT_EQ(memo.computeCount(), 4);
    EXPECT_EQ(memo.sortCount(), 4);
    // A keystroke filters the kept order: no new sort.
    EXPECT_EQ(names(memo.result(changed, u"c"_qs, std::nullopt, false, u"trackCountDescending"_qs)), QStringList{u"C"_qs});
    // The query did need a new result, but it was picked out of the order already sorted, so this
    // count stays where it was.
    EXPECT_EQ(memo.sortCount(), 4);
}

// Stands in for the sources the root view asks about its sidebar. It keeps a selection that can be
// set from either side and answers the rest with empty values, so no device or network library
// takes part.
class Sources final : public RootModelSources {
public:
    LibraryNavigation::Section selection = LibraryNavigation::Section::home;
    LibraryNavigation::Section sidebarSelection() const override { return selection; }
    QString browseStatusLine() const override { return {}; }
    LanHub lanHub() const override { return {}; }
    std::optional<QString> selectedDeviceLibraryDeviceId() const override { return std::nullopt; }
    void selectSection(LibraryNavigation::Section section) override { selection = section; }
};

// The number is padded to five digits so that name order equals index order, which the tests rely
// on when they expect Artist 04999 last. Ids start at 1, so the artist at index i has id i + 1,
// and track counts cycle from 1 to 7.
QList<ArtistSummary> manyArtists(int count)
{
    QList<ArtistSummary> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out.append(artist(QStringLiteral("Artist %1").arg(i, 5, 10, QLatin1Char('0')), 1 + i % 7, i + 1));
    return out;
}

// Puts the real root view in a real window over in-memory settings and an offline output. A test
// calls showArtists first; until then the window, root, cluster and grid pointers are null.
class ArtistGridLiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These are process-wide hooks pointing at members of this fixture, so TearDown has to
        // clear them before the members are destroyed. The registries are reset as well, because
        // pages kept by an earlier test would otherwise be found again.
        SettingsStore::setStandard(&settings);
        BrowseWindowLiveResizeGate::setSchedulerForTesting(&scheduler);
        BrowseWindowLiveResizeGate::resetForTesting();
        BrowseKeepAliveRegistry::resetForTesting();
        BrowseEphemeralParkRegistry::resetForTesting();
    }
    void TearDown() override
    {
        // The window goes first, while the model, engine, theme and environment its widgets use
        // are still alive. It owns the root view and everything below it, so the other widget
        // pointers dangle from here on. Deleting null is fine for a test that showed nothing.
        delete window;
        // Reset comes before the scheduler is taken away, so the gate still has the manual one
        // while it clears its state.
        BrowseWindowLiveResizeGate::resetForTesting();
        BrowseWindowLiveResizeGate::setSchedulerForTesting(nullptr);
        SettingsStore::setStandard(nullptr);
    }
    // Returns nothing because the fatal assertions inside need a void function. The detail width
    // is the room for the Artists page; the window adds 230 for the sidebar and one more pixel.
    void showArtists(const QList<ArtistSummary>& artists, int detailWidth = 900)
    {
        // The artists are in the model before the page exists, so its first layout already has
        // them.
        model.setArtists(artists);
        window = new QMainWindow;
        window->setWindowFlag(Qt::FramelessWindowHint);
        window->resize(231 + detailWidth, 700);
        root = new RootView(environment, system, sources, settings);
        window->setCentralWidget(root);
        root->setSizes({230, detailWidth});
        window->show();
        // The sidebar's source and the model are both moved to Artists, so the two agree on the
        // section shown.
        sources.selection = LibraryNavigation::Section::artists;
        model.selectSection(LibraryNavigation::Section::artists, true);
        // The toolbar content arrives through the event loop, so it has to be waited for; the cast
        // below would give null if asked at once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return environment.toolbar().currentContent() != nullptr; }, 5000));
        cluster = qobject_cast<BrowseToolbarPrimaryActions*>(environment.toolbar().currentContent());
        ASSERT_TRUE(cluster);
        grid = root->findChild<ArtistGridView*>();
        ASSERT_TRUE(grid);
        ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible() && cluster->isVisible(); }, 5000));
    }
    QStringList namesInView() const
    {
        QStringList out;
        // A cell can be listed yet hidden, for instance behind an empty state, so the visibility
        // check makes this the names a user would see, in the grid's order.
        for (ArtistGridCell* cell : grid->cellsInView())
            if (cell->isVisible())
                out.append(cell->artist().artist);
        return out;
    }

    // Declaration order matters: the settings, scheduler and output are built before the engine,
    // model and theme that take them, and the environment comes after those three. Destruction
    // runs the other way round.
    InMemorySettingsStore settings;
    ManualScheduler scheduler;
    OfflineOutput output;
    PlaybackEngine engine{output, scheduler, settings};
    LibraryModel model{scheduler};
    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
    BrowseEnvironment environment{model, engine, theme};
    SystemPlaybackIntegration system;
    Sources sources;
    QMainWindow* window = nullptr;
    RootView* root = nullptr;
    BrowseToolbarPrimaryActions* cluster = nullptr;
    ArtistGridView* grid = nullptr;
};

TEST_F(ArtistGridLiveTest, TheToolbarFiltersAndSortsTheTilesOnScreen)
{
    showArtists({artist(u"Nina Simone"_qs, 4), artist(u"Miles Davis"_qs, 9), artist(u"Ella Fitzgerald"_qs, 2),
                 artist(u"Mingus"_qs, 5)});
    // The grid and the window's toolbar host must refer to the same cluster, or typing in the
    // field would reach a different toolbar from the one on screen.
    EXPECT_EQ(&grid->toolbar(), cluster);
    EXPECT_EQ(grid->headline().subtitleLabel().text(), u"4 artists"_qs);
    EXPECT_EQ(namesInView(),
              (QStringList{u"Ella Fitzgerald"_qs, u"Miles Davis"_qs, u"Mingus"_qs, u"Nina Simone"_qs}));

    QLineEdit& field = cluster->wideSearchField().field();
    EXPECT_EQ(field.placeholderText(), u"Search in Artists"_qs);
    // No wait follows: each keystroke filters the grid within the key event itself.
    QTest::keyClicks(&field, u"mi"_qs);
    EXPECT_EQ(grid->searchQuery(), u"mi"_qs);
    EXPECT_EQ(namesInView(), (QStringList{u"Miles Davis"_qs, u"Mingus"_qs}));
    EXPECT_EQ(grid->headline().subtitleLabel().text(), u"2 artists"_qs);

    // "Tracks", descending: the sort menu writes the stored key and the tiles follow.
    BrowseToolbarSortMenuButton& sort = grid->sortButton();
    EXPECT_EQ(sort.toolTip(), u"Sort artists"_qs);
    // The menu is not popped up; emitting aboutToShow runs whatever it does on opening, so its
    // actions are current when they are read. Triggering returns void, which lets the lambda use
    // FAIL when no title matches.
    const auto pick = [&](const QString& title) {
        Q_EMIT sort.sortMenu().aboutToShow();
        for (QAction* action : sort.sortMenu().actions())
            if (action->text() == title)
                return action->trigger();
        FAIL() << title.toStdString();
    };
    // The order is chosen in two steps, the field and then the direction, and the stored key
    // checked next combines both.
    pick(u"Tracks"_qs);
    pick(u"Descending"_qs);
    EXPECT_EQ(settings.stringValue(u"artistBrowseSortKey"_qs), u"trackCountDescending"_qs);
    EXPECT_EQ(namesInView(), (QStringList{u"Miles Davis"_qs, u"Mingus"_qs}));
    // Two backspaces clear "mi". The full list then comes back by track count, 9, 5, 4 and 2,
    // which shows the sort also applied to the tiles the query had hidden.
    QTest::keyClick(&field, Qt::Key_Backspace);
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(namesInView(),
              (QStringList{u"Miles Davis"_qs, u"Mingus"_qs, u"Nina Simone"_qs, u"Ella Fitzgerald"_qs}));

    // No hit: "No matching artists", Play and Shuffle disabled.
    QTest::keyClicks(&field, u"zzz"_qs);
    EXPECT_EQ(grid->contentCase(), ArtistGridView::ContentCase::searchMiss);
    ASSERT_TRUE(grid->contentCaseWidget());
    EXPECT_TRUE(grid->contentCaseWidget()->isVisible());
    EXPECT_TRUE(namesInView().isEmpty());
    EXPECT_FALSE(grid->toolbarPlayButton().isEnabled());
    EXPECT_FALSE(grid->toolbarShuffleButton().isEnabled());
}

TEST_F(ArtistGridLiveTest, AClickOnATileOpensTheArtistAndARightClickDoesNot)
{
    // Every route asked for, as the navigation store records it.
    QList<LibraryNavigation::DrillRoute> opened;
    QObject::connect(&model.navigation, &MainSurfaceNavigationStore::drillChanged, &model, [&] {
        // Going back also changes the drill, but to none; skipping that keeps the list to pages
        // opened, so its size is 1 after the first click and 2 after the second.
        if (model.navigation.drill())
            opened.append(*model.navigation.drill());
    });
    showArtists({artist(u"Ella"_qs, 2, 42), artist(u"Miles"_qs, 3)});
    const QList<ArtistGridCell*> cells = grid->cellsInView();
    ASSERT_EQ(cells.size(), 2);
    ArtistGridCell* ella = cells[0];
    ASSERT_EQ(ella->artist().artist, u"Ella"_qs);
    // The picture is the artist's avatar at the tile's diameter, taking drops.
    ASSERT_TRUE(ella->browseAvatar());
    EXPECT_EQ(ella->browseAvatar()->inputs().browseArtistId, 42);
    EXPECT_NEAR(ella->browseAvatar()->inputs().size, grid->gridLayout().tileSize, 0.001);
    EXPECT_TRUE(ella->browseAvatar()->inputs().acceptsImageDrop);
    // The scrim shows over the circle only, not over the name.
    QWidget* top = ella->window();
    // Mouse events go to the top-level window at mapped coordinates, so Qt's own hit testing
    // decides which widget gets them. Sending them to the avatar directly would pass even if
    // something covered it.
    QTest::mouseMove(top->windowHandle(), ella->avatar().mapTo(top, ella->avatar().rect().center()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return ella->browseAvatar()->isHoverScrimVisible(); }, 5000));
    // Four pixels above the tile's bottom edge lies on the name, below the circle but still inside
    // the same cell.
    QTest::mouseMove(top->windowHandle(), ella->mapTo(top, QPoint(ella->width() / 2, ella->height() - 4)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ella->browseAvatar()->isHoverScrimVisible(); }, 5000));
    // A right click opens the artist's menu, never the page.
    QMenu* menu = test::rightClickMenu(&ella->avatar(), QPoint(30, 30));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(test::menuEntry(menu, u"Play Next"_qs));
    menu->close();
    // An open popup takes the mouse, so the left click below would go to the menu if it were sent
    // before the menu is gone.
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
    EXPECT_TRUE(opened.isEmpty());
    // A left click on the circle opens the artist's page over the grid; its back button returns.
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, ella->avatar().mapTo(top, ella->avatar().rect().center()));
    ASSERT_EQ(opened.size(), 1);
    // Ella carries id 42, so the route is by id; Miles has none, and his click further down gives
    // the route by name.
    EXPECT_EQ(opened.first(), LibraryNavigation::DrillRoute::browseArtist(42));
    ArtistDetailView* page = nullptr;
    // The page is looked up again on each turn of the wait because it is created by the click; the
    // assignment inside the condition leaves it in page for the checks that follow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return (page = root->findChild<ArtistDetailView*>()) && page->isVisible(); }, 5000));
    EXPECT_EQ(page->headlineLabel()->text(), u"Ella"_qs);
    EXPECT_TRUE(page->backButton()->text().endsWith(u"Artists"_qs));
    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    // Waits until the page is destroyed as well as the grid shown, since a page still being
    // removed could take the next click.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->isVisible() && !root->findChild<ArtistDetailView*>(); }, 5000));
    // The name under the circle opens it too.
    ArtistGridCell* miles = grid->cellsInView()[1];
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {},
                      miles->mapTo(top, QPoint(miles->width() / 2, miles->height() - 4)));
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.last(), LibraryNavigation::DrillRoute::artist(u"Miles"_qs));
}

TEST_F(ArtistGridLiveTest, ALibrarysNameKeysAreMadeOnAWorkerAndAQueryBeforeThemStillFilters)
{
    // The worker held: the first query comes before it has made the keys.
    QSemaphore started;
    QSemaphore release;
    // Occupies the pool's worker until released, so the key-making job queues behind it. This
    // depends on the pool having no other free thread. Waiting on started makes sure the blocker
    // is running before the grid asks for keys.
    ArtistGridSortMemo::nameKeysPool().start([&] {
        started.release();
        release.acquire();
    });
    started.acquire();
    // Frees the worker even when an assertion returns early, which would otherwise leave it
    // blocked for good. Declared after the semaphore, so it is destroyed before it. On the normal
    // path the release has already happened and this one adds an unused permit.
    struct Release {
        QSemaphore& semaphore;
        ~Release() { semaphore.release(); }
    } held{release};
    // Twice the size up to which keys are made in place, so the worker is used. The list must also
    // reach index 777 for the second query.
    showArtists(manyArtists(int(ArtistGridSortMemo::nameKeysMadeInPlace) * 2));
    const ArtistGridSortMemo& memo = grid->sortMemo();
    EXPECT_EQ(namesInView().first(), u"Artist 00000"_qs);
    EXPECT_TRUE(memo.nameKeysPending());
    EXPECT_EQ(memo.nameKeysMadeHereCount(), 0); // the list shows without them
    QLineEdit& field = cluster->wideSearchField().field();
    QTest::keyClicks(&field, u"artist 00042"_qs);
    EXPECT_EQ(namesInView(), QStringList{u"Artist 00042"_qs});
    // Twelve characters were typed but the keys were made on this thread once: the first keystroke
    // made them and the later ones reused them.
    EXPECT_EQ(memo.nameKeysMadeHereCount(), 1);
    release.release();

    // A new sort: its keys come from the worker, and the next query filters with them.
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_TRUE(grid->searchQuery().isEmpty());
    // Writing the setting directly has the same effect as the sort menu: the grid sees the new key
    // and sorts again. Waiting until nothing is pending ensures the next query finds the worker's
    // keys ready.
    settings.setString(u"artistBrowseSortKey"_qs, u"trackCountDescending"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !memo.nameKeysPending(); }, 5000));
    QTest::keyClicks(&field, u"artist 00777"_qs);
    EXPECT_EQ(namesInView(), QStringList{u"Artist 00777"_qs});
    EXPECT_EQ(grid->headline().subtitleLabel().text(), u"1 artist"_qs);
    // Still 1 after the second query, so that query did not make keys of its own.
    EXPECT_EQ(memo.nameKeysMadeHereCount(), 1);
}

TEST_F(ArtistGridLiveTest, OnlyTheRowsInViewHoldCells)
{
    showArtists(manyArtists(5000));
    const qsizetype inView = grid->cellsInView().size();
    const qint64 columns = grid->gridLayout().columnCount;
    EXPECT_GT(inView, 0);
    // A viewport can cut a row at both the top and the bottom, hence one row beyond the rounded-up
    // count. With rows of 250, a height of 600 is 2.4 rows, which can touch up to 4.
    EXPECT_LE(inView, columns * (std::ceil(grid->viewport()->height() / grid->rowHeight()) + 1));
    EXPECT_EQ(grid->headline().subtitleLabel().text(), u"5000 artists"_qs);
    QScrollBar* bar = grid->verticalScrollBar();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    // The scrolled position may cut the rows differently, so one more row of cells is allowed, but
    // not a number that grows with the distance scrolled.
    EXPECT_LE(grid->cellsInView().size(), inView + columns);
    const QStringList names = namesInView();
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.last(), u"Artist 04999"_qs);
    // The last row ends above the document's end by the room the tile-size slider takes there.
    const qint64 lastRow = grid->rowCount() - 1;
    // The room is measured from the bottom of the last row to the end of the document. Without it
    // the slider would lie over the last artists when scrolled right down.
    EXPECT_NEAR(grid->documentHeight() - (grid->rowTop(lastRow) + grid->rowHeight()),
                BrowseKeepAliveTileSizeSliderOverlay::reservedHeight(false, u"bar"_qs, grid->width()), 0.5);
}

TEST_F(ArtistGridLiveTest, TilesReusedAfterAScrollShowAndOpenTheirNewArtist)
{
    QList<LibraryNavigation::DrillRoute> opened;
    QObject::connect(&model.navigation, &MainSurfaceNavigationStore::drillChanged, &model, [&] {
        if (model.navigation.drill())
            opened.append(*model.navigation.drill());
    });
    showArtists(manyArtists(500));
    const QList<ArtistGridCell*> first = grid->cellsInView();
    ASSERT_FALSE(first.isEmpty());
    QScrollBar* bar = grid->verticalScrollBar();
    // Two jumps, to the middle and then to the end, rebind the cells more than once, so data left
    // from either earlier position would show up in the checks below.
    bar->setValue(bar->maximum() / 2);
    QApplication::processEvents();
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    // The tiles now on screen are the earlier ones rebound: name, picture and tap all follow.
    const QList<ArtistGridCell*> last = grid->cellsInView();
    ASSERT_FALSE(last.isEmpty());
    // At least one cell must be the same object as before the scroll; otherwise the test would be
    // looking at fresh tiles and prove nothing about reuse.
    EXPECT_TRUE(std::any_of(last.cbegin(), last.cend(), [&](ArtistGridCell* cell) { return first.contains(cell); }));
    const QStringList names = namesInView();
    EXPECT_EQ(names.last(), u"Artist 00499"_qs);
    for (ArtistGridCell* cell : last) {
        EXPECT_EQ(cell->text(), cell->artist().artist);
        ASSERT_TRUE(cell->browseAvatar());
        EXPECT_EQ(cell->browseAvatar()->inputs().artistName, cell->artist().artist);
        EXPECT_EQ(cell->browseAvatar()->inputs().browseArtistId, cell->artist().browseArtistId);
        // Just the start is compared, which holds even if the shown name is shortened to fit. All
        // 500 names begin this way, from 00000 to 00499.
        EXPECT_TRUE(cell->displayedName().startsWith(u"Artist 00"_qs));
    }
    ArtistGridCell* tail = last.last();
    ASSERT_TRUE(tail->artist().browseArtistId);
    QWidget* top = tail->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, tail->avatar().mapTo(top, tail->avatar().rect().center()));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), LibraryNavigation::DrillRoute::browseArtist(*tail->artist().browseArtistId));
}

// From the keyboard alone: Tab reaches the grid, which stands on the first tile in view (read by a
// screen reader as that tile, focused), the arrows, Home and End move it (scrolling it into view),
// and Return opens it as a click does.
TEST_F(ArtistGridLiveTest, TabReachesTheTilesTheArrowsMoveAndReturnOpens)
{
    QList<LibraryNavigation::DrillRoute> opened;
    QObject::connect(&model.navigation, &MainSurfaceNavigationStore::drillChanged, &model, [&] {
        if (model.navigation.drill())
            opened.append(*model.navigation.drill());
    });
    showArtists(manyArtists(500));
    // Key focus needs an active window; without it Tab would not move the focus and the accessible
    // state would not read as focused.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Collects every tile that reports itself focused, not just the first, so two tiles claiming
    // focus at once would fail the comparisons. The widget with Qt's focus is the grid; the tiles
    // report theirs through accessibility alone.
    const auto focusedTiles = [&] {
        QStringList out;
        for (ArtistGridCell* cell : grid->cellsInView())
            if (QAccessibleInterface* read = QAccessible::queryAccessibleInterface(cell); read && read->state().focused) {
                EXPECT_EQ(read->role(), QAccessible::Button);
                EXPECT_EQ(read->text(QAccessible::Name), cell->artist().artist);
                out.append(cell->artist().artist);
            }
        return out;
    };
    EXPECT_TRUE(focusedTiles().isEmpty());
    // The number of stops before the grid is not fixed, so Tab is pressed until it arrives, with a
    // limit of 60 to end the loop if it never does.
    for (int i = 0; i < 60 && !grid->hasFocus(); ++i) {
        QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(from, Qt::Key_Tab);
    }
    ASSERT_TRUE(grid->hasFocus()) << "Tab never reached the artists' grid";
    EXPECT_EQ(focusedTiles(), QStringList{u"Artist 00000"_qs});
    const qint64 columns = grid->gridLayout().columnCount;
    // With a single column Down would move as Right does, and the step by a whole row could not be
    // told apart.
    ASSERT_GT(columns, 1);
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(grid, key);
        QApplication::processEvents();
        return focusedTiles();
    };
    EXPECT_EQ(press(Qt::Key_Right), QStringList{u"Artist 00001"_qs});
    // Down keeps the column: from index 1 it lands on 1 plus the columns, so Artist 00006 when
    // there are 5.
    EXPECT_EQ(press(Qt::Key_Down), QStringList{QStringLiteral("Artist %1").arg(1 + columns, 5, 10, QLatin1Char('0'))});
    EXPECT_EQ(press(Qt::Key_End), QStringList{u"Artist 00499"_qs}) << "scrolled to the last row";
    EXPECT_GT(grid->verticalScrollBar()->value(), 0);
    EXPECT_EQ(press(Qt::Key_Home), QStringList{u"Artist 00000"_qs});
    EXPECT_EQ(press(Qt::Key_Left), QStringList{u"Artist 00000"_qs}) << "held at the first tile";
    // Moves off the first tile before Return, so the page opened must follow the arrows. Index 1
    // has id 2, the route expected below.
    EXPECT_EQ(press(Qt::Key_Right), QStringList{u"Artist 00001"_qs});
    EXPECT_TRUE(opened.isEmpty());
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first(), LibraryNavigation::DrillRoute::browseArtist(2));
}

TEST_F(ArtistGridLiveTest, FiveTileSizeChangesWithin48msRepackOnce)
{
    showArtists(manyArtists(30));
    // Taken after the grid is up, so the passes made while it was first laid out do not count.
    const qint64 before = grid->repackCount();
    // The settings move faster than the debounce (the grid runs on the application's clock).
    for (double size : {200.0, 230.0, 260.0, 290.0, 250.0})
        settings.setDouble(u"artistGridPreferredTileSize"_qs, size);
    // Read before the event loop runs again: changing the setting must not repack on the spot.
    EXPECT_EQ(grid->repackCount(), before);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->layoutTileSize() == 250; }, 5000));
    QTest::qWait(100); // no late pass for an earlier size
    EXPECT_EQ(grid->repackCount(), before + 1);
    EXPECT_EQ(grid->layoutTileSize(), 250);
    EXPECT_EQ(grid->gridLayout(), ArtistGridMetrics::compute(grid->packingWidth(), 250));
    ASSERT_FALSE(grid->cellsInView().isEmpty());
    // The diameter follows the packed tile, not the preference. A packing width of 900, for
    // example, turns 250 into 3 columns of (852 - 32) / 3 = 273.33.
    EXPECT_NEAR(grid->cellsInView().first()->avatarDiameter(), grid->gridLayout().tileSize, 0.001);
}

TEST_F(ArtistGridLiveTest, EmptyLibraryAndLoadingStates)
{
    showArtists({});
    QLineEdit& field = cluster->wideSearchField().field();
    QTest::keyClicks(&field, u"x"_qs);
    // An empty library says so whatever is typed.
    EXPECT_EQ(grid->contentCase(), ArtistGridView::ContentCase::libraryEmpty);
    auto* empty = qobject_cast<BrowseEmptyStateView*>(grid->contentCaseWidget());
    ASSERT_TRUE(empty);
    QStringList texts;
    for (QLabel* label : empty->findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(u"No artists"_qs));
    EXPECT_TRUE(texts.contains(u"Built from artist tags in your music files."_qs));

    // The library now has artists and "x" stays in the field, so the forced loading state has to
    // win over a search with no hits.
    model.setArtists(manyArtists(3));
    environment.setForceBrowseSkeletons(true);
    EXPECT_EQ(grid->contentCase(), ArtistGridView::ContentCase::skeleton);
    auto* skeleton = qobject_cast<ArtistGridSkeletonView*>(grid->contentCaseWidget());
    ASSERT_TRUE(skeleton);
    EXPECT_EQ(skeleton->accessibleName(), u"Loading artists"_qs);
    // The placeholders use the grid's own packing, so their tiles stand where the real ones will.
    EXPECT_EQ(skeleton->gridLayout(), grid->gridLayout());
    environment.setForceBrowseSkeletons(false);
    EXPECT_EQ(grid->contentCase(), ArtistGridView::ContentCase::searchMiss); // "x" is still typed
}

TEST_F(ArtistGridLiveTest, AwaitedSearchKeepsTheEarlierResults)
{
    showArtists({artist(u"Ella"_qs), artist(u"Miles"_qs)});
    // The database has answered "el"; "elx" is typed and its answer not in yet.
    model.setBrowseSurfaceQueryMatchedText(u"el"_qs);
    grid->setSearchQuery(u"el"_qs);
    EXPECT_EQ(namesInView(), QStringList{u"Ella"_qs});
    grid->setSearchQuery(u"elx"_qs);
    EXPECT_TRUE(grid->isAwaitingSurfaceMatch());
    // No name contains "elx", so filtering now would give nothing. While the answer is awaited the
    // result for "el" stays, and the miss is not announced early.
    EXPECT_EQ(namesInView(), QStringList{u"Ella"_qs});
    // The answer arrives: nothing matches.
    model.setBrowseSurfaceQueryMatch(BrowseSurfaceQueryMatch{});
    model.setBrowseSurfaceQueryMatchedText(u"elx"_qs);
    EXPECT_EQ(grid->contentCase(), ArtistGridView::ContentCase::searchMiss);
}

TEST_F(ArtistGridLiveTest, NarrowingTheWindowRepacksToTheNewWidth)
{
    showArtists(manyArtists(30), 1049);
    // The application's scroll bars lay over the content; the test style's would take a strip.
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    RoundGridViewport& policy = grid->widthPolicy();
    // True once the settled width has caught up with the viewport, within 2 pixels, and the layout
    // is exactly what that settled width packs to. The packing is computed from the settled width,
    // so using the live one could differ by a fraction.
    const auto packedToItsWidth = [&] {
        const double settled = policy.settledViewportWidth;
        return std::abs(settled - grid->viewport()->width()) <= 2
            && grid->gridLayout() == ArtistGridMetrics::compute(settled, grid->layoutTileSize());
    };
    ASSERT_TRUE(QTest::qWaitFor(packedToItsWidth, 5000));
    const qint64 wide = grid->gridLayout().columnCount;
    window->resize(231 + 769, 700);
    // The check against 800 is needed because the old packing already satisfies the other
    // condition before the resize arrives. At a preferred size of 160, for instance, a width of
    // 1049 packs 5 columns and 769 packs 4.
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->viewport()->width() < 800 && packedToItsWidth(); }, 5000));
    EXPECT_LT(grid->gridLayout().columnCount, wide);
}

} // namespace artist_grid_tests
