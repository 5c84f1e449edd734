// The equaliser's own audio path, used instead of the queue player while the equaliser is on: one
// file at a time (a player item, possibly the very item the queue player holds) through the
// eight-band equaliser, at the graph's own volume, metered behind the equaliser. An input of the
// engine's OutputMixer; operations, timers and callbacks run on the main thread, render() on the
// render thread.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <QList>
#include <QString>

#include "LibraryCore/Support/Error.h"
#include "LibraryCore/Support/Scheduler.h"
#include "Playback/Audio/AudioOutput.h"
#include "Playback/Audio/OverlapTimeline.h"
#include "Playback/Audio/PlaybackOutputMeter.h"
#include "Playback/Audio/QueuePlayer.h"
#include "Playback/Equalizer/ParametricEQBand.h"
#include "Playback/Equalizer/ParametricEQProcessor.h"

namespace kavro {

struct PlaybackEngineTestAccess;

enum class ParametricEQAudioGraphState { idle, loading, loaded, failed };

class ParametricEQAudioGraphError : public Error {
public:
    enum class Kind { unsupportedAudioFormat, reloadAlreadyInProgress, engineStartFailedForDiagnostics, crossfadeFormatMismatch };
    explicit ParametricEQAudioGraphError(Kind kind);
    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

class ParametricEQAudioGraph final : public AudioRenderSource {
public:
    using ItemPtr = QueuePlayer::ItemPtr;
    using VisualizerTap = std::function<void(const float* monoSamples, int count)>;
    static constexpr double timeInterval = 0.25;

    // Renders in the output's format; the scheduler runs the position timer and the callbacks.
    ParametricEQAudioGraph(const AudioFormat& format, Scheduler& scheduler);
    ~ParametricEQAudioGraph() override;
    ParametricEQAudioGraph(const ParametricEQAudioGraph&) = delete;
    ParametricEQAudioGraph& operator=(const ParametricEQAudioGraph&) = delete;

    // Maps the bands onto the equaliser; nothing while loading.
    void apply(const QList<ParametricEQBand>& bands, bool enabled);

    // Opens the file's header synchronously (throws on a file that cannot be played) and makes it
    // current; returns its duration. A prepared item of the same path is played as it stands (the
    // queue player's current item, or a successor decoded ahead), so nothing is decoded twice.
    // Throws ParametricEQAudioGraphError or the decoder's error; the state is then failed and the
    // previous file stays.
    double load(const QString& path, bool autoplay, ItemPtr prepared = {});
    // Plays (or only positions) the loaded file from seconds on. An item already standing there is
    // not repositioned. At or past the end nothing happens. Throws when the start fails.
    void play(double fromSeconds, bool startPlayback);
    // Plays (or holds) the loaded item on from where it stands, never repositioning it: the hand-over
    // from another reader of the same item. Throws when the start fails.
    void takeOver(bool startPlayback);
    // A running crossfade is held where it stands, both files paused, and the next play() resumes
    // the mix there.
    void pause();
    // Stops and forgets the position; the file stays loaded.
    void stop();
    // Repositions, keeping playing or paused. A target at or past the end is the file's end. A
    // target inside a running crossfade's overlap moves both files and their levels there.
    void seek(double seconds);
    void togglePlayPause();
    // The file that follows without a gap when the current one ends (null: none). The end of the
    // current file is still reported, and the graph goes on playing the next one.
    void setNextItem(ItemPtr item);

    void setVolume(float volume);
    // The next file to play starts at silence and rises along a straight line to the graph's
    // volume over the seconds given, and the one playing fades out as it goes (a skip's fade-in).
    void fadeInNextItem(double seconds);
    float volume() const noexcept { return m_volume; }
    // The level the output had in the last pass (volume and fades included); any thread.
    float outputLevel() const noexcept;
    // The level of the graph's own gain in the last pass (its volume, or a glide towards it); any thread.
    float gainLevel() const noexcept;
    // The item taken over plays on from this level (another reader's, volume included) and moves
    // to the graph's own volume in a few milliseconds.
    void startFromLevel(float level);
    // True while the last pass sounded (frames, or what a node carried over a cut); any thread.
    bool isHeard() const noexcept;
    // True while the last pass sounded an overlap's incoming file (one cancelled and falling
    // included); any thread.
    bool isIncomingHeard() const noexcept { return m_incomingNode.isHeard(); }
    // The bands last applied pass through, and the output has faded to them.
    bool isDry() const noexcept { return m_eq.isDry(); }
    // True while a seek's frames are on their way: until then the graph sounds what its node
    // carries over the cut, which no other reader of the item could go on from.
    bool isSeeking() const noexcept { return m_node.isSeeking(); }
    // The same for either file of a running crossfade, or while either crosses from what it carried
    // over a seek into the new frames: its level read now is not yet the one its line plays.
    bool isCrossfadeSeeking() const noexcept
    {
        return m_crossfade
               && (m_node.isSeeking() || m_node.isCarryingOver() || m_incomingNode.isSeeking() || m_incomingNode.isCarryingOver());
    }
    // True once the current file's level last asked for (an overlap's end, a level to go on from)
    // was rendered: an overlap begun before would start from the level before.
    bool hasRenderedLevel() const noexcept { return m_node.hasRenderedLevel(); }
    // True while the render thread's news of the current file (its end, a join into the next)
    // has not reached the main thread: the file named current may already have ended.
    bool hasUntakenEvents() const noexcept { return m_node.hasUntakenEvents(); }
    bool isPlaying() const noexcept { return m_isPlaying; }
    double currentTimeSeconds() const noexcept { return m_currentTimeSeconds; }
    double durationSeconds() const noexcept { return m_durationSeconds; }
    ParametricEQAudioGraphState state() const noexcept { return m_state; }
    bool isReloading() const noexcept { return m_state == ParametricEQAudioGraphState::loading; }
    // The item playing, or null, and the one that follows it.
    ItemPtr currentItem() const { return m_item; }
    ItemPtr nextItem() const { return m_nextItem; }

    // Crossfades from the current file into another over the overlap: the other file plays from its
    // start on a second player node ahead of the equaliser, the two levels move along straight
    // lines (30 steps a second) and then the main node takes the incoming item over at the frame
    // it reached, and the completion runs. Meanwhile the current file's end is not reported. Opens
    // the file's header here (throws on one that cannot be played). Starts nothing while loading,
    // while a crossfade runs, without a loaded file, or for a file without frames: the caller sees
    // isCrossfadeActive() false. A prepared item of the same path is played as it stands.
    void beginCrossfade(const QString& path, double overlapSeconds, std::function<void()> completion,
                        ItemPtr prepared = {});
    // Goes on with an overlap another reader played into the loaded item (taken over with
    // takeOver()): the current item falls from its level and the incoming one, from the frame it
    // reached, rises from its own (both relative to the graph's volume), the lines ending once the
    // rest of the overlap has played; the hand-over and the completion follow as after
    // beginCrossfade(). Paused, it is held as a pause holds one, and the next play() resumes it.
    // outgoingEnded: the current item already played to its end. Starts nothing while loading,
    // while a crossfade runs or without a loaded file.
    struct CarriedOverlap {
        ItemPtr incoming;
        double overlapSeconds = 0;
        double progress = 0; // how far along its lines, 0 to 1
        float outgoingLevel = 1;
        float incomingLevel = 0;
        bool outgoingEnded = false;
    };
    void continueCrossfade(const CarriedOverlap& overlap, std::function<void()> completion);
    // Where a running crossfade stands, for another reader to go on with it: its levels relative
    // to the graph's volume. None without one, or when its incoming file cannot move (it failed,
    // ended or left the node).
    std::optional<CarriedOverlap> carriedCrossfade() const;
    // Lets a running crossfade go to the reader that took it over (the graph no longer pulled):
    // the incoming node stops at once and drops its item; the completion is not called.
    void releaseCrossfade();
    // Abandons a running crossfade at once; the completion is not called. A current file that ended
    // meanwhile is then reported as ended, while playing.
    void cancelCrossfade();
    bool isCrossfadeActive() const noexcept { return m_crossfade.has_value(); }
    // What a seek of the current file to these seconds does to a running crossfade (cancel
    // without one): seek() carries a move itself; the caller hands over or cancels.
    OverlapTimeline::Seek crossfadeSeek(double seconds) const;
    // Brings a running crossfade to its end now: the current file falls out and the incoming one
    // rises where it stands, then the hand-over follows.
    void hastenCrossfade();
    ItemPtr incomingCrossfadeItem() const { return m_crossfade ? m_crossfade->item : nullptr; }

    // Not owned; the meter outlives the graph.
    void setOutputMeter(PlaybackOutputMeter* meter);
    // Called on the render thread with the mono output while a meter is attached.
    void setVisualizerTap(VisualizerTap handler);

    // The output was rebuilt or took another format: the graph forgets its format and tells
    // onConfigurationChange, which reloads.
    void outputConfigurationChanged();
    void resetForFallback();
    void invalidateConnectedFormat() { m_formatConnected = false; }
    void failNextEngineStartForDiagnostics() { m_failNextEngineStart = true; }
    void simulateConfigurationChangeForDiagnostics() { outputConfigurationChanged(); }

    std::function<void(double seconds, double durationSeconds)> onTimeUpdate;
    std::function<void()> onPlaybackFinished;
    std::function<void()> onConfigurationChange;
    std::function<void()> onReloadDidStopEngineForDiagnostics;
    // The incoming file of a crossfade failed part way: the crossfade is cancelled already.
    std::function<void()> onCrossfadeIncomingFailed;

    // Render thread.
    void render(float* interleaved, int frames) noexcept override;
    void idle() noexcept override;

private:
    friend struct PlaybackEngineTestAccess;
    void renderPass(float* interleaved, int frames) noexcept;
    // Drops a level to start from that never flowed: what plays next starts by the usual rule.
    void forgetStartLevel() noexcept;
    struct Shared;

    void connectIfNeeded();
    void prepareEngineIfNeeded();
    void startTimeTimer();
    void stopTimeTimer();
    void timeTick(quint64 generation);
    void handleNodeEnd(const ItemPtr& item);
    void finishSegment();
    void reportTime();
    void start(bool startPlayback);
    double itemDuration(const ItemPtr& item) const;
    void swapItem(const ItemPtr& item);
    void crossfadeTick(quint64 generation);
    void resumeCrossfade();
    void moveCrossfade(double seconds, const OverlapTimeline::Seek& move);
    void postCrossfadeTick();
    void finishCrossfadeHandoff();
    void handleIncomingNodeProblem(const ItemPtr& item, bool failed);

    const AudioFormat m_format;
    Scheduler& m_scheduler;
    std::unique_ptr<QObject> m_context; // drops posted work when the graph goes
    QueuePlayer m_node;
    QueuePlayer m_incomingNode; // the crossfade's incoming file; silent and empty otherwise
    ParametricEQProcessor m_eq;
    std::unique_ptr<Shared> m_shared;

    ItemPtr m_item;
    ItemPtr m_nextItem;
    ParametricEQAudioGraphState m_state = ParametricEQAudioGraphState::idle;
    bool m_formatConnected = false;
    bool m_engineRunning = false;
    bool m_failNextEngineStart = false;
    bool m_didNotifyPlaybackFinished = false;
    bool m_isPlaying = false;
    double m_scheduledStartSeconds = 0;
    double m_currentTimeSeconds = 0;
    double m_durationSeconds = 0;
    float m_volume = 1.0f;
    quint64 m_scheduleGeneration = 0;
    quint32 m_scheduledEpoch = 0; // the item's seek generation the schedule plays
    bool m_timerRunning = false;
    quint64 m_timerGeneration = 0;
    struct Crossfade {
        ItemPtr item;
        double overlapSeconds = 0;
        std::function<void()> completion;
        int counter = 0;
        int steps = 1;
        double startSeconds = 0; // on the scheduler's monotonic clock: ticks keep to it
        bool incomingEnded = false;
        double durationSeconds = 0; // the incoming file's
        std::optional<double> pausedSeconds; // when a pause held it, on the scheduler's clock
        // Where an overlap carried in from another reader stood (levels, progress): until a block
        // here plays it, that is where it stands.
        std::optional<std::array<double, 3>> carriedIn;
    };
    std::optional<Crossfade> m_crossfade; // present exactly while a crossfade runs
    quint64 m_crossfadeGeneration = 0;
    bool m_endHeldByCrossfade = false; // the current file ended while a crossfade held its end back
    bool m_incomingLetGo = false;       // the incoming node let go of a file it played: it falls there
    PlaybackOutputMeter* m_outputMeter = nullptr;
    QList<std::shared_ptr<VisualizerTap>> m_tapHandlers; // every handler ever set, kept for late renders
};

} // namespace kavro
