// The crossfade settings in the settings store and the durations the settings offer. Stateless;
// any thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstdlib>
#include <QString>

namespace kavro::PlaybackCrossfadePreferences {

inline const QString enabledKey = QStringLiteral("playbackCrossfadeEnabled");
inline const QString secondsKey = QStringLiteral("playbackCrossfadeSeconds");
inline constexpr int defaultSeconds = 5;
inline constexpr std::array<int, 3> presetSeconds{3, 5, 8};

// Clamped into 1...12, then the nearest preset; a tie goes to the shorter one.
constexpr int clampedCrossfadeSeconds(long long seconds)
{
    const long long clamped = std::clamp<long long>(seconds, 1, 12);
    int best = presetSeconds[0];
    for (const int preset : presetSeconds)
        if ((clamped > preset ? clamped - preset : preset - clamped) < (clamped > best ? clamped - best : best - clamped))
            best = preset;
    return best;
}

} // namespace kavro::PlaybackCrossfadePreferences
