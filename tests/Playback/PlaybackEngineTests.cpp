/*
 * Pins down the engine's own state: what a new engine takes from stored settings, when a write
 * sends a change signal, how the playing flag reaches the output meter and its analyser, and which
 * timing lines a queue load logs. The engine tests act through public calls, then compare the
 * engine with the player or meter behind it, reached through PlaybackEngineTestAccess. Settings
 * come from an in-memory store, so a test can plant a value either before the engine is built or
 * while it is running. Signals and log lines are counted exactly, so an extra notification fails a
 * test just as a lost one does.
 */
#include "PlaybackEngineHarness.h"

#include <functional>
#include <QRegularExpression>

using namespace kavro;
using namespace kavro::test;

namespace {

class PlaybackEngineState : public EngineHarness {};

// One row of the restore test. The store callback runs on an empty settings store before the
// engine is built, and the other fields are what must be seen straight after construction.
struct StoredSettingsCase {
    const char* name;
    std::function<void(SettingsStore&)> store;
    float volume;
    // Differs from volume when the stored value lies outside 0 to 1: a stored 1.5 is reported by
    // the engine as 1.5 but reaches the player as 1.0, and -0.5 reaches it as 0.
    float playerVolume;
    bool shuffle;
    RepeatMode repeat;
};

TEST_F(PlaybackEngineState, ConstructionRestoresVolumeShuffleAndRepeat)
{
    const QList<StoredSettingsCase> cases{
        {"nothing stored", [](SettingsStore&) {}, 0.8f, 0.8f, false, RepeatMode::off},
        {"volume 0", [](SettingsStore& s) { s.setDouble(u"playbackVolume"_qs, 0); }, 0.0f, 0.0f, false, RepeatMode::off},
        {"volume 1.5", [](SettingsStore& s) { s.setDouble(u"playbackVolume"_qs, 1.5); }, 1.5f, 1.0f, false, RepeatMode::off},
        {"volume -0.5", [](SettingsStore& s) { s.setDouble(u"playbackVolume"_qs, -0.5); }, -0.5f, 0.0f, false, RepeatMode::off},
        {"shuffle on", [](SettingsStore& s) { s.setBool(u"playbackShuffleEnabled"_qs, true); }, 0.8f, 0.8f, true, RepeatMode::off},
        {"repeat one", [](SettingsStore& s) { s.setString(u"playbackRepeatMode"_qs, u"one"_qs); }, 0.8f, 0.8f, false, RepeatMode::one},
        {"repeat all", [](SettingsStore& s) { s.setString(u"playbackRepeatMode"_qs, u"all"_qs); }, 0.8f, 0.8f, false, RepeatMode::all},
        {"repeat ONE", [](SettingsStore& s) { s.setString(u"playbackRepeatMode"_qs, u"ONE"_qs); }, 0.8f, 0.8f, false, RepeatMode::off},
        {"repeat One", [](SettingsStore& s) { s.setString(u"playbackRepeatMode"_qs, u"One"_qs); }, 0.8f, 0.8f, false, RepeatMode::off},
        {"repeat junk", [](SettingsStore& s) { s.setString(u"playbackRepeatMode"_qs, u"always"_qs); }, 0.8f, 0.8f, false, RepeatMode::off},
    };
    for (const StoredSettingsCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each row keeps a setting planted by one row from leaking into the next.
        InMemorySettingsStore store;
        c.store(store);
        PlaybackEngine engine(output, scheduler, store, devices);
        const QueuePlayer& player = PlaybackEngineTestAccess::player(engine);
        EXPECT_FLOAT_EQ(engine.volume(), c.volume);
        EXPECT_FLOAT_EQ(player.volume(), c.playerVolume);
        EXPECT_EQ(engine.shuffleEnabled(), c.shuffle);
        EXPECT_EQ(engine.repeatMode(), c.repeat);
        // The engine, not the player, moves on at an item's end; nothing is loaded at start.
        EXPECT_EQ(player.actionAtItemEnd(), QueuePlayer::ActionAtItemEnd::Pause);
        EXPECT_TRUE(player.items().isEmpty());
        EXPECT_TRUE(engine.queue().isEmpty());
        EXPECT_FALSE(engine.currentQueueIndex().has_value());
        EXPECT_FALSE(engine.isPlaying());
        EXPECT_EQ(engine.airPlayRoutePlayer(), &player);
    }
}

TEST_F(PlaybackEngineState, PlayNextAlbumAfterAlbumIsReadAtEachUseAndDefaultsOn)
{
    PlaybackEngine& engine = makeEngine();
    EXPECT_TRUE(engine.isPlayNextAlbumAfterAlbumEnabled());
    // Written while the engine exists, so a value cached at construction would fail the next
    // check. This write uses the key constant and the later one the literal text, which also ties
    // the two together.
    settings.setBool(PlaybackEngine::playNextAlbumAfterAlbumKey.toString(), false);
    EXPECT_FALSE(engine.isPlayNextAlbumAfterAlbumEnabled());
    settings.setBool(u"playbackPlayNextAlbumAfterAlbum"_qs, true);
    EXPECT_TRUE(engine.isPlayNextAlbumAfterAlbumEnabled());
}

TEST(RepeatModeText, OnlyTheExactLowerCaseTextsAreModes)
{
    // Matching is exact, without trimming or case folding, so " one" and "All" give no mode. That
    // agrees with the restore test, where a stored "ONE" leaves repeat off.
    const QList<std::pair<QString, std::optional<RepeatMode>>> cases{
        {u"off"_qs, RepeatMode::off}, {u"all"_qs, RepeatMode::all}, {u"one"_qs, RepeatMode::one},
        {u"All"_qs, std::nullopt},    {u"ONE"_qs, std::nullopt},    {u" one"_qs, std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(fromText<RepeatMode>(text), expected) << text.toStdString();
        if (expected) {
            EXPECT_EQ(toText(*expected), text);
        }
    }
    // List equality also fixes the order: off, all, one.
    EXPECT_EQ(allRepeatModes(), (QList<RepeatMode>{RepeatMode::off, RepeatMode::all, RepeatMode::one}));
}

TEST_F(PlaybackEngineState, WritesNotifyOnlyWhenTheValueChanges)
{
    PlaybackEngine& engine = makeEngine();
    int trackSignals = 0;
    int idSignals = 0;
    int playingSignals = 0;
    QObject::connect(&engine, &PlaybackEngine::currentTrackChanged, [&] { ++trackSignals; });
    QObject::connect(&engine, &PlaybackEngine::queueInstanceIdsChanged, [&] { ++idSignals; });
    QObject::connect(&engine, &PlaybackEngine::isPlayingChanged, [&] { ++playingSignals; });

    Track track = makeTrack(7);
    engine.playTrack(track);
    EXPECT_EQ(trackSignals, 1);
    EXPECT_EQ(idSignals, 1);
    EXPECT_EQ(playingSignals, 1);

    engine.playTrack(track); // equal in every field
    EXPECT_EQ(trackSignals, 1);
    EXPECT_EQ(idSignals, 1);
    EXPECT_EQ(playingSignals, 1);

    // Changes a field other than the id, so the track counts as changed while its queue entry
    // counts as the same one.
    track.playCount += 1;
    engine.playTrack(track);
    EXPECT_EQ(trackSignals, 2);
    EXPECT_EQ(engine.currentTrack()->playCount, 1);
    EXPECT_EQ(idSignals, 1); // same id in the same place keeps the entry identifier
}

TEST_F(PlaybackEngineState, IsPlayingChangesDriveTheMeterAndTheAnalyser)
{
    PlaybackEngine& engine = makeEngine();
    PlaybackOutputMeter& meter = PlaybackEngineTestAccess::meter(engine);
    EXPECT_FALSE(meter.isPlaybackRunning());

    // Writing the value isPlaying already has leaves the meter alone.
    meter.setPlaybackRunning(true);
    // The meter and analyser are set by hand to disagree with the engine, which is not playing. If
    // the engine passed on an unchanged false, both would drop to false here.
    meter.visualizer().setPlaying(true);
    engine.replaceQueue({}, 0, true, false, true);
    EXPECT_FALSE(engine.isPlaying());
    EXPECT_TRUE(meter.isPlaybackRunning());
    EXPECT_TRUE(meter.visualizer().isPlaying());

    // Back to false first, so the true values below can come only from playTrack.
    meter.setPlaybackRunning(false);
    meter.visualizer().setPlaying(false);
    engine.playTrack(makeTrack(1));
    EXPECT_TRUE(meter.isPlaybackRunning());
    EXPECT_TRUE(meter.visualizer().isPlaying());

    // The same call as before, but isPlaying now goes from true to false, so the change is passed
    // on.
    engine.replaceQueue({}, 0, true, false, true);
    EXPECT_FALSE(meter.isPlaybackRunning());
    EXPECT_FALSE(meter.visualizer().isPlaying());
}

// Lives outside the test because a Qt message handler is a plain function pointer and cannot
// capture a local list.
QStringList capturedPerfLines;

void capturePerfLine(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    // The category pointer can be null, so it is tested first. Wrapping it in QByteArray compares
    // the text rather than the pointers.
    if (context.category && QByteArray(context.category) == "kavro.perf")
        capturedPerfLines.append(message);
}

TEST_F(PlaybackEngineState, EveryLoadIsTimedAndANonEmptyOneReportsItsInsertion)
{
    PlaybackEngine& engine = makeEngine();
    capturedPerfLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(capturePerfLine);
    engine.replaceQueue(makeTracks(3), 5, false, false, true); // startAt out of range: loads from 0
    engine.replaceQueue(makeTracks(4), 2, false, false, false);
    engine.replaceQueue({}, 0, true, false, true);
    // Restored before any assertion: a failing ASSERT returns from the test at once and would
    // leave the capturing handler installed for later tests.
    qInstallMessageHandler(previous);

    // Three loads give five lines, because the empty queue logs its total but no insertion line.
    // Order matters, as lines are compared by position, and each insertion line comes before the
    // total of its load.
    const QStringList expected{
        uR"(^playback\.loadPlayer\.items inserted=1/3 from=0 insertMs=\d+\.\d$)"_qs,
        uR"(^playback\.loadPlayer startAt=0 count=3: \d+\.\dms$)"_qs,
        uR"(^playback\.loadPlayer\.items inserted=1/4 from=2 insertMs=\d+\.\d$)"_qs,
        uR"(^playback\.loadPlayer startAt=2 count=4: \d+\.\dms$)"_qs,
        uR"(^playback\.loadPlayer startAt=0 count=0: \d+\.\dms$)"_qs,
    };
    // Has to be an ASSERT, since the loop below indexes the captured lines by the expected count.
    ASSERT_EQ(capturedPerfLines.size(), expected.size()) << capturedPerfLines.join(u'\n').toStdString();
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_TRUE(QRegularExpression(expected[i]).match(capturedPerfLines[i]).hasMatch())
            << capturedPerfLines[i].toStdString();
}

} // namespace
