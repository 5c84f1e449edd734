/*
 * Drives the wash widget with a hand-run scheduler and a loader that counts its calls, so a test
 * decides when the delayed step to the blurred cover is taken and can tell a cache hit from a
 * fresh load. Showing a wash that may use heavy blur leaves it on the neutral layer, a scheduler
 * turn arms it, and the blurred layer follows once the artwork has arrived. All washes of one test
 * share the fixture's scheduler, cache and loader, which lets one widget pick up the blur another
 * has made.
 */
#include "KavroApp/AlbumDetail/AlbumHeroWash.h"

#include <gtest/gtest.h>
#include <QImage>
#include <QTest>

#include "LibraryCore/Support/Scheduler.h"

using namespace kavro;

namespace {

// Counts loads; gives a red cover for albums named "red", nothing for others.
struct CountingLoader {
    int loads = 0;
    AlbumHeroWash::ArtworkLoader loader()
    {
        // The function keeps a bare this, so the loader has to outlive each wash holding it. It
        // does as a fixture member, since the washes are locals of the test bodies.
        return [this](const QString& albumKey) {
            ++loads;
            std::optional<QImage> image;
            if (albumKey.startsWith(u"red")) {
                image = QImage(64, 64, QImage::Format_RGB32);
                image->fill(QColor(220, 20, 20));
            }
            return QtFuture::makeReadyFuture(image);
        };
    }
};

struct WashFixture : ::testing::Test {
    ManualScheduler scheduler;
    AlbumHeroWashCache cache;
    CountingLoader loads;

    std::unique_ptr<AlbumHeroWash> makeWash(const QString& albumKey, qint64 revision = 0)
    {
        auto wash = std::make_unique<AlbumHeroWash>(loads.loader(), scheduler, cache);
        wash->resize(640, AlbumHeroWash::defaultHeight);
        wash->setAlbum(albumKey, QStringLiteral("Title"), revision);
        return wash;
    }
    // Red in the upper middle of the painted wash: the blurred cover is what the user sees.
    static bool looksRed(AlbumHeroWash& wash)
    {
        const QColor c = wash.grab().toImage().pixelColor(wash.width() / 2, wash.height() / 4);
        // For the cover's own 220, 20, 20 this asks 220 > 50. The added 10 stops a nearly black
        // pixel such as 5, 1, 1 from passing on its ratio alone.
        return c.red() > 2 * c.green() + 10;
    }
    bool armsBlurred(AlbumHeroWash& wash)
    {
        return QTest::qWaitFor([&] { return wash.layer() == AlbumHeroWash::Layer::blurredArtwork; }, 10000);
    }
};

TEST_F(WashFixture, FirstFrameIsNeutralAndTheBlurArmsOneTurnLater)
{
    auto wash = makeWash(QStringLiteral("red-1"));
    wash->setAllowsHeavyBlur(true);
    wash->show();
    EXPECT_FALSE(wash->showsHeavyBlur());
    EXPECT_EQ(wash->layer(), AlbumHeroWash::Layer::neutralStandIn);
    EXPECT_FALSE(looksRed(*wash));
    EXPECT_EQ(loads.loads, 0); // nothing costly before the first frame

    EXPECT_EQ(scheduler.runTurn(), 1);
    EXPECT_TRUE(wash->showsHeavyBlur());
    ASSERT_TRUE(armsBlurred(*wash));
    EXPECT_TRUE(looksRed(*wash));
    EXPECT_EQ(scheduler.pendingCount(), 0);

    // Hidden and shown again: neutral first, then re-armed from the cache without a second load.
    wash->hide();
    wash->show();
    EXPECT_EQ(wash->layer(), AlbumHeroWash::Layer::neutralStandIn);
    scheduler.runTurn();
    // Read without waiting: a cached blur has to be in place by the end of the turn that arms it.
    EXPECT_EQ(wash->layer(), AlbumHeroWash::Layer::blurredArtwork);
    EXPECT_EQ(loads.loads, 1);
}

TEST_F(WashFixture, ArmsOnlyAfterThePageAllowsItAndStaysArmed)
{
    auto wash = makeWash(QStringLiteral("red-2"));
    wash->show();
    scheduler.runDue();
    EXPECT_FALSE(wash->showsHeavyBlur());

    wash->setAllowsHeavyBlur(true);
    EXPECT_FALSE(wash->showsHeavyBlur());
    scheduler.runTurn();
    ASSERT_TRUE(armsBlurred(*wash));

    wash->setAllowsHeavyBlur(false);
    EXPECT_EQ(wash->layer(), AlbumHeroWash::Layer::blurredArtwork);
}

TEST_F(WashFixture, ALateArmOfAnEarlierShowingDoesNothing)
{
    auto wash = makeWash(QStringLiteral("red-3"));
    wash->setAllowsHeavyBlur(true);
    wash->show();
    wash->hide();
    // The arm queued by show() comes due only after hide().
    scheduler.runDue();
    EXPECT_FALSE(wash->showsHeavyBlur());
}

TEST_F(WashFixture, NoArtworkStaysNeutralAndRevisionsAreCachedApart)
{
    auto bare = makeWash(QStringLiteral("plain"));
    bare->setAllowsHeavyBlur(true);
    bare->show();
    scheduler.runTurn();
    // The layer never changes here, so the cache entry is what tells that the load is over;
    // without this wait the neutral check could pass merely by being early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return cache.find(AlbumHeroWashCache::key(u"plain"_qs, 0)); }, 10000));
    EXPECT_EQ(bare->layer(), AlbumHeroWash::Layer::neutralStandIn);

    auto first = makeWash(QStringLiteral("red-4"), 1);
    first->setAllowsHeavyBlur(true);
    first->show();
    scheduler.runTurn();
    ASSERT_TRUE(armsBlurred(*first));
    const int before = loads.loads;

    // A page reopened on the same album and revision reuses the blur; a new revision makes another.
    auto again = makeWash(QStringLiteral("red-4"), 1);
    again->setAllowsHeavyBlur(true);
    again->show();
    scheduler.runTurn();
    EXPECT_EQ(again->layer(), AlbumHeroWash::Layer::blurredArtwork);
    EXPECT_EQ(loads.loads, before);

    // The wash is already armed, so the new revision loads without another scheduler turn.
    again->setAlbum(QStringLiteral("red-4"), QStringLiteral("Title"), 2);
    ASSERT_TRUE(armsBlurred(*again));
    EXPECT_EQ(loads.loads, before + 1);
}

} // namespace
