// Sound check and the output volume of PlaybackEngine.
#include "Playback/Engine/PlaybackEngine.h"

#include <algorithm>
#include <cmath>

#include "Playback/Engine/PlaybackSoundCheck.h"

namespace kavro {

float PlaybackEngine::effectiveOutputVolume() const noexcept
{
    const float product = volume() * soundCheckLinearGain();
    if (std::isnan(product))
        return 0.0f;
    return std::clamp(product, 0.0f, 1.0f);
}

void PlaybackEngine::refreshSoundCheckGain(bool applyVolume)
{
    std::optional<double> loudness;
    if (const auto provider = soundCheckLoudnessLUFSProvider; provider && currentTrack())
        loudness = provider(*currentTrack());
    assignSoundCheckLinearGain(PlaybackSoundCheckRuntime::linearGain(m_settings, currentTrack(), loudness));
    if (applyVolume)
        applyEffectiveOutputVolume();
}

void PlaybackEngine::setVolume(float volume)
{
    const float clamped = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    assignVolume(clamped);
    applyEffectiveOutputVolume();
    m_settings.setDouble(volumeKey.toString(), double(clamped));
}

void PlaybackEngine::applyEffectiveOutputVolume()
{
    const float level = effectiveOutputVolume();
    // The graph's fade-in or crossfade owns its level while it runs (the hand-off applies it).
    if (!(parametricEQRoutingActive() && (m_crossfadeIncomingFade || isCrossfading())))
        m_parametricEQAudioGraph.setVolume(level);
    // The queue player stays silent while the equaliser path plays; a crossfade or a fade-in ramp
    // owns its level while it runs (the ramp aims at the level fixed at its start; its end or the
    // hand-off applies the level then).
    if (parametricEQRoutingActive())
        m_player.setVolume(0.0f);
    else if (!isCrossfading() && !m_crossfadeIncomingFade)
        m_player.setVolume(level);
}

} // namespace kavro
