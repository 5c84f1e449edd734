// The Albums surface's toolbar items in the real window's strip: the search field bound to the grid,
// Play and Shuffle enabled by the albums shown, and the sort menu whose year keys section the grid.
// Also the grid's floating parts in that window: the year bar and an open album's panel.
#include "KavroApp/AlbumGrid/AlbumGridBrowseToolbarItems.h"
#include "KavroApp/AlbumGrid/AlbumGridInlineExpansionPanel.h"
#include "KavroApp/AlbumGrid/AlbumGridSkeletonView.h"
#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/AlbumGrid/AlbumGridYearIndexBar.h"
#include "KavroApp/AlbumGrid/AlbumGridYearSectionsHost.h"
#include "KavroApp/Artwork/BrowseGridScrollGate.h"
#include "KavroApp/Browse/BrowseEmptyState.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseSortMenu.h"
#include "KavroApp/Browse/BrowseToolbarHost.h"
#include "KavroApp/Browse/BrowseToolbarIconButton.h"
#include "KavroApp/Browse/BrowseToolbarPrimaryActions.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/FlowWidget/PlaybackFlowWidgetController.h"
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Model/FeatureSpotlightPreferences.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/RunningAppTest.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Sidebar/SidebarPanel.h"
#include "KavroApp/Tags/GenreDetailView.h"
#include "KavroApp/Theme/ThemeApplication.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroTheme/ThemePreferences.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/NowPlaying/SystemPlaybackIntegration.h"
#include "Playback/PlaybackEngineHarness.h"
#include "Support/SqliteShell.h"

#include <gtest/gtest.h>
#include <functional>
#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

using namespace kavro;

namespace album_grid_toolbar_tests {

class Sources final : public RootModelSources {
public:
    LibraryNavigation::Section selection = LibraryNavigation::Section::home;
    LibraryNavigation::Section sidebarSelection() const override { return selection; }
    QString browseStatusLine() const override { return {}; }
    LanHub lanHub() const override { return {}; }
    std::optional<QString> selectedDeviceLibraryDeviceId() const override { return std::nullopt; }
    void selectSection(LibraryNavigation::Section section) override { selection = section; }
};

QList<AlbumSummary> albumsOverYears(int count = 9, int years = 3)
{
    QList<AlbumSummary> out;
    for (int i = 0; i < count; ++i) {
        AlbumSummary album;
        album.artist = QStringLiteral("Artist %1").arg(i);
        album.album = QStringLiteral("Album %1").arg(i);
        album.albumKey = ArtworkKey::storageKey(album.artist, album.album);
        album.year = 1990 + i % years;
        album.trackCount = 4;
        out.append(album);
    }
    return out;
}

class AlbumGridToolbarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsStore::setStandard(&settings);
        BrowseWindowLiveResizeGate::setSchedulerForTesting(&scheduler);
        BrowseWindowLiveResizeGate::resetForTesting();
        BrowseKeepAliveRegistry::resetForTesting();
        BrowseEphemeralParkRegistry::resetForTesting();
    }
    void TearDown() override
    {
        delete window;
        BrowseWindowLiveResizeGate::resetForTesting();
        BrowseWindowLiveResizeGate::setSchedulerForTesting(nullptr);
        SettingsStore::setStandard(nullptr);
    }
    void showAlbums(int detailWidth, const QList<AlbumSummary>& albums = albumsOverYears())
    {
        model.setAlbums(albums);
        window = new QMainWindow;
        window->setWindowFlag(Qt::FramelessWindowHint);
        window->resize(231 + detailWidth, 700);
        root = new RootView(environment, system, sources, settings);
        window->setCentralWidget(root);
        root->setSizes({230, detailWidth});
        window->show();
        sources.selection = LibraryNavigation::Section::albums;
        model.selectSection(LibraryNavigation::Section::albums, true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return environment.toolbar().currentContent() != nullptr; }, 5000));
        cluster = qobject_cast<BrowseToolbarPrimaryActions*>(environment.toolbar().currentContent());
        ASSERT_TRUE(cluster);
        grid = root->findChild<AlbumGridView*>();
        ASSERT_TRUE(grid);
        items = grid->findChild<AlbumGridBrowseToolbarItems*>();
        ASSERT_TRUE(items);
        ASSERT_TRUE(QTest::qWaitFor([&] { return cluster->isVisible() && root->toolbarStrip()->isVisible(); }, 5000));
    }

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
    AlbumGridView* grid = nullptr;
    AlbumGridBrowseToolbarItems* items = nullptr;
};

TEST_F(AlbumGridToolbarTest, TheStripSearchesPlaysAndSortsTheGrid)
{
    showAlbums(900);
    EXPECT_EQ(&items->cluster(), cluster);
    QLineEdit& field = cluster->wideSearchField().field();
    EXPECT_EQ(field.placeholderText(), u"Search in Albums"_qs);
    EXPECT_TRUE(items->playButton().isVisible());
    EXPECT_TRUE(items->playButton().isEnabled());
    EXPECT_TRUE(items->shuffleButton().isEnabled());
    EXPECT_EQ(items->playButton().toolTip(), AlbumGridBrowseToolbarItems::playHelp);
    EXPECT_EQ(items->shuffleButton().toolTip(), AlbumGridBrowseToolbarItems::shuffleHelp);

    QTest::keyClicks(&field, u"Album 4"_qs);
    EXPECT_EQ(grid->state().searchQuery(), u"Album 4"_qs);
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_Backspace);
    EXPECT_EQ(grid->state().searchQuery(), QString());

    // The sort menu's "Year" sections the grid, and the year bar comes with it.
    BrowseToolbarSortMenuButton& sort = items->sortButton();
    EXPECT_EQ(sort.toolTip(), u"Sort albums"_qs);
    Q_EMIT sort.sortMenu().aboutToShow();
    QAction* year = nullptr;
    for (QAction* action : sort.sortMenu().actions())
        if (action->text() == u"Year")
            year = action;
    ASSERT_TRUE(year);
    year->trigger();
    QApplication::processEvents();
    EXPECT_EQ(settings.stringValue(u"albumBrowseSortKey"_qs), u"yearAscending"_qs);
    ASSERT_TRUE(grid->rowGeometry().years);
    EXPECT_EQ(grid->rowGeometry().years->sections.size(), 3);
    EXPECT_TRUE(grid->yearSections().indexBar()->isVisible());

    // Nothing shown: the buttons stay, disabled.
    model.setAlbums({});
    QApplication::processEvents();
    EXPECT_TRUE(items->playButton().isVisible());
    EXPECT_FALSE(items->playButton().isEnabled());
    EXPECT_FALSE(items->shuffleButton().isEnabled());
}

// The year bar floats centred over the grid. The focused year's label is the largest, so the bar's
// width changes as the focus moves with the scroll: it is centred again each time.
TEST_F(AlbumGridToolbarTest, TheYearBarStaysCentredAsTheScrollMovesTheFocus)
{
    settings.setString(u"albumBrowseSortKey"_qs, u"yearDescending"_qs);
    showAlbums(900, albumsOverYears(120, 10));
    AlbumGridYearIndexBar* bar = grid->yearSections().indexBar();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        scheduler.advance(0.1);
        return bar->isVisible();
    }, 5000));
    const AlbumGridRowGeometry& g = grid->rowGeometry();
    ASSERT_TRUE(g.years);
    QSet<int> widths;
    for (const qint64 row : g.years->headerRowIds) {
        grid->verticalScrollBar()->setValue(qRound(g.rowTop(row)));
        QApplication::processEvents();
        SCOPED_TRACE(bar->focusedId().toStdString());
        widths.insert(bar->width());
        EXPECT_EQ(bar->x(), (grid->viewport()->width() - bar->width()) / 2);
    }
    EXPECT_GT(widths.size(), 1); // the focus did change the bar's width
}

// A light/dark switch, as the app makes it (each window takes the new palette and font), with an
// album's panel open under its row: the panel, the tiles and the scroll stay where they were, as
// where the grid puts them when the panel is opened afresh in the new scheme.
TEST_F(AlbumGridToolbarTest, AnOpenPanelKeepsItsPlaceThroughALightDarkSwitch)
{
    showAlbums(1300, albumsOverYears(60, 10));
    const auto applyTheme = [this] {
        ThemeApplication::applyToApplication(theme.tokens(), theme.colorScheme());
        ThemeApplication::apply(window, theme.tokens(), theme.colorScheme());
    };
    applyTheme();
    QObject::connect(&theme, &ThemeController::tokensChanged, window, applyTheme);
    const AlbumSummary album = grid->state().gridAlbums()[9];
    // Until the scroll rests (real time): a follow-up scroll of the panel the grid put off while
    // a scroll moved lands then, and a panel opened before that counts as opened mid-scroll.
    const auto settle = [&] {
        for (int step = 0; step < 20; ++step) {
            scheduler.advance(0.1);
            QApplication::processEvents();
        }
        EXPECT_TRUE(QTest::qWaitFor([] { return !BrowseGridScrollGate::isActive(); }, 5000));
    };
    const auto open = [&] {
        model.collapseAlbumsExpansion(false);
        model.lastExpandAlbumInvocationAt.reset();
        model.expandAlbum({album.artist, album.album});
        settle();
        grid->verticalScrollBar()->setValue(120);
        settle();
    };
    struct Placed {
        QRect panel;
        int scroll;
        double rowTop;
    };
    const auto placed = [&] {
        return Placed{grid->expansionPanel().geometry(), grid->verticalScrollBar()->value(),
                      grid->rowGeometry().rowTop(1)};
    };
    open();
    ASSERT_TRUE(grid->expansionPanel().isVisible());
    const Placed light = placed();
    settings.setString(AppearanceModes::storageKey, u"dark"_qs);
    settle();
    ASSERT_EQ(theme.colorScheme(), ColorScheme::Dark);
    const Placed switched = placed();
    open();
    ASSERT_TRUE(grid->expansionPanel().isVisible());
    const Placed fresh = placed();
    for (const auto& [name, other] : {std::pair{"switched", switched}, std::pair{"fresh", fresh}}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(other.panel, light.panel);
        EXPECT_EQ(other.scroll, light.scroll);
        EXPECT_DOUBLE_EQ(other.rowTop, light.rowTop);
    }
}

// The window narrowed into the compact width and widened out of it again: once the grid has settled
// at each width, the strip shows the magnifying glass, then the full search field. With tiles, and
// with the skeleton or the empty state over the grid's hidden viewport: those follow the window too,
// and what they show fills the grid.
enum class GridShows { tiles, skeleton, nothing };

class AlbumGridToolbarWidthTest : public AlbumGridToolbarTest, public ::testing::WithParamInterface<GridShows> {};

TEST_P(AlbumGridToolbarWidthTest, TheSearchFieldFollowsTheWidthWhateverTheGridShows)
{
    showAlbums(1050);
    if (GetParam() == GridShows::nothing)
        model.setAlbums({});
    grid->setForceBrowseSkeletons(GetParam() == GridShows::skeleton);
    QApplication::processEvents();
    ASSERT_EQ(grid->viewport()->isHidden(), GetParam() != GridShows::tiles);
    const auto settleAt = [&](int detailWidth) {
        window->resize(231 + detailWidth, 700);
        root->setSizes({230, detailWidth});
        ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(grid->width() - detailWidth) <= 2; }, 5000));
        // Five seconds in steps: each step's work may set the next (a hold, then a measure after it).
        for (int step = 0; step < 50; ++step) {
            scheduler.advance(0.1);
            QApplication::processEvents();
        }
        QWidget* shown = grid->findChild<AlbumGridSkeletonView*>(QString(), Qt::FindDirectChildrenOnly);
        if (!shown)
            shown = grid->findChild<BrowseEmptyStateView*>(QString(), Qt::FindDirectChildrenOnly);
        if (shown)
            EXPECT_EQ(shown->geometry(), grid->rect()) << shown->metaObject()->className();
    };
    // The width settles through the grid's real timers and the scheduler's steps alike: both run
    // while waiting, whichever of them a slower or a faster machine leaves for last.
    const auto settled = [&](const std::function<bool()>& shown) {
        return QTest::qWaitFor([&] {
            scheduler.advance(0.1);
            return shown();
        }, 5000);
    };
    settleAt(600);
    EXPECT_TRUE(settled([&] { return cluster->compactSearchButton().isVisible(); }))
        << "the grid is " << grid->width() << " wide";
    EXPECT_FALSE(cluster->wideSearchField().isVisible());
    settleAt(1050);
    EXPECT_TRUE(settled([&] { return cluster->wideSearchField().isVisible(); }))
        << "the grid is " << grid->width() << " wide";
    EXPECT_FALSE(cluster->compactSearchButton().isVisible());
}

INSTANTIATE_TEST_SUITE_P(Shows, AlbumGridToolbarWidthTest, ::testing::Values(GridShows::tiles, GridShows::skeleton, GridShows::nothing),
                         [](const auto& info) {
                             switch (info.param) {
                             case GridShows::tiles: return std::string("Tiles");
                             case GridShows::skeleton: return std::string("Skeleton");
                             case GridShows::nothing: return std::string("EmptyLibrary");
                             }
                             return std::string();
                         });

TEST(AlbumGridToolbarRulesTest, PromptAndPlaybackChoice)
{
    AlbumGridStateOptions main;
    EXPECT_EQ(AlbumGridBrowseToolbarItems::searchPrompt(main), u"Search in Albums"_qs);
    AlbumGridStateOptions drill;
    drill.closesDrillOnEscape = true;
    drill.navigationTitle = u"Jazz"_qs;
    EXPECT_EQ(AlbumGridBrowseToolbarItems::searchPrompt(drill), u"Search in Jazz"_qs);
    EXPECT_TRUE(AlbumGridBrowseToolbarItems::showsPlaybackControls(std::nullopt, false, false));
    EXPECT_FALSE(AlbumGridBrowseToolbarItems::showsPlaybackControls(std::nullopt, false, true));
    EXPECT_TRUE(AlbumGridBrowseToolbarItems::showsPlaybackControls(std::nullopt, true, true));
    EXPECT_FALSE(AlbumGridBrowseToolbarItems::showsPlaybackControls(false, true, false));
}


// In the application's own window: the strip's search prompt names the page on show. A genre page
// names its genre; back on Albums, straight from the sidebar or through the page's back button and
// then the sidebar, no turn shows the genre's prompt once its page is closed.
class AlbumGridToolbarInTheWindowTest : public test::RunningAppTest {
protected:
    void SetUp() override
    {
        // What an earlier window in this process built ahead of time is not this one's.
        BrowseKeepAliveRegistry::resetForTesting();
        BrowseEphemeralParkRegistry::resetForTesting();
        // No one-time spotlight takes the keys from the strip or the grid.
        settings.setStringList(FeatureSpotlightPreferences::seenIDsKey.toString(),
                               {FeatureSpotlightPreferences::toText(FeatureSpotlightID::trackAnalysis),
                                FeatureSpotlightPreferences::toText(FeatureSpotlightID::playbackFlowWidget)});
        RunningAppTest::SetUp();
    }
    RootView* root() const { return window->findChild<RootView*>(); }
    // The prompt of the search field the strip shows; empty with none on show.
    QString shownPrompt() const
    {
        QWidget* strip = root()->toolbarStrip();
        if (!strip || !strip->isVisible())
            return {};
        for (QLineEdit* field : strip->findChildren<QLineEdit*>())
            if (field->isVisible())
                return field->placeholderText();
        return {};
    }
    void clickSidebar(const QString& title)
    {
        QWidget* row = root()->sidebar()->row(title);
        ASSERT_TRUE(row) << qPrintable(title);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
    }
    bool settle(const std::function<bool()>& done)
    {
        return QTest::qWaitFor([&] {
            scheduler.runDue();
            return done();
        }, 5000);
    }
    AlbumGridView* albumsGrid() const
    {
        for (AlbumGridView* grid : root()->findChildren<AlbumGridView*>())
            if (grid->isVisible() && grid->parentWidget() && grid->parentWidget()->inherits("kavro::BrowseSectionStack"))
                return grid;
        return nullptr;
    }
    QLineEdit* shownField() const
    {
        QWidget* strip = root()->toolbarStrip();
        if (strip && strip->isVisible())
            for (QLineEdit* field : strip->findChildren<QLineEdit*>())
                if (field->isVisible())
                    return field;
        return nullptr;
    }
    // The titles of the Albums grid's tiles, sorted, joined by ", ".
    QString tiles() const
    {
        QStringList names;
        if (AlbumGridView* grid = albumsGrid())
            for (const AlbumSummary& album : grid->state().gridAlbums())
                names.append(album.album);
        names.sort();
        return names.join(u", "_qs);
    }
    // What sqlite3 answers over the window's own library file.
    QString sqlite3(const QString& sql) const
    {
        QProcess process;
        test::startSqliteShell(process, {u"-batch"_qs, KavroAppStorage::applicationSupportDirectory(false) + u"/library.sqlite"_qs, sql});
        EXPECT_TRUE(process.waitForFinished(10000));
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
};

TEST_F(AlbumGridToolbarInTheWindowTest, ThePromptNamesThePageOnShowAfterAGenrePage)
{
    LibraryModel& model = app->library();
    model.setAlbums(albumsOverYears());
    window->resize(1280, 800); // wide enough for the field itself, not the compact search button
    // The Albums section's own grid, not a genre page's or the Favourites one.
    const auto albumsGrid = [&]() -> AlbumGridView* {
        for (AlbumGridView* grid : root()->findChildren<AlbumGridView*>())
            if (grid->parentWidget() && grid->parentWidget()->inherits("kavro::BrowseSectionStack"))
                return grid;
        return nullptr;
    };
    const auto albumsGridShows = [&] { return albumsGrid() && albumsGrid()->isVisible(); };
    // As at start-up, the Albums grid is built ahead of any genre page (kept alive behind the others).
    clickSidebar(u"Genres"_qs);
    ASSERT_TRUE(settle([&] { return albumsGrid() != nullptr; }));
    for (const bool throughBackButton : {false, true}) {
        SCOPED_TRACE(throughBackButton ? "back button, then the sidebar" : "the sidebar");
        clickSidebar(u"Genres"_qs);
        ASSERT_TRUE(settle([&] { return shownPrompt() == u"Search in Genres"_qs; })) << qPrintable(shownPrompt());
        model.drillToGenre(u"Electronic"_qs); // as a pick in the genre list does
        ASSERT_TRUE(settle([&] { return shownPrompt() == u"Search in Electronic"_qs; })) << qPrintable(shownPrompt());
        if (throughBackButton) {
            auto* page = root()->findChild<GenreDetailView*>();
            ASSERT_TRUE(page);
            QTest::mouseClick(page->backButton(), Qt::LeftButton);
            ASSERT_TRUE(settle([&] { return shownPrompt() == u"Search in Genres"_qs; })) << qPrintable(shownPrompt());
        }
        clickSidebar(u"Albums"_qs);
        // Every turn from the one the drill closes in, up to the Albums grid on show and a few after:
        // the prompt is the one of the section on show (Genres until the switch commits), never the
        // genre's of the page taken away.
        QStringList wrong;
        int turnsWithGrid = 0;
        ASSERT_TRUE(settle([&] {
            if (!model.navigation.drill()) {
                const bool albums = model.contentSection() == LibraryNavigation::Section::albums;
                const QString prompt = shownPrompt();
                if (!prompt.isEmpty() && prompt != (albums ? u"Search in Albums"_qs : u"Search in Genres"_qs))
                    wrong.append(prompt + (albums ? u" over Albums"_qs : u" over Genres"_qs));
                if (albums && albumsGridShows())
                    ++turnsWithGrid;
            }
            return turnsWithGrid > 5;
        }));
        wrong.removeDuplicates();
        EXPECT_EQ(wrong, QStringList{});
        EXPECT_EQ(shownPrompt(), u"Search in Albums"_qs);
    }
}

} // namespace album_grid_toolbar_tests

namespace album_grid_toolbar_tests {

// The window resized while the user types in the strip's search, narrowed into the folded field or
// widened out of it: one text in whichever field the width shows, which takes the keyboard focus
// and the cursor from the field hidden, so the next letters go on the same search.
TEST_F(AlbumGridToolbarInTheWindowTest, TheSearchBeingTypedMovesToTheFieldTheNewWidthShows)
{
    LibraryModel& model = app->library();
    model.setAlbums(albumsOverYears());
    // The grid settles its width on the scheduler's clock after a resize: time runs while waiting.
    const auto settle = [&](const std::function<bool()>& done) {
        return QTest::qWaitFor([&] {
            scheduler.advance(0.1);
            return done();
        }, 5000);
    };
    const auto cluster = [&]() -> BrowseToolbarPrimaryActions* {
        QWidget* strip = root()->toolbarStrip();
        auto* found = strip ? strip->findChild<BrowseToolbarPrimaryActions*>(u"albumGridToolbar"_qs) : nullptr;
        return found && found->isVisible() ? found : nullptr;
    };
    const auto focusName = [] {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->metaObject()->className() + (u' ' + focus->objectName()).toStdString() : std::string("nothing");
    };
    const auto albumsGridQuery = [&] {
        for (AlbumGridView* grid : root()->findChildren<AlbumGridView*>())
            if (grid->isVisible())
                return grid->state().searchQuery();
        return QString();
    };
    struct Case {
        const char* name;
        QSize from, to;
    };
    for (const Case& turn : {Case{"narrowed", {1280, 800}, {780, 520}}, Case{"widened", {780, 520}, {1280, 800}}}) {
        SCOPED_TRACE(turn.name);
        window->resize(turn.from);
        clickSidebar(u"Albums"_qs);
        ASSERT_TRUE(settle([&] { return cluster() && cluster()->usesCompactLayout() == (turn.from.width() < 1000); }));
        // The offscreen platform activates the floating panel, which no window manager lets take the focus.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
        QLineEdit& before = cluster()->activeSearchLineEdit();
        ASSERT_TRUE(settle([&] { return QApplication::focusWidget() == &before; })) << focusName();
        QTest::keyClicks(&before, u"Alb"_qs);

        window->resize(turn.to);
        ASSERT_TRUE(settle([&] { return cluster() && cluster()->usesCompactLayout() == (turn.to.width() < 1000); }));
        QLineEdit& after = cluster()->activeSearchLineEdit();
        ASSERT_NE(&after, &before);
        EXPECT_TRUE(after.isVisible());
        ASSERT_EQ(QApplication::focusWidget(), &after) << focusName();
        EXPECT_EQ(after.text(), u"Alb"_qs);
        QTest::keyClicks(&after, u"um 1"_qs);
        EXPECT_EQ(cluster()->wideSearchField().field().text(), u"Album 1"_qs);
        EXPECT_EQ(cluster()->compactSearchField().field().text(), u"Album 1"_qs);
        EXPECT_TRUE(settle([&] { return albumsGridQuery() == u"Album 1"_qs; })) << qPrintable(albumsGridQuery());
        QTest::keyClick(&after, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&after, Qt::Key_Backspace);
        ASSERT_TRUE(settle([&] { return albumsGridQuery().isEmpty(); }));
    }
    // The floating widget, up by now: closed here as the application closes it on quit.
    PlaybackFlowWidgetController::shared().shutdown();
}

} // namespace album_grid_toolbar_tests

namespace album_grid_toolbar_tests {

// Find on a page with no search field of its own goes to the window's Search, its query focused.
TEST_F(AlbumGridToolbarInTheWindowTest, FindOnAPageWithoutAFieldGoesToSearch)
{
    LibraryModel& model = app->library();
    model.setAlbums(albumsOverYears(3, 1));
    clickSidebar(u"Home"_qs);
    ASSERT_TRUE(settle([&] { return model.navigation.section() == LibraryNavigation::Section::home; }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The second time the query holds the first one's words: Find selects them, so what is typed
    // replaces them as in every other search field.
    for (const QString& typed : {u"ab"_qs, u"cd"_qs}) {
        SCOPED_TRACE(typed.toStdString());
        clickSidebar(u"Home"_qs);
        ASSERT_TRUE(settle([&] { return model.navigation.section() == LibraryNavigation::Section::home; }));
        QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
        QWidget* focus = nullptr;
        ASSERT_TRUE(settle([&] {
            focus = QApplication::focusWidget();
            return model.navigation.section() == LibraryNavigation::Section::search && focus && focus->inherits("kavro::SearchTextField")
                   && focus->isVisible();
        })) << (focus ? focus->metaObject()->className() : "nothing");
        QTest::keyClicks(focus, typed);
        EXPECT_EQ(static_cast<QLineEdit*>(focus)->text(), typed);
    }
}

// Escape in the strip's search field never leaves the window with no focus: with text it empties the
// field and the field keeps the keys; a second Escape hands them to the grid, which shows its tile.
// Every stop Tab reaches from the field has a name a screen reader can say.
TEST_F(AlbumGridToolbarInTheWindowTest, EscapeInTheSearchFieldKeepsTheFocusWhereTheUserSeesIt)
{
    LibraryModel& model = app->library();
    model.setAlbums(albumsOverYears(30, 3));
    window->resize(1280, 800);
    clickSidebar(u"Albums"_qs);
    const auto settle = [&](const std::function<bool()>& done) {
        return QTest::qWaitFor([&] {
            scheduler.advance(0.1);
            return done();
        }, 5000);
    };
    AlbumGridView* grid = nullptr;
    ASSERT_TRUE(settle([&] {
        for (AlbumGridView* each : root()->findChildren<AlbumGridView*>())
            if (each->isVisible() && each->parentWidget()->inherits("kavro::BrowseSectionStack"))
                grid = each;
        return grid && !grid->state().gridAlbums().isEmpty();
    }));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    const auto focusName = [] {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus->metaObject()->className() + (u' ' + focus->objectName()).toStdString() : std::string("nothing");
    };
    for (const bool typed : {true, false}) {
        SCOPED_TRACE(typed ? "with a query typed" : "with a blank field");
        QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
        QWidget* field = nullptr;
        ASSERT_TRUE(settle([&] {
            field = QApplication::focusWidget();
            return qobject_cast<QLineEdit*>(field) != nullptr;
        })) << focusName();
        auto* edit = static_cast<QLineEdit*>(field);
        if (typed) {
            QTest::keyClicks(edit, u"Album 1"_qs);
            ASSERT_TRUE(settle([&] { return grid->state().searchQuery() == u"Album 1"_qs; }));
            QTest::keyClick(edit, Qt::Key_Escape);
            EXPECT_EQ(edit->text(), QString());
            EXPECT_TRUE(settle([&] { return grid->state().searchQuery().isEmpty(); }));
            EXPECT_EQ(QApplication::focusWidget(), edit) << focusName();
        }
        QTest::keyClick(edit, Qt::Key_Escape);
        EXPECT_TRUE(settle([&] { return QApplication::focusWidget() == grid; })) << focusName();
        const std::optional<QString> focused = model.albumGridSelectionState.focusedAlbumKey();
        ASSERT_TRUE(focused);
        EXPECT_TRUE(grid->isKeyTile(*focused));
    }

    // From the field, one way round the window's Tab cycle: every stop is named.
    QTest::keyClick(window, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(settle([&] { return qobject_cast<QLineEdit*>(QApplication::focusWidget()) != nullptr; }));
    QStringList unnamed;
    for (int tab = 0; tab < 24; ++tab) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus) << "tab " << tab << " left no focus";
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(focus);
        if (!reader || reader->text(QAccessible::Name).trimmed().isEmpty())
            unnamed.append(QString::fromLatin1(focus->metaObject()->className()) + u' ' + focus->objectName());
        QTest::keyClick(focus, Qt::Key_Tab);
        QApplication::processEvents();
    }
    unnamed.removeDuplicates();
    EXPECT_EQ(unnamed, QStringList{});
}

} // namespace album_grid_toolbar_tests

namespace album_grid_toolbar_tests {

// Albums searched, then another page searched for something else, then Albums again: the grid
// shows what its own text matches (here only through a song's title), not the other page's.
TEST_F(AlbumGridToolbarInTheWindowTest, AlbumsBackFromAnotherPagesSearchShowsItsOwnMatches)
{
    LibraryModel& model = app->library();
    model.db()->dbWriter->write([](Connection& db) {
        db.execute(u"INSERT OR IGNORE INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                   " VALUES ('/m', x'00', 'M', 5, 1);"_qs);
        const qint64 folder = *db.fetchOneInt64(u"SELECT id FROM library_folders WHERE path_prefix = '/m'"_qs);
        const char* rows[][5] = {{"Cafe Song", "Morning", "Band", "Jazz", "Ann Writer"},
                                 {"Other Song", "Evening", "Group", "Filler", "Fillmore Writer"},
                                 {"Third Song", "Noon", "Fillers", "Rock", "Bob Writer"}};
        for (const auto& row : rows) {
            TrackRecord track;
            track.path = u"/m/%1/%2.mp3"_qs.arg(QString::fromUtf8(row[1]), QString::fromUtf8(row[0]));
            track.title = QString::fromUtf8(row[0]);
            track.album = QString::fromUtf8(row[1]);
            track.artist = QString::fromUtf8(row[2]);
            track.genre = QString::fromUtf8(row[3]);
            track.composer = QString::fromUtf8(row[4]);
            track.durationSeconds = 60;
            track.libraryFolderId = folder;
            track.insert(db);
        }
    });
    model.repository()->finalizeBrowseAlbumFacets({u"Morning"_qs, u"Evening"_qs, u"Noon"_qs});
    model.loadBrowseContentFromDatabase();
    window->resize(1280, 800);
    // Searches wait out their debounce on the scheduler's clock: time runs while waiting.
    const auto settle = [&](const std::function<bool()>& done) {
        return QTest::qWaitFor([&] {
            scheduler.advance(0.05);
            return done();
        }, 5000);
    };
    const auto searchOn = [&](const QString& page, const QString& text) {
        clickSidebar(page);
        QLineEdit* field = nullptr;
        ASSERT_TRUE(settle([&] { return (field = shownField()) && field->placeholderText() == u"Search in "_qs + page; }))
            << qPrintable(page);
        field->selectAll();
        QTest::keyClicks(field, text);
    };
    // The albums a song's title "cafe" is on, as sqlite3 reads them.
    ASSERT_EQ(sqlite3(u"SELECT group_concat(DISTINCT album) FROM tracks WHERE title LIKE '%cafe%'"_qs), u"Morning"_qs);
    for (const QString& other : {u"Genres"_qs, u"Artists"_qs, u"Composers"_qs}) {
        SCOPED_TRACE(qPrintable(other));
        searchOn(u"Albums"_qs, u"cafe"_qs);
        ASSERT_TRUE(settle([&] { return tiles() == u"Morning"_qs; })) << qPrintable(tiles());
        searchOn(other, u"fill"_qs);
        ASSERT_TRUE(settle([&] { return model.browseSurfaceQueryMatchedText() == u"fill"_qs; }));
        clickSidebar(u"Albums"_qs);
        ASSERT_TRUE(settle([&] { return shownField() && albumsGrid(); }));
        EXPECT_EQ(shownField()->text(), u"cafe"_qs);
        EXPECT_TRUE(settle([&] { return tiles() == u"Morning"_qs; })) << "Albums shows: " << qPrintable(tiles());
        // Leave a blank field for the next round's first search.
        shownField()->selectAll();
        QTest::keyClick(shownField(), Qt::Key_Backspace);
    }
}

// An artist one album's songs spell in other letters beyond ASCII ("åsa lindqvist") is one artist
// with the album the rest of its songs name ("Åsa Lindqvist"): Albums searched for a word of one of
// those songs' titles shows that album's tile.
TEST_F(AlbumGridToolbarInTheWindowTest, AlbumsSearchFindsAnAlbumWhoseSongsSpellItsArtistInOtherLetters)
{
    LibraryModel& model = app->library();
    model.db()->dbWriter->write([](Connection& db) {
        db.execute(u"INSERT OR IGNORE INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                   " VALUES ('/m', x'00', 'M', 5, 1);"_qs);
        const qint64 folder = *db.fetchOneInt64(u"SELECT id FROM library_folders WHERE path_prefix = '/m'"_qs);
        const QString rows[][3] = {{u"Neon One"_qs, u"Neon Tides"_qs, u"\u00c5sa Lindqvist"_qs},
                                   {u"Neon Two"_qs, u"Neon Tides"_qs, u"\u00c5sa Lindqvist"_qs},
                                   {u"Neon Three"_qs, u"Neon Tides"_qs, u"\u00c5sa Lindqvist"_qs},
                                   {u"Quasar Lights"_qs, u"Echo Maps"_qs, u"\u00e5sa lindqvist"_qs},
                                   {u"Morning Signals"_qs, u"Echo Maps"_qs, u"\u00e5sa lindqvist"_qs}};
        for (const auto& row : rows) {
            TrackRecord track;
            track.path = u"/m/%1/%2.mp3"_qs.arg(row[1], row[0]);
            track.title = row[0];
            track.album = row[1];
            track.artist = row[2];
            track.durationSeconds = 60;
            track.libraryFolderId = folder;
            track.insert(db);
        }
    });
    model.repository()->finalizeBrowseAlbumFacets({u"Neon Tides"_qs, u"Echo Maps"_qs});
    model.loadBrowseContentFromDatabase();
    ASSERT_EQ(sqlite3(u"SELECT group_concat(name) FROM browse_artists"_qs), u"\u00c5sa Lindqvist"_qs);
    ASSERT_EQ(sqlite3(u"SELECT DISTINCT browse_album_display_artist FROM tracks WHERE title LIKE '%quasar%'"_qs),
              u"\u00e5sa lindqvist"_qs);
    window->resize(1280, 800);
    const auto settleOnClock = [&](const std::function<bool()>& done) {
        return QTest::qWaitFor([&] {
            scheduler.advance(0.05);
            return done();
        }, 5000);
    };
    clickSidebar(u"Albums"_qs);
    ASSERT_TRUE(settleOnClock([&] { return tiles() == u"Echo Maps, Neon Tides"_qs; })) << qPrintable(tiles());
    QLineEdit* field = nullptr;
    ASSERT_TRUE(settleOnClock([&] { return (field = shownField()) && field->placeholderText() == u"Search in Albums"_qs; }));
    QTest::keyClicks(field, u"quasar"_qs);
    EXPECT_TRUE(settleOnClock([&] { return tiles() == u"Echo Maps"_qs; })) << "Albums shows: " << qPrintable(tiles());
}

} // namespace album_grid_toolbar_tests
