#include <gtest/gtest.h>

#include <QSplitter>
#include <QWidget>

#include "KavroApp/AlbumGrid/BrowseDetailViewportWidth.h"
#include "KavroApp/Artists/ArtistGridMetrics.h"
#include "KavroApp/Artists/RoundGridViewport.h"
#include "KavroApp/Browse/BrowseGridLiveWidthSession.h"
#include "KavroApp/Browse/BrowseViewportSoftResizeGate.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "LibraryCore/Support/Scheduler.h"

using namespace kavro;
namespace LiveGate = BrowseWindowLiveResizeGate;
namespace SoftGate = BrowseViewportSoftResizeGate;

namespace {

RoundGridPacking testPacking(double a, double s)
{
    const ArtistGridMetrics::Layout layout = ArtistGridMetrics::compute(a, s);
    return {layout.columnCount, layout.tileSize, layout.horizontalPadding};
}

class FakeGrid final : public RoundGridViewportHost {
public:
    bool ownsNavigationChrome() const override { return owns; }
    double browseDetailContentWidth() const override { return detailWidth; }
    bool browseSidebarCollapsed() const override { return collapsed; }
    double layoutTileSize() const override { return tile; }
    RoundGridPacking pack(double a, double s) const override { return testPacking(a, s); }
    void viewportChanged() override { ++changes; }

    bool owns = true;
    double detailWidth = 0;
    bool collapsed = false;
    double tile = 160;
    int changes = 0;
};

// One grid's viewport on a manual clock shared with both resize gates; diagnostic lines collected.
class RoundGridViewportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LiveGate::setSchedulerForTesting(&scheduler);
        LiveGate::resetForTesting();
        BrowseSidebarColumn::resetForTesting();
        AlbumGridLiveDebug::setSinkForTesting([this](const QString& event, const QString& detail) {
            lines.append(event + u' ' + detail);
        });
    }
    void TearDown() override
    {
        LiveGate::resetForTesting();
        LiveGate::setSchedulerForTesting(nullptr);
        BrowseSidebarColumn::resetForTesting();
        AlbumGridLiveDebug::setSinkForTesting({});
    }
    RoundGridViewport& makeViewport(QString prefix = QStringLiteral("artist.viewport."))
    {
        viewport = std::make_unique<RoundGridViewport>(
            grid, std::move(prefix), scheduler,
            RoundGridViewport::Environment{.window = [this](bool) { return window; }});
        return *viewport;
    }
    // A settled grid: one immediate sample, as the first probe report gives.
    RoundGridViewport& settledAt(double width)
    {
        RoundGridViewport& v = makeViewport();
        v.scheduleViewportWidthUpdate(width, true);
        EXPECT_EQ(v.settledViewportWidth, width);
        grid.changes = 0;
        lines.clear();
        return v;
    }
    // A line that starts with the text, up to a word's end.
    bool logged(const QString& text) const
    {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return (l + u' ').startsWith(text + u' '); });
    }

    ManualScheduler scheduler;
    FakeGrid grid;
    QWidget* window = nullptr;
    std::unique_ptr<RoundGridViewport> viewport;
    QStringList lines;
};

TEST_F(RoundGridViewportTest, ImplausibleSamplesAreRejectedUnderTheGivenPrefix)
{
    const struct {
        double detail, measured;
        bool rejected;
    } cases[] = {
        {1000, 3000, true},  // above 2.5 x 1000 + 120 = 2620
        {1000, 2600, false},
        {1300, 2900, true},  // above 2800 while the detail is under 1400
        {1400, 2900, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.measured);
        grid.detailWidth = c.detail;
        lines.clear();
        RoundGridViewport& v = makeViewport(QStringLiteral("tag.viewport."));
        v.scheduleViewportWidthUpdate(c.measured, true);
        EXPECT_EQ(v.settledViewportWidth, c.rejected ? 0 : c.measured);
        EXPECT_EQ(logged(QStringLiteral("tag.viewport.reject")), c.rejected);
    }
    EXPECT_TRUE(lines.isEmpty() || lines.first().startsWith(u"tag.viewport."));
}

TEST_F(RoundGridViewportTest, SmallSampleIsAbsorbedIntoTheSettledWidth)
{
    RoundGridViewport& v = settledAt(900);
    v.scheduleViewportWidthUpdate(905, false);
    EXPECT_EQ(v.settledViewportWidth, 900);
    EXPECT_EQ(v.pendingViewportWidth, 900);
    EXPECT_EQ(v.liveDisplayWidth, 900);
    EXPECT_FALSE(v.layoutResizePreviewOnly);
    EXPECT_FALSE(SoftGate::isActive());
    EXPECT_EQ(grid.changes, 0);
}

TEST_F(RoundGridViewportTest, SoftPreviewCommitsWhenTheSoftResizeEnds)
{
    RoundGridViewport& v = settledAt(900);
    v.scheduleViewportWidthUpdate(960, false);
    EXPECT_EQ(v.settledViewportWidth, 900); // the grid keeps its packing while the change goes on
    EXPECT_EQ(v.pendingViewportWidth, 960);
    EXPECT_TRUE(v.layoutResizePreviewOnly);
    EXPECT_TRUE(SoftGate::isActive());

    scheduler.advance(0.1);
    v.scheduleViewportWidthUpdate(1000, false); // extends the soft resize
    scheduler.advance(0.1);
    EXPECT_EQ(v.settledViewportWidth, 900);
    scheduler.advance(0.1);
    EXPECT_FALSE(SoftGate::isActive());
    EXPECT_EQ(v.settledViewportWidth, 1000);
    EXPECT_FALSE(v.layoutResizePreviewOnly);
    EXPECT_GT(v.freezeLiveMorphMetricsUntilUptime, scheduler.clock().monotonicSeconds());
    EXPECT_EQ(grid.changes, 2); // preview on, then the commit
}

TEST_F(RoundGridViewportTest, SettleFreezeIgnoresNearSamplesForAMoment)
{
    RoundGridViewport& v = settledAt(900);
    LiveGate::beginLiveResize(false, nullptr);
    LiveGate::endLiveResize(); // the flush arms the freeze
    EXPECT_FALSE(v.layoutResizePreviewOnly);

    v.scheduleViewportWidthUpdate(912, false);
    EXPECT_TRUE(logged(QStringLiteral("artist.viewport.freezeSettle")));
    EXPECT_EQ(v.pendingViewportWidth, 900);
    EXPECT_EQ(v.settledViewportWidth, 900);

    scheduler.advance(0.36);
    v.scheduleViewportWidthUpdate(912, false);
    EXPECT_EQ(v.pendingViewportWidth, 912);
    // The soft gate takes no small change within a second of a resize end: the width applies at once
    // instead of waiting for a soft-resize end that never comes.
    EXPECT_EQ(v.settledViewportWidth, 912);
    EXPECT_FALSE(v.layoutResizePreviewOnly);
}

TEST_F(RoundGridViewportTest, CooldownHoldsTrustedWidthsNearTheSettledOne)
{
    RoundGridViewport& v = settledAt(900);
    v.armViewportSettleFreeze();
    v.scheduleViewportWidthUpdate(920, true); // immediate skips the freeze, not the cooldown
    EXPECT_TRUE(logged(QStringLiteral("artist.viewport.cooldown")));
    EXPECT_EQ(v.settledViewportWidth, 900);

    v.scheduleViewportWidthUpdate(940, true); // outside 24 pt: clears the cooldown and applies
    EXPECT_EQ(v.settledViewportWidth, 940);
    EXPECT_EQ(v.viewportApplyCooldownUntilUptime, 0);
}

TEST_F(RoundGridViewportTest, PaddingOnlyChangeLeavesTheSettledWidth)
{
    // Both widths hold one column of the preferred 160 pt: only the padding would move.
    RoundGridViewport& v = settledAt(150);
    for (bool immediate : {false, true}) {
        SCOPED_TRACE(immediate);
        lines.clear();
        v.scheduleViewportWidthUpdate(130, immediate);
        EXPECT_EQ(v.settledViewportWidth, 150);
        EXPECT_EQ(v.pendingViewportWidth, 150);
        EXPECT_TRUE(logged(QStringLiteral("artist.viewport.ignorePadOnly")));
    }
    // A change of columns is no padding change.
    v.scheduleViewportWidthUpdate(400, true);
    EXPECT_EQ(v.settledViewportWidth, 400);
    EXPECT_FALSE(v.shouldIgnoreSettledWidthChange(400, 400.2)); // equal within 0.5
}

TEST_F(RoundGridViewportTest, CoveredGridTakesOnlyItsFirstWidth)
{
    grid.owns = false;
    RoundGridViewport& v = makeViewport();
    v.scheduleViewportWidthUpdate(900, false);
    EXPECT_EQ(v.settledViewportWidth, 0);
    v.scheduleViewportWidthUpdate(900, true);
    EXPECT_EQ(v.settledViewportWidth, 900);
    v.scheduleViewportWidthUpdate(1000, true);
    v.probeSized(1000);
    v.activateViewportFromAuthority(QStringLiteral("appear"));
    EXPECT_EQ(v.settledViewportWidth, 900);
}

TEST_F(RoundGridViewportTest, UnknownWidthPacksFromTheAuthority)
{
    RoundGridViewport& v = makeViewport();
    grid.detailWidth = 1003;
    EXPECT_EQ(v.coalescedViewportWidth(800), 800);
    EXPECT_EQ(v.coalescedViewportWidth(50), 1002); // no plausible measure: the detail width, quantised
    v.scheduleViewportWidthUpdate(700, true);
    EXPECT_EQ(v.coalescedViewportWidth(800), 700);
}

TEST_F(RoundGridViewportTest, ActivationFollowsTheDetailWidthButLateRetriesLeaveSmallMoves)
{
    grid.detailWidth = 1000;
    RoundGridViewport& v = makeViewport();
    v.appeared();
    EXPECT_EQ(v.settledViewportWidth, 1000);
    EXPECT_TRUE(logged(QStringLiteral("artist.viewport.activate reason=appear width=1000")));

    grid.detailWidth = 1010;
    lines.clear();
    scheduler.advance(0.032 + 0.12); // appear.late and appear.late2: 10 pt is within 16
    EXPECT_EQ(v.settledViewportWidth, 1000);
    EXPECT_TRUE(lines.isEmpty());

    scheduler.advance(1);
    v.activateViewportFromAuthority(QStringLiteral("section"));
    EXPECT_EQ(v.settledViewportWidth, 1010);
    EXPECT_GT(v.freezeLiveMorphMetricsUntilUptime, scheduler.clock().monotonicSeconds()); // moved over 8

    grid.owns = false;
    grid.detailWidth = 1200;
    v.sectionChanged();
    scheduler.advance(0.1);
    EXPECT_EQ(v.settledViewportWidth, 1010);
}

TEST_F(RoundGridViewportTest, LiveResizeRepacksAtOnceHoldingThePaddingThenFlushes)
{
    QWidget top;
    top.resize(1280, 800);
    top.show();
    window = &top;
    grid.detailWidth = 1050;
    RoundGridViewport& v = settledAt(1050);
    v.probeWindowMinX(230);

    LiveGate::beginLiveResize(false, &top);
    v.probeSized(1050); // the first live sample captures the sidebar and the start frame
    EXPECT_TRUE(v.layoutResizePreviewOnly);
    EXPECT_EQ(v.settledViewportWidth, 1050);

    top.resize(1001, 800);
    v.probeSized(771);
    EXPECT_EQ(v.settledViewportWidth, 772); // 1001 - 230 on the live quantum of 2
    ASSERT_TRUE(v.heldLiveHorizontalPadding.has_value());
    EXPECT_EQ(*v.heldLiveHorizontalPadding, testPacking(1050, 160).horizontalPadding);
    EXPECT_EQ(v.currentLayout(800).horizontalPadding, *v.heldLiveHorizontalPadding);
    EXPECT_EQ(v.currentLayout(800).columnCount, testPacking(772, 160).columnCount);
    EXPECT_TRUE(logged(QStringLiteral("artist.viewport.liveImmediate width=772")));

    LiveGate::endLiveResize();
    EXPECT_EQ(v.settledViewportWidth, 772); // the final width is the live one: nothing reflows
    EXPECT_FALSE(v.layoutResizePreviewOnly);
    EXPECT_FALSE(v.heldLiveHorizontalPadding.has_value());
    EXPECT_FALSE(v.liveWidthSession.startSidebar.has_value());
    EXPECT_TRUE(logged(QStringLiteral("artist.viewport.flush width=772 settled=772 keep=true")));
}

TEST_F(RoundGridViewportTest, DividerDragAppliesAtOnce)
{
    QWidget top;
    top.resize(1280, 800);
    auto* splitter = new QSplitter(Qt::Horizontal, &top);
    splitter->addWidget(new QWidget);
    splitter->addWidget(new QWidget);
    splitter->setGeometry(0, 0, 1280, 800);
    splitter->setHandleWidth(0);
    top.show();
    splitter->setSizes({230, 1050});
    window = &top;
    RoundGridViewport& v = settledAt(1050);
    v.probeSized(1050); // records the window and sidebar widths

    splitter->setSizes({300, 980});
    v.probeSized(980);
    EXPECT_EQ(v.settledViewportWidth, 980);
    EXPECT_FALSE(v.layoutResizePreviewOnly);
    EXPECT_TRUE(logged(QStringLiteral("artist.viewport.splitImmediate width=980 settled=1050")));

    // The detail width moving with the divider: narrower applies, wider waits for the probe.
    splitter->setSizes({250, 1030});
    grid.detailWidth = 960;
    v.detailContentWidthChanged(960);
    EXPECT_EQ(v.settledViewportWidth, 960);
}

TEST(BrowseDetailViewportWidthTest, TrustedWidthStaysOutOfTheSidebar)
{
    QWidget top;
    top.resize(1280, 800);
    top.show();
    // Without another measurement a width spanning the window is taken for detail plus sidebar.
    EXPECT_EQ(BrowseDetailViewportWidth::trusted(1280, 1050, false, 0), 1050);
    EXPECT_EQ(BrowseDetailViewportWidth::trusted(1001, 1050, false, 0), 1000);
    EXPECT_EQ(BrowseDetailViewportWidth::trusted(1280, 1280, true, 0), 1280);
    EXPECT_EQ(BrowseDetailViewportWidth::trusted(0, 1050, false, 0), 0);
    // The stale width: the detail width, then the settled width, then the measured fallback.
    EXPECT_EQ(BrowseDetailViewportWidth::sample(900, 0, false, 1000).staleDetailWidth, 1000);
    EXPECT_EQ(BrowseDetailViewportWidth::sample(900, 1100, false, 1000).staleDetailWidth, 1100);
    EXPECT_EQ(BrowseDetailViewportWidth::sample(900, 50, false, 0).staleDetailWidth, 900);
}

} // namespace
