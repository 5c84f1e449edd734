// Transport commands of PlaybackEngine.
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

// Interim: reloads the same queue at the new index (entry identifiers survive the reload) and plays;
// the fast jump, its interaction event and the guard come with the transport commands.
void PlaybackEngine::jumpToQueueIndex(int index, bool logInteraction)
{
    (void)logInteraction;
    if (index < 0 || index >= queue().size())
        return;
    loadPlayer(queue(), index, true);
}

} // namespace kavro
