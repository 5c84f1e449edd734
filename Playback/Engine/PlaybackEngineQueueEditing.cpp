// Queue editing of PlaybackEngine.
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

void PlaybackEngine::appendTracksToQueuePreservingItems(const QList<Track>& tracks)
{
    if (tracks.isEmpty())
        return;
    if (queue().isEmpty()) {
        m_queueSession.setSource(tracks, false);
        const auto order = playbackOrder(tracks, tracks.first().id);
        loadPlayer(order.tracks, order.startIndex, true);
        return;
    }
    QList<QUuid> ids = queueInstanceIds();
    for (qsizetype i = 0; i < tracks.size(); ++i)
        ids.append(QUuid::createUuid());
    assignQueue(queue() + tracks);
    assignQueueInstanceIds(ids);
    m_queueSession.appendToSource(tracks);
    // The player's items stay; only the look-ahead follows the longer queue.
    prepareOffQueueSuccessor();
}

// Stand-ins until queue editing lands: flip the switch and store it.
void PlaybackEngine::toggleShuffle()
{
    assignShuffleEnabled(!shuffleEnabled());
    m_settings.setBool(shuffleEnabledKey.toString(), shuffleEnabled());
}

void PlaybackEngine::cycleRepeatMode()
{
    const RepeatMode next = repeatMode() == RepeatMode::off ? RepeatMode::all
                            : repeatMode() == RepeatMode::all ? RepeatMode::one
                                                              : RepeatMode::off;
    assignRepeatMode(next);
    m_settings.setString(repeatModeKey.toString(), toText(next));
}

} // namespace kavro
