// The crossfade settings in the settings store, the durations the settings offer and the overlap
// that fits before a track's end. Stateless; any thread.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <QString>

#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/RepeatMode.h"

namespace kavro {

namespace PlaybackCrossfadePreferences {

inline const QString enabledKey = QStringLiteral("playbackCrossfadeEnabled");
inline const QString secondsKey = QStringLiteral("playbackCrossfadeSeconds");
inline const QString nextFadeInSecondsKey = QStringLiteral("playbackCrossfadeNextFadeInSeconds");
inline constexpr bool defaultEnabled = false;
inline constexpr int defaultSeconds = 5;
inline constexpr std::array<int, 3> presetSeconds{3, 5, 8};
inline constexpr double defaultNextFadeInSeconds = 0.25;
inline constexpr int minimumSeconds = 1;
inline constexpr int maximumSeconds = 12;
inline constexpr double minimumNextFadeInSeconds = 0.1;
inline constexpr double maximumNextFadeInSeconds = 1.0;
// Less overlap than this before the end is no crossfade at all.
inline constexpr double minimumOverlapLeadSeconds = 0.15;
// The overlap ends this long before the outgoing track does.
inline constexpr double endMarginSeconds = 0.05;

// Clamped into 1...12, then the nearest preset; a tie goes to the shorter one.
constexpr int clampedCrossfadeSeconds(long long seconds)
{
    const long long clamped = std::clamp<long long>(seconds, minimumSeconds, maximumSeconds);
    int best = presetSeconds[0];
    for (const int preset : presetSeconds)
        if ((clamped > preset ? clamped - preset : preset - clamped) < (clamped > best ? clamped - best : best - clamped))
            best = preset;
    return best;
}

// At most 0.1 gives 0.1, above 1 gives 1; not a number gives the default.
inline double clampedNextFadeInSeconds(double seconds)
{
    if (std::isnan(seconds))
        return defaultNextFadeInSeconds;
    return std::clamp(seconds, minimumNextFadeInSeconds, maximumNextFadeInSeconds);
}

// No overlap takes more than this share of either song, so each is heard at full level for a
// part of its length and none ends inside the overlap that brings it in.
inline constexpr double longestOverlapShare = 1.0 / 3;

// The overlap a track's end aims at: the configured length snapped, but no more than the share of
// the outgoing and of the incoming song's length (a length not known limits nothing).
inline double plannedOverlapSeconds(int configured, double outgoingSeconds = NAN, double incomingSeconds = NAN)
{
    double planned = clampedCrossfadeSeconds(configured);
    for (const double length : {outgoingSeconds, incomingSeconds})
        if (std::isfinite(length) && length > 0)
            planned = std::min(planned, length * longestOverlapShare);
    return planned;
}

// The overlap that fits before the end: the planned length, but no more than what is left less
// the end margin; 0 when nothing (or no finite time) is left.
inline double effectiveOverlapSeconds(double remaining, int configured, double outgoingSeconds = NAN,
                                      double incomingSeconds = NAN)
{
    if (!std::isfinite(remaining) || remaining <= endMarginSeconds)
        return 0;
    return std::min(remaining - endMarginSeconds, plannedOverlapSeconds(configured, outgoingSeconds, incomingSeconds));
}

} // namespace PlaybackCrossfadePreferences

// The crossfade settings as they are stored now; read on every call.
namespace PlaybackCrossfadeRuntime {

inline bool isEnabled(const SettingsStore& settings)
{
    return settings.boolValue(PlaybackCrossfadePreferences::enabledKey)
        .value_or(PlaybackCrossfadePreferences::defaultEnabled);
}

// Snapped to a preset; anything but a stored integer gives the default.
inline int configuredSeconds(const SettingsStore& settings)
{
    const auto stored = settings.intValue(PlaybackCrossfadePreferences::secondsKey);
    return stored ? PlaybackCrossfadePreferences::clampedCrossfadeSeconds(*stored)
                  : PlaybackCrossfadePreferences::defaultSeconds;
}

// Clamped to 0.1...1; anything but a stored number gives the default.
inline double nextFadeInSeconds(const SettingsStore& settings)
{
    const auto stored = settings.doubleValue(PlaybackCrossfadePreferences::nextFadeInSecondsKey);
    return stored ? PlaybackCrossfadePreferences::clampedNextFadeInSeconds(*stored)
                  : PlaybackCrossfadePreferences::defaultNextFadeInSeconds;
}

inline bool shouldOfferCrossfade(const SettingsStore& settings, RepeatMode repeatMode, bool hasQueuedSuccessor)
{
    return isEnabled(settings) && hasQueuedSuccessor && repeatMode != RepeatMode::one;
}

} // namespace PlaybackCrossfadeRuntime

} // namespace kavro
