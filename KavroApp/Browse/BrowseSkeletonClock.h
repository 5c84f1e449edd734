// The clock the application's skeleton ticker reads: the system clock, unless a picture of the
// skeletons at a chosen moment (the screenshot tool) hands it one of its own. Main thread.
#pragma once

namespace kavro {

class Clock;

namespace BrowseSkeletonClock {
// nullptr gives the system clock back.
void use(const Clock* clock);
} // namespace BrowseSkeletonClock

} // namespace kavro
