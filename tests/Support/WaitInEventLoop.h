// Waits for a state inside the event loop. QTest::qWaitFor sleeps 10 ms between its turns, which
// holds back the web engine's own main-thread work so much that starting a renderer takes seconds.
#pragma once

#include <functional>
#include <QElapsedTimer>
#include <QFuture>
#include <QEventLoop>
#include <QTimer>

namespace kavro::test {

inline bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || waited.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start(5);
    loop.exec();
    return done();
}

// The value of a future that finishes in a later turn of the main thread (a landed write), or
// T{} when it did not within the time.
template <typename T>
T landed(QFuture<T> future, int timeoutMs = 5000)
{
    if (!waitUntil([&] { return future.isFinished(); }, timeoutMs) || future.isCanceled() || future.resultCount() == 0)
        return T{};
    return future.result();
}

} // namespace kavro::test
