#include "Playback/Equalizer/ParametricEQAudioGraph.h"

#include "Playback/AudioFixtures.h"

#include <chrono>
#include <thread>

using namespace kavro;
using namespace kavro::test;

namespace {

using ItemPtr = ParametricEQAudioGraph::ItemPtr;

QString graphTone(double seconds, int left = 440, int right = 1000)
{
    return QStringLiteral("aevalsrc=0.5*sin(2*PI*%1*t)|0.3*sin(2*PI*%2*t):s=44100:d=%3").arg(left).arg(right).arg(seconds);
}

const QStringList kGraphFlac = {QStringLiteral("-c:a"), QStringLiteral("flac")};

// A graph pulled by an offline output; time moves in 10 ms steps of rendering and scheduler time,
// each after the items decoded as far ahead as they go.
struct GraphRig {
    QTemporaryDir dir;
    OfflineOutput output{AudioFormat{44100, 2}};
    ManualScheduler scheduler;
    ParametricEQAudioGraph graph{output.format(), scheduler};
    QList<std::pair<double, double>> times;
    int finished = 0;

    GraphRig()
    {
        output.setSource(&graph);
        graph.onTimeUpdate = [this](double seconds, double duration) { times.append({seconds, duration}); };
        graph.onPlaybackFinished = [this] { ++finished; };
    }
    ~GraphRig() { output.setSource(nullptr); }

    void waitForDecoding(const QList<ItemPtr>& items)
    {
        float none[2] = {};
        waitUntilDecodedAhead([&] { graph.render(none, 0); }, [&] { return items; });
    }
    QList<float> render(qint64 frames, const QList<ItemPtr>& also = {})
    {
        QList<float> out;
        for (qint64 done = 0; done < frames; done += 441) {
            waitForDecoding(QList<ItemPtr>{graph.currentItem()} + also);
            out.append(output.render(int(std::min<qint64>(441, frames - done))));
            scheduler.advance(0.01);
        }
        return out;
    }
};

} // namespace

TEST(ParametricEQAudioGraph, PlaysAFileAsFfmpegDecodesItAndReportsItsEndOnce)
{
    GraphRig rig;
    const QString path = makeAudioFile(rig.dir.path(), QStringLiteral("a.flac"), graphTone(1.2), kGraphFlac);
    const QList<float> reference = ffmpegDecode(path);
    EXPECT_NEAR(rig.graph.load(path, true), 1.2, 1e-3);
    EXPECT_EQ(rig.graph.state(), ParametricEQAudioGraphState::loaded);
    EXPECT_TRUE(rig.graph.isPlaying());
    const QList<float> rendered = rig.render(reference.size() / 2 + 4410);
    EXPECT_EQ(rendered.mid(0, reference.size()), reference);
    EXPECT_TRUE(isSilent(rendered.mid(reference.size())));
    rig.scheduler.advance(0.5);
    EXPECT_EQ(rig.finished, 1);
    ASSERT_FALSE(rig.times.isEmpty());
    EXPECT_EQ(rig.times.last(), std::make_pair(1.2, 1.2)) << "the end comes after a time update at the duration";
    EXPECT_FALSE(rig.graph.isPlaying());
    // The position timer reported the way there.
    EXPECT_GE(rig.times.size(), 4);
}

TEST(ParametricEQAudioGraph, PositionsPlayFromClampsAndNothingIsScheduledAtTheEnd)
{
    GraphRig rig;
    const QString path = makeAudioFile(rig.dir.path(), QStringLiteral("a.flac"), graphTone(2), kGraphFlac);
    const QList<float> reference = ffmpegDecode(path);
    rig.graph.load(path, false);

    rig.graph.play(-3, true);
    EXPECT_EQ(rig.graph.currentTimeSeconds(), 0.0);
    rig.graph.pause();

    // Paused seek: stays paused, says where it is, and plays from there once resumed.
    rig.times.clear();
    rig.graph.seek(1.5);
    EXPECT_FALSE(rig.graph.isPlaying());
    EXPECT_EQ(rig.times.last(), std::make_pair(1.5, 2.0));
    EXPECT_TRUE(isSilent(rig.render(441)));
    rig.graph.togglePlayPause();
    EXPECT_TRUE(rig.graph.isPlaying());
    const QList<float> after = rig.render(441);
    EXPECT_EQ(after, reference.mid(qsizetype(1.5 * 44100) * 2, 882));

    // play(from:) at or past the end does nothing at all.
    rig.times.clear();
    rig.graph.pause();
    rig.graph.play(2.0, true);
    rig.graph.play(7.0, true);
    EXPECT_TRUE(rig.times.isEmpty());
    EXPECT_FALSE(rig.graph.isPlaying());
    rig.scheduler.advance(0.5);
    EXPECT_EQ(rig.finished, 0);
}

// A seek to or past the end leaves nothing to play: the file has ended, so the engine moves on
// instead of showing playback that makes no sound.
TEST(ParametricEQAudioGraph, ASeekToOrPastTheEndIsTheEndOfTheFile)
{
    for (const double target : {2.0, 9.0}) {
        for (const bool playing : {true, false}) {
            SCOPED_TRACE(QStringLiteral("to %1, %2").arg(target).arg(playing ? "playing" : "paused").toStdString());
            GraphRig rig;
            const QString path = makeAudioFile(rig.dir.path(), QStringLiteral("a.flac"), graphTone(2), kGraphFlac);
            rig.graph.load(path, playing);
            rig.render(441);
            rig.graph.seek(target);
            EXPECT_EQ(rig.graph.currentTimeSeconds(), 2.0);
            rig.scheduler.advance(0.01);
            EXPECT_EQ(rig.finished, 1);
            EXPECT_FALSE(rig.graph.isPlaying());
            EXPECT_EQ(rig.times.last(), std::make_pair(2.0, 2.0));
            // Silent once what sounded has fallen away.
            EXPECT_TRUE(isSilent(rig.render(4410).mid(2 * joinFrames())));
            EXPECT_EQ(rig.finished, 1);
        }
    }
}

TEST(ParametricEQAudioGraph, AFailedLoadKeepsThePreviousFileAndDiagnosticsFailOnce)
{
    GraphRig rig;
    const QString good = makeAudioFile(rig.dir.path(), QStringLiteral("a.flac"), graphTone(1), kGraphFlac);
    rig.graph.load(good, false);
    for (const QString& bad : makeUnreadableAudioFiles(rig.dir.path()) + QStringList{rig.dir.filePath("missing.flac")}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_ANY_THROW(rig.graph.load(bad, true));
        EXPECT_EQ(rig.graph.state(), ParametricEQAudioGraphState::failed);
        ASSERT_TRUE(rig.graph.currentItem());
        EXPECT_EQ(rig.graph.currentItem()->path(), good);
        EXPECT_FALSE(rig.graph.isPlaying());
    }

    // A start that fails for diagnostics fails one load; once the engine runs nothing starts it again,
    // so a forgotten format is what brings the failure on.
    rig.graph.resetForFallback();
    rig.graph.failNextEngineStartForDiagnostics();
    try {
        rig.graph.load(good, false);
        ADD_FAILURE() << "the load should fail";
    } catch (const ParametricEQAudioGraphError& error) {
        EXPECT_EQ(error.kind(), ParametricEQAudioGraphError::Kind::engineStartFailedForDiagnostics);
    }
    EXPECT_NO_THROW(rig.graph.load(good, false));

    int stopped = 0, changes = 0;
    rig.graph.onReloadDidStopEngineForDiagnostics = [&] { ++stopped; };
    rig.graph.onConfigurationChange = [&] { ++changes; };
    rig.graph.load(good, false);
    EXPECT_EQ(stopped, 0) << "the same format reconnects nothing";
    rig.graph.simulateConfigurationChangeForDiagnostics();
    EXPECT_EQ(changes, 1);
    rig.graph.load(good, false);
    EXPECT_EQ(stopped, 1) << "a forgotten format reconnects the running graph";
}

// The next file joins the current one without a gap: the output is A then B, sample for sample,
// and A's end is still reported once.
TEST(ParametricEQAudioGraph, GoesOnIntoTheNextFileWithoutAGap)
{
    GraphRig rig;
    const QStringList paths = makeAudioFiles(rig.dir.path(), {{QStringLiteral("a.flac"), graphTone(1.3), kGraphFlac},
                                                              {QStringLiteral("b.flac"), graphTone(0.7, 660, 220), kGraphFlac}});
    const QList<QList<float>> decoded = ffmpegDecodeAll(paths);
    rig.graph.load(paths[0], true);
    auto next = std::make_shared<PlayerItem>(paths[1]);
    rig.graph.setNextItem(next);
    const QList<float> rendered = rig.render((decoded[0].size() + decoded[1].size()) / 2 + 4410, {next});
    EXPECT_EQ(rendered.mid(0, decoded[0].size() + decoded[1].size()), decoded[0] + decoded[1]);
    EXPECT_EQ(rig.finished, 2);
    EXPECT_EQ(rig.graph.currentItem(), next);
}

TEST(ParametricEQAudioGraph, MetersItsOutputAndCallsTheVisualizerTapOnlyWithAMeter)
{
    GraphRig rig;
    const QString path = makeAudioFile(rig.dir.path(), QStringLiteral("a.flac"), graphTone(1), kGraphFlac);
    int tapped = 0;
    rig.graph.setVisualizerTap([&](const float*, int count) { tapped += count; });
    rig.graph.setVolume(0.25f);
    rig.graph.load(path, true);
    rig.render(4410);
    EXPECT_EQ(tapped, 0);

    PlaybackOutputMeter meter(rig.scheduler);
    rig.graph.setOutputMeter(&meter);
    rig.render(4410);
    EXPECT_EQ(tapped, 4410);
    meter.tick(0);
    // The level behind the equaliser, before the graph's volume.
    EXPECT_NEAR(meter.peakDbLeft(), 20 * std::log10(0.5f), 0.01);
    EXPECT_NEAR(meter.peakDbRight(), 20 * std::log10(0.3f), 0.05);
    EXPECT_TRUE(meter.visualizer().hasSignal());
    rig.graph.setOutputMeter(nullptr);
}

TEST(ParametricEQAudioGraph, ACrossfadeHoldsBackTheEndAndCallsItsCompletionOnlyAfterItsOwnHandOver)
{
    GraphRig rig;
    const QStringList paths = makeAudioFiles(rig.dir.path(), {{QStringLiteral("a.flac"), graphTone(1.5), kGraphFlac},
                                                              {QStringLiteral("b.flac"), graphTone(3, 660, 220), kGraphFlac},
                                                              {QStringLiteral("empty.flac"), graphTone(0), kGraphFlac}});
    QFile garbage(rig.dir.filePath(QStringLiteral("notes.flac")));
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    garbage.write("These are my notes, not music.\n");
    garbage.close();
    int completions = 0;
    const auto complete = [&] { ++completions; };

    // Nothing loaded: nothing starts.
    rig.graph.beginCrossfade(paths[1], 1.0, complete);
    EXPECT_FALSE(rig.graph.isCrossfadeActive());

    rig.graph.load(paths[0], true);
    rig.render(441);
    // An unreadable file throws; a file without frames starts nothing. Either way the current file
    // plays on and its end is reported.
    EXPECT_ANY_THROW(rig.graph.beginCrossfade(garbage.fileName(), 1.0, complete));
    EXPECT_FALSE(rig.graph.isCrossfadeActive());
    try {
        rig.graph.beginCrossfade(paths[2], 1.0, complete);
    } catch (const std::exception&) {
    }
    EXPECT_FALSE(rig.graph.isCrossfadeActive());
    rig.render(2 * 44100);
    EXPECT_EQ(rig.finished, 1);

    // A crossfade that outlasts the current file holds its end back; a cancel then reports it once.
    rig.finished = 0;
    rig.graph.seek(1.0);
    rig.graph.play(1.0, true);
    rig.graph.beginCrossfade(paths[1], 2.0, complete);
    ASSERT_TRUE(rig.graph.isCrossfadeActive());
    const ItemPtr first = rig.graph.incomingCrossfadeItem();
    rig.graph.beginCrossfade(paths[1], 2.0, complete);
    EXPECT_EQ(rig.graph.incomingCrossfadeItem(), first) << "a second start while one runs does nothing";
    rig.render(44100, {first});
    EXPECT_EQ(rig.finished, 0) << "the end waits for the crossfade";
    rig.graph.cancelCrossfade();
    rig.render(441);
    EXPECT_EQ(rig.finished, 1);
    EXPECT_EQ(completions, 0);
    EXPECT_TRUE(isSilent(rig.render(4410))) << "the incoming file stopped with the cancel";

    // Run to its end: the completion comes once, with the incoming file current and playing on
    // from where the overlap brought it.
    rig.graph.play(1.0, true);
    rig.graph.beginCrossfade(paths[1], 0.3, complete);
    const ItemPtr incoming = rig.graph.incomingCrossfadeItem();
    rig.render(44100 / 2, {incoming});
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(rig.graph.isCrossfadeActive());
    EXPECT_EQ(rig.graph.currentItem(), incoming);
    EXPECT_TRUE(rig.graph.isPlaying());
    EXPECT_NEAR(rig.graph.currentTimeSeconds(), 0.5, 0.26);
    EXPECT_EQ(rig.finished, 1) << "the outgoing file's end is never reported after the hand-over";
}

// The level the graph reports is the one its own passes played, volume and fades included,
// whatever another player that reads the same item last left on it: the queue player goes on
// from that level when the sound leaves the graph.
TEST(ParametricEQAudioGraph, ItsOutputLevelIsTheOneItPlayed)
{
    GraphRig rig;
    // Steady levels, the outgoing file on the left and the incoming one on the right: each reads directly.
    const QStringList paths =
        makeAudioFiles(rig.dir.path(), {{QStringLiteral("a.flac"), QStringLiteral("aevalsrc=0.5|0:s=44100:d=6"), kGraphFlac},
                                        {QStringLiteral("b.flac"), QStringLiteral("aevalsrc=0|0.5:s=44100:d=4"), kGraphFlac}});
    const float volume = 0.8f;
    rig.graph.setVolume(volume);
    rig.graph.load(paths[0], true);
    rig.render(4410);
    EXPECT_NEAR(rig.graph.outputLevel(), volume, 0.005f);

    // Part way through a crossfade the current file has fallen along its line.
    rig.graph.beginCrossfade(paths[1], 2.0, [] {});
    const ItemPtr incoming = rig.graph.incomingCrossfadeItem();
    const QList<float> heard = rig.render(44100, {incoming});
    const float outgoingHeard = heard[heard.size() - 2] / 0.5f;
    ASSERT_LT(outgoingHeard, 0.8f * volume);
    ASSERT_GT(outgoingHeard, 0.1f);
    rig.graph.currentItem()->lastRenderGain.store(0.93f);
    EXPECT_NEAR(rig.graph.outputLevel(), outgoingHeard, 0.005f);
    // Paused, it stays the level last heard.
    rig.graph.pause();
    rig.render(4410, {incoming});
    EXPECT_NEAR(rig.graph.outputLevel(), outgoingHeard, 0.005f);
}
