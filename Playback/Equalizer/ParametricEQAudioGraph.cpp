#include "Playback/Equalizer/ParametricEQAudioGraph.h"

#include "LibraryCore/Audio/AudioDecoder.h"
#include "Playback/Audio/ItemAudioTap.h"
#include "Playback/Audio/LinearGain.h"
#include "Playback/Audio/OutputMixer.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace kavro {

namespace {

// The hand-over never resumes an incoming file later than this before its end.
constexpr double kEndMarginSeconds = 0.05;
// The most frames the two nodes render in one pass; longer blocks are rendered in several.
constexpr int kPassFrames = OutputMixer::kScratchFrames;

QString errorText(ParametricEQAudioGraphError::Kind kind)
{
    switch (kind) {
    case ParametricEQAudioGraphError::Kind::unsupportedAudioFormat:
        return QStringLiteral("The equaliser cannot play audio in this format.");
    case ParametricEQAudioGraphError::Kind::reloadAlreadyInProgress:
        return QStringLiteral("The equaliser is still loading the previous file.");
    case ParametricEQAudioGraphError::Kind::engineStartFailedForDiagnostics:
        return QStringLiteral("The equaliser's audio path did not start (diagnostics).");
    case ParametricEQAudioGraphError::Kind::crossfadeFormatMismatch:
        return QStringLiteral("The next file's format differs from the current one.");
    }
    return {};
}

} // namespace

ParametricEQAudioGraphError::ParametricEQAudioGraphError(Kind kind) : Error(errorText(kind)), m_kind(kind) {}

// What the render thread reads and keeps. Written by the main thread only through the atomics.
struct ParametricEQAudioGraph::Shared {
    std::atomic<float> volume{1.0f};
    std::atomic<PlaybackOutputMeter*> meter{nullptr};
    std::atomic<VisualizerTap*> visualizerTap{nullptr};
    // Render thread.
    LinearGain gain;
    bool heard = false; // the last pass sounded: frames flowed, or a node carried some over a cut
    qint64 framesSeen = 0;
    std::vector<float> mono;
    std::vector<float> incoming; // the incoming node's frames of a pass, summed ahead of the equaliser
    RenderPassClock passes;      // advanced before each pass over the two nodes
    // A level the gain takes up with the first frames that flow (a hand-over from another reader):
    // a serial in the high half, the level's bits in the low (NaN: none asked for). One word, so
    // the render never reads a serial with another request's level.
    std::atomic<quint64> startRequest{0};
    quint32 startSeen = 0; // render thread
    void requestStart(float level) noexcept
    {
        const quint64 serial = (startRequest.load(std::memory_order_relaxed) >> 32) + 1;
        startRequest.store((serial << 32) | std::bit_cast<quint32>(level), std::memory_order_release);
    }

    // The levels the last passes played, for the main thread: written by the render pass alone
    // (the serial is odd while it writes), so what is read is what the graph played, whoever
    // else reads its item, and the render never waits.
    struct Levels {
        float graph = 1.0f;    // the gain's, after the last pass with frames
        float mainNode = 1.0f; // the main node's, after its last frames
    };
    std::atomic<quint32> levelsSerial{0};
    std::atomic<float> graphLevel{1.0f};
    std::atomic<float> mainNodeLevel{1.0f};

    void publish(const Levels& levels) noexcept
    {
        const quint32 serial = levelsSerial.load(std::memory_order_relaxed);
        levelsSerial.store(serial + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        graphLevel.store(levels.graph, std::memory_order_relaxed);
        mainNodeLevel.store(levels.mainNode, std::memory_order_relaxed);
        levelsSerial.store(serial + 2, std::memory_order_release);
    }
    Levels played() const noexcept
    {
        for (;;) {
            const quint32 before = levelsSerial.load(std::memory_order_acquire);
            const Levels levels{graphLevel.load(std::memory_order_relaxed), mainNodeLevel.load(std::memory_order_relaxed)};
            std::atomic_thread_fence(std::memory_order_acquire);
            if (!(before & 1) && levelsSerial.load(std::memory_order_relaxed) == before)
                return levels;
        }
    }
    Levels written; // render thread: the copy last published
};

ParametricEQAudioGraph::ParametricEQAudioGraph(const AudioFormat& format, Scheduler& scheduler)
    : m_format(format)
    , m_scheduler(scheduler)
    , m_context(std::make_unique<QObject>())
    , m_node(format, scheduler)
    , m_incomingNode(format, scheduler)
    , m_shared(std::make_unique<Shared>())
{
    m_shared->mono.resize(size_t(ItemAudioTap::kMonoFrames));
    m_shared->gain.setShortestGlide(std::lround(GainRampPacing::joinSeconds * format.sampleRate));
    m_shared->incoming.resize(size_t(kPassFrames) * size_t(std::max(format.channels, 1)));
    // The first item taken over was playing elsewhere already.
    m_eq.restFromDry();
    // Both nodes render once per pass, so the main node can take the incoming item over between two.
    m_node.setRenderPassClock(&m_shared->passes);
    m_incomingNode.setRenderPassClock(&m_shared->passes);
    m_incomingNode.setActionAtItemEnd(QueuePlayer::ActionAtItemEnd::Pause);
    m_incomingNode.setVolume(0);
    m_incomingNode.onItemStatusChanged = [this](const ItemPtr& item) {
        if (item->status() == PlayerItem::Status::Failed)
            handleIncomingNodeProblem(item, true);
    };
    m_incomingNode.onItemFailedToPlayToEnd = [this](const ItemPtr& item, const QString&) {
        handleIncomingNodeProblem(item, true);
    };
    m_incomingNode.onItemPlayedToEnd = [this](const ItemPtr& item) { handleIncomingNodeProblem(item, false); };
    m_node.setActionAtItemEnd(QueuePlayer::ActionAtItemEnd::Pause);
    // A file's end and a failure part way both end the schedule.
    m_node.onItemPlayedToEnd = [this](const ItemPtr& item) { handleNodeEnd(item); };
    m_node.onItemFailedToPlayToEnd = [this](const ItemPtr& item, const QString&) { handleNodeEnd(item); };
}

ParametricEQAudioGraph::~ParametricEQAudioGraph() = default;

void ParametricEQAudioGraph::apply(const QList<ParametricEQBand>& bands, bool enabled)
{
    if (isReloading())
        return;
    m_eq.setBands(bands, enabled);
}

void ParametricEQAudioGraph::connectIfNeeded()
{
    if (m_format.sampleRate <= 0 || m_format.channels <= 0)
        throw ParametricEQAudioGraphError(ParametricEQAudioGraphError::Kind::unsupportedAudioFormat);
    if (m_formatConnected)
        return;
    const bool wasRunning = m_engineRunning;
    if (wasRunning) {
        m_engineRunning = false;
        if (onReloadDidStopEngineForDiagnostics)
            onReloadDidStopEngineForDiagnostics();
    }
    m_eq.setFormat(m_format.sampleRate, m_format.channels);
    m_formatConnected = true;
    if (wasRunning)
        prepareEngineIfNeeded();
}

void ParametricEQAudioGraph::prepareEngineIfNeeded()
{
    if (m_engineRunning)
        return;
    if (m_failNextEngineStart) {
        m_failNextEngineStart = false;
        throw ParametricEQAudioGraphError(ParametricEQAudioGraphError::Kind::engineStartFailedForDiagnostics);
    }
    // The graph plays into the engine's output through its mixer, so the device is the output's.
    m_engineRunning = true;
}

double ParametricEQAudioGraph::itemDuration(const ItemPtr& item) const
{
    const double seconds = item ? item->durationSeconds() : 0.0;
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

// Makes the node hold the item, then the next item when there is one, and nothing else.
void ParametricEQAudioGraph::swapItem(const ItemPtr& item)
{
    const ItemPtr next = item && m_nextItem != item ? m_nextItem : nullptr;
    // Pause at the end first, so the render thread never goes on into an item being taken out.
    m_node.setActionAtItemEnd(QueuePlayer::ActionAtItemEnd::Pause);
    if (m_node.currentItem() != item) {
        m_node.removeAllItems();
        if (item)
            m_node.insert(item);
    }
    for (const ItemPtr& other : m_node.items())
        if (other != item && other != next)
            m_node.remove(other);
    if (next) {
        m_node.insert(next, item);
        m_node.setActionAtItemEnd(QueuePlayer::ActionAtItemEnd::Advance);
    }
}

double ParametricEQAudioGraph::load(const QString& path, bool autoplay, ItemPtr prepared)
{
    if (isReloading())
        throw ParametricEQAudioGraphError(ParametricEQAudioGraphError::Kind::reloadAlreadyInProgress);
    forgetStartLevel();
    cancelCrossfade();
    m_state = ParametricEQAudioGraphState::loading;
    stopTimeTimer();
    ++m_scheduleGeneration;
    m_scheduledStartSeconds = 0;
    m_currentTimeSeconds = 0;
    m_durationSeconds = 0;
    m_didNotifyPlaybackFinished = false;
    // What plays keeps playing through the load: the same item taken over without a gap goes on,
    // and another one hands over to the new item once it flows, without a gap either.
    const ItemPtr previous = m_item;
    try {
        ItemPtr item = prepared && prepared->path() == path ? prepared : std::make_shared<PlayerItem>(path);
        double duration = itemDuration(item);
        if (item->status() == PlayerItem::Status::Failed)
            throw AudioDecoderError(item->errorText());
        if (item->status() != PlayerItem::Status::ReadyToPlay) {
            // Opened here, on the caller's thread, so a file that cannot be played fails this call.
            const AudioDecoder header(path);
            duration = std::isfinite(header.durationSeconds()) ? std::max(header.durationSeconds(), 0.0) : 0.0;
        }
        connectIfNeeded();
        prepareEngineIfNeeded();
        if (m_nextItem == item)
            m_nextItem.reset();
        // A file nobody played yet starts here (one taken over goes on at its level).
        const bool fresh = m_node.currentItem() != item && !item->lastRenderer.load(std::memory_order_relaxed);
        m_item = item;
        swapItem(item);
        // The incoming file of an overlap let go here falls on its own node: the new file rises
        // beside it, even where the main node had nothing left to carry over (its file had ended).
        if (std::exchange(m_incomingLetGo, false) && fresh)
            m_node.riseFromSilence();
        m_durationSeconds = duration;
        m_state = ParametricEQAudioGraphState::loaded;
        if (autoplay)
            play(0, true);
    } catch (...) {
        m_item = previous;
        swapItem(previous);
        m_state = ParametricEQAudioGraphState::failed;
        throw;
    }
    return m_durationSeconds;
}

void ParametricEQAudioGraph::play(double fromSeconds, bool startPlayback)
{
    if (isReloading() || !m_item)
        return;
    // A crossfade held by a pause goes on where it stopped, wherever the position last reported.
    if (m_crossfade && m_crossfade->pausedSeconds) {
        if (startPlayback)
            resumeCrossfade();
        return;
    }
    prepareEngineIfNeeded();
    ++m_scheduleGeneration;
    const double position = fromSeconds > 0 ? fromSeconds : 0.0;
    m_scheduledStartSeconds = position;
    if (m_durationSeconds <= 0)
        m_durationSeconds = itemDuration(m_item);
    const qint64 frame = std::llround(position * m_format.sampleRate);
    if (m_durationSeconds > 0 && frame >= std::llround(m_durationSeconds * m_format.sampleRate))
        return;
    m_didNotifyPlaybackFinished = false;
    // An item already standing at the frame (the queue player's, handed over) plays on untouched.
    if (m_item->position() != frame)
        m_node.seek(position);
    m_scheduledEpoch = m_item->epoch();
    m_currentTimeSeconds = position;
    start(startPlayback);
}

void ParametricEQAudioGraph::takeOver(bool startPlayback)
{
    if (isReloading() || !m_item)
        return;
    prepareEngineIfNeeded();
    ++m_scheduleGeneration;
    if (m_durationSeconds <= 0)
        m_durationSeconds = itemDuration(m_item);
    m_didNotifyPlaybackFinished = false;
    m_scheduledEpoch = m_item->epoch();
    m_scheduledStartSeconds = m_currentTimeSeconds = double(m_item->position()) / m_format.sampleRate;
    start(startPlayback);
}

void ParametricEQAudioGraph::start(bool startPlayback)
{
    if (startPlayback) {
        m_node.play();
        m_isPlaying = true;
        reportTime();
        startTimeTimer();
    } else {
        m_node.pause();
        m_isPlaying = false;
        reportTime();
    }
}

void ParametricEQAudioGraph::pause()
{
    // An incoming file handed over a moment ago plays on the incoming node until the main node's
    // first pass takes it: it falls silent there (the crossfade's cancel), and rises on play.
    const bool handingOver = !m_crossfade && !m_incomingNode.items().isEmpty();
    forgetStartLevel();
    if (m_crossfade && !m_crossfade->pausedSeconds) {
        // Both files pause; their levels' lines wait in the render while no frames flow.
        m_crossfade->pausedSeconds = m_scheduler.clock().monotonicSeconds();
        ++m_crossfadeGeneration;
        m_incomingNode.pause();
    } else if (!m_crossfade) {
        cancelCrossfade();
    }
    m_node.pause();
    if (handingOver)
        m_node.riseFromSilence();
    m_isPlaying = false;
    stopTimeTimer();
}

void ParametricEQAudioGraph::resumeCrossfade()
{
    Crossfade& fade = *m_crossfade;
    const double now = m_scheduler.clock().monotonicSeconds();
    fade.startSeconds += now - *fade.pausedSeconds;
    fade.pausedSeconds.reset();
    m_incomingNode.play();
    m_node.play();
    m_isPlaying = true;
    reportTime();
    startTimeTimer();
    postCrossfadeTick();
}

void ParametricEQAudioGraph::stop()
{
    forgetStartLevel();
    cancelCrossfade();
    // The queue player goes on from where the graph stops.
    m_node.pauseAtOnce();
    // Whatever plays here next comes after a break.
    m_eq.restFromDry();
    ++m_scheduleGeneration;
    m_isPlaying = false;
    stopTimeTimer();
    m_scheduledStartSeconds = 0;
    m_currentTimeSeconds = 0;
    m_didNotifyPlaybackFinished = false;
    if (!m_item)
        m_state = ParametricEQAudioGraphState::idle;
}

OverlapTimeline::Seek ParametricEQAudioGraph::crossfadeSeek(double seconds) const
{
    if (!m_crossfade || !m_item || m_crossfade->incomingEnded || m_incomingNode.currentItem() != m_crossfade->item)
        return {};
    const double rate = m_format.sampleRate;
    return OverlapTimeline::seek(seconds, double(m_item->position()) / rate, double(m_crossfade->item->position()) / rate,
                                 m_crossfade->overlapSeconds, m_durationSeconds, kEndMarginSeconds);
}

void ParametricEQAudioGraph::hastenCrossfade()
{
    if (!m_crossfade)
        return;
    Crossfade& fade = *m_crossfade;
    m_node.rampVolume(std::nullopt, 0, OverlapTimeline::handOverSeconds);
    m_incomingNode.rampVolume(std::nullopt, 1, OverlapTimeline::handOverSeconds);
    fade.counter = fade.steps - 1;
    fade.startSeconds = fade.pausedSeconds.value_or(m_scheduler.clock().monotonicSeconds())
                        + OverlapTimeline::handOverSeconds - fade.overlapSeconds;
    if (!fade.pausedSeconds)
        postCrossfadeTick();
}

// Both files and their levels go to the target's point of the overlap (the seeks' cross-overs
// carry each level from where it stood), and the ticks keep to it.
void ParametricEQAudioGraph::moveCrossfade(double seconds, const OverlapTimeline::Seek& move)
{
    Crossfade& fade = *m_crossfade;
    const float behind = float(std::clamp(move.progress, 0.0, 1.0));
    const double left = (1.0 - move.progress) * fade.overlapSeconds;
    // Each line starts under its seek's cross-over, however late the render comes between them.
    m_incomingNode.seekAlongLine(move.incomingSeconds, behind, 1, left, &m_incomingNode);
    m_node.seekAlongLine(seconds, 1.0f - behind, 0, left, &m_incomingNode);
    m_scheduledEpoch = m_item->epoch();
    m_scheduledStartSeconds = m_currentTimeSeconds = seconds;
    // Moved away from an end the overlap held back: the outgoing file plays on.
    if (std::exchange(m_endHeldByCrossfade, false) && m_isPlaying)
        m_node.play();
    fade.counter = std::min(int(move.progress * fade.steps), fade.steps - 1);
    fade.startSeconds = fade.pausedSeconds.value_or(m_scheduler.clock().monotonicSeconds()) - move.progress * fade.overlapSeconds;
    if (!fade.pausedSeconds)
        postCrossfadeTick();
}

void ParametricEQAudioGraph::postCrossfadeTick()
{
    const Crossfade& fade = *m_crossfade;
    const double now = m_scheduler.clock().monotonicSeconds();
    const quint64 generation = ++m_crossfadeGeneration;
    const double due = fade.counter >= fade.steps ? now + GainRampPacing::handOverPollSeconds
                                                  : fade.startSeconds + (fade.counter + 1) * (fade.overlapSeconds / fade.steps);
    m_scheduler.post([this, generation] { crossfadeTick(generation); }, std::max(0.0, due - now), m_context.get());
}

void ParametricEQAudioGraph::seek(double seconds)
{
    double target = seconds > 0 ? seconds : 0.0;
    target = std::min(target, std::max(m_durationSeconds, 0.0));
    if (const OverlapTimeline::Seek carried = crossfadeSeek(target); carried.kind == OverlapTimeline::Seek::Kind::move) {
        moveCrossfade(target, carried);
        if (onTimeUpdate)
            onTimeUpdate(target, m_durationSeconds);
        return;
    }
    stopTimeTimer();
    if (m_item && !isReloading() && m_durationSeconds > 0 && target >= m_durationSeconds) {
        // The end of the file: nothing is left to play, so the file has ended.
        m_node.pause();
        const quint64 generation = ++m_scheduleGeneration;
        m_scheduler.post(
            [this, generation] {
                if (generation == m_scheduleGeneration)
                    finishSegment();
            },
            0, m_context.get());
    } else {
        try {
            play(target, m_isPlaying);
        } catch (const std::exception&) {
        }
    }
    m_currentTimeSeconds = target;
    if (onTimeUpdate)
        onTimeUpdate(target, m_durationSeconds);
}

void ParametricEQAudioGraph::togglePlayPause()
{
    if (m_isPlaying) {
        pause();
        return;
    }
    if (!m_item)
        return;
    try {
        play(m_currentTimeSeconds, true);
    } catch (const std::exception&) {
    }
}

void ParametricEQAudioGraph::setNextItem(ItemPtr item)
{
    if (item == m_item)
        item.reset();
    if (item == m_nextItem)
        return;
    m_nextItem = std::move(item);
    swapItem(m_item);
}

void ParametricEQAudioGraph::handleNodeEnd(const ItemPtr& item)
{
    if (!item || item != m_item)
        return;
    if (item->epoch() != m_scheduledEpoch) {
        // The end of a position the graph has since left: the node paused on it, so go on.
        if (m_isPlaying)
            m_node.play();
        return;
    }
    if (m_crossfade) {
        // The crossfade owns this end: its hand-over goes on, or its cancellation reports it.
        m_endHeldByCrossfade = true;
        return;
    }
    const bool wentOn = m_nextItem && m_node.isPlayRequested()
                        && m_node.actionAtItemEnd() == QueuePlayer::ActionAtItemEnd::Advance;
    if (!wentOn) {
        finishSegment();
        return;
    }
    // The next file already plays from its first frame: report this one's end and carry on.
    const double ended = m_durationSeconds;
    m_item = std::exchange(m_nextItem, nullptr);
    m_node.setActionAtItemEnd(QueuePlayer::ActionAtItemEnd::Pause);
    m_durationSeconds = itemDuration(m_item);
    m_scheduledStartSeconds = 0;
    m_currentTimeSeconds = 0;
    m_scheduledEpoch = m_item->epoch();
    ++m_scheduleGeneration;
    if (onTimeUpdate)
        onTimeUpdate(ended, ended);
    if (onPlaybackFinished)
        onPlaybackFinished();
}

void ParametricEQAudioGraph::finishSegment()
{
    m_isPlaying = false;
    stopTimeTimer();
    m_currentTimeSeconds = m_scheduledStartSeconds = m_durationSeconds;
    if (onTimeUpdate)
        onTimeUpdate(m_durationSeconds, m_durationSeconds);
    if (m_didNotifyPlaybackFinished)
        return;
    m_didNotifyPlaybackFinished = true;
    if (onPlaybackFinished)
        onPlaybackFinished();
}

void ParametricEQAudioGraph::reportTime()
{
    if (onTimeUpdate)
        onTimeUpdate(m_currentTimeSeconds, m_durationSeconds);
}

void ParametricEQAudioGraph::startTimeTimer()
{
    stopTimeTimer();
    m_timerRunning = true;
    const quint64 generation = m_timerGeneration;
    m_scheduler.post([this, generation] { timeTick(generation); }, timeInterval, m_context.get());
}

void ParametricEQAudioGraph::stopTimeTimer()
{
    m_timerRunning = false;
    ++m_timerGeneration;
}

void ParametricEQAudioGraph::timeTick(quint64 generation)
{
    if (!m_timerRunning || generation != m_timerGeneration)
        return;
    m_scheduler.post([this, generation] { timeTick(generation); }, timeInterval, m_context.get());
    if (!m_isPlaying || !m_item)
        return;
    const double t = m_node.currentTimeSeconds();
    if (!std::isfinite(t) || (m_durationSeconds > 0 && t > m_durationSeconds + 0.25))
        return;
    if (m_durationSeconds <= 0)
        m_durationSeconds = itemDuration(m_item);
    m_currentTimeSeconds = m_durationSeconds > 0 ? std::min(t, m_durationSeconds) : t;
    reportTime();
}

void ParametricEQAudioGraph::setVolume(float volume)
{
    m_volume = volume;
    m_shared->volume.store(std::clamp(std::isnan(volume) ? 0.0f : volume, 0.0f, 1.0f), std::memory_order_release);
}

float ParametricEQAudioGraph::outputLevel() const noexcept
{
    const Shared::Levels played = m_shared->played();
    return played.graph * played.mainNode;
}

float ParametricEQAudioGraph::gainLevel() const noexcept { return m_shared->played().graph; }

void ParametricEQAudioGraph::startFromLevel(float level)
{
    // The graph's gain starts at the level heard and glides to its volume from there; the node
    // plays at its own level. A volume asked for a moment ago and not heard yet (a mute) is then
    // reached by a glide, not a step, whatever it is: the node carrying the level relative to the
    // volume had nothing to carry at volume 0. Always set, so none left from an earlier start that
    // never flowed applies.
    m_node.continueFrom(1.0f);
    m_shared->requestStart(std::isfinite(level) ? std::max(level, 0.0f) : 0.0f);
}

void ParametricEQAudioGraph::forgetStartLevel() noexcept
{
    m_shared->requestStart(std::numeric_limits<float>::quiet_NaN());
}

bool ParametricEQAudioGraph::isHeard() const noexcept { return m_node.isHeard() || m_incomingNode.isHeard(); }

void ParametricEQAudioGraph::fadeInNextItem(double seconds)
{
    m_node.rampVolume(0, 1, seconds, m_node.currentItem());
}

void ParametricEQAudioGraph::setOutputMeter(PlaybackOutputMeter* meter)
{
    m_outputMeter = meter;
    m_shared->meter.store(meter, std::memory_order_release);
}

void ParametricEQAudioGraph::setVisualizerTap(VisualizerTap handler)
{
    if (!handler) {
        m_shared->visualizerTap.store(nullptr, std::memory_order_release);
        return;
    }
    // Kept for the graph's life: a render that loaded an older handler may still be calling it.
    m_tapHandlers.append(std::make_shared<VisualizerTap>(std::move(handler)));
    m_shared->visualizerTap.store(m_tapHandlers.last().get(), std::memory_order_release);
}

void ParametricEQAudioGraph::outputConfigurationChanged()
{
    m_formatConnected = false;
    if (onConfigurationChange)
        onConfigurationChange();
}

void ParametricEQAudioGraph::resetForFallback()
{
    forgetStartLevel();
    cancelCrossfade();
    stopTimeTimer();
    m_node.pauseAtOnce();
    m_eq.restFromDry();
    m_node.setActionAtItemEnd(QueuePlayer::ActionAtItemEnd::Pause);
    m_node.removeAllItems();
    ++m_scheduleGeneration;
    m_engineRunning = false;
    m_formatConnected = false;
    m_item.reset();
    m_nextItem.reset();
    m_scheduledStartSeconds = m_currentTimeSeconds = m_durationSeconds = 0;
    m_didNotifyPlaybackFinished = false;
    m_isPlaying = false;
    m_state = ParametricEQAudioGraphState::idle;
}

void ParametricEQAudioGraph::beginCrossfade(const QString& path, double overlapSeconds,
                                            std::function<void()> completion, ItemPtr prepared)
{
    if (isReloading() || m_crossfade || !m_item)
        return;
    ItemPtr item = prepared && prepared->path() == path ? prepared : std::make_shared<PlayerItem>(path);
    if (item->status() == PlayerItem::Status::Failed)
        throw AudioDecoderError(item->errorText());
    double duration = itemDuration(item);
    if (item->status() != PlayerItem::Status::ReadyToPlay) {
        // Opened here, so a file that cannot be played fails this call and nothing starts.
        const AudioDecoder header(path);
        duration = std::isfinite(header.durationSeconds()) ? std::max(header.durationSeconds(), 0.0) : 0.0;
    }
    // Every file is converted to the output's format on decoding, so formats never differ here.
    connectIfNeeded();
    prepareEngineIfNeeded();
    // Nothing to fade in: the current file ends as usual.
    if (duration <= 0)
        return;
    const double overlap = std::isfinite(overlapSeconds) ? std::max(overlapSeconds, 0.0) : 0.0;
    const int steps = std::max(1, int(overlap * GainRampPacing::stepsPerSecond));
    m_didNotifyPlaybackFinished = false;
    m_endHeldByCrossfade = false;
    m_incomingNode.pause();
    m_incomingNode.removeAllItems();
    m_incomingNode.setVolume(0);
    m_incomingNode.insert(item);
    // Both levels move along straight lines in the render, the incoming one up from silence; both
    // begin with the incoming file's frames (its decoding may take a while on busy cores).
    m_incomingNode.rampVolume(0, 1, overlap, {}, &m_incomingNode);
    m_node.rampVolume(std::nullopt, 0, overlap, {}, &m_incomingNode);
    m_crossfade = Crossfade{item, overlap, std::move(completion), 0, steps,
                            m_scheduler.clock().monotonicSeconds(), false};
    m_crossfade->durationSeconds = duration;
    m_incomingNode.play();
    if (m_isPlaying)
        m_node.play();
    const quint64 generation = ++m_crossfadeGeneration;
    m_scheduler.post([this, generation] { crossfadeTick(generation); }, overlap / steps, m_context.get());
}

void ParametricEQAudioGraph::continueCrossfade(const CarriedOverlap& carried, std::function<void()> completion)
{
    if (isReloading() || m_crossfade || !m_item || !carried.incoming)
        return;
    const double overlap = std::isfinite(carried.overlapSeconds) ? std::max(carried.overlapSeconds, 0.0) : 0.0;
    const double along = std::isfinite(carried.progress) ? std::clamp(carried.progress, 0.0, 1.0) : 0.0;
    const double left = (1.0 - along) * overlap;
    const int steps = std::max(1, int(overlap * GainRampPacing::stepsPerSecond));
    const double now = m_scheduler.clock().monotonicSeconds();
    m_didNotifyPlaybackFinished = false;
    m_endHeldByCrossfade = carried.outgoingEnded;
    m_incomingNode.removeAllItems();
    m_incomingNode.insert(carried.incoming);
    // Each line starts where its level stood there, with the first frames that flow here.
    m_node.continueFrom(carried.outgoingLevel);
    m_node.rampVolume(carried.outgoingLevel, 0, left);
    m_incomingNode.continueFrom(carried.incomingLevel);
    m_incomingNode.rampVolume(carried.incomingLevel, 1, left);
    m_crossfade = Crossfade{carried.incoming, overlap, std::move(completion), std::min(int(along * steps), steps - 1),
                            steps, now - along * overlap, false};
    m_crossfade->durationSeconds = itemDuration(carried.incoming);
    m_crossfade->carriedIn = std::array<double, 3>{carried.outgoingLevel, carried.incomingLevel, along};
    if (!m_isPlaying) {
        // Both fell silent on the other reader: they rise again when play resumes the mix.
        m_node.riseFromSilence();
        m_incomingNode.riseFromSilence();
        m_crossfade->pausedSeconds = now;
        return;
    }
    m_incomingNode.play();
    postCrossfadeTick();
}

std::optional<ParametricEQAudioGraph::CarriedOverlap> ParametricEQAudioGraph::carriedCrossfade() const
{
    if (!m_crossfade || !m_item || m_crossfade->incomingEnded || m_incomingNode.currentItem() != m_crossfade->item
        || m_crossfade->item->status() == PlayerItem::Status::Failed)
        return std::nullopt;
    const Crossfade& fade = *m_crossfade;
    CarriedOverlap carried;
    carried.incoming = fade.item;
    carried.overlapSeconds = fade.overlapSeconds;
    if (fade.carriedIn && !m_node.hasRenderedLevel()) {
        // Carried in and not played here yet (switched back at once): the last pass here played
        // something else, and the levels heard are still those it came with.
        carried.outgoingLevel = float((*fade.carriedIn)[0]);
        carried.incomingLevel = float((*fade.carriedIn)[1]);
        carried.progress = (*fade.carriedIn)[2];
    } else {
        carried.outgoingLevel = m_shared->played().mainNode;
        // The incoming line rises from silence to 1 and starts with its first frame, so its level
        // is how far along the overlap stands (a seek inside it moved both).
        carried.incomingLevel = fade.item->position() > 0 ? fade.item->lastRenderGain.load() : 0.0f;
        carried.progress = std::clamp(double(carried.incomingLevel), 0.0, 1.0);
    }
    carried.outgoingEnded = m_endHeldByCrossfade;
    return carried;
}

void ParametricEQAudioGraph::releaseCrossfade()
{
    if (!m_crossfade)
        return;
    m_crossfade.reset();
    ++m_crossfadeGeneration;
    m_endHeldByCrossfade = false;
    m_incomingNode.pauseAtOnce();
    m_incomingNode.removeAllItems();
    m_incomingNode.setVolume(0);
    m_node.setVolume(1);
}

void ParametricEQAudioGraph::crossfadeTick(quint64 generation)
{
    if (!m_crossfade || generation != m_crossfadeGeneration)
        return;
    Crossfade& fade = *m_crossfade;
    if (fade.item->status() == PlayerItem::Status::Failed) {
        handleIncomingNodeProblem(fade.item, true);
        return;
    }
    fade.counter = std::min(fade.counter + 1, fade.steps);
    const double now = m_scheduler.clock().monotonicSeconds();
    if (fade.counter >= fade.steps) {
        // The hand-over waits for the lines to reach their ends in the render (an outgoing file
        // that ended has none to reach), and for the incoming node to have played the item (carried
        // over from the direct path just now, its lines may have no length left): the main node
        // takes it from the reader that played it last. Not past a grace: no output may render at all.
        const bool lines = m_incomingNode.isRamping() || (m_node.isRamping() && !m_endHeldByCrossfade)
                           || !m_incomingNode.isLastRendererOf(*fade.item);
        if (!lines || now >= fade.startSeconds + fade.overlapSeconds + GainRampPacing::handOverGraceSeconds) {
            finishCrossfadeHandoff();
            return;
        }
    }
    postCrossfadeTick();
}

void ParametricEQAudioGraph::finishCrossfadeHandoff()
{
    Crossfade fade = std::move(*m_crossfade);
    m_crossfade.reset();
    ++m_crossfadeGeneration;
    m_endHeldByCrossfade = false;
    stopTimeTimer();
    ++m_scheduleGeneration;
    m_didNotifyPlaybackFinished = false;
    const bool movable = !fade.incomingEnded && fade.item->status() != PlayerItem::Status::Failed
                         && m_incomingNode.currentItem() == fade.item;
    if (movable) {
        // An item the incoming node never played would be taken from its reader before, and the
        // node would play it on beside the main one.
        if (!m_incomingNode.isLastRendererOf(*fade.item)) {
            m_incomingNode.pauseAtOnce();
            m_incomingNode.removeAllItems();
        }
        // The item moves over between two render passes at the frame it reached, at the level it
        // had there: nothing repeated or skipped.
        m_node.adopt(fade.item, 1.0f);
        m_item = fade.item;
        m_durationSeconds = fade.durationSeconds;
        m_scheduledEpoch = m_item->epoch();
        m_scheduledStartSeconds = m_currentTimeSeconds = double(m_item->position()) / m_format.sampleRate;
        m_incomingNode.setVolume(0);
        start(m_isPlaying);
    } else {
        // The incoming item cannot move (it ended early): the file starts afresh where it had come to.
        m_incomingNode.pause();
        m_incomingNode.removeAllItems();
        m_incomingNode.setVolume(0);
        m_node.setVolume(1);
        m_item = std::make_shared<PlayerItem>(fade.item->path());
        swapItem(m_item);
        m_durationSeconds = fade.durationSeconds;
        const double resume = std::min(std::max(m_durationSeconds - kEndMarginSeconds, 0.0), fade.overlapSeconds);
        try {
            play(resume, m_isPlaying);
        } catch (const std::exception&) {
        }
    }
    if (fade.completion)
        fade.completion();
}

void ParametricEQAudioGraph::cancelCrossfade()
{
    const bool wasActive = m_crossfade.has_value();
    m_crossfade.reset();
    ++m_crossfadeGeneration;
    if (wasActive || !m_incomingNode.items().isEmpty()) {
        m_incomingLetGo = true;
        m_incomingNode.pause();
        m_incomingNode.removeAllItems();
        // As for a new file below: what the main node starts next rises beside the fall, where
        // its own file had ended and nothing sounds there to cross over from.
        m_node.riseAfterCut();
    }
    m_incomingNode.setVolume(0);
    // Only an overlap moved the main node's level: a skip's fade-in on it runs on.
    if (wasActive)
        m_node.setVolume(1);
    if (!std::exchange(m_endHeldByCrossfade, false))
        return;
    // The current file ended while the crossfade held its end back: report it now, unless a pause,
    // a seek or a load comes first.
    const quint64 generation = m_scheduleGeneration;
    m_scheduler.post(
        [this, generation] {
            if (generation == m_scheduleGeneration && m_isPlaying && !m_crossfade)
                finishSegment();
        },
        0, m_context.get());
}

void ParametricEQAudioGraph::handleIncomingNodeProblem(const ItemPtr& item, bool failed)
{
    if (!m_crossfade || item != m_crossfade->item)
        return;
    if (!failed) {
        // The incoming file is shorter than the overlap: it hands over now.
        m_crossfade->incomingEnded = true;
        finishCrossfadeHandoff();
        return;
    }
    cancelCrossfade();
    if (onCrossfadeIncomingFailed)
        onCrossfadeIncomingFailed();
}

void ParametricEQAudioGraph::idle() noexcept
{
    m_node.idle();
    m_incomingNode.idle();
    m_shared->heard = false;
}

void ParametricEQAudioGraph::render(float* interleaved, int frames) noexcept
{
    if (frames <= 0) {
        renderPass(interleaved, 0);
        return;
    }
    for (int done = 0; done < frames;) {
        const int count = std::min(kPassFrames, frames - done);
        renderPass(interleaved + qsizetype(done) * m_format.channels, count);
        done += count;
    }
}

void ParametricEQAudioGraph::renderPass(float* interleaved, int frames) noexcept
{
    Shared& s = *m_shared;
    const int channels = m_format.channels;
    if (frames > 0)
        s.passes.advance();
    m_node.render(interleaved, frames);
    m_incomingNode.render(s.incoming.data(), frames);
    // Summed and equalised even when no item's frames flowed: what a node carries over a cut
    // still sounds, and the filters ring out as they would.
    for (qsizetype i = 0, n = qsizetype(frames) * channels; i < n; ++i)
        interleaved[i] += s.incoming[size_t(i)];
    const bool flowed = m_node.rate() > 0 || m_incomingNode.rate() > 0;
    m_eq.process(interleaved, frames);

    // The tap sits behind the equaliser and before the volume, as the item taps do.
    if (PlaybackOutputMeter* meter = s.meter.load(std::memory_order_acquire); meter && flowed && frames > 0) {
        const auto [left, right] = ItemAudioTap::peaks(interleaved, frames, channels);
        s.framesSeen += frames;
        meter->ingest(left, right, double(s.framesSeen) / m_format.sampleRate);
        VisualizerTap* handler = s.visualizerTap.load(std::memory_order_acquire);
        for (int done = 0; done < frames;) {
            const int count = std::min(int(s.mono.size()), frames - done);
            const float* in = interleaved + qsizetype(done) * channels;
            for (int i = 0; i < count; ++i)
                s.mono[size_t(i)] = channels >= 2 ? (in[qsizetype(i) * channels] + in[qsizetype(i) * channels + 1]) * 0.5f
                                                  : in[qsizetype(i) * channels];
            meter->ingestWaveform(s.mono.data(), count);
            if (handler && *handler)
                (*handler)(s.mono.data(), count);
            done += count;
        }
    }

    // After a silent block there is nothing to smooth from. A block a node carried over a cut (a
    // seek's frames still on their way, a pause falling) was not silent: the level glides on there.
    const float volume = s.volume.load(std::memory_order_acquire);
    std::optional<float> start = s.heard ? std::nullopt : std::optional(volume);
    if (const quint64 request = s.startRequest.load(std::memory_order_acquire); quint32(request >> 32) != s.startSeen && flowed) {
        s.startSeen = quint32(request >> 32);
        if (const float level = std::bit_cast<float>(quint32(request)); !std::isnan(level))
            start = level;
    }
    s.gain.apply(interleaved, frames, channels, volume, nullptr, start, flowed);
    s.heard = m_node.isHeard() || m_incomingNode.isHeard();
    if (frames > 0) {
        s.written.graph = s.gain.level();
        if (m_node.rate() > 0)
            s.written.mainNode = m_node.renderedLevel();
        s.publish(s.written);
    }
}

} // namespace kavro
