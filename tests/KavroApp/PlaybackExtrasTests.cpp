// The extras strip above the playback bar: its session (open, coalesced toggles, auto-collapse on
// the scheduler's clock) and the strip's tiles.
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/NowPlayingBar/PlaybackExtrasPanel.h"
#include "KavroApp/NowPlayingBar/PlaybackExtrasPanelSession.h"
#include "KavroApp/Settings/PlaybackOutputDevicePicker.h"
#include "KavroApp/Theme/ThemeController.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"
#include "Playback/PlaybackEngineHarness.h"
#include "tests/KavroApp/PixelReads.h"
#include "tests/KavroApp/RunningAppTest.h"

#include <gtest/gtest.h>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>
#include <QApplication>
#include <QAccessible>
#include <QHelpEvent>
#include <QToolTip>
#include <QToolButton>

using namespace kavro;

namespace {

class ExtrasSessionTest : public ::testing::Test {
protected:
    ManualScheduler scheduler;
    PlaybackExtrasPanelSession session{scheduler};
    QSignalSpy changes{&session, &PlaybackExtrasPanelSession::changed};
};

TEST_F(ExtrasSessionTest, OpeningCallsWillExpandMountsAndTheStateInForceChangesNothing)
{
    int willExpand = 0;
    session.onWillExpand = [&] { ++willExpand; };
    session.setExpanded(false, true);
    EXPECT_EQ(willExpand, 0);
    EXPECT_EQ(changes.size(), 0);
    EXPECT_FALSE(session.hasMountedStrip());
    EXPECT_EQ(scheduler.pendingCount(), 0);

    session.setExpanded(true, true);
    EXPECT_EQ(willExpand, 1);
    EXPECT_TRUE(session.hasMountedStrip());
    EXPECT_TRUE(session.hasPendingAutoCollapse());
    const int pending = scheduler.pendingCount();
    session.setExpanded(true, false);
    EXPECT_EQ(willExpand, 1) << "already open";
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(scheduler.pendingCount(), pending) << "no new timer";

    session.setExpanded(false, false);
    EXPECT_TRUE(session.hasMountedStrip()) << "kept once built";
    EXPECT_FALSE(session.hasPendingAutoCollapse());
}

TEST_F(ExtrasSessionTest, ATogglesWithinTheAnimationIsAppliedAtOnceAndLoggedCoalesced)
{
    struct Step {
        double after; // seconds since the previous toggle
        bool expanded, animated;
    };
    // 0.1 s apart: the second is coalesced; the third, after the window closed, animates again.
    const Step steps[] = {{0, true, true}, {0.1, false, false}, {0.1, true, true}, {0.25, false, true}};
    for (const Step& step : steps) {
        scheduler.manualClock().advance(step.after);
        session.setExpanded(!session.isExpanded(), true);
        EXPECT_EQ(session.isExpanded(), step.expanded);
        EXPECT_EQ(session.lastChangeAnimated(), step.animated) << step.after;
    }
    EXPECT_EQ(PlaybackExtrasPanelSession::toggleLogLine(false, false, true, true),
              u"extras.panel.toggle collapse animated=false coalesced=true mounted=true"_qs);
}

TEST_F(ExtrasSessionTest, ClosesAfterFiveSecondsUnlessThePointerOrAPopoverHoldsIt)
{
    session.setExpanded(true, true);
    scheduler.advance(4.9);
    EXPECT_TRUE(session.isExpanded());
    scheduler.advance(0.1);
    EXPECT_FALSE(session.isExpanded());
    EXPECT_TRUE(session.lastChangeAnimated());

    // Hovering holds it indefinitely; leaving restarts the 5 s.
    session.setExpanded(true, true);
    scheduler.advance(2);
    session.setPointerOverStrip(true);
    scheduler.advance(60);
    EXPECT_TRUE(session.isExpanded());
    session.setPointerOverStrip(false);
    scheduler.advance(4.9);
    EXPECT_TRUE(session.isExpanded());
    scheduler.advance(0.1);
    EXPECT_FALSE(session.isExpanded());
    EXPECT_FALSE(session.isPointerOverStrip()) << "closing resets the flags";

    // A popover holds it the same way, and a pointer leaving while it holds does not close it.
    session.setExpanded(true, true);
    session.setInteractionHeld(true);
    session.setPointerOverStrip(false);
    scheduler.advance(30);
    EXPECT_TRUE(session.isExpanded());
    session.setInteractionHeld(false);
    scheduler.advance(5);
    EXPECT_FALSE(session.isExpanded());

    // A close by hand cancels the pending one: reopening later gets a full 5 s.
    session.setExpanded(true, true);
    scheduler.advance(3);
    session.setExpanded(false, true);
    session.setExpanded(true, true);
    scheduler.advance(3);
    EXPECT_TRUE(session.isExpanded());
}

class ExtrasStripTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SettingsStore::setStandard(&settings);
        session.setExpanded(true, false);
        strip = std::make_unique<PlaybackExtrasPanel>(environment, session, settings);
        strip->resize(900, PlaybackExtrasPanel::stripHeight);
        strip->show();
    }
    void TearDown() override
    {
        strip.reset();
        SettingsStore::setStandard(nullptr);
    }
    InMemorySettingsStore settings;
    ManualScheduler scheduler;
    OfflineOutput output;
    PlaybackEngine engine{output, scheduler, settings};
    LibraryModel model{scheduler};
    FixedColorSchemeSource scheme;
    ThemeController theme{settings, scheme};
    BrowseEnvironment environment{model, engine, theme};
    PlaybackExtrasPanelSession session{scheduler};
    std::unique_ptr<PlaybackExtrasPanel> strip;
};

TEST_F(ExtrasStripTest, TilesStandCentredAndTheEqualizerWakesWithTheFeatureSwitch)
{
    EXPECT_EQ(strip->height(), 63);
    PlaybackExtrasTile* eq = strip->equalizerTile();
    EXPECT_EQ(eq->size(), QSize(76, 48));
    EXPECT_EQ(eq->y(), 8);
    const int left = eq->x();
    const int right = strip->outputTile()->geometry().right();
    EXPECT_LE(std::abs((left - 0) - (strip->width() - 1 - right)), 1) << "the group stands centred";
    EXPECT_TRUE(strip->outputTile()->tile()) << "the output picker's tile";

    EXPECT_TRUE(eq->isDimmed());
    EXPECT_FALSE(eq->isEnabled());
    const QString hint = u"Enable Parametric EQ in Settings → Playback"_qs;
    EXPECT_EQ(eq->toolTip(), hint);
    // The hint reaches the user: a hover over the dimmed tile shows it, and the accessibility tree
    // (what AT-SPI reads) has the tile disabled with the hint as its description.
    QHelpEvent hover(QEvent::ToolTip, eq->rect().center(), eq->mapToGlobal(eq->rect().center()));
    QApplication::sendEvent(eq, &hover);
    EXPECT_EQ(QToolTip::text(), hint);
    QToolTip::hideText();
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(eq);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->text(QAccessible::Description), hint);
    EXPECT_TRUE(accessible->state().disabled);
    settings.setBool(ParametricEQPreferences::featureAvailableKey, true);
    EXPECT_EQ(eq->toolTip(), u"Equalizer — adjust band gains"_qs);
    EXPECT_FALSE(eq->isDimmed());
    settings.setBool(ParametricEQPreferences::featureAvailableKey, false);
    EXPECT_TRUE(eq->isDimmed());
}

TEST_F(ExtrasStripTest, VisualizerOpensItsWindowAndThePointerHoldsTheStrip)
{
    int opened = 0;
    model.openVisualizerWindowAction = [&] { ++opened; };
    QTest::mouseClick(strip->visualizerTile(), Qt::LeftButton);
    EXPECT_EQ(opened, 1);

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), strip->mapToGlobal(QPointF(5, 5)));
    QCoreApplication::sendEvent(strip.get(), &enter);
    EXPECT_TRUE(session.isPointerOverStrip());
    scheduler.advance(10);
    EXPECT_TRUE(session.isExpanded());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(strip.get(), &leave);
    EXPECT_FALSE(session.isPointerOverStrip());
    scheduler.advance(5);
    EXPECT_FALSE(session.isExpanded());
}

// The strip in the running app: it lives on once opened, so its tiles go through every later
// scheme switch.
class ExtrasStripInAppTest : public test::RunningAppTest {};

TEST_F(ExtrasStripInAppTest, TheOutputCaptionReadsOnTheStripAfterEachSchemeSwitch)
{
    // A track loaded and paused shows the bar the strip opens over.
    Track track;
    track.id = 1;
    track.path = root.filePath(u"song.flac"_qs);
    track.title = u"Song"_qs;
    track.durationSeconds = 60;
    app->playback().playAlbumTracks({track}, 0, true);
    app->playback().pause();
    app->playbackExtrasPanel().setExpanded(true, false);
    QCoreApplication::processEvents();
    auto* strip = window->findChild<PlaybackExtrasPanel*>();
    ASSERT_TRUE(strip);
    QToolButton* tile = strip->outputTile()->tile();
    // The caption's line, under the 22 px icon frame.
    const QRect caption(0, 26, tile->width(), tile->height() - 26);
    for (const char* scheme : {"dark", "light", "dark"}) {
        settings.setString(u"appearanceMode"_qs, QString::fromLatin1(scheme));
        QCoreApplication::processEvents();
        const QColor ground = test::behindOf(tile);
        EXPECT_GE(test::strongestContrast(test::shotOf(tile), ground, caption), 4.5)
            << scheme << ": \"Output\" on " << ground.name().toStdString();
    }
}

} // namespace
