/*
 * Checks how AlbumGridScrollAnchor keeps the same albums in view while the grid's width and
 * columns change. A test binds a fake scroll surface, begins a freeze that records the current
 * position as a pin, reports new metrics or row positions, and reads where the clip ends up after
 * the freeze. The anchor's state lives outside the fixture, so it is reset around every test.
 * Delayed re-checks run on a manual scheduler, which moves only when a test advances it.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QStringList>

#include "KavroApp/AlbumGrid/AlbumGridScrollAnchor.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "LibraryCore/Support/Scheduler.h"

using namespace kavro;
namespace Anchor = AlbumGridScrollAnchor;

namespace {

class FakeScrollSurface final : public AlbumGridScrollSurface {
public:
    double clip = 0;
    double document = 20000;
    double height = 600;
    double width = 1000;
    double clipY() const override { return clip; }
    // Stores any value unclamped, so a limit seen in a test was applied by the anchor code.
    void setClipY(double y) override { clip = y; }
    double documentHeight() const override { return document; }
    double viewportHeight() const override { return height; }
    double viewportWidth() const override { return width; }
    double topContentInset() const override { return 0; }
    // The document can grow but never shrink through this call; tests that need another height set
    // the field directly.
    void growDocument(double h) override { document = std::max(document, h); }
};

const AlbumGridMetrics fiveOf160{1000, 5, 160, 16, 24};   // stride 231
const AlbumGridMetrics fiveOf200{1200, 5, 200, 16, 24};   // stride 271
// Its stride is 216.33, by the same rule of tile size plus 71.
const AlbumGridMetrics sixOf145{1000, 6, 145.33, 16, 24};
const QUuid rowOwner = QUuid::createUuid();

// Gives a key for any index, counting from 0, and does not look at the catalog's size.
std::optional<QString> keyAt(qint64 index) { return QStringLiteral("album%1").arg(index); }

class AlbumGridScrollAnchorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Anchor::setSchedulerForTesting(&scheduler);
        Anchor::resetForTesting();
        Anchor::bind(&surface);
        // The sink captures the fixture and the scheduler is one of its members, so TearDown
        // withdraws both before they are destroyed.
        AlbumGridLiveDebug::setSinkForTesting(
            [this](const QString&, const QString& detail) { lines.append(detail); });
    }
    void TearDown() override
    {
        AlbumGridLiveDebug::setSinkForTesting({});
        Anchor::resetForTesting();
        Anchor::setSchedulerForTesting(nullptr);
    }
    // Reports the rows from first to last, both included. A row's top is 28 plus its number times
    // the stride: row 10 under fiveOf160 starts at 28 + 2310 = 2338.
    void reportRows(const AlbumGridMetrics& metrics, qint64 first, qint64 last)
    {
        for (qint64 row = first; row <= last; ++row)
            Anchor::noteRowGeometry(row, 28 + double(row) * (metrics.tileSize + 71), metrics, rowOwner);
    }
    // Searches all lines since the test began, so a match may come from an earlier step.
    bool logged(const QString& prefix) const
    {
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(prefix); });
    }

    ManualScheduler scheduler;
    FakeScrollSurface surface;
    QStringList lines;
};

TEST_F(AlbumGridScrollAnchorTest, FreezingAtTheTopPinsTheTopUnderAnyMetrics)
{
    Anchor::beginLiveResizeFreeze(fiveOf160, 28, false, 100, keyAt);
    EXPECT_EQ(Anchor::frozenAlbumPosition(), 0);
    // The clip at 0 lies 28 above the first row. Position 0 with residual -28 gives 28 + 0 - 28 =
    // 0 whatever the stride, hence the same target for all three metrics.
    EXPECT_EQ(Anchor::frozenResidualY(), -28);
    EXPECT_EQ(Anchor::frozenPinAlbumKey(), "album0");
    for (const AlbumGridMetrics& m : {fiveOf160, fiveOf200, sixOf145})
        EXPECT_EQ(Anchor::catalogPinTargetY(m), 0);
}

TEST_F(AlbumGridScrollAnchorTest, RowAnchorKeepsTheHiddenFractionAcrossATileMorph)
{
    reportRows(fiveOf160, 8, 13);
    // 2338 + 115.5 = 2453.5, where 115.5 is half of the stride 231.
    surface.clip = 28 + 10 * 231 + 115.5; // halfway through row 10
    Anchor::beginLiveResizeFreeze(fiveOf160, 28, false, 100, keyAt);
    // 10.5 rows times five columns is 52.5, rounded down to 52.
    EXPECT_EQ(Anchor::frozenPinAlbumKey(), "album52"); // 10.5 rows of five down

    // The width morphs to tile 200 with five columns; the rows report under the new geometry.
    Anchor::noteMetricsChangedDuringFreeze(fiveOf200, false);
    reportRows(fiveOf200, 8, 13);
    const double row10 = 28 + 10 * 271;
    // Row 10 now starts at 2738, and half of the new stride is 135.5, giving 2873.5. The clip is
    // there before the freeze ends.
    EXPECT_DOUBLE_EQ(surface.clip, row10 + 135.5);
    EXPECT_DOUBLE_EQ((surface.clip - row10) / 271, 0.5);
    EXPECT_TRUE(logged("heightLock.on"));

    // The end settles on the same row target.
    Anchor::endLiveResizeFreeze(fiveOf200, Anchor::freezeSession());
    EXPECT_FALSE(Anchor::freezeActive());
    EXPECT_DOUBLE_EQ(surface.clip, row10 + 135.5);

    // Only rows under the new geometry but out of view: estimated from the nearest reported row.
    Anchor::resetForTesting();
    Anchor::bind(&surface);
    reportRows(fiveOf160, 8, 13);
    surface.clip = 28 + 10 * 231 + 115.5;
    Anchor::beginLiveResizeFreeze(fiveOf160, 28, false, 100, keyAt);
    Anchor::noteMetricsChangedDuringFreeze(fiveOf200, false);
    // Row 4 is the nearest one known, at 28 + 4 * 271 = 1112. Six more strides, 1626, lead to
    // 2738, the exact top of row 10.
    reportRows(fiveOf200, 2, 4);
    EXPECT_DOUBLE_EQ(surface.clip, row10 + 135.5);
}

TEST_F(AlbumGridScrollAnchorTest, UnchangedEnds)
{
    // Clip fell to 0 while the pin was at 500: recovered.
    surface.clip = 500;
    Anchor::beginLiveResizeFreeze(fiveOf160, 28, false, 100, keyAt);
    surface.clip = 0;
    // The freeze ends with the metrics it began with, and nullopt names no particular session.
    Anchor::endLiveResizeFreeze(fiveOf160, std::nullopt);
    EXPECT_EQ(surface.clip, 500);
    // The trailing space makes the whole reason match, not just its beginning.
    EXPECT_TRUE(logged("restore reason=settle.recover "));

    // A pin of 30 with the clip at 70 stays where the user left it.
    surface.clip = 30;
    Anchor::beginLiveResizeFreeze(fiveOf160, 28, false, 100, keyAt);
    surface.clip = 70;
    Anchor::endLiveResizeFreeze(fiveOf160, std::nullopt);
    EXPECT_EQ(surface.clip, 70);
}

TEST_F(AlbumGridScrollAnchorTest, TolerancesAndClamping)
{
    // The tolerance is the distance from the target within which the clip is left where it is; it
    // depends on the reason given.
    const struct {
        const char* reason;
        double tolerance;
    } tolerances[] = {{"catalog.tick", 36}, {"catalog.hold", 36}, {"catalog.lock", 8}, {"catalog.stride", 1.5},
                      {"abs.hold", 0.25}, {"row.hold", 0.25}, {"abs.lock", 12}, {"abs.final", 12},
                      {"settle.recover", 2}, {"stress", 2}};
    for (const auto& t : tolerances) {
        SCOPED_TRACE(t.reason);
        EXPECT_EQ(Anchor::tolerance(QString::fromLatin1(t.reason)), t.tolerance);
    }

    surface.clip = 1000;
    // The result is the clip after the call. A distance of 0.2 is within row.hold's 0.25 and moves
    // nothing, while 0.3 does.
    EXPECT_EQ(Anchor::applyScrollY(1000.2, "row.hold", false), 1000);
    EXPECT_EQ(Anchor::applyScrollY(1000.3, "row.hold", false), 1000.3);
    // Put back because the call before moved the clip to 1000.3.
    surface.clip = 1000;
    EXPECT_EQ(Anchor::applyScrollY(1035, "catalog.hold", false), 1000);
    EXPECT_EQ(Anchor::applyScrollY(1037, "catalog.hold", false), 1037);

    // Beyond the end (20000 - 600): "stress" clamps, any other reason is applied as asked.
    EXPECT_EQ(Anchor::applyScrollY(30000, "stress", false), 19400);
    EXPECT_EQ(Anchor::applyScrollY(30000, "catalog.remap", false), 30000);
    // Half a unit past the end is pulled back to 19400, although the same reason was let through
    // at 30000. A negative target becomes 0.
    EXPECT_EQ(Anchor::applyScrollY(19400.5, "catalog.remap", false), 19400);
    EXPECT_EQ(Anchor::applyScrollY(-50, "catalog.remap", false), 0);

    // Needing a freeze, or a surface, answers nothing.
    EXPECT_EQ(Anchor::applyScrollY(100, "abs.hold", true), std::nullopt);
    Anchor::bind(nullptr);
    EXPECT_EQ(Anchor::applyScrollY(100, "stress", false), std::nullopt);
}

TEST_F(AlbumGridScrollAnchorTest, StaleSessionsAreIgnored)
{
    surface.clip = 800;
    Anchor::beginLiveResizeFreeze(fiveOf160, 28, false, 100, keyAt);
    const quint64 first = Anchor::freezeSession();
    // Beginning again without an end opens a new session, which makes the first number stale. Its
    // end must not close the newer freeze.
    Anchor::beginLiveResizeFreeze(fiveOf160, 28, false, 100, keyAt);
    Anchor::endLiveResizeFreeze(fiveOf160, first);
    EXPECT_TRUE(Anchor::freezeActive());
    EXPECT_TRUE(logged("unfreeze.skip staleSession="));
    // A hold for the old session does nothing either.
    surface.clip = 0;
    Anchor::enforceScrollPin(first);
    EXPECT_EQ(surface.clip, 0);
    // The current session brings the clip back to the pinned 800.
    Anchor::enforceScrollPin(Anchor::freezeSession());
    EXPECT_EQ(surface.clip, 800);
    Anchor::endLiveResizeFreeze(fiveOf160, Anchor::freezeSession());
    EXPECT_FALSE(Anchor::freezeActive());
}

TEST_F(AlbumGridScrollAnchorTest, AUserScrollCancelsTheReChecks)
{
    // A column change with no rows reported: the catalog target, re-checked while the clip falls below 150.
    for (double scroll : {8.0, 9.0}) {
        // The two values sit on either side of the limit: a move of 8 is still tolerated, a move
        // of 9 counts as the user's own scroll.
        SCOPED_TRACE(scroll);
        Anchor::resetForTesting();
        Anchor::bind(&surface);
        surface.clip = 2000;
        Anchor::beginLiveResizeFreeze(fiveOf160, 28, false, 100, keyAt);
        Anchor::endLiveResizeFreeze(sixOf145, std::nullopt);
        EXPECT_EQ(surface.clip, 2000); // far down: left alone
        const double target = Anchor::catalogPinTargetY(sixOf145);

        // Attached after the freeze has ended, so it counts only requests made from here on.
        QSignalSpy identity(&Anchor::notifier(), &AlbumGridScrollAnchorNotifier::identityPinDidRequest);
        Anchor::noteObservedScrollY(2000 + scroll);
        surface.clip = 0; // the rows reflowed back to the top
        // Runs the re-checks due within 0.3 seconds. After a move of 8 they find the clip at 0,
        // restore the target and request the identity pin; after 9 they leave the clip alone.
        scheduler.advance(0.3);
        if (scroll > 8) {
            EXPECT_EQ(surface.clip, 0);
            EXPECT_EQ(identity.count(), 0);
        } else {
            EXPECT_DOUBLE_EQ(surface.clip, target);
            EXPECT_GE(identity.count(), 1);
        }
    }
}

TEST_F(AlbumGridScrollAnchorTest, ColumnRemapOutsideAFreezeAndYearSections)
{
    surface.clip = 497.2;
    // The stride is 177.6 + 71 = 248.6, so a clip of 497.2 is exactly two rows down, at album 10.
    // With six columns that album lies 10/6 rows down, at about 360.55.
    const AlbumGridMetrics five{1000, 5, 177.6, 16, 24};
    Anchor::remapCurrentScrollAfterMetricsChange(five, sixOf145);
    EXPECT_NEAR(surface.clip, 10.0 / 6 * 216.33, 1e-9);
    // Equal metrics before and after must leave the clip as it is.
    Anchor::remapCurrentScrollAfterMetricsChange(sixOf145, sixOf145);
    EXPECT_NEAR(surface.clip, 10.0 / 6 * 216.33, 1e-9);

    // Year sections: no row anchor, the frozen offset scales with the document.
    reportRows(fiveOf160, 0, 5);
    surface.clip = 1000;
    surface.document = 10000;
    Anchor::beginLiveResizeFreeze(fiveOf160, 28, true, 100, keyAt);
    surface.document = 12000;
    // The document grew from 10000 to 12000, so the offset of 1000 becomes 1200; the tile size
    // passed in plays no part.
    EXPECT_DOUBLE_EQ(Anchor::catalogPinTargetY(fiveOf200), 1200);
    // There is no drift to report even though rows 0 to 5 were reported before the freeze.
    EXPECT_EQ(Anchor::rowAnchorDriftForStress(), std::nullopt);
}

} // namespace
