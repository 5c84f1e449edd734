/*
 * Drives the live and the soft resize gate on a manual clock, checking which width reports start a
 * freeze, when it ends and how the live gate takes over from the soft one. The gates are reached
 * through namespace functions and keep their state between calls, so the fixture resets them
 * around each test. Ending either gate opens a window in which small width changes are refused,
 * and several checks depend on that order. The last test covers the separate source that turns a
 * burst of resizes into one live resize.
 */
#include "KavroApp/Browse/BrowseViewportSoftResizeGate.h"
#include "KavroApp/Browse/BrowseWindowLiveResizeGate.h"
#include "KavroApp/Shell/LiveResizeSource.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "LibraryCore/Support/Scheduler.h"

#include <QResizeEvent>
#include <gtest/gtest.h>
#include <QResizeEvent>
#include <QSignalSpy>
#include <QResizeEvent>
#include <QWidget>

using namespace kavro;
namespace LiveGate = BrowseWindowLiveResizeGate;
namespace SoftGate = BrowseViewportSoftResizeGate;

namespace {

// Both gates on a manual scheduler, with their diagnostic lines collected.
class ResizeGateTest : public ::testing::Test {
protected:
    // The scheduler goes in before the reset, so what the gates do from here on runs on the test's
    // clock.
    void SetUp() override
    {
        LiveGate::setSchedulerForTesting(&scheduler);
        LiveGate::resetForTesting();
        // Stores each diagnostic line as the event name, then a space and the detail if there is
        // one.
        AlbumGridLiveDebug::setSinkForTesting([this](const QString& event, const QString& detail) {
            lines.append(detail.isEmpty() ? event : event + u' ' + detail);
        });
    }
    // Undoes the setup while the fixture still exists: the gate holds a pointer to its scheduler
    // and the sink captures this, and both would dangle in the next test.
    void TearDown() override
    {
        LiveGate::resetForTesting();
        LiveGate::setSchedulerForTesting(nullptr);
        AlbumGridLiveDebug::setSinkForTesting({});
    }
    int linesStartingWith(const QString& prefix) const
    {
        return int(std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(prefix); }));
    }

    ManualScheduler scheduler;
    QStringList lines;
};

// Each row is one viewport width checked against the settled width. The ratio limit for 1000 is
// 2620, hence the rows at 2621 and 2619. For 1300 it would be 3370, so 2900 is refused there by
// the 2800 cap alone. For 80 it would be 320, so 500 passes because 80 is not used as a reference.
TEST_F(ResizeGateTest, PlausibilityFilterAndSuppressionWindow)
{
    struct Case {
        std::optional<double> live, settled;
        bool afterAnEnd; // within the 1 s that follows a soft freeze's end
        bool accepted;
    };
    // In the rows after an end, changes of 12 and 48 px are refused while 100 px passes. With no
    // settled width the change can't be measured, and the report is refused.
    const Case cases[] = {
        {3300, std::nullopt, false, false}, // no settled width: anything over 3200 is a bad measure
        {3200, std::nullopt, false, true},
        {2621, 1000, false, false}, // over 2.5 x 1000 + 120
        {2619, 1000, false, true},
        {2900, 1300, false, false}, // over 2800 against a settled width under 1400
        {2900, 1400, false, true},
        {500, 80, false, true}, // a settled width of 100 or less is no reference
        {1012, 1000, true, false}, // a small change right after an end is not new activity
        {1048, 1000, true, false},
        {1100, 1000, true, true},
        {1100, std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        // Clears the soft gate as well: a freeze left by an accepted row would make isActive()
        // true in a refused one, and an open suppression window would refuse rows meant to pass.
        LiveGate::resetForTesting();
        if (c.afterAnEnd) {
            // A begin and end pair with nothing between them is enough to open the suppression
            // window.
            SoftGate::begin();
            SoftGate::end();
            ASSERT_GT(SoftGate::suppressNoteUntilUptime(), 0);
        }
        // The third argument is the settle delay in milliseconds.
        EXPECT_EQ(SoftGate::noteViewportActivity(c.live, c.settled, 180), c.accepted)
            << "live " << c.live.value_or(-1) << " settled " << c.settled.value_or(-1) << " after end " << c.afterAnEnd;
        EXPECT_EQ(SoftGate::isActive(), c.accepted);
        if (c.afterAnEnd && c.accepted)
            EXPECT_EQ(SoftGate::suppressNoteUntilUptime(), 0) << "a real change clears the suppression";
    }
}

// Times are counted from the first note. The second note at 0.100 s moves the end from 0.180 to
// 0.280 s: at 0.279 s the freeze still holds, at 0.281 s it has ended.
TEST_F(ResizeGateTest, SoftFreezeEndsOneSettleDelayAfterTheLastNote)
{
    QSignalSpy ended(&SoftGate::notifier(), &BrowseViewportSoftResizeGateNotifier::ended);
    ASSERT_TRUE(SoftGate::noteViewportActivity(900, 1000, 180));
    scheduler.advance(0.1);
    ASSERT_TRUE(SoftGate::noteViewportActivity(850, 1000, 180));
    scheduler.advance(0.179);
    EXPECT_TRUE(SoftGate::isActive()) << "the second note restarted the delay";
    EXPECT_EQ(ended.count(), 0);
    scheduler.advance(0.002);
    EXPECT_FALSE(SoftGate::isActive());
    EXPECT_EQ(ended.count(), 1);
    // One begin line for two notes: the second extends the running freeze instead of starting
    // another.
    EXPECT_EQ(linesStartingWith(u"viewport.softFreeze.begin"_qs), 1);
    EXPECT_EQ(linesStartingWith(u"viewport.softFreeze.end"_qs), 1);
    // The suppression window closes one second after the end.
    EXPECT_FALSE(SoftGate::noteViewportActivity(1012, 1000, 180));
    // From 0.281 to 1.281 s, just past the window's close at 1.280 s; the same 12 px change now
    // counts.
    scheduler.advance(1.0);
    EXPECT_TRUE(SoftGate::noteViewportActivity(1012, 1000, 180));
}

// A live resize drops the soft freeze without its ended signal, so listeners don't treat the
// drag's start as the end of a resize.
TEST_F(ResizeGateTest, LiveResizeTakesOverASoftFreezeSilently)
{
    QSignalSpy softEnded(&SoftGate::notifier(), &BrowseViewportSoftResizeGateNotifier::ended);
    ASSERT_TRUE(SoftGate::noteViewportActivity(900, 1000, 180));
    LiveGate::beginLiveResize(false, nullptr);
    EXPECT_FALSE(SoftGate::isActive());
    EXPECT_FALSE(SoftGate::noteViewportActivity(900, 1000, 180)) << "no soft freeze while a live resize runs";
    EXPECT_FALSE(SoftGate::isActive());
    // Far beyond the 180 ms delay, so a settle timer still pending from the dropped freeze would
    // have fired.
    scheduler.advance(1.0);
    EXPECT_EQ(softEnded.count(), 0);
}

// One live resize followed from begin to end. The spies are cleared between the steps so that each
// count belongs to a single step.
TEST_F(ResizeGateTest, LiveResizeNotificationsAndPoll)
{
    QWidget window;
    window.resize(900, 600);
    auto& notifier = LiveGate::notifier();
    QSignalSpy started(&notifier, &BrowseWindowLiveResizeGateNotifier::started);
    QSignalSpy frames(&notifier, &BrowseWindowLiveResizeGateNotifier::frameResized);
    QSignalSpy ended(&notifier, &BrowseWindowLiveResizeGateNotifier::ended);

    // Without a window: started with no object, no frame notice until the poll ticks.
    LiveGate::beginLiveResize(false, nullptr);
    ASSERT_EQ(started.count(), 1);
    EXPECT_EQ(started.at(0).at(0).value<QWidget*>(), nullptr);
    EXPECT_EQ(frames.count(), 0);
    EXPECT_EQ(lines, QStringList{u"viewport.liveResize.begin source=notification chrome=0"_qs});
    // Three poll periods and a hair more, so rounding in 1/60 can't leave the third tick just out
    // of reach.
    scheduler.advance(1.0 / 60.0 * 3 + 1e-6);
    EXPECT_EQ(frames.count(), 3) << "the poll re-announces the frame at 60 Hz";

    // Again with the window, while active: one frame notice per call, no second begin.
    frames.clear();
    // Repeated begins are allowed while active: they add the window and the flag to the running
    // resize, without a second started signal.
    LiveGate::beginLiveResize(true, &window);
    LiveGate::beginLiveResize(true, &window);
    EXPECT_EQ(frames.count(), 2);
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(linesStartingWith(u"viewport.liveResize.begin"_qs), 1);
    EXPECT_TRUE(LiveGate::boundToWindowLiveResizeFlag());

    // The window's own resizes are forwarded while active.
    frames.clear();
    window.resize(950, 600);
    // Sent by hand because the window is never shown, and Qt holds back the resize event of a
    // hidden widget until it is.
    QResizeEvent resize(QSize(950, 600), QSize(900, 600));
    QCoreApplication::sendEvent(&window, &resize);
    EXPECT_EQ(frames.count(), 1);

    // Ending twice must be harmless: the second call finds the gate inactive and sends nothing.
    LiveGate::endLiveResize();
    LiveGate::endLiveResize();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(LiveGate::isActive());
    EXPECT_FALSE(LiveGate::boundToWindowLiveResizeFlag());
    EXPECT_GT(SoftGate::suppressNoteUntilUptime(), 0) << "small width changes right after are not activity";
    frames.clear();
    scheduler.advance(1.0);
    // The same event that was forwarded above; now it must go unnoticed, as must the 60 poll
    // periods that have just passed.
    QCoreApplication::sendEvent(&window, &resize);
    EXPECT_EQ(frames.count(), 0) << "poll and observers stop with the gate";
}

// A live resize needs at least two resizes close together. It lasts until no resize has come for
// quietSeconds, and the whole burst gives one started and one ended signal.
TEST_F(ResizeGateTest, ResizeBurstIsOneLiveResize)
{
    LiveResizeSource source(scheduler);
    QSignalSpy started(&source, &LiveResizeSource::started);
    QSignalSpy ended(&source, &LiveResizeSource::ended);

    // Our own placement and a lone resize (a maximise) are no drag.
    source.expectOwnResize({1000, 700});
    source.noteResize({1000, 700});
    scheduler.advance(0.5);
    source.noteResize({1400, 900});
    scheduler.advance(0.5);
    EXPECT_EQ(started.count(), 0);

    // A drag: resizes every 16 ms for half a second, then quiet.
    for (int i = 0; i < 30; ++i) {
        source.noteResize({1000 + i * 4, 700});
        scheduler.advance(0.016);
        // The first resize alone starts nothing; the second one does.
        EXPECT_EQ(source.isInLiveResize(), i > 0) << i;
    }
    // The loop's last step already let 16 ms pass since the final resize, so this lands 4 ms
    // before the quiet limit, and the 10 ms step below lands 6 ms after it.
    scheduler.advance(LiveResizeSource::quietSeconds - 0.02);
    EXPECT_TRUE(source.isInLiveResize());
    scheduler.advance(0.01);
    EXPECT_FALSE(source.isInLiveResize());
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(ended.count(), 1);
}

} // namespace
