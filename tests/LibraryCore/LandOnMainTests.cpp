#include "LibraryCore/Support/LandOnMain.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFuture>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

#include "Support/WaitInEventLoop.h"

namespace kavro {

namespace {

constexpr int kLandingWaitMs = 10000;

} // namespace

// Pool work lands once on the main thread, never inside the call that asked for it, and the
// future handed back carries what the landing made.
TEST(LandOnMain, PoolWorkLandsOnceInALaterTurnAndHandsBackTheLanding)
{
    QThreadPool pool;
    QObject guard;
    int landings = 0;
    QThread* landedOn = nullptr;
    QFuture<int> landed = runOnPoolThenLand(pool, &guard, [] { return 20; }, [&](int value) {
        ++landings;
        landedOn = QThread::currentThread();
        return value + 1;
    });
    pool.waitForDone();
    EXPECT_EQ(landings, 0);
    ASSERT_TRUE(test::waitUntil([&] { return landed.isFinished(); }, kLandingWaitMs));
    EXPECT_EQ(landings, 1);
    EXPECT_EQ(landedOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(landed.result(), 21);
}

// A guard gone before the landing: nothing runs, and a waiter is released by a cancel.
TEST(LandOnMain, AGuardGoneFirstSkipsTheLandingAndCancels)
{
    QThreadPool pool;
    auto guard = std::make_unique<QObject>();
    bool ranPool = false;
    QFuture<void> pooled = runOnPoolThenLand(pool, guard.get(), [] { return 1; }, [&](int) { ranPool = true; });
    QPromise<int> source;
    source.start();
    bool ranWatched = false;
    QFuture<void> watched = landWhenFinished(source.future(), guard.get(), [&](int) { ranWatched = true; });
    pool.waitForDone();
    guard.reset();
    source.addResult(1);
    source.finish();
    ASSERT_TRUE(test::waitUntil([&] { return pooled.isFinished() && watched.isFinished(); }, kLandingWaitMs));
    EXPECT_FALSE(ranPool);
    EXPECT_FALSE(ranWatched);
    EXPECT_TRUE(pooled.isCanceled());
    EXPECT_TRUE(watched.isCanceled());
}

// A future already finished when its landing is attached (where a continuation could run twice)
// lands once, in a later turn; landings come in the order their work finished.
TEST(LandOnMain, AFinishedFutureLandsOnceAndLandingsKeepTheirOrder)
{
    QObject guard;
    QList<int> order;
    landWhenFinished(QtFuture::makeReadyFuture(1), &guard, [&](int value) { order.append(value); });
    QFuture<void> second = landWhenFinished(QtFuture::makeReadyFuture(), &guard, [&] { order.append(2); });
    QFuture<void> third = landWhenFinished(QtFuture::makeReadyFuture(3), &guard, [&](QFuture<int> done) { order.append(done.result()); });
    EXPECT_TRUE(order.isEmpty());
    ASSERT_TRUE(test::waitUntil([&] { return second.isFinished() && third.isFinished(); }, kLandingWaitMs));
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(order, (QList<int>{1, 2, 3}));
}

// A failed piece of work skips a landing that wants its value and hands the error on; one that
// takes the future sees it.
TEST(LandOnMain, AFailedFutureSkipsTheValueLandingAndCarriesTheError)
{
    QObject guard;
    auto failing = [] {
        QPromise<int> promise;
        promise.start();
        promise.setException(std::make_exception_ptr(std::runtime_error("unreadable")));
        promise.finish();
        return promise.future();
    };
    bool ranValue = false;
    QFuture<void> valued = landWhenFinished(failing(), &guard, [&](int) { ranValue = true; });
    bool sawError = false;
    QFuture<void> seen = landWhenFinished(failing(), &guard, [&](QFuture<int> done) {
        try {
            done.waitForFinished();
        } catch (...) { // Qt hands the stored error back in its own wrapper
            sawError = true;
        }
    });
    ASSERT_TRUE(test::waitUntil([&] { return valued.isFinished() && seen.isFinished(); }, kLandingWaitMs));
    EXPECT_FALSE(ranValue);
    EXPECT_ANY_THROW(valued.waitForFinished());
    EXPECT_TRUE(sawError);
}

// Asked from a worker, the landing still runs on the main thread, once.
TEST(LandOnMain, ALandingAskedFromAWorkerRunsOnTheMainThread)
{
    QThreadPool pool;
    QObject guard;
    std::atomic<int> landings = 0;
    std::atomic<bool> onMain = false;
    pool.start([&] {
        landWhenFinished(QtFuture::makeReadyFuture(7), &guard, [&](int) {
            onMain = QThread::currentThread() == QCoreApplication::instance()->thread();
            ++landings;
        });
    });
    pool.waitForDone();
    ASSERT_TRUE(test::waitUntil([&] { return landings == 1; }, kLandingWaitMs));
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    EXPECT_EQ(landings, 1);
    EXPECT_TRUE(onMain);
}

} // namespace kavro
