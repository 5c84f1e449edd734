// Holds Qt's global thread pool to one busy thread, as a paint waiting on it would find it, so a
// test can show that work meant to run beside painting does not queue there.
#pragma once

#include <atomic>
#include <memory>
#include <QDeadlineTimer>
#include <QThread>
#include <QThreadPool>

namespace kavro::test {

class HeldGlobalPool {
public:
    HeldGlobalPool() : m_threads(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool* global = QThreadPool::globalInstance();
        global->setMaxThreadCount(1);
        global->start([state = m_state] {
            state->holding = true;
            QDeadlineTimer limit(30000); // only if the test never lets go
            while (!state->release && !limit.hasExpired())
                QThread::msleep(1);
            state->timedOut = !state->release;
        });
        QDeadlineTimer started(4000);
        while (!m_state->holding && !started.hasExpired())
            QThread::msleep(1);
    }
    ~HeldGlobalPool()
    {
        m_state->release = true;
        QThreadPool::globalInstance()->waitForDone(30000);
        QThreadPool::globalInstance()->setMaxThreadCount(m_threads);
    }
    HeldGlobalPool(const HeldGlobalPool&) = delete;
    HeldGlobalPool& operator=(const HeldGlobalPool&) = delete;

    bool holding() const { return m_state->holding; }
    // Still held by the test, not let go by the hold's own limit: nothing waited for the pool.
    bool heldThroughout() const { return m_state->holding && !m_state->timedOut; }

private:
    struct State {
        std::atomic<bool> holding = false;
        std::atomic<bool> release = false;
        std::atomic<bool> timedOut = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
    const int m_threads;
};

} // namespace kavro::test
