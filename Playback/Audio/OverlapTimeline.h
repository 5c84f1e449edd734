// One rule for an overlap (a crossfade) on either audio path: how a seek of the outgoing track
// carries it. Stateless; any thread.
#pragma once

#include <algorithm>
#include <cmath>

namespace kavro {

namespace OverlapTimeline {

// Where a seek of the outgoing track leaves a running overlap. Both tracks move on one timeline:
// the incoming one began when the outgoing one stood at start (its time less the incoming one's).
// A target inside the overlap moves both there, and the levels to that point of their lines; at
// the overlap's end or past it the overlap hastens to its end (the outgoing track falls out over
// handOverSeconds, the incoming one rises where it stands) and hands over; before the start the
// overlap is undone, and comes again when playback reaches it.
struct Seek {
    enum class Kind { cancel, move, handOver };
    Kind kind = Kind::cancel;
    double incomingSeconds = 0; // move: where the incoming track goes
    double progress = 0;        // move: the share of the overlap behind the target, in [0, 1)
};

// The overlap ends endMarginSeconds before the outgoing track does (when its duration is known).
inline Seek seek(double targetSeconds, double outgoingSeconds, double incomingSeconds, double overlapSeconds,
                 double outgoingDurationSeconds, double endMarginSeconds)
{
    const double start = outgoingSeconds - incomingSeconds;
    if (!std::isfinite(targetSeconds) || !std::isfinite(start) || !(overlapSeconds > 0) || targetSeconds < start)
        return {};
    double end = start + overlapSeconds;
    if (std::isfinite(outgoingDurationSeconds) && outgoingDurationSeconds > 0)
        end = std::min(end, outgoingDurationSeconds - endMarginSeconds);
    if (targetSeconds >= end)
        return {Seek::Kind::handOver, incomingSeconds, 1};
    return {Seek::Kind::move, targetSeconds - start, (targetSeconds - start) / overlapSeconds};
}

// How fast a seek past the overlap's end brings both levels to their ends.
inline constexpr double handOverSeconds = 0.25;

} // namespace OverlapTimeline

} // namespace kavro
