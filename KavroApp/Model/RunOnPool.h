#pragma once

#include <memory>
#include <QCoreApplication>
#include <QFuture>
#include <QPointer>
#include <QPromise>
#include <QString>
#include <QThreadPool>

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

// Runs fn on the pool and hands its result to land on the main thread, in a later turn, while
// guard lives. Not a continuation of the future: Qt 6.4 can run a context continuation twice when
// the future finishes as the continuation is attached, the second time on a spent promise.
template <typename F, typename Land>
void runOnPoolThenLand(QThreadPool& pool, QObject* guard, F fn, Land land)
{
    pool.start([guard = QPointer<QObject>(guard), fn = std::move(fn), land = std::move(land)]() mutable {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard = std::move(guard), land = std::move(land), result = fn()]() mutable {
                if (guard)
                    land(std::move(result));
            },
            Qt::QueuedConnection);
    });
}

} // namespace kavro
