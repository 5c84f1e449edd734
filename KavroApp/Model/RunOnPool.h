#pragma once

#include <memory>
#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QThreadPool>

#include "LibraryCore/Support/LandOnMain.h"
#include "LibraryCore/Support/NamedThreadPool.h"

namespace kavro {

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

// runOnPoolThenLand and landWhenFinished, for work landing on the main thread: LandOnMain.h.

} // namespace kavro
