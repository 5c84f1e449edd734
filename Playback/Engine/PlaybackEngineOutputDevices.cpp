// Output devices of PlaybackEngine.
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

// Does nothing yet: the device listener comes with output-device selection.
void PlaybackEngine::installPlaybackOutputHardwareListener() {}

// Does nothing yet: no listener was installed.
void PlaybackEngine::removePlaybackOutputHardwareListener() {}

} // namespace kavro
