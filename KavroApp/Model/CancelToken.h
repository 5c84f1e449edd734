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

private:
    std::shared_ptr<std::atomic_bool> m_flag = std::make_shared<std::atomic_bool>(false);
};

} // namespace kavro
