#include "LibraryCore/Support/FreedOffMainThread.h"
#include "LibraryCore/Support/BackgroundThreadPriority.h"

#include <atomic>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include "Support/WaitInEventLoop.h"

namespace kavro {

namespace {

// Notes the thread it is freed on, and that thread's scheduling.
struct Freed {
    struct Seen {
        std::atomic<QThread*> thread = nullptr;
        std::atomic<int> nice = 0;
        std::atomic<int> policy = -1;
    };
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
    Freed() = default;
    Freed(Freed&& other) noexcept : seen(other.seen) { other.seen.reset(); }
    ~Freed()
    {
        if (!seen)
            return;
        seen->nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
        seen->policy = ::sched_getscheduler(0);
        seen->thread.store(QThread::currentThread());
    }
};

} // namespace

// The main thread letting go of the last copy hands the free to a worker, at the background nice
// value and never at the idle policy that busy cores starve; a worker that lets go of the last one
// frees it there and then.
TEST(FreedOffMainThread, TheLastHolderOnTheMainThreadLeavesTheFreeToAWorker)
{
    QThread* const main = QCoreApplication::instance()->thread();
    {
        Freed value;
        const auto seen = value.seen;
        std::shared_ptr<const Freed> shared = sharedFreedOffMainThread(std::move(value));
        EXPECT_EQ(seen->thread.load(), nullptr);
        shared.reset();
        ASSERT_TRUE(test::waitUntil([&] { return seen->thread.load() != nullptr; }, 10000));
        EXPECT_NE(seen->thread.load(), main);
        const int processNice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(::getpid()));
        EXPECT_EQ(seen->nice.load(), std::min(processNice + kBackgroundNiceStep, 19));
        EXPECT_EQ(seen->policy.load(), SCHED_OTHER);
    }
    {
        Freed value;
        const auto seen = value.seen;
        std::shared_ptr<const Freed> shared = sharedFreedOffMainThread(std::move(value));
        QThreadPool pool;
        std::atomic<QThread*> worker = nullptr;
        std::atomic<QThread*> seenAfterReset = nullptr;
        pool.start([held = std::move(shared), &worker, &seenAfterReset, seen]() mutable {
            worker = QThread::currentThread();
            held.reset();
            seenAfterReset = seen->thread.load();
        });
        pool.waitForDone();
        EXPECT_EQ(seenAfterReset.load(), worker.load());
    }
}

} // namespace kavro
