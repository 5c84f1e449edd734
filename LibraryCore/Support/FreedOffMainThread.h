// What the main thread lets go of and would take more than a frame's share to free (a few thousand
// tracks take tens of milliseconds): freed on a worker of its own instead.
#pragma once

#include <memory>
#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include "LibraryCore/Support/BackgroundThreadPriority.h"
#include "LibraryCore/Support/NamedThreadPool.h"

namespace kavro {

// Runs a free on the release worker. At the background nice value, not Qt's idle priority: that is
// SCHED_IDLE, which busy cores starve, and a free stalled on the heap's lock stalls the main
// thread's next allocation with it (a quit waited seconds for one).
template <typename Free>
void freeOffMainThread(Free&& free)
{
    static QThreadPool* const pool = namedPool(QStringLiteral("kavro.release"), 1);
    pool->start([free = std::forward<Free>(free)]() mutable {
        lowerCurrentThreadPriority();
        free();
    });
}

// A shared value whose last holder may be on any thread: dropped on the main thread, it is freed
// on the release worker.
template <typename T>
std::shared_ptr<const T> sharedFreedOffMainThread(T value)
{
    return std::shared_ptr<const T>(new T(std::move(value)), [](const T* gone) {
        const QCoreApplication* app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread())
            freeOffMainThread([gone] { delete gone; });
        else
            delete gone;
    });
}

} // namespace kavro
