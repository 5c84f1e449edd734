// Transport commands of PlaybackEngine.
#include "Playback/Engine/PlaybackEngine.h"

#include <cmath>
#include <utility>
#include <QPointer>

#include "Playback/Engine/PlaybackTransportPolicy.h"

namespace kavro {

namespace {

// Carries out the transport commands on whichever path is sounding: the equaliser graph while its
// routing is active, the queue player otherwise. A crossfade, an end it held back, or a queue that
// ran out leaves state behind, and play, pause and seek settle that before they touch the player.
// Next and previous share one time guard. Jumps within the queue first try the items already
// loaded and reload the queue when that fails.
QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// The special states are tested before the ordinary start, and each returns on its own, so at most
// one of them handles a press.
void PlaybackEngine::play()
{
    // Nothing loaded: claiming to play would leave the controls showing playback that never comes.
    if (!m_player.currentItem())
        return;
    // The queue ran out: the ended item has nothing left to play, so play goes on with what was
    // added since, else from the first entry.
    if (m_player.currentItem() == m_queueEndedItem.lock() && currentQueueIndex()) {
        // If entry 4 of five ended the queue, next is 5 and wraps to 0; with a sixth entry added
        // since, 5 is valid and plays.
        const int next = *currentQueueIndex() + 1;
        loadPlayer(queue(), next < queue().size() ? next : 0, true);
        return;
    }
    // A pause held an overlap: the mix goes on where it stopped.
    if (resumeDryCrossfade()) {
        assignIsPlaying(true);
        announceRateChange(true);
        return;
    }
    // The item ended while a crossfade (since cancelled) held its end back: go on from it.
    if (const QueuePlayer::ItemPtr heldEnd = m_crossfadeHeldEndItem.lock(); heldEnd && heldEnd == m_player.currentItem()) {
        // Cleared before moving on, so the held end is used once and a later play() does not skip
        // another entry.
        m_crossfadeHeldEndItem.reset();
        assignIsPlaying(true);
        announceRateChange(true);
        advanceAfterEnd();
        return;
    }
    if (parametricEQRoutingActive()) {
        try {
            m_parametricEQAudioGraph.play(m_parametricEQAudioGraph.currentTimeSeconds(), true);
        } catch (const std::exception&) {
        }
        // On this path the graph makes the sound, so the queue player is silenced after the state
        // is set.
        setParametricEQPlaybackState(true, std::nullopt);
        silenceQueuePlayer();
        return;
    }
    m_player.play();
    assignIsPlaying(true);
    announceRateChange(true);
    refreshParametricEQRouting();
}

void PlaybackEngine::pause()
{
    // Asked to stay paused: nothing waits for an output any more.
    assignPlaybackOutputProblem({});
    // An overlap is held where it stands, both songs paused, and resumes there; the graph holds its own.
    if (isCrossfading() && !parametricEQRoutingActive() && !holdDryCrossfade()) {
        // Reached only if an overlap runs on the queue player and could not be held.
        // holdDryCrossfade() acts as well as answers, so it has to stay last in the condition.
        cancelActiveCrossfade();
        m_crossfadeArmedTrackId.reset();
    }
    if (parametricEQRoutingActive()) {
        m_parametricEQAudioGraph.pause();
        setParametricEQPlaybackState(false, std::nullopt);
        silenceQueuePlayer();
        return;
    }
    m_player.pause();
    letGoOfHandedOverSong(false);
    assignIsPlaying(false);
    announceRateChange(false);
}

void PlaybackEngine::togglePlayPause()
{
    // Logged before the switch, so the event carries the state the press found.
    emitInteraction(QStringLiteral("playback.togglePlayPause"), {{QStringLiteral("isPlaying"), flagText(isPlaying())}});
    if (parametricEQRoutingActive()) {
        parametricEQTogglePlayPause();
        return;
    }
    // By what was asked, not by whether frames flow: those lag the request and never come
    // without an output, so a second press would repeat the first instead of undoing it.
    if (isPlaying())
        pause();
    else
        play();
}

// Settles an overlap and a held-back end first, then moves the active path. On the queue player
// the target is limited to the known length: 250 in a 200-second song becomes 200, and -5 becomes
// 0.
void PlaybackEngine::seek(double seconds)
{
    // Once moved, the item has something left to play; if it stayed marked as ended, the next
    // play() would load another entry instead.
    m_queueEndedItem.reset();
    // A hand-over completes the seek by itself. A cancel drops the overlap and goes on as an
    // ordinary seek, as does any other answer, but with the overlap left in place.
    const OverlapTimeline::Seek::Kind overlap = carryOverlapThroughSeek(seconds);
    if (overlap == OverlapTimeline::Seek::Kind::handOver)
        return;
    if (overlap == OverlapTimeline::Seek::Kind::cancel) {
        cancelActiveCrossfade();
        m_crossfadeArmedTrackId.reset();
    }
    // An end a crossfade held back is undone by moving away from it: play on from the target.
    if (m_crossfadeHeldEndItem.lock()) {
        // Left set, it would make the next play() advance to the following entry instead of
        // playing from the target.
        m_crossfadeHeldEndItem.reset();
        if (isPlaying())
            m_player.play();
    }
    if (parametricEQRoutingActive()) {
        parametricEQSeek(seconds);
        return;
    }
    double target = seconds >= 0 ? seconds : 0.0; // NaN gives 0 too
    const double duration = scrubDurationSeconds();
    // A duration of 0 means the length is unknown, and then the target is not capped.
    if (duration > 0 && duration < target)
        target = duration;
    // A count and not a flag, because a second seek can start before the first has landed. It goes
    // up before the player is asked, so the callback can never lower it first.
    ++m_seekInFlightCount;
    // Shows the target at once; the landing replaces it with the time the player really reached.
    assignCurrentTimeSeconds(target);
    // Takes the line and clears it in one step, so it shapes this seek only and the next one is
    // plain.
    const std::optional<std::pair<float, double>> movedLine = std::exchange(m_crossfadeMovedOutgoingLine, std::nullopt);
    const auto landed = [engine = QPointer(this)](bool finished) {
        if (!engine)
            return;
        const double time = engine->m_player.currentTimeSeconds();
        // An unfinished seek or an unusable time leaves the shown values alone, but the count
        // below still goes down, since it was raised for this seek.
        if (finished && std::isfinite(time)) {
            engine->assignCurrentTimeSeconds(time);
            const QueuePlayer::ItemPtr item = engine->m_player.currentItem();
            const double itemDuration = item ? item->durationSeconds() : 0.0;
            if (itemDuration > 0 && std::isfinite(itemDuration))
                engine->assignDurationSeconds(itemDuration);
            // Calls a copy, so a handler that replaces onTimeUpdate does not destroy the function
            // while it runs.
            if (const auto callback = engine->onTimeUpdate)
                callback(time, engine->durationSeconds());
        }
        --engine->m_seekInFlightCount;
    };
    if (movedLine)
        m_player.seekAlongLine(target, movedLine->first, 0, movedLine->second, &m_crossfadeOverlapPlayer, landed);
    else
        m_player.seek(target, landed);
}

// Next and previous share m_transportGuardUntil, so one can hold back the other. The new guard
// time is stored even for a refused command, which is logged under the command's name with
// ".suppressed" added.
bool PlaybackEngine::passTransportGuard(const QString& eventName)
{
    const auto guarded = PlaybackTransportPolicy::evaluateTransportCommand(
        m_transportGuardUntil, m_scheduler.clock().now(), PlaybackTransportPolicy::singleFlightWindow);
    m_transportGuardUntil = guarded.nextGuardUntil;
    if (guarded.decision.accepted)
        return true;
    InteractionFields fields;
    if (guarded.decision.guardMsRemaining)
        fields.insert(QStringLiteral("guardMsRemaining"), QString::number(*guarded.decision.guardMsRemaining));
    emitInteraction(eventName + QStringLiteral(".suppressed"), fields);
    return false;
}

void PlaybackEngine::advanceToNext()
{
    if (!passTransportGuard(QStringLiteral("playback.advanceToNext")))
        return;
    emitInteraction(QStringLiteral("playback.advanceToNext"),
                    {{QStringLiteral("queueCount"), QString::number(queue().size())},
                     {QStringLiteral("eqRouting"), flagText(parametricEQRoutingActive())}});
    cancelActiveCrossfade();
    // The end-of-queue step runs only when no queued successor could take over.
    if (!advanceToQueuedSuccessor(true))
        advancePastEndOfQueue();
}

void PlaybackEngine::skipToPrevious()
{
    if (!passTransportGuard(QStringLiteral("playback.skipToPrevious")))
        return;
    emitInteraction(QStringLiteral("playback.skipToPrevious"),
                    {{QStringLiteral("queueCount"), QString::number(queue().size())},
                     {QStringLiteral("eqRouting"), flagText(parametricEQRoutingActive())}});
    cancelActiveCrossfade();
    m_crossfadeArmedTrackId.reset();
    using Kind = PlaybackTransportPolicy::PreviousAction::Kind;
    // Wrapping is offered for repeat-all only; repeat-one counts as not wrapping here.
    const auto action = PlaybackTransportPolicy::previousAction(currentTimeSeconds(), currentQueueIndex(),
                                                                int(queue().size()), repeatMode() == RepeatMode::all,
                                                                PlaybackTransportPolicy::previousRestartThreshold);
    switch (action.kind) {
    case Kind::restartCurrent:
        seek(0);
        break;
    case Kind::jumpToIndex:
        reloadQueueAt(action.index);
        break;
    case Kind::wrapToLast:
        // An empty queue makes this -1, which reloadQueueAt() never uses because it tests for an
        // empty queue first.
        reloadQueueAt(int(queue().size()) - 1);
        break;
    case Kind::noop:
        break;
    }
}

// An index outside the queue falls back to the first entry. A non-empty queue always starts
// playing; an empty one unloads the player.
void PlaybackEngine::reloadQueueAt(int index)
{
    if (queue().isEmpty()) {
        loadPlayer({}, 0, false);
        return;
    }
    loadPlayer(queue(), index >= 0 && index < queue().size() ? index : 0, true);
}

void PlaybackEngine::jumpToQueueIndex(int index, bool logInteraction)
{
    if (index < 0 || index >= queue().size())
        return;
    // Tried before the event is logged so the event can name the path taken; the reload, if
    // needed, follows.
    const FastQueueJumpResult result = tryFastJumpWithinQueue(index, true);
    if (logInteraction)
        emitInteraction(QStringLiteral("playback.jumpToQueueIndex"),
                        {{QStringLiteral("index"), QString::number(index)},
                         {QStringLiteral("queueCount"), QString::number(queue().size())},
                         {QStringLiteral("path"), result == FastQueueJumpResult::restarted ? QStringLiteral("restart")
                                                  : result == FastQueueJumpResult::advanced ? QStringLiteral("advance")
                                                                                            : QStringLiteral("reload")}});
    if (result == FastQueueJumpResult::notHandled)
        reloadQueueAt(index);
}

// Answers notHandled when the jump needs a full reload, which is left to the caller. An overlap
// may already have been cancelled by then.
PlaybackEngine::FastQueueJumpResult PlaybackEngine::tryFastJumpWithinQueue(int index, bool autoplay)
{
    const std::optional<int> current = currentQueueIndex();
    if (index < 0 || index >= queue().size() || parametricEQRoutingActive() || !current)
        return FastQueueJumpResult::notHandled;
    // A jump never hands over to the song an overlap was fading in.
    if (isCrossfading()) {
        cancelActiveCrossfade();
        m_crossfadeArmedTrackId.reset();
    }
    if (index == *current) {
        // The seek comes before play() because it clears the ended mark; otherwise play() on a
        // finished queue would go to another entry instead of restarting this one.
        seek(0);
        if (autoplay)
            play();
        if (currentTrack())
            announceTrackChange();
        return FastQueueJumpResult::restarted;
    }
    // Forward over items already loaded behind the current one (the armed successor).
    const int loaded = int(m_player.items().size());
    // The loaded items start with the current one: current 3 with two items loaded reaches 3 + 2 -
    // 1 = 4, so a jump to 4 advances and one to 5 reloads. Backward jumps never qualify.
    if (!(*current < index && loaded >= 1 && *current + loaded - 1 >= index))
        return FastQueueJumpResult::notHandled;
    // One advance for each entry passed, which brings the player's current item in line with the
    // index assigned next.
    for (int step = *current; step < index; ++step)
        m_player.advanceToNextItem();
    assignCurrentQueueIndex(index);
    assignCurrentTrack(queue().at(index));
    refreshCurrentTrackFromItem();
    assignCurrentTimeSeconds(0);
    // The calls above may have changed the current entry; if it is no longer the one asked for,
    // the caller reloads.
    if (!currentTrack() || currentQueueIndex() != index)
        return FastQueueJumpResult::notHandled;
    const double duration = currentTrack()->durationSeconds;
    // A duration that is not finite, or is negative, becomes 0, which stands for unknown.
    assignDurationSeconds(std::isfinite(duration) ? std::max(duration, 0.0) : 0.0);
    announceTrackChange();
    prepareOffQueueSuccessor();
    if (autoplay)
        startQueuePlaybackAfterTrackChange();
    return FastQueueJumpResult::advanced;
}

// Brings the engine's playing flag and the active path back into agreement. On the equaliser path
// the flag follows the graph.
void PlaybackEngine::reconcileTransportStateWithPlayer()
{
    if (parametricEQRoutingActive()) {
        const bool playing = m_parametricEQAudioGraph.isPlaying();
        if (playing != isPlaying()) {
            assignIsPlaying(playing);
            announceRateChange(playing);
        }
        return;
    }
    const float rate = m_player.rate();
    const bool running = rate > 0; // a rate that is not a number is not running
    // The two mismatches are settled differently: a player that stopped corrects the flag, while a
    // player running although the engine is paused is paused itself. Either way the result is not
    // playing.
    if (isPlaying() && !running) {
        assignIsPlaying(false);
        announceRateChange(false);
    } else if (!isPlaying() && running) {
        m_player.pause();
    }
}

// Tries the sources in order and returns the first usable length, or 0 when none is known. On the
// equaliser path the queue player's item is not consulted.
double PlaybackEngine::scrubDurationSeconds() const
{
    const auto valid = [](double seconds) { return std::isfinite(seconds) && seconds > 0; };
    if (parametricEQRoutingActive()) {
        if (valid(m_parametricEQAudioGraph.durationSeconds()))
            return m_parametricEQAudioGraph.durationSeconds();
        if (currentTrack() && valid(currentTrack()->durationSeconds))
            return currentTrack()->durationSeconds;
        return 0;
    }
    const QueuePlayer::ItemPtr item = m_player.currentItem();
    const double itemDuration = item ? item->durationSeconds() : 0.0;
    // Takes the shorter of the item's and the engine's length: 200.4 and 200 give 200. If the
    // engine has none, the item's stands alone.
    if (valid(itemDuration))
        return std::min(itemDuration, durationSeconds() > 0 ? durationSeconds() : itemDuration);
    if (std::isfinite(durationSeconds()) && durationSeconds() > 0)
        return durationSeconds();
    // The length from the track's own data is the last resort, used when neither the item nor the
    // engine has one.
    if (currentTrack() && valid(currentTrack()->durationSeconds))
        return currentTrack()->durationSeconds;
    return 0;
}

} // namespace kavro
