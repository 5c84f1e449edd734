// Routing between the queue player and the equaliser graph in PlaybackEngine.
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

// Does nothing yet: the routing stays on the queue player until the equaliser path exists.
void PlaybackEngine::refreshParametricEQRouting() {}

// Does nothing yet: the routing is never active.
void PlaybackEngine::reloadParametricEQRoutingForCurrentTrack(bool autoplay)
{
    (void)autoplay;
}

// Does nothing yet: the graph reports no time before the equaliser path exists.
void PlaybackEngine::wireParametricEQTimeForwarding() {}

// Does nothing yet: bands reach the graph once the equaliser path exists.
void PlaybackEngine::pushLiveParametricEQ() {}

// Does nothing yet: the graph reports no configuration change before the equaliser path exists.
void PlaybackEngine::handleParametricEQConfigurationChange() {}

} // namespace kavro
