// The up-next band: its session's toggles and timers on the virtual clock, its sync with the
// engine's queue, and the strip the bar's host really mounts (counts, follow moves, drops) on a
// real engine with an offline output.
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/NowPlayingBar/NowPlayingBarFactory.h"
#include "KavroApp/NowPlayingBar/NowPlayingBarStack.h"
#include "KavroApp/NowPlayingBar/PlaybackExtrasPanel.h"
#include "KavroApp/NowPlayingBar/PlaybackExtrasPanelSession.h"
#include "KavroApp/Queue/QueuePanelSession.h"
#include "KavroApp/Queue/QueueStripCarouselSide.h"
#include "KavroApp/Queue/QueueStripDrag.h"
#include "KavroApp/Queue/QueueTimelineStrip.h"
#include "KavroApp/Queue/UpNextQueuePanel.h"
#include "KavroApp/Theme/ThemeController.h"
#include "Playback/AudioFixtures.h"
#include "Playback/PlaybackEngineHarness.h"

#include <gtest/gtest.h>
#include <QObject>
#include <QAccessible>
#include <QApplication>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEnterEvent>
#include <QImage>
#include <QMouseEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

using namespace kavro;

namespace {

TEST(QueuePanelSession, TogglesCoalesceInsideTheAnimationWindow)
{
    ManualScheduler scheduler;
    QueuePanelSession session(scheduler);
    QStringList calls;
    // Records the state at the moment of the call, which shows whether the callback runs before or
    // after the change.
    session.onWillExpand = [&] { calls << (session.isExpanded() ? u"open"_qs : u"closed"_qs); };

    session.setExpanded(true, true);
    EXPECT_EQ(calls, QStringList{u"closed"_qs}) << "called before the band opens";
    EXPECT_TRUE(session.hasMountedStrip());
    EXPECT_TRUE(session.lastToggle().animated);
    // The manual clock starts at 0, so the end of the animation is the 0.2 s window itself.
    EXPECT_DOUBLE_EQ(session.animationInFlightUntil(), 0.2);

    scheduler.manualClock().advance(0.1);
    session.setExpanded(false, true);
    EXPECT_FALSE(session.isExpanded());
    EXPECT_FALSE(session.lastToggle().animated);
    EXPECT_TRUE(session.lastToggle().coalesced) << "the second toggle inside 0.2 s snaps";
    // The end time must go back to 0 here. The next toggle comes at the same clock time, 0.1 s,
    // and would otherwise fall inside the old window and snap as well.
    EXPECT_EQ(session.animationInFlightUntil(), 0);

    session.setExpanded(true, true);
    EXPECT_TRUE(session.lastToggle().animated) << "the snap cleared the window: the third animates";
    EXPECT_FALSE(session.lastToggle().coalesced);
    EXPECT_EQ(calls.size(), 2) << "closing never calls it";

    // Asking for the state it has changes nothing: no callback, the collapse keeps its deadline.
    scheduler.manualClock().advance(3);
    // The band opened at 0.1 s and is due to close at 5.1 s. This call comes at 3.1 s, and the
    // advance of 2.01 s below reaches 5.11 s. Had the call started a new wait, the band would stay
    // open until 8.1 s.
    session.setExpanded(true, true);
    EXPECT_EQ(calls.size(), 2);
    scheduler.advance(2.01);
    EXPECT_FALSE(session.isExpanded()) << "still 5 s after the opening";
    // Collapsing hides the band but keeps its strip mounted for the next opening.
    EXPECT_TRUE(session.hasMountedStrip());

    // A request without animation opens at once, is not reported as coalesced and leaves no
    // animation in flight.
    session.setExpanded(true, false);
    EXPECT_FALSE(session.lastToggle().animated);
    EXPECT_FALSE(session.lastToggle().coalesced);
    EXPECT_EQ(session.animationInFlightUntil(), 0);
    // The arguments are the new state, animated, coalesced and mounted, in the order in which the
    // line prints them.
    EXPECT_EQ(QueuePanelSession::toggleLogLine(true, false, true, true),
              u"queue.panel.toggle expand animated=false coalesced=true mounted=true"_qs);
}

TEST(QueuePanelSession, CollapsesAfterIdleSecondsUnlessThePointerRests)
{
    ManualScheduler scheduler;
    QueuePanelSession session(scheduler);
    session.setExpanded(true, true);
    scheduler.advance(4.9);
    EXPECT_TRUE(session.isExpanded());
    // 4.9 s and 0.2 s add up to 5.1 s, just past the 5 s idle limit.
    scheduler.advance(0.2);
    EXPECT_FALSE(session.isExpanded());
    EXPECT_TRUE(session.lastToggle().animated) << "the timer's collapse animates";

    session.setExpanded(true, true);
    session.setPointerOverStrip(true);
    scheduler.advance(60);
    EXPECT_TRUE(session.isExpanded()) << "held while the pointer rests on it";
    // Leaving the strip starts a whole new 5 s wait, so the band is still open 4.9 s later even
    // though 60 s went by before.
    session.setPointerOverStrip(false);
    scheduler.advance(4.9);
    EXPECT_TRUE(session.isExpanded());
    scheduler.advance(0.2);
    EXPECT_FALSE(session.isExpanded());

    session.setExpanded(true, false);
    session.setPointerOverStrip(true);
    // The pointer mark must go with the band. If it stayed, the next opening would be held open
    // with no pointer on it.
    session.setExpanded(false, false);
    EXPECT_FALSE(session.isPointerOverStrip()) << "collapsing forgets the pointer";
    // Asking for a collapse on a closed band must leave no timer behind, since it could fire into
    // a later opening and close it early.
    session.scheduleAutoCollapseIfNeeded(5);
    EXPECT_FALSE(session.hasPendingAutoCollapse()) << "a closed band arms nothing";
}

class UpNextQueueTest : public test::EngineHarness {
protected:
    // One playable file every entry points at, so the engine never skips a failing one.
    static void SetUpTestSuite()
    {
        // Made once for the whole suite, because each test can play the same file.
        media = new QTemporaryDir;
        audio = test::makeAudioFile(QDir(media->path()), u"tone.wav"_qs, u"sine=frequency=440:duration=1"_qs);
    }
    // The pointer is cleared as the directory is deleted, so nothing static is left pointing at
    // it.
    static void TearDownTestSuite() { delete std::exchange(media, nullptr); }
    // Ids keep running from 1, and since the paths are all the same, the tests tell entries apart
    // by id.
    static QList<Track> tracks(int count)
    {
        QList<Track> list = test::makeTracks(count);
        for (Track& track : list)
            track.path = audio;
        return list;
    }
    void SetUp() override
    {
        // The engine comes first because the environment is built on a reference to it. The queue
        // session is set before the factory gets the environment, as the bar's queue button has to
        // drive this session.
        makeEngine();
        environment = std::make_unique<BrowseEnvironment>(model, *engine, theme);
        environment->queuePanel = &session;
        // The cast is unchecked and relies on the docked placement giving a NowPlayingBarStack.
        // With no parent widget, the fixture is the one owner.
        stack.reset(static_cast<NowPlayingBarStack*>(
            NowPlayingBarFactory::make(*environment, NowPlayingBarFactory::Placement::docked, nullptr)));
    }
    void TearDown() override
    {
        // Reverse of the set-up: the stack was built from the environment, so it goes first.
        stack.reset();
        environment.reset();
    }
    // Opens the band through the bar's queue button and hands back the strip it mounted.
    QueueTimelineStrip* openStrip(int stackWidth)
    {
        // The width decides how much of the row fits: 412 leaves a 300-point carousel that
        // overflows with ten chips, while 1400 shows all ten.
        stack->resize(stackWidth, NowPlayingBar::barHeight);
        stack->show();
        // The button is a toggle, so a click on an open band would close it. Tests that call this
        // in a loop rely on the check.
        if (!session.isExpanded())
            QTest::mouseClick(stack->bar()->findChild<QAbstractButton*>(u"queue"_qs), Qt::LeftButton);
        EXPECT_TRUE(session.isExpanded());
        if (!stack->upNextPanel())
            return nullptr;
        // Due work of the manual clock runs first and then Qt's pending events, so the geometry
        // has settled before a test reads it.
        scheduler.runDue();
        QApplication::processEvents();
        return stack->upNextPanel()->strip();
    }
    // The current index is checked here because the tests count from it. A failed ASSERT leaves
    // only this helper, so the calling test still runs on.
    void load(int count, int current)
    {
        engine->playAlbumTracks(tracks(count), current, true);
        scheduler.runDue();
        ASSERT_EQ(engine->currentQueueIndex(), current);
    }
    QList<qint64> queueIds() const { return test::idsOf(engine->queue()); }

    static inline QTemporaryDir* media = nullptr;
    static inline QString audio;

    // Members are built in the order they are declared: the theme takes the scheme, so the scheme
    // must stand above it.
    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
    LibraryModel model{scheduler};
    QueuePanelSession session{scheduler};
    std::unique_ptr<BrowseEnvironment> environment;
    std::unique_ptr<NowPlayingBarStack> stack;
};

TEST_F(UpNextQueueTest, PendingRevealWaitsForACurrentTrackAndAnEmptyQueueCloses)
{
    // The queue lands before its current track: the reveal waits for the track.
    session.pendingRevealAfterLoad = true;
    std::optional<std::pair<bool, bool>> atQueueChange; // (expanded, still pending), when no track was loaded yet
    // Only the first signal that arrives without a current track is recorded, so later ones cannot
    // overwrite the moment under test.
    QObject::connect(engine.get(), &PlaybackEngine::queueChanged, stack.get(), [&] {
        if (!atQueueChange && !engine->currentTrack())
            atQueueChange = std::pair(session.isExpanded(), session.pendingRevealAfterLoad);
    });
    EXPECT_EQ(stack->upNextPanel(), nullptr) << "not built before the first opening";
    engine->playAlbumTracks(tracks(4), 0, true);
    // Without a recorded signal there is nothing to dereference in the next check, so the test
    // stops here.
    ASSERT_TRUE(atQueueChange);
    EXPECT_EQ(*atQueueChange, std::pair(false, true)) << "a queue without a current track keeps the reveal pending";
    ASSERT_TRUE(engine->currentTrack());
    // The reveal has happened by the time the play call returns, with no scheduler step in
    // between. It opens without animation and uses up the pending mark.
    EXPECT_TRUE(session.isExpanded());
    EXPECT_FALSE(session.lastToggle().animated);
    EXPECT_FALSE(session.pendingRevealAfterLoad);
    ASSERT_NE(stack->upNextPanel(), nullptr);
    EXPECT_EQ(stack->upNextBandHeight(), UpNextQueuePanel::bandHeight);

    // These are the ids of the four loaded tracks, so the queue is left empty.
    engine->removeTracksFromQueue({1, 2, 3, 4});
    scheduler.runDue();
    ASSERT_TRUE(engine->queue().isEmpty());
    EXPECT_FALSE(session.isExpanded()) << "the queue emptied";
    EXPECT_FALSE(session.lastToggle().animated);
    EXPECT_EQ(stack->upNextBandHeight(), 0);
    // The band widget itself must be hidden; a height of zero alone would not take it out of the
    // accessibility tree.
    EXPECT_FALSE(stack->findChild<QWidget*>(u"upNextBand"_qs)->isVisible()) << "no clicks, no accessibility";
}

TEST_F(UpNextQueueTest, QueueEditsRearmThirtySecondsUnlessThePointerRests)
{
    stack->show();
    load(6, 1);
    session.setExpanded(true, false);
    scheduler.advance(3);
    // The edit comes at 3 s and moves the deadline from 5 s to 33 s. The band is open at 7 s and
    // at 32.9 s, and closed at 33.1 s.
    engine->moveQueueItem(4, 2);
    scheduler.advance(4);
    EXPECT_TRUE(session.isExpanded()) << "the 5 s wait became a fresh 30 s one";
    scheduler.advance(25.9);
    EXPECT_TRUE(session.isExpanded());
    scheduler.advance(0.2);
    EXPECT_FALSE(session.isExpanded());

    session.setExpanded(true, false);
    session.setPointerOverStrip(true);
    // The same edit with the pointer on the band: the long wait is not started either, so nothing
    // can close the band under the pointer.
    engine->moveQueueItem(4, 2);
    EXPECT_FALSE(session.hasPendingAutoCollapse()) << "the pointer on the band arms nothing";
}

TEST_F(UpNextQueueTest, OpeningTheBandClosesTheExtrasBand)
{
    PlaybackExtrasPanelSession extras;
    environment->playbackExtrasPanel = &extras;
    // The stack from the set-up was made without an extras session, so it is built again now that
    // the environment has one.
    stack.reset(static_cast<NowPlayingBarStack*>(
        NowPlayingBarFactory::make(*environment, NowPlayingBarFactory::Placement::docked, nullptr)));
    // Each session closes the other before it opens. The queue session calls nothing when it
    // closes, so the crossed callbacks do not chase each other.
    session.onWillExpand = [&] { extras.setExpanded(false, true); };
    extras.onWillExpand = [&] { session.setExpanded(false, true); };
    load(3, 0);
    extras.setExpanded(true, true);
    // The extras strip fills its band above the bar.
    ASSERT_TRUE(qobject_cast<PlaybackExtrasPanel*>(stack->extrasStrip()));
    EXPECT_EQ(stack->extrasBandHeight(), PlaybackExtrasPanel::stripHeight);
    // Both directions are tried: the queue closes the extras here, and the extras close the queue
    // below.
    session.setExpanded(true, true);
    EXPECT_FALSE(extras.isExpanded());
    extras.setExpanded(true, true);
    EXPECT_FALSE(session.isExpanded());
}

TEST_F(UpNextQueueTest, TheExtrasBandHoldsWhatItsFactoryMakesWhileOpen)
{
    struct Strip final : QWidget {
        using QWidget::QWidget;
        QSize sizeHint() const override { return {400, 64}; }
    };
    int made = 0;
    // The factory is shared by all stacks and this one holds a reference to a local counter, so it
    // must be put back before the test ends.
    NowPlayingBarStack::extrasStripFactory() = [&made](BrowseEnvironment&, QWidget* parent) {
        ++made;
        return new Strip(parent);
    };
    PlaybackExtrasPanelSession extras;
    environment->playbackExtrasPanel = &extras;
    stack.reset(static_cast<NowPlayingBarStack*>(
        NowPlayingBarFactory::make(*environment, NowPlayingBarFactory::Placement::docked, nullptr)));
    stack->resize(1000, NowPlayingBar::barHeight);
    EXPECT_EQ(made, 0) << "made on the first opening";
    extras.setExpanded(true, false);
    EXPECT_EQ(stack->extrasBandHeight(), 64);
    // The stack grows by the height of the band and shrinks back to the bar alone when the band
    // closes.
    EXPECT_EQ(stack->height(), NowPlayingBar::barHeight + 64);
    // Closing must not destroy the strip: the second opening shows the one already made, and the
    // counter stays at 1.
    extras.setExpanded(false, false);
    extras.setExpanded(true, false);
    EXPECT_EQ(made, 1) << "and kept";
    extras.setExpanded(false, false);
    EXPECT_EQ(stack->extrasBandHeight(), 0);
    EXPECT_EQ(stack->height(), NowPlayingBar::barHeight);
    // Only EXPECT checks stand between the change and this line, so a failed check still gets here
    // and the next test finds an empty factory.
    NowPlayingBarStack::extrasStripFactory() = {};
}

TEST_F(UpNextQueueTest, HeaderCountsTheQueue)
{
    load(10, 3);
    QueueTimelineStrip* strip = openStrip(1400);
    ASSERT_NE(strip, nullptr);
    // Index 3 of 10 has three entries before it and 10 - 3 - 1 = 6 after it; the playing one is in
    // neither count.
    EXPECT_EQ(strip->headerLines(), (QStringList{u"Queue"_qs, u"3 played"_qs, u"6 up next"_qs}));
    engine->jumpToQueueIndex(9);
    scheduler.runDue();
    EXPECT_EQ(strip->headerLines().last(), u"0 up next"_qs);
    EXPECT_FALSE(strip->overflows());
    EXPECT_FALSE(strip->backwardSide()->isVisible()) << "a queue that fits has no side controls";
    EXPECT_EQ(strip->rowOffset(), 0) << "and stays at its start";
}

TEST_F(UpNextQueueTest, FollowMovesTakeAQuarterSecondPerStepUpToFour)
{
    load(10, 3);
    QueueTimelineStrip* strip = openStrip(412); // a 300-pt carousel: the row overflows
    ASSERT_NE(strip, nullptr);
    // The step times and the paging below depend on this width, so the test stops if the layout
    // gives another one.
    ASSERT_EQ(strip->viewportWidth(), 300);
    ASSERT_TRUE(strip->overflows());
    EXPECT_TRUE(strip->backwardSide()->isVisible());
    EXPECT_TRUE(strip->fadesLeading());
    EXPECT_TRUE(strip->fadesTrailing());

    struct Step { int to; double seconds; };
    // Starting from 3, the move to 4 is one chip and takes 0.28 s, and 4 to 7 is three chips and
    // takes 0.84 s. 7 to 2 is five chips but counts as four, 1.12 s. The moves to the first and to
    // the last chip take no time at all.
    for (const Step step : {Step{4, 0.28}, {7, 0.84}, {2, 1.12}, {0, 0}, {9, 0}}) {
        engine->jumpToQueueIndex(step.to);
        scheduler.runDue();
        ASSERT_EQ(engine->currentQueueIndex(), step.to);
        EXPECT_DOUBLE_EQ(strip->lastScrollDurationSeconds(), step.seconds) << "to " << step.to;
        EXPECT_EQ(strip->scrollAnchorIndex(), step.to) << "to " << step.to;
    }
    EXPECT_FALSE(strip->fadesTrailing()) << "the last chip ends the row";
    EXPECT_FALSE(strip->forwardSide()->isSideEnabled());

    // Paging stops following; the next track change brings the current chip back.
    QTest::mouseClick(strip->backwardSide(), Qt::LeftButton);
    EXPECT_FALSE(strip->followsNowPlaying());
    EXPECT_EQ(strip->scrollAnchorIndex(), 8) << "a 300-pt strip pages one chip";
    // A track change takes up following again, even though the user had paged away.
    engine->jumpToQueueIndex(6);
    scheduler.runDue();
    EXPECT_TRUE(strip->followsNowPlaying());
    EXPECT_EQ(strip->scrollAnchorIndex(), 6);
}

TEST_F(UpNextQueueTest, LongQueuesKeepStateForTheVisibleChipsOnly)
{
    load(5000, 2500);
    QueueTimelineStrip* strip = openStrip(1280);
    ASSERT_NE(strip, nullptr);
    // Drawing the strip makes the state of the chips in view, so it has to come before the count.
    strip->grab();
    EXPECT_EQ(strip->scrollAnchorIndex(), 2500);
    // Loose bounds on purpose: the exact number depends on the width of a chip, but it must not
    // grow with the 5000 entries.
    EXPECT_GT(strip->liveChipStateCount(), 5);
    EXPECT_LT(strip->liveChipStateCount(), 30);
}

TEST_F(UpNextQueueTest, ChipClicksJumpAndRemoveButTheCurrentChipTakesNone)
{
    load(6, 2);
    QueueTimelineStrip* strip = openStrip(1400);
    ASSERT_NE(strip, nullptr);
    // Sends the move straight to the strip with no button held, so the real pointer's place does
    // not matter.
    auto hover = [&](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, strip->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(strip, &move);
    };
    // The chip's rectangle is read on each call because the row may have moved since the last one.
    // The move comes before the click, as it would with a real pointer.
    auto clickChip = [&](int index) {
        const QPoint at = strip->chipRect(index).center().toPoint();
        hover(at);
        QTest::mouseClick(strip, Qt::LeftButton, {}, at);
        scheduler.runDue();
    };
    clickChip(2);
    EXPECT_EQ(engine->currentQueueIndex(), 2) << "the current chip is no button";
    EXPECT_EQ(strip->removeControlOpacity(), 0) << "and shows no remove control";
    clickChip(4);
    EXPECT_EQ(engine->currentQueueIndex(), 4) << "an upcoming chip plays from there";
    clickChip(1);
    EXPECT_EQ(engine->currentQueueIndex(), 1) << "a played chip jumps back";

    // The remove control of a hovered chip, once it has faded in.
    const QRectF chip = strip->chipRect(3);
    // The remove control sits in the chip's top right corner, and this point lies 3.5 points in
    // from both edges.
    const QPoint remove(int(chip.right() - 3.5), int(chip.top() + 3.5));
    hover(chip.center().toPoint());
    // The control fades in while events are processed, so the test waits for full opacity before
    // it clicks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->removeControlOpacity() >= 1; }));
    hover(remove);
    QTest::mouseClick(strip, Qt::LeftButton, {}, remove);
    scheduler.runDue();
    // Index 3 held id 4. It stood after the playing entry, so the current index stays at 1.
    EXPECT_EQ(queueIds(), (QList<qint64>{1, 2, 3, 5, 6}));
    EXPECT_EQ(engine->currentQueueIndex(), 1);
}

TEST_F(UpNextQueueTest, ScreenReadersReadTheVisibleChipsAndPressThem)
{
    load(6, 2);
    QueueTimelineStrip* strip = openStrip(1400);
    ASSERT_NE(strip, nullptr);
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(strip);
    ASSERT_NE(group, nullptr);
    // At least six, one for each chip; the chips come first, in queue order.
    ASSERT_GE(group->childCount(), 6);
    QStringList names;
    for (int i = 0; i < 6; ++i)
        names << group->child(i)->text(QAccessible::Name);
    // The state comes first in the name, then title and artist. The test tracks have no artist,
    // which leaves nothing after "by".
    EXPECT_EQ(names.at(1), u"Played. Track 2 by . Activate to jump back in the queue."_qs);
    EXPECT_EQ(names.at(2), u"Now playing. Track 3 by ."_qs);
    EXPECT_EQ(names.at(4), u"Track 5 by "_qs);
    // Index and child must agree both ways, as a screen reader uses either to find its place.
    EXPECT_EQ(group->indexOfChild(group->child(4)), 4);
    EXPECT_TRUE(group->child(2)->actionInterface()->actionNames().isEmpty()) << "the current chip does nothing";

    group->child(4)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    scheduler.runDue();
    EXPECT_EQ(engine->currentQueueIndex(), 4);
    // Beside the press action a chip offers a named action for removal. Index 0 is id 1, which
    // leaves 2 to 6.
    group->child(0)->actionInterface()->doAction(u"Remove from Queue"_qs);
    scheduler.runDue();
    EXPECT_EQ(queueIds(), (QList<qint64>{2, 3, 4, 5, 6}));
    EXPECT_EQ(group->child(0)->text(QAccessible::Name), u"Played. Track 2 by . Activate to jump back in the queue."_qs)
        << "children follow the queue";
}

// From the keys: Tab reaches the strip on the playing chip, the arrows walk the chips (told to a
// screen reader as focused and ringed), Return plays one, Delete removes one, and Tab leaves.
TEST_F(UpNextQueueTest, TheKeysWalkTheChipsPlayAndRemoveThem)
{
    load(6, 2);
    QueueTimelineStrip* strip = openStrip(1400);
    ASSERT_NE(strip, nullptr);
    // Qt gives keyboard focus only inside the active window, so nothing below works before the
    // window is active.
    stack->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(stack.get()));
    stack->bar()->findChild<QAbstractButton*>(u"queue"_qs)->setFocus(Qt::TabFocusReason);
    // The number of stops between the button and the strip is left open. The limit of 40 makes a
    // broken tab order fail instead of looping forever.
    for (int i = 0; i < 40 && QApplication::focusWidget() != strip; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), strip) << "Tab never reached the queue";
    EXPECT_EQ(strip->keyChip(), 2) << "the walk starts on the playing chip";
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(strip);
    // Gives the name of the first child that reports focus, or an empty string if none does.
    const auto focusedChip = [&] {
        for (int i = 0; i < group->childCount(); ++i)
            if (group->child(i)->state().focused)
                return group->child(i)->text(QAccessible::Name);
        return QString();
    };
    EXPECT_EQ(focusedChip(), u"Now playing. Track 3 by ."_qs);
    const QImage ringed = strip->grab().toImage();
    QWidget* queueButton = stack->bar()->findChild<QAbstractButton*>(u"queue"_qs);
    // Same strip and same chips, only the focus has gone, so any difference between the images is
    // the focus ring.
    queueButton->setFocus(Qt::BacktabFocusReason);
    EXPECT_NE(strip->grab().toImage(), ringed) << "the focused chip is drawn as the unfocused strip";
    // The strip remembers the chip of the keys while the focus is elsewhere.
    strip->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(strip->keyChip(), 2);

    // The arrows move only the chip of the keys; the engine stays on its track until Return is
    // pressed.
    QTest::keyClick(strip, Qt::Key_Right);
    QTest::keyClick(strip, Qt::Key_Right);
    EXPECT_EQ(strip->keyChip(), 4);
    EXPECT_EQ(focusedChip(), u"Track 5 by "_qs);
    QTest::keyClick(strip, Qt::Key_Return);
    scheduler.runDue();
    EXPECT_EQ(engine->currentQueueIndex(), 4);
    // One step left of the playing chip is index 3, id 4. Its removal moves the playing entry, id
    // 5, from index 4 to 3, so the keys now stand on the playing chip.
    QTest::keyClick(strip, Qt::Key_Left);
    QTest::keyClick(strip, Qt::Key_Delete);
    scheduler.runDue();
    EXPECT_EQ(queueIds(), (QList<qint64>{1, 2, 3, 5, 6}));
    EXPECT_EQ(strip->keyChip(), 3) << "the keys stay on the chip that took its place";
    QTest::keyClick(strip, Qt::Key_Delete);
    scheduler.runDue();
    EXPECT_EQ(queueIds(), (QList<qint64>{1, 2, 3, 5, 6})) << "the playing chip is not removed";
    QTest::keyClick(strip, Qt::Key_Home);
    EXPECT_EQ(strip->keyChip(), 0);

    // The keys' chip removed with the mouse: the keys go on to the next chip, told to a reader.
    QTest::keyClick(strip, Qt::Key_Right);
    const QRectF chip = strip->chipRect(1);
    const QPoint remove(int(chip.right() - 3.5), int(chip.top() + 3.5));
    const auto hover = [&](QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, strip->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(strip, &move);
    };
    hover(chip.center().toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return strip->removeControlOpacity() >= 1; }));
    hover(remove);
    QTest::mouseClick(strip, Qt::LeftButton, {}, remove);
    // Index 1 held id 2. The next entry, id 3, moves into its place, so the index stays at 1 while
    // the name told to a reader changes.
    scheduler.runDue();
    EXPECT_EQ(queueIds(), (QList<qint64>{1, 3, 5, 6}));
    EXPECT_EQ(strip->keyChip(), 1) << "the keys are on no chip";
    EXPECT_EQ(focusedChip(), u"Played. Track 3 by . Activate to jump back in the queue."_qs);
    QTest::keyClick(strip, Qt::Key_Home);

    // A single Tab must leave the whole strip, not go on to the next chip.
    QTest::keyClick(strip, Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), strip) << "Tab is trapped in the queue";
}

// How many override cursors are pushed; the stack is left as it was.
int overrideCursorDepth()
{
    // Qt shows only the top of the cursor stack, so counting means popping it to the end. Each
    // cursor is copied before it is popped and put in front, which leaves the list in bottom to
    // top order for pushing back.
    QList<QCursor> pushed;
    while (const QCursor* top = QApplication::overrideCursor()) {
        pushed.prepend(*top);
        QApplication::restoreOverrideCursor();
    }
    for (const QCursor& cursor : std::as_const(pushed))
        QApplication::setOverrideCursor(cursor);
    return int(pushed.size());
}

TEST_F(UpNextQueueTest, SideControlsStepOnceOnAClickAndRepeatWhileHeld)
{
    load(10, 0);
    QueueTimelineStrip* strip = openStrip(412); // a 300-pt carousel pages one chip at a time
    ASSERT_NE(strip, nullptr);
    QueueStripCarouselSide* forward = strip->forwardSide();
    ASSERT_TRUE(forward->isSideEnabled());
    EXPECT_TRUE(strip->backwardSide()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "disabled at the start";

    // 0.3 s is shorter than the hold delay of 0.38 s, so this press still counts as a click.
    QTest::mousePress(forward, Qt::LeftButton);
    scheduler.advance(0.3);
    EXPECT_EQ(strip->scrollAnchorIndex(), 0) << "a click steps at its release";
    QTest::mouseRelease(forward, Qt::LeftButton);
    EXPECT_EQ(strip->scrollAnchorIndex(), 1);

    // Held from here, the first step is due at 0.38 s and the second at 0.49 s. The checks look at
    // 0.37, 0.39 and 0.50 s and find the anchor at 1, 2 and 3.
    QTest::mousePress(forward, Qt::LeftButton);
    scheduler.advance(0.37);
    EXPECT_EQ(strip->scrollAnchorIndex(), 1);
    scheduler.advance(0.02);
    EXPECT_EQ(strip->scrollAnchorIndex(), 2) << "held: the first step 0.38 s after the press";
    scheduler.advance(0.11);
    EXPECT_EQ(strip->scrollAnchorIndex(), 3) << "then one every 0.11 s";
    // Six chips remain and take 0.66 s, so 2 s are more than enough to show that the repeat stops
    // at the last chip.
    scheduler.advance(2);
    EXPECT_EQ(strip->scrollAnchorIndex(), 9) << "until it cannot go on";
    // The release makes a step only if the hold has made none; otherwise each long press would go
    // one chip too far.
    QTest::mouseRelease(forward, Qt::LeftButton);
    EXPECT_EQ(strip->scrollAnchorIndex(), 9) << "nothing more at the release";
    EXPECT_FALSE(strip->followsNowPlaying());

    // One pointing hand per hover, popped once. Counted on the stack as it stood: where the pointer
    // was left before the test, another control of the strip may hold a hand of its own.
    const int depth = overrideCursorDepth();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // Two enter events in a row must push one cursor, because the single leave below pops one.
    QApplication::sendEvent(strip->backwardSide(), &enter);
    QApplication::sendEvent(strip->backwardSide(), &enter);
    // Stops the test if no cursor was pushed, since the next line reads through the pointer to it.
    ASSERT_EQ(overrideCursorDepth(), depth + 1);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(strip->backwardSide(), &leave);
    EXPECT_EQ(overrideCursorDepth(), depth);
}

// The caller owns the event, but the event does not own the mime data, which must outlive it. Any
// type other than Drop and DragEnter gives a DragMove.
QDropEvent* dropAt(QEvent::Type type, QueueTimelineStrip* strip, QPointF at, QMimeData* mime)
{
    if (type == QEvent::Drop)
        return new QDropEvent(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
    return new QDragMoveEvent(at.toPoint(), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier,
                              type == QEvent::DragEnter ? QEvent::DragEnter : QEvent::DragMove);
}

TEST_F(UpNextQueueTest, DropsMoveOnlyWhatTheDragCarriedAndReportOnlyRealMoves)
{
    struct Case {
        const char* name;
        int source;
        int chip;
        double fractionX; // across the chip
        bool foreign;     // a plain JSON drag from elsewhere with the same keys
        bool queueChangesMidDrag;
        bool accepted;
        QList<qint64> expected;
    };
    const QList<qint64> unchanged{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // The left half of chip k means slot k and the right half, from 0.5 on, slot k + 1. For source
    // 5, slot 5 is its own place and is refused, while slot 6 is accepted although the order stays
    // the same. The right half of chip 9 is slot 10, the end of the queue.
    const Case cases[] = {
        {"own slot", 5, 5, 0.25, false, false, false, unchanged},
        {"k + 1 keeps the order", 5, 5, 0.75, false, false, true, unchanged},
        {"left half of chip 0 to the front", 5, 0, 0.2, false, false, true, {6, 1, 2, 3, 4, 5, 7, 8, 9, 10}},
        {"right half of the last chip to the end", 5, 9, 0.5, false, false, true, {1, 2, 3, 4, 5, 7, 8, 9, 10, 6}},
        {"foreign application/json", 5, 0, 0.2, true, false, false, unchanged},
        {"queue changed mid-drag", 5, 0, 0.2, false, true, false, {6, 1, 2, 3, 4, 5, 7, 8, 9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loads the ten tracks afresh for each case, so a move made by one case does not shift the
        // indices of the next.
        load(10, 3);
        QueueTimelineStrip* strip = openStrip(1400);
        ASSERT_NE(strip, nullptr);
        // The payload names the entry by index, track id and queue instance id, taken before any
        // edit, so that a later change of the queue can be noticed.
        const QueueStripDragPayload payload{c.source, engine->queue().at(c.source).id, engine->queueInstanceIds().at(c.source)};
        QMimeData mime;
        if (c.foreign)
            mime.setData(u"application/json"_qs, R"({"sourceIndex":5,"trackId":6})");
        else
            mime.setData(QString::fromLatin1(QueueStripDrag::mimeType), QueueStripDrag::encode(payload));
        const QRectF chip = strip->chipRect(c.chip);
        const QPointF at(chip.left() + chip.width() * c.fractionX, chip.center().y());

        std::unique_ptr<QDropEvent> enter(dropAt(QEvent::DragEnter, strip, at, &mime));
        QApplication::sendEvent(strip, enter.get());
        // Entering checks only the kind of drag: even the drop on its own slot is accepted here
        // and refused at the move.
        EXPECT_EQ(enter->isAccepted(), !c.foreign) << "only the strip's own chips are followed";
        // The edit puts id 6 at the front, and index 5 now holds id 5. The payload no longer fits,
        // so the drop is refused and the expected order shows this edit alone.
        if (c.queueChangesMidDrag) // another edit moves the dragged entry first
            engine->moveQueueItem(5, 0);
        std::unique_ptr<QDropEvent> move(dropAt(QEvent::DragMove, strip, at, &mime));
        QApplication::sendEvent(strip, move.get());
        EXPECT_EQ(move->isAccepted(), c.accepted) << "validated while the drag moves";
        // The insertion line shows exactly when a drop at this place would be taken.
        EXPECT_EQ(strip->dropTargetIndex().has_value(), c.accepted);

        // The drop is sent even after a refused move, so the strip has to check the payload again
        // by itself.
        std::unique_ptr<QDropEvent> drop(dropAt(QEvent::Drop, strip, at, &mime));
        QApplication::sendEvent(strip, drop.get());
        EXPECT_EQ(drop->isAccepted(), c.accepted) << "taken only when the engine moved the entry";
        EXPECT_EQ(queueIds(), c.expected);
        EXPECT_FALSE(strip->dropTargetIndex()) << "the line goes with every drop";
    }
}

} // namespace
