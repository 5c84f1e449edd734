// The equaliser path end to end on real files, rendered offline: switching in and out, track changes
// and configuration changes keep the audio sample for sample where the bands are flat.
#include "Playback/AudioFixtures.h"
#include "Playback/PlaybackEngineHarness.h"
#include "Playback/Equalizer/ParametricEQPreferences.h"
#include "Playback/Equalizer/ParametricEQPreset.h"
#include "Playback/Equalizer/ParametricEQProcessor.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <random>
#include <thread>

using namespace kavro;
using namespace kavro::test;

namespace {

namespace P = ParametricEQPreferences;
using Phase = PlaybackEngine::ParametricEQRoutingMutationPhase;

QString equaliserTone(double seconds, int left = 440, int right = 1000)
{
    const QString tone = QStringLiteral("aevalsrc=0.5*sin(2*PI*%1*t)|0.3*sin(2*PI*%2*t):s=44100").arg(left).arg(right);
    // Whole-hertz tones repeat every second: a long one loops its first second, which ffmpeg makes
    // in a fraction of the time it takes to evaluate every sample.
    const int whole = int(seconds);
    if (whole >= 10 && whole == seconds)
        return tone + QStringLiteral(":d=1,aloop=loop=%1:size=44100").arg(whole - 1);
    return tone + QStringLiteral(":d=%1").arg(seconds);
}

const QStringList kEqualiserFlac = {QStringLiteral("-c:a"), QStringLiteral("flac")};

// The sweeps' files: 3 s of a steady 0.5 on the left and one of these tones on the right.
struct Tone {
    int hz;
    double level;
};
const QList<Tone> tones = {{440, 0.3}, {1000, 0.6}, {1400, 0.9}};

// Frames whose left channel stands at one level and right channel holds a tone of `hz`: the first
// step of the steady channel over `allowedStep`, or the first edge of the tone over twice what
// the tone heard there has on its own, as tools/transport-clicks-analysis.py judges the sink.
// Empty when there is none.
QString firstStepOrEdge(const QList<float>& heard, float allowedStep, int hz, qsizetype join)
{
    const double omega = 2 * M_PI * hz / 44100;
    const qsizetype reach = qsizetype(44100 / hz) + join;
    const qsizetype frames = heard.size() / 2;
    for (qsizetype n = 1; n < frames; ++n) {
        const float step = std::abs(heard[2 * n] - heard[2 * n - 2]);
        if (step > allowedStep)
            return QStringLiteral("the steady channel steps %1 (allowed %2) at frame %3").arg(step).arg(allowedStep).arg(n);
    }
    // The tone's level in windows of a period and a join, and in the windows either side.
    QList<float> windowLevels((frames + reach - 1) / reach, 0.0f);
    for (qsizetype n = 0; n < frames; ++n)
        windowLevels[n / reach] = std::max(windowLevels[n / reach], std::abs(heard[2 * n + 1]));
    for (qsizetype n = 1; n + 1 < frames; ++n) {
        const qsizetype window = n / reach;
        float level = windowLevels[window];
        if (window > 0)
            level = std::max(level, windowLevels[window - 1]);
        if (window + 1 < windowLevels.size())
            level = std::max(level, windowLevels[window + 1]);
        const double bound = 2 * level * 2 * (1 - std::cos(omega)) + 2e-5;
        const double edge = std::abs(heard[2 * n + 3] - 2 * heard[2 * n + 1] + heard[2 * n - 1]);
        if (edge > bound)
            return QStringLiteral("the tone has an edge %1x its bound at frame %2").arg(edge / bound).arg(n);
    }
    return {};
}

} // namespace

// Outside the anonymous namespace: a test's base class must have linkage in a unity build.
class PlaybackEngineEqualizer : public EngineHarness {
protected:
    void SetUp() override
    {
        settings.setDouble(QStringLiteral("playbackVolume"), 1.0);
        settings.setBool(P::featureAvailableKey, true);
        // Not the first switch-on, so the bands stay the flat defaults.
        settings.setBool(P::hasEverEnabledKey, true);
    }

    Track trackAt(const QString& path, qint64 id = 7)
    {
        Track track = makeTrack(id);
        track.path = path;
        return track;
    }
    void setEqualiser(bool on)
    {
        engine->parametricEQ().setEnabled(on);
        engine->refreshParametricEQRouting();
    }
    ParametricEQAudioGraph& graph() { return PlaybackEngineTestAccess::graph(*engine); }
    QueuePlayer& queuePlayer() { return PlaybackEngineTestAccess::player(*engine); }

    // Every item either path reads decodes as far ahead as it goes first, so results never depend
    // on thread timing; then the frames render in steps while scheduler time moves along.
    void waitForDecoding()
    {
        float none[2] = {};
        waitUntilDecodedAhead(
            [&] {
                output.render(0);
                queuePlayer().render(none, 0);
            },
            [&] { return queuePlayer().items() << graph().currentItem() << graph().nextItem(); });
    }
    QList<float> render(qint64 frames, int step = 441)
    {
        QList<float> out;
        for (qint64 done = 0; done < frames; done += step) {
            waitForDecoding();
            const int count = int(std::min<qint64>(step, frames - done));
            out.append(output.render(count));
            scheduler.advance(double(count) / 44100);
        }
        return out;
    }

    // One block before an event and `blocks` from it on, `act(n)` called before block n (the
    // event's is 0). The first blocks after the event come before a decoder had a moment for its
    // frames.
    QList<float> renderAround(const std::function<void(int)>& act, int block, int blocks)
    {
        act(-1);
        QList<float> heard = render(block, block);
        for (int at = 0; at < blocks; ++at) {
            act(at);
            if (at >= 4)
                waitForDecoding();
            heard += output.render(block);
            scheduler.advance(double(block) / 44100);
        }
        return heard;
    }

    QStringList steadyToneFiles()
    {
        QStringList paths;
        for (const Tone& tone : tones)
            paths << makeAudioFile(dir.path(), QStringLiteral("steady-%1.flac").arg(tone.hz),
                                   QStringLiteral("aevalsrc=0.5|%1*sin(2*PI*%2*t):s=44100:d=3").arg(tone.level).arg(tone.hz),
                                   kEqualiserFlac);
        return paths;
    }

    QTemporaryDir dir;
};

// With flat bands the equaliser path is transparent: switching it on at 73 s and off at 80 s while
// playing renders exactly what ffmpeg decodes, no frame repeated or lost at either switch.
TEST_F(PlaybackEngineEqualizer, OnAt73AndOffAt80RendersTheDecodingSampleForSample)
{
    const QString path = makeAudioFile(dir.path(), QStringLiteral("long.flac"), equaliserTone(85), kEqualiserFlac);
    const QList<float> reference = ffmpegDecode(path);
    PlaybackEngine& playback = makeEngine();
    playback.playTrack(trackAt(path));
    QList<float> rendered = render(73 * 44100, 4410);

    clearRecords();
    setEqualiser(true);
    EXPECT_TRUE(playback.parametricEQRoutingActive());
    EXPECT_TRUE(playback.isPlaying());
    EXPECT_EQ(rateChanges, QList<bool>{true});
    EXPECT_NEAR(playback.currentTimeSeconds(), 73.0, 1e-9);
    EXPECT_EQ(graph().currentItem(), queuePlayer().currentItem()) << "the graph reads the queue player's item";
    EXPECT_FALSE(queuePlayer().isPlayRequested());
    EXPECT_EQ(queuePlayer().volume(), 0.0f);
    rendered += render(7 * 44100, 4410);
    EXPECT_NEAR(playback.currentTimeSeconds(), 80.0, 0.3);

    setEqualiser(false);
    EXPECT_FALSE(playback.parametricEQRoutingActive());
    EXPECT_TRUE(playback.isPlaying());
    EXPECT_TRUE(queuePlayer().isPlayRequested());
    EXPECT_EQ(queuePlayer().volume(), 1.0f);
    rendered += render(reference.size() / 2 - 80 * 44100 + 4410, 4410);

    ASSERT_GE(rendered.size(), reference.size());
    qsizetype firstDifference = -1;
    const float* ours = rendered.constData();
    const float* decoded = reference.constData();
    for (qsizetype i = 0; i < reference.size() && firstDifference < 0; ++i)
        if (ours[i] != decoded[i])
            firstDifference = i;
    EXPECT_EQ(firstDifference, -1) << "first difference at frame " << firstDifference / 2;
    EXPECT_TRUE(isSilent(rendered.mid(reference.size())));
}

// A track change on the equaliser path takes the successor prepared ahead: A then B, gapless.
TEST_F(PlaybackEngineEqualizer, TracksJoinWithoutAGapThroughTheEqualiser)
{
    const QStringList paths = makeAudioFiles(dir.path(), {{QStringLiteral("a.flac"), equaliserTone(1.3), kEqualiserFlac},
                                                          {QStringLiteral("b.flac"), equaliserTone(0.7, 660, 220), kEqualiserFlac}});
    const QList<QList<float>> decoded = ffmpegDecodeAll(paths);
    PlaybackEngine& playback = makeEngine();
    QList<Track> finished;
    playback.onTrackFinished = [&](const Track& track) { finished.append(track); };
    setEqualiser(true);
    EXPECT_FALSE(playback.parametricEQRoutingActive()) << "nothing to route without a current track";
    playback.replaceQueue({trackAt(paths[0], 1), trackAt(paths[1], 2)}, 0, true, false, true);
    EXPECT_TRUE(playback.parametricEQRoutingActive());

    const QList<float> rendered = render((decoded[0].size() + decoded[1].size()) / 2 + 4410);
    EXPECT_EQ(rendered.mid(0, decoded[0].size() + decoded[1].size()), decoded[0] + decoded[1]);
    ASSERT_EQ(finished.size(), 2);
    EXPECT_EQ(finished[0].id, 1);
    EXPECT_EQ(playback.currentTrack()->id, 2);
    EXPECT_TRUE(playback.parametricEQRoutingActive());
}

// An output rebuilt under the graph (another device) reloads the track where it stands, playing or
// paused as it was, instead of starting it again from the beginning.
TEST_F(PlaybackEngineEqualizer, AConfigurationChangeReloadsAtTheCurrentPositionAndState)
{
    const QString path = makeAudioFile(dir.path(), QStringLiteral("a.flac"), equaliserTone(4), kEqualiserFlac);
    const QList<float> reference = ffmpegDecode(path);
    for (const bool playing : {true, false}) {
        SCOPED_TRACE(playing ? "playing" : "paused");
        PlaybackEngine& playback = makeEngine();
        playback.playTrack(trackAt(path));
        setEqualiser(true);
        QList<float> rendered = render(44100);
        if (!playing)
            playback.pause();
        QList<Phase> phases;
        playback.onParametricEQRoutingMutationPhaseForDiagnostics = [&](Phase phase) { phases.append(phase); };
        playback.simulateParametricEQConfigurationChangeForDiagnostics();
        EXPECT_EQ(phases, (QList<Phase>{Phase::willBegin, Phase::didEnd}));
        EXPECT_TRUE(playback.parametricEQRoutingActive());
        EXPECT_EQ(playback.isPlaying(), playing);
        EXPECT_NEAR(playback.currentTimeSeconds(), 1.0, 1e-9);
        rendered += render(44100);
        if (playing) {
            EXPECT_EQ(rendered, reference.mid(0, 2 * 44100 * 2));
        } else {
            // The pause falls away in a few milliseconds; the resume rises from the same frame.
            EXPECT_TRUE(isSilent(rendered.mid(2 * (44100 + joinFrames()))));
            playback.play();
            expectJoinedInto(render(441), reference.mid(2 * 44100));
        }
    }
}

// A seek clamps to the graph's duration; landing on the end is the end of the track, so the queue
// moves on instead of showing playback that makes no sound.
TEST_F(PlaybackEngineEqualizer, ASeekToOrPastTheEndFinishesTheTrack)
{
    const QStringList paths = makeAudioFiles(dir.path(), {{QStringLiteral("a.flac"), equaliserTone(2), kEqualiserFlac},
                                                          {QStringLiteral("b.flac"), equaliserTone(1, 660, 220), kEqualiserFlac}});
    PlaybackEngine& playback = makeEngine();
    setEqualiser(true);
    playback.replaceQueue({trackAt(paths[0], 1), trackAt(paths[1], 2)}, 0, true, false, true);
    render(4410);
    QList<std::pair<double, double>> times;
    playback.onTimeUpdate = [&](double seconds, double duration) { times.append({seconds, duration}); };
    playback.seek(500);
    EXPECT_EQ(playback.currentTimeSeconds(), 2.0);
    ASSERT_FALSE(times.isEmpty());
    EXPECT_EQ(times.first(), std::make_pair(2.0, 2.0));
    render(4410);
    EXPECT_EQ(playback.currentTrack()->id, 2);
    EXPECT_TRUE(playback.isPlaying());
    EXPECT_TRUE(graph().isPlaying());
}

// The graph failing to start leaves playback on the queue player, where it was and as it was; the
// next refresh tries the equaliser again.
TEST_F(PlaybackEngineEqualizer, AGraphThatCannotStartFallsBackToTheQueuePlayer)
{
    const QString path = makeAudioFile(dir.path(), QStringLiteral("a.flac"), equaliserTone(3), kEqualiserFlac);
    const QList<float> reference = ffmpegDecode(path);
    PlaybackEngine& playback = makeEngine();
    playback.playTrack(trackAt(path));
    QList<float> rendered = render(44100);
    playback.failNextParametricEQEngineStartForDiagnostics();
    QList<Phase> phases;
    playback.onParametricEQRoutingMutationPhaseForDiagnostics = [&](Phase phase) { phases.append(phase); };
    clearRecords();
    setEqualiser(true);
    EXPECT_EQ(phases, (QList<Phase>{Phase::willBegin, Phase::didEnd}));
    EXPECT_FALSE(playback.parametricEQRoutingActive());
    EXPECT_EQ(playback.parametricEQGraphStateForDiagnostics(), ParametricEQAudioGraphState::idle);
    EXPECT_TRUE(playback.isPlaying());
    EXPECT_EQ(rateChanges, QList<bool>{true});
    rendered += render(44100);
    EXPECT_EQ(rendered, reference.mid(0, 2 * 44100 * 2));

    playback.play();
    EXPECT_TRUE(playback.parametricEQRoutingActive());
}

// Work asked for at the end of a switch runs after it, all of it: a seek and a band edit both reach
// the graph, so the equaliser heard is the one shown.
TEST_F(PlaybackEngineEqualizer, WorkRecordedDuringASwitchAllRunsAfterIt)
{
    const QString path = makeAudioFile(dir.path(), QStringLiteral("a.flac"),
                                       QStringLiteral("sine=frequency=1000:sample_rate=44100:duration=4"),
                                       QStringList{QStringLiteral("-ac"), QStringLiteral("2")} + kEqualiserFlac);
    const QList<float> reference = ffmpegDecode(path);
    PlaybackEngine& playback = makeEngine();
    playback.playTrack(trackAt(path));
    setEqualiser(true);
    render(4410);
    bool asked = false;
    // After the switch applied the bands, before the mutation ends: both requests are recorded.
    playback.onParametricEQRoutingMutationPhaseForDiagnostics = [&](Phase phase) {
        if (phase != Phase::didEnd || asked)
            return;
        asked = true;
        playback.seek(2.0);
        playback.parametricEQ().updateBand(3, [](ParametricEQBand& band) {
            band.frequencyHz = 1000;
            band.gainDB = 12;
            band.isEnabled = true;
        });
        EXPECT_NE(graph().currentTimeSeconds(), 2.0) << "recorded, not yet done";
    };
    playback.refreshParametricEQRouting();
    EXPECT_TRUE(playback.parametricEQRoutingActive());
    EXPECT_NEAR(playback.currentTimeSeconds(), 2.0, 1e-9);
    EXPECT_EQ(graph().currentTimeSeconds(), 2.0);
    render(4410); // the new bands fade in over one block
    const QList<float> rendered = render(4410);
    auto peak = [](const QList<float>& samples) {
        float largest = 0;
        for (float sample : samples)
            largest = std::max(largest, std::abs(sample));
        return largest;
    };
    // ffmpeg's sine is at 1/8 of full scale; the bell at its frequency lifts it by 12 dB.
    EXPECT_NEAR(20 * std::log10(peak(rendered) / peak(reference)), 12.0, 0.2);
}

// Clearing the queue while the equaliser path plays leaves nothing playing on either path.
TEST_F(PlaybackEngineEqualizer, ClearingTheQueueStopsTheEqualiserPath)
{
    const QString path = makeAudioFile(dir.path(), QStringLiteral("a.flac"), equaliserTone(3), kEqualiserFlac);
    PlaybackEngine& playback = makeEngine();
    setEqualiser(true);
    playback.playTrack(trackAt(path));
    EXPECT_TRUE(playback.parametricEQRoutingActive());
    EXPECT_FALSE(isSilent(render(4410)));
    playback.replaceQueue({}, 0, true, false, true);
    EXPECT_FALSE(playback.parametricEQRoutingActive());
    EXPECT_FALSE(graph().isPlaying());
    EXPECT_TRUE(isSilent(render(4410)));
}

// A volume change on the equaliser path glides as it does on the plain path, wherever it lands: alone,
// beside a band change, a seek, a pause, a resume or a switch of path, in the same block or a few
// later, for blocks shorter and longer than a glide. The left channel holds 0.5, so any step of the
// gain is a step there; the right one is a tone, judged as tools/transport-clicks-analysis.py
// judges the sink (no |second difference| over twice what the tone heard there has on its own).
TEST_F(PlaybackEngineEqualizer, AVolumeChangeNeverStepsWhereverItLands)
{
    const QStringList paths = steadyToneFiles();
    enum class Event { none, seek, pause, resume, equaliserOff, equaliserOn };
    const QList<std::pair<Event, const char*>> events = {
        {Event::none, "nothing else"}, {Event::seek, "a seek"}, {Event::pause, "a pause"},
        {Event::resume, "a resume"}, {Event::equaliserOff, "EQ off"}, {Event::equaliserOn, "EQ on"}};
    const QList<int> blocks = {64, 150, 441, 1024};
    const QList<int> offsets = {-1, 0, 1, 2, 3}; // blocks from the event to the volume change
    const qsizetype join = joinFrames();
    int failures = 0;
    quint32 seed = 0;
    for (const auto& [event, eventName] : events)
        for (const bool withBands : {false, true})
            for (const int block : blocks)
                for (const int offset : offsets) {
                    ++seed;
                    // Switches of path are swept with flat bands, as the check plays them.
                    if (withBands && (event == Event::equaliserOff || event == Event::equaliserOn))
                        continue;
                    std::mt19937 random(seed);
                    const qsizetype toneIndex = qsizetype(random() % tones.size());
                    const Tone tone = tones[toneIndex];
                    const float before = std::uniform_real_distribution<float>(0.4f, 1.0f)(random);
                    float after = std::uniform_real_distribution<float>(0.4f, 1.0f)(random);
                    if (std::abs(after - before) < 0.15f)
                        after = before > 0.7f ? before - 0.3f : before + 0.3f;
                    const QString path = paths[toneIndex];
                    const std::string name = QStringLiteral("seed %1: volume %2 -> %3, %4 blocks after %5%6, blocks of %7, "
                                                            "a %8 Hz tone at %9")
                                                 .arg(seed).arg(before).arg(after).arg(offset).arg(QString::fromUtf8(eventName))
                                                 .arg(withBands ? QStringLiteral(" and a band change") : QString())
                                                 .arg(block).arg(tone.hz).arg(tone.level).toStdString();
                    PlaybackEngine& playback = makeEngine();
                    playback.setVolume(before);
                    playback.playTrack(trackAt(path));
                    setEqualiser(event != Event::equaliserOn);
                    render(8820, block);
                    if (event == Event::resume) {
                        playback.pause();
                        render(4410, block);
                    }
                    auto act = [&](int at) {
                        if (at == offset)
                            playback.setVolume(after);
                        if (at != 0)
                            return;
                        if (withBands)
                            playback.parametricEQ().updateBand(0, [&](ParametricEQBand& band) {
                                band.filterType = ParametricEQFilterType::bell;
                                band.frequencyHz = tone.hz;
                                band.gainDB = 6;
                                band.isEnabled = true;
                            });
                        switch (event) {
                        case Event::none: break;
                        case Event::seek: playback.seek(2.0); break;
                        case Event::pause: playback.pause(); break;
                        case Event::resume: playback.play(); break;
                        case Event::equaliserOff: setEqualiser(false); break;
                        case Event::equaliserOn: setEqualiser(true); break;
                        }
                    };
                    const QList<float> heard = renderAround(act, block, 3 * 4410 / block);
                    // Steady 0.5 through a gain that glides over the join or longer, and a pause's fall.
                    const float largest = std::max(before, after);
                    const float allowed = 0.5f * (1.6f * largest + 1.05f * std::abs(after - before)) / float(join) + 1e-5f;
                    const QString fault = firstStepOrEdge(heard, allowed, tone.hz, join);
                    // The bands are stored: the next case starts flat again.
                    if (withBands)
                        playback.parametricEQ().updateBand(0, [](ParametricEQBand& band) { band.gainDB = 0; });
                    if (!fault.isEmpty()) {
                        ++failures;
                        ADD_FAILURE() << name << ": " << fault.toStdString() << " (frame 0: a block before the event)";
                    }
                }
    EXPECT_EQ(failures, 0);
}

// Switching the equaliser on or off while its bands shape the sound moves between the dry and the
// shaped sound without a step: whatever the bands (a factory preset or bands drawn at random), the
// block size and the moment, with or without a volume change beside it, on a fresh path and on one
// that played a while ago. Judged as the volume sweep judges, with room on the steady channel for
// the bands' own change of its level.
TEST_F(PlaybackEngineEqualizer, ASwitchOfTheEqualiserNeverStepsWhateverTheBands)
{
    const QStringList paths = steadyToneFiles();
    const QList<ParametricEQPreset>& presets = ParametricEQPreset::factoryPresets();
    const QList<ParametricEQFilterType> types = {ParametricEQFilterType::bell, ParametricEQFilterType::lowCut,
                                                 ParametricEQFilterType::lowShelf, ParametricEQFilterType::highCut,
                                                 ParametricEQFilterType::bandPass};
    const QList<int> blocks = {64, 150, 441, 1024};
    const QList<std::optional<int>> offsets = {std::nullopt, -1, 0, 1, 3}; // blocks from the switch to a volume change
    const qsizetype join = joinFrames();
    int failures = 0;
    quint32 seed = 1000;
    for (const bool on : {false, true})
        for (const bool preset : {true, false})
            for (const int block : blocks)
                for (const std::optional<int> offset : offsets) {
                    ++seed;
                    std::mt19937 random(seed);
                    auto uniform = [&](double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); };
                    const qsizetype toneIndex = qsizetype(random() % tones.size());
                    const Tone tone = tones[toneIndex];
                    const float before = float(uniform(0.4, 1.0));
                    float after = before;
                    if (offset) {
                        after = float(uniform(0.4, 1.0));
                        if (std::abs(after - before) < 0.15f)
                            after = before > 0.7f ? before - 0.3f : before + 0.3f;
                    }
                    const bool roundTrip = on && random() % 2 == 0;
                    const qint64 lead = 4410 + qint64(random() % 17640);
                    PlaybackEngine& playback = makeEngine();
                    ParametricEQState& state = playback.parametricEQ();
                    QString bandsName;
                    if (preset) {
                        const ParametricEQPreset& chosen = presets[qsizetype(random() % presets.size())];
                        state.applyPreset(chosen);
                        bandsName = QStringLiteral("the preset %1").arg(chosen.id);
                    } else {
                        const qint64 shaped = 1 + qint64(random() % 4);
                        for (qint64 index = 0; index < state.bands().size(); ++index)
                            state.updateBand(index, [&](ParametricEQBand& band) {
                                band.isEnabled = index < shaped;
                                if (!band.isEnabled)
                                    return;
                                band.filterType = types[qsizetype(random() % types.size())];
                                band.frequencyHz = 40 * std::pow(300.0, uniform(0, 1));
                                band.gainDB = (random() % 2 ? 1 : -1) * uniform(3, 12);
                                band.q = uniform(0.5, 3);
                                band.slopeDBPerOctave = ParametricEQSlopes::supported[random() % 4];
                            });
                        bandsName = QStringLiteral("%1 random bands").arg(shaped);
                    }
                    // What the bands make of the steady channel once they have faded in or out.
                    double steadyGain = 1;
                    for (const ParametricEQBand& band : state.bands())
                        for (const ParametricEQBiquad& f : ParametricEQProcessor::sectionsFor(band, 44100))
                            steadyGain *= (f.b0 + f.b1 + f.b2) / (1 + f.a1 + f.a2);
                    const std::string name =
                        QStringLiteral("seed %1: EQ %2%3 after %4 frames, %5, volume %6 -> %7%8, blocks of %9, a %10 Hz tone at %11")
                            .arg(seed).arg(on ? QStringLiteral("on") : QStringLiteral("off"))
                            .arg(roundTrip ? QStringLiteral(" (the path played before)") : QString()).arg(lead).arg(bandsName)
                            .arg(before).arg(after).arg(offset ? QStringLiteral(" %1 blocks after the switch").arg(*offset) : QString())
                            .arg(block).arg(tone.hz).arg(tone.level).toStdString();
                    playback.setVolume(before);
                    playback.playTrack(trackAt(paths[toneIndex]));
                    if (roundTrip) {
                        setEqualiser(true);
                        render(lead, block);
                    }
                    setEqualiser(!on);
                    render(lead, block);
                    auto act = [&](int at) {
                        if (offset && at == *offset)
                            playback.setVolume(after);
                        if (at == 0)
                            setEqualiser(on);
                    };
                    const QList<float> heard = renderAround(act, block, 8820 / block + 8);
                    const float largest = std::max(before, after);
                    const float allowed = 0.5f * float(std::max(steadyGain, 1.0)) * (1.6f * largest + 1.05f * std::abs(after - before)) / float(join)
                                        + 0.55f * float(std::abs(steadyGain - 1)) * largest / float(ParametricEQProcessor::fadeFrames)
                                        + 1e-5f;
                    QString fault = firstStepOrEdge(heard, allowed, tone.hz, join);
                    if (fault.isEmpty() && playback.parametricEQRoutingActive() != on)
                        fault = QStringLiteral("the path did not follow the switch");
                    if (!fault.isEmpty()) {
                        ++failures;
                        ADD_FAILURE() << name << ": " << fault.toStdString() << " (frame 0: a block before the switch)";
                    }
                }
    EXPECT_EQ(failures, 0);
}
