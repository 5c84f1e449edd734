// Queue loading and the play commands of PlaybackEngine.
#include "Playback/Engine/PlaybackEngine.h"

#include <algorithm>
#include <cmath>
#include <QElapsedTimer>
#include <QScopeGuard>

#include "LibraryCore/Support/LibraryIOStressHooks.h"
#include "LibraryCore/Support/KavroPerf.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"

namespace kavro {

namespace {

// An index outside the list falls back to the first entry rather than to the nearest one: 7 in a
// list of 5 gives 0, not 4. A count of 0 gives 0 as well, which is no usable index, so callers
// deal with an empty list first.
int startIndexInRange(int index, qsizetype count)
{
    return index >= 0 && index < count ? index : 0;
}

// The four-iterator form of std::equal also compares the lengths, so a list that is merely a
// prefix of the other does not match. Only ids count: a track whose title or path has changed is
// still the same entry.
bool sameTrackIdsInOrder(const QList<Track>& a, const QList<Track>& b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const Track& x, const Track& y) { return x.id == y.id; });
}

QString booleanText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// The list is taken by value because callers pass queue() itself, and the body reassigns the queue
// while it still reads from its tracks.
void PlaybackEngine::loadPlayer(QList<Track> tracks, int startAt, bool autoplay)
{
    const QString label = QStringLiteral("playback.loadPlayer startAt=%1 count=%2").arg(startAt).arg(tracks.size());
    KavroPerf::measure(label, [&] { loadPlayerBody(tracks, startAt, autoplay); });
}

// Rebuilds playback around one track: old items go first, then the logical queue and current track
// are set, then the volume and play state, and the equaliser routing last. Callbacks raised on the
// way can issue new requests, which is why album requests pass through the coalescer.
void PlaybackEngine::loadPlayerBody(const QList<Track>& tracks, int startAt, bool autoplay)
{
    // What the overlap player still plays falls there once it lets go.
    const bool overlapLetGo = m_crossfadeOverlapItem || !m_crossfadeOverlapPlayer.items().isEmpty();
    cancelActiveCrossfade();
    m_crossfadeArmedTrackId.reset();
    m_preparedSuccessor.reset();
    m_player.removeAllItems();
    m_player.setActionAtItemEnd(QueuePlayer::ActionAtItemEnd::Pause);

    // The empty list resets the whole visible state and returns here, since everything below reads
    // tracks.at(index).
    if (tracks.isEmpty()) {
        assignPlaybackOutputProblem({});
        assignQueue({});
        assignQueueInstanceIds({});
        assignCurrentQueueIndex(std::nullopt);
        assignCurrentTrack(std::nullopt);
        assignCurrentTimeSeconds(0);
        assignDurationSeconds(0);
        assignIsPlaying(false);
        m_outputMeter.reset();
        announceTrackChange();
        announceRateChange(false);
        // With no current track the graph lets go of the old one and the queue player takes over.
        refreshParametricEQRouting();
        return;
    }

    const int index = startIndexInRange(startAt, tracks.size());
    // The same tracks in the same order keep their entry identifiers (the up-next strip sees no change).
    if (queueInstanceIds().size() == tracks.size() && queue().size() == tracks.size()
        && sameTrackIdsInOrder(queue(), tracks)) {
        // The queue is assigned even though the ids match, because the new Track values may differ
        // in their other fields.
        assignQueue(tracks);
        assignCurrentQueueIndex(index);
    } else {
        replaceLogicalQueue(tracks, index);
    }

    const Track& track = tracks.at(index);
    QElapsedTimer insertTimer;
    insertTimer.start();
    assignCurrentTrack(track);
    // Only the starting track becomes a player item, however long the list is; the rest exists in
    // the logical queue alone. Loading 12 tracks from index 3 logs inserted=1/12 from=3.
    m_player.insert(makePlayerItem(track));
    KavroPerf::info(QString::asprintf("playback.loadPlayer.items inserted=1/%d from=%d insertMs=%.1f",
                                      int(tracks.size()), index, double(insertTimer.nsecsElapsed()) / 1e6));
    announceTrackChange();

    assignCurrentTimeSeconds(0);
    // The finite check has to come before std::max, which would hand back a NaN given as its first
    // argument. A stored duration of -1 or infinity shows as 0, while 215.4 stays as it is.
    assignDurationSeconds(std::isfinite(track.durationSeconds) ? std::max(track.durationSeconds, 0.0) : 0.0);

    // Judged from the preference and the equaliser state, not from parametricEQRoutingActive(),
    // because the routing is only brought up to date at the end of this load and may still
    // describe the previous track.
    const bool equaliserInUse =
        ParametricEQPreferences::isFeatureAvailable(m_settings) && m_parametricEQState.isEnabled();
    assignIsPlaying(autoplay);
    announceRateChange(autoplay);
    if (equaliserInUse) {
        // The equaliser path makes the sound; the queue player keeps the item, silent.
        m_player.pause();
        m_player.setVolume(0);
    } else {
        m_player.setVolume(effectiveOutputVolume());
        // The new song rises beside the overlap's incoming one falling, even where the queue
        // player had nothing left to carry over (the outgoing song had ended).
        if (overlapLetGo)
            m_player.riseFromSilence();
        if (autoplay)
            m_player.play();
    }

    refreshCurrentTrackFromItem();
    prepareOffQueueSuccessor();
    refreshSoundCheckGain(true);
    // The explicit reload is for routing that was active both before and after the refresh, so
    // that it moves on to the new track. Routing that starts or stops within the refresh does not
    // reach it.
    const bool routedBefore = parametricEQRoutingActive();
    refreshParametricEQRouting();
    if (routedBefore && parametricEQRoutingActive())
        reloadParametricEQRoutingForCurrentTrack(autoplay);
}

// Gives every entry a fresh identifier, so one track queued twice has two distinct ones, and keeps
// the identifier list as long as the queue.
void PlaybackEngine::replaceLogicalQueue(const QList<Track>& tracks, std::optional<int> currentIndex)
{
    assignQueue(tracks);
    if (tracks.isEmpty()) {
        assignQueueInstanceIds({});
        assignCurrentQueueIndex(std::nullopt);
        return;
    }
    QList<QUuid> ids;
    ids.reserve(tracks.size());
    for (qsizetype i = 0; i < tracks.size(); ++i)
        ids.append(QUuid::createUuid());
    assignQueueInstanceIds(ids);
    // Unlike startIndexInRange, a bad index here means no current entry: 5 in a queue of 5 becomes
    // nullopt, not 0.
    assignCurrentQueueIndex(currentIndex && *currentIndex >= 0 && *currentIndex < tracks.size() ? currentIndex
                                                                                                 : std::nullopt);
}

QueuePlayer::ItemPtr PlaybackEngine::makePlayerItem(const Track& track)
{
    LibraryIOStressHooks::applyPlaybackOpenDelay();
    // Nothing touches the file here: an unreadable one fails later, as an item failure.
    auto item = std::make_shared<PlayerItem>(track.path);
    // The output meter's tap attaches to the item once metering exists.
    return item;
}

// Reads the explicit-order flag from the session, so callers set the new source before they ask
// for the order.
PlaybackQueueSession::PlayOrder PlaybackEngine::playbackOrder(const QList<Track>& tracks,
                                                              std::optional<qint64> startTrackId,
                                                              std::optional<int> startIndex) const
{
    return PlaybackQueueSession::playbackOrder(tracks, startTrackId, shuffleEnabled(),
                                               m_queueSession.playOrderIsExplicit(), startIndex);
}

// With asSource the list becomes the session's source and passes through playbackOrder, which may
// move the starting track to another index. Without it the list plays exactly as given and the
// source stays untouched.
void PlaybackEngine::replaceQueue(const QList<Track>& tracks, int startAt, bool asSource, bool explicitShuffleSession,
                                  bool autoplay)
{
    if (asSource)
        m_queueSession.setSource(tracks, explicitShuffleSession);
    if (tracks.isEmpty()) {
        if (asSource)
            m_queueSession.clearSource();
        loadPlayer({}, 0, false);
        return;
    }
    const int index = startIndexInRange(startAt, tracks.size());
    if (asSource) {
        // The index goes along with the id because an id alone cannot tell apart two entries of
        // the same track.
        const auto order = playbackOrder(tracks, tracks.at(index).id, index);
        loadPlayer(order.tracks, order.startIndex, autoplay);
    } else {
        loadPlayer(tracks, index, autoplay);
    }
}

// startAt counts in the shuffled batch, not in the list passed in: 2 starts the third track after
// the permutation. This does not end a genre shuffle, because startGenreShuffledPlayback sets its
// loader just before calling here; other callers end it themselves.
void PlaybackEngine::shuffleAndReplaceQueue(const QList<Track>& tracks, int startAt)
{
    if (tracks.isEmpty()) {
        m_queueSession.clearSource();
        loadPlayer({}, 0, false);
        return;
    }
    assignShuffleEnabled(true);
    m_settings.setBool(shuffleEnabledKey.toString(), true);
    // Permuting before cutting makes the limit keep a random selection instead of the first tracks
    // of the list.
    QList<Track> batch = randomlyPermuted(tracks);
    if (batch.size() > shufflePlayQueueLimit)
        batch.resize(shufflePlayQueueLimit);
    m_queueSession.setSource(batch, true);
    loadPlayer(batch, startIndexInRange(startAt, batch.size()), true);
}

// Queues a request instead of loading at once, so that a call made from within a running load
// cannot interleave with it. An empty list still ends a genre shuffle but leaves the current queue
// playing.
void PlaybackEngine::playAlbumTracks(const QList<Track>& tracks, int startAt, bool preserveAuthoredOrder)
{
    endGenreShuffle();
    if (tracks.isEmpty())
        return;
    const bool matches = canJumpWithinExistingAlbumSession(tracks, preserveAuthoredOrder);
    const int index = startIndexInRange(startAt, tracks.size());

    InteractionFields fields{
        {QStringLiteral("trackCount"), QString::number(tracks.size())},
        {QStringLiteral("startAt"), QString::number(index)},
        {QStringLiteral("trackId"), QString::number(tracks.at(index).id)},
        {QStringLiteral("path"), matches ? QStringLiteral("jump") : QStringLiteral("replace")},
        {QStringLiteral("eqRouting"), booleanText(parametricEQRoutingActive())},
    };
    if (m_albumPlaybackCoalescer.shouldMarkInteractionQueued())
        fields.insert(QStringLiteral("queued"), QStringLiteral("true"));
    emitInteraction(QStringLiteral("playback.playAlbumTracks"), fields);

    m_albumPlaybackCoalescer.enqueue({tracks, index, preserveAuthoredOrder,
                                      PlaybackAlbumPlaybackPolicy::useJumpPath(matches)});
    drainPendingAlbumPlayback();
}

bool PlaybackEngine::canJumpWithinExistingAlbumSession(const QList<Track>& tracks, bool preserveAuthoredOrder) const
{
    return PlaybackQueueSession::matchesExistingAlbumSession(tracks, queue(), preserveAuthoredOrder,
                                                             m_queueSession.playOrderIsExplicit(),
                                                             m_queueSession.sourceQueue());
}

void PlaybackEngine::drainPendingAlbumPlayback()
{
    // A request made while one is applied (from a callback the load raised) only waits here; this
    // loop applies the latest of them once the current one is done.
    while (auto request = m_albumPlaybackCoalescer.takePendingIfReady()) {
        m_albumPlaybackCoalescer.beginApplying();
        // The guard lives inside the loop body, so applying ends before the next request is looked
        // for, and also if the load leaves by an exception.
        const auto applied = qScopeGuard([this] { m_albumPlaybackCoalescer.endApplying(); });
        applyPlayAlbumTracks(*request);
    }
}

// The index was brought into range and empty lists were turned away by playAlbumTracks, so at() is
// valid here. A jump keeps the queue and its source; otherwise both are replaced.
void PlaybackEngine::applyPlayAlbumTracks(const PlaybackAlbumPlaybackPolicy::Request& request)
{
    if (request.useJumpPath) {
        jumpToQueueIndex(request.startAt, false);
        return;
    }
    m_queueSession.setSource(request.tracks, request.preserveAuthoredOrder);
    const auto order = playbackOrder(request.tracks, request.tracks.at(request.startAt).id, request.startAt);
    loadPlayer(order.tracks, order.startIndex, true);
}

void PlaybackEngine::shuffleAlbumTracks(const QList<Track>& tracks, int startAt)
{
    emitInteraction(QStringLiteral("playback.shuffleAlbumTracks"),
                    {{QStringLiteral("trackCount"), QString::number(tracks.size())},
                     {QStringLiteral("startAt"), QString::number(startAt)}});
    endGenreShuffle();
    shuffleAndReplaceQueue(tracks, startAt);
}

void PlaybackEngine::startGenreShuffledPlayback(const QList<Track>& firstBatch, GenreShuffleLoadMore loadMore)
{
    endGenreShuffle();
    if (firstBatch.isEmpty())
        return;
    m_genreShuffleLoadMore = std::move(loadMore);
    // Ids already handed out are remembered so that the loader can leave them out of its next
    // batch.
    for (const Track& track : firstBatch)
        m_genreShuffleExcludedIds.insert(track.id);
    shuffleAndReplaceQueue(firstBatch, 0);
}

void PlaybackEngine::playTrack(const Track& track)
{
    emitInteraction(QStringLiteral("playback.playTrack"), {{QStringLiteral("trackId"), QString::number(track.id)}});
    endGenreShuffle();
    m_queueSession.setSource({track}, false);
    const auto order = playbackOrder({track}, track.id);
    loadPlayer(order.tracks, order.startIndex, true);
}

// An empty loader is what marks that no genre shuffle is running, so it is cleared together with
// the ids that belong to it.
void PlaybackEngine::endGenreShuffle()
{
    m_genreShuffleLoadMore = nullptr;
    m_genreShuffleExcludedIds.clear();
}

// Returns true once playback has moved into a newly loaded batch. False means nothing was
// advanced: repeat is on, no genre shuffle runs, or the loader has no more tracks, which also ends
// the shuffle.
bool PlaybackEngine::tryExtendGenreShuffleQueue()
{
    if (repeatMode() != RepeatMode::off || !m_genreShuffleLoadMore)
        return false;
    const QList<Track> batch = m_genreShuffleLoadMore(m_genreShuffleExcludedIds);
    if (batch.isEmpty()) {
        endGenreShuffle();
        return false;
    }
    for (const Track& track : batch)
        m_genreShuffleExcludedIds.insert(track.id);
    // The batch has to be in the logical queue before a successor is staged, and the successor
    // staged before the player advances, since the player does not hold the whole queue.
    appendTracksToQueuePreservingItems(batch);

    stageImmediateSuccessorForAdvance();
    m_player.advanceToNextItem();
    refreshCurrentTrackFromItem();
    prepareOffQueueSuccessor();

    if (parametricEQRoutingActive()) {
        silenceQueuePlayer();
        reloadParametricEQRoutingForCurrentTrack(true);
    } else {
        startQueuePlaybackAfterTrackChange();
    }
    return true;
}

// Meant for the queue player as the audible path. While the equaliser routing is active,
// tryExtendGenreShuffleQueue silences that player instead, because the volume set here would make
// it heard beside the equaliser.
void PlaybackEngine::startQueuePlaybackAfterTrackChange()
{
    // A fade-in that runs raises the level itself.
    if (!m_crossfadeIncomingFade)
        m_player.setVolume(effectiveOutputVolume());
    m_player.play();
    assignIsPlaying(true);
    announceRateChange(true);
}

} // namespace kavro
