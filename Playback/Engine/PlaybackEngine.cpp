#include "Playback/Engine/PlaybackEngine.h"

#include <QPointer>

namespace kavro {

PlaybackEngine::PlaybackEngine(AudioOutput& output, Scheduler& scheduler, SettingsStore& settings,
                               AudioDeviceCatalogue& devices, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_settings(settings)
    , m_output(output)
    , m_devices(devices)
    , m_mixer(output.format())
    , m_parametricEQState(settings)
    , m_player(m_mixer.format(), scheduler)
    , m_crossfadeOverlapPlayer(m_mixer.format(), scheduler)
{
    m_player.setRenderPassClock(&m_mixer.renderPasses());
    m_crossfadeOverlapPlayer.setRenderPassClock(&m_mixer.renderPasses());
    m_mixer.addInput(&m_player);
    m_mixer.addInput(&m_crossfadeOverlapPlayer);
    m_mixer.addInput(&m_parametricEQAudioGraph);
    m_mixer.setPulled({{&m_parametricEQAudioGraph, false}});
    m_player.setOutputMeter(&m_outputMeter);
    // The incoming track of an overlap is metered too.
    m_crossfadeOverlapPlayer.setOutputMeter(&m_outputMeter);
    m_output.setSource(&m_mixer);
    connect(this, &PlaybackEngine::isPlayingChanged, this, &PlaybackEngine::reactToIsPlayingChange);
    m_output.onAvailabilityChanged = [engine = QPointer(this)] {
        if (engine)
            engine->reactToOutputAvailability();
    };
    // Every change of track, the gapless advance included, brings the new track's sound-check gain.
    connect(this, &PlaybackEngine::currentTrackChanged, this, [this] { refreshSoundCheckGain(true); });
    // Linux has no external-playback switch on the player: the AirPlay route follows
    // airPlayRoutePlayer(), which already reads the routing flag.

    if (m_settings.contains(volumeKey.toString())) {
        if (const auto stored = m_settings.doubleValue(volumeKey.toString()))
            assignVolume(float(*stored));
        else if (const auto storedInt = m_settings.intValue(volumeKey.toString()))
            assignVolume(float(*storedInt));
    }
    if (const auto stored = m_settings.boolValue(shuffleEnabledKey.toString()))
        assignShuffleEnabled(*stored);
    if (const auto stored = m_settings.stringValue(repeatModeKey.toString()))
        if (const auto mode = fromText<RepeatMode>(*stored))
            assignRepeatMode(*mode);

    m_player.setVolume(effectiveOutputVolume());
    // The engine advances the player itself, so it never moves on at an item's end.
    m_player.setActionAtItemEnd(QueuePlayer::ActionAtItemEnd::Pause);
    // Our player never waits to minimise stalling and has no external-playback allowance: nothing
    // to switch off or allow here.
    installPlaybackOutputHardwareListener();
    m_parametricEQAudioGraph.setOutputMeter(&m_outputMeter);
    m_parametricEQAudioGraph.setVolume(effectiveOutputVolume());
    wirePlayer();
    m_parametricEQAudioGraph.apply(m_parametricEQState.bands(), m_parametricEQState.isEnabled());
    wireParametricEQTimeForwarding();
    m_parametricEQState.onBandsChanged = [engine = QPointer(this)] {
        if (engine)
            engine->pushLiveParametricEQ();
    };
    m_parametricEQAudioGraph.onConfigurationChange = [engine = QPointer(this)] {
        if (engine)
            engine->handleParametricEQConfigurationChange();
    };
    m_parametricEQAudioGraph.onCrossfadeIncomingFailed = [engine = QPointer(this)] {
        if (engine)
            engine->handleEQCrossfadeIncomingFailed();
    };
    refreshParametricEQRouting();
    refreshSoundCheckGain(true);
}

PlaybackEngine::~PlaybackEngine()
{
    m_output.onAvailabilityChanged = nullptr;
    // Nothing renders the players or the graph once this returns.
    m_output.setSource(nullptr);
    removePlaybackOutputHardwareListener();
    // The player drops its items, observers and time observers with itself.
}

void PlaybackEngine::setOnParametricEQGraphStoppedForDiagnostics(std::function<void()> callback)
{
    m_onParametricEQGraphStoppedForDiagnostics = callback;
    m_parametricEQAudioGraph.onReloadDidStopEngineForDiagnostics = std::move(callback);
}

bool PlaybackEngine::isPlayNextAlbumAfterAlbumEnabled() const
{
    return m_settings.boolValue(playNextAlbumAfterAlbumKey.toString()).value_or(true);
}

void PlaybackEngine::reactToIsPlayingChange()
{
    m_outputMeter.setPlaybackRunning(isPlaying());
    m_outputMeter.visualizer().setPlaying(isPlaying());
    if (!isPlaying())
        return;
    // A new request to play finds out afresh whether an output is there, and says so again if not;
    // it is looked at once the command that asked is done, so that command is not undone halfway.
    assignPlaybackOutputProblem({});
    if (!m_output.unavailableReason().isEmpty())
        m_scheduler.post([this] { reactToOutputAvailability(); }, 0, this);
}

void PlaybackEngine::emitInteraction(const QString& name, const InteractionFields& fields)
{
    // Copied first: a callback may replace its own slot.
    if (const auto callback = onInteractionEvent)
        callback(name, fields);
}

void PlaybackEngine::announceTrackChange()
{
    if (const auto callback = onTrackChange)
        callback(currentTrack());
}

void PlaybackEngine::announceRateChange(bool playing)
{
    if (const auto callback = onRateChange)
        callback(playing);
}

} // namespace kavro
