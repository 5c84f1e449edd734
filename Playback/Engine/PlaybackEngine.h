// The one object through which the application plays audio: the play queue, its play order and
// the transport, over the queue player of the direct audio path, with the equaliser state, the
// equaliser graph and the output meter as long-lived companions. Views observe its fields; the
// host (the central model) installs callbacks. A QObject of the main thread; every field, operation
// and callback runs there.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include "LibraryCore/Model/Track.h"
#include "LibraryCore/Support/Observable.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Audio/AudioDeviceCatalogue.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Audio/OutputMixer.h"
#include "Playback/Audio/OverlapTimeline.h"
#include "Playback/Audio/PlaybackOutputMeter.h"
#include "Playback/Audio/QueuePlayer.h"
#include "Playback/Engine/PlaybackAlbumPlayback.h"
#include "Playback/Engine/PlaybackOutputDevice.h"
#include "Playback/Engine/PlaybackQueueMutationPolicy.h"
#include "Playback/Engine/PlaybackQueueSession.h"
#include "Playback/Engine/PreparedSuccessor.h"
#include "Playback/Engine/RepeatMode.h"
#include "Playback/Equalizer/ParametricEQAudioGraph.h"
#include "Playback/Equalizer/ParametricEQState.h"

namespace kavro {

struct PlaybackEngineTestAccess;

class PlaybackEngine final : public QObject {
    Q_OBJECT

    // Observed by the views; written only by the engine's own operations.
    KAVRO_OBSERVABLE(std::optional<Track>, currentTrack, assignCurrentTrack, private)
    KAVRO_OBSERVABLE(bool, isPlaying, assignIsPlaying, private, false)
    // The logical queue in play order, and one identifier per entry (same length), which tells
    // two entries of the same track apart across edits.
    KAVRO_OBSERVABLE(QList<Track>, queue, assignQueue, private)
    KAVRO_OBSERVABLE(QList<QUuid>, queueInstanceIds, assignQueueInstanceIds, private)
    // None exactly when the queue is empty.
    KAVRO_OBSERVABLE(std::optional<int>, currentQueueIndex, assignCurrentQueueIndex, private)
    KAVRO_OBSERVABLE(double, currentTimeSeconds, assignCurrentTimeSeconds, private, 0)
    KAVRO_OBSERVABLE(double, durationSeconds, assignDurationSeconds, private, 0)
    // The user's volume as stored (nominally 0 to 1; what plays is clamped).
    KAVRO_OBSERVABLE(float, volume, assignVolume, private, defaultVolume)
    // The current track's sound-check gain; 1 without a loudness for it.
    KAVRO_OBSERVABLE(float, soundCheckLinearGain, assignSoundCheckLinearGain, private, 1.0f)
    KAVRO_OBSERVABLE(bool, shuffleEnabled, assignShuffleEnabled, private, false)
    KAVRO_OBSERVABLE(RepeatMode, repeatMode, assignRepeatMode, private, RepeatMode::off)
    KAVRO_OBSERVABLE(QList<PlaybackOutputDevice>, availablePlaybackOutputDevices, assignAvailablePlaybackOutputDevices, private)
    // Audio currently goes through the equaliser graph instead of the queue player.
    KAVRO_OBSERVABLE(bool, parametricEQRoutingActive, assignParametricEQRoutingActive, private, false)
    // While a play request waits for an output to play into: the sentence for the user, else empty.
    // The engine shows paused meanwhile and plays once the output is back; pause() gives up waiting.
    KAVRO_OBSERVABLE(QString, playbackOutputProblem, assignPlaybackOutputProblem, private)

public:
    static constexpr float defaultVolume = 0.8f;
    static constexpr QStringView volumeKey = u"playbackVolume";
    static constexpr QStringView shuffleEnabledKey = u"playbackShuffleEnabled";
    static constexpr QStringView repeatModeKey = u"playbackRepeatMode";
    static constexpr QStringView playNextAlbumAfterAlbumKey = u"playbackPlayNextAlbumAfterAlbum";
    // Most tracks a shuffle-and-replace queues.
    static constexpr int shufflePlayQueueLimit = 19;
    // Items a queue load inserts for the current entry. The successor's item, decoded ahead, joins
    // behind it whenever the player may go on into it by itself (gapless), else waits outside.
    static constexpr int avPlayerItemLookaheadCount = 1;
    static constexpr QStringView noAudioOutputMessage =
        u"No audio output is available, so nothing can play. Playback starts as soon as an output appears.";

    using InteractionFields = QMap<QString, QString>;
    using GenreShuffleLoadMore = std::function<QList<Track>(const QSet<qint64>& excludedIds)>;

    // The output, scheduler, settings and device catalogue must outlive the engine. Volume, shuffle
    // and repeat are restored from the settings here; the queue starts empty. The engine listens to
    // the catalogue for device changes until it is destroyed.
    explicit PlaybackEngine(AudioOutput& output, Scheduler& scheduler = Scheduler::main(),
                            SettingsStore& settings = SettingsStore::standard(),
                            AudioDeviceCatalogue& devices = AudioDeviceCatalogue::system(), QObject* parent = nullptr);
    ~PlaybackEngine() override;

    // Host callbacks: single slots, called synchronously on the main thread from inside the
    // operation that causes them, only when set. To chain, read the slot and call the previous one.
    std::function<void(double seconds, double durationSeconds)> onTimeUpdate;
    // The same track may be announced twice in a row; receivers treat a repeat as harmless.
    std::function<void(const std::optional<Track>&)> onTrackChange;
    std::function<void(const Track&)> onTrackFinished;
    std::function<void(const std::optional<Track>&, const QString& message, bool skippedOn)> onPlaybackItemFailure;
    std::function<void(bool playing)> onRateChange;
    // Diagnostics: a dotted "playback." name and flat text fields.
    std::function<void(const QString& name, const InteractionFields& fields)> onInteractionEvent;
    // The tracks of the album after the finished one (finished track, source queue), or none.
    std::function<std::optional<QList<Track>>(const Track& finished, const QList<Track>& sourceQueue)> resolveNextAlbumTracks;
    // Integrated loudness of a track in LUFS; unset means unity sound-check gain.
    std::function<std::optional<double>(const Track&)> soundCheckLoudnessLUFSProvider;
    // Forwarded to the equaliser graph, which calls it when a reconnect stopped its audio engine.
    void setOnParametricEQGraphStoppedForDiagnostics(std::function<void()> callback);
    const std::function<void()>& onParametricEQGraphStoppedForDiagnostics() const noexcept
    {
        return m_onParametricEQGraphStoppedForDiagnostics;
    }

    // Play commands.
    void playAlbumTracks(const QList<Track>& tracks, int startAt, bool preserveAuthoredOrder);
    // startAt indexes the shuffled batch.
    void shuffleAlbumTracks(const QList<Track>& tracks, int startAt);
    void startGenreShuffledPlayback(const QList<Track>& firstBatch, GenreShuffleLoadMore loadMore);
    void playTrack(const Track& track);
    // asSource: the list also becomes the session's source; explicitShuffleSession: its order is final.
    void replaceQueue(const QList<Track>& tracks, int startAt, bool asSource, bool explicitShuffleSession, bool autoplay);

    // Transport. play() with nothing loaded does nothing; after the queue ran out it plays the entry
    // added behind the last one since, else the queue from its first entry.
    void play();
    void pause();
    // Pauses when playing was asked for (isPlaying), else plays.
    void togglePlayPause();
    // Frame-exact; the target is clamped to [0, scrubDurationSeconds()] when a duration is known.
    void seek(double seconds);
    // Next and previous share one single-flight window; commands inside it are dropped.
    void advanceToNext();
    void skipToPrevious();
    void jumpToQueueIndex(int index, bool logInteraction = true);
    // The length a scrubber spans: the item's duration bounded by the stored one, else what is known.
    double scrubDurationSeconds() const;
    // Position and duration as stored, without asking the player.
    std::pair<double, double> progress() const noexcept { return {currentTimeSeconds(), durationSeconds()}; }
    // Brings isPlaying in line with what the player really does; a player running while the engine
    // believes it paused is paused (the engine's state wins).
    void reconcileTransportStateWithPlayer();

    // Plays the entry after the first one holding the track; false (nothing changes) when there is none.
    bool playNextAfterFailure(qint64 skippingFailedTrackId);

    // Queue editing and modes. Edits that keep the current entry keep its item playing untouched;
    // the successor made ahead follows the entry that now comes next.
    // Inserts right after the current entry, in the given order (also with shuffle on).
    void insertNext(const QList<Track>& tracks);
    void insertNext(const Track& track) { insertNext(QList<Track>{track}); }
    void appendToQueue(const QList<Track>& tracks);
    void appendToQueue(const Track& track) { appendToQueue(QList<Track>{track}); }
    void playAfter(const QList<Track>& tracks) { appendToQueue(tracks); }
    void playAfter(const Track& track) { appendToQueue(QList<Track>{track}); }
    void removeTrackFromQueue(qint64 id);
    // Every entry of each track; for tracks that left the library too.
    void removeTracksFromQueue(const QSet<qint64>& ids);
    void removeQueueItem(int index);
    // to: an insert-before position; the queue's count means the end.
    void moveQueueItem(int from, int to);
    void toggleShuffle();
    void cycleRepeatMode();

    // Equaliser routing: the now-playing track plays through the graph while the feature switch and
    // the equaliser are on; the queue player keeps the same item, paused and silent.
    enum class ParametricEQRoutingMutationPhase { willBegin, didEnd };
    bool isParametricEQRoutingActive() const noexcept { return parametricEQRoutingActive(); }
    void refreshParametricEQRouting();
    void reconcileParametricEQRoutingIfNeeded() { refreshParametricEQRouting(); }
    // The routing decision without the current-track test.
    bool shouldRouteNowPlayingThroughParametricEQ() const;
    // After an edit in the equaliser views: pushes the bands and refreshes the routing.
    void syncParametricEQToGraph();
    // Pushes the bands and the switch to the graph, routed or not.
    void applyParametricEQToAudioGraph();
    void parametricEQTogglePlayPause();
    void parametricEQSeek(double seconds);
    void enterParametricEQRouting();
    void exitParametricEQRouting(bool resumeQueuePlayer);
    void fadeParametricEQToDry();
    bool parametricEQExitAwaitsDry();
    ParametricEQState& parametricEQ() noexcept { return m_parametricEQState; }
    VisualizerAudioState visualizerAudioState() { return m_outputMeter.visualizer().snapshot(); }
    ParametricEQAudioGraphState parametricEQGraphStateForDiagnostics() const noexcept
    {
        return m_parametricEQAudioGraph.state();
    }
    void failNextParametricEQEngineStartForDiagnostics() { m_parametricEQAudioGraph.failNextEngineStartForDiagnostics(); }
    void simulateParametricEQConfigurationChangeForDiagnostics()
    {
        m_parametricEQAudioGraph.simulateConfigurationChangeForDiagnostics();
    }
    // Around each routing mutation: willBegin, then didEnd before the pending work is drained.
    std::function<void(ParametricEQRoutingMutationPhase)> onParametricEQRoutingMutationPhaseForDiagnostics;

    // Volume and sound check: recomputes the sound-check gain of the current track and, when asked,
    // applies the effective output volume to the path that plays.
    void refreshSoundCheckGain(bool applyVolume);
    // Clamped to 0...1 (not a number gives 0), applied at once and stored.
    void setVolume(float volume);

    // The play-next-album setting, read at each use; on when never stored.
    bool isPlayNextAlbumAfterAlbumEnabled() const;

    // Output devices. The stored choice, whether or not its device is present.
    std::optional<QString> playbackOutputDeviceUniqueID() const;
    // Trimmed; none or blank means the system default. Stores the choice and applies it.
    void setPlaybackOutputDeviceUniqueID(const std::optional<QString>& uniqueID);
    // For a picker: the stored UID while its device is listed, else empty (the system default).
    QString playbackOutputPickerSelection() const;
    void setPlaybackOutputPickerSelection(const QString& uniqueID) { setPlaybackOutputDeviceUniqueID(uniqueID); }
    // AirPlay is offered only while the queue player carries the audio.
    bool isAirPlayOutputAvailable() const noexcept { return !parametricEQRoutingActive(); }

    // The queue player while it carries the audio (the AirPlay route attaches to it), else null.
    QueuePlayer* airPlayRoutePlayer() noexcept { return parametricEQRoutingActive() ? nullptr : &m_player; }
    PlaybackOutputMeter& outputMeter() noexcept { return m_outputMeter; }
    const PlaybackOutputMeter& outputMeter() const noexcept { return m_outputMeter; }

private:
    friend struct PlaybackEngineTestAccess;

    // min(max(volume × sound-check gain, 0), 1); a product that is not a number counts as 0.
    float effectiveOutputVolume() const noexcept;
    void reactToIsPlayingChange();

    // Loading.
    // Takes its own copy: callers may pass the queue that the load replaces.
    void loadPlayer(QList<Track> tracks, int startAt, bool autoplay);
    void loadPlayerBody(const QList<Track>& tracks, int startAt, bool autoplay);
    void replaceLogicalQueue(const QList<Track>& tracks, std::optional<int> currentIndex);
    QueuePlayer::ItemPtr makePlayerItem(const Track& track);
    PlaybackQueueSession::PlayOrder playbackOrder(const QList<Track>& tracks, std::optional<qint64> startTrackId,
                                                  std::optional<int> startIndex = std::nullopt) const;
    void shuffleAndReplaceQueue(const QList<Track>& tracks, int startAt);
    bool canJumpWithinExistingAlbumSession(const QList<Track>& tracks, bool preserveAuthoredOrder) const;
    void drainPendingAlbumPlayback();
    void applyPlayAlbumTracks(const PlaybackAlbumPlaybackPolicy::Request& request);
    void endGenreShuffle();
    bool tryExtendGenreShuffleQueue();
    void startQueuePlaybackAfterTrackChange();

    // Player wiring and gapless advance.
    void wirePlayer();
    void handleTimeTick(double seconds);
    void handleItemPlayedToEnd(const QueuePlayer::ItemPtr& item);
    void refreshCurrentTrackFromItem();
    std::optional<Track> trackForPlayerItem(const QueuePlayer::ItemPtr& item) const;
    QList<Track> queueTracksMatchingPath(const QString& path) const;
    void prepareOffQueueSuccessor();
    bool preparedSuccessorFits() const;
    // Puts the prepared successor behind the current item with Advance at item end when the
    // natural next entry is the successor, else takes it out with Pause at item end.
    void syncGaplessArming();
    // With repeat one and nothing holding the track's end: the fresh item of the current track the
    // wrap plays on into (made and decoding ahead here), else null.
    QueuePlayer::ItemPtr repeatOneWrapItem();
    // At the end of a track that repeats: the player went on into its fresh item, which becomes
    // current. False when it did not (nothing was armed, or the end was held).
    bool wrapIntoRepeatOneItem();
    bool gaplessArmingAllowed() const;
    void stageImmediateSuccessorForAdvance();
    void advanceAfterEnd();
    bool advanceToQueuedSuccessor(bool manualSkip);
    void advancePastEndOfQueue();
    // Transport.
    enum class FastQueueJumpResult { notHandled, restarted, advanced };
    FastQueueJumpResult tryFastJumpWithinQueue(int index, bool autoplay);
    void reloadQueueAt(int index);
    // Item failure.
    void observeCurrentPlayerItemStatus();
    void handleItemStatus(const QueuePlayer::ItemPtr& item);
    void schedulePlaybackStartWatchdog(const QueuePlayer::ItemPtr& item);
    // A play request without an output waits (paused, with the problem shown) instead of blaming
    // the file; the output's return plays it.
    void reactToOutputAvailability();
    void handleFailedPlayerItem(const QueuePlayer::ItemPtr& item);
    QString playbackFailureMessage(const QueuePlayer::ItemPtr& item, const std::optional<Track>& track) const;
    void stopAfterPlaybackFailure();
    // Queue editing.
    PlaybackQueueMutationPolicy::Decision evaluateQueueMutation(PlaybackQueueMutationPolicy::Action action,
                                                                const QList<Track>& tracks);
    void appendTracksToQueuePreservingItems(const QList<Track>& tracks);
    void applyQueueReorder(const QList<Track>& newQueue, std::optional<int> oldCurrentIndex, int sourceIndex,
                           int destinationIndex);
    void rebuildPlayerQueuePreservingCurrentItem(const QList<Track>& newQueue, int currentIndex);
    void resyncAVPlayerLookaheadPreservingCurrentItem();
    // Volume.
    void applyEffectiveOutputVolume();
    // Crossfade.
    void evaluateNaturalEndCrossfade(double current, double duration);
    // An update found the window open early: the overlap's start, looked at again on time.
    void evaluateNaturalEndCrossfadeOnTime(quint64 generation, qint64 trackId);
    // The length of the song at this queue index in seconds; not a number when not known.
    double incomingSongSeconds(int index) const;
    void beginNaturalEndCrossfade(double overlapSeconds);
    void beginDryCrossfade(const Track& incoming, double overlapSeconds);
    void beginEQCrossfade(const Track& incoming, double overlapSeconds);
    void crossfadeRampTick(quint64 generation);
    void finishDryCrossfadeHandoff();
    void finishEQCrossfadeHandoff();
    void handleEQCrossfadeIncomingFailed();
    void cancelActiveCrossfade();
    bool isCrossfading() const noexcept;
    // A pause holds a dry overlap where it stands, both songs falling silent at their levels; the
    // next play resumes the mix there. False without a dry overlap to hold or to resume.
    bool holdDryCrossfade();
    bool resumeDryCrossfade();
    // The incoming song a dry overlap handed over a moment ago plays on the overlap player until the
    // queue player's first block takes it. Paused (goesOnElsewhere false), it falls silent there
    // and rises on the queue player with the next play; for a reader that goes on with the queue
    // player's item from the frame it reached (the graph), it stops there at once. False when the
    // overlap player holds no such song.
    bool letGoOfHandedOverSong(bool goesOnElsewhere);
    // A seek of the outgoing track inside an overlap, on either path: a target in it moves the
    // overlap (on the dry path the incoming side here, the outgoing seek and then its line the
    // caller's; the graph moves its own), past its end hastens it to its hand-over. Returns what
    // the seek does to it.
    OverlapTimeline::Seek::Kind carryOverlapThroughSeek(double seconds);
    // Cancels an overlap whose incoming entry is no longer the one that follows, or that the setting
    // or the repeat mode no longer allows; an end held back for it is then taken at once.
    void reviewRunningCrossfade();
    void handleOverlapItemProblem(const QueuePlayer::ItemPtr& item);
    void applyIncomingFadeInIfEnabled();
    void incomingFadeTick(quint64 generation);
    // A volume change while a dry overlap or a fade-in runs: its lines go on from where it stands
    // on the clock, at the new level.
    void retargetDryCrossfade(float level);
    void retargetIncomingFade(float level);
    // Equaliser routing.
    void reloadParametricEQRoutingForCurrentTrack(bool autoplay);
    void wireParametricEQTimeForwarding();
    void pushLiveParametricEQ();
    void handleParametricEQConfigurationChange();
    bool beginParametricEQRoutingMutation();
    void finishParametricEQRoutingMutation();
    void drainPendingParametricEQRoutingWork();
    void clearPendingParametricEQRoutingWork();
    void reloadParametricEQRoutingBody(const Track& track, bool autoplay);
    void restoreQueuePlaybackAfterFailedEQRouting(bool wasPlaying);
    void setParametricEQPlaybackState(bool playing, std::optional<double> current);
    void updateNowPlayingTime(double current, std::optional<double> duration);
    // Pauses the queue player at volume 0 behind the graph.
    void silenceQueuePlayer();
    // Whether the graph plays the queue player's own current item (then both stand at one frame).
    bool graphSharesQueuePlayerItem() const;
    // Where the queue player's current item stands, in seconds; the engine's time without one.
    double queuePlayerItemSeconds() const;
    // Whether a dry overlap runs that the graph can go on with, and whether its incoming song's
    // seek has yet to bring its frames (the switch then waits, as for the outgoing song's).
    bool canCarryDryOverlapIntoGraph() const;
    // The mirror: the graph's overlap goes on on the dry path once its bands have faded out where
    // it plays (the switch waits for that, and for a seek's frames, up to a grace).
    bool canCarryGraphOverlapToDry() const;
    bool graphOverlapExitAwaitsDry();
    void carryGraphOverlapToDry(const ParametricEQAudioGraph::CarriedOverlap& carried, bool playing);
    bool isDryOverlapSeeking() const;
    // The switch onto the graph inside a dry overlap: the graph goes on with it.
    void carryDryOverlapIntoGraph();
    // Which of the queue player and the graph the mixer pulls; both change in one render block.
    void pullGraphInsteadOfQueuePlayer(bool graph);
    // Output devices.
    void installPlaybackOutputHardwareListener();
    void removePlaybackOutputHardwareListener();
    void applyPlaybackOutputDevice();

    // The single-flight guard of next and previous: false (and the ".suppressed" event) while it holds.
    bool passTransportGuard(const QString& eventName);
    void emitInteraction(const QString& name, const InteractionFields& fields);
    void announceTrackChange();
    void announceRateChange(bool playing);

    Scheduler& m_scheduler;
    SettingsStore& m_settings;
    AudioOutput& m_output;
    AudioDeviceCatalogue& m_devices;
    bool m_outputHardwareListenerInstalled = false;
    // The output's one source; every path that plays (queue player, overlap, graph) is an input.
    OutputMixer m_mixer;
    ParametricEQState m_parametricEQState;
    ParametricEQAudioGraph m_parametricEQAudioGraph{m_mixer.format(), m_scheduler};
    PlaybackOutputMeter m_outputMeter{m_scheduler};
    QueuePlayer m_player; // built after the companions, released before them
    // Carries the incoming track during a dry crossfade; silent and empty otherwise. A mixer input
    // after the queue player, sharing its render passes so the incoming item can move over.
    QueuePlayer m_crossfadeOverlapPlayer;

    PlaybackQueueSession m_queueSession;
    PlaybackAlbumPlaybackCoalescer m_albumPlaybackCoalescer;
    std::optional<PreparedSuccessor> m_preparedSuccessor;
    QueuePlayer::ItemPtr m_repeatOneItem; // see repeatOneWrapItem()
    std::optional<QDateTime> m_transportGuardUntil;
    int m_seekInFlightCount = 0;
    std::weak_ptr<PlayerItem> m_statusObservedItem;
    bool m_isRecoveringFromPlaybackFailure = false;
    // The item of the last entry once it ended with nothing to go on to; it stays current, at its end.
    std::weak_ptr<PlayerItem> m_queueEndedItem;
    std::weak_ptr<PlayerItem> m_handledFailedItem; // an item fails once, however many ways it reports it
    quint64 m_playbackStartWatchdogGeneration = 0;
    std::optional<qint64> m_crossfadeArmedTrackId;
    // A volume ramp at 30 steps per second towards a level fixed at its start; a tick posted for
    // an older generation does nothing.
    struct CrossfadeVolumeRamp {
        int counter = 0;
        int steps = 1;
        double intervalSeconds = 0;
        float target = 0;
        double startSeconds = 0; // on the scheduler's monotonic clock: ticks keep to it, as a repeating timer's do
        std::optional<double> pausedSeconds; // when a pause held the ramp, on the same clock
        // Seconds until the next tick is due from now.
        double nextDelay(double now) const { return std::max(0.0, startSeconds + (counter + 1) * intervalSeconds - now); }
        // How far along its line the ramp stands, 0 to 1 (held where a pause stopped it).
        double progress(double now) const
        {
            const double total = steps * intervalSeconds;
            const double at = pausedSeconds.value_or(now) - startSeconds;
            return total > 0 ? std::clamp(at / total, 0.0, 1.0) : 1.0;
        }
    };
    std::optional<CrossfadeVolumeRamp> m_crossfadeRamp; // present exactly while a dry overlap runs
    std::optional<CrossfadeVolumeRamp> m_crossfadeIncomingFade;
    std::weak_ptr<PlayerItem> m_crossfadeIncomingFadeAfter; // the item skipped, which the fade-in's line waits to leave
    quint64 m_crossfadeRampGeneration = 0;
    quint64 m_crossfadeIncomingFadeGeneration = 0;
    quint64 m_crossfadeOnTimeGeneration = 0; // an overlap's start asked for on time; only the last one counts
    // The incoming item on the overlap player, and the entry it was started for.
    QueuePlayer::ItemPtr m_crossfadeOverlapItem;
    QUuid m_crossfadeIncomingInstanceId;
    double m_crossfadeOverlapSeconds = 0;
    // A dry overlap moved by a seek: the outgoing level's line from there (from, seconds), set once
    // the outgoing seek is asked for.
    std::optional<std::pair<float, double>> m_crossfadeMovedOutgoingLine;
    bool m_crossfadeIncomingEnded = false;
    // True from a crossfade's start until its hand-off or cancellation: the end of the outgoing item
    // does not advance the queue meanwhile; such an end is kept here for the hand-off or a cancel.
    bool m_crossfadeSuppressNaturalAdvance = false;
    std::weak_ptr<PlayerItem> m_crossfadeHeldEndItem;
    PlaybackQueueMutationPolicy::Expirations m_queueMutationBurstExpirations;
    GenreShuffleLoadMore m_genreShuffleLoadMore;
    QSet<qint64> m_genreShuffleExcludedIds;
    std::function<void()> m_onParametricEQGraphStoppedForDiagnostics;
    bool m_parametricEQRoutingMutationInProgress = false;
    // While the graph takes the item over, the queue player stays armed as it was (it is still heard).
    bool m_queuePlayerArmingHeld = false;
    // The queue player's end met before the graph took over is taken as the dry path's.
    bool m_takingQueuePlayerEndsDry = false;
    bool m_pendingParametricEQRefresh = false;
    std::optional<bool> m_pendingParametricEQReloadAutoplay;
    bool m_pendingParametricEQConfigurationReload = false;
    std::optional<double> m_pendingParametricEQSeekSeconds;
    bool m_pendingParametricEQBandApply = false;
    int m_eqSeekInFlightCount = 0;
    bool m_routingExitAwaitsFall = false; // a switch off the graph waits for its overlap or its bands to fall away
    bool m_overlapLevelReturnPending = false; // an overlap was cancelled: the outgoing level comes back first
    std::optional<double> m_routingExitDryDeadline; // on the scheduler's clock: the switch off waits no longer
    std::optional<double> m_routingEnterDeadline;   // the switch on waits for a dry seek's frames no longer
};

// "willBegin", "didEnd".
inline QString toText(PlaybackEngine::ParametricEQRoutingMutationPhase phase)
{
    return phase == PlaybackEngine::ParametricEQRoutingMutationPhase::willBegin ? QStringLiteral("willBegin")
                                                                                : QStringLiteral("didEnd");
}

} // namespace kavro
