// Waits that a cancel ends at once, so that quitting never waits out a pause. Tests give a sleeper
// that steps a ManualClock instead of waiting. Any thread; cancel() from any other.
#pragma once

#include <condition_variable>
#include <mutex>

namespace kavro {

class Sleeper {
public:
    virtual ~Sleeper() = default;
    // False when cancelled before or during the wait.
    virtual bool sleepFor(double seconds) = 0;
    virtual bool isCancelled() const = 0;
};

class CancellableSleeper final : public Sleeper {
public:
    bool sleepFor(double seconds) override;
    bool isCancelled() const override;
    void cancel();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_cancelled = false;
};

} // namespace kavro
