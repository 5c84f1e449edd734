// Routing between the queue player and the equaliser graph in PlaybackEngine. The graph plays the
// queue player's own item, so a switch hands one decoded stream from one reader to the other: both
// sides change in one render block and stand at the same frame, nothing repeated or skipped.
#include "Playback/Engine/PlaybackEngine.h"

#include <cmath>
#include <QPointer>

#include "LibraryCore/Support/KavroPerf.h"
#include "Playback/Audio/LinearGain.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"

namespace kavro {

bool PlaybackEngine::shouldRouteNowPlayingThroughParametricEQ() const
{
    return ParametricEQPreferences::isFeatureAvailable(m_settings) && m_parametricEQState.isEnabled();
}

void PlaybackEngine::refreshParametricEQRouting()
{
    if (!beginParametricEQRoutingMutation()) {
        m_pendingParametricEQRefresh = true;
        return;
    }
    if (!shouldRouteNowPlayingThroughParametricEQ() || !currentTrack())
        m_routingEnterDeadline.reset();
    if (shouldRouteNowPlayingThroughParametricEQ() && currentTrack()) {
        m_routingExitAwaitsFall = false;
        m_routingExitDryDeadline.reset();
        const double now = m_scheduler.clock().monotonicSeconds();
        if (parametricEQRoutingActive()) {
            applyParametricEQToAudioGraph();
        } else if (isPlaying()
                   && (m_player.isSeeking() || m_player.isCarryingOver() || isDryOverlapSeeking()
                       || m_player.hasUntakenEvents())
                   && now < m_routingEnterDeadline.value_or(now + GainRampPacing::handOverGraceSeconds)) {
            // A seek's frames are on their way: the graph takes the item over once they flow, so
            // what the queue player carries over the seek crosses into them as it would have. Nor
            // does it take over before the window learnt what the sound card did (a gapless join):
            // the item listed current may have ended, and the graph would play nothing.
            if (!m_routingEnterDeadline)
                m_routingEnterDeadline = now + GainRampPacing::handOverGraceSeconds;
            m_scheduler.post([this] { refreshParametricEQRouting(); }, GainRampPacing::handOverPollSeconds, this);
        } else {
            m_routingEnterDeadline.reset();
            enterParametricEQRouting();
        }
    } else if (parametricEQRoutingActive() && canCarryGraphOverlapToDry()) {
        // The overlap goes on: the bands fade out where it plays, then the dry path takes both songs over.
        if (graphOverlapExitAwaitsDry()) {
            m_routingExitAwaitsFall = true;
            m_scheduler.post([this] { refreshParametricEQRouting(); }, GainRampPacing::handOverPollSeconds, this);
        } else {
            m_routingExitAwaitsFall = false;
            exitParametricEQRouting(true);
        }
    } else if (parametricEQRoutingActive() && m_parametricEQAudioGraph.isCrossfadeActive()) {
        // An overlap the dry path cannot go on with ends first, falling where it plays; the switch
        // comes once it has.
        cancelActiveCrossfade();
        m_crossfadeArmedTrackId.reset();
        fadeParametricEQToDry();
        m_routingExitAwaitsFall = true;
        m_scheduler.post([this] { refreshParametricEQRouting(); }, GainRampPacing::handOverPollSeconds, this);
    } else if (parametricEQRoutingActive() && parametricEQExitAwaitsDry()) {
        m_routingExitAwaitsFall = true;
        m_scheduler.post([this] { refreshParametricEQRouting(); }, GainRampPacing::handOverPollSeconds, this);
    } else if (parametricEQRoutingActive()) {
        m_routingExitAwaitsFall = false;
        m_routingExitDryDeadline.reset();
        exitParametricEQRouting(true);
    } else {
        // The idle graph always holds the current bands.
        applyParametricEQToAudioGraph();
    }
    finishParametricEQRoutingMutation();
}

// The queue player plays the item dry: where the graph hands it over, the bands fade out first,
// once per switch off.
void PlaybackEngine::fadeParametricEQToDry()
{
    if (m_routingExitDryDeadline)
        return;
    m_routingExitDryDeadline = m_scheduler.clock().monotonicSeconds() + GainRampPacing::handOverGraceSeconds;
    m_parametricEQAudioGraph.apply(m_parametricEQState.bands(), false);
}

// The switch off waits while the graph is heard shaping the item it hands over, while a seek
// there has not brought its frames yet (the queue player would go on from a frame nobody heard,
// after a hole of silence), and while an overlap cancelled there still falls (the graph, no longer
// pulled, would cut it off however late the next render comes), but not past a grace: the output
// may render nothing. Otherwise another item or nothing heard hands over at once.
bool PlaybackEngine::parametricEQExitAwaitsDry()
{
    if (!currentTrack() || !m_parametricEQAudioGraph.isHeard())
        return false;
    // As on the way in: the file listed current may have ended at a join the window has not taken in.
    if (m_parametricEQAudioGraph.hasUntakenEvents()) {
        fadeParametricEQToDry();
        return m_scheduler.clock().monotonicSeconds() < *m_routingExitDryDeadline;
    }
    const bool overlapFalls = m_parametricEQAudioGraph.isIncomingHeard();
    if (!overlapFalls && !graphSharesQueuePlayerItem())
        return false;
    fadeParametricEQToDry();
    return (overlapFalls || !m_parametricEQAudioGraph.isDry() || m_parametricEQAudioGraph.isSeeking())
           && m_scheduler.clock().monotonicSeconds() < *m_routingExitDryDeadline;
}

bool PlaybackEngine::canCarryGraphOverlapToDry() const
{
    return currentTrack() && graphSharesQueuePlayerItem() && m_crossfadeSuppressNaturalAdvance
           && m_parametricEQAudioGraph.carriedCrossfade().has_value();
}

bool PlaybackEngine::graphOverlapExitAwaitsDry()
{
    if (!m_parametricEQAudioGraph.isHeard())
        return false;
    fadeParametricEQToDry();
    return (!m_parametricEQAudioGraph.isDry() || m_parametricEQAudioGraph.isCrossfadeSeeking())
           && m_scheduler.clock().monotonicSeconds() < *m_routingExitDryDeadline;
}

void PlaybackEngine::syncParametricEQToGraph()
{
    if (m_parametricEQRoutingMutationInProgress) {
        m_pendingParametricEQBandApply = true;
        m_pendingParametricEQRefresh = true;
        return;
    }
    applyParametricEQToAudioGraph();
    refreshParametricEQRouting();
}

void PlaybackEngine::applyParametricEQToAudioGraph()
{
    m_parametricEQAudioGraph.apply(m_parametricEQState.bands(), m_parametricEQState.isEnabled());
}

void PlaybackEngine::pushLiveParametricEQ()
{
    if (!parametricEQRoutingActive())
        return;
    if (m_parametricEQRoutingMutationInProgress) {
        m_pendingParametricEQBandApply = true;
        return;
    }
    applyParametricEQToAudioGraph();
}

bool PlaybackEngine::beginParametricEQRoutingMutation()
{
    if (m_parametricEQRoutingMutationInProgress)
        return false;
    m_parametricEQRoutingMutationInProgress = true;
    if (const auto callback = onParametricEQRoutingMutationPhaseForDiagnostics)
        callback(ParametricEQRoutingMutationPhase::willBegin);
    return true;
}

void PlaybackEngine::finishParametricEQRoutingMutation()
{
    if (const auto callback = onParametricEQRoutingMutationPhaseForDiagnostics)
        callback(ParametricEQRoutingMutationPhase::didEnd);
    m_parametricEQRoutingMutationInProgress = false;
    drainPendingParametricEQRoutingWork();
}

// Runs the recorded work in order until none is left, so the equaliser heard is the one shown:
// a seek or a band push recorded beside a refresh is not left waiting for some later switch.
void PlaybackEngine::drainPendingParametricEQRoutingWork()
{
    while (!m_parametricEQRoutingMutationInProgress) {
        if (m_pendingParametricEQRefresh) {
            m_pendingParametricEQRefresh = false;
            refreshParametricEQRouting();
        } else if (m_pendingParametricEQConfigurationReload) {
            m_pendingParametricEQConfigurationReload = false;
            reloadParametricEQRoutingForCurrentTrack(isPlaying());
        } else if (const std::optional<bool> autoplay = std::exchange(m_pendingParametricEQReloadAutoplay, std::nullopt)) {
            reloadParametricEQRoutingForCurrentTrack(*autoplay);
        } else if (const std::optional<double> seconds = std::exchange(m_pendingParametricEQSeekSeconds, std::nullopt)) {
            parametricEQSeek(*seconds);
        } else if (m_pendingParametricEQBandApply) {
            m_pendingParametricEQBandApply = false;
            pushLiveParametricEQ();
        } else {
            return;
        }
    }
}

void PlaybackEngine::clearPendingParametricEQRoutingWork()
{
    m_pendingParametricEQRefresh = false;
    m_pendingParametricEQReloadAutoplay.reset();
    m_pendingParametricEQConfigurationReload = false;
    m_pendingParametricEQSeekSeconds.reset();
    m_pendingParametricEQBandApply = false;
}

void PlaybackEngine::silenceQueuePlayer()
{
    // The graph plays on from the frame the queue player stands at.
    m_player.pauseAtOnce();
    m_player.setVolume(0);
}

bool PlaybackEngine::graphSharesQueuePlayerItem() const
{
    const QueuePlayer::ItemPtr item = m_player.currentItem();
    return item && item == m_parametricEQAudioGraph.currentItem();
}

double PlaybackEngine::queuePlayerItemSeconds() const
{
    const QueuePlayer::ItemPtr item = m_player.currentItem();
    return item ? double(item->position()) / m_mixer.format().sampleRate : currentTimeSeconds();
}

void PlaybackEngine::pullGraphInsteadOfQueuePlayer(bool graph)
{
    // Off the graph the overlap player is pulled again (an overlap carried into the graph left it parked).
    if (graph)
        m_mixer.setPulled({{&m_player, false}, {&m_parametricEQAudioGraph, true}});
    else
        m_mixer.setPulled({{&m_player, true}, {&m_crossfadeOverlapPlayer, true}, {&m_parametricEQAudioGraph, false}});
}

bool PlaybackEngine::canCarryDryOverlapIntoGraph() const
{
    const QueuePlayer::ItemPtr outgoing = m_player.currentItem();
    return m_crossfadeRamp && m_crossfadeOverlapItem && outgoing && !m_crossfadeIncomingEnded
           && m_crossfadeOverlapPlayer.currentItem() == m_crossfadeOverlapItem
           && m_crossfadeOverlapItem->status() != PlayerItem::Status::Failed && currentTrack()
           && outgoing->path() == currentTrack()->path;
}

bool PlaybackEngine::isDryOverlapSeeking() const
{
    return canCarryDryOverlapIntoGraph() && (m_crossfadeOverlapPlayer.isSeeking() || m_crossfadeOverlapPlayer.isCarryingOver());
}

void PlaybackEngine::enterParametricEQRouting()
{
    // A dry overlap goes on in the graph as it stands: the same two songs at their levels, along
    // lines to the same hand-over. Anything else of an overlap ends here.
    const bool carry = canCarryDryOverlapIntoGraph();
    if (!carry) {
        letGoOfHandedOverSong(true);
        cancelActiveCrossfade();
        m_crossfadeArmedTrackId.reset();
    }
    if (!currentTrack())
        return;
    const bool wasPlaying = isPlaying();
    // The queue player goes on playing until the switch, which takes its item where it then stands,
    // and into the next song if the card reaches the join meanwhile; the graph is armed with the same.
    m_queuePlayerArmingHeld = true;
    assignParametricEQRoutingActive(true);
    m_parametricEQAudioGraph.setVolume(effectiveOutputVolume());
    // A failed switch leaves the dry path as an ordinary one, without the overlap.
    const auto fallBack = [&] {
        m_queuePlayerArmingHeld = false;
        restoreQueuePlaybackAfterFailedEQRouting(wasPlaying);
        if (carry) {
            cancelActiveCrossfade();
            m_crossfadeArmedTrackId.reset();
        }
    };
    try {
        m_parametricEQAudioGraph.load(currentTrack()->path, false, m_player.currentItem());
    } catch (const std::exception&) {
        fallBack();
        return;
    }
    applyParametricEQToAudioGraph();
    wireParametricEQTimeForwarding();
    // The graph goes on at the level the queue player had (an overlap cancelled a moment ago may
    // have it part way back up), then moves to its own; set before it plays, so no render sees it
    // play without. Where the queue player was not heard there is no level to go on from. An
    // overlap carried over sets the levels of both its songs itself.
    const bool shared = graphSharesQueuePlayerItem();
    const bool carried = carry && shared;
    if (shared && wasPlaying && !carried)
        m_parametricEQAudioGraph.startFromLevel(m_player.isHeard() ? m_player.currentItem()->lastRenderGain.load()
                                                                   : effectiveOutputVolume());
    try {
        if (shared)
            m_parametricEQAudioGraph.takeOver(wasPlaying);
        else
            m_parametricEQAudioGraph.play(std::max(currentTimeSeconds(), 0.0), wasPlaying);
    } catch (const std::exception&) {
        fallBack();
        return;
    }
    if (carried) {
        carryDryOverlapIntoGraph();
    } else {
        if (carry) {
            cancelActiveCrossfade();
            m_crossfadeArmedTrackId.reset();
        }
        pullGraphInsteadOfQueuePlayer(true);
    }
    silenceQueuePlayer();
    m_queuePlayerArmingHeld = false;
    if (m_player.hasUntakenEvents() && m_player.actionAtItemEnd() == QueuePlayer::ActionAtItemEnd::Advance
        && m_player.items().size() >= 2) {
        // The card went on into the next song before the graph took over: that join is the dry
        // path's, and the graph follows into the song at the frame it reached.
        m_takingQueuePlayerEndsDry = true;
        m_player.takeEvents();
        m_takingQueuePlayerEndsDry = false;
    }
    syncGaplessArming();
    const double position = m_parametricEQAudioGraph.currentTimeSeconds();
    updateNowPlayingTime(position, m_parametricEQAudioGraph.durationSeconds());
    setParametricEQPlaybackState(wasPlaying, position);
}

// The graph's second node takes the overlap player's item on at the frame it reached, in the
// same render block as its main node takes the queue player's: the overlap player stops at once
// and lets go of it, and its ramp's ticks give way to the graph's.
void PlaybackEngine::carryDryOverlapIntoGraph()
{
    const QueuePlayer::ItemPtr incoming = std::exchange(m_crossfadeOverlapItem, nullptr);
    const CrossfadeVolumeRamp ramp = *m_crossfadeRamp;
    m_crossfadeRamp.reset();
    ++m_crossfadeRampGeneration;
    ParametricEQAudioGraph::CarriedOverlap carried;
    carried.incoming = incoming;
    carried.overlapSeconds = m_crossfadeOverlapSeconds;
    carried.outgoingEnded = !m_crossfadeHeldEndItem.expired();
    m_crossfadeHeldEndItem.reset();
    // Where each song stands along its line: its level, once a frame of it played.
    const float outgoing = m_player.currentItem()->lastRenderGain.load();
    const float level = incoming->position() > 0 ? incoming->lastRenderGain.load() : 0.0f;
    carried.progress = ramp.target > 0 ? double(level) / ramp.target : ramp.progress(m_scheduler.clock().monotonicSeconds());
    // The graph's gain takes up the levels' scale and glides to its volume: the volume, unless it
    // is 0 (a mute not heard yet leaves both songs sounding), then the levels heard together,
    // which the lines of an overlap add up to.
    const float volume = m_parametricEQAudioGraph.volume();
    const float scale = volume > 0 ? volume : (carried.outgoingEnded ? 0.0f : outgoing) + level;
    const auto relative = [scale](float level) { return scale > 0 ? level / scale : 0.0f; };
    carried.outgoingLevel = relative(outgoing);
    carried.incomingLevel = relative(level);
    m_parametricEQAudioGraph.startFromLevel(scale);
    m_parametricEQAudioGraph.continueCrossfade(carried, [this] { finishEQCrossfadeHandoff(); });
    m_mixer.setPulled({{&m_player, false}, {&m_crossfadeOverlapPlayer, false}, {&m_parametricEQAudioGraph, true}});
    m_crossfadeOverlapPlayer.pauseAtOnce();
    m_crossfadeOverlapPlayer.removeAllItems();
    if (!m_parametricEQAudioGraph.isCrossfadeActive()) {
        // Nothing took the overlap on: the outgoing song plays on alone and may arm again.
        m_crossfadeSuppressNaturalAdvance = false;
        m_crossfadeArmedTrackId.reset();
        syncGaplessArming();
    }
}

void PlaybackEngine::exitParametricEQRouting(bool resumeQueuePlayer)
{
    const std::optional<ParametricEQAudioGraph::CarriedOverlap> carried =
        resumeQueuePlayer && canCarryGraphOverlapToDry() ? m_parametricEQAudioGraph.carriedCrossfade() : std::nullopt;
    if (!carried) {
        cancelActiveCrossfade();
        m_crossfadeArmedTrackId.reset();
    }
    m_routingExitDryDeadline.reset();
    const bool shared = graphSharesQueuePlayerItem();
    const double position = shared ? queuePlayerItemSeconds() : currentTimeSeconds();
    const bool wasPlaying = isPlaying();
    // The queue player goes on at the level the graph had, then moves to its own; set on every
    // switch that plays on, so none left from an earlier switch that never flowed applies.
    if (shared && wasPlaying && !carried)
        m_player.continueFrom(m_parametricEQAudioGraph.isHeard() ? m_parametricEQAudioGraph.outputLevel()
                                                                 : effectiveOutputVolume());
    m_player.setVolume(effectiveOutputVolume());
    const bool resume = resumeQueuePlayer && currentTrack();
    if (resume) {
        // A shared item already stands where the graph left it; only another item needs the seek.
        if (!shared)
            seek(position);
        if (wasPlaying && !(carried && carried->outgoingEnded))
            m_player.play();
        else
            m_player.pause();
    }
    // Both songs change readers between the same two render blocks, as the outgoing one alone does.
    if (carried)
        carryGraphOverlapToDry(*carried, wasPlaying);
    pullGraphInsteadOfQueuePlayer(false);
    if (carried)
        m_parametricEQAudioGraph.releaseCrossfade();
    m_parametricEQAudioGraph.stop();
    assignParametricEQRoutingActive(false);
    if (resume) {
        assignCurrentTimeSeconds(position);
        setParametricEQPlaybackState(wasPlaying, std::nullopt);
    }
}

// The overlap player takes the graph's incoming item on at the frame it reached, and both lines
// go on from the levels the graph played to the same hand-over; the dry ramp's ticks take over
// from the graph's.
void PlaybackEngine::carryGraphOverlapToDry(const ParametricEQAudioGraph::CarriedOverlap& carried, bool playing)
{
    const float target = effectiveOutputVolume();
    // The levels heard: the graph's gain as last rendered, not a volume asked for since.
    const float scale = m_parametricEQAudioGraph.isHeard() ? m_parametricEQAudioGraph.gainLevel()
                                                           : m_parametricEQAudioGraph.volume();
    const float outgoing = carried.outgoingLevel * scale;
    const float incoming = carried.incomingLevel * scale;
    const double overlap = carried.overlapSeconds;
    const double left = (1.0 - carried.progress) * overlap;
    m_crossfadeOverlapItem = carried.incoming;
    m_crossfadeOverlapSeconds = overlap;
    m_crossfadeIncomingEnded = false;
    m_crossfadeOverlapPlayer.removeAllItems();
    m_crossfadeOverlapPlayer.insert(carried.incoming);
    m_player.continueFrom(outgoing);
    m_player.rampVolume(outgoing, 0, left);
    m_crossfadeOverlapPlayer.continueFrom(incoming);
    m_crossfadeOverlapPlayer.rampVolume(incoming, target, left);
    if (carried.outgoingEnded)
        m_crossfadeHeldEndItem = m_player.currentItem();
    const int steps = std::max(1, int(overlap * GainRampPacing::stepsPerSecond));
    const double now = m_scheduler.clock().monotonicSeconds();
    m_crossfadeRamp = CrossfadeVolumeRamp{std::min(int(carried.progress * steps), steps - 1), steps, overlap / steps,
                                          target, now - carried.progress * overlap};
    const quint64 generation = ++m_crossfadeRampGeneration;
    if (!playing) {
        // Both fell silent in the graph: they rise again when play resumes the mix.
        m_player.riseFromSilence();
        m_crossfadeOverlapPlayer.riseFromSilence();
        m_crossfadeRamp->pausedSeconds = now;
        return;
    }
    m_crossfadeOverlapPlayer.play();
    m_scheduler.post([this, generation] { crossfadeRampTick(generation); }, m_crossfadeRamp->nextDelay(now), this);
}

void PlaybackEngine::reloadParametricEQRoutingForCurrentTrack(bool autoplay)
{
    if (!beginParametricEQRoutingMutation()) {
        m_pendingParametricEQReloadAutoplay = autoplay;
        return;
    }
    if (parametricEQRoutingActive() && currentTrack()) {
        const Track track = *currentTrack();
        KavroPerf::measure(QStringLiteral("playback.eqReload trackId=%1").arg(track.id),
                           [&] { reloadParametricEQRoutingBody(track, autoplay); });
    }
    finishParametricEQRoutingMutation();
}

// Loads the current track's item into the graph and plays it on from where it stands: a new
// track's item from its start (or, taken over without a gap, from the frame it reached), and after
// a configuration change the same item from its current position.
void PlaybackEngine::reloadParametricEQRoutingBody(const Track& track, bool autoplay)
{
    try {
        m_parametricEQAudioGraph.load(track.path, false, m_player.currentItem());
    } catch (const std::exception&) {
        restoreQueuePlaybackAfterFailedEQRouting(autoplay);
        return;
    }
    applyParametricEQToAudioGraph();
    const bool shared = graphSharesQueuePlayerItem();
    try {
        if (shared)
            m_parametricEQAudioGraph.takeOver(autoplay);
        else if (autoplay)
            m_parametricEQAudioGraph.play(0, true);
        else
            m_parametricEQAudioGraph.seek(0);
    } catch (const std::exception&) {
        restoreQueuePlaybackAfterFailedEQRouting(autoplay);
        return;
    }
    pullGraphInsteadOfQueuePlayer(true);
    const double position = m_parametricEQAudioGraph.currentTimeSeconds();
    setParametricEQPlaybackState(autoplay, position);
    if (!graphSharesQueuePlayerItem())
        m_player.seek(0);
    silenceQueuePlayer();
    updateNowPlayingTime(position, m_parametricEQAudioGraph.durationSeconds());
}

void PlaybackEngine::handleParametricEQConfigurationChange()
{
    if (!parametricEQRoutingActive())
        return;
    if (m_parametricEQRoutingMutationInProgress) {
        m_pendingParametricEQConfigurationReload = true;
        return;
    }
    reloadParametricEQRoutingForCurrentTrack(isPlaying());
}

void PlaybackEngine::wireParametricEQTimeForwarding()
{
    m_parametricEQAudioGraph.onTimeUpdate = [this](double current, double duration) {
        m_scheduler.post(
            [engine = QPointer(this), current, duration] {
                if (!engine || !engine->parametricEQRoutingActive() || engine->m_eqSeekInFlightCount != 0)
                    return;
                engine->updateNowPlayingTime(current, duration);
                if (const auto callback = engine->onTimeUpdate)
                    callback(current, duration);
                engine->evaluateNaturalEndCrossfade(current, duration);
            },
            0, this);
    };
    m_parametricEQAudioGraph.onPlaybackFinished = [this] {
        m_scheduler.post(
            [engine = QPointer(this)] {
                if (engine && engine->parametricEQRoutingActive())
                    engine->advanceAfterEnd();
            },
            0, this);
    };
}

void PlaybackEngine::parametricEQTogglePlayPause()
{
    // The graph holds an overlap through a pause and resumes it, as pause() and play() do.
    m_parametricEQAudioGraph.togglePlayPause();
    setParametricEQPlaybackState(m_parametricEQAudioGraph.isPlaying(), std::nullopt);
    silenceQueuePlayer();
}

void PlaybackEngine::parametricEQSeek(double seconds)
{
    if (m_parametricEQRoutingMutationInProgress) {
        m_pendingParametricEQSeekSeconds = seconds;
        assignCurrentTimeSeconds(seconds > 0 ? seconds : 0.0);
        return;
    }
    double target = seconds > 0 ? seconds : 0.0; // NaN gives 0 too
    const double duration = m_parametricEQAudioGraph.durationSeconds();
    if (duration > 0 && duration < target)
        target = duration;
    ++m_eqSeekInFlightCount;
    assignCurrentTimeSeconds(target);
    m_parametricEQAudioGraph.seek(target);
    // The queue player reads the same item, which the graph's seek moved already.
    if (!graphSharesQueuePlayerItem())
        m_player.seek(target);
    silenceQueuePlayer();
    --m_eqSeekInFlightCount;
    updateNowPlayingTime(target, m_parametricEQAudioGraph.durationSeconds());
    if (const auto callback = onTimeUpdate)
        callback(target, m_parametricEQAudioGraph.durationSeconds());
}

void PlaybackEngine::setParametricEQPlaybackState(bool playing, std::optional<double> current)
{
    assignIsPlaying(playing);
    if (current)
        assignCurrentTimeSeconds(*current);
    announceRateChange(playing);
}

void PlaybackEngine::updateNowPlayingTime(double current, std::optional<double> duration)
{
    assignCurrentTimeSeconds(current);
    if (duration && *duration > 0)
        assignDurationSeconds(*duration);
}

void PlaybackEngine::restoreQueuePlaybackAfterFailedEQRouting(bool wasPlaying)
{
    clearPendingParametricEQRoutingWork();
    m_parametricEQAudioGraph.resetForFallback();
    assignParametricEQRoutingActive(false);
    m_player.setVolume(effectiveOutputVolume());
    if (wasPlaying)
        m_player.play();
    else
        m_player.pause();
    pullGraphInsteadOfQueuePlayer(false);
    assignIsPlaying(wasPlaying);
    announceRateChange(wasPlaying);
}

} // namespace kavro
