// Waits the shot pages share: for a state the page shows, then for the pools' late paints to land.
#pragma once

#include <functional>
#include <QCoreApplication>
#include <QDeadlineTimer>

namespace kavro::shots {

// Runs the event loop for `milliseconds`, so covers and washes arriving from worker pools paint.
inline void settle(int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Runs the event loop until `shown` holds (a loaded machine takes its time; at most `timeoutMs`),
// then settles for `thenMs`.
inline void settleWhen(const std::function<bool()>& shown, int timeoutMs, int thenMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!shown() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    settle(thenMs);
}

} // namespace kavro::shots
