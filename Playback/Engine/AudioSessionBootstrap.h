// Audio-session set-up for platforms that have an audio session. Linux has none: both operations
// do nothing and the interruption hooks are never called. Main thread.
#pragma once

#include <functional>

namespace kavro::AudioSessionBootstrap {

void configure();
void ensureActive();

// Settable hooks, unset at start.
inline std::function<void()> onInterruptionBegan;
inline std::function<void(bool shouldResume)> onInterruptionEnded;

} // namespace kavro::AudioSessionBootstrap
