// Queue editing of PlaybackEngine.
#include "Playback/Engine/PlaybackEngine.h"

#include <algorithm>

#include "Playback/Engine/QueueReorder.h"

namespace kavro {

namespace {

using MutationPolicy = PlaybackQueueMutationPolicy::Action;

// Edits the play queue and keeps the current item playing where the edit allows it. The track
// list, the parallel list of instance IDs, the current index and the source order in
// m_queueSession describe one state, so an edit has to carry all of them along. If the current
// entry survives, the lists are swapped and only the prepared successor is reconsidered; otherwise
// loadPlayer() starts afresh. Insertions and appends first pass a burst check, which can refuse
// them.
QList<QUuid> freshInstanceIds(qsizetype count)
{
    QList<QUuid> ids;
    ids.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        ids.append(QUuid::createUuid());
    return ids;
}

// Returns the first match, or -1 if there is none. A queue may hold the same track more than once,
// so a track ID does not identify an entry; the instance ID does.
int firstIndexOfTrackId(const QList<Track>& tracks, qint64 id)
{
    const auto found = std::find_if(tracks.cbegin(), tracks.cend(), [id](const Track& t) { return t.id == id; });
    return found == tracks.cend() ? -1 : int(found - tracks.cbegin());
}

PlaybackEngine::InteractionFields suppressedFields(qsizetype trackCount,
                                                   const PlaybackQueueMutationPolicy::Decision& decision)
{
    PlaybackEngine::InteractionFields fields{{QStringLiteral("trackCount"), QString::number(trackCount)}};
    if (decision.burstMsRemaining)
        fields.insert(QStringLiteral("burstMsRemaining"), QString::number(*decision.burstMsRemaining));
    return fields;
}

} // namespace

// Turns the tracks into their IDs and lets the policy judge them together with the action, the
// current time and the expirations left by earlier calls.
PlaybackQueueMutationPolicy::Decision PlaybackEngine::evaluateQueueMutation(PlaybackQueueMutationPolicy::Action action,
                                                                            const QList<Track>& tracks)
{
    QList<qint64> ids;
    ids.reserve(tracks.size());
    for (const Track& track : tracks)
        ids.append(track.id);
    auto evaluation = PlaybackQueueMutationPolicy::evaluateMutation(action, ids, m_queueMutationBurstExpirations,
                                                                    m_scheduler.clock().now(),
                                                                    PlaybackQueueMutationPolicy::burstWindow);
    // Stored whether or not the edit was accepted, so the next call is judged against up-to-date
    // expirations.
    m_queueMutationBurstExpirations = std::move(evaluation.nextExpirations);
    return evaluation.decision;
}

// Puts the tracks right behind the current entry. An empty queue is loaded and started instead,
// and a queue without a current entry gets them at its end.
void PlaybackEngine::insertNext(const QList<Track>& tracks)
{
    if (tracks.isEmpty())
        return;
    const auto decision = evaluateQueueMutation(MutationPolicy::playNext, tracks);
    if (!decision.accepted) {
        emitInteraction(QStringLiteral("playback.insertNext.suppressed"), suppressedFields(tracks.size(), decision));
        return;
    }
    emitInteraction(QStringLiteral("playback.insertNext"),
                    {{QStringLiteral("trackCount"), QString::number(tracks.size())},
                     {QStringLiteral("queueCount"), QString::number(queue().size())}});
    // An edited queue is no longer the genre shuffle's to extend.
    endGenreShuffle();
    if (queue().isEmpty()) {
        // The false marks the order as not made by hand, which leaves toggleShuffle() free to
        // rearrange it later.
        m_queueSession.setSource(tracks, false);
        const auto order = playbackOrder(tracks, tracks.first().id);
        loadPlayer(order.tracks, order.startIndex, true);
        return;
    }
    const std::optional<int> current = currentQueueIndex();
    if (!current) {
        // Calls the inner append, not appendToQueue(), which would run the burst check and log an
        // event a second time for one request.
        appendTracksToQueuePreservingItems(tracks);
        return;
    }
    QList<Track> entries = queue();
    QList<QUuid> ids = queueInstanceIds();
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        // Adding i keeps the given order: with the current entry at 2, the first track goes to 3
        // and the second to 4.
        entries.insert(*current + 1 + i, tracks.at(i));
        // The position is capped at the end of the ID list, since that list may be shorter than
        // the queue and inserting past its end is not allowed.
        ids.insert(std::min<qsizetype>(*current + 1 + i, ids.size()), QUuid::createUuid());
    }
    // Insertions happen behind the current entry, so its index still points at the same track in
    // the edited list.
    const Track anchor = entries.at(*current);
    assignQueue(entries);
    assignQueueInstanceIds(ids);
    m_queueSession.mergeIntoSource(tracks, anchor, entries);
    resyncAVPlayerLookaheadPreservingCurrentItem();
}

void PlaybackEngine::appendToQueue(const QList<Track>& tracks)
{
    if (tracks.isEmpty())
        return;
    // Judged under its own action, playAfter, where insertNext() uses playNext.
    const auto decision = evaluateQueueMutation(MutationPolicy::playAfter, tracks);
    if (!decision.accepted) {
        emitInteraction(QStringLiteral("playback.appendToQueue.suppressed"), suppressedFields(tracks.size(), decision));
        return;
    }
    emitInteraction(QStringLiteral("playback.appendToQueue"),
                    {{QStringLiteral("trackCount"), QString::number(tracks.size())},
                     {QStringLiteral("queueCount"), QString::number(queue().size())}});
    endGenreShuffle();
    appendTracksToQueuePreservingItems(tracks);
}

// The append without burst check or event, shared by appendToQueue() and insertNext(). An empty
// queue has no item to preserve, so the tracks become the source and start playing.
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
    assignQueue(queue() + tracks);
    // Each added entry gets its own ID, so appending a track that is already queued gives two
    // entries that can be told apart.
    assignQueueInstanceIds(queueInstanceIds() + freshInstanceIds(tracks.size()));
    m_queueSession.appendToSource(tracks);
    // The player's items stay; only the look-ahead follows the longer queue.
    prepareOffQueueSuccessor();
}

// Works by track, so every entry holding it goes; removeQueueItem() takes out a single entry.
void PlaybackEngine::removeTrackFromQueue(qint64 id)
{
    emitInteraction(QStringLiteral("playback.removeTrackFromQueue"), {{QStringLiteral("trackId"), QString::number(id)}});
    removeTracksFromQueue({id});
}

void PlaybackEngine::removeTracksFromQueue(const QSet<qint64>& ids)
{
    if (ids.isEmpty())
        return;
    // Snapshots of the state before the edit: the loop and the branches below index into the old
    // lists with the old current index.
    const QList<Track> entries = queue();
    const QList<QUuid> instanceIds = queueInstanceIds();
    const bool wasPlaying = isPlaying();
    const std::optional<int> current = currentQueueIndex();
    m_queueSession.removeFromSource(ids);

    QList<Track> kept;
    QList<QUuid> keptIds;
    // Ends up as the current entry's new index. With A B C D, C current at 2 and A removed, only B
    // is kept before C, so the count is 1 and C now sits at 1.
    int keptBeforeCurrent = 0;
    for (qsizetype j = 0; j < entries.size(); ++j) {
        if (ids.contains(entries.at(j).id))
            continue;
        kept.append(entries.at(j));
        // An entry without an ID gets a new one, which keeps the two kept lists the same length.
        keptIds.append(j < instanceIds.size() ? instanceIds.at(j) : QUuid::createUuid());
        if (current && j < *current)
            ++keptBeforeCurrent;
    }
    if (kept.isEmpty()) {
        m_queueSession.clearSource();
        loadPlayer({}, 0, false);
        return;
    }
    if (!current) {
        // Carries the hand-made flag over, so removing tracks does not hand an explicit order back
        // to shuffle.
        m_queueSession.setSource(kept, m_queueSession.playOrderIsExplicit());
        const auto order = playbackOrder(kept, kept.first().id);
        loadPlayer(order.tracks, order.startIndex, true);
        return;
    }
    if (ids.contains(entries.at(*current).id)) {
        // The current entry goes: the next survivor starts from its beginning, in the same playing state.
        const Track target = PlaybackQueueSession::nextSurvivingTrack(ids, entries, current).value_or(kept.first());
        loadPlayer(kept, std::max(firstIndexOfTrackId(kept, target.id), 0), wasPlaying);
        return;
    }
    assignQueue(kept);
    assignQueueInstanceIds(keptIds);
    // The lists and the index all have to be in place before the resync, which reads them to
    // decide whether the prepared successor still comes next.
    assignCurrentQueueIndex(keptBeforeCurrent);
    resyncAVPlayerLookaheadPreservingCurrentItem();
}

void PlaybackEngine::removeQueueItem(int index)
{
    if (index < 0 || index >= queue().size())
        return;
    // Read before the removal, after which this index names another entry or none.
    const qint64 trackId = queue().at(index).id;
    emitInteraction(QStringLiteral("playback.removeQueueItem"),
                    {{QStringLiteral("index"), QString::number(index)}, {QStringLiteral("trackId"), QString::number(trackId)}});
    QList<Track> entries = queue();
    entries.removeAt(index);
    QList<QUuid> ids = queueInstanceIds();
    if (index < ids.size())
        ids.removeAt(index);
    const bool wasPlaying = isPlaying();
    const std::optional<int> current = currentQueueIndex();

    // The source keeps a track while another entry still holds it.
    if (firstIndexOfTrackId(entries, trackId) < 0) {
        m_queueSession.removeFromSource({trackId});
        // Checked only inside this branch: if another entry still holds the track, the queue
        // cannot be empty.
        if (entries.isEmpty()) {
            m_queueSession.clearSource();
            loadPlayer({}, 0, false);
            return;
        }
    }
    assignQueue(entries);
    assignQueueInstanceIds(ids);
    if (current && *current == index) {
        // The following entry takes over, or the new last one when the last went.
        loadPlayer(entries, std::min<int>(index, int(entries.size()) - 1), wasPlaying);
        return;
    }
    // Entries behind the removed one move up by one: current 3 with entry 1 removed becomes 2. A
    // removal behind the current entry leaves the index alone.
    if (current && *current > index)
        assignCurrentQueueIndex(*current - 1);
    resyncAVPlayerLookaheadPreservingCurrentItem();
}

// The target is an entry's index, or the queue's length for "to the end". Out-of-range values and
// moves that change nothing return before any event is logged.
void PlaybackEngine::moveQueueItem(int from, int to)
{
    const int count = int(queue().size());
    if (from < 0 || from >= count)
        return;
    if (to == count) {
        if (from == count - 1)
            return;
        emitInteraction(QStringLiteral("playback.moveQueueItem"),
                        {{QStringLiteral("from"), QString::number(from)},
                         {QStringLiteral("to"), QStringLiteral("end")},
                         {QStringLiteral("queueCount"), QString::number(count)}});
    } else {
        if (to == from || to < 0 || to > count)
            return;
        emitInteraction(QStringLiteral("playback.moveQueueItem"),
                        {{QStringLiteral("from"), QString::number(from)}, {QStringLiteral("to"), QString::number(to)}});
    }
    // Comes after the checks, so a move that does nothing leaves the genre shuffle running.
    endGenreShuffle();
    if (const auto reordered = QueueReorder::reorder(queue(), from, to))
        applyQueueReorder(*reordered, currentQueueIndex(), from, to);
}

void PlaybackEngine::applyQueueReorder(const QList<Track>& newQueue, std::optional<int> oldCurrentIndex,
                                       int sourceIndex, int destinationIndex)
{
    const bool wasPlaying = isPlaying();
    // The old queue is still assigned at this point; a move does not change the length, so its
    // size serves for the new one too.
    const std::optional<int> newCurrentIndex =
        oldCurrentIndex ? QueueReorder::indexAfterMove(*oldCurrentIndex, sourceIndex, destinationIndex, int(queue().size()))
                        : std::nullopt;
    const QList<QUuid> ids =
        QueueReorder::reorder(queueInstanceIds(), sourceIndex, destinationIndex).value_or(queueInstanceIds());
    // The hand-made order becomes the source; shuffle leaves it alone from now on.
    m_queueSession.markExplicitReorder(newQueue);
    // Without a current entry there is no item to keep, so the new order loads from its start and
    // plays only if playback was on.
    if (!newCurrentIndex) {
        loadPlayer(newQueue, 0, !newQueue.isEmpty() && wasPlaying);
        return;
    }
    if (QueueReorder::preservesPlayerQueueWithoutRebuild(oldCurrentIndex, sourceIndex, destinationIndex,
                                                         newCurrentIndex)) {
        assignQueue(newQueue);
        assignQueueInstanceIds(ids);
        assignCurrentQueueIndex(oldCurrentIndex);
        return;
    }
    // Has to precede the rebuild, whose resync compares the ID at the next position with the
    // prepared successor's; old IDs there would judge the wrong entry.
    assignQueueInstanceIds(ids);
    rebuildPlayerQueuePreservingCurrentItem(newQueue, *newCurrentIndex);
}

// Keeps the item only if there is one and the index lies inside the new queue; otherwise the queue
// is loaded anew in the current playing state.
void PlaybackEngine::rebuildPlayerQueuePreservingCurrentItem(const QList<Track>& newQueue, int currentIndex)
{
    if (m_player.currentItem() && currentIndex >= 0 && currentIndex < newQueue.size()) {
        assignQueue(newQueue);
        assignCurrentQueueIndex(currentIndex);
        assignCurrentTrack(newQueue.at(currentIndex));
        resyncAVPlayerLookaheadPreservingCurrentItem();
        return;
    }
    loadPlayer(newQueue, currentIndex, isPlaying());
}

void PlaybackEngine::resyncAVPlayerLookaheadPreservingCurrentItem()
{
    if (!m_player.currentItem())
        return;
    // A successor made for the entry that still comes next is kept, armed as it was: making it again
    // would throw away what it decoded ahead. Any other is dropped; the arming follows.
    const std::optional<int> index = currentQueueIndex();
    const int next = index ? *index + 1 : -1;
    // Both instance ID and track must match. value() yields a null ID past the end of the list, so
    // the test for null stops a missing ID from matching an unset one.
    const bool stillNext = m_preparedSuccessor && index && next < queue().size()
                           && !m_preparedSuccessor->instanceId.isNull()
                           && queueInstanceIds().value(next) == m_preparedSuccessor->instanceId
                           && queue().at(next).id == m_preparedSuccessor->trackId;
    // With the current entry at 2 and its successor at 3, removing entry 0 makes next 2: the same
    // successor is kept and only its index is corrected.
    if (stillNext)
        m_preparedSuccessor->queueIndex = next;
    else
        m_preparedSuccessor.reset();
    prepareOffQueueSuccessor();
}

// The flag is flipped and saved before the queue is looked at, so the choice holds even when the
// order cannot change now.
void PlaybackEngine::toggleShuffle()
{
    emitInteraction(QStringLiteral("playback.toggleShuffle"),
                    {{QStringLiteral("before"), shuffleEnabled() ? QStringLiteral("true") : QStringLiteral("false")}});
    assignShuffleEnabled(!shuffleEnabled());
    m_settings.setBool(shuffleEnabledKey.toString(), shuffleEnabled());

    const QList<Track> source = m_queueSession.sourceQueue();
    // A hand-made order stays as it is, fewer than two tracks have nothing to shuffle, and without
    // the current track in the source there is nothing to arrange the order around.
    if (m_queueSession.playOrderIsExplicit() || source.size() < 2 || !currentTrack()
        || firstIndexOfTrackId(source, currentTrack()->id) < 0)
        return;
    // Read before anything is reloaded; the path without a player item needs both values to return
    // to the same place in the same state.
    const double position = currentTimeSeconds();
    const bool wasPlaying = isPlaying();
    m_queueSession.setSource(source, false);
    const auto order = playbackOrder(source, currentTrack()->id);
    if (m_player.currentItem()) {
        // Only the entries around the current one change: its item plays on where it is.
        assignQueueInstanceIds(freshInstanceIds(order.tracks.size()));
        // The fresh IDs assigned above match no prepared successor, so the resync inside drops the
        // old one and prepares for the new order.
        rebuildPlayerQueuePreservingCurrentItem(order.tracks, order.startIndex);
        return;
    }
    loadPlayer(order.tracks, order.startIndex, wasPlaying);
    seek(position);
}

void PlaybackEngine::cycleRepeatMode()
{
    emitInteraction(QStringLiteral("playback.cycleRepeatMode"), {{QStringLiteral("before"), toText(repeatMode())}});
    // Steps off, all, one and back to off.
    const RepeatMode next = repeatMode() == RepeatMode::off ? RepeatMode::all
                            : repeatMode() == RepeatMode::all ? RepeatMode::one
                                                              : RepeatMode::off;
    assignRepeatMode(next);
    m_settings.setString(repeatModeKey.toString(), toText(next));
}

} // namespace kavro
