// The pure rules behind the skip commands: one next/previous per single-flight window, and whether
// previous restarts the current track or goes back an entry. Plain functions; any thread.
#pragma once

#include <cmath>
#include <optional>
#include <QDateTime>

namespace kavro::PlaybackTransportPolicy {

inline constexpr double singleFlightWindow = 0.15;
inline constexpr double previousRestartThreshold = 3.0;

struct Decision {
    bool accepted = false;
    std::optional<int> guardMsRemaining;
    bool operator==(const Decision&) const = default;
};

struct GuardedDecision {
    Decision decision;
    std::optional<QDateTime> nextGuardUntil;
};

// Rejects while the guard lies strictly after now; a rejection never moves the guard.
inline GuardedDecision evaluateTransportCommand(const std::optional<QDateTime>& guardUntil, const QDateTime& now,
                                                double window)
{
    if (guardUntil && *guardUntil > now)
        return {{false, int(std::llround(double(now.msecsTo(*guardUntil))))}, guardUntil};
    return {{true, std::nullopt}, now.addMSecs(std::llround(window * 1000.0))};
}

struct PreviousAction {
    enum class Kind { jumpToIndex, restartCurrent, wrapToLast, noop };
    Kind kind = Kind::noop;
    int index = 0; // jumpToIndex only
    bool operator==(const PreviousAction&) const = default;
};

inline PreviousAction previousAction(double currentTimeSeconds, std::optional<int> currentIndex, int queueCount,
                                     bool repeatAll, double restartThreshold)
{
    using Kind = PreviousAction::Kind;
    if (currentTimeSeconds > restartThreshold) // false for NaN
        return {Kind::restartCurrent};
    if (!currentIndex)
        return {Kind::noop};
    if (*currentIndex >= 1)
        return {Kind::jumpToIndex, *currentIndex - 1};
    return repeatAll && queueCount > 0 ? PreviousAction{Kind::wrapToLast} : PreviousAction{Kind::noop};
}

} // namespace kavro::PlaybackTransportPolicy
