// The Test3 resize test surface: its panel's texts and columns, the tile controls' sizes, and the
// live surface's packing, expansion and hover driven with mouse events on its grid.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "KavroApp/TestSurfaces/GridResizeTest3MockCatalog.h"
#include "KavroApp/TestSurfaces/GridResizeTest3View.h"

namespace kavro {
namespace {

using Panel = GridResizeTest3ExpandedPanel;

Track trackOf(double seconds, QString artist = QStringLiteral("A"))
{
    Track t;
    t.durationSeconds = seconds;
    t.artist = std::move(artist);
    return t;
}

TEST(Test3Panel, FormatsDurationsSummariesAndTheYearGenreLine)
{
    // Seconds are rounded before they are split: 59.5 becomes 60 and reads 1:00, 89.4 becomes 89
    // and reads 1:29. An hour stays in minutes, and a negative length reads as zero.
    const std::pair<double, const char*> durations[] = {{95, "1:35"}, {414, "6:54"}, {59.5, "1:00"}, {89.4, "1:29"}, {3600, "60:00"}, {-3, "0:00"}};
    for (const auto& [seconds, text] : durations)
        EXPECT_EQ(Panel::formatDuration(seconds), QLatin1String(text)) << seconds;
    EXPECT_EQ(Panel::tracksSummary({trackOf(95)}), u"1 track \u00b7 1:35");
    // The lengths are summed first: 108 + 137 + 166 = 411 seconds, which is 6 minutes and 51
    // seconds.
    EXPECT_EQ(Panel::tracksSummary({trackOf(108), trackOf(137), trackOf(166)}), u"3 tracks \u00b7 6:51");
    EXPECT_EQ(Panel::tracksSummary({}), u"0 tracks \u00b7 0:00");

    AlbumSummary album;
    album.year = 1971;
    album.representativeGenre = QStringLiteral("Indie Rock");
    EXPECT_EQ(Panel::yearGenreLine(album), u"1971 \u2013 Indie Rock");
    album.year.reset();
    album.representativeGenre = QStringLiteral("Electronic");
    EXPECT_EQ(Panel::yearGenreLine(album), u"Electronic");
    album.year = 2001;
    // The genre is set here but holds an empty string, which must count as missing: no dash may
    // trail the year.
    album.representativeGenre = QString();
    EXPECT_EQ(Panel::yearGenreLine(album), u"2001");
    album.year.reset();
    // With neither year nor genre there is no line at all, not an empty one.
    EXPECT_FALSE(Panel::yearGenreLine(album));
}

TEST(Test3Panel, SplitsTheTracksIntoTwoColumnsFrom1040Points)
{
    const QList<Track> five(5, trackOf(1));
    // The limit is inclusive: 1039 still gives one column, 1040 gives two. An odd count puts the
    // extra track in the first column, so five split into three and two.
    EXPECT_EQ(Panel::trackColumns(five, 1039).size(), 1);
    const QList<QList<Track>> split = Panel::trackColumns(five, 1040);
    ASSERT_EQ(split.size(), 2);
    EXPECT_EQ(split[0].size(), 3);
    EXPECT_EQ(split[1].size(), 2);
    EXPECT_EQ(Panel::trackColumns(QList<Track>(28, trackOf(1)), 1200)[1].size(), 14);
    // A single track at a wide size still yields two columns, the second one empty, so index 1
    // stays valid.
    EXPECT_EQ(Panel::trackColumns({trackOf(1)}, 1200)[1].size(), 0);
}

TEST(Test3Tile, ControlsScaleWithTheTileAndStopAtTheirCaps)
{
    // The diameter is 0.21 of the tile and the inset 0.045: 140 gives 29.4 and 6.3. At 291 these
    // would be about 61 and 13, so the caps of 40 and 8 apply.
    EXPECT_DOUBLE_EQ(GridResizeTest3Tile::controlDiameter(140), 29.4);
    EXPECT_DOUBLE_EQ(GridResizeTest3Tile::controlInset(140), 6.3);
    EXPECT_DOUBLE_EQ(GridResizeTest3Tile::controlDiameter(170), 35.7);
    EXPECT_DOUBLE_EQ(GridResizeTest3Tile::controlInset(170), 7.65);
    EXPECT_DOUBLE_EQ(GridResizeTest3Tile::controlDiameter(291), 40);
    EXPECT_DOUBLE_EQ(GridResizeTest3Tile::controlInset(291), 8);
    EXPECT_NE(GridResizeTest3Tile::placeholderColour(QStringLiteral("k"), true),
              GridResizeTest3Tile::placeholderColour(QStringLiteral("k"), false));
}

class Test3SurfaceTest : public ::testing::Test {
protected:
    // Each test starts from an exposed window 1000 wide, which packs six columns; the row numbers
    // below count on that.
    void SetUp() override
    {
        view.resize(1000, 700);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    QPoint centreOf(const QRectF& rect) const { return rect.center().toPoint(); }
    // The pointer moved over the grid (tracked moves, no button held).
    static void hover(QWidget* grid, QPoint at)
    {
        // The event is built by hand and sent straight to the grid, so the result doesn't depend
        // on where the real pointer is.
        QMouseEvent move(QEvent::MouseMove, at, grid->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(grid, &move);
    }
    GridResizeTest3View view{nullptr};
};

TEST_F(Test3SurfaceTest, PacksByItsOwnRuleAndShowsItInTheHeader)
{
    EXPECT_EQ(view.headerLabelText(), u"120 albums \u00b7 width 1000 \u00b7 6 cols \u00b7 tile 151");
    EXPECT_NEAR(view.tile(), 151.3333, 1e-3);
    // The widths fit 32 of side margin, gaps of 12 and tiles of at least 140. Columns are (width -
    // 20) / 152 rounded down, but at least one: 324 gives exactly 2, 323 gives 1. The tile then
    // shares out what is left: at 800, (800 - 32 - 4 * 12) / 5 = 144. At 100 the minimum of 140
    // holds although it is wider than the window.
    const struct {
        int width;
        qint64 columns;
        double tile;
    } cases[] = {{100, 1, 140}, {323, 1, 291}, {324, 2, 140}, {336, 2, 146}, {800, 5, 144}, {1280, 8, 145.5}};
    for (const auto& c : cases) {
        view.resize(c.width, 700);
        EXPECT_EQ(view.columns(), c.columns) << c.width;
        EXPECT_DOUBLE_EQ(view.tile(), c.tile) << c.width;
    }
    // Only the label rounds: the tile itself stays 145.5 while the header says 146.
    EXPECT_EQ(view.headerLabelText(), u"120 albums \u00b7 width 1280 \u00b7 8 cols \u00b7 tile 146");
}

TEST_F(Test3SurfaceTest, ATapExpandsUnderTheAlbumsRowAndTheExpansionFollowsTheAlbum)
{
    QWidget* grid = view.gridContent();
    ASSERT_TRUE(grid);
    const qsizetype album = 3 * 6 + 2; // row 3 at 6 columns
    // Read before the tap, as the baseline for how far the row below moves once the panel opens.
    const double nextRowTop = view.artworkRect(album + 6).top();
    QTest::mouseClick(grid, Qt::LeftButton, {}, centreOf(view.artworkRect(album)));
    EXPECT_EQ(view.expandedAlbumKey(), GridResizeTest3MockCatalog::albums().at(album).albumKey);
    EXPECT_EQ(view.expansionRow(), 3);
    GridResizeTest3ExpandedPanel* panel = view.expansionPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->objectName(), u"test3-expansion-3");
    EXPECT_GE(panel->geometry().top(), view.captionRect(album).bottom());
    // The rows below make room for it; the rows above stay.
    EXPECT_DOUBLE_EQ(view.artworkRect(album + 6).top(), nextRowTop + panel->height());
    EXPECT_GE(view.artworkRect(album + 6).top(), panel->geometry().bottom());
    // Each row takes the tile, 50 for the caption and a gap of 12. The album above is in row 2, so
    // its top is two such heights down, with no share of the panel's height.
    EXPECT_DOUBLE_EQ(view.artworkRect(album - 6).top(), 2 * (view.tile() + 50 + 12));

    // Narrower: five columns put the album in row 4, and the panel goes with it.
    view.resize(800, 700);
    // The album is index 20, so 20 / 5 gives row 4 where 20 / 6 gave row 3. The expansion is tied
    // to the album's key, and its row is worked out again from the column count.
    EXPECT_EQ(view.expansionRow(), 4);
    ASSERT_TRUE(view.expansionPanel());
    EXPECT_EQ(view.expansionPanel()->objectName(), u"test3-expansion-4");

    // The caption takes the tap too; a second tap on the same album closes it, another opens there.
    QTest::mouseClick(grid, Qt::LeftButton, {}, centreOf(view.captionRect(album)));
    EXPECT_FALSE(view.expandedAlbumKey());
    EXPECT_FALSE(view.expansionPanel());
    QTest::mouseClick(grid, Qt::LeftButton, {}, centreOf(view.artworkRect(0)));
    EXPECT_EQ(view.expansionRow(), 0);
}

TEST_F(Test3SurfaceTest, HoverShowsTheControlsAndLeavingHidesThemShortlyAfter)
{
    QWidget* grid = view.gridContent();
    hover(grid, centreOf(view.artworkRect(7)));
    EXPECT_EQ(view.hoveredAlbum(), 7);
    // A click on a control is not a tap on the tile (without an environment it does nothing).
    QTest::mouseClick(grid, Qt::LeftButton, {}, centreOf(view.playControlRect(7)));
    QTest::mouseClick(grid, Qt::LeftButton, {}, centreOf(view.favouriteControlRect(7)));
    EXPECT_FALSE(view.expandedAlbumKey());
    // Off the squares: hidden once the short delay has passed.
    hover(grid, QPoint(2, 2));
    EXPECT_EQ(view.hoveredAlbum(), 7);
    // The 5000 milliseconds are only the longest wait, not the delay itself; the check above shows
    // that hiding is not immediate.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.hoveredAlbum(); }, 5000));
}

} // namespace
} // namespace kavro
