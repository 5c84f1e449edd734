/*
 * Checks how VisualizerMusicDrive turns a waveform and a track's context into the line, pace and
 * beat that steer the visualizer. The static functions (calmness, cycleMultiplier, blendSeconds,
 * beatPulse, spectralFlux) are tested on tables of single values. The frame method is stateful: it
 * carries a gain and the previous line from call to call, so its tests feed one drive in order and
 * compare with the numpy script or with a fresh drive. The last test covers how a context is built
 * from a track's analysis.
 */
#include "Playback/Visualizer/VisualizerMusicDrive.h"

#include "Playback/VisualizerReference.h"

#include <cmath>
#include <limits>
#include <numbers>

using namespace kavro;
using namespace kavro::test;

namespace {

using DriveMood = AnalysisMood;
using DriveVibe = AnalysisVibe;

// Leaves isPlaying and mediaSeconds at their defaults; tests that depend on playback set them
// afterwards.
VisualizerDriveContext context(std::optional<AnalysisMood> mood, QList<AnalysisVibe> vibes = {},
                               std::optional<double> bpm = std::nullopt, bool beatless = false)
{
    VisualizerDriveContext c;
    c.mood = mood;
    c.vibes = std::move(vibes);
    c.bpm = bpm;
    c.analysisCompleteBeatless = beatless;
    return c;
}

// Here cycles counts the waves over the whole block, whatever its length, so tone(576, 6, 0.4f)
// and a 1024-sample block with 6 cycles have different periods in samples.
QList<float> tone(int count, double cycles, float amplitude, double phase = 0)
{
    QList<float> samples(count);
    for (int n = 0; n < count; ++n)
        samples[n] = amplitude * float(std::sin(2 * std::numbers::pi * cycles * n / count + phase));
    return samples;
}

// Gives the name the script expects. The enum value is used as the index, so this order must match
// AnalysisMood, and a mood added there needs its name at the same place.
const char* moodName(AnalysisMood mood)
{
    static const char* names[] = {"party", "workout", "focus", "chill", "meditation", "melancholic"};
    return names[int(mood)];
}

// Indexed by the enum value in the same way, so the order must match AnalysisVibe.
const char* vibeName(AnalysisVibe vibe)
{
    static const char* names[] = {"chill", "dark",       "dreamy", "epic",     "cozy",
                                  "upbeat", "meditative", "groovy", "romantic", "aggressive"};
    return names[int(vibe)];
}

// Mirrors the context for the script. A missing mood or tempo is sent as JSON null, which keeps
// "no tempo" distinct from a tempo of 0.
QJsonObject toJson(const VisualizerDriveContext& c)
{
    QJsonArray vibes;
    for (AnalysisVibe v : c.vibes)
        vibes.append(vibeName(v));
    return {{"mood", c.mood ? QJsonValue(moodName(*c.mood)) : QJsonValue()},
            {"vibes", vibes},
            {"bpm", c.bpm ? QJsonValue(*c.bpm) : QJsonValue()},
            {"beatless", c.analysisCompleteBeatless},
            {"mediaSeconds", c.mediaSeconds},
            {"isPlaying", c.isPlaying}};
}

} // namespace

TEST(VisualizerMusicDrive, CalmnessFollowsMoodVibesTempoAndFlux)
{
    struct Case {
        const char* name;
        VisualizerDriveContext context;
        float flux;
        float calmness;
    };
    // The sources rank mood first, then the beatless flag, then flux, so the 0.05 in the rows with
    // a mood has no effect. Flux limits are strict: exactly 0.022 or 0.085 still gives the middle
    // value 0.30. Tempo then shifts the result: melancholic is 0.60, gains 0.12 below 72 BPM and
    // loses 0.18 from 120 BPM on, that limit included.
    const QList<Case> cases = {
        {"meditation, meditative, dreamy, 60 BPM: every step capped", context(DriveMood::meditation, {DriveVibe::meditative, DriveVibe::dreamy}, 60), 0.05f, 1.0f},
        {"workout, aggressive, 128 BPM: every step floored", context(DriveMood::workout, {DriveVibe::aggressive}, 128), 0.05f, 0.0f},
        {"no mood, flat input", context(std::nullopt), 0.0f, 0.78f},
        {"no mood, busy input", context(std::nullopt), 0.1f, 0.12f},
        {"no mood, flux exactly 0.085", context(std::nullopt), 0.085f, 0.30f},
        {"no mood, flux exactly 0.022", context(std::nullopt), 0.022f, 0.30f},
        {"no mood, analysed without a beat (wins over flux)", context(std::nullopt, {}, std::nullopt, true), 0.1f, 0.82f},
        {"the mood wins over the beatless flag", context(DriveMood::focus, {}, std::nullopt, true), 0.0f, 0.48f},
        {"party, upbeat: floored at 0", context(DriveMood::party, {DriveVibe::upbeat}), 0.05f, 0.0f},
        {"chill, dreamy and vibes that change nothing", context(DriveMood::chill, {DriveVibe::dark, DriveVibe::dreamy, DriveVibe::epic}), 0.05f, 0.76f},
        {"melancholic at exactly 72 BPM: no tempo step", context(DriveMood::melancholic, {}, 72), 0.05f, 0.60f},
        {"melancholic just under 72 BPM", context(DriveMood::melancholic, {}, 71.9), 0.05f, 0.72f},
        {"melancholic at exactly 120 BPM", context(DriveMood::melancholic, {}, 120), 0.05f, 0.42f},
        {"a tempo of 0 counts as none", context(DriveMood::melancholic, {}, 0), 0.05f, 0.60f},
        {"a negative tempo counts as none", context(DriveMood::melancholic, {}, -100), 0.05f, 0.60f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(VisualizerMusicDrive::calmness(c.context, c.flux), c.calmness, 1e-6) << c.name;

    // Both values are linear in calmness, 1 + 3.6 * c and 2.7 + 6 * c, after clamping it to 0...1.
    // For 0.5 that is 2.8 and 5.7, while 1.7 gives the same as 1.
    struct Pace {
        float calmness;
        double multiplier;
        double blend;
    };
    for (const Pace& p : {Pace{1.0f, 4.6, 8.7}, {0.0f, 1.0, 2.7}, {0.5f, 2.8, 5.7}, {1.7f, 4.6, 8.7}, {-0.3f, 1.0, 2.7}}) {
        EXPECT_NEAR(VisualizerMusicDrive::cycleMultiplier(p.calmness), p.multiplier, 1e-6) << p.calmness;
        EXPECT_NEAR(VisualizerMusicDrive::blendSeconds(p.calmness), p.blend, 1e-6) << p.calmness;
    }
}

TEST(VisualizerMusicDrive, BeatPulseRampsDownAfterEachBeat)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double seconds;
        std::optional<double> bpm;
        bool playing;
        float pulse;
    };
    // The pulse drops in a straight line from 1 to 0 over the first 0.14 of a beat. At 120 BPM a
    // beat lasts 0.5 s, so 0.035 s is 0.07 of it and gives 0.5. At 60 BPM the same share takes
    // 0.07 s, which shows that the ramp scales with the tempo. It does not rise ahead of a beat
    // (0.4999 s gives 0), and a pause, an unusable tempo or a bad position gives 0 as well.
    for (const Case& c : {Case{0.0, 120, true, 1.0f}, {0.5, 120, true, 1.0f}, {1.0, 120, true, 1.0f},
                          {0.035, 120, true, 0.5f}, {0.07, 120, true, 0.0f}, {0.3, 120, true, 0.0f},
                          {0.4999, 120, true, 0.0f}, {0.035, 120, false, 0.0f}, {0.0, 120, false, 0.0f},
                          {0.0, std::nullopt, true, 0.0f}, {0.0, 0, true, 0.0f}, {0.0, -60, true, 0.0f},
                          {nan, 120, true, 0.0f}, {inf, 120, true, 0.0f}, {-0.5, 120, true, 0.0f},
                          {10.0 + 0.07, 60, true, 0.5f}})
        EXPECT_NEAR(VisualizerMusicDrive::beatPulse(c.seconds, c.bpm, c.playing), c.pulse, 1e-4)
            << c.seconds << " s at " << c.bpm.value_or(-1) << " playing " << c.playing;
}

TEST(VisualizerMusicDrive, SpectralFluxIsTheMeanStepBetweenSamples)
{
    // Fewer than two samples have no step between them, so the result must be 0 and not a division
    // by zero.
    EXPECT_EQ(VisualizerMusicDrive::spectralFlux({}), 0.0f);
    EXPECT_EQ(VisualizerMusicDrive::spectralFlux({0.7f}), 0.0f);
    // Steps count by size without sign, and the divisor is the number of steps, not of samples:
    // 1.5 / 3 = 0.5.
    EXPECT_NEAR(VisualizerMusicDrive::spectralFlux({0.0f, 0.5f, -0.5f, -0.5f}), (0.5f + 1.0f + 0.0f) / 3.0f, 1e-7);
}

TEST(VisualizerMusicDrive, FramesMatchTheNumpyReference)
{
    struct Case {
        const char* name;
        VisualizerDriveContext context;
        QList<QList<float>> frames; // fed to one drive in order
    };
    VisualizerDriveContext energeticOnBeat = context(DriveMood::party, {}, 128);
    energeticOnBeat.isPlaying = true;
    // A beat lasts 60 / 128 = 0.46875 s, so 0.01 s is about 0.021 of it and the pulse is still
    // near 0.85.
    energeticOnBeat.mediaSeconds = 60.0 / 128 * 7 + 0.01; // just after a beat: the swell is on
    // Without a tempo the beat stays 0, so this case shows the calm path with no swell.
    VisualizerDriveContext calmPlaying = context(DriveMood::meditation, {DriveVibe::meditative});
    calmPlaying.isPlaying = true;
    // With neither mood nor beatless flag, calmness has to come from the flux of the waveform
    // itself.
    VisualizerDriveContext pausedUnknown = context(std::nullopt);
    const QList<Case> cases = {
        // The live waveform has 576 samples: the rest of the line starts at zero.
        {"energetic on the beat, live-length waveforms", energeticOnBeat,
         {tone(576, 6, 0.4f), tone(576, 6, 0.45f, 0.3), tone(576, 6, 0.5f, 0.6)}},
        {"calm while playing, loud then quiet", calmPlaying, {tone(1024, 2, 0.9f), tone(1024, 2, 0.05f), tone(1024, 2, 0.01f)}},
        {"paused, unknown track, longer than the line", pausedUnknown, {tone(1500, 30, 0.3f), tone(1500, 31, 0.3f)}},
        {"empty input", energeticOnBeat, {{}, {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonArray frames;
        for (const QList<float>& f : c.frames)
            frames.append(test::toJson(f));
        // The script gets all frames in one request because its gain and previous line must build
        // up over the same sequence as the drive's.
        const QJsonArray expected =
            visualizerReference({{"mode", "drive"}, {"frames", frames}, {"context", toJson(c.context)}})["frames"].toArray();
        // If the script fails, its reply parses to an empty object, and stopping here avoids a
        // long run of misleading differences.
        ASSERT_EQ(expected.size(), c.frames.size());
        // One drive per case, so no gain or previous line leaks in from the case before.
        VisualizerMusicDrive drive;
        for (qsizetype i = 0; i < c.frames.size(); ++i) {
            const VisualizerDriveFrame frame = drive.frame(c.frames[i], c.context);
            const QJsonObject ref = expected[i].toObject();
            expectLineNear(frame.pcm, ref["pcm"].toArray(), 1e-4, "pcm");
            EXPECT_NEAR(frame.calmness, ref["calmness"].toDouble(), 1e-6);
            EXPECT_NEAR(frame.beat, ref["beat"].toDouble(), 1e-5);
            EXPECT_NEAR(frame.cycleMultiplier, ref["cycleMultiplier"].toDouble(), 1e-6);
            EXPECT_NEAR(frame.blendSeconds, ref["blendSeconds"].toDouble(), 1e-6);
        }
    }
}

TEST(VisualizerMusicDrive, ResetForgetsThePreviousFrameAndTheGain)
{
    VisualizerDriveContext playing = context(DriveMood::chill, {}, 100);
    playing.isPlaying = true;
    const QList<float> input = tone(576, 5, 0.3f);

    VisualizerMusicDrive fresh;
    const QList<float> first = fresh.frame(input, playing).pcm;

    // Five loud frames of another tone move the gain away from 1 and leave a previous line to
    // blend with.
    VisualizerMusicDrive used;
    for (int i = 0; i < 5; ++i)
        used.frame(tone(576, 9, 0.9f, i), playing);
    EXPECT_NE(used.frame(input, playing).pcm, first) << "a used drive blends and carries its gain";
    used.reset();
    EXPECT_FALSE(used.hasPreviousFrame());
    EXPECT_EQ(used.gain(), 1.0f);
    // Exact equality is intended: from the same starting state, the same input must take the same
    // arithmetic path.
    EXPECT_EQ(used.frame(input, playing).pcm, first);
}

TEST(VisualizerMusicDrive, OutputStaysInRangeWhateverTheInput)
{
    VisualizerDriveContext energetic = context(DriveMood::workout, {DriveVibe::aggressive}, 140);
    energetic.isPlaying = true;
    VisualizerMusicDrive drive;
    QList<float> wild = tone(576, 3, 40.0f);
    wild[10] = std::numeric_limits<float>::quiet_NaN();
    wild[20] = -std::numeric_limits<float>::infinity();
    for (int i = 0; i < 4; ++i) {
        // Even frames are far too loud and odd ones almost silent, so the gain is pulled both ways
        // while bad samples come in.
        const VisualizerDriveFrame frame = drive.frame(i % 2 ? tone(576, 3, 0.001f) : wild, energetic);
        ASSERT_EQ(frame.pcm.size(), VisualizerMusicDrive::pcmCount);
        // NaN fails both comparisons, so this check catches it too.
        for (float v : frame.pcm)
            ASSERT_TRUE(v >= -1.0f && v <= 1.0f) << v;
        EXPECT_TRUE(std::isfinite(drive.gain()));
    }
}

TEST(VisualizerMusicDrive, EnergeticMusicGainFallsFastAndSettlesOnItsTarget)
{
    // The gain falls fast and recovers slowly; after enough frames of a steady slow tone the peak
    // sits at the energetic target (the light low-pass passes a slow tone nearly whole).
    VisualizerDriveContext energetic = context(DriveMood::workout); // calmness 0.02
    // Energy is 1 - calmness. The target is the wanted level, 0.28 + 0.42 * 0.98 = 0.6916, divided
    // by the tone's peak of 0.9, about 0.768.
    const float energy = 0.98f;
    const float target = (0.28f + 0.42f * energy) / 0.9f;
    VisualizerMusicDrive drive;
    const QList<float> loud = tone(1024, 2, 0.9f);
    VisualizerDriveFrame frame = drive.frame(loud, energetic);
    // The gain starts at 1, so the first step lands on 0.28 * 0.768 + 0.72, about 0.935.
    EXPECT_NEAR(drive.gain(), 0.28f * target + 0.72f, 1e-5) << "the first loud frame pulls the gain down at 0.28";
    // Each frame leaves 0.72 of the remaining distance, so after 400 frames nothing measurable is
    // left.
    for (int i = 0; i < 400; ++i)
        frame = drive.frame(loud, energetic);
    float peak = 0;
    for (float v : frame.pcm)
        peak = std::max(peak, std::fabs(v));
    EXPECT_NEAR(drive.gain(), target, 1e-3);
    // Even at its target the gain is not the whole story: a second factor, 0.42 + 0.58 * 0.98 =
    // 0.9884, brings the peak to about 0.684.
    EXPECT_NEAR(peak, (0.42f + 0.58f * energy) * (0.28f + 0.42f * energy), 0.01f);
}

TEST(VisualizerMusicDrive, ContextTakesMoodAndVibesOnlyFromACompleteAnalysis)
{
    TrackAnalysisSnapshot complete;
    complete.status = TrackAnalysisStatus::complete;
    complete.analysisMood = DriveMood::chill;
    complete.analysisVibes = {DriveVibe::dreamy};
    TrackAnalysisSnapshot completeWithTempo = complete;
    completeWithTempo.bpmAnalyzed = 90;
    // The pending and failed copies keep the mood and vibes, so only their status can be the
    // reason these are left out.
    TrackAnalysisSnapshot pending = complete;
    pending.status = TrackAnalysisStatus::pending;
    TrackAnalysisSnapshot failed = complete;
    failed.status = TrackAnalysisStatus::failed;

    struct Case {
        const char* name;
        std::optional<TrackAnalysisSnapshot> analysis;
        std::optional<double> bpm;
        VisualizerDriveContext expected;
    };
    // The beatless flag looks at the analysed tempo, not at the one passed in: the first row has
    // 128 BPM and is still beatless because bpmAnalyzed is empty.
    const QList<Case> cases = {
        {"complete without a tempo: beatless", complete, 128, context(DriveMood::chill, {DriveVibe::dreamy}, 128, true)},
        {"complete with a tempo", completeWithTempo, 90, context(DriveMood::chill, {DriveVibe::dreamy}, 90, false)},
        {"pending: the tag tempo only", pending, 100, context(std::nullopt, {}, 100)},
        {"failed", failed, std::nullopt, context(std::nullopt)},
        {"no analysis", std::nullopt, 75, context(std::nullopt, {}, 75)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VisualizerDriveContext::forTrack(c.analysis, c.bpm), c.expected) << c.name;
}
