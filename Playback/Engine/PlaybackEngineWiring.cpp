// Player wiring, item observation and gapless advance of PlaybackEngine.
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

// Does nothing yet: current-item observation, item events and the time observer come with the wiring.
void PlaybackEngine::wirePlayer() {}

// Re-announces the current track only; deriving the entry from the player's item comes with the wiring.
void PlaybackEngine::refreshCurrentTrackFromItem()
{
    announceTrackChange();
}

// Does nothing yet: the successor's item is made ahead of time once gapless advance exists.
void PlaybackEngine::prepareOffQueueSuccessor() {}

// Does nothing yet: inserts the prepared successor before an advance once gapless advance exists.
void PlaybackEngine::stageImmediateSuccessorForAdvance() {}

} // namespace kavro
