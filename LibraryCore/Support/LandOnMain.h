// Work whose result lands on the main thread exactly once, in a later turn, while a guard object
// lives. Not a continuation of a future: Qt 6.4 posts a context continuation from the worker (racing
// the context's destruction) and can run it twice when the future finishes as it is attached, the
// second time on a spent promise.
#pragma once

#include <exception>
#include <memory>
#include <type_traits>
#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QPointer>
#include <QPromise>
#include <QThread>
#include <QThreadPool>

namespace kavro {

namespace LandingDetail {

template <typename Land, typename Value>
using Result = typename std::conditional_t<std::is_void_v<Value>, std::invoke_result<Land>,
                                           std::invoke_result<Land, Value>>::type;

// What land makes of a watched future: it takes the future itself, or its value.
template <typename Land, typename T, bool takesFuture = std::is_invocable_v<Land, QFuture<T>>>
struct Watched {
    using type = std::invoke_result_t<Land, QFuture<T>>;
};
template <typename Land, typename T>
struct Watched<Land, T, false> {
    using type = Result<Land, T>;
};

// Runs land and settles the promise with what it returns. A promise dropped unsettled (its guard
// went first) finishes cancelled.
template <typename R, typename Land, typename... Value>
void settle(QPromise<R>& promise, Land& land, Value&&... value)
{
    if constexpr (std::is_void_v<R>)
        land(std::forward<Value>(value)...);
    else
        promise.addResult(land(std::forward<Value>(value)...));
    promise.finish();
}

} // namespace LandingDetail

// Runs fn on the pool and hands its result to land on the main thread, in a later turn, while
// guard lives. The future handed back finishes after the landing with what land returns
// (cancelled if guard went first), for callers that wait or chain on it.
template <typename F, typename Land>
auto runOnPoolThenLand(QThreadPool& pool, QObject* guard, F fn, Land land)
{
    using Value = decltype(fn());
    using R = LandingDetail::Result<Land, Value>;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> landed = promise->future();
    promise->start();
    pool.start([guard = QPointer<QObject>(guard), fn = std::move(fn), land = std::move(land), promise]() mutable {
        auto post = [](auto landing) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(landing), Qt::QueuedConnection);
        };
        if constexpr (std::is_void_v<Value>) {
            fn();
            post([guard = std::move(guard), land = std::move(land), promise = std::move(promise)]() mutable {
                if (guard)
                    LandingDetail::settle(*promise, land);
            });
        } else {
            post([guard = std::move(guard), land = std::move(land), promise = std::move(promise), result = fn()]() mutable {
                if (guard)
                    LandingDetail::settle(*promise, land, std::move(result));
            });
        }
    });
    return landed;
}

// The same landing for a future made elsewhere, woken by a watcher rather than a continuation.
// land takes the value (a cancelled or failed future skips it, and the future handed back carries
// that on), the future itself (to see a cancel or an error), or nothing for a QFuture<void>.
template <typename T, typename Land>
auto landWhenFinished(QFuture<T> future, QObject* guard, Land land)
{
    constexpr bool takesFuture = std::is_invocable_v<Land, QFuture<T>>;
    using R = typename LandingDetail::Watched<Land, T>::type;
    auto promise = std::make_shared<QPromise<R>>();
    QFuture<R> landed = promise->future();
    promise->start();
    auto watch = [future = std::move(future), guard = QPointer<QObject>(guard), land = std::move(land), promise]() mutable {
        auto* watcher = new QFutureWatcher<T>(QCoreApplication::instance());
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                         [watcher, guard = std::move(guard), land = std::move(land), promise = std::move(promise)]() mutable {
                             QObject::disconnect(watcher, nullptr, watcher, nullptr);
                             watcher->deleteLater();
                             QFuture<T> done = watcher->future();
                             if (!guard)
                                 return;
                             if constexpr (takesFuture) {
                                 LandingDetail::settle(*promise, land, done);
                             } else {
                                 if (done.isCanceled()) {
                                     try {
                                         done.waitForFinished(); // rethrows the work's error
                                     } catch (...) {
                                         promise->setException(std::current_exception());
                                         promise->finish();
                                     }
                                 } else if constexpr (std::is_void_v<T>) {
                                     LandingDetail::settle(*promise, land);
                                 } else if (done.resultCount() > 0) {
                                     LandingDetail::settle(*promise, land, done.result());
                                 }
                             }
                         });
        watcher->setFuture(future);
    };
    // The watcher lives on the main thread; asked from a worker, it is made there in a later turn.
    if (QThread::currentThread() == QCoreApplication::instance()->thread())
        watch();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(watch), Qt::QueuedConnection);
    return landed;
}

} // namespace kavro
