// Sound check: one fixed gain per track that brings its measured loudness to the target, within
// six decibels either way. The setting is read from the store at every computation, so switching
// it needs no restart. Plain functions; main thread (the store is the engine's).
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <QString>

#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

namespace PlaybackSoundCheckPreferences {

inline const QString enabledKey = QStringLiteral("playbackSoundCheckEnabled");
inline constexpr bool defaultEnabled = false;
inline constexpr double targetLoudnessLUFS = -16.0;
inline constexpr double maxGainDB = 6.0;
inline constexpr double minGainDB = -6.0;

// Only a stored Boolean switches it on; anything else counts as off.
inline bool isEnabled(const SettingsStore& settings)
{
    return settings.boolValue(enabledKey).value_or(defaultEnabled);
}

// Unity for a loudness that is not finite.
inline float linearGain(double loudnessLUFS)
{
    if (!std::isfinite(loudnessLUFS))
        return 1.0f;
    const double gainDB = std::min(targetLoudnessLUFS - loudnessLUFS, maxGainDB);
    if (gainDB <= minGainDB)
        return float(0.5011872336272722); // 10^(-6/20)
    return float(std::pow(10.0, gainDB / 20.0));
}

} // namespace PlaybackSoundCheckPreferences

namespace PlaybackSoundCheckRuntime {

// Unity when sound check is off, there is no track, or its loudness is unknown.
inline float linearGain(const SettingsStore& settings, const std::optional<Track>& track,
                        std::optional<double> loudnessLUFS)
{
    if (!PlaybackSoundCheckPreferences::isEnabled(settings) || !track || !loudnessLUFS)
        return 1.0f;
    return PlaybackSoundCheckPreferences::linearGain(*loudnessLUFS);
}

} // namespace PlaybackSoundCheckRuntime

} // namespace kavro
