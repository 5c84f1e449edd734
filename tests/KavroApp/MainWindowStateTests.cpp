/*
 * Checks how the main window's frame and full-screen state are saved, restored and limited, and
 * how a run of resize events is treated as one drag. The first tests call the persistence
 * functions directly on rectangles and stored text; the later ones bind a coordinator to a real
 * widget and drive it with resizes, closes and full-screen changes. Both groups read results back
 * from an in-memory settings store installed as the standard one, and time moves by a manual
 * scheduler. The persistence and the resize gate keep process-wide state, so the fixtures reset it
 * around each test.
 */
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Shell/LiveResizeSource.h"
#include "KavroApp/Shell/MainWindowChromeConfigurator.h"
#include "KavroApp/Shell/MainWindowStatePersistence.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"

#include <gtest/gtest.h>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace kavro;
namespace Persistence = MainWindowStatePersistence;

namespace {

// The store and the scheduler are members handed out by pointer to process-wide code, so they must
// be withdrawn before the fixture is destroyed.
class MainWindowStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsStore::setStandard(&settings);
        Persistence::resetForTesting();
        BrowseWindowLiveResizeGate::setSchedulerForTesting(&scheduler);
        BrowseWindowLiveResizeGate::resetForTesting();
    }
    // Undoes SetUp in reverse: the gate is reset while its scheduler is still installed, and the
    // persistence while its store is. Leaving either pointer set would let a later test reach a
    // destroyed member.
    void TearDown() override
    {
        BrowseWindowLiveResizeGate::resetForTesting();
        BrowseWindowLiveResizeGate::setSchedulerForTesting(nullptr);
        Persistence::resetForTesting();
        SettingsStore::setStandard(nullptr);
    }
    std::optional<QString> storedFrameText() const { return settings.stringValue(u"kavro.mainWindow.frame"_qs); }
    void storeFrameText(const QString& text) { settings.setString(u"kavro.mainWindow.frame"_qs, text); }

    InMemorySettingsStore settings;
    ManualScheduler scheduler;
};

TEST_F(MainWindowStateTest, FramesBelow480By360AreNeitherStoredNorRestored)
{
    struct Case {
        QRectF frame;
        bool stored;
    };
    // The limits are inclusive and each side counts alone: 479 fails despite a height of 800, 359
    // fails despite a width of 800, and exactly 480 x 360 passes. The last case adds a negative
    // origin and fractions, which must survive the round trip through text.
    const Case cases[] = {
        {{10, 20, 479, 800}, false},
        {{10, 20, 800, 359}, false},
        {{10, 20, 480, 360}, true},
        {{-5.5, 0, 1036.8, 702}, true},
    };
    for (const Case& c : cases) {
        // Clears the previous case's text, which would otherwise make a refused save look like a
        // stored one.
        settings.remove(u"kavro.mainWindow.frame"_qs);
        Persistence::saveFrame(c.frame);
        EXPECT_EQ(storedFrameText().has_value(), c.stored) << c.frame.width() << "x" << c.frame.height();
        if (c.stored)
            EXPECT_EQ(Persistence::savedFrame(), c.frame);
    }
    EXPECT_EQ(Persistence::rectangleString({-5.5, 0, 1036.8, 702}), u"{{-5.5, 0}, {1036.8, 702}}"_qs);

    // Stored text that parses but is too small, or does not parse, counts as no frame.
    for (const QString& text : {u"{{0, 0}, {300, 200}}"_qs, u"{{0, 0}, {479, 900}}"_qs, u"0 0 800 600"_qs,
                                u"{{0, 0}, {800}}"_qs, u"{{a, 0}, {800, 600}}"_qs, u""_qs}) {
        storeFrameText(text);
        EXPECT_FALSE(Persistence::savedFrame()) << text.toStdString();
    }
    // The same key with well-formed text is accepted, so the refusals above come from the text
    // itself.
    storeFrameText(u"{{12, 34}, {800, 600}}"_qs);
    EXPECT_EQ(Persistence::savedFrame(), QRectF(12, 34, 800, 600));
}

TEST_F(MainWindowStateTest, PreferredInitialFrameIsCentredOnTheVisibleArea)
{
    struct Case {
        QRectF visible;
        QRectF expected;
    };
    // On a large area the frame takes 72% of the width and 78% of the height: 1440 x 900 gives
    // 1036.8 x 702, with x = (1440 - 1036.8) / 2 = 201.6 and y = (900 - 702) / 2 = 99. On smaller
    // areas the shares no longer apply: 900 x 600 gives 860 x 560, a margin of 20 on each side.
    // The last case shows that the area's own origin is added to the centring offset.
    const Case cases[] = {
        {{0, 0, 1440, 900}, {201.6, 99, 1036.8, 702}},
        {{0, 0, 1000, 700}, {20, 30, 960, 640}},
        {{0, 0, 900, 600}, {20, 20, 860, 560}},
        {{100, 25, 1920, 1055}, {100 + 268.8, 25 + 116.05, 1382.4, 822.9}},
    };
    for (const Case& c : cases) {
        const QRectF frame = Persistence::preferredInitialFrame(c.visible);
        EXPECT_NEAR(frame.x(), c.expected.x(), 1e-9) << c.visible.width();
        EXPECT_NEAR(frame.y(), c.expected.y(), 1e-9) << c.visible.width();
        EXPECT_NEAR(frame.width(), c.expected.width(), 1e-9) << c.visible.width();
        EXPECT_NEAR(frame.height(), c.expected.height(), 1e-9) << c.visible.width();
    }
}

TEST_F(MainWindowStateTest, ClampKeepsTheFrameOnTheVisibleArea)
{
    // A visible area below a 25-point top bar; y grows downwards.
    const QRectF visible(0, 25, 1440, 875);
    struct Case {
        const char* what;
        QRectF frame;
        QRectF expected;
    };
    // Size is settled before position. The area's right edge is 1440 and its bottom 25 + 875 =
    // 900, so an 800 x 600 frame can start no further than x = 1440 - 800 = 640 and y = 900 - 600
    // = 300, which is where the far-corner case lands.
    const Case cases[] = {
        {"inside stays", {100, 100, 800, 600}, {100, 100, 800, 600}},
        {"too small grows to 480 x 360", {100, 100, 300, 200}, {100, 100, 480, 360}},
        {"wider and taller than the area shrinks to it", {-50, 0, 2000, 1200}, {0, 25, 1440, 875}},
        {"past the right edge moves left", {1000, 100, 800, 600}, {640, 100, 800, 600}},
        {"past the bottom moves up", {100, 500, 800, 600}, {100, 300, 800, 600}},
        {"left of the area moves right", {-300, 100, 800, 600}, {0, 100, 800, 600}},
        {"above the area moves down", {100, -40, 800, 600}, {100, 25, 800, 600}},
        {"off in a far corner comes back", {5000, 4000, 800, 600}, {640, 300, 800, 600}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Persistence::clampedFrame(c.frame, visible), c.expected) << c.what;
}

TEST_F(MainWindowStateTest, PlacementRestoresTheSavedFrameOrStoresThePreferredOne)
{
    QWidget window;
    const QRectF visible(QGuiApplication::primaryScreen()->availableGeometry());

    // Nothing saved: the preferred frame is applied and stored.
    EXPECT_TRUE(Persistence::applySavedPlacement(&window));
    // Widget geometry is in whole pixels, so the fractional preferred frame is rounded before the
    // comparison.
    const QRectF preferred = Persistence::preferredInitialFrame(visible).toRect();
    EXPECT_EQ(QRectF(window.geometry()), preferred);
    EXPECT_TRUE(storedFrameText());

    // A saved frame is clamped to the screen; within half a point nothing moves again.
    storeFrameText(u"{{40, 30}, {500, 400}}"_qs);
    EXPECT_TRUE(Persistence::applySavedPlacement(&window));
    EXPECT_EQ(QRectF(window.geometry()), Persistence::clampedFrame(QRectF(40, 30, 500, 400), visible));
    // The result tells whether the window was moved: it already has the clamped frame, so this
    // repeat returns false.
    EXPECT_FALSE(Persistence::applySavedPlacement(&window));
}

// The first main-sized window to take the focus is placed as the main window, but only while the
// observers of the application that registered them run: once it has gone, a later window (another
// test's in the same process) keeps the size it was given.
TEST_F(MainWindowStateTest, TheFocusObserverPlacesTheFirstMainSizedWindowOnlyUntilItIsUnregistered)
{
    const QRectF visible(QGuiApplication::primaryScreen()->availableGeometry());
    // Larger than the screen, so the untouched size can't be mistaken for the preferred frame,
    // which fits inside the visible area.
    const QSize wide(int(visible.width()) + 200, int(visible.height()) + 100);
    for (const bool registered : {true, false}) {
        SCOPED_TRACE(registered ? "registered" : "unregistered");
        // Forgets the window adopted in the previous pass, so that each pass starts with no main
        // window chosen.
        Persistence::resetForTesting();
        Persistence::registerApplicationLifecycleObservers();
        if (!registered)
            Persistence::unregisterApplicationLifecycleObservers();
        QWidget window;
        window.resize(wide);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        QCoreApplication::processEvents();
        if (registered)
            EXPECT_EQ(QRectF(window.geometry()), Persistence::preferredInitialFrame(visible).toRect());
        else
            EXPECT_EQ(window.size(), wide);
    }
    Persistence::unregisterApplicationLifecycleObservers();
}

// The chrome coordinator on a real (offscreen) window, driven by the events a window manager sends.
class ChromeCoordinatorTest : public MainWindowStateTest {
protected:
    // The frame is stored before the window is bound and shown, so that placement finds it instead
    // of falling back to the preferred one.
    void SetUp() override
    {
        MainWindowStateTest::SetUp();
        storeFrameText(u"{{10, 10}, {800, 560}}"_qs);
        coordinator.bind(&window);
        window.show();
    }
    // Unbinds while the store and scheduler are still installed, since the base TearDown withdraws
    // them.
    void TearDown() override
    {
        coordinator.unbind();
        MainWindowStateTest::TearDown();
    }
    // The offscreen platform delivers the resize event at once, as a window manager's would arrive.
    void userResizes(QSize size) { window.resize(size); }

    QWidget window;
    // Declared after the window so that it is destroyed first. The scheduler belongs to the base
    // class and therefore already exists here.
    MainWindowChromeConfigurator::Coordinator coordinator{scheduler};
};

TEST_F(ChromeCoordinatorTest, BindingNamesLimitsAndPlacesTheWindow)
{
    EXPECT_EQ(window.objectName(), u"KavroMainWindow"_qs);
    // This limit is tighter than the 480 x 360 one for stored frames, so the tests below use sizes
    // above 780 x 520 that the widget won't enlarge.
    EXPECT_EQ(window.minimumSize(), QSize(780, 520));
    EXPECT_EQ(Persistence::primaryWindow(), &window);
    // The saved 800 x 560 frame, clamped to the offscreen screen.
    const QRectF visible(QGuiApplication::primaryScreen()->availableGeometry());
    EXPECT_EQ(QRectF(window.geometry()), Persistence::clampedFrame(QRectF(10, 10, 800, 560), visible));
}

TEST_F(ChromeCoordinatorTest, CloseHidesTheWindowAndKeepsItsFrame)
{
    window.setGeometry(30, 40, 790, 530);
    // With the stored frame gone, the one found after the close must have been written by the
    // close.
    settings.remove(u"kavro.mainWindow.frame"_qs);
    EXPECT_FALSE(window.close()) << "the close is refused";
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(Persistence::savedFrame(), QRectF(window.geometry()));

    // A second main window closed as an extra goes for good, and stores no frame.
    QWidget extra;
    // The object name marks this widget as a main window; the argument to closeExtraMainWindows is
    // the one to keep.
    extra.setObjectName(u"KavroMainWindow"_qs);
    extra.setGeometry(0, 0, 900, 700);
    extra.show();
    const auto before = storedFrameText();
    Persistence::closeExtraMainWindows(&window);
    EXPECT_FALSE(extra.isVisible());
    EXPECT_EQ(storedFrameText(), before);
    EXPECT_EQ(Persistence::primaryWindow(), &window);
}

TEST_F(ChromeCoordinatorTest, ADragHoldsTheGateAndStoresOnlyItsLastFrame)
{
    QSignalSpy started(&BrowseWindowLiveResizeGate::notifier(), &BrowseWindowLiveResizeGateNotifier::started);
    QSignalSpy ended(&BrowseWindowLiveResizeGate::notifier(), &BrowseWindowLiveResizeGateNotifier::ended);
    settings.remove(u"kavro.mainWindow.frame"_qs);
    userResizes({790, 530}); // a lone resize is stored at once
    EXPECT_EQ(Persistence::savedFrame()->size(), QSizeF(790, 530));
    // Lets the lone resize go quiet, so the first step of the loop counts as a new lone resize and
    // not as part of a drag.
    scheduler.advance(1.0);

    for (int i = 1; i <= 10; ++i) {
        userResizes({790 + i * 10, 530});
        scheduler.advance(0.016);
    }
    EXPECT_TRUE(BrowseWindowLiveResizeGate::isActive());
    EXPECT_EQ(started.count(), 1);
    // The loop's first size, 800, is stored as a lone resize. The next one follows 0.016 s later
    // and starts the drag, so 810 to 890 are held back until the quiet period ends and 890 alone
    // is written.
    EXPECT_EQ(Persistence::savedFrame()->size(), QSizeF(800, 530)) << "frames mid-drag are not stored";
    scheduler.advance(LiveResizeSource::quietSeconds);
    EXPECT_FALSE(BrowseWindowLiveResizeGate::isActive());
    EXPECT_EQ(ended.count(), 1);
    EXPECT_EQ(Persistence::savedFrame()->size(), QSizeF(890, 530));
}

TEST_F(ChromeCoordinatorTest, FullScreenFlagFollowsTheWindowAndCloseLeavesItFirst)
{
    const QString key = u"kavro.mainWindow.fullScreen"_qs;
    window.showFullScreen();
    ASSERT_TRUE(window.isFullScreen());
    EXPECT_EQ(settings.boolValue(key), true);
    EXPECT_TRUE(Persistence::lastKnownFullScreen());

    // Closing from full screen takes two steps: the window leaves full screen at once, and the
    // hide waits for the scheduler to run.
    window.close();
    EXPECT_FALSE(window.isFullScreen()) << "the close leaves full screen first";
    scheduler.runDue();
    EXPECT_FALSE(window.isVisible()) << "then hides";
    EXPECT_EQ(settings.boolValue(key), false);

    // Quitting from full screen keeps true for the next launch, even as the window leaves it.
    window.showFullScreen();
    // Must come before showNormal, which would otherwise record false as the close above did.
    Persistence::noteApplicationWillTerminate();
    window.showNormal();
    EXPECT_EQ(settings.boolValue(key), true);
}

TEST_F(ChromeCoordinatorTest, TerminationStoresStateOnce)
{
    window.setGeometry(50, 60, 820, 540);
    Persistence::noteApplicationWillTerminate();
    EXPECT_EQ(settings.boolValue(u"kavro.mainWindow.fullScreen"_qs), false);
    EXPECT_EQ(Persistence::savedFrame(), QRectF(50, 60, 820, 540));
    window.setGeometry(70, 80, 820, 540);
    // A marker unlike either geometry, written after the move so that it replaces anything the
    // move itself stored. A second termination save would overwrite it with 70, 80, 820 x 540.
    settings.setString(u"kavro.mainWindow.frame"_qs, u"{{1, 1}, {900, 700}}"_qs);
    Persistence::noteApplicationWillTerminate();
    EXPECT_EQ(Persistence::savedFrame(), QRectF(1, 1, 900, 700)) << "the second call writes nothing";
}

} // namespace
