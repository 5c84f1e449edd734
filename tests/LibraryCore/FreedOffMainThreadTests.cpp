#include "LibraryCore/Support/FreedOffMainThread.h"

#include <atomic>
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include "Support/WaitInEventLoop.h"

namespace kavro {

namespace {

// Notes the thread it is freed on.
struct Freed {
    std::shared_ptr<std::atomic<QThread*>> on = std::make_shared<std::atomic<QThread*>>(nullptr);
    Freed() = default;
    Freed(Freed&& other) noexcept : on(other.on) { other.on.reset(); }
    ~Freed()
    {
        if (on)
            on->store(QThread::currentThread());
    }
};

} // namespace

// The main thread letting go of the last copy hands the free to a worker; a worker that lets go of
// the last one frees it there and then.
TEST(FreedOffMainThread, TheLastHolderOnTheMainThreadLeavesTheFreeToAWorker)
{
    QThread* const main = QCoreApplication::instance()->thread();
    {
        Freed value;
        const auto freedOn = value.on;
        std::shared_ptr<const Freed> shared = sharedFreedOffMainThread(std::move(value));
        EXPECT_EQ(freedOn->load(), nullptr);
        shared.reset();
        ASSERT_TRUE(test::waitUntil([&] { return freedOn->load() != nullptr; }, 10000));
        EXPECT_NE(freedOn->load(), main);
    }
    {
        Freed value;
        const auto freedOn = value.on;
        std::shared_ptr<const Freed> shared = sharedFreedOffMainThread(std::move(value));
        QThreadPool pool;
        std::atomic<QThread*> worker = nullptr;
        std::atomic<QThread*> seenAfterReset = nullptr;
        pool.start([held = std::move(shared), &worker, &seenAfterReset, freedOn]() mutable {
            worker = QThread::currentThread();
            held.reset();
            seenAfterReset = freedOn->load();
        });
        pool.waitForDone();
        EXPECT_EQ(seenAfterReset.load(), worker.load());
    }
}

} // namespace kavro
