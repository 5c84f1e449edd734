// Sound check and the output volume of PlaybackEngine.
#include "Playback/Engine/PlaybackEngine.h"

#include <algorithm>
#include <cmath>

namespace kavro {

float PlaybackEngine::effectiveOutputVolume() const noexcept
{
    const float product = volume() * m_soundCheckLinearGain;
    if (std::isnan(product))
        return 0.0f;
    return std::clamp(product, 0.0f, 1.0f);
}

void PlaybackEngine::refreshSoundCheckGain(bool applyVolume)
{
    // Unity gain until loudness reaches the engine (the application installs no provider).
    m_soundCheckLinearGain = 1.0f;
    if (!applyVolume)
        return;
    if (parametricEQRoutingActive())
        m_parametricEQAudioGraph.setVolume(effectiveOutputVolume());
    else
        m_player.setVolume(effectiveOutputVolume());
}

} // namespace kavro
