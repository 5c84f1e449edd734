// The Genres and Composers surfaces as the window holds them: the search that moves a genre search
// into the list layout and selects its match, the grid/list switch that keeps both layouts built,
// the Composers surface without a picker, the empty and skeleton states, the slider's room above the
// playback bar, the toolbar's sort menu and the Dock's play offer.
#include "KavroApp/Tags/TagGridSkeletonView.h"
#include "KavroApp/AlbumGrid/BrowsePanelAlbumArtwork.h"
#include "KavroApp/Browse/BrowseDockPlayback.h"
#include "KavroApp/Browse/BrowseEmptyState.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseHeadlineTitleRow.h"
#include "KavroApp/Browse/BrowseSortMenu.h"
#include "KavroApp/Browse/BrowseToolbarHost.h"
#include "KavroApp/Browse/BrowseToolbarIconButton.h"
#include "KavroApp/Browse/BrowseToolbarPrimaryActions.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Browse/PlaybackBarSurface.h"
#include "KavroApp/Model/BrowseSectionRegistries.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Shell/RootView.h"
#include "KavroApp/Tags/BrowseTagsToolbar.h"
#include "KavroApp/Tags/BrowseTagsView.h"
#include "KavroApp/Browse/ShuffleAllButton.h"
#include "KavroApp/Tags/GenreListAlbumBlock.h"
#include "KavroApp/Tags/GenreListAlbumPanel.h"
#include "KavroApp/Tags/GenreListAlbumsColumn.h"
#include "KavroApp/Tags/GenreListSidebar.h"
#include "KavroApp/Tags/GenreListSkeletons.h"
#include "KavroApp/Tags/GenreListSplitView.h"
#include "KavroApp/Tags/GenreTileArtworkView.h"
#include "KavroApp/Tags/TagGridCell.h"
#include "KavroApp/Tags/TagGridView.h"
#include "KavroApp/Tags/TagBrowseSearch.h"
#include "KavroApp/DisabledLookProbe.h"
#include "KavroApp/Theme/ThemeController.h"
#include "KavroApp/TrackList/TrackListView.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/NowPlaying/SystemPlaybackIntegration.h"
#include "Playback/PlaybackEngineHarness.h"

#include <gtest/gtest.h>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QSlider>
#include <QTest>

using namespace kavro;
using Section = LibraryNavigation::Section;

namespace browse_tags_tests {

// The one count given fills both numbers of the summary, so a test can't tell them apart.
BrowseTagSummary tag(const QString& name, qint64 tracks = 1)
{
    return BrowseTagSummary{name, tracks, tracks};
}

// Keeps the order of the tags, so comparing the result checks sorting as well as membership.
QStringList names(const QList<BrowseTagSummary>& tags)
{
    QStringList out;
    for (const BrowseTagSummary& each : tags)
        out.append(each.name);
    return out;
}

// The rows the genre sidebar's list reads as selected.
QStringList selectedRows(BrowseTagsView* view)
{
    QStringList out;
    // There is no split on the Composers surface, and that reads as nothing selected.
    if (!view->listSplit())
        return out;
    TagListView& list = view->listSplit()->sidebar().list();
    for (int row = 0; row < list.model()->rowCount(); ++row)
        if (list.isRowSelected(row))
            out.append(list.model()->index(row, 0).data(Qt::DisplayRole).toString());
    return out;
}

QStringList labelTexts(QWidget* widget)
{
    // A null widget gives an empty list, so a missing state view fails the caller's text check
    // instead of crashing. The search covers nested labels too, not just direct children.
    QStringList texts;
    if (widget)
        for (QLabel* label : widget->findChildren<QLabel*>())
            texts.append(label->text());
    return texts;
}

// Runs the menu item with this title; false when there is none.
bool pick(const QList<TrackListMenuItem>& items, const QString& title)
{
    for (const TrackListMenuItem& item : items)
        if (item.kind == TrackListMenuItem::Kind::action && item.title == title) {
            // Runs the first match only and returns at once. The action reaches the test through
            // the callbacks handed to the menu builder, which is where the written text is caught.
            item.action();
            return true;
        }
    return false;
}

QStringList checkedTitles(const QList<TrackListMenuItem>& items)
{
    // Checked rows are taken whatever their kind, in menu order, so the mark on the field comes
    // before the mark on the direction.
    QStringList out;
    for (const TrackListMenuItem& item : items)
        if (item.checked)
            out.append(item.title);
    return out;
}

QStringList titles(const QList<TrackListMenuItem>& items)
{
    // Leaves out rows that aren't actions, so the expected lists below name only what can be
    // chosen.
    QStringList out;
    for (const TrackListMenuItem& item : items)
        if (item.kind == TrackListMenuItem::Kind::action)
            out.append(item.title);
    return out;
}

TEST(BrowseTagsSortMenuTest, FieldAndDirectionTransitions)
{
    // Each step: the stored texts, whether albums are sorted, the marks shown, the row chosen and the
    // text it writes to the side it sorts.
    struct Step {
        QString albumRaw, tagRaw;
        bool sortsAlbums;
        QStringList checked;
        QString choose, written;
    };
    // Choosing a field keeps the direction, and choosing a direction keeps the field:
    // recentlyAdded reads as descending, so Year writes yearDescending. An unknown album text
    // counts as Artist ascending and an unknown tag text as Name ascending, which is why Plays
    // after "bogus" writes leastPlayed.
    const Step steps[] = {
        {u"recentlyAdded"_qs, u"nameAscending"_qs, true, {u"Added to library"_qs, u"Descending"_qs}, u"Year"_qs,
         u"yearDescending"_qs},
        {u"yearDescending"_qs, u"nameAscending"_qs, true, {u"Year"_qs, u"Descending"_qs}, u"Ascending"_qs,
         u"yearAscending"_qs},
        {u"bogus"_qs, u"nameAscending"_qs, true, {u"Artist"_qs, u"Ascending"_qs}, u"Descending"_qs,
         u"artistAlbumDescending"_qs},
        {u"bogus"_qs, u"nameAscending"_qs, true, {u"Artist"_qs, u"Ascending"_qs}, u"Plays"_qs, u"leastPlayed"_qs},
        {u"artistAlbum"_qs, u"trackCountDescending"_qs, false, {u"Tracks"_qs, u"Descending"_qs}, u"Name"_qs,
         u"nameDescending"_qs},
        {u"artistAlbum"_qs, u"bogus"_qs, false, {u"Name"_qs, u"Ascending"_qs}, u"Tracks"_qs,
         u"trackCountAscending"_qs},
        {u"artistAlbum"_qs, u"oldestAdded"_qs, false, {u"Added to library"_qs, u"Ascending"_qs}, u"Descending"_qs,
         u"recentlyAdded"_qs},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE((step.albumRaw + u" / "_qs + step.tagRaw + u" -> "_qs + step.choose).toStdString());
        // Both strings are new and empty in each step, so the one the menu doesn't sort can be
        // shown to have stayed unwritten.
        QString album, tags;
        const QList<TrackListMenuItem> items = BrowseTagsToolbarSortMenu::items(
            step.sortsAlbums, step.albumRaw, step.tagRaw, [&](const QString& raw) { album = raw; },
            [&](const QString& raw) { tags = raw; });
        EXPECT_EQ(checkedTitles(items), step.checked);
        ASSERT_TRUE(pick(items, step.choose));
        // Only the side the menu sorts is written.
        EXPECT_EQ(step.sortsAlbums ? album : tags, step.written);
        EXPECT_TRUE((step.sortsAlbums ? tags : album).isEmpty());
    }
    // Only the titles are read here and no item is run, so null callbacks will do.
    const auto rows = [](bool albums) {
        return titles(BrowseTagsToolbarSortMenu::items(albums, {}, {}, nullptr, nullptr));
    };
    EXPECT_EQ(rows(false), (QStringList{u"Name"_qs, u"Added to library"_qs, u"Tracks"_qs, u"Ascending"_qs,
                                        u"Descending"_qs}));
    // Albums have no Name row but gain title, artist, year and plays. The two directions close
    // both menus.
    EXPECT_EQ(rows(true), (QStringList{u"Album title"_qs, u"Artist"_qs, u"Year"_qs, u"Added to library"_qs,
                                       u"Tracks"_qs, u"Plays"_qs, u"Ascending"_qs, u"Descending"_qs}));
}

TEST(BrowseTagsSliderTest, BottomInsetKeepsTheSliderClearOfTheBar)
{
    struct Case {
        bool playing;
        QString style;
        double width;
        double inset;
    };
    const double wide = 1200, narrow = 500;
    // The expected values below rest on which side of the limit each width falls, so that is
    // asserted first; a change of the limit then fails here and not in a confusing sum.
    ASSERT_TRUE(CompactPlaybackChrome::sliderFitsBesideBar(wide));
    ASSERT_FALSE(CompactPlaybackChrome::sliderFitsBesideBar(narrow));
    // The style is looked at before the width: an unknown style gives 20 even at 50 points, while
    // compact at 100 or 0 gives 100. On a wide compact window the 30-point slider is centred on
    // the bar, so a bar 60 high would give (60 - 30) / 2 + 16 = 31. On a narrow one the slider
    // goes above the bar, at its height plus 24.
    const Case cases[] = {
        {false, u"compact"_qs, wide, 16},
        {true, u"bar"_qs, wide, 20},
        {true, u"unknown"_qs, 50, 20},
        {true, u"compact"_qs, 100, 100},
        {true, u"compact"_qs, 0, 100},
        {true, u"compact"_qs, wide, std::max((CompactPlaybackChrome::barHeight(wide) - 30) * 0.5, 0.0) + 16},
        {true, u"compact"_qs, narrow, CompactPlaybackChrome::barHeight(narrow) + 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.playing << " " << c.style.toStdString() << " " << c.width);
        EXPECT_DOUBLE_EQ(BrowseTagsView::tileSizeSliderBottomInset(c.playing, c.style, c.width), c.inset);
    }
}

// Stands in for the app's sources around a RootView. Only the section is live: tests set it
// directly or the window sets it through selectSection, and the rest answers with empty values.
class Sources final : public RootModelSources {
public:
    Section selection = Section::home;
    Section sidebarSelection() const override { return selection; }
    QString browseStatusLine() const override { return {}; }
    LanHub lanHub() const override { return {}; }
    std::optional<QString> selectedDeviceLibraryDeviceId() const override { return std::nullopt; }
    void selectSection(Section section) override { selection = section; }
};

// Runs a real window over an in-memory settings store and a clock that moves only when a test
// advances it. Tests fill the model, call open once, and call go to change section; view and field
// then point at the surface on show.
class BrowseTagsLiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Code that asks for the standard store gets this one, so what a test writes and what the
        // surface reads are the same values.
        SettingsStore::setStandard(&settings);
        BrowseWindowLiveResizeGate::setSchedulerForTesting(&scheduler);
        BrowseWindowLiveResizeGate::resetForTesting();
        // The registries and the Dock offer are static and would otherwise carry a surface from
        // one test into the next.
        BrowseKeepAliveRegistry::resetForTesting();
        BrowseEphemeralParkRegistry::resetForTesting();
        BrowseDockPlayback::clear();
    }
    void TearDown() override
    {
        // The window goes first, while the environment, model and settings its views use are still
        // alive as members. Deleting null is fine, which covers a test that has already deleted
        // its window.
        delete window;
        BrowseWindowLiveResizeGate::resetForTesting();
        // The gate is static and the scheduler a member, so the pointer is cleared before the
        // fixture goes.
        BrowseWindowLiveResizeGate::setSchedulerForTesting(nullptr);
        SettingsStore::setStandard(nullptr);
    }
    void open(Section section)
    {
        window = new QMainWindow;
        window->setWindowFlag(Qt::FramelessWindowHint);
        // The width is the sidebar's 230, the detail's 900 and one point left between them,
        // matching the sizes given to the splitter below.
        window->resize(231 + 900, 700);
        root = new RootView(environment, system, sources, settings);
        // The window takes ownership of the root view here, so deleting the window also ends root,
        // view and field.
        window->setCentralWidget(root);
        root->setSizes({230, 900});
        window->show();
        go(section);
    }
    // The surface of a section, shown with its toolbar in the strip.
    void go(Section section)
    {
        // Both the sources and the model hold a section, and they have to agree before the surface
        // can come up.
        sources.selection = section;
        model.selectSection(section, true);
        const QString name = section == Section::genres ? u"genres"_qs : u"composers"_qs;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Cleared on each poll, so a surface found earlier for another section isn't
                // mistaken for the one awaited.
                view = nullptr;
                for (BrowseTagsView* each : root->findChildren<BrowseTagsView*>())
                    if (each->objectName() == name)
                        view = each;
                // Being visible isn't enough: the toolbar strip must also hold this surface's
                // toolbar, since the tests type into its search field straight afterwards.
                return view && view->isVisible() && environment.toolbar().currentContent() == &view->toolbar();
            },
            5000));
        // Each surface has its own toolbar and search field, so the pointer is taken again after
        // every section change.
        field = &view->toolbarCluster().wideSearchField().field();
    }

    void seedJazzAndRock()
    {
        // Two Jazz albums (three and two tracks) and one Rock album in a library the model reads.
        std::shared_ptr<LibraryDatabase> database = LibraryDatabase::openInMemoryForDiagnostics();
        // The insert and the read of its row id share one write, so the id is that of this folder.
        // The tracks need it for libraryFolderId.
        const qint64 folder = database->dbWriter->write([&](Connection& db) {
            db.run(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                   " VALUES ('/music', x'00', 'Music', 0, 1)"_qs);
            return db.fetchOneInt64(u"SELECT last_insert_rowid()"_qs).value_or(0);
        });
        const auto add = [&](const QString& artist, const QString& album, int tracks, const QString& genre) {
            for (int n = 1; n <= tracks; ++n) {
                TrackRecord record;
                // Artist, album and number make each path unique, as in /music/Miles/Kind/1.mp3.
                record.path = u"/music/%1/%2/%3.mp3"_qs.arg(artist, album).arg(n);
                record.title = u"%1 %2"_qs.arg(album).arg(n);
                record.artist = artist;
                record.album = album;
                record.genre = genre;
                record.durationSeconds = 200;
                record.trackNumber = n;
                record.libraryFolderId = folder;
                database->dbWriter->write([&](Connection& db) { record.insert(db); });
            }
        };
        add(u"Miles"_qs, u"Kind"_qs, 3, u"Jazz"_qs);
        add(u"Bill"_qs, u"Waltz"_qs, 2, u"Jazz"_qs);
        add(u"Band"_qs, u"Loud"_qs, 4, u"Rock"_qs);
        // These bulk passes derive browse data from the track rows, so they run once all nine
        // tracks are in.
        database->dbWriter->write([](Connection& db) {
            LibraryRepository::refreshAllBrowseAlbumDisplayArtists(db);
            LibraryRepository::materializeBrowseForeignKeysBulkSQL(db);
        });
        auto repository = std::make_shared<LibraryRepository>(database);
        repository->invalidateBrowseForeignKeyCoverageCache();
        model.setDb(database);
        model.setRepository(repository);
        // The genre list is set by hand, not read from the database, so its counts repeat the
        // tracks added above: 3 + 2 = 5 for Jazz and 4 for Rock.
        model.setGenres({tag(u"Jazz"_qs, 5), tag(u"Rock"_qs, 4)});
    }

    // The order of the members matters: the engine, model, theme and environment keep using those
    // declared before them, and destruction runs in reverse.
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
    // Deleted in TearDown. The three pointers after it lead into the window and are not to be used
    // once it is gone.
    QMainWindow* window = nullptr;
    RootView* root = nullptr;
    BrowseTagsView* view = nullptr;
    QLineEdit* field = nullptr;
};

TEST_F(BrowseTagsLiveTest, AGenreSearchInTheGridContinuesInTheListWithItsMatchSelected)
{
    model.setGenres({tag(u"Jazz"_qs, 4), tag(u"Pop"_qs, 2), tag(u"Rock"_qs, 9)});
    open(Section::genres);
    EXPECT_EQ(view->viewMode(), BrowseTagViewMode::grid);
    EXPECT_TRUE(view->gridBody()->isVisible());
    EXPECT_FALSE(view->listSplitBody()->isVisible());
    EXPECT_FALSE(model.genresListSplitActive());
    EXPECT_EQ(field->placeholderText(), u"Search in Genres"_qs);
    ASSERT_TRUE(view->viewModePicker());
    EXPECT_TRUE(view->viewModePicker()->isVisible());

    // Key clicks are delivered synchronously, so the switch to the list can be checked without
    // waiting. The lower case text still finds "Rock".
    QTest::keyClicks(field, u"rock"_qs);
    EXPECT_EQ(view->viewMode(), BrowseTagViewMode::list);
    // The switch made by the search is stored like one made by hand.
    EXPECT_EQ(settings.stringValue(u"genresBrowseViewMode"_qs), u"list"_qs);
    EXPECT_EQ(model.genreListSelection(), u"Rock"_qs);
    EXPECT_EQ(selectedRows(view), QStringList{u"Rock"_qs});
    EXPECT_TRUE(model.genresListSplitActive());
    EXPECT_TRUE(view->listSplitBody()->isVisible());
    EXPECT_FALSE(view->gridBody()->isVisible());
    EXPECT_EQ(names(view->filteredSortedUnpinnedTags()), QStringList{u"Rock"_qs});
    EXPECT_TRUE(view->viewModePicker()->button(BrowseTagViewMode::list).isSelected());

    // A refinement that no genre answers clears the selection once the model has answered it.
    QTest::keyClicks(field, u"zz"_qs);
    // The field now reads "rockzz". The test plays the model's part: the empty match goes in first
    // and then the text it answers, so the surface sees a result for exactly what is typed.
    model.setBrowseSurfaceQueryMatch(BrowseSurfaceQueryMatch{});
    model.setBrowseSurfaceQueryMatchedText(u"rockzz"_qs);
    EXPECT_EQ(model.genreListSelection(), std::nullopt);
    // The list shows its own miss: no surface-wide empty state.
    EXPECT_EQ(view->contentCase(), BrowseTagsView::ContentCase::layouts);
}

TEST_F(BrowseTagsLiveTest, TheModeSwitchKeepsBothLayoutsAndShowsOne)
{
    settings.setString(u"genresBrowseViewMode"_qs, u"list"_qs);
    model.setGenres({tag(u"Jazz"_qs), tag(u"Rock"_qs)});
    // Without the pin Jazz would come first, so the default selection below tells the pinned-first
    // order from the plain one.
    model.pinGenre(u"Rock"_qs);
    open(Section::genres);
    // Kept to compare addresses after the switch: the layouts must be the same widgets, hidden and
    // shown, not new ones.
    QWidget* grid = view->gridBody();
    QWidget* split = view->listSplitBody();
    ASSERT_TRUE(grid && split);
    EXPECT_TRUE(split->isVisible());
    EXPECT_FALSE(grid->isVisible());
    EXPECT_TRUE(model.genresListSplitActive());
    // The default selection is the first of the pinned-first order.
    EXPECT_EQ(model.genreListSelection(), u"Rock"_qs);

    BrowseTagViewModePicker* picker = view->viewModePicker();
    ASSERT_TRUE(picker);
    QTest::mouseClick(&picker->button(BrowseTagViewMode::grid), Qt::LeftButton, {}, QPoint(14, 14));
    EXPECT_EQ(view->viewMode(), BrowseTagViewMode::grid);
    EXPECT_EQ(settings.stringValue(u"genresBrowseViewMode"_qs), u"grid"_qs);
    EXPECT_EQ(view->gridBody(), grid);
    EXPECT_EQ(view->listSplitBody(), split);
    EXPECT_TRUE(grid->isVisible());
    EXPECT_FALSE(split->isVisible());
    // The flag follows what is on show, not whether the split exists, so it drops although the
    // split is still built.
    EXPECT_FALSE(model.genresListSplitActive());
    // Parked, not dropped: the selection waits for the list.
    EXPECT_EQ(model.genreListSelection(), u"Rock"_qs);
    // A click on the mode already shown changes nothing.
    QTest::mouseClick(&picker->button(BrowseTagViewMode::grid), Qt::LeftButton, {}, QPoint(14, 14));
    EXPECT_EQ(view->viewMode(), BrowseTagViewMode::grid);

    QTest::mouseClick(&picker->button(BrowseTagViewMode::list), Qt::LeftButton, {}, QPoint(14, 14));
    EXPECT_TRUE(split->isVisible());
    EXPECT_FALSE(grid->isVisible());
    EXPECT_TRUE(model.genresListSplitActive());

    // Leaving the section clears the model's flag; the surface stays built behind.
    go(Section::composers);
    // The genres surface is still in list mode here, so the flag has to be cleared by leaving the
    // section.
    EXPECT_FALSE(model.genresListSplitActive());
}

// From the keyboard alone: Tab reaches the genre tiles, the arrows walk them across the favourite
// section into all genres (read by a screen reader as the focused tile), and Return opens one.
TEST_F(BrowseTagsLiveTest, TabReachesTheGenreTilesTheArrowsCrossTheSectionsAndReturnOpens)
{
    QList<BrowseTagSummary> genres;
    for (const QString& name : {u"Blues"_qs, u"Folk"_qs, u"Jazz"_qs, u"Pop"_qs, u"Rock"_qs, u"Soul"_qs})
        genres.append(tag(name, 3));
    model.setGenres(genres);
    // Soul is last by name, so finding it first can only come from the pin. The remaining order is
    // Blues, Folk, Jazz, Pop, Rock.
    model.pinGenre(u"Soul"_qs);
    open(Section::genres);
    auto* grid = qobject_cast<TagGridView*>(view->gridBody());
    ASSERT_TRUE(grid && grid->isVisible());
    // Keyboard focus exists only in an active window; without this focusWidget could stay null and
    // Tab would lead nowhere.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // Reads the focus through the accessibility interface rather than from the grid, so the test
    // sees what a screen reader is told. A list is returned so that two focused tiles would also
    // fail.
    const auto focusedTiles = [&] {
        QStringList out;
        for (TagGridCell* cell : grid->cellsInView())
            if (QAccessibleInterface* read = QAccessible::queryAccessibleInterface(cell); read && read->state().focused)
                out.append(cell->tag().name);
        return out;
    };
    // The limit of 60 turns a focus chain that never reaches the grid into a failure instead of an
    // endless loop. Each key goes to the widget that has focus at that moment.
    for (int i = 0; i < 60 && !grid->hasFocus(); ++i)
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Tab);
    ASSERT_TRUE(grid->hasFocus()) << "Tab never reached the genre tiles";
    EXPECT_EQ(focusedTiles(), QStringList{u"Soul"_qs}) << "the favourite first";
    // Tab goes on from the tiles and comes round to them, the tile-size slider on the way.
    QStringList round;
    QTest::keyClick(grid, Qt::Key_Tab);
    for (int i = 0; i < 60 && !grid->hasFocus(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus);
        // The accessible name, or the class name when there is none, lets the failure message show
        // the path that Tab took.
        round.append(focus->accessibleName().isEmpty() ? QString::fromLatin1(focus->metaObject()->className()) : focus->accessibleName());
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    ASSERT_TRUE(grid->hasFocus()) << "Tab never came back to the tiles: " << round.join(u", ").toStdString();
    EXPECT_TRUE(round.contains(u"Tile size"_qs)) << round.join(u", ").toStdString();
    EXPECT_EQ(focusedTiles(), QStringList{u"Soul"_qs}) << "back on the tile it left";
    // Events are processed after the key so that the accessible state is read once the grid has
    // caught up.
    const auto press = [&](Qt::Key key) {
        QTest::keyClick(grid, key);
        QApplication::processEvents();
        return focusedTiles();
    };
    EXPECT_EQ(press(Qt::Key_Right), QStringList{u"Blues"_qs}) << "on into all genres";
    EXPECT_EQ(press(Qt::Key_Up), QStringList{u"Soul"_qs}) << "up to the favourites' row";
    // End stops at Rock and not at Soul, because the pinned genre isn't repeated among all genres.
    EXPECT_EQ(press(Qt::Key_End), QStringList{u"Rock"_qs});
    EXPECT_EQ(press(Qt::Key_Left), QStringList{u"Pop"_qs});
    // The arrows only move the focus; nothing is opened until Return.
    EXPECT_FALSE(model.navigation.drill());
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_TRUE(model.navigation.drill());
    EXPECT_EQ(*model.navigation.drill(), LibraryNavigation::DrillRoute::genre(u"Pop"_qs));
}

// A disabled genre tile fades whole: its disc of art too, not only its name.
TEST_F(BrowseTagsLiveTest, ADisabledGenreTileFadesItsArtWithItsName)
{
    model.setGenres({tag(u"Jazz"_qs, 4), tag(u"Rock"_qs, 9)});
    open(Section::genres);
    TagGridCell* jazz = nullptr;
    for (TagGridCell* cell : view->findChildren<TagGridCell*>())
        if (cell->isVisible() && cell->text() == u"Jazz"_qs)
            jazz = cell;
    ASSERT_TRUE(jazz && jazz->genreArtwork());
    jazz->grab(); // a generated disc is asked of its worker when first painted
    // The disc must be ready before the two looks are compared, or the check would measure a tile
    // without its art.
    ASSERT_TRUE(QTest::qWaitFor([&] { return jazz->genreArtwork()->isArtReady(); }, 5000));
    const test::EnabledAndDisabledLook look = test::enabledAndDisabledLook(*jazz);
    EXPECT_TRUE(look.fades()) << look.enabledContrast << ":1 enabled, " << look.disabledContrast << ":1 disabled";
}

// The tile-size slider floating over the grid: disabled, it must fade where the window shows it.
TEST_F(BrowseTagsLiveTest, TheTileSizeSliderFadesWhenDisabled)
{
    model.setGenres({tag(u"Jazz"_qs, 4), tag(u"Rock"_qs, 9)});
    open(Section::genres);
    auto* slider = window->findChild<QSlider*>(u"tileSizeSliderControl"_qs);
    ASSERT_TRUE(slider && slider->isVisible());
    // Grabs the slider's area from the window and not from the slider itself, so the picture
    // includes the grid behind it as the user sees it.
    const auto drawn = [&] {
        return test::strongestContrast(window->grab(QRect(slider->mapTo(window, QPoint()), slider->size())).toImage());
    };
    test::EnabledAndDisabledLook look;
    look.enabledContrast = drawn();
    slider->setEnabled(false);
    // The same area is measured again with only the enabled state changed, so any drop in contrast
    // comes from that.
    look.disabledContrast = drawn();
    slider->setEnabled(true);
    EXPECT_TRUE(look.fades()) << look.enabledContrast << ":1 enabled, " << look.disabledContrast << ":1 disabled";
}

TEST_F(BrowseTagsLiveTest, ComposersStayAGridWithoutAPickerWhateverTheGenreModeSays)
{
    // Stored before the window opens, so a Composers surface that read the genres' key would come
    // up as a list.
    settings.setString(u"genresBrowseViewMode"_qs, u"list"_qs);
    model.setComposers({tag(u"Bach"_qs, 3), tag(u"Mozart"_qs, 5)});
    open(Section::composers);
    EXPECT_EQ(view->viewMode(), BrowseTagViewMode::grid);
    EXPECT_FALSE(view->viewModePicker());
    EXPECT_FALSE(view->toolbar().findChild<BrowseTagViewModePicker*>());
    // The split isn't merely hidden, it was never built, and callers get null.
    EXPECT_FALSE(view->listSplitBody());
    EXPECT_EQ(field->placeholderText(), u"Search in Composers"_qs);
    EXPECT_EQ(view->sortButton().toolTip(), u"Sort composers"_qs);
    ASSERT_TRUE(view->sliderCapsule());
    EXPECT_TRUE(view->sliderCapsule()->isVisible());
    EXPECT_EQ(view->slider()->minimum(), 110);
    EXPECT_EQ(view->slider()->maximum(), 220);
    // With no size stored the slider starts at 140, within its range of 110 to 220.
    EXPECT_EQ(view->slider()->value(), 140);
    // Clear of the bar: 16 points above the bottom with nothing playing, 28 from the trailing edge.
    const QRect capsule = view->sliderCapsule()->geometry();
    // QRect::bottom() is the last row inside the rectangle, one less than top plus height, so one
    // more is taken off to get the true gap. The same goes for right() below.
    EXPECT_EQ(view->height() - capsule.bottom() - 1, 16);
    EXPECT_EQ(view->width() - capsule.right() - 1, 28);

    // The slider sizes the tiles, and the size is stored once it settles.
    view->slider()->setValue(200);
    // The size isn't stored in the same turn as the change. The wait runs the event loop and
    // leaves the manual scheduler alone.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return settings.doubleValue(u"browseTagGridPreferredTileSize"_qs) == std::optional<double>(200); }, 5000));
    EXPECT_EQ(view->grid()->layoutTileSize(), 200);

    QTest::keyClicks(field, u"moz"_qs);
    EXPECT_EQ(view->viewMode(), BrowseTagViewMode::grid);
    // The genre search moves to the list and stores that; a composer search must leave the genres'
    // stored mode as it was.
    EXPECT_EQ(settings.stringValue(u"genresBrowseViewMode"_qs), u"list"_qs);
    EXPECT_EQ(names(view->filteredSortedUnpinnedTags()), QStringList{u"Mozart"_qs});

    // "Tracks" in the menu the button opens writes the composers' key only.
    BrowseToolbarSortMenuButton& sort = view->sortButton();
    // The menu's rows are looked up only after this signal, which is emitted by hand so that no
    // popup has to open.
    Q_EMIT sort.sortMenu().aboutToShow();
    QAction* tracks = nullptr;
    for (QAction* action : sort.sortMenu().actions())
        if (action->text() == u"Tracks"_qs)
            tracks = action;
    ASSERT_TRUE(tracks);
    tracks->trigger();
    // Nothing was stored, so the menu stood at Name ascending, and choosing Tracks carried the
    // direction over.
    EXPECT_EQ(settings.stringValue(u"composerBrowseTagSortKey"_qs), u"trackCountAscending"_qs);
    EXPECT_FALSE(settings.stringValue(u"genreBrowseTagSortKey"_qs).has_value());

    // With no match the slider steps back along with the tiles; with no composers too.
    QTest::keyClicks(field, u"zz"_qs);
    // The field now reads "mozzz". The grid has no place of its own to report a miss, so the whole
    // surface changes state, unlike the genre list.
    EXPECT_EQ(view->contentCase(), BrowseTagsView::ContentCase::searchMiss);
    EXPECT_TRUE(labelTexts(view->contentCaseWidget()).contains(u"No matching composers"_qs));
    EXPECT_TRUE(labelTexts(view->contentCaseWidget()).contains(u"Try another composer name."_qs));
    EXPECT_FALSE(view->toolbarPlayButton().isEnabled());
    model.setComposers({});
    // The query is still typed in; this time the slider goes because the library itself has no
    // composers.
    EXPECT_FALSE(view->sliderCapsule()->isVisible());
}

TEST_F(BrowseTagsLiveTest, EmptyLibrariesAndSkeletonsSayWhatTheyStandFor)
{
    open(Section::composers);
    EXPECT_EQ(view->contentCase(), BrowseTagsView::ContentCase::libraryEmpty);
    EXPECT_TRUE(labelTexts(view->contentCaseWidget()).contains(u"No composers"_qs));
    EXPECT_TRUE(labelTexts(view->contentCaseWidget()).contains(u"Composer tags in your music files."_qs));
    EXPECT_FALSE(view->toolbarPlayButton().isEnabled());
    EXPECT_FALSE(view->toolbarShuffleButton().isEnabled());
    EXPECT_FALSE(view->sortButton().isEnabled()) << "nothing to sort";
    // One composer is enough to bring the sort button back, without reopening the surface.
    model.setComposers({tag(u"Bach"_qs)});
    EXPECT_TRUE(view->sortButton().isEnabled());
    environment.setForceBrowseSkeletons(true);
    auto* cards = qobject_cast<TagGridSkeletonView*>(view->contentCaseWidget());
    ASSERT_TRUE(cards);
    EXPECT_EQ(cards->accessibleName(), u"Loading composers"_qs);
    // With equal tile sizes the cards don't jump when the real tiles replace them.
    EXPECT_EQ(cards->tileSize(), view->grid()->layoutTileSize()) << "the grid's own tile size";
    environment.setForceBrowseSkeletons(false);
    EXPECT_EQ(view->contentCase(), BrowseTagsView::ContentCase::layouts);

    go(Section::genres);
    EXPECT_EQ(view->contentCase(), BrowseTagsView::ContentCase::libraryEmpty);
    EXPECT_TRUE(labelTexts(view->contentCaseWidget()).contains(u"No genres"_qs));
    EXPECT_TRUE(labelTexts(view->contentCaseWidget()).contains(u"Genre tags from your music files."_qs));
    // Every genre pinned still leaves something to browse.
    model.setGenres({tag(u"Rock"_qs)});
    model.pinGenre(u"Rock"_qs);
    // The unpinned list is now empty, so the state must be decided from pinned and unpinned genres
    // together.
    EXPECT_EQ(view->contentCase(), BrowseTagsView::ContentCase::layouts);
    EXPECT_EQ(names(view->filteredSortedPinnedTags()), QStringList{u"Rock"_qs});
    EXPECT_TRUE(view->toolbarPlayButton().isEnabled());
    environment.setForceBrowseSkeletons(true);
    ASSERT_TRUE(view->contentCaseWidget());
    EXPECT_EQ(view->contentCaseWidget()->accessibleName(), u"Loading genres"_qs);
    // In grid mode the placeholder is made of cards only; the sidebar's rows belong to the list
    // mode checked next.
    EXPECT_FALSE(view->contentCaseWidget()->findChild<GenreListSidebarSkeleton*>());
    // In the list mode: eight placeholder genres beside two album panels of eight tracks.
    view->setViewMode(BrowseTagViewMode::list);
    // The mode change swaps the placeholder for one shaped like the list, so the widget is fetched
    // again rather than kept from above.
    ASSERT_TRUE(view->contentCaseWidget());
    auto* rows = view->contentCaseWidget()->findChild<GenreListSidebarSkeleton*>();
    auto* panels = view->contentCaseWidget()->findChild<GenreListAlbumsSkeleton*>();
    ASSERT_TRUE(rows && panels);
    EXPECT_EQ(rows->rowCount(), 8);
    EXPECT_EQ(rows->width(), 280);
    EXPECT_EQ(panels->panelCount(), 2);
    EXPECT_EQ(panels->placeholderTrackCount(), 8);
}

TEST_F(BrowseTagsLiveTest, TheListShowsTheSelectedGenresAlbumsAsPanelsWithTheirTracks)
{
    seedJazzAndRock();
    settings.setString(u"genresBrowseViewMode"_qs, u"list"_qs);
    open(Section::genres);
    ASSERT_TRUE(view->showsListSplit());
    GenreListAlbumsColumn* column = view->findChild<GenreListAlbumsColumn*>();
    ASSERT_TRUE(column);
    // Nothing was selected by the test: Jazz is the first genre in order and becomes the default,
    // which then loads its albums.
    ASSERT_EQ(model.genreListSelection(), u"Jazz"_qs);

    // Panels appear, each with its own album's tracks in rows the window paints.
    const auto trackTitles = [&](const QString& album) {
        // A panel may have no track list yet, so such blocks are skipped. The album name picks the
        // block, which makes tracks landing in the wrong panel show up as a wrong count or title.
        QStringList titles;
        for (GenreListAlbumBlock* block : column->blocks())
            if (block->album().album == album && block->panel().trackList())
                for (const Track& track : block->panel().trackList()->inputs().tracks)
                    titles.append(track.title);
        return titles;
    };
    // Blocks and their tracks arrive after the window opens, so both panels are awaited together
    // before their contents are read.
    ASSERT_TRUE(QTest::qWaitFor([&] { return trackTitles(u"Kind"_qs).size() == 3 && trackTitles(u"Waltz"_qs).size() == 2; }, 5000));
    EXPECT_EQ(column->contentCase(), GenreListAlbumsColumn::ContentCase::albums);
    EXPECT_EQ(trackTitles(u"Waltz"_qs), (QStringList{u"Waltz 1"_qs, u"Waltz 2"_qs}));
    EXPECT_EQ(column->titleRow()->subtitleLabel().text(), u"2 albums"_qs);
    // A panel's Shuffle is muted at rest: disabled, it must fade further.
    const test::EnabledAndDisabledLook shuffle = test::enabledAndDisabledLook(column->blocks().first()->panel().shuffleButton());
    EXPECT_TRUE(shuffle.fades()) << shuffle.enabledContrast << ":1 enabled, " << shuffle.disabledContrast << ":1 disabled";
    for (GenreListAlbumBlock* block : column->blocks()) {
        EXPECT_TRUE(block->isVisible());
        EXPECT_TRUE(block->panel().trackList()->isVisible());
        EXPECT_GT(block->panel().trackList()->rowCount(), 0);
    }

    // Another genre: its album replaces them.
    model.setGenreListSelection(u"Rock"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return trackTitles(u"Loud"_qs).size() == 4; }, 5000));
    // The old genre's blocks must be gone, not just pushed down below the new one.
    EXPECT_TRUE(trackTitles(u"Kind"_qs).isEmpty());
}

// Counts the events of one type a widget receives.
class EventCounter final : public QObject {
public:
    explicit EventCounter(QEvent::Type type) : type(type) {}
    const QEvent::Type type;
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == type)
            ++count;
        // Returning false lets the event go on to the widget, so counting doesn't change what it
        // does.
        return false;
    }
};

// A search typed after one that matched nothing, in the list: the albums column takes the new
// genre's albums while its blocks are being made and measured, and lays them out once that pass is
// over, twenty times running.
TEST_F(BrowseTagsLiveTest, ASearchAfterOneThatMatchedNothingLaysTheListOutWhole)
{
    seedJazzAndRock();
    // Replaces the list set by the seeding. Soul and Soundtrack have no tracks, and neither
    // answers "ja" or "ro".
    model.setGenres({tag(u"Jazz"_qs, 5), tag(u"Rock"_qs, 4), tag(u"Soul"_qs, 0), tag(u"Soundtrack"_qs, 0)});
    settings.setString(u"genresBrowseViewMode"_qs, u"list"_qs);
    open(Section::genres);
    ASSERT_TRUE(view->showsListSplit());
    GenreListAlbumsColumn* column = view->findChild<GenreListAlbumsColumn*>();
    ASSERT_TRUE(column);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Selecting the text first makes the typing replace it, so the new query doesn't grow out
        // of the last one.
        field->selectAll();
        QTest::keyClicks(field, u"zzqqx"_qs);
        // Lets the search that matches nothing run its course, so each round starts from the empty
        // result and not from the previous genre.
        scheduler.advance(1);
        QCoreApplication::processEvents();
        field->selectAll();
        // Even rounds look for Jazz with two albums, odd ones for Rock with one, so the column has
        // to grow and shrink in turn.
        QTest::keyClicks(field, round % 2 ? u"ro"_qs : u"ja"_qs);
        scheduler.advance(1);
        const QString genre = round % 2 ? u"Rock"_qs : u"Jazz"_qs;
        model.setGenreListSelection(genre);
        // The round's own match in, not the last round's.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            // The manual clock stands still unless moved, so every poll pushes it on to let
            // delayed work run.
            scheduler.advance(0.1);
            return model.browseSurfaceQueryMatchedText() == field->text()
                && column->contentCase() == GenreListAlbumsColumn::ContentCase::albums && !column->blocks().isEmpty()
                && column->blocks().first()->album().albumKey == column->albums().first().albumKey;
        }, 5000));
        // Every album has its place and the blocks made sit at them.
        for (int i = 1; i < column->albums().size(); ++i)
            EXPECT_GE(column->blockTop(i), column->blockTop(i - 1) + column->blockHeight(i - 1));
    }
    // Closing the window with the search on makes no block: one made inside the hide crashed Qt.
    QWidget* content = column->findChild<QWidget*>(u"genreListAlbumsContent"_qs);
    ASSERT_TRUE(content);
    // A block made as a child of the content widget would send it a ChildAdded event, so a count
    // of 0 means closing built none.
    EventCounter made(QEvent::ChildAdded);
    content->installEventFilter(&made);
    window->close();
    EXPECT_EQ(made.count, 0);
    content->removeEventFilter(&made);
}

// Leaving while a search's match is still the last search's: the leave clears the match, and the
// hidden surface lays nothing out for it (closing the window made blocks in a window being torn
// down, which crashed).
TEST_F(BrowseTagsLiveTest, LeavingBeforeASearchsMatchLandsLaysNothingOut)
{
    seedJazzAndRock();
    settings.setString(u"genresBrowseViewMode"_qs, u"list"_qs);
    open(Section::genres);
    GenreListAlbumsColumn* column = view->findChild<GenreListAlbumsColumn*>();
    ASSERT_TRUE(column);
    QTest::keyClicks(field, u"ja"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        scheduler.advance(0.1);
        // Wait for the first search in full, with Jazz's two blocks made, so that there is a
        // finished match to be left behind.
        return model.browseSurfaceQueryMatchedText() == u"ja"_qs && column->blocks().size() == 2;
    }, 5000));
    field->selectAll();
    QTest::keyClicks(field, u"ro"_qs);
    // The clock isn't advanced after "ro" is typed, so the matched text is still "ja" when the
    // window hides.
    model.setGenreListSelection(u"Rock"_qs);
    // The pointers are copied so that a rebuild shows even if the number of blocks is the same.
    const QList<GenreListAlbumBlock*> before = column->blocks();
    window->hide();
    EXPECT_EQ(column->blocks(), before);

    // Back, and closed the same way.
    window->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 5000));
    field->selectAll();
    QTest::keyClicks(field, u"ro"_qs);
    // This time the window is deleted while visible, with the search again not answered. Getting
    // through it without a crash is the check.
    delete window;
    // TearDown deletes this pointer too, so it must be null by then.
    window = nullptr;
}

TEST_F(BrowseTagsLiveTest, ASelectedGenresAlbumsLandInTheColumnsOrderSortedOnTheReadsWorker)
{
    seedJazzAndRock();
    settings.setString(u"genresBrowseViewMode"_qs, u"list"_qs);
    // Set before the surface opens, so the first read of the albums already has to use this order.
    settings.setString(u"albumBrowseSortKey"_qs, u"albumTitleDescending"_qs);
    // The counter is static and other tests may have raised it, so only the difference from here
    // on means anything.
    const int mainThreadSorts = TagBrowseSearch::genreColumnSortsOnMainThread();
    open(Section::genres);
    GenreListAlbumsColumn* column = view->findChild<GenreListAlbumsColumn*>();
    ASSERT_TRUE(column);
    ASSERT_EQ(model.genreListSelection(), u"Jazz"_qs);
    const auto shown = [&] {
        QStringList albums;
        for (GenreListAlbumBlock* block : column->blocks())
            albums.append(block->album().album);
        return albums;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown().size() == 2; }, 5000));
    // Descending by title puts Waltz before Kind, the reverse of the plain title order checked at
    // the end.
    EXPECT_EQ(shown(), (QStringList{u"Waltz"_qs, u"Kind"_qs}));
    EXPECT_EQ(TagBrowseSearch::genreColumnSortsOnMainThread(), mainThreadSorts)
        << "the turn the albums landed in looked their order up";

    // A sort picked afterwards applies at once.
    settings.setString(u"albumBrowseSortKey"_qs, u"albumTitle"_qs);
    // Checked without waiting: changing the key reorders the blocks already there within the same
    // call.
    EXPECT_EQ(shown(), (QStringList{u"Kind"_qs, u"Waltz"_qs}));
}

TEST_F(BrowseTagsLiveTest, ACoverMadeWhileItsPanelsUpdatesWereOffPaintsOnceTheyAreBack)
{
    // The grid, then the list, as a user switches.
    seedJazzAndRock();
    open(Section::genres);
    ASSERT_EQ(view->viewMode(), BrowseTagViewMode::grid);
    QTest::mouseClick(&view->viewModePicker()->button(BrowseTagViewMode::list), Qt::LeftButton, {}, QPoint(14, 14));
    GenreListAlbumsColumn* column = view->findChild<GenreListAlbumsColumn*>();
    ASSERT_TRUE(column);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !column->blocks().isEmpty() && column->blocks().first()->panel().artwork(); }, 5000));
    GenreListAlbumPanel& panel = column->blocks().first()->panel();

    // The state the switch can leave: the panel's updates off (inherited, not forced) while its
    // block's are on, and a cover made then for the block's next album; then the panel's updates
    // back on without Qt handing them to the cover.
    panel.setAttribute(Qt::WA_UpdatesDisabled, true);
    AlbumSummary next = column->blocks().first()->album();
    next.album += u" (Live)"_qs;
    // The new key makes this a different album to the panel, so it makes its cover while updates
    // are off.
    next.albumKey += u" (live)"_qs;
    panel.setInputs({next, {}, false, true});
    BrowsePanelAlbumArtwork* cover = panel.artwork();
    ASSERT_TRUE(cover);
    // Confirms the setup: a cover made under a panel with updates off starts with its own off too.
    ASSERT_FALSE(cover->updatesEnabled());
    // Clearing the attribute directly touches the panel alone. setUpdatesEnabled would pass the
    // change on to the children and hide the case under test.
    panel.setAttribute(Qt::WA_UpdatesDisabled, false);

    // Drawing the panel draws the cover.
    EventCounter paints(QEvent::Paint);
    cover->installEventFilter(&paints);
    panel.grab();
    // Drawing has to reach the cover and also leave its updates on, so that later repaints work
    // without another grab.
    EXPECT_GT(paints.count, 0);
    EXPECT_TRUE(cover->updatesEnabled());
    cover->removeEventFilter(&paints);
}

TEST_F(BrowseTagsLiveTest, TheSortMenuSortsTheSelectedGenresAlbumsInTheList)
{
    model.setGenres({tag(u"Jazz"_qs), tag(u"Rock"_qs)});
    open(Section::genres);
    BrowseToolbarSortMenuButton& sort = view->sortButton();
    EXPECT_EQ(sort.toolTip(), u"Sort genres"_qs);
    // No search or click is needed: switching the mode also selects the first genre and turns the
    // sort button over to that genre's albums.
    view->setViewMode(BrowseTagViewMode::list);
    ASSERT_EQ(model.genreListSelection(), u"Jazz"_qs);
    EXPECT_EQ(sort.toolTip(), u"Sort albums"_qs);
    Q_EMIT sort.sortMenu().aboutToShow();
    QAction* year = nullptr;
    for (QAction* action : sort.sortMenu().actions())
        if (action->text() == u"Year"_qs)
            year = action;
    ASSERT_TRUE(year);
    year->trigger();
    // With nothing stored, albums stand at Artist ascending, so choosing Year keeps the ascending
    // direction. The genre key stays unset, because in the list the menu sorts albums only.
    EXPECT_EQ(settings.stringValue(u"albumBrowseSortKey"_qs), u"yearAscending"_qs);
    EXPECT_FALSE(settings.stringValue(u"genreBrowseTagSortKey"_qs).has_value());
}

TEST_F(BrowseTagsLiveTest, TheDockOfferFollowsTheChrome)
{
    model.setGenres({tag(u"Rock"_qs)});
    open(Section::genres);
    // The offer isn't made in the same turn as the window opens, so its owner is awaited before
    // the subject is read.
    ASSERT_TRUE(QTest::qWaitFor([] { return BrowseDockPlayback::hasOwner(); }, 5000));
    EXPECT_EQ(BrowseDockPlayback::current().subject, u"Genres"_qs);
    EXPECT_TRUE(BrowseDockPlayback::canPlay());
    EXPECT_EQ(window->windowTitle(), u"Genres"_qs);

    // A drill page over the section takes the offer and the toolbar away.
    model.navigation.setDrill(LibraryNavigation::DrillRoute::artist(u"Someone"_qs));
    ASSERT_TRUE(model.navigation.drill());
    // The section is still selected beneath the drill page, so owning the chrome must depend on
    // the drill as well as the section.
    EXPECT_FALSE(view->ownsNavigationChrome());
    EXPECT_NE(BrowseDockPlayback::current().subject, u"Genres"_qs);
    EXPECT_NE(environment.toolbar().currentContent(), &view->toolbar());
    model.closeDrill();
    // Closing the drill gives the offer back without the section being selected again.
    ASSERT_TRUE(QTest::qWaitFor([&] { return BrowseDockPlayback::hasOwner(); }, 5000));

    // Composers with nothing to play offer a disabled Play.
    go(Section::composers);
    // Waits for the subject and not just for an owner, because the Genres offer may still be in
    // place when the section changes.
    ASSERT_TRUE(QTest::qWaitFor([] { return BrowseDockPlayback::current().subject == u"Composers"_qs; }, 5000));
    // No composers were set, so the offer names the section but has nothing to start.
    EXPECT_FALSE(BrowseDockPlayback::canPlay());
}

} // namespace browse_tags_tests
