// The window's small browse pieces: skeleton layouts, the tile-size slider's placement and
// bindings, the detail width's tolerances and the grids' live scroll pin.
#include "KavroApp/AlbumGrid/AlbumGridSkeletonView.h"
#include "KavroApp/AlbumGrid/BrowseDetailViewportWidth.h"
#include "KavroApp/Artists/ArtistGridSkeletonView.h"
#include "KavroApp/Browse/BrowseGridLiveScrollPin.h"
#include "KavroApp/Browse/BrowseKeepAliveTileSizeSliderOverlay.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/LibrarySource/LibrarySourceSkeletonView.h"
#include "KavroApp/Playlists/PlaylistGridSkeletonView.h"
#include "KavroApp/Search/SearchOptimisticShellView.h"
#include "KavroApp/Tags/TagGridSkeletonView.h"
#include "LibraryCore/Browse/AlbumGridMetrics.h"
#include "LibraryCore/Browse/AlbumGridViewportResizePolicy.h"
#include "LibraryCore/Support/Scheduler.h"

#include <gtest/gtest.h>
#include <QScrollArea>
#include <QScrollBar>

using namespace kavro;
using Section = LibraryNavigation::Section;

TEST(SurfaceSkeletons, TileCountsFollowTheViewportAndTheTileShape)
{
    ArtistGridMetrics::Layout five;
    five.columnCount = 5;
    five.tileSize = 150;
    five.rowSpacing = 24;
    // The 224 is the 150-point tile, the 24-point spacing and a further 50. Rows are rounded up so
    // a partly visible last row is still drawn, and 4 rows of 5 columns give the 20 tiles checked
    // next.
    EXPECT_EQ(ArtistGridSkeletonView::rowCount(five, 800), 4) << "224-point rows: 3.57 up to 4";
    EXPECT_EQ(ArtistGridSkeletonView::tileCount(five, 800), 20);
    ArtistGridMetrics::Layout none = five;
    // Zero columns and zero height would multiply to no tiles at all. Both factors have a floor,
    // so the count is 1 * 2 = 2.
    none.columnCount = 0;
    EXPECT_EQ(ArtistGridSkeletonView::tileCount(none, 0), 2) << "one column, two rows at least";

    struct Tag {
        double tile, aspect, viewport;
        qint64 rows, columns, tiles;
        double cardHeight;
    };
    // Tiles are rows times columns, as 4 * 9 = 36 in the last case. The card height is tile times
    // aspect with a floor: 180 * 0.5 = 90 stands, but 100 * 0.5 = 50 is raised to 72.
    const Tag tags[] = {{180, 0.5, 600, 4, 5, 20, 90}, {400, 0.5, 300, 2, 3, 6, 200}, {100, 0.5, 300, 4, 9, 36, 72}};
    for (const Tag& t : tags) {
        SCOPED_TRACE(t.tile);
        EXPECT_EQ(TagGridSkeletonView::cardHeight(t.tile, t.aspect), t.cardHeight);
        EXPECT_EQ(TagGridSkeletonView::rowCount(t.tile, t.aspect, t.viewport), t.rows);
        EXPECT_EQ(TagGridSkeletonView::estimatedColumns(t.tile), t.columns);
        EXPECT_EQ(TagGridSkeletonView::tileCount(t.tile, t.aspect, t.viewport), t.tiles);
    }

    // Playlist tiles: title widths cycle by three, subtitles alternate.
    EXPECT_EQ(PlaylistGridSkeletonView::tile(800, 3).title.width(), 118);
    // Index 3 is back at the start of the title cycle (3 mod 3 = 0) but odd for the subtitle, so
    // the two patterns are told apart by one tile.
    EXPECT_EQ(PlaylistGridSkeletonView::tile(800, 3).subtitle.width(), 58);
    EXPECT_EQ(PlaylistGridSkeletonView::tile(800, 1).title.width(), 96);
    // Unlike the artist count above, which never drops below two, a playlist skeleton built with 0
    // has no tiles.
    PlaylistGridSkeletonView empty(0);
    EXPECT_TRUE(empty.tileRects().isEmpty());

    // The library source without page chrome starts at its corner; with it, inside the paddings.
    EXPECT_EQ(LibrarySourceSkeletonView::stackOrigin(1200, false), QPointF(0, 0));
    EXPECT_EQ(LibrarySourceSkeletonView::stackOrigin(1200, true), QPointF(24, 28));
    // The block is capped at 1920, so (2400 - 1920) / 2 = 240 is left on each side and the
    // 24-point padding is added inside it.
    EXPECT_EQ(LibrarySourceSkeletonView::stackOrigin(2400, true), QPointF(240 + 24, 28)) << "1920 wide, centred";

    // The album placeholder lays out for at least 580 points.
    EXPECT_EQ(AlbumGridSkeletonView::placeholderMetrics(400, 160), AlbumGridSkeletonView::placeholderMetrics(580, 160));
    // The expected width comes from the grid's own metrics function rather than a literal, so the
    // placeholder has to pass on the same inputs as the real grid to agree with it.
    EXPECT_EQ(AlbumGridSkeletonView::placeholderMetrics(1200, 160).layoutWidth,
              AlbumGridMetrics::compute({.availableWidth = 1200, .preferredTileSize = 160, .layoutReferenceWidth = 1200}).layoutWidth);

    // The search field picture: never over 560, centred; the block 1920 at most.
    const QRectF wide = SearchOptimisticShellView::fieldRect(2400);
    EXPECT_EQ(wide.width(), 560);
    EXPECT_EQ(wide.center().x(), 1200);
    // Under the 560 cap the field takes the view's width less 48, here 352.
    EXPECT_EQ(SearchOptimisticShellView::fieldRect(400).width(), 400 - 48);
    EXPECT_EQ(SearchOptimisticShellView::materialOpacity(ColorScheme::Dark), 0.14);
    EXPECT_EQ(SearchOptimisticShellView::materialOpacity(ColorScheme::Light), 0.08);
}

TEST(TileSizeSlider, PlacementAndTheSettingOfEachSection)
{
    using Slider = BrowseKeepAliveTileSizeSliderOverlay;
    EXPECT_EQ(Slider::bottomPadding(false, u"compact"_qs, 1200), 16) << "no track: whatever the style";
    EXPECT_EQ(Slider::bottomPadding(true, u"bar"_qs, 1200), 20);
    // A very narrow column gets a fixed 100 instead of a value worked out from the bar. The next
    // check only bounds the result from below, because the exact figure depends on the compact
    // bar's height.
    EXPECT_EQ(Slider::bottomPadding(true, u"compact"_qs, 90), 100) << "a 90-point column";
    EXPECT_GT(Slider::bottomPadding(true, u"compact"_qs, 600), 16);

    EXPECT_EQ(Slider::binding(Section::albums, u"grid"_qs)->key, u"albumGridPreferredTileSize"_qs);
    EXPECT_EQ(Slider::binding(Section::albums, u"grid"_qs)->maximum, 400);
    EXPECT_EQ(Slider::binding(Section::artists, {})->minimum, 110);
    // Only the list mode withholds the slider from genres. An unknown mode text still gets the
    // grid's setting.
    EXPECT_EQ(Slider::binding(Section::genres, u"anything"_qs)->key, u"browseTagGridPreferredTileSize"_qs);
    EXPECT_FALSE(Slider::binding(Section::genres, u"list"_qs));
    EXPECT_FALSE(Slider::binding(Section::songs, {}));
    EXPECT_FALSE(Slider::binding(Section::composers, {}));
}

TEST(BrowseDetailViewportWidthTest, MeasurementsWithinTheToleranceStandOthersGiveWayToTheAuthority)
{
    namespace Width = BrowseDetailViewportWidth;
    Width::Surroundings around;
    around.windowContentWidth = 1200;
    // The sidebar's 250 and the detail's 950 fill the 1200-point window exactly, which makes 950
    // the width that measurements are compared with.
    around.split = {250.0, 950.0};
    // Works out the width expected when a measurement is rejected, by the route of quantize,
    // sample, resolve and quantize again. It captures the surroundings by reference, so the live
    // resize flag set further down counts in later calls.
    const auto authority = [&](double measured) {
        return AlbumGridMetrics::quantizedViewportWidth(
            AlbumGridViewportWidthAuthority::resolve(Width::sample(around, AlbumGridMetrics::quantizedViewportWidth(measured), 950, false, 0)));
    };
    EXPECT_EQ(Width::trusted(around, 0, 950, false, 0), 0) << "no measurement";
    EXPECT_EQ(Width::trusted(around, 1200, 950, false, 0), authority(1200)) << "reaches into the sidebar";
    // Without this the equality above would also hold if the authority simply handed the 1200
    // back.
    EXPECT_NE(Width::trusted(around, 1200, 950, false, 0), 1200);
    // 960 is 10 over 1200 - 250 = 950, inside the tolerance of 16, so the measurement itself is
    // returned.
    EXPECT_EQ(Width::trusted(around, 960, 950, false, 0), 960) << "within 16 of window less sidebar";
    around.liveResize = true;
    EXPECT_EQ(Width::trusted(around, 1300, 950, false, 0), authority(1300)) << "wider than the window, even live";
    // During a live resize a width that fits the window is kept and rounded to the live step, not
    // replaced by the authority's answer.
    EXPECT_EQ(Width::trusted(around, 900, 950, false, 0),
              AlbumGridViewportResizePolicy::quantizeWidth(900, AlbumGridViewportResizePolicy::liveWindowQuantizationStep()));

    // Without container or window: the measurement stands for the pane, the window is 0.
    const Width::Surroundings nothing;
    const auto s = Width::sample(nothing, 700, 50, true, 0);
    EXPECT_EQ(s.paneWidth, 700);
    EXPECT_EQ(s.splitDetailWidth, 0);
    EXPECT_EQ(s.windowContentWidth, 0);
    EXPECT_EQ(s.staleDetailWidth, 700) << "the detail width under 100 gives way to the measurement";
    EXPECT_EQ(s.minimumBrowseWidth, 580);
    EXPECT_EQ(s.fallbackSidebarWidth, 230);
    EXPECT_TRUE(s.sidebarCollapsed);

    // A visible width equal to the window beside a measured sidebar is not trusted.
    Width::Surroundings container;
    container.hasContainer = true;
    container.containerWidth = 1200;
    container.containerVisibleDetailWidth = 1200;
    container.windowContentWidth = 1200;
    container.split = {250.0, std::nullopt};
    // Both the measurement and the detail width are 0 here, so the result has to come from the
    // container and the split. The checks bound it between 100 and the window's 1200 instead of
    // fixing the value.
    const double packed = Width::resolvedPackingWidth(container, 0, 0, false, 0);
    EXPECT_GT(packed, 100);
    EXPECT_LT(packed, 1200);
}

namespace {

// A grid's scroll area shown offscreen and the pin's gates on a manual clock.
class LiveScrollPinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The gate and the pin keep static state that outlives a test, so both are reset here and
        // again in TearDown.
        BrowseWindowLiveResizeGate::setSchedulerForTesting(&scheduler);
        BrowseWindowLiveResizeGate::resetForTesting();
        BrowseGridLiveScrollPin::resetForTesting();
        area.resize(900, 400);
        // No widget is set in the area, so its range is given by hand. With a scroll bar's default
        // maximum of 99 the positions used below would be clamped.
        area.verticalScrollBar()->setRange(0, 5000);
        area.show();
    }
    void TearDown() override
    {
        BrowseGridLiveScrollPin::resetForTesting();
        BrowseWindowLiveResizeGate::resetForTesting();
        // The scheduler is a member of this fixture, so the static gate must let go of it before
        // the fixture is destroyed.
        BrowseWindowLiveResizeGate::setSchedulerForTesting(nullptr);
    }
    // Every tile of rows 0...rows-1, `stride` apart.
    void report(const BrowseGridLiveScrollPin::LayoutKey& key, int rows, double stride)
    {
        // The layout is declared before its items, whose reports carry the same key. With 4
        // columns and a stride of 212, index 8 falls in row 8 / 4 = 2 at 424 and carries the token
        // 9.
        BrowseGridLiveScrollPin::declareLayout(u"artists"_qs, key);
        for (qint64 i = 0; i < key.columnCount * rows; ++i)
            BrowseGridLiveScrollPin::noteItem(u"artists"_qs, i, double(i / key.columnCount) * stride, key, quint64(i + 1));
    }
    int y() const { return area.verticalScrollBar()->value(); }

    ManualScheduler scheduler;
    QScrollArea area;
};

} // namespace

TEST_F(LiveScrollPinTest, TheAnchorRowKeepsItsPlaceAcrossALayoutChange)
{
    namespace Pin = BrowseGridLiveScrollPin;
    Pin::bind(u"artists"_qs, &area);
    // Binding the same area twice must be harmless; the observer count at the end of the test
    // shows the second call installs nothing.
    Pin::bind(u"artists"_qs, &area);
    report({4, 200}, 4, 212);
    EXPECT_EQ(Pin::rowStride(), 212.0);
    Pin::noteItem(u"genres"_qs, 99, 5, {4, 200}, 1);
    EXPECT_EQ(Pin::reportCount(), 16) << "another surface's report is ignored";

    // Rows lie at 0, 212, 424 and 636. With the visible top at 300 the first row below it is the
    // one at 424, so the anchor is its first tile, 2 * 4 = 8, held 124 points below the top.
    area.verticalScrollBar()->setValue(300);
    BrowseWindowLiveResizeGate::beginLiveResize(false, nullptr);
    ASSERT_TRUE(Pin::isActive());
    EXPECT_EQ(Pin::holdY(), 300);
    EXPECT_EQ(Pin::anchorIndex(), 8) << "the first row whose top lies 3.5 points below the visible top";

    // Same layout: the position stays where it was.
    area.verticalScrollBar()->setValue(520);
    EXPECT_EQ(y(), 300);

    // Three columns and taller rows: the anchor row (the third) sits where it did.
    report({3, 236}, 5, 250);
    EXPECT_EQ(Pin::reportCount(), 15) << "the new layout's reports replaced the old";
    // Index 8 is in row 8 / 3 = 2 of the new layout, at 2 * 250 = 500. Taking off the 124 points
    // it was held below the top gives 376.
    EXPECT_EQ(Pin::targetY(), 500 - 124.0);
    EXPECT_EQ(y(), 376);

    // A tile that went after another took its index keeps that one's report.
    Pin::forgetItem(u"artists"_qs, 0, 12345);
    EXPECT_EQ(Pin::reportCount(), 15);
    // Tile 0 was reported with the token 1, so this call matches and drops the report, while the
    // 12345 above did not.
    Pin::forgetItem(u"artists"_qs, 0, 1);
    EXPECT_EQ(Pin::reportCount(), 14);

    BrowseWindowLiveResizeGate::endLiveResize();
    EXPECT_TRUE(Pin::isEnding());
    scheduler.advance(0.41);
    EXPECT_FALSE(Pin::isActive());
    EXPECT_EQ(Pin::gateObserverInstallCount(), 1) << "installed by the first bind only";
}

TEST_F(LiveScrollPinTest, SplitColumnChangesKeepOnePinAndItEndsAfterAQuietQuarterSecond)
{
    namespace Pin = BrowseGridLiveScrollPin;
    Pin::bind(u"artists"_qs, &area);
    report({4, 200}, 4, 212);
    // The four changes span 0.4 s, longer than the quiet time, yet the pin stays because each
    // change starts the wait again.
    for (int i = 0; i < 4; ++i) {
        Pin::noteSplitColumnChange();
        ASSERT_TRUE(Pin::isActive());
        EXPECT_FALSE(Pin::isEnding());
        scheduler.advance(0.1);
    }
    // The loop already let 0.1 s pass after the last change, so this makes 0.26 s and just crosses
    // the 0.25 s limit.
    scheduler.advance(0.16);
    EXPECT_TRUE(Pin::isEnding()) << "0.25 s after the last change";
    // A live resize starting now makes a new pin; the old teardown does not fire.
    BrowseWindowLiveResizeGate::beginLiveResize(false, nullptr);
    // Half a second is more than the 0.41 s in which an ending pin is gone, so a teardown left
    // over from the first pin would show here.
    scheduler.advance(0.5);
    EXPECT_TRUE(Pin::isActive());
    EXPECT_FALSE(Pin::isEnding());
    BrowseWindowLiveResizeGate::endLiveResize();
    scheduler.advance(0.41);
    EXPECT_FALSE(Pin::isActive());

    // Unbinding tears a running pin down.
    Pin::noteSplitColumnChange();
    ASSERT_TRUE(Pin::isActive());
    Pin::unbind(&area);
    EXPECT_FALSE(Pin::isActive());
    EXPECT_EQ(Pin::boundSurface(), std::nullopt);
}
