/*
 * Feeds known signals to VisualizerAudioAnalyzer and checks the waveform, spectrum, band levels
 * and timing in its snapshots. Samples go in through ingest, and snapshot then analyses the latest
 * 1024 of them. A snapshot is more than a read: it also advances the frame count, the smoothed
 * levels and the measured rate, so the number and order of calls matter here. Expected numbers
 * come from the numpy script for the mixed signals and from hand calculation for the simple tones,
 * while ManualClock moves time only when a test advances it.
 */
#include "Playback/Visualizer/VisualizerAudioAnalyzer.h"

#include "Playback/VisualizerReference.h"

#include <cmath>
#include <limits>
#include <numbers>

using namespace kavro;
using namespace kavro::test;

namespace {

// The frequency is in cycles per 1024 samples whatever the count, so a whole number falls on the
// centre of that bin. sine(300, 40, 0.8f) therefore holds only 300 * 40 / 1024, about 11.7 cycles.
QList<float> sine(int count, double cyclesPerWindow, float amplitude, double phase = 0)
{
    QList<float> samples(count);
    for (int n = 0; n < count; ++n)
        samples[n] = amplitude * float(std::sin(2 * std::numbers::pi * cyclesPerWindow * n / 1024.0 + phase));
    return samples;
}

// Deterministic noise in -1...1.
QList<float> noise(int count, quint32 seed)
{
    QList<float> samples(count);
    for (float& s : samples) {
        // Unsigned arithmetic wraps at 2^32, which keeps the sequence the same on every run.
        seed = seed * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly, so the result can reach -1 but
        // stays below 1.
        s = float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
    }
    return samples;
}

// Takes a by value, so the caller's list is untouched; b must be at least as long as a.
QList<float> mixed(QList<float> a, const QList<float>& b)
{
    for (qsizetype i = 0; i < a.size(); ++i)
        a[i] += b[i];
    return a;
}

} // namespace

TEST(VisualizerAudioAnalyzer, MatchesTheNumpyReference)
{
    struct Case {
        const char* name;
        QList<QList<float>> blocks; // ingested in order
    };
    const QList<float> ramp3000 = [] {
        QList<float> r(3000);
        for (int i = 0; i < 3000; ++i)
            r[i] = -1.5f + 3.0f * float(i) / 2999.0f; // out of range at both ends: the line clamps
        return r;
    }();
    // The three 470-sample blocks add up to 1410, so the ring wraps in the middle of a block and
    // the oldest 386 samples must be gone by the snapshot.
    const QList<Case> cases = {
        {"sine at the centre of bin 3", {sine(1024, 3, 0.5f)}},
        // One block longer than the ring: only its last 1024 samples count, oldest first.
        {"3000 samples in one block", {mixed(ramp3000, noise(3000, 7))}},
        {"tones between bins and noise, in tap-sized blocks",
         {mixed(sine(470, 17.3, 0.3f), noise(470, 1)), mixed(sine(470, 17.3, 0.3f, 1.0), noise(470, 2)),
          mixed(sine(470, 17.3, 0.3f, 2.0), sine(470, 90.5, 0.2f))}},
        {"fewer samples than the ring", {sine(300, 40, 0.8f)}},
        {"a DC offset only", {QList<float>(1024, 0.25f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        VisualizerAudioAnalyzer analyzer(clock);
        // A paused analyzer reports its levels at 0.4 of their raw value, which would miss the
        // reference.
        analyzer.setPlaying(true);
        QList<float> stream;
        for (const QList<float>& block : c.blocks) {
            analyzer.ingest(block.constData(), int(block.size()));
            // The script gets the blocks joined into one stream, so how the samples were split
            // must not show in the result.
            stream += block;
        }
        const VisualizerAudioState state = analyzer.snapshot();
        const QJsonObject ref = visualizerReference({{"mode", "analyse"}, {"stream", toJson(stream)}});
        expectLineNear(state.waveform, ref["waveform"].toArray(), 1e-6, "waveform");
        expectLineNear(state.spectrum, ref["spectrum"].toArray(), 2e-4, "spectrum");
        EXPECT_NEAR(state.bass, ref["bass"].toDouble(), 2e-4);
        EXPECT_NEAR(state.mid, ref["mid"].toDouble(), 2e-4);
        EXPECT_NEAR(state.treb, ref["treb"].toDouble(), 2e-4);
        // A first rise takes 0.58 of the level.
        EXPECT_NEAR(state.bassAtt, 0.58 * ref["bass"].toDouble(), 2e-4);
    }
}

TEST(VisualizerAudioAnalyzer, BinThreeSineGivesBassOnly)
{
    ManualClock clock;
    VisualizerAudioAnalyzer analyzer(clock);
    analyzer.setPlaying(true);
    // The amplitude 0.9 appears in none of the expected numbers, because power is taken relative
    // to the loudest bin.
    const QList<float> tone = sine(1024, 3, 0.9f);
    analyzer.ingest(tone.constData(), 1024);
    const VisualizerAudioState state = analyzer.snapshot();
    // Hann: power 1 at bin 3 and 0.25 at bins 2 and 4, so bass = sqrt(1.5 / 5) * 3.2.
    EXPECT_NEAR(state.bass, std::sqrt(1.5f / 5.0f) * 3.2f, 1e-4);
    EXPECT_NEAR(state.mid, 0.0f, 1e-3);
    EXPECT_NEAR(state.treb, 0.0f, 1e-3);
    EXPECT_NEAR(state.spectrum[0], 0.0f, 1e-3) << "the first point shows bin 1";
    EXPECT_NEAR(state.spectrum[3], 1.0f, 1e-4) << "bin 3 is the loudest, normalised to 1";
    EXPECT_NEAR(state.spectrum[4], 0.5f, 1e-4) << "bin 4: the square root of its 0.25";
}

TEST(VisualizerAudioAnalyzer, PausedLevelsAreScaledButTheSmoothedOnesFollowTheRawLevels)
{
    ManualClock clock;
    VisualizerAudioAnalyzer playing(clock);
    VisualizerAudioAnalyzer paused(clock);
    playing.setPlaying(true);
    const QList<float> tone = mixed(mixed(sine(1024, 3, 0.5f), sine(1024, 20, 0.3f)), sine(1024, 100, 0.2f));
    playing.ingest(tone.constData(), 1024);
    paused.ingest(tone.constData(), 1024);

    // Follows the rise by hand. With a steady raw level of 1 it would give 0.58, then 0.58 + 0.42
    // * 0.58 = 0.8236, then about 0.926.
    float expectedAtt = 0;
    for (int step = 0; step < 3; ++step) {
        clock.advance(1.0 / 60.0);
        const VisualizerAudioState raw = playing.snapshot();
        const VisualizerAudioState state = paused.snapshot();
        EXPECT_FALSE(state.isPlaying);
        EXPECT_NEAR(state.bass, 0.4f * raw.bass, 1e-6) << step;
        EXPECT_NEAR(state.mid, 0.4f * raw.mid, 1e-6) << step;
        EXPECT_NEAR(state.treb, 0.4f * raw.treb, 1e-6) << step;
        expectedAtt = 0.58f * raw.bass + 0.42f * expectedAtt;
        EXPECT_NEAR(state.bassAtt, expectedAtt, 1e-5) << step;
        EXPECT_FLOAT_EQ(state.bassAtt, raw.bassAtt) << step;
        // Keeps the 0.4 checks on mid and treb from passing merely because both sides are zero.
        EXPECT_GT(raw.mid, 0.1f);
        EXPECT_GT(raw.treb, 0.1f);
    }

    // Silence after the tone: the smoothed level falls by the slow coefficient.
    const QList<float> quiet(1024, 0.0f);
    paused.ingest(quiet.constData(), 1024);
    // This snapshot already takes one step down, and the next takes another although the clock
    // stands still: smoothing goes by snapshots, not by elapsed time.
    const float before = paused.snapshot().bassAtt;
    EXPECT_NEAR(paused.snapshot().bassAtt, 0.88f * before, 1e-6);
}

TEST(VisualizerAudioAnalyzer, BeforeAnySignalEverythingIsSilentAndTheClockRuns)
{
    ManualClock clock;
    clock.advance(100);
    VisualizerAudioAnalyzer analyzer(clock);
    analyzer.setPlaying(true);
    // A null pointer with a count and a valid pointer with a count of 0 must both be ignored.
    analyzer.ingest(nullptr, 10);
    const float none = 0;
    analyzer.ingest(&none, 0);
    EXPECT_FALSE(analyzer.hasSignal()) << "empty blocks are no signal";
    for (int frame = 1; frame <= 3; ++frame) {
        const VisualizerAudioState state = analyzer.snapshot();
        EXPECT_EQ(state.frame, float(frame));
        EXPECT_EQ(state.waveform, VisualizerAudioState::silent().waveform);
        EXPECT_EQ(state.spectrum, VisualizerAudioState::silent().spectrum);
        EXPECT_EQ(state.bass + state.mid + state.treb + state.bassAtt + state.midAtt + state.trebAtt, 0.0f);
        EXPECT_EQ(state.fps, 60.0f) << "snapshots at one instant leave the rate alone";
    }
}

TEST(VisualizerAudioAnalyzer, MeasuresTheSnapshotRate)
{
    ManualClock clock;
    VisualizerAudioAnalyzer analyzer(clock);
    // One snapshot after 1 ms is a rate of 1000, and the stored rate moves 0.15 of the way there
    // from its initial 60, giving 201.
    clock.advance(0.001);
    VisualizerAudioState state = analyzer.snapshot();
    EXPECT_NEAR(state.fps, 60 + 0.15 * (1000 - 60), 1e-3);
    EXPECT_NEAR(state.time, 0.001, 1e-6);

    const float fps = state.fps;
    // Taken at face value, 50 microseconds would be a rate of 20000 and throw the average far off.
    clock.advance(0.00005); // within 0.1 ms: the rate stays, the frame still counts
    state = analyzer.snapshot();
    EXPECT_EQ(state.fps, fps);
    EXPECT_EQ(state.frame, 2.0f);

    // One snapshot every 100 s decays the stored rate below 1; the reported one stops at 1.
    for (int i = 0; i < 60; ++i) {
        clock.advance(100);
        state = analyzer.snapshot();
    }
    EXPECT_EQ(state.fps, 1.0f);

    // These 5 seconds fall before the reset, so they must not show up in the time read below.
    clock.advance(5);
    analyzer.resetClock();
    clock.advance(0.5);
    state = analyzer.snapshot();
    EXPECT_EQ(state.frame, 1.0f);
    EXPECT_NEAR(state.time, 0.5, 1e-6);
}

TEST(VisualizerAudioAnalyzer, NonFiniteSamplesDoNotPoisonTheAnalysis)
{
    ManualClock clock;
    VisualizerAudioAnalyzer analyzer(clock);
    analyzer.setPlaying(true);
    QList<float> block = sine(1024, 3, 0.5f);
    // A single NaN passed into a Fourier transform would spread to all bins, so bad samples have
    // to be dealt with before it.
    block[100] = std::numeric_limits<float>::quiet_NaN();
    block[200] = std::numeric_limits<float>::infinity();
    analyzer.ingest(block.constData(), 1024);
    const VisualizerAudioState state = analyzer.snapshot();
    for (const QList<float>* line : {&state.waveform, &state.spectrum})
        for (float v : *line)
            ASSERT_TRUE(std::isfinite(v));
    EXPECT_TRUE(std::isfinite(state.bass) && std::isfinite(state.mid) && std::isfinite(state.treb));
    // Finite output alone could also be silence; the tone must still be measured around the two
    // bad samples.
    EXPECT_GT(state.bass, 1.0f);
}
