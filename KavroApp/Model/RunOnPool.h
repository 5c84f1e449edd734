#pragma once

#include <memory>
#include <QFuture>
#include <QPromise>
#include <QString>
#include <QThreadPool>

namespace kavro {

// A pool of one's own, made once and kept for the process: work that must not queue behind the
// global pool or hold it (Qt's painting splits its work onto that one and the main thread waits).
inline QThreadPool* namedPool(const QString& name, int maxThreads)
{
    auto* pool = new QThreadPool;
    pool->setObjectName(name);
    pool->setMaxThreadCount(maxThreads);
    return pool;
}

// Runs fn on the pool and hands back a future of its result; the pool's own queue, not the global one.
template <typename F>
auto runOnPool(QThreadPool& pool, F fn) -> QFuture<decltype(fn())>
{
    using Result = decltype(fn());
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool.start([promise, fn = std::move(fn)]() mutable {
        promise->addResult(fn());
        promise->finish();
    });
    return future;
}

} // namespace kavro
