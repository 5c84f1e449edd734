#include "Playback/Equalizer/ParametricEQAudioGraph.h"

#include "Playback/Audio/AudioDecoder.h"
#include "Playback/Audio/ItemAudioTap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace kavro {

namespace {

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
    float gain = 1.0f;
    bool flowing = false;
    qint64 framesSeen = 0;
    std::vector<float> mono;
};

ParametricEQAudioGraph::ParametricEQAudioGraph(const AudioFormat& format, Scheduler& scheduler)
    : m_format(format)
    , m_scheduler(scheduler)
    , m_context(std::make_unique<QObject>())
    , m_node(format, scheduler)
    , m_shared(std::make_unique<Shared>())
{
    m_shared->mono.resize(size_t(ItemAudioTap::kMonoFrames));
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
    cancelCrossfade();
    m_state = ParametricEQAudioGraphState::loading;
    stopTimeTimer();
    ++m_scheduleGeneration;
    m_scheduledStartSeconds = 0;
    m_currentTimeSeconds = 0;
    m_durationSeconds = 0;
    m_didNotifyPlaybackFinished = false;
    // The item already playing (taken over without a gap) keeps playing through the load.
    const bool continuing = prepared && prepared == m_item && m_node.isPlayRequested();
    if (!continuing)
        m_node.pause();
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
        m_item = item;
        swapItem(item);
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
    m_node.pause();
    m_isPlaying = false;
    stopTimeTimer();
}

void ParametricEQAudioGraph::stop()
{
    cancelCrossfade();
    m_node.pause();
    ++m_scheduleGeneration;
    m_isPlaying = false;
    stopTimeTimer();
    m_scheduledStartSeconds = 0;
    m_currentTimeSeconds = 0;
    m_didNotifyPlaybackFinished = false;
    if (!m_item)
        m_state = ParametricEQAudioGraphState::idle;
}

void ParametricEQAudioGraph::seek(double seconds)
{
    double target = seconds > 0 ? seconds : 0.0;
    target = std::min(target, std::max(m_durationSeconds, 0.0));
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
    cancelCrossfade();
    stopTimeTimer();
    m_node.pause();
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

void ParametricEQAudioGraph::render(float* interleaved, int frames) noexcept
{
    Shared& s = *m_shared;
    m_node.render(interleaved, frames);
    const bool flowed = m_node.rate() > 0;
    const int channels = m_format.channels;
    if (flowed)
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

    // The gain moves linearly from the last block's to the volume across this block.
    const float target = s.volume.load(std::memory_order_acquire);
    const float start = s.flowing ? s.gain : target;
    if (start == target) {
        if (target != 1.0f)
            for (qsizetype i = 0, n = qsizetype(frames) * channels; i < n; ++i)
                interleaved[i] *= target;
    } else {
        for (int frame = 0; frame < frames; ++frame) {
            const float gain = start + (target - start) * float(frame + 1) / float(frames);
            for (int channel = 0; channel < channels; ++channel)
                interleaved[qsizetype(frame) * channels + channel] *= gain;
        }
    }
    s.gain = target;
    s.flowing = flowed;
}

} // namespace kavro
