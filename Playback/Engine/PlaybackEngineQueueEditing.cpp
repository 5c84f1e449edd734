// Queue editing of PlaybackEngine.
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

// Interim: appends to the queue and its identifiers only; the player's items and the session are
// left alone until queue editing exists.
void PlaybackEngine::appendTracksToQueuePreservingItems(const QList<Track>& tracks)
{
    QList<QUuid> ids = queueInstanceIds();
    for (qsizetype i = 0; i < tracks.size(); ++i)
        ids.append(QUuid::createUuid());
    assignQueue(queue() + tracks);
    assignQueueInstanceIds(ids);
}

} // namespace kavro
