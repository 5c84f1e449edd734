// Lets the caller of long main-thread work (the browse reload) stop it at its next cancellation point.
// Copies share one flag; cancel() may be called from any thread.
#pragma once

#include <atomic>
#include <memory>

namespace kavro {

class CancelToken {
public:
    void cancel() const noexcept { m_flag->store(true, std::memory_order_relaxed); }
    bool isCancelled() const noexcept { return m_flag->load(std::memory_order_relaxed); }
    // Copies of one token (the same task) compare equal.
    friend bool operator==(const CancelToken& a, const CancelToken& b) noexcept { return a.m_flag == b.m_flag; }

private:
    std::shared_ptr<std::atomic_bool> m_flag = std::make_shared<std::atomic_bool>(false);
};

} // namespace kavro
