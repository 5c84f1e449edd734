/*
 * Checks the width arithmetic of the browse grid: how a splitter's columns are read as a sidebar
 * and a detail width, how the container clamps itself to its window, how a live resize derives the
 * detail width from the window's widths, and how the sidebar is measured. The column rule is
 * tested as a function over plain lists and again by walking up from real widgets. The sidebar
 * measurement keeps static state and a replaceable clock, so its test resets both before and
 * after.
 */
#include <gtest/gtest.h>

#include <QSplitter>
#include <QWidget>

#include "KavroApp/Browse/BrowseGridLiveWidthSession.h"
#include "KavroApp/Browse/BrowseKeepAliveContainer.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "LibraryCore/Support/Scheduler.h"

using namespace kavro;
using Container = BrowseKeepAliveContainer;
using Widths = Container::SplitColumnWidths;
using Live = BrowseGridLiveWidthSession;

namespace {

TEST(BrowseSplitColumnWidthsTest, OneSplitterAnswers)
{
    // A sidebar counts from 160 to 420 inclusive. The measured index names the column that holds
    // the view; where it does not settle the matter, a detail column has to be wider than 400.
    // Only the detail width is held against the content width: 300 + 1100 exceeds 1100 and still
    // passes, while a 1200 detail is refused. A content width of 0 lifts that bound.
    const struct {
        const char* name;
        QList<double> widths;
        std::optional<qsizetype> measured;
        double content;
        std::optional<Widths> expected;
    } cases[] = {
        {"view in the detail column", {250, 900}, 1, 1150, Widths{250, 900}},
        {"detail column without a sidebar candidate", {120, 900}, 1, 1150, Widths{std::nullopt, 900}},
        {"160 and 420 are sidebar candidates", {160, 900}, std::nullopt, 1150, Widths{160, 900}},
        {"420 too", {420, 700}, std::nullopt, 1150, Widths{420, 700}},
        {"400 is no detail candidate", {160, 400}, std::nullopt, 1150, std::nullopt},
        {"400.5 is", {160, 400.5}, std::nullopt, 1150, Widths{160, 400.5}},
        {"a 90-pt detail column takes the candidate rules", {250, 90, 900}, 1, 1150, Widths{250, 900}},
        {"too wide for the window: walk on", {300, 1200}, std::nullopt, 1100, std::nullopt},
        {"sum too wide but detail fits", {300, 1100}, std::nullopt, 1100, Widths{300, 1100}},
        {"no window: any pair", {300, 5000}, std::nullopt, 0, Widths{300, 5000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Container::splitColumnAnswer(c.widths, c.measured, c.content), c.expected);
    }
}

TEST(BrowseSplitColumnWidthsTest, WalksUpToTheEnclosingSplitter)
{
    QWidget window;
    window.resize(1150, 600);
    auto* splitter = new QSplitter(Qt::Horizontal, &window);
    // Without a handle the two columns fill the 1150 exactly (250 + 900); a handle would take its
    // share and the splitter would rescale the sizes.
    splitter->setHandleWidth(0);
    auto* sidebar = new QWidget;
    auto* detail = new QWidget;
    auto* inner = new QWidget(detail);
    splitter->addWidget(sidebar);
    splitter->addWidget(detail);
    splitter->setGeometry(0, 0, 1150, 600);
    window.show();
    splitter->setSizes({250, 900});

    EXPECT_EQ(Container::splitColumnWidths(inner), (Widths{250, 900}));
    QWidget loose;
    EXPECT_EQ(Container::splitColumnWidths(&loose), Widths{});
    // The window itself lies outside every splitter.
    EXPECT_EQ(Container::splitColumnWidths(&window), Widths{});
}

TEST(BrowseKeepAliveContainerTest, ClampsToTheWindowAndReportsTheVisibleWidth)
{
    QWidget window;
    window.resize(1000, 600);
    auto* container = new Container(&window);
    container->move(300, 0);
    EXPECT_EQ(container->clampedFrameSize({800, 400}), QSize(700, 400));
    EXPECT_EQ(container->clampedFrameSize({600, 400}), QSize(600, 400));
    container->move(950, 0); // 50 pt of room: the proposal passes
    EXPECT_EQ(container->clampedFrameSize({800, 400}), QSize(800, 400));

    container->setGeometry(700, 0, 600, 400); // half outside the window
    EXPECT_EQ(container->visibleDetailWidth(), 300);
    Container outside;
    EXPECT_EQ(outside.visibleDetailWidth(), 0);
}

// The container created last is the active one, and one that leaves its parent clears the
// registration only if it is its own. After setParent(nullptr) the window no longer owns them, so
// the test deletes both itself.
TEST(BrowseKeepAliveContainerTest, ActiveInstanceAndHiddenLayout)
{
    QWidget window;
    window.resize(800, 600);
    auto* older = new Container(&window);
    auto* newer = new Container(&window);
    EXPECT_EQ(Container::activeInstance(), newer);
    older->setParent(nullptr); // removing the older one keeps the newer registration
    EXPECT_EQ(Container::activeInstance(), newer);
    delete older;
    newer->setParent(nullptr);
    EXPECT_EQ(Container::activeInstance(), nullptr);
    delete newer;

    Container container;
    auto* child = new QWidget(&container);
    container.resize(400, 300);
    container.show();
    EXPECT_EQ(child->geometry(), QRect(0, 0, 400, 300));
    container.hide();
    child->setGeometry(5, 5, 10, 10);
    // Qt holds back resize events for a hidden widget, so layoutChildren is called directly: the
    // child keeping its own geometry shows that the layout itself does nothing while hidden.
    container.resize(500, 300);
    container.layoutChildren();
    EXPECT_EQ(child->geometry(), QRect(5, 5, 10, 10));
}

TEST(BrowseGridLiveWidthSessionTest, LiveDetailWidth)
{
    auto window = [](double frame) {
        return Live::WindowWidths{.frameWidth = frame, .chromeWidth = 2, .contentLayoutWidth = frame - 2,
                                  .contentViewWidth = frame - 2};
    };
    Live session;
    // 1198 of content with a 900-pt detail: a 298-pt sidebar, nothing until the frame moves 1.5 pt.
    EXPECT_EQ(session.liveDetailWidth(900, window(1200)), std::nullopt);
    EXPECT_EQ(session.startSidebar, 298);
    EXPECT_EQ(session.liveDetailWidth(900, window(1201.4)), std::nullopt);
    // The 1.5 threshold is inclusive. From there the detail is the content less the sidebar
    // recorded at the first call: 1199.5 - 298 = 901.5, and for a 1100 frame 1098 - 298 = 800.
    EXPECT_EQ(session.liveDetailWidth(900, window(1201.5)), 1199.5 - 298);
    EXPECT_EQ(session.liveDetailWidth(900, window(1100)), 800);
    EXPECT_EQ(session.liveDetailWidth(900, std::nullopt), std::nullopt);

    Live nearEdge;
    nearEdge.windowMinX = 5; // under 8: no sidebar
    nearEdge.liveDetailWidth(900, window(1200));
    EXPECT_EQ(nearEdge.startSidebar, 0);
    EXPECT_EQ(nearEdge.liveDetailWidth(900, window(1100)), 1098);

    Live narrowSidebar;
    narrowSidebar.windowMinX = 40; // 50 or less is ignored
    narrowSidebar.liveDetailWidth(900, window(1200));
    EXPECT_EQ(narrowSidebar.liveDetailWidth(900, window(1100)), 1098);

    Live tiny;
    // A content of 88 cannot hold a 900 detail: the session answers none and records no starting
    // sidebar, not a negative one.
    EXPECT_EQ(tiny.liveDetailWidth(900, window(90)), std::nullopt);
    EXPECT_EQ(tiny.startSidebar, std::nullopt);
    // Without a content view a non-positive width answers none.
    EXPECT_EQ(tiny.liveDetailWidth(900, Live::WindowWidths{.frameWidth = 0}), std::nullopt);
}

TEST(BrowseGridLiveWidthSessionTest, SplitColumnProbe)
{
    // A split change is a sidebar that moves while the first width stands still: 250 to 262 at
    // 1200 counts, the step to 1201 does not. A missing sidebar replaces the sample before it, so
    // 280 then has nothing to compare with. A shift of 0.4 is too small to count.
    Live session;
    EXPECT_FALSE(session.probeSampleIsSplitColumnChange(1200, 250)); // no previous sidebar
    EXPECT_TRUE(session.probeSampleIsSplitColumnChange(1200, 262));
    EXPECT_FALSE(session.probeSampleIsSplitColumnChange(1201, 270));
    EXPECT_FALSE(session.probeSampleIsSplitColumnChange(1201, std::nullopt));
    EXPECT_FALSE(session.probeSampleIsSplitColumnChange(1201, 280));
    EXPECT_FALSE(session.probeSampleIsSplitColumnChange(1201, 280.4));
}

TEST(BrowseSidebarColumnTest, MeasuresTheRootSplitterAndThrottlesMisses)
{
    ManualScheduler scheduler;
    BrowseWindowLiveResizeGate::setSchedulerForTesting(&scheduler);
    BrowseSidebarColumn::resetForTesting();

    QWidget window;
    window.resize(1200, 600);
    EXPECT_EQ(BrowseSidebarColumn::width(nullptr), std::nullopt);
    EXPECT_EQ(BrowseSidebarColumn::width(&window), std::nullopt);

    // Within 1 s of a miss nothing is searched, so a splitter added meanwhile is not seen yet.
    auto* splitter = new QSplitter(Qt::Horizontal, &window);
    splitter->setHandleWidth(0);
    auto* sidebar = new QWidget;
    splitter->addWidget(sidebar);
    splitter->addWidget(new QWidget);
    splitter->setGeometry(0, 0, 1200, 600);
    window.show();
    splitter->setSizes({250, 950});
    EXPECT_EQ(BrowseSidebarColumn::width(&window), std::nullopt);
    scheduler.advance(1.01);
    EXPECT_EQ(BrowseSidebarColumn::width(&window), 250);

    // A collapsed or hidden sidebar is a measured width of 0, not a miss, and both changes are
    // seen without advancing the clock.
    splitter->setSizes({0, 1200});
    EXPECT_EQ(BrowseSidebarColumn::width(&window), 0);
    splitter->setSizes({250, 950});
    sidebar->hide();
    EXPECT_EQ(BrowseSidebarColumn::width(&window), 0);

    BrowseSidebarColumn::resetForTesting();
    // The gate was given a pointer to a local scheduler, which must not stay there after the test
    // returns.
    BrowseWindowLiveResizeGate::setSchedulerForTesting(nullptr);
}

} // namespace
