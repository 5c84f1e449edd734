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
    // The graph's volume comes after its nodes, whose levels carry its fades: a change composes with them.
    m_parametricEQAudioGraph.setVolume(level);
    // The queue player stays silent while the equaliser path plays.
    if (parametricEQRoutingActive()) {
        m_player.setVolume(0.0f);
        return;
    }
    // A fade here aims at the level it began with: a new level lays it again from the point it has
    // reached, so a change (a mute, an unmute) is heard at once and the fade goes on. The same
    // level (applied again at a track change) leaves it alone.
    if (m_crossfadeRamp && m_crossfadeOverlapItem) {
        if (level != m_crossfadeRamp->target)
            retargetDryCrossfade(level);
    } else if (m_crossfadeIncomingFade) {
        if (level != m_crossfadeIncomingFade->target)
            retargetIncomingFade(level);
    } else {
        m_player.setVolume(level);
    }
}

} // namespace kavro
