/*
 * Builds a play order from a track list, picks the track to go on with after a removal, and edits
 * the source list kept beside the active queue. Ordering, matching and picking work on their
 * arguments alone; the edits after them change the stored source list and, in some cases, its
 * explicit-order flag. Tracks are compared by id, so lookups find a repeated track at its first
 * place.
 */
#include "Playback/Engine/PlaybackQueueSession.h"

#include <algorithm>
#include <random>

namespace kavro {

namespace {

bool sameTrackIdOrder(const QList<Track>& a, const QList<Track>& b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const Track& x, const Track& y) { return x.id == y.id; });
}

int firstSessionIndexOfTrackId(const QList<Track>& tracks, qint64 id)
{
    const auto found = std::find_if(tracks.cbegin(), tracks.cend(), [id](const Track& t) { return t.id == id; });
    return found == tracks.cend() ? -1 : int(found - tracks.cbegin());
}

} // namespace

QList<Track> randomlyPermuted(QList<Track> tracks)
{
    std::random_device device;
    std::mt19937_64 generator(device());
    std::shuffle(tracks.begin(), tracks.end(), generator);
    return tracks;
}

PlaybackQueueSession::PlayOrder PlaybackQueueSession::playbackOrder(const QList<Track>& tracks,
                                                                    std::optional<qint64> startTrackId,
                                                                    bool shuffleEnabled, bool playOrderIsExplicit,
                                                                    std::optional<int> startIndex)
{
    if (tracks.isEmpty())
        return {};
    // An explicit order wins over shuffle: the list then stays as given.
    const bool shuffles = shuffleEnabled && !playOrderIsExplicit;
    PlayOrder order{shuffles ? randomlyPermuted(tracks) : tracks, 0};
    // The position counts only while the list is unshuffled and holds the start track there. It
    // tells repeats apart: ids 5, 7, 5 with start 5 and position 2 start at 2, where the search
    // below would give 0.
    if (startTrackId && !shuffles && startIndex && *startIndex >= 0 && *startIndex < tracks.size()
        && tracks.at(*startIndex).id == *startTrackId) {
        order.startIndex = *startIndex;
    } else if (startTrackId) {
        // With shuffle on the start track keeps its random place; the tracks before it wait for "previous".
        const int index = firstSessionIndexOfTrackId(shuffleEnabled ? order.tracks : tracks, *startTrackId);
        // An unknown id leaves the start at 0.
        if (index >= 0)
            order.startIndex = index;
    }
    return order;
}

bool PlaybackQueueSession::matchesExistingAlbumSession(const QList<Track>& tracks, const QList<Track>& activeQueue,
                                                       bool preserveAuthoredOrder, bool playOrderIsExplicit,
                                                       const QList<Track>& sourceQueue)
{
    return preserveAuthoredOrder && playOrderIsExplicit && sameTrackIdOrder(sourceQueue, tracks) && sameTrackIdOrder(activeQueue, tracks);
}

// Searches forward from the current entry, then backward to the nearest one left. With ids 1, 2,
// 3, 4, index 2 and 3 and 4 removed, the result is 2. The current entry itself is never returned
// from its own position.
std::optional<Track> PlaybackQueueSession::nextSurvivingTrack(const QSet<qint64>& removedIds, const QList<Track>& queue,
                                                              std::optional<int> currentIndex)
{
    const auto survives = [&](int i) { return !removedIds.contains(queue.at(i).id); };
    const int from = currentIndex ? *currentIndex + 1 : 0;
    for (int i = from; i < queue.size(); ++i)
        if (survives(i))
            return queue.at(i);
    if (currentIndex)
        for (int i = *currentIndex - 1; i >= 0; --i)
            if (survives(i))
                return queue.at(i);
    return std::nullopt;
}

void PlaybackQueueSession::setSource(const QList<Track>& tracks, bool explicitOrder)
{
    m_sourceQueue = tracks;
    m_playOrderIsExplicit = explicitOrder;
}

void PlaybackQueueSession::clearSource()
{
    m_sourceQueue.clear();
    m_playOrderIsExplicit = false;
}

void PlaybackQueueSession::mergeIntoSource(const QList<Track>& tracks, const Track& anchor,
                                           const QList<Track>& fallbackActiveQueue)
{
    const int index = firstSessionIndexOfTrackId(m_sourceQueue, anchor.id);
    // Without the anchor the fallback replaces the whole source and the tracks are not inserted,
    // so it must already contain them.
    if (index < 0) {
        m_sourceQueue = fallbackActiveQueue;
        return;
    }
    // The growing offset keeps their order: 8, 9 after anchor 2 in 1, 2, 3 gives 1, 2, 8, 9, 3.
    for (qsizetype i = 0; i < tracks.size(); ++i)
        m_sourceQueue.insert(index + 1 + i, tracks.at(i));
}

void PlaybackQueueSession::appendToSource(const QList<Track>& tracks)
{
    m_sourceQueue.append(tracks);
}

void PlaybackQueueSession::removeFromSource(const QSet<qint64>& ids)
{
    // Every occurrence of a listed id goes, repeats included.
    m_sourceQueue.removeIf([&](const Track& track) { return ids.contains(track.id); });
}

void PlaybackQueueSession::markExplicitReorder(const QList<Track>& tracks)
{
    m_sourceQueue = tracks;
    m_playOrderIsExplicit = true;
}

} // namespace kavro
