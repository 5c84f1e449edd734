/*
 * Feeds interactions, track changes and equaliser switches to the playback diagnostics and checks
 * the counters, the log lines and the watches they open. Watches run on a ManualScheduler, so
 * their time passes only when a test advances it. The diagnostics keep their state outside the
 * fixture, which is why it is reset around each fixture test.
 */
#include "SupportTestFlavour.h"

#include "KavroSupport/AlbumGridSupportDiagnostics.h"
#include "KavroSupport/PlaybackSupportDiagnostics.h"
#include "KavroSupport/SupportDeadlines.h"
#include "LibraryCore/Support/Scheduler.h"

using namespace kavro;
namespace Diagnostics = PlaybackSupportDiagnostics;

namespace {

class PlaybackDiagnosticsTest : public kavro::testing::SupportFlavourTest {
protected:
    void SetUp() override
    {
        SupportFlavourTest::SetUp();
        Diagnostics::resetForTesting();
        AlbumGridSupportDiagnostics::resetForTesting();
        AlbumGridSupportDiagnostics::setDeadlinesForTesting(&deadlines);
        ::testing::internal::CaptureStderr();
    }
    // Ends the stderr capture begun in SetUp, as GoogleTest allows only one at a time.
    void TearDown() override
    {
        ::testing::internal::GetCapturedStderr();
        // The deadlines object dies with the fixture, so the diagnostics must let go of the
        // pointer first.
        AlbumGridSupportDiagnostics::setDeadlinesForTesting(nullptr);
        Diagnostics::resetForTesting();
        SupportFlavourTest::TearDown();
    }
    ManualScheduler scheduler;
    // Holds the scheduler, so it has to be declared after it: members are built in this order and
    // destroyed in reverse.
    SchedulerDeadlines deadlines{scheduler};
};

QMap<QString, QString> path(const char* value) { return {{u"path"_qs, QString::fromLatin1(value)}, {u"trackCount"_qs, u"3"_qs}}; }

} // namespace

TEST_F(PlaybackDiagnosticsTest, CountsEachCommandOnceAndLogsItWithTheTimeSinceThePrevious)
{
    const std::pair<const char*, QMap<QString, QString>> events[] = {
        {"playback.advanceToNext", {}},
        {"playback.advanceToNext.suppressed", {{u"guardMsRemaining"_qs, u"120"_qs}}},
        {"playback.skipToPrevious", {}},
        {"playback.insertNext.suppressed", {}},
        {"playback.toggleShuffle", {}},
        {"playback.playAlbumTracks", path("jump")},
        {"playback.playAlbumTracks", path("replace")},
        {"playback.jumpToQueueIndex", path("reload")},
    };
    for (const auto& [name, details] : events)
        Diagnostics::recordInteraction(QString::fromLatin1(name), details);
    const Diagnostics::Counters c = Diagnostics::counters();
    EXPECT_EQ(c.acceptedTransport, 2);
    EXPECT_EQ(c.suppressedTransport, 1);
    EXPECT_EQ(c.suppressedQueue, 1);
    // Both playAlbumTracks events share a name, so the path detail decides the counter; the reload
    // path adds to neither.
    EXPECT_EQ(c.jumpPath, 1);
    EXPECT_EQ(c.replacePath, 1);
    const QStringList lines = logLinesWith(u"[Playback]"_qs);
    ASSERT_EQ(lines.size(), 8);
    // The first event has no predecessor, so its line ends without deltaMs.
    EXPECT_TRUE(lines[0].endsWith(u"event=playback.advanceToNext"_qs)) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains(u"event=playback.advanceToNext.suppressed deltaMs="_qs));
    EXPECT_TRUE(lines[1].endsWith(u" guardMsRemaining=120 SUPPRESSED"_qs));
    EXPECT_TRUE(lines[5].endsWith(u" path=jump trackCount=3"_qs));
    // QMap orders its keys, so a is printed before b although b was given first.
    EXPECT_EQ(Diagnostics::interactionLine(u"e"_qs, 1.25, {{u"b"_qs, u"2"_qs}, {u"a"_qs, u"1"_qs}}), u"event=e deltaMs=1.2 a=1 b=2"_qs);
}

TEST_F(PlaybackDiagnosticsTest, TrackSwitchesAreWatchedUntilTheNextTrackChange)
{
    Diagnostics::recordInteraction(u"playback.playAlbumTracks"_qs, path("replace"));
    scheduler.advance(0.1);
    Diagnostics::recordInteraction(u"playback.jumpToQueueIndex"_qs, path("reload")); // ends the first watch
    scheduler.advance(0.06);
    // Ends the second watch, 60 ms after the reload opened it.
    Diagnostics::noteTrackDidChange(42, true);
    // Long enough for a watch left open to show up as a freeze below.
    scheduler.advance(3);
    const QStringList done = logLinesWith(u"expand.stepDone playback.trackSwitch"_qs);
    ASSERT_EQ(done.size(), 2);
    EXPECT_TRUE(done[0].contains(u"playback.trackSwitch 100.0ms event=playback.playAlbumTracks"_qs)) << done[0].toStdString();
    EXPECT_TRUE(logLinesWith(u"expand.freeze"_qs).isEmpty());
    EXPECT_EQ(logLinesWith(u"trackChange trackId=42 eqRouting=true"_qs).size(), 1);
}

TEST_F(PlaybackDiagnosticsTest, AnEqualiserSwitchBegunTwiceEndsTheEarlierWatchInsteadOfReportingAFreeze)
{
    Diagnostics::noteEQRoutingMutation(true);
    scheduler.advance(0.01);
    // A second begin without an end must replace the first watch; otherwise that one would stay
    // open through the 3 s advance.
    Diagnostics::noteEQRoutingMutation(true);
    scheduler.advance(0.08);
    Diagnostics::noteEQRoutingMutation(false);
    scheduler.advance(3);
    EXPECT_TRUE(logLinesWith(u"expand.freeze"_qs).isEmpty());
    EXPECT_TRUE(logLinesWith(u"expand.stall"_qs).isEmpty());
    // Two begins and one end give a single line with an elapsed time.
    EXPECT_EQ(logLinesWith(u"mutation end elapsedMs="_qs).size(), 1);
    Diagnostics::noteEQRoutingMutation(false); // no begin: the plain line
    EXPECT_TRUE(logLines().last().endsWith(u"[EQ] t="_qs) || logLines().last().endsWith(u"mutation end"_qs));
}

TEST(PlaybackDiagnosticsRegularBuild, DoesNothing)
{
    KavroAppStorage::setApplicationIdentifier({});
    // Starts the counters from zero, so the zero below shows that the event was not counted.
    Diagnostics::resetForTesting();
    Diagnostics::recordInteraction(u"playback.advanceToNext"_qs, {});
    EXPECT_EQ(Diagnostics::counters().acceptedTransport, 0);
    EXPECT_EQ(Diagnostics::stressSummaryForExport(), QString());
}
