/*
 * Checks how holding a marquee drag near the top or bottom of the album grid scrolls it. The step
 * calculation is tested alone; the other tests attach a controller to a real grid view and read
 * the result from its scroll bar and the published rectangles. Drag points go in as document
 * coordinates, so each is built from the current scroll value plus a viewport y. Time never passes
 * by itself: the controller gets its timers from a fake factory, and a test calls the tick by
 * hand, which makes every scroll distance exact.
 */
#include "KavroApp/AlbumGrid/AlbumGridMarqueeAutoScrollController.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QScrollBar>

#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Artwork/ArtworkBrowseLoader.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"

using namespace kavro;

namespace {

using Controller = AlbumGridMarqueeAutoScrollController;

TEST(AlbumGridMarqueeAutoScroll, StepGrowsWithTheDepthIntoABand)
{
    struct Case {
        double pointerY;
        double viewportHeight;
        double step;
    };
    // Each band is 56 points deep and the step is a quarter of the depth into it, capped at 14: y
    // 28 is 28 deep, giving -7, and y 545 of 600 is 1 past 544, giving 0.25. In a viewport of 100
    // the bands overlap between 44 and 56. There y 50 is 6 deep in both and the top one wins with
    // -1.5, while 60 lies only in the bottom one, 16 deep, giving 4. A viewport without height
    // gives 0.
    const Case cases[] = {
        {56, 600, 0},      {55, 600, -0.25}, {28, 600, -7},   {0, 600, -14},   {-200, 600, -14},
        {300, 600, 0},     {544, 600, 0},    {545, 600, 0.25}, {600, 600, 14}, {900, 600, 14},
        {60, 100, 4},      {50, 100, -1.5},  {70, 100, 6.5},  {10, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(Controller::scrollStep(c.pointerY, c.viewportHeight), c.step)
            << c.pointerY << " in " << c.viewportHeight;
}

// Timers the test fires by hand; counts the ones alive.
struct FakeTimers {
    QList<std::function<void()>> ticks;
    int alive = 0;
    int made = 0;
    Controller::TimerFactory factory()
    {
        return [this](std::function<void()> onTick) {
            // Replaces the previous callback, so fire() reaches only the newest timer's tick.
            ticks = {std::move(onTick)};
            ++alive;
            ++made;
            auto timer = std::make_unique<QObject>();
            // The controller ends a timer by destroying it, which is what lowers the count. The
            // lambda holds this object's address, so it must outlive every timer it made.
            QObject::connect(timer.get(), &QObject::destroyed, [this] { --alive; });
            return timer;
        };
    }
    void fire(int times = 1)
    {
        // Needs a timer to have been made first, as ticks starts out empty.
        for (int i = 0; i < times; ++i)
            ticks.first()();
    }
};

class AlbumGridMarqueeAutoScrollTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsStore::setStandard(&settings);
        model = std::make_unique<LibraryModel>(scheduler);
        loader = std::make_unique<ArtworkBrowseLoader>(ArtworkBrowseLoader::Library{}, nullptr, &scheduler);
        QList<AlbumSummary> albums;
        for (int i = 0; i < 300; ++i) {
            AlbumSummary album;
            // Integer division gives three consecutive albums the same artist.
            album.artist = QStringLiteral("Artist %1").arg(i / 3);
            album.album = QStringLiteral("Album %1").arg(i);
            album.albumKey = QStringLiteral("k%1").arg(i);
            albums.append(album);
        }
        model->setAlbums(albums);
        AlbumGridView::Services services;
        services.model = model.get();
        services.settings = &settings;
        services.scheduler = &scheduler;
        services.artworkLoader = loader.get();
        services.playbackPort = AlbumGridPlaybackPort{};
        // Echoes the measured width, so the layout follows from the resize below and not from a
        // surrounding window.
        services.layoutEnvironment.authoritySample = [](double measured) {
            return AlbumGridViewportWidthAuthority::Sample{.paneWidth = measured, .visibleDetailWidth = measured};
        };
        services.layoutEnvironment.hostWindowFrameWidth = [] { return 0.0; };
        services.layoutEnvironment.sidebarColumnWidth = [] { return std::optional<double>(); };
        grid = std::make_unique<AlbumGridView>(std::move(services));
        grid->resize(900, 600);
        grid->show();
        scheduler.advance(1);
        QApplication::processEvents();
        controller = std::make_unique<Controller>(timers.factory());
        controller->setOnMarqueeGeometryChanged([this](const QRectF& content, const QRectF& visible) {
            published.append({content, visible});
        });
    }
    void TearDown() override
    {
        // The controller goes before the grid it is attached to, and the grid before the model it
        // points at. The standard store is unset last, while the settings member is still alive.
        controller.reset();
        grid.reset();
        model.reset();
        SettingsStore::setStandard(nullptr);
    }
    QScrollBar& bar() { return *grid->verticalScrollBar(); }
    double height() const { return grid->viewport()->height(); }
    // A drag point at this viewport y, in document coordinates.
    QPointF at(double viewportY) { return QPointF(300, bar().value() + viewportY); }

    InMemorySettingsStore settings;
    ManualScheduler scheduler;
    std::unique_ptr<LibraryModel> model;
    std::unique_ptr<ArtworkBrowseLoader> loader;
    std::unique_ptr<AlbumGridView> grid;
    FakeTimers timers;
    std::unique_ptr<Controller> controller;
    // The whole marquee, then its visible part, both in document coordinates.
    QList<std::pair<QRectF, QRectF>> published;
};

TEST_F(AlbumGridMarqueeAutoScrollTest, HoldingNearTheTopScrollsTheGridUpUntilItsStart)
{
    ASSERT_GT(bar().maximum(), 2000);
    bar().setValue(1000);
    controller->attach(grid.get());
    EXPECT_EQ(controller->viewportSize(), QSizeF(grid->viewport()->size()));

    controller->begin(at(300) - QPointF(200, 0), at(300));
    EXPECT_FALSE(controller->hasTimer());
    controller->updateDragLocation(at(56));
    EXPECT_FALSE(controller->hasTimer()); // exactly on the band's inner edge
    controller->updateDragLocation(at(55));
    ASSERT_TRUE(controller->hasTimer());

    // A quarter point a tick: the grid moves one point every four ticks.
    timers.fire(3);
    EXPECT_EQ(bar().value(), 1000);
    EXPECT_TRUE(published.isEmpty());
    // The fourth quarter completes a whole point: 4 × -0.25 = -1, so fractions are carried from
    // tick to tick.
    timers.fire(1);
    EXPECT_EQ(bar().value(), 999);
    ASSERT_EQ(published.size(), 1);
    // The marquee's moving corner stays under the still pointer while the content slides.
    EXPECT_DOUBLE_EQ(published.last().first.top(), 999 + 55);
    EXPECT_DOUBLE_EQ(published.last().first.bottom(), 1000 + 300);

    // Dragged above the grid: full speed, the marquee clipped to what is visible.
    controller->updateDragLocation(QPointF(300, 999 - 40));
    // Document y 959 at scroll 999 is viewport y -40, past the edge, so one tick takes the full
    // 14: 999 - 14 = 985.
    timers.fire();
    EXPECT_EQ(bar().value(), 985);
    EXPECT_DOUBLE_EQ(published.last().second.top(), 985);
    // 200 ticks of 14 would cover 2800 points, far more than the 985 left, so the scroll must stop
    // at 0.
    timers.fire(200);
    EXPECT_EQ(bar().value(), 0);
    const qsizetype atTop = published.size();
    timers.fire(3);
    EXPECT_EQ(published.size(), atTop); // nothing moves, nothing is published
    EXPECT_EQ(timers.made, 1);
}

TEST_F(AlbumGridMarqueeAutoScrollTest, OneTimerAtMostAndOnlyInsideABand)
{
    controller->attach(grid.get());
    // The press point lies in the top band, but only the second, current point decides: beginning
    // inside a band starts the timer without any further move.
    controller->begin(at(10), at(height() - 10)); // starts in the bottom band
    EXPECT_EQ(timers.alive, 1);
    timers.fire();
    EXPECT_GT(bar().value(), 0);

    controller->updateDragLocation(at(height() - 5));
    controller->updateDragLocation(at(height() - 20));
    EXPECT_EQ(timers.alive, 1);
    EXPECT_EQ(timers.made, 1);
    controller->updateDragLocation(at(height() / 2)); // out of the band: no periodic work
    EXPECT_EQ(timers.alive, 0);
    // Entering the other band makes a new timer, since the earlier one was destroyed on leaving.
    controller->updateDragLocation(at(5));
    EXPECT_EQ(timers.alive, 1);
    EXPECT_EQ(timers.made, 2);
    controller->begin(at(0), at(height() / 2)); // a second begin replaces the points only
    EXPECT_TRUE(controller->isRunning());
    controller->end();
    EXPECT_EQ(timers.alive, 0);
    EXPECT_FALSE(controller->isRunning());
}

TEST_F(AlbumGridMarqueeAutoScrollTest, ScrollingByOtherMeansRepublishesOnlyDuringADrag)
{
    // The grid is attached only after the drag began: it is followed from then on.
    controller->begin(QPointF(20, 100), QPointF(300, 200));
    bar().setValue(50);
    EXPECT_TRUE(published.isEmpty());
    // With no grid at the start, the scroll origin counted as 0, so document y 200 was taken as
    // viewport y 200. The earlier scroll to 50 does not alter that: at 120 the corner lands on
    // 320, not 270. Attaching publishes nothing itself.
    controller->attach(grid.get());
    bar().setValue(120);
    ASSERT_EQ(published.size(), 1);
    // The pointer stayed put in the viewport, so the far corner moved with the content.
    EXPECT_DOUBLE_EQ(published.last().first.bottom(), 120 + 200);

    controller->end();
    bar().setValue(400);
    EXPECT_EQ(published.size(), 1);
    EXPECT_DOUBLE_EQ(controller->scrollOriginY(), 120); // kept between drags
}

} // namespace
