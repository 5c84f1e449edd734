// Scripted main-thread work without nested event loops: a coroutine that suspends at
// `co_await sleepFor(ms)` (a QTimer::singleShot on the main thread) and lets the event loop run the
// user interface and the model meanwhile. MainTask<> is started by start() and owns itself until it
// ends; MainTask<T> is awaited by another task (co_await runPhase(...)) and hands back its value.
// Main thread only.
#pragma once

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <utility>
#include <QCoreApplication>
#include <QFuture>
#include <QFutureWatcher>
#include <QTimer>

namespace kavro {

template <class T = void>
class MainTask;

namespace MainTaskDetail {

struct PromiseBase {
    std::coroutine_handle<> continuation;
    bool detached = false;
    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> self) noexcept
        {
            PromiseBase& promise = self.promise();
            if (promise.continuation)
                return promise.continuation;
            if (promise.detached)
                self.destroy();
            return std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };
    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    void unhandled_exception() const noexcept { std::terminate(); } // the scripts report, never throw
};

template <class T>
struct Promise : PromiseBase {
    std::optional<T> value;
    MainTask<T> get_return_object() noexcept;
    template <class U>
    void return_value(U&& result) { value.emplace(std::forward<U>(result)); }
};

template <>
struct Promise<void> : PromiseBase {
    MainTask<void> get_return_object() noexcept;
    void return_void() const noexcept {}
};

} // namespace MainTaskDetail

template <class T>
class [[nodiscard]] MainTask {
public:
    using promise_type = MainTaskDetail::Promise<T>;
    explicit MainTask(std::coroutine_handle<promise_type> handle) noexcept : m_handle(handle) {}
    MainTask(MainTask&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    MainTask(const MainTask&) = delete;
    MainTask& operator=(const MainTask&) = delete;
    ~MainTask()
    {
        if (m_handle)
            m_handle.destroy();
    }

    // Runs the task to its first wait and lets it finish on its own (fire and forget).
    void start() &&
    {
        auto handle = std::exchange(m_handle, {});
        handle.promise().detached = true;
        handle.resume();
    }

    // Awaiting a task runs it and resumes the awaiter with its value when it ends.
    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiter) noexcept
    {
        m_handle.promise().continuation = awaiter;
        return m_handle;
    }
    T await_resume()
    {
        if constexpr (!std::is_void_v<T>)
            return std::move(*m_handle.promise().value);
    }

private:
    std::coroutine_handle<promise_type> m_handle;
};

template <class T>
MainTask<T> MainTaskDetail::Promise<T>::get_return_object() noexcept
{
    return MainTask<T>(std::coroutine_handle<Promise<T>>::from_promise(*this));
}
inline MainTask<void> MainTaskDetail::Promise<void>::get_return_object() noexcept
{
    return MainTask<void>(std::coroutine_handle<Promise<void>>::from_promise(*this));
}

// `co_await sleepFor(ms)`: resumes on the main thread once the time has passed (0: at the next turn).
struct SleepFor {
    std::chrono::milliseconds duration;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        QTimer::singleShot(duration, Qt::PreciseTimer, QCoreApplication::instance(), [handle] { handle.resume(); });
    }
    void await_resume() const noexcept {}
};
inline SleepFor sleepFor(std::chrono::milliseconds duration) { return SleepFor{duration}; }
inline SleepFor sleepFor(double milliseconds)
{
    return SleepFor{std::chrono::milliseconds(qint64(milliseconds < 0 ? 0 : milliseconds + 0.5))};
}

// `co_await awaitFuture(f)`: resumes on the main thread when the future has finished (or was
// cancelled: then the value is the fallback).
template <class T>
struct FutureAwaiter {
    QFuture<T> future;
    T fallback;
    bool await_ready() const { return future.isFinished(); }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        auto* watcher = new QFutureWatcher<T>(QCoreApplication::instance());
        QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, handle] {
            watcher->deleteLater();
            handle.resume();
        });
        watcher->setFuture(future);
    }
    T await_resume() const { return future.isCanceled() || future.resultCount() == 0 ? fallback : future.result(); }
};
template <class T>
FutureAwaiter<T> awaitFuture(QFuture<T> future, T fallback = T())
{
    return FutureAwaiter<T>{std::move(future), std::move(fallback)};
}

} // namespace kavro
