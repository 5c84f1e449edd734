#include "LibraryCore/Support/BackgroundThreadPriority.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sched.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace kavro;

namespace {

struct Scheduling {
    int policy = -1;
    int nice = 0;
    std::uint64_t slice = 0;
};

Scheduling currentScheduling()
{
    detail::SchedulingAttributes attributes;
    if (::syscall(SYS_sched_getattr, 0, &attributes, sizeof attributes, 0) != 0)
        return {};
    return {int(attributes.policy), attributes.nice, attributes.runtime};
}

// Each case on a thread of its own: a lowered thread cannot be raised again.
template <typename Body>
void onFreshThread(Body body)
{
    std::thread thread(body);
    thread.join();
}

} // namespace

// The window's thread asks for the short slice and keeps its nice value; a thread it starts inherits
// both; lowering that thread gives the slice back with the nice value, and its own threads follow.
TEST(BackgroundThreadPriority, TheWindowThreadsShortSliceIsInheritedAndGivenBackWhenLowered)
{
    onFreshThread([] {
        const Scheduling before = currentScheduling();
        ASSERT_EQ(before.policy, SCHED_OTHER);
        keepCurrentThreadResponsive();
        const Scheduling responsive = currentScheduling();
        EXPECT_EQ(responsive.nice, before.nice);
        EXPECT_EQ(responsive.policy, SCHED_OTHER);
        // Kernels before 6.12 keep no slice per thread: nothing more to see there.
        if (responsive.slice != kResponsiveSliceNs)
            GTEST_SKIP() << "this kernel keeps no slice per thread";

        Scheduling child, lowered, grandchild;
        onFreshThread([&] {
            child = currentScheduling();
            lowerCurrentThreadPriority();
            lowered = currentScheduling();
            onFreshThread([&] { grandchild = currentScheduling(); });
        });
        EXPECT_EQ(child.slice, kResponsiveSliceNs);
        EXPECT_EQ(child.nice, before.nice);
        EXPECT_EQ(lowered.nice, std::min(before.nice + kBackgroundNiceStep, 19));
        EXPECT_EQ(lowered.policy, SCHED_OTHER);
        EXPECT_NE(lowered.slice, kResponsiveSliceNs);
        EXPECT_EQ(grandchild.nice, lowered.nice);
        EXPECT_EQ(grandchild.slice, lowered.slice);
    });
}

// A thread the user put under another policy keeps it: asking for the slice would make it normal.
TEST(BackgroundThreadPriority, AThreadUnderTheBatchPolicyKeepsIt)
{
    onFreshThread([] {
        const sched_param param{};
        ASSERT_EQ(::sched_setscheduler(0, SCHED_BATCH, &param), 0);
        keepCurrentThreadResponsive();
        EXPECT_EQ(currentScheduling().policy, SCHED_BATCH);
        lowerCurrentThreadPriority();
        EXPECT_EQ(currentScheduling().policy, SCHED_BATCH);
    });
}

// A binding keeps the thread on the index-th of its cores (counting round) and gives every core back
// when it ends: the indexer's pooled readers go on to run other work.
TEST(BackgroundThreadPriority, ACoreBindingKeepsOneOfTheThreadsCoresAndGivesThemBack)
{
    onFreshThread([] {
        cpu_set_t allowed;
        ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
        std::vector<int> cores;
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &allowed))
                cores.push_back(cpu);
        const int count = int(cores.size());
        for (const int index : {0, 1, count - 1, count, count + 1}) {
            SCOPED_TRACE(testing::Message() << "index " << index << " of " << count << " cores");
            {
                const CurrentThreadCoreBinding binding(index);
                cpu_set_t bound;
                ASSERT_EQ(::sched_getaffinity(0, sizeof bound, &bound), 0);
                EXPECT_EQ(CPU_COUNT(&bound), 1);
                EXPECT_TRUE(CPU_ISSET(cores[size_t(index % count)], &bound));
            }
            cpu_set_t after;
            ASSERT_EQ(::sched_getaffinity(0, sizeof after, &after), 0);
            EXPECT_TRUE(CPU_EQUAL(&after, &allowed));
        }
    });
}
