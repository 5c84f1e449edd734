// Crossfade of PlaybackEngine: the overlap near a track's natural end, its hand-over and its
// cancellation, and the fade-in of a track reached by a manual skip.
#include "Playback/Engine/PlaybackEngine.h"

#include <algorithm>
#include <cmath>

#include "Playback/Audio/LinearGain.h"
#include "Playback/Engine/PlaybackCrossfadePreferences.h"

namespace kavro {

namespace {

// A time update opens the window this long before the overlap would have to end the song: updates
// come every 0.5 s, so one falls inside it before the overlap's moment.
constexpr double kWindowLeadSeconds = 0.6;
// Fade-ins this short are none.
constexpr double kShortestFadeInSeconds = 0.05;
// An overlap begins this long before the outgoing song's end less its own length (a quarter of a
// shorter overlap, which a short song needs to be heard at full level at all): room for the
// incoming frames to come late on busy cores, so the outgoing song has fallen silent by its end.
constexpr double kOverlapEndLeadSeconds = 0.25;
// An update this little before that moment begins the overlap at once.
constexpr double kOnTimeToleranceSeconds = 0.02;

int rampSteps(double seconds)
{
    return std::max(1, int(seconds * GainRampPacing::stepsPerSecond));
}

} // namespace

bool PlaybackEngine::isCrossfading() const noexcept
{
    return m_crossfadeSuppressNaturalAdvance || m_crossfadeRamp || m_crossfadeOverlapItem
           || m_parametricEQAudioGraph.isCrossfadeActive();
}

void PlaybackEngine::evaluateNaturalEndCrossfade(double current, double duration)
{
    const std::optional<int> index = currentQueueIndex();
    const bool hasSuccessor = index && *index + 1 < queue().size();
    if (!PlaybackCrossfadeRuntime::shouldOfferCrossfade(m_settings, repeatMode(), hasSuccessor))
        return;
    if (!std::isfinite(duration) || duration <= 0 || !std::isfinite(current))
        return;
    // A paused track reports its position on a seek too; nothing overlaps while nothing plays.
    if (!currentTrack() || !isPlaying())
        return;
    if (m_crossfadeArmedTrackId == currentTrack()->id)
        return;
    // Nothing arms on a path about to be left.
    if (isCrossfading() || m_routingExitAwaitsFall)
        return;
    // After a cancelled overlap the outgoing track first comes back to its level where it plays
    // (a seek back, a switch of path, each a moment before): an overlap begun earlier would take
    // over the level of the one cancelled, and the incoming track, heard loud, would vanish and rise again.
    if (m_overlapLevelReturnPending) {
        if (!(parametricEQRoutingActive() ? m_parametricEQAudioGraph.hasRenderedLevel() : m_player.hasRenderedLevel()))
            return;
        m_overlapLevelReturnPending = false;
    }
    const double remaining = duration - current;
    const int configured = PlaybackCrossfadeRuntime::configuredSeconds(m_settings);
    const double incoming = incomingSongSeconds(*index + 1);
    const double planned = PlaybackCrossfadePreferences::plannedOverlapSeconds(configured, duration, incoming);
    const double overlap = PlaybackCrossfadePreferences::effectiveOverlapSeconds(remaining, configured, duration, incoming);
    if (overlap < PlaybackCrossfadePreferences::minimumOverlapLeadSeconds || remaining > planned + kWindowLeadSeconds)
        return;
    // Updates come every 0.5 s (0.25 s on the equaliser path): an overlap begun at the first one
    // inside the window could end most of a second before the song does, and a short song, already
    // inside it when it takes over, would never be heard at full level. It begins on time instead.
    const double early = remaining - (planned + std::min(kOverlapEndLeadSeconds, planned / 4));
    if (early > kOnTimeToleranceSeconds) {
        const quint64 generation = ++m_crossfadeOnTimeGeneration;
        const qint64 trackId = currentTrack()->id;
        m_scheduler.post([this, generation, trackId] { evaluateNaturalEndCrossfadeOnTime(generation, trackId); }, early,
                         this);
        return;
    }
    m_crossfadeArmedTrackId = currentTrack()->id;
    beginNaturalEndCrossfade(overlap);
}

void PlaybackEngine::evaluateNaturalEndCrossfadeOnTime(quint64 generation, qint64 trackId)
{
    if (generation != m_crossfadeOnTimeGeneration || !currentTrack() || currentTrack()->id != trackId)
        return;
    // Where the song heard stands now: a seek or a pause since the update moved it.
    const bool routed = parametricEQRoutingActive();
    const QueuePlayer::ItemPtr item = routed ? m_parametricEQAudioGraph.currentItem() : m_player.currentItem();
    if (!item)
        return;
    const double duration = routed ? m_parametricEQAudioGraph.durationSeconds() : item->durationSeconds();
    evaluateNaturalEndCrossfade(double(item->position()) / m_mixer.format().sampleRate, duration);
}

double PlaybackEngine::incomingSongSeconds(int index) const
{
    // The decoded file's own length where it is known, else the one the library stored.
    if (m_preparedSuccessor && m_preparedSuccessor->item && m_preparedSuccessor->queueIndex == index
        && m_preparedSuccessor->instanceId == queueInstanceIds().value(index)) {
        const double decoded = m_preparedSuccessor->item->durationSeconds();
        if (std::isfinite(decoded) && decoded > 0)
            return decoded;
    }
    const double stored = index >= 0 && index < queue().size() ? queue().at(index).durationSeconds : NAN;
    return std::isfinite(stored) && stored > 0 ? stored : NAN;
}

void PlaybackEngine::beginNaturalEndCrossfade(double overlapSeconds)
{
    const std::optional<int> index = currentQueueIndex();
    if (!index || *index + 1 >= queue().size())
        return;
    const Track incoming = queue().at(*index + 1);
    m_crossfadeIncomingInstanceId = queueInstanceIds().value(*index + 1);
    m_crossfadeSuppressNaturalAdvance = true;
    // The overlap owns the join: the player stops at the item's end instead of going on by itself.
    syncGaplessArming();
    if (parametricEQRoutingActive())
        beginEQCrossfade(incoming, overlapSeconds);
    else
        beginDryCrossfade(incoming, overlapSeconds);
}

void PlaybackEngine::beginDryCrossfade(const Track& incoming, double overlapSeconds)
{
    // An item of its own: the successor decoded ahead stays ready for a gapless join should the
    // overlap be cancelled.
    const QueuePlayer::ItemPtr item = makePlayerItem(incoming);
    m_crossfadeOverlapItem = item;
    m_crossfadeOverlapSeconds = overlapSeconds;
    m_crossfadeIncomingEnded = false;
    // Both players feed the one output mixer, so the overlap leaves through the chosen device too.
    m_crossfadeOverlapPlayer.removeAllItems();
    const float target = effectiveOutputVolume();
    // The levels move along straight lines in the render, the incoming one up from silence.
    // Both begin with the incoming track's frames (its decoding may take a while on busy cores).
    m_crossfadeOverlapPlayer.rampVolume(0, target, overlapSeconds, {}, &m_crossfadeOverlapPlayer);
    m_crossfadeOverlapPlayer.insert(item);
    m_crossfadeOverlapPlayer.play();
    // From where the outgoing level stands: an overlap cancelled a moment ago may still be gliding
    // back. A level no block has played yet (an unmute a moment ago) is where it stands: the render
    // still holds the one before.
    if (m_player.hasRenderedLevel())
        m_player.rampVolume(std::nullopt, 0, overlapSeconds, {}, &m_crossfadeOverlapPlayer);
    else
        m_player.retargetVolume(m_player.volume(), 0, overlapSeconds, {}, &m_crossfadeOverlapPlayer);

    const int steps = rampSteps(overlapSeconds);
    const double now = m_scheduler.clock().monotonicSeconds();
    m_crossfadeRamp = CrossfadeVolumeRamp{0, steps, overlapSeconds / steps, target, now};
    const quint64 generation = ++m_crossfadeRampGeneration;
    m_scheduler.post([this, generation] { crossfadeRampTick(generation); }, m_crossfadeRamp->nextDelay(now), this);
}

void PlaybackEngine::crossfadeRampTick(quint64 generation)
{
    if (!m_crossfadeRamp || generation != m_crossfadeRampGeneration)
        return;
    if (m_crossfadeOverlapItem && m_crossfadeOverlapItem->status() == PlayerItem::Status::Failed) {
        handleOverlapItemProblem(m_crossfadeOverlapItem);
        return;
    }
    CrossfadeVolumeRamp& ramp = *m_crossfadeRamp;
    ramp.counter = std::min(ramp.counter + 1, ramp.steps);
    const double now = m_scheduler.clock().monotonicSeconds();
    if (ramp.counter >= ramp.steps) {
        // The hand-over waits for the lines to reach their ends in the render (an outgoing item
        // that ended has none to reach), and for the overlap player to have played the incoming
        // item (carried over from the equaliser just now, its lines may have no length left): the
        // queue player takes it from the reader that played it last. Not past a grace: no output
        // may render at all.
        const bool lines = m_crossfadeOverlapPlayer.isRamping()
                           || (m_player.isRamping() && m_crossfadeHeldEndItem.expired())
                           || (m_crossfadeOverlapItem && !m_crossfadeOverlapPlayer.isLastRendererOf(*m_crossfadeOverlapItem));
        if (!lines || now >= ramp.startSeconds + ramp.steps * ramp.intervalSeconds + GainRampPacing::handOverGraceSeconds) {
            m_crossfadeRamp.reset();
            finishDryCrossfadeHandoff();
            return;
        }
    }
    const double delay = ramp.counter >= ramp.steps ? GainRampPacing::handOverPollSeconds : ramp.nextDelay(now);
    m_scheduler.post([this, generation] { crossfadeRampTick(generation); }, delay, this);
}

bool PlaybackEngine::holdDryCrossfade()
{
    if (!m_crossfadeRamp || !m_crossfadeOverlapItem)
        return false;
    // Held already: a second pause leaves it where the first one did.
    if (m_crossfadeRamp->pausedSeconds)
        return true;
    m_crossfadeRamp->pausedSeconds = m_scheduler.clock().monotonicSeconds();
    // No tick while paused: the levels' lines wait in the render while no frames flow.
    ++m_crossfadeRampGeneration;
    m_player.pause();
    m_crossfadeOverlapPlayer.pause();
    return true;
}

bool PlaybackEngine::resumeDryCrossfade()
{
    if (!m_crossfadeRamp || !m_crossfadeRamp->pausedSeconds)
        return false;
    CrossfadeVolumeRamp& ramp = *m_crossfadeRamp;
    const double now = m_scheduler.clock().monotonicSeconds();
    ramp.startSeconds += now - *ramp.pausedSeconds;
    ramp.pausedSeconds.reset();
    // An outgoing song that ended before the pause waits for the hand-over as it did.
    if (m_crossfadeHeldEndItem.expired())
        m_player.play();
    m_crossfadeOverlapPlayer.play();
    const quint64 generation = ++m_crossfadeRampGeneration;
    const double delay = ramp.counter >= ramp.steps ? GainRampPacing::handOverPollSeconds : ramp.nextDelay(now);
    m_scheduler.post([this, generation] { crossfadeRampTick(generation); }, delay, this);
    return true;
}

OverlapTimeline::Seek::Kind PlaybackEngine::carryOverlapThroughSeek(double seconds)
{
    using Kind = OverlapTimeline::Seek::Kind;
    if (parametricEQRoutingActive()) {
        const OverlapTimeline::Seek carried = m_parametricEQAudioGraph.crossfadeSeek(seconds);
        if (carried.kind == Kind::handOver)
            m_parametricEQAudioGraph.hastenCrossfade();
        return carried.kind;
    }
    const QueuePlayer::ItemPtr outgoing = m_player.currentItem();
    if (!m_crossfadeRamp || !m_crossfadeOverlapItem || !outgoing || m_crossfadeIncomingEnded
        || m_crossfadeOverlapPlayer.currentItem() != m_crossfadeOverlapItem)
        return Kind::cancel;
    const double rate = m_mixer.format().sampleRate;
    const OverlapTimeline::Seek carried = OverlapTimeline::seek(
        seconds, double(outgoing->position()) / rate, double(m_crossfadeOverlapItem->position()) / rate,
        m_crossfadeOverlapSeconds, scrubDurationSeconds(), PlaybackCrossfadePreferences::endMarginSeconds);
    CrossfadeVolumeRamp& ramp = *m_crossfadeRamp;
    const double now = m_scheduler.clock().monotonicSeconds();
    const float volume = effectiveOutputVolume();
    if (carried.kind == Kind::handOver) {
        // Both lines run to their ends from where they stand, and the hand-over follows them.
        m_player.rampVolume(std::nullopt, 0, OverlapTimeline::handOverSeconds);
        m_crossfadeOverlapPlayer.rampVolume(std::nullopt, volume, OverlapTimeline::handOverSeconds);
        ramp.counter = ramp.steps - 1;
        ramp.startSeconds = ramp.pausedSeconds.value_or(now) + OverlapTimeline::handOverSeconds
                            - ramp.steps * ramp.intervalSeconds;
    } else if (carried.kind == Kind::move) {
        // The incoming song and both levels go to the target's point of the overlap (the seeks'
        // cross-overs carry each level from where it stood), and the ticks keep to it. The
        // outgoing seek follows in the caller.
        const float behind = float(std::clamp(carried.progress, 0.0, 1.0));
        const double left = (1.0 - carried.progress) * m_crossfadeOverlapSeconds;
        m_crossfadeOverlapPlayer.seekAlongLine(carried.incomingSeconds, volume * behind, volume, left,
                                               &m_crossfadeOverlapPlayer);
        // The outgoing line goes with its seek in the caller, starting under its cross-over.
        m_crossfadeMovedOutgoingLine = std::pair(volume * (1.0f - behind), left);
        ramp.counter = std::min(int(carried.progress * ramp.steps), ramp.steps - 1);
        ramp.startSeconds = ramp.pausedSeconds.value_or(now) - carried.progress * ramp.steps * ramp.intervalSeconds;
    } else {
        return carried.kind;
    }
    ramp.target = volume;
    if (!ramp.pausedSeconds) {
        const quint64 generation = ++m_crossfadeRampGeneration;
        m_scheduler.post([this, generation] { crossfadeRampTick(generation); }, ramp.nextDelay(now), this);
    }
    return carried.kind;
}

void PlaybackEngine::finishDryCrossfadeHandoff()
{
    const std::optional<int> index = currentQueueIndex();
    if (!index || *index + 1 >= queue().size()
        || queueInstanceIds().value(*index + 1) != m_crossfadeIncomingInstanceId) {
        reviewRunningCrossfade();
        return;
    }
    const QueuePlayer::ItemPtr item = std::exchange(m_crossfadeOverlapItem, nullptr);
    const double overlapSeconds = m_crossfadeOverlapSeconds;
    // The incoming item moves over at the frame it reached; one that failed, ended or left the
    // overlap player cannot, and the successor is started afresh at the overlap's length instead.
    const bool movable = item && item->status() != PlayerItem::Status::Failed && !m_crossfadeIncomingEnded
                         && m_crossfadeOverlapPlayer.currentItem() == item;
    // An item the overlap player never played (nothing rendered since it came over) would be taken
    // from its reader before, and the overlap player would play it on beside the queue player.
    if (!movable || !m_crossfadeOverlapPlayer.isLastRendererOf(*item)) {
        m_crossfadeOverlapPlayer.pause();
        m_crossfadeOverlapPlayer.removeAllItems();
    }

    if (currentTrack())
        if (const auto callback = onTrackFinished)
            callback(*currentTrack());

    const int next = *index + 1;
    m_crossfadeHeldEndItem.reset();
    if (movable) {
        // The level comes with the item, so its first frames here play as loud as their last there.
        m_player.adopt(item, effectiveOutputVolume());
    } else {
        m_player.setVolume(effectiveOutputVolume());
        stageImmediateSuccessorForAdvance();
        m_player.advanceToNextItem();
    }
    assignCurrentQueueIndex(next);
    refreshCurrentTrackFromItem();
    prepareOffQueueSuccessor();
    refreshSoundCheckGain(true);
    if (!movable) {
        const QueuePlayer::ItemPtr current = m_player.currentItem();
        double duration = current ? current->durationSeconds() : std::nan("");
        if (!std::isfinite(duration) || duration <= 0)
            duration = currentTrack() ? currentTrack()->durationSeconds : 0;
        double resume = overlapSeconds;
        if (std::isfinite(duration) && duration > 0)
            resume = std::min(resume, duration - PlaybackCrossfadePreferences::endMarginSeconds);
        m_player.seek(std::max(resume, 0.0));
    }
    m_crossfadeSuppressNaturalAdvance = false;
    m_crossfadeArmedTrackId.reset();
    syncGaplessArming();
    startQueuePlaybackAfterTrackChange();
}

bool PlaybackEngine::letGoOfHandedOverSong(bool goesOnElsewhere)
{
    if (m_crossfadeOverlapItem || m_crossfadeOverlapPlayer.items().isEmpty())
        return false;
    if (goesOnElsewhere) {
        if (m_crossfadeOverlapPlayer.currentItem() != m_player.currentItem())
            return false;
        // Another reader goes on from the frame it stops at: nothing falls here beside it.
        m_crossfadeOverlapPlayer.pauseAtOnce();
        m_mixer.setPulled({{&m_crossfadeOverlapPlayer, false}});
        m_crossfadeOverlapPlayer.removeAllItems();
        return true;
    }
    // Paused: it falls silent there, and the queue player raises it from silence on play.
    m_crossfadeOverlapPlayer.pause();
    m_crossfadeOverlapPlayer.removeAllItems();
    m_player.riseFromSilence();
    return true;
}

void PlaybackEngine::beginEQCrossfade(const Track& incoming, double overlapSeconds)
{
    m_crossfadeOverlapSeconds = overlapSeconds;
    // The graph's level is the ramp's target, fixed until the hand-off (the node levels carry the ramp).
    m_parametricEQAudioGraph.setVolume(effectiveOutputVolume());
    try {
        // An item of its own, as on the dry path: a cancelled overlap keeps the gapless successor.
        m_parametricEQAudioGraph.beginCrossfade(incoming.path, overlapSeconds, [this] { finishEQCrossfadeHandoff(); },
                                                makePlayerItem(incoming));
    } catch (const std::exception&) {
    }
    if (m_parametricEQAudioGraph.isCrossfadeActive())
        return;
    // A start that threw or started no ramp: the outgoing track ends as usual and the next time
    // update inside the window tries again.
    m_crossfadeSuppressNaturalAdvance = false;
    m_crossfadeArmedTrackId.reset();
    syncGaplessArming();
}

// The graph already plays the incoming item on its main node; the queue moves on to match.
void PlaybackEngine::finishEQCrossfadeHandoff()
{
    const std::optional<int> index = currentQueueIndex();
    if (currentTrack())
        if (const auto callback = onTrackFinished)
            callback(*currentTrack());
    // The silent queue player lists the item the graph reads, as after any advance on this path.
    const QueuePlayer::ItemPtr item = m_parametricEQAudioGraph.currentItem();
    m_crossfadeHeldEndItem.reset();
    silenceQueuePlayer();
    m_player.setActionAtItemEnd(QueuePlayer::ActionAtItemEnd::Pause);
    m_player.removeAllItems();
    if (item)
        m_player.insert(item);
    m_preparedSuccessor.reset();
    if (index && *index + 1 < queue().size())
        assignCurrentQueueIndex(*index + 1);
    refreshCurrentTrackFromItem();
    prepareOffQueueSuccessor();
    m_crossfadeSuppressNaturalAdvance = false;
    m_crossfadeArmedTrackId.reset();
    refreshSoundCheckGain(true);
    syncGaplessArming();
    const double position = m_parametricEQAudioGraph.currentTimeSeconds();
    const double duration = m_parametricEQAudioGraph.durationSeconds();
    updateNowPlayingTime(position, duration);
    setParametricEQPlaybackState(m_parametricEQAudioGraph.isPlaying(), position);
    if (const auto callback = onTimeUpdate)
        callback(position, duration);
}

void PlaybackEngine::handleEQCrossfadeIncomingFailed()
{
    // As on the dry path: only the overlap is lost; the arming stays so the file is not tried on
    // every update, and the entry is judged when it plays for real. The graph reports an end it held.
    m_crossfadeSuppressNaturalAdvance = false;
    m_parametricEQAudioGraph.setVolume(effectiveOutputVolume());
    syncGaplessArming();
}

void PlaybackEngine::cancelActiveCrossfade()
{
    if (isCrossfading())
        m_overlapLevelReturnPending = true;
    m_crossfadeRamp.reset();
    ++m_crossfadeRampGeneration;
    m_crossfadeIncomingFade.reset();
    ++m_crossfadeIncomingFadeGeneration;
    if (m_crossfadeOverlapItem || !m_crossfadeOverlapPlayer.items().isEmpty()) {
        m_crossfadeOverlapPlayer.pause();
        m_crossfadeOverlapPlayer.removeAllItems();
        // The song it played falls there; whatever the queue player starts next (a seek or a
        // restart of a song that has ended, a skip) rises beside it, where nothing sounded on
        // the queue player to cross over from.
        if (!parametricEQRoutingActive())
            m_player.riseAfterCut();
    }
    m_crossfadeOverlapItem.reset();
    const bool wasSuppressing = std::exchange(m_crossfadeSuppressNaturalAdvance, false);
    if (parametricEQRoutingActive()) {
        m_parametricEQAudioGraph.cancelCrossfade();
        m_player.setVolume(0);
        if (!m_crossfadeIncomingFade)
            m_parametricEQAudioGraph.setVolume(effectiveOutputVolume());
    } else {
        m_player.setVolume(effectiveOutputVolume());
    }
    // The join is gapless again.
    if (wasSuppressing)
        syncGaplessArming();
}

void PlaybackEngine::reviewRunningCrossfade()
{
    if (!m_crossfadeRamp && !m_parametricEQAudioGraph.isCrossfadeActive())
        return;
    const std::optional<int> index = currentQueueIndex();
    const bool incomingStillNext = index && *index + 1 < queue().size()
                                   && queueInstanceIds().value(*index + 1) == m_crossfadeIncomingInstanceId;
    if (incomingStillNext && repeatMode() != RepeatMode::one && PlaybackCrossfadeRuntime::isEnabled(m_settings))
        return;
    cancelActiveCrossfade();
    m_crossfadeArmedTrackId.reset();
    // The outgoing item may have ended while the overlap held its end back: take that end now.
    const QueuePlayer::ItemPtr heldEnd = m_crossfadeHeldEndItem.lock();
    m_crossfadeHeldEndItem.reset();
    if (heldEnd && heldEnd == m_player.currentItem() && isPlaying())
        advanceAfterEnd();
}

void PlaybackEngine::handleOverlapItemProblem(const QueuePlayer::ItemPtr& item)
{
    if (!item || item != m_crossfadeOverlapItem)
        return;
    if (item->status() != PlayerItem::Status::Failed) {
        // The incoming track is shorter than the overlap: it hands over now.
        m_crossfadeIncomingEnded = true;
        m_crossfadeRamp.reset();
        ++m_crossfadeRampGeneration;
        finishDryCrossfadeHandoff();
        return;
    }
    // Only the overlap is lost: the outgoing track plays on and ends as usual, and the entry that
    // failed is judged (and skipped with a message) when it plays for real. The arming stays, so
    // the failing file is not tried again on every update.
    const std::optional<qint64> armed = m_crossfadeArmedTrackId;
    cancelActiveCrossfade();
    m_crossfadeArmedTrackId = armed;
    const QueuePlayer::ItemPtr heldEnd = m_crossfadeHeldEndItem.lock();
    m_crossfadeHeldEndItem.reset();
    if (heldEnd && heldEnd == m_player.currentItem() && isPlaying())
        advanceAfterEnd();
}

void PlaybackEngine::applyIncomingFadeInIfEnabled()
{
    if (!PlaybackCrossfadeRuntime::isEnabled(m_settings))
        return;
    const double fade = PlaybackCrossfadeRuntime::nextFadeInSeconds(m_settings);
    if (fade <= kShortestFadeInSeconds)
        return;
    // The next item starts at silence and rises along a straight line in the render; the ticks
    // only mark the fade's end.
    const float target = effectiveOutputVolume();
    if (parametricEQRoutingActive()) {
        m_parametricEQAudioGraph.setVolume(target);
        m_parametricEQAudioGraph.fadeInNextItem(fade);
    } else {
        m_player.rampVolume(0, target, fade, m_player.currentItem());
        m_crossfadeIncomingFadeAfter = m_player.currentItem();
    }
    const int steps = rampSteps(fade);
    const double now = m_scheduler.clock().monotonicSeconds();
    m_crossfadeIncomingFade = CrossfadeVolumeRamp{0, steps, fade / steps, target, now};
    const quint64 generation = ++m_crossfadeIncomingFadeGeneration;
    m_scheduler.post([this, generation] { incomingFadeTick(generation); }, m_crossfadeIncomingFade->nextDelay(now),
                     this);
}

void PlaybackEngine::incomingFadeTick(quint64 generation)
{
    if (!m_crossfadeIncomingFade || generation != m_crossfadeIncomingFadeGeneration)
        return;
    CrossfadeVolumeRamp& fade = *m_crossfadeIncomingFade;
    ++fade.counter;
    const bool done = fade.counter >= fade.steps;
    // The end lands on the level that holds now: a volume change during the fade is kept.
    const float level = effectiveOutputVolume();
    const float target = fade.target;
    if (done)
        m_crossfadeIncomingFade.reset();
    if (done && level != target) {
        if (parametricEQRoutingActive())
            m_parametricEQAudioGraph.setVolume(level);
        else
            m_player.setVolume(level);
    }
    if (!done)
        m_scheduler.post([this, generation] { incomingFadeTick(generation); },
                         fade.nextDelay(m_scheduler.clock().monotonicSeconds()), this);
}

void PlaybackEngine::retargetDryCrossfade(float level)
{
    CrossfadeVolumeRamp& ramp = *m_crossfadeRamp;
    const double progress = ramp.progress(m_scheduler.clock().monotonicSeconds());
    const double left = (1.0 - progress) * ramp.steps * ramp.intervalSeconds;
    const float along = float(progress);
    // Both lines start in the same pass, as the overlap's first ones did.
    m_player.retargetVolume(level * (1.0f - along), 0, left, {}, &m_crossfadeOverlapPlayer);
    m_crossfadeOverlapPlayer.retargetVolume(level * along, level, left, {}, &m_crossfadeOverlapPlayer);
    ramp.target = level;
}

void PlaybackEngine::retargetIncomingFade(float level)
{
    CrossfadeVolumeRamp& fade = *m_crossfadeIncomingFade;
    const double progress = fade.progress(m_scheduler.clock().monotonicSeconds());
    // Still after the track skipped: its last frames play on until the next one's flow, as before.
    m_player.retargetVolume(level * float(progress), level, (1.0 - progress) * fade.steps * fade.intervalSeconds,
                            m_crossfadeIncomingFadeAfter.lock());
    fade.target = level;
}

} // namespace kavro
