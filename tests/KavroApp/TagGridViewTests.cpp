// The Genres and Composers grid: the tile artwork rules, the two layouts (composer headline and
// round tiles; favourite genres with their fold, then "All genres"), the genre cell's star, click
// and menu, the pooled rows of a large composer list, the tile-size debounce and the width policy.
#include "KavroApp/Artists/RoundGridViewport.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseHeadlineTitleRow.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Tags/GenreTileArtworkView.h"
#include "KavroApp/Tags/TagGridCell.h"
#include "KavroApp/Tags/TagGridView.h"
#include "KavroApp/Tags/TagTileArtwork.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "PointerEvents.h"

#include <cmath>
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

using namespace kavro;

namespace tag_grid_tests {

TEST(TagTileArtworkTest, DefaultDiameterSymbolStyleAndKind)
{
    // The pairs fit the tile less 36, held between 80 and 140. A tile of 140 gives 104 and 116
    // gives exactly 80; 100 would give 64 and is raised to 80, while 200 would give 164 and is cut
    // to 140.
    const std::pair<double, double> diameters[] = {{140, 104}, {100, 80}, {116, 80}, {200, 140}, {150, 114}};
    for (const auto& [tile, diameter] : diameters)
        EXPECT_EQ(TagTileArtwork::defaultDiameter(tile), diameter) << tile;

    using Kind = TagTileArtwork::Kind;
    // The flags are positional: the first one alone leads to the pattern and the last one alone to
    // the disc. With none set the rounded placeholder remains.
    const TagTileArtwork::Look genres{u"tag.fill"_qs, true, false, false};
    const TagTileArtwork::Look composers{u"music.quarternote.3"_qs, false, false, true};
    const TagTileArtwork::Look plain{u"tag.fill"_qs, false, false, false};
    // The pattern only on a grid tile: a genre list row shows the rounded placeholder.
    EXPECT_EQ(TagTileArtwork::kind(genres, TagRowStyle::gridTile), Kind::pattern);
    EXPECT_EQ(TagTileArtwork::kind(genres, TagRowStyle::listRow), Kind::roundedPlaceholder);
    EXPECT_EQ(TagTileArtwork::kind(composers, TagRowStyle::gridTile), Kind::disc);
    EXPECT_EQ(TagTileArtwork::kind(composers, TagRowStyle::listRow), Kind::disc);
    EXPECT_EQ(TagTileArtwork::kind(plain, TagRowStyle::gridTile), Kind::roundedPlaceholder);
    // The limit belongs to the smaller style: a disc of 80 still takes Title2, and 81 is the first
    // to take LargeTitle.
    EXPECT_EQ(TagTileArtwork::symbolTextStyle(Kind::disc, TagRowStyle::gridTile, 80), TextStyle::Title2);
    EXPECT_EQ(TagTileArtwork::symbolTextStyle(Kind::disc, TagRowStyle::gridTile, 81), TextStyle::LargeTitle);
    EXPECT_EQ(TagTileArtwork::symbolTextStyle(Kind::disc, TagRowStyle::listRow, 36), TextStyle::Title3);
    // The limit is the disc's own. A rounded placeholder on a tile takes LargeTitle even at 60.
    EXPECT_EQ(TagTileArtwork::symbolTextStyle(Kind::roundedPlaceholder, TagRowStyle::gridTile, 60), TextStyle::LargeTitle);
}

// One number fills both counts, so a test built on this cannot tell the two apart.
BrowseTagSummary tag(const QString& name, qint64 tracks = 3)
{
    return {name, tracks, tracks};
}

QList<BrowseTagSummary> tags(const QStringList& names)
{
    QList<BrowseTagSummary> out;
    for (const QString& name : names)
        out.append(tag(name));
    return out;
}

// The grid is made by show() and not in SetUp, so a test can first set the pins and settings that
// the new grid starts from. Time moves only when a test advances the manual scheduler, which makes
// the debounce exact, while exposure, hover and popups still need the real event loop. Clicks are
// recorded in plain lists and counters, and nothing acts on them.
class TagGridViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The gate is shared by the whole process, so its state is reset before and after a test,
        // both times with this scheduler in place.
        BrowseWindowLiveResizeGate::setSchedulerForTesting(&scheduler);
        BrowseWindowLiveResizeGate::resetForTesting();
        environment.setBrowseDetailContentWidth(900);
    }
    void TearDown() override
    {
        // The grid holds pointers to the model, settings, scheduler, engine and environment, so it
        // has to go before those members do. Deleting null is harmless when a test made no grid.
        delete grid;
        BrowseWindowLiveResizeGate::resetForTesting();
        BrowseWindowLiveResizeGate::setSchedulerForTesting(nullptr);
        // An empty sink ends the width test's capture, so the next test's events do not reach it.
        AlbumGridLiveDebug::setSinkForTesting({});
    }
    // The fixture owns the returned grid. A second call overwrites the pointer, so a test that
    // needs two grids deletes the first one itself.
    TagGridView& show(BrowseTagKind kind, int width = 900, int height = 700)
    {
        BrowseTagsConfig config;
        config.kind = kind;
        if (kind == BrowseTagKind::genres) {
            config.title = u"Genres"_qs;
            config.systemImage = u"tag.fill"_qs;
            config.showsGenrePatterns = true;
            config.showsGenrePinning = true;
            config.usesListSplitLayout = true;
        } else {
            config.title = u"Composers"_qs;
            config.systemImage = u"music.quarternote.3"_qs;
            config.useCircularGridPlaceholder = true;
        }
        // The set is looked up at the moment of the question, so a change to it counts from the
        // next time a cell asks.
        config.isPinned = [this](const QString& name) { return pinned.contains(name); };
        // A toggle is only noted down. The pin set stays as it was, and a test that wants the pin
        // to move changes the set and the lists itself.
        config.onTogglePin = [this](const QString& name) { toggled.append(name); };
        config.onSelect = [this](const QString& name) { selected.append(name); };
        BrowseTagsPlayActions actions;
        actions.playHeadline = [this] { ++headlinePlays; };
        actions.shuffleHeadline = [this] { ++headlineShuffles; };
        grid = new TagGridView({&model, &settings, &scheduler, &engine, &environment, nullptr}, config, actions);
        grid->setOwnsNavigationChrome([] { return true; });
        grid->setWindowFlag(Qt::FramelessWindowHint);
        grid->resize(width, height);
        grid->show();
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and so do
        // not compile in a function that returns a reference.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(grid));
        return *grid;
    }
    // Names come in the order the grid reports its cells, so comparisons also check which section
    // comes first.
    QStringList namesInView() const
    {
        QStringList out;
        for (TagGridCell* cell : grid->cellsInView())
            out.append(cell->tag().name);
        return out;
    }
    // Null for a tag that is scrolled out of view as well as for one that is not listed, so
    // callers assert first. Cells are pooled: look one up again after new lists or a scroll
    // instead of keeping the pointer.
    TagGridCell* cellNamed(const QString& name) const
    {
        for (TagGridCell* cell : grid->cellsInView())
            if (cell->tag().name == name)
                return cell;
        return nullptr;
    }
    // The move goes to the native window in its own coordinates, so Qt works out enter and leave
    // by itself, as with a real pointer. The widget's window must already be shown, or there is no
    // handle.
    void hover(QWidget* widget, QPoint at)
    {
        QWidget* top = widget->window();
        QTest::mouseMove(top->windowHandle(), widget->mapTo(top, at));
    }

    // The order of these members matters: the engine is built from the output, scheduler and
    // settings, and the environment from the model, engine and theme.
    InMemorySettingsStore settings;
    ManualScheduler scheduler;
    OfflineOutput output;
    PlaybackEngine engine{output, scheduler, settings};
    LibraryModel model{scheduler};
    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
    BrowseEnvironment environment{model, engine, theme};
    QSet<QString> pinned;
    QStringList toggled, selected;
    int headlinePlays = 0, headlineShuffles = 0;
    TagGridView* grid = nullptr;
};

TEST_F(TagGridViewTest, ComposersShowTheHeadlineThenRoundTilesInFixedRows)
{
    TagGridView& g = show(BrowseTagKind::composers);
    ASSERT_TRUE(g.headline());
    EXPECT_FALSE(g.favouriteHeader());
    // No composers: the headline's count is 0 and its playback is off; no rows.
    g.setLists({}, {});
    EXPECT_EQ(g.headline()->subtitleLabel().text(), u"0 composers"_qs);
    EXPECT_FALSE(g.headline()->playButton()->isEnabled());
    EXPECT_EQ(g.rowCount(), 0);

    // One composer: one row, its tile at the band's leading edge; the document ends at the last
    // row plus the default bottom inset of 20.
    g.setLists({}, tags({u"Bach"_qs}));
    EXPECT_EQ(g.headline()->subtitleLabel().text(), u"1 composer"_qs);
    ASSERT_EQ(g.rowCount(), 1);
    TagGridCell* bach = cellNamed(u"Bach"_qs);
    ASSERT_TRUE(bach);
    EXPECT_EQ(bach->look(), TagGridCell::Look::tagButton);
    EXPECT_EQ(bach->accessibleName(), u"Bach"_qs);
    const ArtistGridMetrics::Layout layout = g.gridLayout();
    // Layout values are fractional while widget positions are whole pixels, so the expected value
    // is rounded first.
    EXPECT_EQ(bach->x(), int(std::lround(layout.horizontalPadding)));
    // Composer rows leave 6 between tile and caption, where genre rows leave 8.
    EXPECT_NEAR(g.rowHeight(), layout.tileSize + 6 + TagGridCell::captionLineHeight(), 0.001);
    EXPECT_NEAR(g.documentHeight(), g.rowTop(0) + g.rowHeight() + 20, 0.001);
    EXPECT_EQ(g.headline()->x(), bach->x());

    // Play and Shuffle of the headline go to the surface's actions; a tile opens its composer.
    QTest::mouseClick(g.headline()->playButton(), Qt::LeftButton);
    QTest::mouseClick(g.headline()->shuffleButton(), Qt::LeftButton);
    EXPECT_EQ(headlinePlays, 1);
    EXPECT_EQ(headlineShuffles, 1);
    // The click lands 3 pixels above the cell's bottom edge, under the round tile, so the caption
    // must open the composer as well.
    QTest::mouseClick(bach, Qt::LeftButton, {}, QPoint(bach->width() / 2, bach->height() - 3));
    EXPECT_EQ(selected, QStringList{u"Bach"_qs});
    // A right click on a composer opens nothing.
    QTest::mouseClick(bach->window()->windowHandle(), Qt::RightButton, {}, bach->mapTo(bach->window(), QPoint(20, 20)));
    QApplication::processEvents();
    EXPECT_FALSE(QApplication::activePopupWidget());
}

TEST_F(TagGridViewTest, ThousandsOfComposersKeepCellsOnlyForTheRowsInView)
{
    QList<BrowseTagSummary> many;
    // Padding to four digits gives 3000 distinct names of equal length, so a cell's tag leads back
    // to exactly one index.
    for (int i = 0; i < 3000; ++i)
        many.append(tag(QStringLiteral("Composer %1").arg(i, 4, 10, QLatin1Char('0'))));
    TagGridView& g = show(BrowseTagKind::composers);
    g.setLists({}, many);
    const qint64 columns = g.gridLayout().columnCount;
    // With a single column the row and column sums below would prove nothing.
    ASSERT_GT(columns, 1);
    // Division rounded up, so that a last row with gaps still counts: 7 columns give 3006 / 7 =
    // 429 rows, of which the last holds 4 composers.
    EXPECT_EQ(g.rowCount(), (3000 + columns - 1) / columns);
    EXPECT_EQ(g.headline()->subtitleLabel().text(), u"3000 composers"_qs);
    // Rows repeat every row height plus 20. The extra one is for a scroll position that cuts a row
    // at both the top and the bottom: a viewport of 700 over a step of 200 gives 4, plus 1 makes
    // 5.
    const qsizetype visibleRows = qsizetype(std::ceil(g.viewport()->height() / (g.rowHeight() + 20))) + 1;
    EXPECT_LE(g.cellsInView().size(), visibleRows * columns);
    EXPECT_EQ(g.cellsInView().first()->tag().name, u"Composer 0000"_qs);

    // Scrolled to the end and back, row by row: the last composer shows, every cell sits at its
    // row's top, and the cells made stay a pool of about two screens.
    QScrollBar* bar = g.verticalScrollBar();
    for (int value = 0; value <= bar->maximum(); value += 97)
        bar->setValue(value);
    // The steps of 97 can stop short of the maximum, so the end is set outright.
    bar->setValue(bar->maximum());
    EXPECT_TRUE(namesInView().contains(u"Composer 2999"_qs));
    for (TagGridCell* cell : g.cellsInView()) {
        // Position follows from the index alone. With 5 columns, index 13 is row 2, column 3, so
        // its left edge is the padding plus three times the tile and its gap of 16.
        const qint64 index = many.indexOf(cell->tag());
        EXPECT_EQ(cell->y(), int(std::lround(g.rowTop(index / columns) - bar->value()))) << index;
        EXPECT_EQ(cell->x(), int(std::lround(g.gridLayout().horizontalPadding
                                             + double(index % columns) * (g.gridLayout().tileSize + 16))));
    }
    // findChildren() also counts hidden cells, so cells that scrolling made and then put aside
    // would show up here.
    EXPECT_LE(g.viewport()->findChildren<TagGridCell*>().size(), 2 * visibleRows * columns);
    EXPECT_NEAR(g.documentHeight(), g.rowTop(g.rowCount() - 1) + g.rowHeight() + 20, 0.001);
}

TEST_F(TagGridViewTest, FavouriteGenresFoldAndTheAllGenresSection)
{
    // Set before the grid exists, so the first cells already find their pins.
    pinned = {u"Jazz"_qs, u"Rock"_qs};
    TagGridView& g = show(BrowseTagKind::genres);
    EXPECT_FALSE(g.headline());
    g.setShowsFavouriteSection(true);
    g.setLists(tags({u"Jazz"_qs, u"Rock"_qs}), tags({u"Blues"_qs, u"Funk"_qs, u"Soul"_qs}));
    const qint64 columns = g.gridLayout().columnCount;
    // The three unpinned genres have to fit in one row for the row counts below to hold.
    ASSERT_GE(columns, 3);
    ASSERT_TRUE(g.favouriteHeader()->isVisible());
    EXPECT_EQ(g.favouriteToggle()->toolTip(), u"Hide favourite genres"_qs);
    EXPECT_TRUE(g.sectionDivider()->isVisible());
    EXPECT_TRUE(g.allGenresTitle()->isVisible());
    EXPECT_EQ(g.rowCount(), 2); // one favourites row, one of all genres
    EXPECT_EQ(namesInView(), (QStringList{u"Jazz"_qs, u"Rock"_qs, u"Blues"_qs, u"Funk"_qs, u"Soul"_qs}));
    // Every row: tile, 8, one caption line; the blocks of the stack 16 apart.
    EXPECT_NEAR(g.rowHeight(), g.gridLayout().tileSize + 8 + TagGridCell::captionLineHeight(), 0.001);
    const QRect header = g.favouriteHeader()->geometry();
    EXPECT_EQ(header.top(), 28);
    // QRect::bottom() is the last row of pixels inside the rectangle, hence the 1 to get below it
    // before the gap of 16. The tolerance of 1 covers rounding to whole pixels.
    EXPECT_NEAR(g.rowTop(0), header.bottom() + 1 + 16, 1);
    // The 4 on top of the stack's gap is the divider's own top padding.
    EXPECT_NEAR(g.sectionDivider()->y(), g.rowTop(0) + g.rowHeight() + 16 + 4, 1);
    EXPECT_LT(g.allGenresTitle()->geometry().bottom(), g.rowTop(1));
    // A genre page ends 36 below its last row, made up of 16 and 20; a composer page ends 20
    // below.
    EXPECT_NEAR(g.documentHeight(), g.rowTop(1) + g.rowHeight() + 16 + 20, 0.001);

    // Folding writes the setting; the favourites' rows go, the header stays.
    QTest::mouseClick(g.favouriteToggle(), Qt::LeftButton);
    EXPECT_EQ(settings.boolValue(TagGridView::favouriteSectionVisibleSettingsKey), false);
    EXPECT_EQ(g.favouriteToggle()->toolTip(), u"Show favourite genres"_qs);
    EXPECT_EQ(g.favouriteToggle()->accessibleName(), u"Show favourite genres"_qs);
    EXPECT_TRUE(g.favouriteHeader()->isVisible());
    EXPECT_EQ(g.rowCount(), 1);
    EXPECT_EQ(namesInView(), (QStringList{u"Blues"_qs, u"Funk"_qs, u"Soul"_qs}));
    // The divider has no top padding while folded.
    EXPECT_NEAR(g.sectionDivider()->y(), g.favouriteHeader()->geometry().bottom() + 1 + 16, 1);
    QTest::mouseClick(g.favouriteToggle(), Qt::LeftButton);
    EXPECT_EQ(settings.boolValue(TagGridView::favouriteSectionVisibleSettingsKey), true);
    // Unfolding brings the row back without new lists, so the grid must keep the favourites while
    // they are folded.
    EXPECT_EQ(g.rowCount(), 2);

    // Favourites only: no divider and no "All genres".
    g.setLists(tags({u"Jazz"_qs}), {});
    EXPECT_TRUE(g.favouriteHeader()->isVisible());
    EXPECT_FALSE(g.sectionDivider()->isVisible());
    EXPECT_FALSE(g.allGenresTitle()->isVisible());
    EXPECT_EQ(namesInView(), QStringList{u"Jazz"_qs});

    // Without the favourites section: only the tiles.
    g.setShowsFavouriteSection(false);
    g.setLists({}, tags({u"Blues"_qs}));
    EXPECT_FALSE(g.favouriteHeader()->isVisible());
    EXPECT_FALSE(g.sectionDivider()->isVisible());
    EXPECT_FALSE(g.allGenresTitle()->isVisible());
    // The first row moves up to 28, where the header began, and leaves no gap for the hidden
    // blocks.
    EXPECT_NEAR(g.rowTop(0), 28, 0.001);
    // Nothing at all: an empty stack.
    g.setLists({}, {});
    EXPECT_EQ(g.rowCount(), 0);
    EXPECT_TRUE(g.cellsInView().isEmpty());
}

TEST_F(TagGridViewTest, TheGenreCellsStarTogglesThePinAndTheCellOpensTheGenre)
{
    pinned = {u"Jazz"_qs};
    TagGridView& g = show(BrowseTagKind::genres);
    g.setShowsFavouriteSection(true);
    g.setLists(tags({u"Jazz"_qs}), tags({u"Blues"_qs, u"A genre with a name far too long to fit under its tile"_qs}));
    TagGridCell* jazz = cellNamed(u"Jazz"_qs);
    TagGridCell* blues = cellNamed(u"Blues"_qs);
    ASSERT_TRUE(jazz && blues);
    EXPECT_EQ(jazz->look(), TagGridCell::Look::genreCell);
    ASSERT_TRUE(jazz->genreArtwork());
    EXPECT_EQ(jazz->genreArtwork()->genreName(), u"Jazz"_qs);
    // The artwork is a square as wide as the cell, with the caption below it.
    EXPECT_EQ(jazz->genreArtwork()->size(), QSize(jazz->width(), jazz->width()));

    // A pinned genre shows its star without hovering; an unpinned one hides it (a click there
    // opens the genre) until the pointer is over the cell.
    ASSERT_TRUE(jazz->favouriteStar());
    EXPECT_TRUE(jazz->favouriteStar()->isVisible());
    EXPECT_FALSE(blues->favouriteStar()->isVisible());
    // A hidden widget keeps its geometry, so the star's place is known before it is shown. The
    // click is then sent to the cell itself at that spot.
    const QPoint starSpot = blues->favouriteStar()->geometry().center();
    QTest::mouseClick(blues, Qt::LeftButton, {}, starSpot);
    EXPECT_EQ(selected, QStringList{u"Blues"_qs});
    EXPECT_TRUE(toggled.isEmpty());

    hover(blues, QPoint(blues->width() / 2, blues->height() - 4)); // over the caption
    // Hover arrives through the event loop, so both the state and the star are waited for. The
    // pointer is on the caption, which shows that the whole cell counts and not just the artwork.
    ASSERT_TRUE(QTest::qWaitFor([&] { return blues->isHovered() && blues->favouriteStar()->isVisible(); }, 5000));
    QTest::mouseClick(blues->favouriteStar(), Qt::LeftButton);
    EXPECT_EQ(toggled, QStringList{u"Blues"_qs});
    EXPECT_EQ(selected, QStringList{u"Blues"_qs}); // the star's click opens nothing
    // The lower left corner of the viewport is well away from the Blues cell, so this move makes
    // the pointer leave it.
    hover(g.viewport(), QPoint(2, g.viewport()->height() - 2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !blues->isHovered(); }, 5000));
    EXPECT_FALSE(blues->favouriteStar()->isVisible());

    // The long name stays on one line, elided.
    TagGridCell* longName = cellNamed(u"A genre with a name far too long to fit under its tile"_qs);
    ASSERT_TRUE(longName);
    // The cell is found by its full tag name; just the displayed text is shortened and ends in an
    // ellipsis.
    EXPECT_TRUE(longName->displayedName().endsWith(QChar(0x2026)));

    // The menu's favourite entry toggles through the same action.
    QMenu* menu = test::rightClickMenu(jazz, QPoint(20, 20));
    ASSERT_TRUE(menu);
    QAction* entry = test::menuEntry(menu, u"Remove from Favourite Genres"_qs);
    ASSERT_TRUE(entry);
    entry->trigger();
    menu->close();
    // The popup must be gone before the test goes on, as an open one takes the mouse input.
    ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, 5000));
    EXPECT_EQ(toggled, (QStringList{u"Blues"_qs, u"Jazz"_qs}));

    // Once the surface moves Blues into the favourites, its rebuilt cell shows the filled star.
    pinned.insert(u"Blues"_qs);
    g.setLists(tags({u"Jazz"_qs, u"Blues"_qs}), {});
    ASSERT_TRUE(cellNamed(u"Blues"_qs));
    EXPECT_TRUE(cellNamed(u"Blues"_qs)->isPinned());
    EXPECT_TRUE(cellNamed(u"Blues"_qs)->favouriteStar()->isVisible());
}

TEST_F(TagGridViewTest, TileSizeBurstsLayOutTheLastSizeAndTheSliderStoresIt)
{
    // Stored before the grid is made, which starts from the saved size and does not wait for the
    // debounce.
    settings.setDouble(TagGridView::tileSizeSettingsKey, 160);
    TagGridView& g = show(BrowseTagKind::composers);
    EXPECT_EQ(g.layoutTileSize(), 160);
    QList<double> announced;
    QObject::connect(&g, &TagGridView::layoutTileSizeChanged, &g, [&](double size) { announced.append(size); });
    int writes = 0;
    QObject::connect(&settings, &SettingsStore::valueChanged, &g, [&](const QString& key) {
        // The comparison adds 1 for this key and 0 for the rest. It counts changes from any
        // source, the test's own included.
        writes += key == TagGridView::tileSizeSettingsKey;
    });
    // Showing the grid has already packed it, so the burst is measured from here.
    const qint64 repacks = g.repackCount();
    // The sizes come 0.02 apart, and each one starts the wait of 0.05 again. Without the restart
    // the first size would be laid out at 0.05, in the middle of the burst. After the loop 0.02
    // have passed since 120, and the further 0.03 below completes the wait.
    for (double size : {200.0, 150.0, 180.0, 120.0}) {
        g.scheduleLayoutTileSize(size, true);
        scheduler.advance(0.02);
    }
    EXPECT_EQ(g.layoutTileSize(), 160);
    scheduler.advance(0.03);
    EXPECT_EQ(g.layoutTileSize(), 120);
    EXPECT_EQ(settings.doubleValue(TagGridView::tileSizeSettingsKey), 120);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(announced, QList<double>{120});
    EXPECT_EQ(g.repackCount(), repacks + 1);
    EXPECT_EQ(g.gridLayout(), ArtistGridMetrics::compute(g.packingWidth(), 120));

    // The setting moved elsewhere (the other tag surface's slider): laid out, not written again.
    settings.setDouble(TagGridView::tileSizeSettingsKey, 130);
    // A change of the setting goes through the same wait of 0.05 as the slider.
    scheduler.advance(0.05);
    EXPECT_EQ(g.layoutTileSize(), 130);
    // The second write is the setDouble() above.
    EXPECT_EQ(writes, 2);
    EXPECT_EQ(announced, (QList<double>{120, 130}));
}

TEST_F(TagGridViewTest, TheBottomInsetFollowsTheCompactBarWithATrack)
{
    TagGridView& composers = show(BrowseTagKind::composers);
    // Copied out because this grid is deleted before the second one is made; the fixture holds one
    // at a time.
    const double composerInset = composers.bottomInset();
    delete grid;
    grid = nullptr;
    TagGridView& genres = show(BrowseTagKind::genres);
    EXPECT_EQ(composerInset, 20);
    EXPECT_EQ(genres.bottomInset(), 36);
    // Compact style alone changes nothing: the larger inset needs a loaded track as well.
    settings.setString(u"playbackBarStyle"_qs, u"compact"_qs);
    EXPECT_EQ(genres.bottomInset(), 36); // nothing loaded
    Track track;
    track.id = 1;
    track.path = u"/music/one.flac"_qs;
    track.title = u"One"_qs;
    track.durationSeconds = 100;
    engine.playAlbumTracks({track}, 0, true);
    ASSERT_TRUE(engine.currentTrack());
    // The 16 stays and the default 20 gives way to 112, so the page ends 128 below its last row
    // instead of 36.
    EXPECT_EQ(genres.bottomInset(), 16 + 112);
    // The inset follows the setting while the track stays loaded, with no new lists or layout call
    // in between.
    settings.setString(u"playbackBarStyle"_qs, u"floating"_qs); // unknown: as "bar"
    EXPECT_EQ(genres.bottomInset(), 36);
}

TEST_F(TagGridViewTest, TheWidthPolicyIsTheRoundGridsUnderTheTagPrefix)
{
    QStringList lines;
    // Installed before the grid is made, so events from the first measurement are caught too.
    AlbumGridLiveDebug::setSinkForTesting([&](const QString& event, const QString&) { lines.append(event); });
    TagGridView& g = show(BrowseTagKind::genres, 900);
    // The first measurement settles at once (bounded by the 900-point detail column) and packs the grid.
    EXPECT_NEAR(g.widthPolicy().settledViewportWidth, 900, 14.1);
    // No size is stored in this test, so the grid packs with the default tile of 140.
    EXPECT_EQ(g.gridLayout(), ArtistGridMetrics::compute(g.widthPolicy().settledViewportWidth, 140));
    environment.setBrowseDetailContentWidth(1000);
    // 3000 is far wider than the detail column of 1000, so the policy refuses it and reports that
    // under the tag prefix.
    g.widthPolicy().scheduleViewportWidthUpdate(3000, true);
    EXPECT_TRUE(lines.contains(u"tag.viewport.reject"_qs));
    for (const QString& line : lines)
        EXPECT_FALSE(line.startsWith(u"artist."_qs)) << line.toStdString();
    // A narrower window re-packs: fewer columns, never below one.
    const qint64 before = g.gridLayout().columnCount;
    g.resize(420, 700);
    // The manual scheduler is not advanced here, so the new packing has to come from the event
    // loop alone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return g.gridLayout().columnCount < before; }, 5000));
    EXPECT_GE(g.gridLayout().columnCount, 1);
}

} // namespace tag_grid_tests
