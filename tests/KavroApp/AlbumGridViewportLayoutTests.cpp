#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QStringList>

#include "KavroApp/AlbumGrid/AlbumGridCell.h"
#include "KavroApp/AlbumGrid/AlbumGridLiveResizePaths.h"
#include "KavroApp/AlbumGrid/AlbumGridViewportLayout.h"
#include "KavroApp/Browse/BrowseViewportSoftResizeGate.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "LibraryCore/ScopedEnvironmentVariable.h"
#include "LibraryCore/Support/Scheduler.h"

using namespace kavro;
using Sample = AlbumGridViewportWidthAuthority::Sample;
namespace LiveGate = BrowseWindowLiveResizeGate;

namespace {

class FakeGridHost final : public AlbumGridLayoutHost {
public:
    bool owns = true;
    bool drill = false;
    int layoutsNoted = 0;
    bool ownsWindowResizeFlush() const override { return owns; }
    bool suppressesLayoutRebuildDuringDrill() const override { return drill; }
    bool isMainAlbumsGrid() const override { return true; }
    bool hasExpandedAlbum() const override { return false; }
    qint64 displayedAlbumCount() const override { return 40; }
    void syncAlbumRowIndices() override {}
    void noteAlbumGridLayout(const AlbumGridMetrics&, double, double, double, qint64) override { ++layoutsNoted; }
    void markContentReady(const QString&) override {}
};

class AlbumGridViewportLayoutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LiveGate::setSchedulerForTesting(&scheduler);
        LiveGate::resetForTesting();
        AlbumGridLiveDebug::setSinkForTesting([this](const QString& event, const QString&) { events.append(event); });
    }
    void TearDown() override
    {
        AlbumGridLiveDebug::setSinkForTesting({});
        LiveGate::resetForTesting();
        LiveGate::setSchedulerForTesting(nullptr);
    }
    // The window reports the measured width as pane and visible width unless a fixed sample is set.
    AlbumGridViewportLayout::Environment environment()
    {
        return {.authoritySample = [this](double m) {
                    return fixedSample.value_or(Sample{.paneWidth = m, .visibleDetailWidth = m});
                },
                .hostWindowFrameWidth = [this] { return windowWidth; },
                .sidebarColumnWidth = [this] { return sidebarWidth; }};
    }

    ManualScheduler scheduler;
    FakeGridHost host;
    std::optional<Sample> fixedSample;
    double windowWidth = 0;
    std::optional<double> sidebarWidth;
    QStringList events;
    AlbumGridViewportLayout grid{host, scheduler, environment()};
};

TEST_F(AlbumGridViewportLayoutTest, SmallAndLayoutNeutralChangesAreNotApplied)
{
    // Columns and tiles capped by the layout width, so 800 and 812 pack alike.
    test::ScopedEnvironmentVariable cap{"KAVRO_ALBUM_GRID_MAX_LAYOUT_WIDTH", "700"};
    grid.handleMeasuredViewport(0, 600);
    EXPECT_EQ(grid.viewportWidth, 0);
    host.owns = false; // the first positive width lands even in a grid that does not own the flush
    grid.handleMeasuredViewport(800, 600);
    EXPECT_EQ(grid.viewportWidth, 800);
    host.owns = true;

    const struct {
        double measured;
        double pending, liveDisplay;
        const char* event;
    } cases[] = {
        {805, 800, 800, "viewport.ignoreSoftRound"}, // 805 would snap to 804
        {801, 800, 800, nullptr},                    // snaps to 800
        {812, 812, 812, nullptr},                    // same layout: only remembered
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.measured);
        events.clear();
        grid.scheduleViewportWidthUpdate(c.measured, false);
        EXPECT_EQ(grid.viewportWidth, 800);
        EXPECT_EQ(grid.pendingViewportWidth, c.pending);
        EXPECT_EQ(grid.liveDisplayWidth, c.liveDisplay);
        EXPECT_EQ(events.contains(QString::fromLatin1(c.event ? c.event : "-")), c.event != nullptr);
    }
    EXPECT_EQ(host.layoutsNoted, 1);
}

TEST_F(AlbumGridViewportLayoutTest, TrustedWidthAgainstTheAuthority)
{
    // 12 pt wider than the window's content: bogus, replaced by the authority's 800.
    fixedSample = Sample{.paneWidth = 812, .visibleDetailWidth = 812, .windowContentWidth = 800};
    EXPECT_EQ(grid.trustedViewportWidth(812), 800);
    EXPECT_TRUE(events.contains("viewport.ignoreBogus"));

    // 10 pt off a plausible authority: the authority wins, but not during a live resize.
    fixedSample = Sample{.paneWidth = 1160, .visibleDetailWidth = 1160, .windowContentWidth = 1400};
    EXPECT_EQ(grid.trustedViewportWidth(1170), 1160);
    EXPECT_TRUE(events.contains("viewport.preferAuthority"));
    EXPECT_EQ(grid.trustedViewportWidth(1166), 1166); // 6 pt off: kept
    LiveGate::beginLiveResize(false, nullptr);
    EXPECT_EQ(grid.trustedViewportWidth(1170), 1170);
    LiveGate::endLiveResize();

    EXPECT_EQ(grid.trustedViewportWidth(0), std::nullopt);
}

TEST_F(AlbumGridViewportLayoutTest, CooldownDropsNearChangesAndTheSoftFreezeCommitsOnItsEnd)
{
    grid.scheduleViewportWidthUpdate(800, true);
    grid.viewportApplyCooldownUntilUptime = scheduler.clock().monotonicSeconds() + 1;

    grid.scheduleViewportWidthUpdate(820, false);
    EXPECT_TRUE(events.contains("viewport.cooldown"));
    EXPECT_EQ(grid.pendingViewportWidth, 800);

    grid.scheduleViewportWidthUpdate(830, false); // 30 away: clears the cool-down and proceeds
    EXPECT_EQ(grid.viewportApplyCooldownUntilUptime, 0);
    EXPECT_EQ(grid.pendingViewportWidth, 830);
    EXPECT_TRUE(grid.layoutResizePreviewOnly);
    EXPECT_EQ(grid.viewportWidth, 800);
    // The commit loop applies the width; the soft freeze ends after 180 ms and settles 32 ms later.
    scheduler.advance(0.25);
    EXPECT_EQ(grid.viewportWidth, 830);
    EXPECT_FALSE(grid.layoutResizePreviewOnly);
}

TEST_F(AlbumGridViewportLayoutTest, SplitMoveAppliesAtOnce)
{
    windowWidth = 1200;
    sidebarWidth = 250;
    grid.handleMeasuredViewport(900, 600);
    ASSERT_EQ(grid.viewportWidth, 900);
    sidebarWidth = 251; // the divider moved by 1 pt, the window kept its width
    grid.handleMeasuredViewport(860, 600);
    EXPECT_EQ(grid.viewportWidth, 860);
}

TEST_F(AlbumGridViewportLayoutTest, TileSizeBurstCommitsOnceAndDrillSuppressesRebuilds)
{
    grid.scheduleViewportWidthUpdate(800, true);
    ASSERT_EQ(grid.layout.columnCount, 4);
    const double tileAt800 = grid.layout.tileSize;

    // During a drill the width is taken but the rows stay.
    host.drill = true;
    grid.scheduleViewportWidthUpdate(860, true);
    EXPECT_EQ(grid.viewportWidth, 860);
    EXPECT_EQ(grid.layout.tileSize, tileAt800);
    EXPECT_EQ(host.layoutsNoted, 1);
    host.drill = false;

    // Ten slider values within 48 ms: one layout with the last, tiles animated as the columns stay.
    const quint64 sharpenBefore = grid.browseArtworkSharpenToken;
    for (int i = 0; i < 10; ++i) {
        grid.scheduleLayoutTileSize(161 + i);
        scheduler.advance(0.004);
    }
    EXPECT_TRUE(grid.layoutResizePreviewOnly);
    scheduler.advance(0.048);
    EXPECT_EQ(grid.layoutTileSize, 170);
    EXPECT_EQ(host.layoutsNoted, 2);
    EXPECT_EQ(grid.layout.columnCount, 4);
    EXPECT_GT(grid.layout.tileSize, tileAt800);
    EXPECT_TRUE(grid.animatesTileGeometryOnLayout);
    EXPECT_FALSE(grid.layoutResizePreviewOnly);
    scheduler.advance(1);
    EXPECT_EQ(grid.browseArtworkSharpenToken, sharpenBefore + 1 + 1); // the slider's, and the drill apply's

    // A viewport-driven rebuild never animates.
    grid.scheduleViewportWidthUpdate(1400, true);
    EXPECT_FALSE(grid.animatesTileGeometryOnLayout);
}

// A slider step that changes the column count finds its tiles' shadow made: a worker blurs the one
// of the size the step lays out while it waits (here nothing paints, so only the worker can).
TEST_F(AlbumGridViewportLayoutTest, ATileSizeStepHasTheShadowOfItsNewSizeMadeAhead)
{
    grid.scheduleViewportWidthUpdate(1013, true);
    const qint64 columnsBefore = grid.layout.columnCount;
    grid.scheduleLayoutTileSize(287);
    scheduler.advance(0.048);
    ASSERT_NE(grid.layout.columnCount, columnsBefore);
    const double tile = grid.layout.tileSize;
    QDeadlineTimer deadline(10000);
    while (!AlbumGridCell::isShadowPrepared(tile) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_TRUE(AlbumGridCell::isShadowPrepared(tile)) << tile;
}

TEST_F(AlbumGridViewportLayoutTest, OneSharpen120MsAfterTheLastApply)
{
    grid.scheduleViewportWidthUpdate(800, true);
    scheduler.advance(0.1);
    grid.scheduleViewportWidthUpdate(1000, true);
    scheduler.advance(0.1);
    EXPECT_EQ(grid.browseArtworkSharpenToken, 0);
    scheduler.advance(0.021);
    EXPECT_EQ(grid.browseArtworkSharpenToken, 1);
    scheduler.advance(1);
    EXPECT_EQ(grid.browseArtworkSharpenToken, 1);
}

TEST_F(AlbumGridViewportLayoutTest, HoldKeepsTheSettledWidth)
{
    grid.scheduleViewportWidthUpdate(800, true);
    grid.freezeLiveMorphMetricsUntilUptime = scheduler.clock().monotonicSeconds() + 0.5;
    grid.scheduleViewportWidthUpdate(1000, false);
    EXPECT_TRUE(events.contains("viewport.postLiveHold"));
    grid.applyViewportWidth(1000, false, false, false);
    EXPECT_EQ(grid.viewportWidth, 800);
    grid.applyViewportWidth(1000, true, false, false); // a forced settle commit passes the hold
    EXPECT_EQ(grid.viewportWidth, 1000);
}

TEST_F(AlbumGridViewportLayoutTest, SoftFreezeCommitsTheNewestWidthAndALiveResizeTakesOverItsFlush)
{
    grid.scheduleViewportWidthUpdate(800, true);
    const qint64 columns = grid.layout.columnCount;
    // Two significant widths before the loop's first turn: one commit, of the newer one, columns held.
    grid.scheduleViewportWidthUpdate(840, false);
    grid.scheduleViewportWidthUpdate(864, false);
    EXPECT_EQ(grid.viewportWidth, 800);
    scheduler.runDue();
    EXPECT_EQ(events.count("viewport.liveGeometry"), 1);
    EXPECT_EQ(grid.viewportWidth, 864);
    EXPECT_EQ(grid.layout.columnCount, columns);
    scheduler.advance(0.012); // the loop's next turn finds nothing newer and stops
    EXPECT_FALSE(grid.livePaths().liveGeometryCommitRunning());
    EXPECT_EQ(events.count("viewport.liveGeometry"), 1);

    // The soft freeze ends 180 ms on; a live resize that starts within the next 32 ms takes over.
    scheduler.advance(0.19);
    ASSERT_FALSE(BrowseViewportSoftResizeGate::isActive());
    LiveGate::beginLiveResize(false, nullptr);
    scheduler.advance(0.1);
    EXPECT_EQ(events.count("viewport.flush"), 0);
    EXPECT_EQ(events.count("viewport.flush.skip"), 0);
    LiveGate::endLiveResize();
    scheduler.advance(0.032);
    EXPECT_EQ(events.count("viewport.flush"), 1);
    EXPECT_EQ(events.count("viewport.adoptLive"), 1);
    EXPECT_EQ(grid.viewportWidth, 864);
    EXPECT_NEAR(grid.freezeLiveMorphMetricsUntilUptime, scheduler.clock().monotonicSeconds() + 0.2, 1e-6);
    EXPECT_NEAR(grid.viewportApplyCooldownUntilUptime, scheduler.clock().monotonicSeconds() + 0.35, 1e-6);
}

} // namespace
