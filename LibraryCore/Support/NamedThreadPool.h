#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QThreadPool>

#include <algorithm>
#include <mutex>
#include <vector>

namespace kavro {

namespace detail {

struct NamedPools {
    std::mutex mutex;
    std::vector<QThreadPool*> pools;
};

// Kept for the process like the pools themselves: the drain below runs while statics still live.
inline NamedPools& namedPools()
{
    static auto* const pools = new NamedPools;
    return *pools;
}

// The pools outlive the application object, but the work they run reads caches, image plugins and
// fonts the process tears down after it: a job still running then crashed the exit. So the
// application's end lets the pools finish, bounded so a quit never hangs on a long queue. Nothing
// is dropped from a queue: a caller may be waiting on that job's future.
inline void drainNamedPools()
{
    std::vector<QThreadPool*> pools;
    {
        NamedPools& all = namedPools();
        std::lock_guard lock(all.mutex);
        pools = all.pools;
    }
    const QDeadlineTimer deadline(5000);
    for (QThreadPool* pool : pools)
        pool->waitForDone(int(std::max<qint64>(0, deadline.remainingTime())));
}

} // namespace detail

// A pool of one's own, made once and kept for the process: work that must not queue behind the
// global pool or hold it (Qt's painting splits its work onto that one and the main thread waits).
inline QThreadPool* namedPool(const QString& name, int maxThreads)
{
    auto* pool = new QThreadPool;
    pool->setObjectName(name);
    pool->setMaxThreadCount(maxThreads);
    detail::NamedPools& all = detail::namedPools();
    std::lock_guard lock(all.mutex);
    if (all.pools.empty())
        qAddPostRoutine(detail::drainNamedPools);
    all.pools.push_back(pool);
    return pool;
}

} // namespace kavro
