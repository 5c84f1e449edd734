/*
 * Drives the watch that logs slow or stuck album expansions, and the timer thread that can run its
 * deadlines. In the fixture the watch takes its deadlines from a manual scheduler, so advancing
 * that clock decides which thresholds are reached. Results are read back from the support log, by
 * event name or by line ending. The watch's state is global, so it is reset around each fixture
 * test. The last two tests do without the fixture: one checks the regular build, the other runs
 * the timer thread in real time.
 */
#include "SupportTestFlavour.h"

#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroSupport/AlbumGridSupportDiagnostics.h"
#include "KavroSupport/SupportDeadlines.h"
#include "LibraryCore/Support/Scheduler.h"

#include <atomic>
#include <condition_variable>

using namespace kavro;
namespace Watch = AlbumGridSupportDiagnostics;

namespace {

// The watch on a stepped clock: its deadlines wait on a ManualScheduler.
class ExpandWatchTest : public kavro::testing::SupportFlavourTest {
protected:
    void SetUp() override
    {
        SupportFlavourTest::SetUp();
        Watch::resetForTesting();
        Watch::setDeadlinesForTesting(&deadlines);
        ::testing::internal::CaptureStderr();
    }
    void TearDown() override
    {
        ::testing::internal::GetCapturedStderr();
        // The watch holds a pointer to a member of this fixture, so it must let go of it before
        // the fixture is destroyed.
        Watch::setDeadlinesForTesting(nullptr);
        Watch::resetForTesting();
        SupportFlavourTest::TearDown();
    }
    // The events of the log's lines from the first'th on, in order.
    QStringList events(qsizetype first = 0) const
    {
        QStringList names;
        for (const QString& line : logLines().mid(first)) {
            // The event is the sixth space-separated field of a log line; lines with fewer fields
            // are passed over.
            const QStringList fields = line.split(u' ');
            if (fields.size() > 5)
                names.append(fields[5]);
        }
        return names;
    }
    ManualScheduler scheduler;
    SchedulerDeadlines deadlines{scheduler};
};

} // namespace

TEST_F(ExpandWatchTest, AStepReportsEachThresholdItReachesOnceAndItsEnd)
{
    struct Case {
        double seconds;
        QStringList expected;
    };
    // The 20 ms step stays under the first threshold and logs nothing, not even its end. The 80 ms
    // step reaches the warning alone, and the 2.5 s step passes all three.
    const Case cases[] = {
        {0.020, {}},
        {0.080, {u"expand.warn"_qs, u"expand.stepDone"_qs}},
        {2.5, {u"expand.warn"_qs, u"expand.stall"_qs, u"expand.freeze"_qs, u"expand.stepDone"_qs}},
    };
    for (const Case& c : cases) {
        const qsizetype before = logLines().size();
        const Watch::WatchHandle handle = Watch::beginWatch(u"expand.apply"_qs, u"artist=A album=B"_qs);
        ASSERT_NE(handle.id, 0u);
        scheduler.advance(c.seconds);
        Watch::endWatch(handle);
        Watch::endWatch(handle); // a second end writes nothing
        scheduler.advance(3);    // thresholds still due find the watch gone
        EXPECT_EQ(events(before), c.expected) << c.seconds;
    }
    const QStringList done = logLinesWith(u"expand.stepDone"_qs);
    // Two ends for three steps, because the 20 ms one was silent.
    ASSERT_EQ(done.size(), 2);
    EXPECT_TRUE(done.last().endsWith(u"expand.stepDone expand.apply 2500.0ms artist=A album=B"_qs)) << done.first().toStdString();
    EXPECT_TRUE(logLinesWith(u"expand.freeze"_qs).first().endsWith(u"step=expand.apply threshold=2000ms stillRunning artist=A album=B"_qs));
}

TEST_F(ExpandWatchTest, AnOpenSequenceReportsNoProgressOnceAtTwoSeconds)
{
    Watch::beginExpandSequence(u"A"_qs, u"B"_qs);
    AlbumGridLiveDebug::log(u"expand.apply", [] { return QStringLiteral("cache=miss"); });
    scheduler.advance(1.99);
    EXPECT_TRUE(logLinesWith(u"expand.noProgress"_qs).isEmpty());
    // The deadline falls at 2 s, just after the check above. The further 5 s show that it reports
    // once and does not repeat.
    scheduler.advance(5);
    const QStringList stuck = logLinesWith(u"expand.noProgress"_qs);
    ASSERT_EQ(stuck.size(), 1);
    EXPECT_TRUE(stuck.first().endsWith(u"expand.noProgress 2s last=expand.apply cache=miss artist=A album=B"_qs))
        << stuck.first().toStdString();
}

TEST_F(ExpandWatchTest, CompletedWithdrawnOrSupersededSequencesStaySilent)
{
    Watch::beginExpandSequence(u"A"_qs, u"First"_qs);
    scheduler.advance(1);
    Watch::beginExpandSequence(u"A"_qs, u"Second"_qs); // only the second may report
    // First would have reported at 2 s, inside this step, and Second at 3 s. The clock now stands
    // at 2.5 s, so Second completes in time.
    scheduler.advance(1.5);
    Watch::markExpandSequenceComplete(u"expand.panelAppear"_qs, u"tracks=2 loading=false"_qs);
    Watch::beginExpandSequence(u"A"_qs, u"Third"_qs);
    Watch::cancelExpandSequence();
    scheduler.advance(5);
    EXPECT_TRUE(logLinesWith(u"expand.noProgress"_qs).isEmpty());
    const QStringList complete = logLinesWith(u"expand.pipelineComplete"_qs);
    ASSERT_EQ(complete.size(), 1);
    EXPECT_TRUE(complete.first().endsWith(u"expand.pipelineComplete expand.panelAppear tracks=2 loading=false"_qs));
}

TEST(ExpandWatchRegularBuild, RegistersNothing)
{
    KavroAppStorage::setApplicationIdentifier({});
    // An id of 0 marks a handle with no watch behind it.
    EXPECT_EQ(Watch::beginWatch(u"expand.apply"_qs, {}).id, 0u);
}

TEST(SupportTimerThread, RunsDeadlinesInDueOrderAndSkipsCancelledOnes)
{
    SupportTimerThread timer;
    std::mutex mutex;
    std::condition_variable done;
    QList<int> ran;
    const auto record = [&](int n) {
        // n is copied because record()'s parameter is gone by the time the timer thread runs this;
        // the list, mutex and condition are shared by reference.
        return [&, n] {
            std::lock_guard lock(mutex);
            ran.append(n);
            done.notify_all();
        };
    };
    // Scheduled out of order on purpose: by due time they are 1, 2, 3 and 4, and 2 is cancelled,
    // which leaves 1, 3, 4.
    timer.schedule(0.06, record(3));
    timer.schedule(0.02, record(1));
    const quint64 cancelled = timer.schedule(0.04, record(2));
    timer.cancel(cancelled);
    timer.schedule(0.08, record(4));
    std::unique_lock lock(mutex);
    // The predicate also covers deadlines that ran before the wait began. The lock is held again
    // afterwards, so reading the list below does not race with the timer thread.
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(10), [&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (QList<int>{1, 3, 4}));
}
