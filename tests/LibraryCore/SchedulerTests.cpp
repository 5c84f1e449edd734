/*
 * Drives a ManualScheduler by hand, with no real waiting, and checks which posted callbacks run,
 * in what order and on which call. The callbacks append to a local list or add to a counter, which
 * is compared after runDue, advance or runTurn.
 */
#include "LibraryCore/Support/Scheduler.h"

#include <gtest/gtest.h>
#include <thread>

using namespace kavro;

TEST(ManualScheduler, RunsEventsInDueOrderAsTheClockMoves)
{
    ManualScheduler scheduler;
    QStringList ran;
    scheduler.post([&] { ran << QStringLiteral("b@0.5"); }, 0.5);
    scheduler.post([&] { ran << QStringLiteral("a@0"); });
    scheduler.post([&] {
        ran << QStringLiteral("c@0.2");
        scheduler.post([&] { ran << QStringLiteral("d@0.2+0.1"); }, 0.1);
    }, 0.2);
    EXPECT_EQ(scheduler.runDue(), 1);
    EXPECT_EQ(ran, QStringList{QStringLiteral("a@0")});
    // c runs at 0.2 and posts d with a delay of 0.1. That makes d due at 0.3, still within this
    // step to 0.4, while b waits for 0.5.
    scheduler.advance(0.4);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("a@0"), QStringLiteral("c@0.2"), QStringLiteral("d@0.2+0.1")}));
    EXPECT_DOUBLE_EQ(scheduler.clock().monotonicSeconds(), 0.4);
    scheduler.advance(0.1);
    EXPECT_EQ(ran.last(), QStringLiteral("b@0.5"));
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST(ManualScheduler, DropsWorkOfADestroyedContextAndTakesPostsFromOtherThreads)
{
    ManualScheduler scheduler;
    int ran = 0;
    {
        QObject context;
        scheduler.post([&] { ran += 100; }, 0, &context);
    }
    std::thread worker([&] { scheduler.post([&] { ran += 1; }); });
    worker.join();
    scheduler.runDue();
    // Had the destroyed context's callback run too, this would be 101.
    EXPECT_EQ(ran, 1);
}

TEST(ManualScheduler, ATurnRunsWhatWasDueButNotWhatItPosts)
{
    ManualScheduler scheduler;
    QStringList ran;
    scheduler.post([&] {
        ran << QStringLiteral("a");
        scheduler.post([&] { ran << QStringLiteral("a+"); });
    });
    scheduler.post([&] { ran << QStringLiteral("b"); });
    scheduler.post([&] { ran << QStringLiteral("later"); }, 0.1);
    EXPECT_EQ(scheduler.runTurn(), 2);
    EXPECT_EQ(ran, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(scheduler.runTurn(), 1);
    EXPECT_EQ(ran.last(), QStringLiteral("a+"));
    EXPECT_EQ(scheduler.runTurn(), 0) << "not due yet";
}
