// When the two strips above the now-playing bar (the playback extras and Up Next) close by
// themselves, and what holds them open: pure rules with no state. The panel sessions schedule and
// cancel the collapse with these delays (whole seconds, one pending collapse at a time).
#pragma once

#include <cstdint>

namespace kavro {

namespace PlaybackExtrasPanelPolicy {
inline constexpr std::uint64_t autoCollapseSeconds = 5;
// An interaction held in the strip (a popover open) keeps it open however long it lasts.
constexpr bool shouldScheduleAutoCollapse(bool isExpanded, bool isPointerOverStrip, bool isInteractionHeld) noexcept
{
    return isExpanded && !isPointerOverStrip && !isInteractionHeld;
}
} // namespace PlaybackExtrasPanelPolicy

namespace QueuePanelPolicy {
inline constexpr std::uint64_t autoCollapseSeconds = 5;
// The longer wait after the user edited the queue.
inline constexpr std::uint64_t autoCollapseAfterQueueEditSeconds = 30;
// The queue strip has no hold of its own: the pointer resting on it, or the keyboard focus in it,
// keeps it open.
constexpr bool shouldScheduleAutoCollapse(bool isExpanded, bool isPointerOrFocusOnStrip) noexcept
{
    return isExpanded && !isPointerOrFocusOnStrip;
}
// An open strip whose queue became empty closes; whether a track is current does not matter.
constexpr bool shouldCollapseWhenIdle(bool isExpanded, bool hasQueue, bool /*hasCurrentTrack*/) noexcept
{
    return isExpanded && !hasQueue;
}
// A pending reveal is carried out once the queue has items, a track is current and the strip can show.
constexpr bool shouldRevealPending(bool pendingReveal, bool hasQueue, bool hasCurrentTrack, bool panelAvailable) noexcept
{
    return pendingReveal && hasQueue && hasCurrentTrack && panelAvailable;
}
} // namespace QueuePanelPolicy

} // namespace kavro
