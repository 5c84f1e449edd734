#include "Playback/Engine/AudioSessionBootstrap.h"

namespace kavro::AudioSessionBootstrap {

// PulseAudio needs no session: nothing to configure or activate.
void configure() {}
void ensureActive() {}

} // namespace kavro::AudioSessionBootstrap
