// An engine on an offline output, a manual scheduler, in-memory settings and a fake device
// catalogue, with a recording host.
#pragma once

#include <memory>
#include <QList>
#include <QString>
#include <gtest/gtest.h>

#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"

namespace kavro {

// Reaches the engine's private parts the tests check: what it asked of the player, its session.
struct PlaybackEngineTestAccess {
    static const QueuePlayer& player(const PlaybackEngine& engine) { return engine.m_player; }
    // The non-const overload lets tests drive the player directly, behind the engine's back. The
    // reference is valid only until makeEngine replaces the engine.
    static QueuePlayer& player(PlaybackEngine& engine) { return engine.m_player; }
    static PlaybackOutputMeter& meter(PlaybackEngine& engine) { return engine.m_outputMeter; }
    static QueuePlayer& overlapPlayer(PlaybackEngine& engine) { return engine.m_crossfadeOverlapPlayer; }
    static bool isCrossfading(const PlaybackEngine& engine) { return engine.isCrossfading(); }
    static double crossfadeOverlapSeconds(const PlaybackEngine& engine) { return engine.m_crossfadeOverlapSeconds; }
    // Takes position and duration as arguments, so a test can try any point of a track without
    // rendering up to it.
    static void evaluateNaturalEndCrossfade(PlaybackEngine& engine, double current, double duration)
    {
        engine.evaluateNaturalEndCrossfade(current, duration);
    }
    static ParametricEQAudioGraph& graph(PlaybackEngine& engine) { return engine.m_parametricEQAudioGraph; }
    // The graph's reader of the file it plays (an overlap's outgoing one).
    static QueuePlayer& graphNode(PlaybackEngine& engine) { return engine.m_parametricEQAudioGraph.m_node; }
    static OutputMixer& mixer(PlaybackEngine& engine) { return engine.m_mixer; }
    static const PlaybackQueueSession& session(const PlaybackEngine& engine) { return engine.m_queueSession; }
    static bool tryExtendGenreShuffleQueue(PlaybackEngine& engine) { return engine.tryExtendGenreShuffleQueue(); }
    static QList<Track> queueTracksMatchingPath(const PlaybackEngine& engine, const QString& path)
    {
        return engine.queueTracksMatchingPath(path);
    }
};

namespace test {

// Path and title derive from the id, so 7 gives "/music/track-7.flac" and "Track 7". No file is
// created; tests that need sound must replace the path.
inline Track makeTrack(qint64 id, double durationSeconds = 200)
{
    Track track;
    track.id = id;
    track.path = QStringLiteral("/music/track-%1.flac").arg(id);
    track.title = QStringLiteral("Track %1").arg(id);
    track.durationSeconds = durationSeconds;
    return track;
}

// Tracks with ids first, first + 1, ...
inline QList<Track> makeTracks(int count, qint64 first = 1)
{
    QList<Track> tracks;
    for (int i = 0; i < count; ++i)
        tracks.append(makeTrack(first + i));
    return tracks;
}

// Reduces tracks to ids in order, so two lists can be compared without looking at other fields.
inline QList<qint64> idsOf(const QList<Track>& tracks)
{
    QList<qint64> ids;
    for (const Track& track : tracks)
        ids.append(track.id);
    return ids;
}

struct InteractionEvent {
    QString name;
    PlaybackEngine::InteractionFields fields;
};

// Owns the engine and the fakes it runs on, and records what it reports. Tests call makeEngine
// first, act, then read the recorded lists.
class EngineHarness : public ::testing::Test {
protected:
    // Settings, scheduler, output and recorded lists carry over from one engine to the next; only
    // the engine and its callbacks are new. Callbacks not set here must be attached after each
    // call.
    PlaybackEngine& makeEngine()
    {
        // The old engine goes first: its player would take itself off the shared output after the new one joined.
        engine.reset();
        // Assignment alone would build the new engine before destroying the old one, which is why
        // the reset above is a separate step.
        engine = std::make_unique<PlaybackEngine>(output, scheduler, settings, devices);
        engine->onInteractionEvent = [this](const QString& name, const PlaybackEngine::InteractionFields& fields) {
            events.append({name, fields});
        };
        engine->onTrackChange = [this](const std::optional<Track>& track) { trackChanges.append(track); };
        engine->onRateChange = [this](bool playing) { rateChanges.append(playing); };
        return *engine;
    }
    // Needs a prior makeEngine, as the engine pointer is null until then.
    const QueuePlayer& player() const { return PlaybackEngineTestAccess::player(*engine); }
    const PlaybackQueueSession& session() const { return PlaybackEngineTestAccess::session(*engine); }
    QList<InteractionEvent> eventsNamed(const QString& name) const
    {
        QList<InteractionEvent> found;
        for (const InteractionEvent& event : events)
            if (event.name == name)
                found.append(event);
        return found;
    }
    // Clears only the three lists kept here; a derived fixture's own records stay.
    void clearRecords()
    {
        events.clear();
        trackChanges.clear();
        rateChanges.clear();
    }

    // The four objects handed to the engine are declared before it, so they are destroyed after it
    // and stay valid while it shuts down.
    OfflineOutput output;
    ManualScheduler scheduler;
    InMemorySettingsStore settings;
    FakeAudioDeviceCatalogue devices;
    std::unique_ptr<PlaybackEngine> engine;
    QList<InteractionEvent> events;
    // An empty optional in this list is a report that no track is current.
    QList<std::optional<Track>> trackChanges;
    QList<bool> rateChanges;
};

} // namespace test
} // namespace kavro
