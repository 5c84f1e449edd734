// Crossfade of PlaybackEngine.
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

// Does nothing yet: no crossfade runs before crossfade exists.
void PlaybackEngine::cancelActiveCrossfade() {}

} // namespace kavro
