// The analysis from samples to features: the block primitives, loading files at every rate path,
// the tempo estimation, the mood rules and the analyser's key and silence cases. The audio files are
// written here as WAV so every length and rate is exact.
#include "LibraryCore/Analysis/AnalysisMoodClassifier.h"
#include "LibraryCore/Analysis/BeatSalienceAnalysis.h"
#include "LibraryCore/Analysis/HeuristicTrackAnalyzer.h"
#include "LibraryCore/Analysis/TrackAnalysisAudioBuffer.h"
#include "LibraryCore/Analysis/TrackAnalysisCancellation.h"
#include "LibraryCore/Analysis/TrackAnalysisDSP.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "Support/QtPrinting.h"

namespace kavro {
namespace {

using Samples = std::vector<float>;
namespace DSP = TrackAnalysisDSP;
namespace Beat = BeatSalienceAnalysis;

// A 32-bit float WAV of interleaved frames.
void writeWav(const QString& path, int rate, int channels, const Samples& interleaved)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const auto u32 = [&](quint32 v) { file.write(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](quint16 v) { file.write(reinterpret_cast<const char*>(&v), 2); };
    const quint32 bytes = quint32(interleaved.size() * 4);
    file.write("RIFF");
    u32(36 + bytes);
    file.write("WAVEfmt ");
    u32(16);
    u16(3); // IEEE float
    u16(quint16(channels));
    u32(quint32(rate));
    u32(quint32(rate * channels * 4));
    u16(quint16(channels * 4));
    u16(32);
    file.write("data");
    u32(bytes);
    file.write(reinterpret_cast<const char*>(interleaved.data()), qint64(bytes));
}

Samples sine(int frames, int rate, double hz, double amplitude = 0.5)
{
    Samples out(std::size_t(frames), 0.0f);
    for (int i = 0; i < frames; ++i)
        out[std::size_t(i)] = float(amplitude * std::sin(2 * M_PI * hz * i / rate));
    return out;
}

// A click track: a 1 kHz burst at every beat, decaying over 50 ms (as tools/check-analysis.sh makes it).
Samples clicks(double seconds, int rate, double bpm)
{
    Samples out(std::size_t(seconds * rate), 0.0f);
    const double period = 60.0 / bpm;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / rate;
        out[i] = float(0.8 * std::sin(2 * M_PI * 1000 * t) * std::exp(-20 * std::fmod(t, period)));
    }
    return out;
}

// 20 ms bursts of 1.5 kHz at every beat, optionally over a quieter steady 220 Hz tone.
Samples bursts(double seconds, int rate, double bpm, double toneLevel = 0)
{
    Samples out(std::size_t(seconds * rate), 0.0f);
    const double period = 60.0 / bpm;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / rate;
        const double burst = std::fmod(t, period) < 0.02 ? 0.8 * std::sin(2 * M_PI * 1500 * t) : 0.0;
        out[i] = float(burst + toneLevel * std::sin(2 * M_PI * 220 * t));
    }
    return out;
}

TEST(TrackAnalysisDSP, BlockPrimitivesKeepWholeBlocksAndTheRhythmicScoreWeighsPeakAndSpread)
{
    EXPECT_EQ(DSP::hopRMS(Samples(1000, 0.5f), 512).size(), 1u);
    EXPECT_TRUE(DSP::hopRMS(Samples(511, 0.5f), 512).empty());
    EXPECT_TRUE(DSP::hopFlux(Samples(513, 0.5f), 512).empty());
    EXPECT_EQ(DSP::hopFlux(Samples(514, 0.5f), 512).size(), 1u);
    EXPECT_FLOAT_EQ(DSP::hopFlux({0, 1, 0, 1, 9, 9}, 3)[0], 1.0f) << "no step crosses the block boundary";
    EXPECT_EQ(DSP::decimate({1, 2, 3}, 1), (Samples{1, 2, 3}));
    EXPECT_TRUE(DSP::decimate({1, 2, 3, 4}, 5).empty());
    EXPECT_EQ(DSP::decimate({1, 3, 5, 7, 9}, 2), (Samples{2, 6})) << "the remainder is dropped";

    const struct {
        Samples x;
        double score;
    } scores[] = {
        {Samples(5000, 0.0f), 0},
        {Samples(5000, 0.3f), 0},
        {{0, 0, 1, 0}, 0},                          // fewer than 5 blocks
        {{0, 0, 0, 0, 1}, 1.0},
        {{1, 0, 1, 0, 1, 0}, 0.8333333 * 0.55 + 0.45}, // 0.9083
    };
    for (const auto& c : scores)
        EXPECT_NEAR(DSP::quickRhythmicScore(c.x, 1), c.score, 1e-5);
}

class TrackAnalysisLoading : public ::testing::Test {
protected:
    QString write(const QString& name, int rate, int channels, const Samples& interleaved)
    {
        const QString path = dir.filePath(name);
        writeWav(path, rate, channels, interleaved);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(TrackAnalysisLoading, FastRatesAreBoxAveragedAndOthersResampledAndShortFilesRefused)
{
    // 10 s of 44.1 kHz stereo: a quarter of the frames, each the mean of four frames' channel means.
    Samples stereo;
    for (int i = 0; i < 441000; ++i) {
        stereo.push_back(float(i % 4) * 0.1f);
        stereo.push_back(0.0f);
    }
    const TrackAnalysisAudioBuffer quarter = TrackAnalysisAudioBuffer::load(write(u"s.wav"_qs, 44100, 2, stereo), 180);
    ASSERT_EQ(quarter.samples.size(), 110250u);
    EXPECT_NEAR(quarter.samples[7], (0.0 + 0.1 + 0.2 + 0.3) / 2 / 4, 1e-6);
    EXPECT_EQ(quarter.sampleRate, 11025);
    EXPECT_EQ(TrackAnalysisAudioBuffer::load(write(u"c.wav"_qs, 44100, 1, sine(441000, 44100, 100)), 3).samples.size(), 33075u)
        << "only maxSeconds are read";
    // FLAC's 4608-frame blocks do not divide the 16384-frame chunks: no frame is lost between them.
    const QString flac = dir.filePath(u"tone.flac"_qs);
    ASSERT_EQ(QProcess::execute(u"ffmpeg"_qs, {u"-v"_qs, u"error"_qs, u"-f"_qs, u"lavfi"_qs, u"-i"_qs,
                                               u"sine=frequency=100:sample_rate=44100:duration=10"_qs, flac}),
              0);
    EXPECT_EQ(TrackAnalysisAudioBuffer::load(flac, 180).samples.size(), 110250u);

    const struct {
        int frames;
        std::optional<std::size_t> samples;
    } lengths[] = {{4096, std::nullopt}, {8192, std::nullopt}, {8196, 2049}, {8200, 2050}};
    for (const auto& c : lengths) {
        const QString path = write(QStringLiteral("%1.wav").arg(c.frames), 44100, 1, sine(c.frames, 44100, 200));
        if (c.samples) {
            EXPECT_EQ(TrackAnalysisAudioBuffer::load(path, 180).samples.size(), *c.samples) << c.frames;
        } else {
            try {
                TrackAnalysisAudioBuffer::load(path, 180);
                ADD_FAILURE() << c.frames << " frames loaded";
            } catch (const TrackAnalysisError& error) {
                EXPECT_EQ(error.description(), u"Not enough audio to analyze."_qs);
            }
        }
    }

    const struct {
        double rate;
        std::optional<int> factor;
    } rates[] = {{22050, 2}, {44100.9, 4}, {88200, 8}, {48000, std::nullopt}, {22051.5, std::nullopt}, {44101.5, std::nullopt}};
    for (const auto& c : rates)
        EXPECT_EQ(TrackAnalysisAudioBuffer::fastPathDecimationFactor(c.rate), c.factor) << c.rate;
    EXPECT_EQ(TrackAnalysisAudioBuffer::load(write(u"22.wav"_qs, 22050, 1, sine(22050 * 2, 22050, 100)), 180).samples.size(), 22050u);
    EXPECT_EQ(TrackAnalysisAudioBuffer::load(write(u"88.wav"_qs, 88200, 1, sine(88200 * 2, 88200, 100)), 180).samples.size(), 22050u);
    // The resampler keeps a few samples it is never asked to flush.
    const std::size_t resampled =
        TrackAnalysisAudioBuffer::load(write(u"48.wav"_qs, 48000, 2, sine(96000 * 2, 48000, 100)), 180).samples.size();
    EXPECT_LE(resampled, 22050u);
    EXPECT_GE(resampled, 22050u - 64);

    QFile junk(dir.filePath(u"junk.wav"_qs));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not audio at all");
    junk.close();
    for (const QString& path : {dir.filePath(u"missing.wav"_qs), junk.fileName()}) {
        try {
            TrackAnalysisAudioBuffer::load(path, 180);
            ADD_FAILURE() << "loaded " << path.toStdString();
        } catch (const TrackAnalysisError& error) {
            EXPECT_EQ(error.description(), u"Could not read audio file: "_qs + path);
        }
    }

    const TrackAnalysisCancellation::Scope stopped([] { return true; });
    EXPECT_THROW(TrackAnalysisAudioBuffer::load(write(u"x.wav"_qs, 44100, 1, sine(44100, 44100, 100)), 180), TrackAnalysisCancelled);
}

// A stereo file with one channel wired the wrong way round (the right the left's negative) is heard
// whole, but its channels' mean is silence: it is read as the left alone would be, on the fast path
// and through the resampler, and its beat reads its tempo.
TEST_F(TrackAnalysisLoading, AStereoFileWithOneChannelInvertedIsReadAsItSounds)
{
    for (int rate : {44100, 48000}) {
        const Samples left = clicks(20, rate, 120);
        Samples inverted;
        for (float v : left) {
            inverted.push_back(v);
            inverted.push_back(-v);
        }
        const TrackAnalysisAudioBuffer heard = TrackAnalysisAudioBuffer::load(write(QStringLiteral("inverted-%1.wav").arg(rate), rate, 2, inverted), 180);
        const TrackAnalysisAudioBuffer alone = TrackAnalysisAudioBuffer::load(write(QStringLiteral("left-%1.wav").arg(rate), rate, 1, left), 180);
        ASSERT_EQ(heard.samples.size(), alone.samples.size()) << rate;
        float worst = 0;
        for (std::size_t i = 0; i < heard.samples.size(); ++i)
            worst = std::max(worst, std::fabs(heard.samples[i] - alone.samples[i]));
        EXPECT_LT(worst, 1e-6f) << rate;
        const TrackAnalysisFeatures features = HeuristicTrackAnalyzer::analyzeBuffer(heard, std::nullopt);
        ASSERT_TRUE(features.bpmAnalyzed.has_value()) << rate << ": confidence " << features.bpmConfidence;
        EXPECT_NEAR(*features.bpmAnalyzed, 120, 2.4) << rate;
    }
}

// A beat in opposite channels under a pad in the middle as loud as it: both speakers play the beat,
// but the channels' mean holds the pad alone. The beat's tempo is stored; a side holding only
// another pad gives none.
TEST_F(TrackAnalysisLoading, ABeatInOppositeChannelsUnderACentredPadReadsItsTempo)
{
    constexpr int rate = 44100;
    const Samples beat = clicks(25, rate, 120);
    const auto chord = [&](std::size_t i, double root) {
        const double t = double(i) / rate;
        return 0.25 * (std::sin(2 * M_PI * root * t) + std::sin(2 * M_PI * root * 1.26 * t) + std::sin(2 * M_PI * root * 1.5 * t)) / 3
            * (0.7 + 0.3 * std::sin(2 * M_PI * t / 7));
    };
    Samples underPad, padsOnly;
    for (std::size_t i = 0; i < beat.size(); ++i) {
        const double pad = chord(i, 220);
        underPad.push_back(float(pad + 0.6 * beat[i]));
        underPad.push_back(float(pad - 0.6 * beat[i]));
        padsOnly.push_back(float(pad + chord(i, 147)));
        padsOnly.push_back(float(pad - chord(i, 147)));
    }
    HeuristicTrackAnalyzer analyzer;
    const QString heard = write(QStringLiteral("under-pad.wav"), rate, 2, underPad);
    ASSERT_TRUE(TrackAnalysisAudioBuffer::load(heard, 180).sideCouldHoldTheBeat());
    const TrackAnalysisFeatures features = analyzer.analyze({heard, std::nullopt});
    ASSERT_TRUE(features.bpmAnalyzed.has_value()) << "confidence " << features.bpmConfidence;
    EXPECT_NEAR(*features.bpmAnalyzed, 120, 2.4);
    const TrackAnalysisFeatures none = analyzer.analyze({write(QStringLiteral("pads.wav"), rate, 2, padsOnly), std::nullopt});
    EXPECT_FALSE(none.bpmAnalyzed.has_value()) << *none.bpmAnalyzed;
}

// The loudness stored is that of both channels' power, as BS.1770 sums them: a stereo file with
// one silent channel reads 3 dB under the same sound in both (its mean alone read 6 dB under), and
// one whose right is the left's negative, or half of it either way, reads as its channels carry.
TEST_F(TrackAnalysisLoading, StereoLoudnessIsThePowerBothChannelsCarry)
{
    for (int rate : {44100, 48000}) {
        const Samples left = clicks(25, rate, 120);
        const auto loudness = [&](const char* name, double right) {
            Samples stereo;
            for (float v : left) {
                stereo.push_back(v);
                stereo.push_back(float(right * v));
            }
            const TrackAnalysisAudioBuffer buffer =
                TrackAnalysisAudioBuffer::load(write(QStringLiteral("%1-%2.wav").arg(QLatin1String(name)).arg(rate), rate, 2, stereo), 180);
            return HeuristicTrackAnalyzer::analyzeBuffer(buffer, std::nullopt).loudnessLUFS;
        };
        const double both = loudness("both", 1);
        const struct {
            const char* name;
            double right; // times the left
        } cases[] = {{"silent-right", 0}, {"inverted", -1}, {"half", 0.5}, {"half-inverted", -0.5}};
        for (const auto& c : cases)
            EXPECT_NEAR(loudness(c.name, c.right) - both, 10 * std::log10((1 + c.right * c.right) / 2), 0.1)
                << c.name << " at " << rate;
        // A mono file plays on both speakers: as loud as the same sound in both channels.
        const TrackAnalysisAudioBuffer mono = TrackAnalysisAudioBuffer::load(write(QStringLiteral("mono-%1.wav").arg(rate), rate, 1, left), 180);
        EXPECT_NEAR(HeuristicTrackAnalyzer::analyzeBuffer(mono, std::nullopt).loudnessLUFS, both, 0.1) << rate;
    }
}

TEST(BeatSalienceAnalysis, SilenceAndTheConsensus)
{
    const double hop = 512.0 / 11025.0;
    EXPECT_TRUE(Beat::onsetEnvelope(Samples(1000, 0.1f), 512).empty()) << "below 3 frames";
    const Beat::Envelope silence(430, 0.0f);
    const Beat::TempoCandidate still = Beat::detectBPMInWindow(silence, hop);
    EXPECT_EQ(still.bpm, 0);
    EXPECT_EQ(still.score, 0);
    EXPECT_NEAR(Beat::beatSalience(silence, 0), 0.2, 1e-9) << "only the density term";

    const auto window = [](double salience, double comb, double bpm = 120) {
        return Beat::WindowSample{0, salience, bpm, comb, 0.5, 0.5};
    };
    const Beat::TempoEstimate clear = Beat::estimateTempo({window(0.8, 0.5)});
    EXPECT_NEAR(clear.confidence, 0.4, 1e-12);
    EXPECT_EQ(clear.bpm, 120.0);
    const Beat::TempoEstimate weak = Beat::estimateTempo({window(0.6, 0.5)});
    EXPECT_NEAR(weak.confidence, 0.3, 1e-12);
    EXPECT_FALSE(weak.bpm.has_value());
    EXPECT_EQ(Beat::estimateTempo({window(0.8, 0.4)}).bpm, 120.0) << "0.32 exactly is reliable";
    EXPECT_EQ(Beat::estimateTempo({window(1, 1, 300)}).bpm, 280.0) << "clamped";
    // Equal clusters: the first made (holding the better-ranked window) wins.
    EXPECT_EQ(Beat::estimateTempo({window(1, 1, 100), window(1, 1, 150)}).bestWindow->bpm, 100);
    const Beat::TempoEstimate none = Beat::estimateTempo({window(0.05, 1), window(0.07, 0)});
    EXPECT_FALSE(none.bpm.has_value());
    EXPECT_EQ(none.bestWindow->salience, 0.07);

    // Windows that leave the octave open keep their reading and are stored, below sure.
    const auto open = [&](double salience, double comb, double bpm) {
        Beat::WindowSample w = window(salience, comb, bpm);
        w.openOctave = true;
        return w;
    };
    const Beat::TempoEstimate doubted = Beat::estimateTempo({open(1, 1, 90), open(1, 1, 90)});
    EXPECT_EQ(doubted.bpm, 90.0);
    EXPECT_LT(doubted.confidence, 0.75);
    EXPECT_EQ(Beat::estimateTempo({open(0.8, 0.5, 90)}).confidence, 0.4) << "a doubt never drops a stored reading";
    EXPECT_LT(Beat::estimateTempo({open(1, 1, 90), window(1, 1, 90)}).confidence, 1.0);
}

// Every pulse train reads its own tempo (not a half, a third or two thirds of it) and a steady tone
// none: the analyser over 25 s at the analysis rate, as a decoded file reaches it.
TEST(HeuristicTrackAnalyzer, PulseTrainsReadTheirTempoAndSteadyTonesNone)
{
    const auto analyse = [](Samples samples) {
        TrackAnalysisAudioBuffer buffer;
        buffer.samples = std::move(samples);
        return HeuristicTrackAnalyzer::analyzeBuffer(buffer, std::nullopt);
    };
    for (double bpm : {60.0, 90.0, 120.0, 128.0, 174.0}) {
        const struct {
            const char* kind;
            Samples audio;
        } tracks[] = {{"clicks", clicks(25, 11025, bpm)}, {"bursts", bursts(25, 11025, bpm)}, {"bursts over a tone", bursts(25, 11025, bpm, 0.1)}};
        for (const auto& track : tracks) {
            const TrackAnalysisFeatures features = analyse(track.audio);
            ASSERT_TRUE(features.bpmAnalyzed.has_value()) << track.kind << " at " << bpm << ", confidence " << features.bpmConfidence;
            EXPECT_NEAR(*features.bpmAnalyzed, bpm, bpm * 0.01) << track.kind;
            EXPECT_GE(features.bpmConfidence, 0.32) << track.kind << " at " << bpm;
        }
    }
    for (double hz : {100.0, 220.0, 1000.0}) {
        const TrackAnalysisFeatures steady = analyse(sine(25 * 11025, 11025, hz, 0.5));
        EXPECT_FALSE(steady.bpmAnalyzed.has_value()) << hz << " Hz stored " << steady.bpmAnalyzed.value_or(0);
    }
}

// Drums as a band plays them, made at the analysis rate: a kick (a falling 130 to 50 Hz sine), a
// snare (a noise burst over a 190 Hz body) and quiet hats, or a waltz's bass and chords.
struct DrumKit {
    int rate = 11025;
    std::mt19937 noise{7};
    Samples out;
    void add(double at, double level, double seconds, const std::function<double(double, double)>& sound)
    {
        std::uniform_real_distribution<double> white(-1, 1);
        const std::size_t start = std::size_t(at * rate);
        for (std::size_t i = 0; i < std::size_t(seconds * rate) && start + i < out.size(); ++i)
            out[start + i] += float(level * sound(double(i) / rate, white(noise)));
    }
    void kick(double at) { add(at, 0.8, 0.4, [](double t, double) { return std::sin(2 * M_PI * (50 * t + 2.4 * (1 - std::exp(-t / 0.03)))) * std::exp(-t / 0.15); }); }
    void snare(double at, double level = 0.7)
    {
        double last = 0;
        add(at, level, 0.3, [&](double t, double n) {
            const double rattle = n - last;
            last = n;
            return 0.5 * rattle * std::exp(-t / 0.1) + 0.6 * std::sin(2 * M_PI * 190 * t) * std::exp(-t / 0.08);
        });
    }
    void hat(double at, double level = 0.12) { add(at, level, 0.08, [](double t, double n) { return n * std::exp(-t / 0.02); }); }
    void tone(double at, double level, double seconds, std::initializer_list<double> hz)
    {
        const std::vector<double> f(hz);
        add(at, level, seconds, [f](double t, double) {
            double v = 0;
            for (double h : f)
                v += std::sin(2 * M_PI * h * t) * std::min(t / 0.005, 1.0) * std::exp(-t / 0.15);
            return v / double(f.size());
        });
    }
};

// Hats in 16ths as a drummer plays them, the ones between the 8ths softer.
Samples backbeat(double seconds, double bpm, bool hats)
{
    DrumKit kit;
    kit.out.assign(std::size_t(seconds * kit.rate), 0.0f);
    const double beat = 60 / bpm;
    for (int b = 0; b * beat < seconds; ++b) {
        (b % 2 == 0) ? kit.kick(b * beat) : kit.snare(b * beat);
        for (int s = 0; hats && s < 4; ++s)
            kit.hat((b + s / 4.0) * beat, s % 2 == 0 ? 0.12 : 0.06);
    }
    return kit.out;
}

// Drum & bass's half time: a kick on 1 and a snare on 3 under loud, even hats in 8ths.
Samples halfTime(double seconds, double bpm)
{
    DrumKit kit;
    kit.out.assign(std::size_t(seconds * kit.rate), 0.0f);
    const double beat = 60 / bpm;
    for (int b = 0; b * beat < seconds; ++b) {
        if (b % 4 == 0)
            kit.kick(b * beat);
        if (b % 4 == 2)
            kit.snare(b * beat);
        kit.hat(b * beat, 0.3);
        kit.hat((b + 0.5) * beat, 0.3);
    }
    return kit.out;
}

// Trap's half time: kicks on 1 and 2a and a snare on 3 under 16th hats, faster than the envelope's
// step resolves at 140.
Samples trap(double seconds, double bpm)
{
    DrumKit kit;
    kit.out.assign(std::size_t(seconds * kit.rate), 0.0f);
    const double beat = 60 / bpm;
    for (int bar = 0; bar * 4 * beat < seconds; ++bar) {
        const double start = bar * 4 * beat;
        kit.kick(start);
        kit.kick(start + 1.75 * beat);
        kit.snare(start + 2 * beat);
        for (int s = 0; s < 16; ++s)
            kit.hat(start + s / 4.0 * beat, s % 2 == 0 ? 0.2 : 0.16);
    }
    return kit.out;
}

// A one drop: the kick on 3 alone, a hat on each beat and a swung one after it, chords on 2 and 4.
Samples oneDrop(double seconds, double bpm)
{
    DrumKit kit;
    kit.out.assign(std::size_t(seconds * kit.rate), 0.0f);
    const double beat = 60 / bpm;
    for (int b = 0; b * beat < seconds; ++b) {
        if (b % 4 == 2)
            kit.kick(b * beat);
        if (b % 2 == 1)
            kit.tone(b * beat, 0.4, 0.15, {262, 330, 392});
        kit.hat(b * beat, 0.2);
        kit.hat((b + 0.65) * beat, 0.15);
    }
    return kit.out;
}

// Hats on each beat (or each 8th) under a kick on 1 and kicks pushed off the beat (on 2& and 3a
// unless told) and a snare on 4& (and a soft one on 2 where given): the loudest hits fall off the
// beat.
Samples syncopated(double seconds, double bpm, std::initializer_list<double> kicks = {0.0, 1.5, 2.75}, int hats = 4,
                   double hatLevel = 0.25, double softSnare = 0)
{
    DrumKit kit;
    kit.out.assign(std::size_t(seconds * kit.rate), 0.0f);
    const double beat = 60 / bpm;
    for (int bar = 0; bar * 4 * beat < seconds; ++bar) {
        const double start = bar * 4 * beat;
        for (double b : kicks)
            kit.kick(start + b * beat);
        if (softSnare > 0)
            kit.snare(start + beat, 0.7 * softSnare);
        kit.snare(start + 3.5 * beat);
        for (int b = 0; b < hats; ++b)
            kit.hat(start + b * 4.0 / hats * beat, hatLevel);
    }
    return kit.out;
}

// A fast backbeat whose second kick is pushed to 3&, under hats in 8ths or 16ths, the ones off the
// beat softer: the half bar misses its second kick.
Samples pushedBackbeat(double seconds, double bpm, int hatsPerBeat)
{
    DrumKit kit;
    kit.out.assign(std::size_t(seconds * kit.rate), 0.0f);
    const double beat = 60 / bpm;
    for (int bar = 0; bar * 4 * beat < seconds; ++bar) {
        const double start = bar * 4 * beat;
        kit.kick(start);
        kit.kick(start + 2.5 * beat);
        kit.snare(start + beat);
        kit.snare(start + 3 * beat);
        for (int s = 0; s < 4 * hatsPerBeat; ++s)
            kit.hat(start + double(s) / hatsPerBeat * beat, s % hatsPerBeat == 0 ? 0.45 : 0.3);
    }
    return kit.out;
}

// A one drop under 8th hats swung by 0.3 of a step: the kick on 3 alone, a chord on every swung
// off-beat, a bass note on 1& and 3&.
Samples swungOneDrop(double seconds, double bpm)
{
    DrumKit kit;
    kit.out.assign(std::size_t(seconds * kit.rate), 0.0f);
    const double beat = 60 / bpm;
    for (int b = 0; b * beat < seconds; ++b) {
        if (b % 4 == 2)
            kit.kick(b * beat);
        if (b % 2 == 0)
            kit.tone((b + 0.5) * beat, 0.5, 0.8 * beat, {b % 4 == 0 ? 55.0 : 73.4});
        kit.hat(b * beat, 0.25);
        kit.hat((b + 0.65) * beat, 0.15);
        kit.tone((b + 0.65) * beat, 0.25, 0.12, {262, 330, 392});
    }
    return kit.out;
}

// A kick on every beat and a hat on every off-beat.
Samples fourOnTheFloor(double seconds, double bpm)
{
    DrumKit kit;
    kit.out.assign(std::size_t(seconds * kit.rate), 0.0f);
    const double beat = 60 / bpm;
    for (int b = 0; b * beat < seconds; ++b) {
        kit.kick(b * beat);
        kit.hat((b + 0.5) * beat, 0.2);
    }
    return kit.out;
}

// Knocks at random times, about five a second: onsets without a pulse.
Samples randomHits(double seconds)
{
    DrumKit kit;
    kit.out.assign(std::size_t(seconds * kit.rate), 0.0f);
    std::mt19937 times(11);
    std::exponential_distribution<double> gap(5);
    for (double at = 0; at < seconds; at += gap(times))
        kit.hat(at, 0.3);
    return kit.out;
}

// A waltz on a kit: a kick on 1, softer snares on 2 and 3, a hat on every beat.
Samples kitWaltz(double seconds, double bpm)
{
    DrumKit kit;
    kit.out.assign(std::size_t(seconds * kit.rate), 0.0f);
    const double beat = 60 / bpm;
    for (int b = 0; b * beat < seconds; ++b) {
        b % 3 == 0 ? kit.kick(b * beat) : kit.snare(b * beat, 0.2);
        kit.hat(b * beat, 0.2);
    }
    return kit.out;
}

// Drum & bass's half time under quiet, even 8th hats: the same sound as a backbeat at half its
// tempo under 16th hats, so either octave may be read, neither as sure.
Samples quietHalfTime(double seconds, double bpm)
{
    DrumKit kit;
    kit.out.assign(std::size_t(seconds * kit.rate), 0.0f);
    const double beat = 60 / bpm;
    for (int b = 0; b * beat < seconds; ++b) {
        if (b % 4 == 0)
            kit.kick(b * beat);
        if (b % 4 == 2)
            kit.snare(b * beat);
        kit.hat(b * beat, 0.1);
        kit.hat((b + 0.5) * beat, 0.1);
    }
    return kit.out;
}

Samples waltz(double seconds, double bpm)
{
    DrumKit kit;
    kit.out.assign(std::size_t(seconds * kit.rate), 0.0f);
    const double beat = 60 / bpm;
    for (int b = 0; b * beat < seconds; ++b)
        b % 3 == 0 ? kit.tone(b * beat, 0.9, beat, {55, 110}) : kit.tone(b * beat, 0.8, beat, {220, 277, 330});
    return kit.out;
}

// Drums as files carry them: made at 44.1 kHz with bright hats (noise differenced twice) and a
// kick that falls from 140 to 50 Hz, then averaged down by four as the loader does.
struct FileKit {
    static constexpr int rate = 44100;
    std::mt19937 noise{17};
    std::vector<double> out;
    explicit FileKit(double seconds) : out(std::size_t(seconds * rate), 0.0) {}
    void add(double at, double gain, double seconds, const std::function<double(double, double)>& sound)
    {
        std::normal_distribution<double> white;
        const std::size_t start = std::size_t(std::lround(at * rate));
        for (std::size_t i = 0; i < std::size_t(seconds * rate) && start + i < out.size(); ++i)
            out[start + i] += gain * sound(double(i) / rate, white(noise));
    }
    void kick(double at, double gain)
    {
        double phase = 0;
        add(at, gain, 0.35, [&](double t, double) {
            phase += 2 * M_PI * (50 + 90 * std::exp(-t / 0.03)) / rate;
            return std::sin(phase) * std::exp(-t / 0.09);
        });
    }
    void snare(double at, double gain)
    {
        double last = 0;
        add(at, gain, 0.2, [&](double t, double n) {
            const double rattle = n - last;
            last = n;
            return 0.48 * rattle * std::exp(-t / 0.05) + 0.4 * std::sin(2 * M_PI * 190 * t) * std::exp(-t / 0.03);
        });
    }
    void hat(double at, double gain)
    {
        double last = 0, lastRise = 0;
        add(at, gain, 0.05, [&](double t, double n) {
            const double rise = n - last;
            const double bright = rise - lastRise;
            last = n;
            lastRise = rise;
            return 0.25 * bright * std::exp(-t / 0.012);
        });
    }
    // A note with its second and third harmonics at a half and a quarter.
    void tone(double at, double hz, double seconds, double decay, double gain)
    {
        add(at, gain, seconds, [=](double t, double) {
            const double v = std::sin(2 * M_PI * hz * t) + 0.5 * std::sin(4 * M_PI * hz * t) + 0.25 * std::sin(6 * M_PI * hz * t);
            return v * std::exp(-t / decay) * std::min(1.0, t / 0.004);
        });
    }
    Samples analysed() const
    {
        double peak = 1e-9;
        for (double v : out)
            peak = std::max(peak, std::fabs(v));
        Samples down(out.size() / 4);
        for (std::size_t i = 0; i < down.size(); ++i)
            down[i] = float((out[4 * i] + out[4 * i + 1] + out[4 * i + 2] + out[4 * i + 3]) / 4 / peak * 0.8);
        return down;
    }
};

// A tresillo: kicks and a bass note on 1, 1a and 2& of every two beats (3+3+2), a snare on the
// beat between, hats in 8ths.
Samples tresillo(double bpm)
{
    FileKit kit(30);
    const double beat = 60 / bpm;
    for (int b = 0; b * beat < 30; ++b) {
        if (b % 2 == 0) {
            for (double off : {0.0, 0.75, 1.5}) {
                kit.kick((b + off) * beat, 1.0);
                kit.tone((b + off) * beat, 65.4, 0.3 * beat, 0.1, 0.4);
            }
        } else {
            kit.snare(b * beat, 0.7);
        }
        kit.hat(b * beat, 0.4);
        kit.hat((b + 0.5) * beat, 0.3);
    }
    return kit.analysed();
}

// Trap's half time under soft hats in 8th-note triplets: a kick on 1 and on the last triplet of 2, a
// snare on 3, the hat on each beat louder than the two after it.
Samples tripletTrap(double bpm)
{
    FileKit kit(30);
    const double beat = 60 / bpm;
    for (int bar = 0; bar * 4 * beat < 30; ++bar) {
        const double start = bar * 4 * beat;
        kit.kick(start, 1.0);
        kit.kick(start + (1 + 2.0 / 3) * beat, 0.8);
        kit.snare(start + 2 * beat, 1.0);
        for (int t = 0; t < 12; ++t)
            kit.hat(start + t / 3.0 * beat, t % 3 == 0 ? 0.3 : 0.225);
    }
    return kit.analysed();
}

// A waltz on a kit: a kick on 1, snares under it on 2 and 3, hats in 8ths (or none, or one on each
// beat).
enum class WaltzHats { eighths, none, beats };
Samples hatWaltz(double bpm, WaltzHats hats = WaltzHats::eighths, double snareGain = 0.45)
{
    FileKit kit(30);
    const double beat = 60 / bpm;
    for (int b = 0; b * beat < 30; ++b) {
        b % 3 == 0 ? kit.kick(b * beat, 1.0) : kit.snare(b * beat, snareGain);
        if (hats != WaltzHats::none)
            kit.hat(b * beat, hats == WaltzHats::eighths ? 0.6 : 0.35);
        if (hats == WaltzHats::eighths)
            kit.hat((b + 0.5) * beat, 0.4);
    }
    return kit.analysed();
}

// A waltz of a bass note on 1 and chords at half its level on 2 and 3.
Samples bareWaltz(double bpm)
{
    FileKit kit(30);
    const double beat = 60 / bpm;
    for (int b = 0; b * beat < 30; ++b) {
        const bool second = (b / 3) % 2 == 1;
        if (b % 3 == 0) {
            kit.tone(b * beat, second ? 110 : 82.4, 0.9 * beat, 0.3, 1.0);
        } else {
            for (double ratio : {1.0, 1.26, 1.5})
                kit.tone(b * beat, (second ? 440 : 330) * ratio, 0.8 * beat, 0.15, 0.5 / 3);
        }
    }
    return kit.analysed();
}

// The beat people count: a kick and snare as the beat they alternate on, with soft hats between or
// without, fast or slow; a waltz as its beats, not its bars; a half-time backbeat under loud 8th hats
// at the pulse the hats divide (twice its backbeat), a trap beat too though its 16ths, or its 8th
// triplets, come faster than the envelope's step shows them; a one drop at its hats' beat, the swung ones
// between and its lone kick a bar making no level of their own; a syncopated groove at its hats'
// beat, not at the 8ths its off-beat hits half fill (below 90 BPM too, where 8th hats run at a pace
// people could count), nor at a half bar or a grid across the bar its kicks on 1a or 3a make, with
// no tempo; a fast backbeat at its beat, though its kick on 3& leaves the half bar uneven; a four
// on the floor at 208 at its beat, not at the fifth of it the slowest grid meets; a fast waltz on a
// kit at its beat, not its bar, though its snares are soft. Hits at random times have none.
TEST(HeuristicTrackAnalyzer, DrumPatternsReadTheBeatPeopleCount)
{
    const struct {
        const char* kind;
        double bpm; // 0: none
        Samples audio;
    } tracks[] = {{"backbeat", 93, backbeat(25, 93, false)},
                  {"backbeat with 16th hats", 183, backbeat(25, 183, true)},
                  {"backbeat with 16th hats", 71, backbeat(25, 71, true)},
                  {"waltz", 150, waltz(25, 150)},
                  {"half time under 8th hats", 172, halfTime(25, 172)},
                  {"trap under 16th hats", 140, trap(25, 140)},
                  {"trap under triplet hats", 132, tripletTrap(132)},
                  {"trap under triplet hats", 139, tripletTrap(139)},
                  {"one drop", 76, oneDrop(25, 76)},
                  {"syncopated", 97, syncopated(25, 97)},
                  {"syncopated under 8th hats", 97, syncopated(25, 97, {0.0, 0.75, 2.75}, 8, 0.12)},
                  {"syncopated on 1a and 3& under 8th hats", 112.5, syncopated(25, 112.5, {0.0, 0.75, 2.5}, 8, 0.2, 0.7)},
                  {"syncopated on 2& and 3& under 8th hats", 100.6, syncopated(25, 100.6, {0.0, 1.5, 2.5}, 8, 0.2, 0.6)},
                  {"syncopated on 2& and 3a under beat hats", 95.9, syncopated(25, 95.9, {0.0, 1.5, 2.75}, 4, 0.25, 0.56)},
                  {"syncopated on 1a and 3& under beat hats", 86.1, syncopated(25, 86.1, {0.0, 0.75, 2.5}, 4, 0.25, 0.63)},
                  {"syncopated on 1a and 3& under beat hats", 106.9, syncopated(25, 106.9, {0.0, 0.75, 2.5}, 4, 0.25, 0.68)},
                  {"syncopated on 2& and 3& under 8th hats", 86.7, syncopated(25, 86.7, {0.0, 1.5, 2.5}, 8, 0.2, 0.6)},
                  {"syncopated on 1a and 3& under 8th hats", 85.5, syncopated(25, 85.5, {0.0, 0.75, 2.5}, 8, 0.2, 0.75)},
                  {"syncopated on 1a and 3a under 8th hats", 88, syncopated(25, 88, {0.0, 0.75, 2.75}, 8, 0.2, 0.6)},
                  {"backbeat kicked on 1 and 3& under 8th hats", 176, pushedBackbeat(25, 176, 2)},
                  {"backbeat kicked on 1 and 3& under 16th hats", 168, pushedBackbeat(25, 168, 4)},
                  {"four on the floor", 208, fourOnTheFloor(25, 208)},
                  {"waltz on a kit", 152, kitWaltz(25, 152)},
                  {"random hits", 0, randomHits(25)}};
    for (const auto& track : tracks) {
        TrackAnalysisAudioBuffer buffer;
        buffer.samples = track.audio;
        const TrackAnalysisFeatures features = HeuristicTrackAnalyzer::analyzeBuffer(buffer, std::nullopt);
        if (track.bpm == 0) {
            EXPECT_FALSE(features.bpmAnalyzed.has_value()) << track.kind << " stored " << features.bpmAnalyzed.value_or(0);
            continue;
        }
        if (!features.bpmAnalyzed) {
            ADD_FAILURE() << track.kind << " at " << track.bpm << ": no tempo, confidence " << features.bpmConfidence;
            continue;
        }
        EXPECT_NEAR(*features.bpmAnalyzed, track.bpm, track.bpm * 0.02) << track.kind;
    }
}

// Confidence judges the octave: a reading the evidence leaves at either of two octaves (half time
// under quiet hats, a backbeat at half its tempo under 16ths to the ear) is shown as less sure; a
// plain backbeat, half time under loud hats, or a tresillo (its three across two beats show its
// 8ths to be halves of the beat) stays sure.
TEST(HeuristicTrackAnalyzer, AReadingWhoseOctaveIsOpenIsLessSure)
{
    const struct {
        const char* kind;
        std::vector<double> bpms; // the readings taken as right
        bool sure;
        Samples audio;
    } tracks[] = {{"half time under quiet 8th hats", {86, 172}, false, quietHalfTime(25, 172)},
                  {"backbeat", {93}, true, backbeat(25, 93, false)},
                  {"half time under 8th hats", {172}, true, halfTime(25, 172)},
                  {"tresillo", {96}, true, tresillo(96)}};
    for (const auto& track : tracks) {
        TrackAnalysisAudioBuffer buffer;
        buffer.samples = track.audio;
        const TrackAnalysisFeatures features = HeuristicTrackAnalyzer::analyzeBuffer(buffer, std::nullopt);
        ASSERT_TRUE(features.bpmAnalyzed.has_value()) << track.kind << ": confidence " << features.bpmConfidence;
        EXPECT_TRUE(std::any_of(track.bpms.begin(), track.bpms.end(), [&](double b) { return std::fabs(*features.bpmAnalyzed - b) < 0.02 * b; }))
            << track.kind << " stored " << *features.bpmAnalyzed;
        if (track.sure)
            EXPECT_GE(features.bpmConfidence, 0.75) << track.kind;
        else
            EXPECT_LT(features.bpmConfidence, 0.75) << track.kind << " at " << *features.bpmAnalyzed;
    }
}

// A one drop whose swung 8ths and off-beat chords divide a grid across its bar: its beat or no
// tempo, never the 3/2 of it that grid's halves make.
TEST(HeuristicTrackAnalyzer, SwungOneDropStoresItsBeatOrNone)
{
    for (double bpm : {70.0, 74.0, 77.0}) {
        TrackAnalysisAudioBuffer buffer;
        buffer.samples = swungOneDrop(25, bpm);
        const TrackAnalysisFeatures features = HeuristicTrackAnalyzer::analyzeBuffer(buffer, std::nullopt);
        if (features.bpmAnalyzed)
            EXPECT_NEAR(*features.bpmAnalyzed, bpm, bpm * 0.02) << "confidence " << features.bpmConfidence;
    }
}

// A tresillo's three across two beats is no pulse: it reads its beat, never 3/2 of it nor half;
// a waltz under 8th hats reads its beat, not the 2/3 of it the hats' halves of its bar would make,
// nor its bar where the hats come faster than the envelope's step shows them.
TEST(HeuristicTrackAnalyzer, CrossRhythmsAndWaltzesUnderHatsReadTheirBeat)
{
    const struct {
        const char* kind;
        double bpm;
        Samples audio;
    } tracks[] = {{"tresillo", 98, tresillo(98)},    {"tresillo", 110, tresillo(110)},  {"tresillo", 112, tresillo(112)},
                  {"tresillo", 130, tresillo(130)},  {"waltz under 8th hats", 140, hatWaltz(140)},
                  {"waltz under 8th hats", 145, hatWaltz(145)}, {"waltz under 8th hats", 170, hatWaltz(170)},
                  {"waltz under 8th hats", 180, hatWaltz(180)}, {"waltz under 8th hats", 200, hatWaltz(200)},
                  {"waltz on a kit", 150, hatWaltz(150, WaltzHats::none)}, {"waltz of bass and chords", 120, bareWaltz(120)}};
    for (const auto& track : tracks) {
        TrackAnalysisAudioBuffer buffer;
        buffer.samples = track.audio;
        const TrackAnalysisFeatures features = HeuristicTrackAnalyzer::analyzeBuffer(buffer, std::nullopt);
        ASSERT_TRUE(features.bpmAnalyzed.has_value()) << track.kind << " at " << track.bpm << ": confidence " << features.bpmConfidence;
        EXPECT_NEAR(*features.bpmAnalyzed, track.bpm, track.bpm * 0.02) << track.kind << ", confidence " << features.bpmConfidence;
    }
}

// A fast waltz is counted in its beats, not its bars, though its beats are softer than its one: a
// bass and chords, a kit without hats, a kit with soft snares and a hat on each beat.
TEST(HeuristicTrackAnalyzer, FastWaltzesReadTheirBeat)
{
    const struct {
        const char* kind;
        double bpm;
        Samples audio;
    } tracks[] = {{"waltz of bass and chords", 200, bareWaltz(200)},
                  {"waltz on a kit", 180, hatWaltz(180, WaltzHats::none)},
                  {"waltz with soft snares under beat hats", 176, hatWaltz(176, WaltzHats::beats, 0.3)},
                  {"waltz with soft snares under beat hats", 188, hatWaltz(188, WaltzHats::beats, 0.3)},
                  {"waltz with soft snares under beat hats", 197, hatWaltz(197, WaltzHats::beats, 0.3)}};
    for (const auto& track : tracks) {
        TrackAnalysisAudioBuffer buffer;
        buffer.samples = track.audio;
        const TrackAnalysisFeatures features = HeuristicTrackAnalyzer::analyzeBuffer(buffer, std::nullopt);
        ASSERT_TRUE(features.bpmAnalyzed.has_value()) << track.kind << " at " << track.bpm << ": confidence " << features.bpmConfidence;
        EXPECT_NEAR(*features.bpmAnalyzed, track.bpm, track.bpm * 0.02) << track.kind << ", confidence " << features.bpmConfidence;
    }
}

// A slow 12/8 whose triplets are as loud as the drums: hats on every 8th (the beat's louder) and,
// with chords, a chord on each too, over a kick on 1 and a snare on 3 (with or without a soft kick
// on 3's last 8th) or a blues' kick on 1 and 4 and snare on 2 and 4.
enum class TwelveEight { kickOneSnareThree, lateKick, blues };
Samples slowTwelveEight(double bpm, TwelveEight drums, bool chords)
{
    FileKit kit(30);
    const double beat = 60 / bpm;
    for (int bar = 0; bar * 4 * beat < 30; ++bar) {
        const double start = bar * 4 * beat;
        for (int t = 0; t < 12; ++t) {
            kit.hat(start + t / 3.0 * beat, t % 3 == 0 ? 0.9 : 0.7);
            if (chords)
                for (double ratio : {1.0, 1.26, 1.5})
                    kit.tone(start + t / 3.0 * beat, 131 * ratio, beat / 3, 0.1, (t % 3 == 0 ? 0.5 : 0.35) / 3);
        }
        kit.kick(start, 1.0);
        if (drums == TwelveEight::blues) {
            kit.kick(start + 3 * beat, 0.8);
            kit.snare(start + beat, 1.0);
            kit.snare(start + 3 * beat, 1.0);
        } else {
            kit.snare(start + 2 * beat, 1.0);
            if (drums == TwelveEight::lateKick)
                kit.kick(start + (2 + 2 / 3.0) * beat, 0.6);
        }
    }
    return kit.analysed();
}

// A slow 6/8: loud hats on every 8th, a kick on 1 and a snare on 2.
Samples sixEightBallad(double bpm)
{
    FileKit kit(30);
    const double beat = 60 / bpm;
    for (int b = 0; b * beat < 30; ++b) {
        for (int t = 0; t < 3; ++t)
            kit.hat((b + t / 3.0) * beat, 0.8);
        b % 2 == 0 ? kit.kick(b * beat, 1.0) : kit.snare(b * beat, 1.0);
    }
    return kit.analysed();
}

// A slow 9/8: three beats a bar, a kick on 1 and snares on 2 and 3, under loud hats on every 8th.
Samples slowNineEight(double bpm)
{
    FileKit kit(30);
    const double beat = 60 / bpm;
    for (int b = 0; b * beat < 30; ++b) {
        for (int t = 0; t < 3; ++t)
            kit.hat((b + t / 3.0) * beat, 0.8);
        b % 3 == 0 ? kit.kick(b * beat, 1.0) : kit.snare(b * beat, 0.7);
    }
    return kit.analysed();
}

// A slow 12/8, 6/8 or 9/8 is counted in its beats, not in the triplets its hats and chords play
// however loud they are: its kick and snares fall in twos or threes of beats, as a waltz's bars
// never do.
TEST(HeuristicTrackAnalyzer, SlowCompoundMetresReadTheirBeatNotTheirTriplets)
{
    const struct {
        const char* kind;
        double bpm;
        Samples audio;
    } tracks[] = {{"12/8, kick 1 and snare 3 under triplet hats", 52, slowTwelveEight(52, TwelveEight::kickOneSnareThree, false)},
                  {"12/8, kick 1 and snare 3 under triplet hats", 64, slowTwelveEight(64, TwelveEight::kickOneSnareThree, false)},
                  {"12/8, kick 1 and snare 3 under triplet hats and chords", 58, slowTwelveEight(58, TwelveEight::kickOneSnareThree, true)},
                  // Its soft kick falls on a grid of four of the triplets, as its beats' kick does.
                  {"12/8, kick 1, snare 3 and a soft kick on its last 8th", 56, slowTwelveEight(56, TwelveEight::lateKick, false)},
                  {"12/8, kick 1, snare 3 and a soft kick on its last 8th", 60, slowTwelveEight(60, TwelveEight::lateKick, false)},
                  {"12/8, kick 1, snare 3 and a soft kick on its last 8th", 64, slowTwelveEight(64, TwelveEight::lateKick, false)},
                  {"blues 12/8 under triplet hats", 56, slowTwelveEight(56, TwelveEight::blues, false)},
                  {"blues 12/8 under triplet hats", 68, slowTwelveEight(68, TwelveEight::blues, false)},
                  {"6/8 ballad under loud 8th hats", 60, sixEightBallad(60)},
                  {"6/8 ballad under loud 8th hats", 66, sixEightBallad(66)},
                  {"9/8 under loud 8th hats", 50, slowNineEight(50)},
                  {"9/8 under loud 8th hats", 58, slowNineEight(58)},
                  {"9/8 under loud 8th hats", 66, slowNineEight(66)},
                  // As slow as the range goes: the prior no longer lets the triplets win.
                  {"12/8, kick 1 and snare 3 under triplet hats", 41, slowTwelveEight(41, TwelveEight::kickOneSnareThree, false)},
                  {"blues 12/8 under triplet hats", 44, slowTwelveEight(44, TwelveEight::blues, false)},
                  {"6/8 ballad under loud 8th hats", 40, sixEightBallad(40)},
                  {"6/8 ballad under loud 8th hats", 44, sixEightBallad(44)},
                  {"9/8 under loud 8th hats", 40, slowNineEight(40)},
                  {"9/8 under loud 8th hats", 43, slowNineEight(43)}};
    for (const auto& track : tracks) {
        TrackAnalysisAudioBuffer buffer;
        buffer.samples = track.audio;
        const TrackAnalysisFeatures features = HeuristicTrackAnalyzer::analyzeBuffer(buffer, std::nullopt);
        ASSERT_TRUE(features.bpmAnalyzed.has_value()) << track.kind << " at " << track.bpm << ": confidence " << features.bpmConfidence;
        EXPECT_NEAR(*features.bpmAnalyzed, track.bpm, track.bpm * 0.02) << track.kind << " at " << track.bpm << ", confidence " << features.bpmConfidence;
    }
}

// A backbeat under 8th hats over only [from, to) of 30 s, under a three-note chord held throughout
// and louder than the drums: an intro or an outro on a pad.
Samples beatOverPart(double bpm, double from, double to)
{
    DrumKit kit;
    kit.out.assign(std::size_t(30 * kit.rate), 0.0f);
    const double beat = 60 / bpm;
    for (int b = 0; b * beat < 30; ++b) {
        if (b * beat < from || b * beat >= to)
            continue;
        (b % 2 == 0) ? kit.kick(b * beat) : kit.snare(b * beat);
        kit.hat(b * beat);
        kit.hat((b + 0.5) * beat);
    }
    for (std::size_t i = 0; i < kit.out.size(); ++i) {
        const double t = double(i) / kit.rate;
        kit.out[i] += float(0.35 * (std::sin(2 * M_PI * 196 * t) + std::sin(2 * M_PI * 247 * t) + std::sin(2 * M_PI * 294 * t)));
    }
    return kit.out;
}

// A kick on every beat and a snare on every "&" under loud closed hats in 8ths: every 8th about as
// strong as the next.
Samples fastSkank(double bpm)
{
    DrumKit kit;
    kit.out.assign(std::size_t(25 * kit.rate), 0.0f);
    const double beat = 60 / bpm;
    for (int b = 0; b * beat < 25; ++b) {
        kit.kick(b * beat);
        kit.snare((b + 0.5) * beat, 0.5);
        kit.hat(b * beat, 0.6);
        kit.hat((b + 0.5) * beat, 0.6);
    }
    return kit.out;
}

// Adds to what kit holds a held organ chord (changing every 4 s, six partials of three notes) whose
// level swings by ±20 % and pitch by 0.6 % at rate times a second (none at 0), at level times the
// RMS kit held (an RMS of 0.1 where it held nothing): a tremolo and vibrato, as a Leslie speaker
// plays them.
void addOrgan(FileKit& kit, double rate, double level)
{
    double drums = 0;
    for (double v : kit.out)
        drums += v * v;
    std::vector<double> organ(kit.out.size(), 0.0);
    double power = 0;
    for (std::size_t i = 0; i < organ.size(); ++i) {
        const double t = double(i) / FileKit::rate;
        const double root = std::array{110.0, 123.5, 130.8, 146.8}[std::size_t(t / 4) % 4];
        double v = 0;
        for (double note : {1.0, 1.26, 1.5})
            for (const auto& [partial, gain] : {std::pair{0.5, 0.8}, {1.0, 1.0}, {2.0, 0.8}, {3.0, 0.5}, {4.0, 0.4}, {6.0, 0.2}})
            {
                // Its pitch swings with its level, by 0.6 %.
                const double hz = root * note * partial;
                v += gain * std::sin(2 * M_PI * hz * t - (rate > 0 ? 0.006 * hz / rate * std::cos(2 * M_PI * rate * t) : 0.0));
            }
        organ[i] = v * (0.8 + 0.2 * std::sin(2 * M_PI * rate * t));
        power += organ[i] * organ[i];
    }
    const double scale = level * std::sqrt((drums > 0 ? drums : 0.01 * double(kit.out.size())) / power);
    for (std::size_t i = 0; i < organ.size(); ++i)
        kit.out[i] += scale * organ[i];
}

// A backbeat under soft 8th hats and an 8th bass beneath that organ.
Samples beatUnderTremolo(double bpm, double rate, double level)
{
    FileKit kit(30);
    const double beat = 60 / bpm;
    for (int b = 0; b * beat < 30; ++b) {
        b % 2 == 0 ? kit.kick(b * beat, 1.0) : kit.snare(b * beat, 0.7);
        for (double half : {0.0, 0.5}) {
            kit.hat((b + half) * beat, 0.25);
            kit.tone((b + half) * beat, 55, beat / 2, 0.12, 0.35);
        }
    }
    addOrgan(kit, rate, level);
    return kit.analysed();
}

// A slow 9/8 (a kick on 1, snares on 2 and 3, hats on every 8th) beneath that organ as loud.
Samples nineEightUnderOrgan(double bpm, double rate)
{
    FileKit kit(30);
    const double beat = 60 / bpm;
    for (int b = 0; b * beat < 30; ++b) {
        for (int t = 0; t < 3; ++t)
            kit.hat((b + t / 3.0) * beat, t == 0 ? 0.7 : 0.56);
        b % 3 == 0 ? kit.kick(b * beat, 1.0) : kit.snare(b * beat, 0.8);
    }
    addOrgan(kit, rate, 1.0);
    return kit.analysed();
}

// A 6/8 or a 12/8 (kick and snare by turns on the beats, softer hats on every 8th) beneath a held
// organ as loud, its level steady.
Samples compoundUnderHeldOrgan(double bpm)
{
    FileKit kit(30);
    const double beat = 60 / bpm;
    for (int b = 0; b * beat < 30; ++b) {
        for (int t = 0; t < 3; ++t)
            kit.hat((b + t / 3.0) * beat, t == 0 ? 0.4 : 0.28);
        b % 2 == 0 ? kit.kick(b * beat, 1.0) : kit.snare(b * beat, 0.8);
    }
    addOrgan(kit, 0, 1.0);
    return kit.analysed();
}

// A held sound's tremolo rises every swing as a hit does, five to eight times a second, or as
// slowly as the beat's 8ths: the beat under it still reads at twice the drums' loudness, and
// without the swing as before.
TEST(HeuristicTrackAnalyzer, ABeatUnderAnOrgansTremoloReadsItsTempo)
{
    const struct {
        double bpm;
        double rate;
        double level;
    } tracks[] = {{100, 5.8, 2.0}, {120, 6.6, 2.0}, {96, 6.2, 2.0}, {100, 0.0, 2.0},
                  {96, 3.2, 2.0}, {90, 3.0, 2.0}, {100, 3.3, 2.0}, {84, 2.8, 2.0}};
    for (const auto& track : tracks) {
        TrackAnalysisAudioBuffer buffer;
        buffer.samples = beatUnderTremolo(track.bpm, track.rate, track.level);
        const TrackAnalysisFeatures features = HeuristicTrackAnalyzer::analyzeBuffer(buffer, std::nullopt);
        char kind[96];
        std::snprintf(kind, sizeof kind, "backbeat at %g under an organ at %gx, its tremolo at %g Hz", track.bpm, track.level, track.rate);
        if (!features.bpmAnalyzed) {
            ADD_FAILURE() << kind << ": no tempo, confidence " << features.bpmConfidence;
            continue;
        }
        EXPECT_NEAR(*features.bpmAnalyzed, track.bpm, track.bpm * 0.02) << kind << ", confidence " << features.bpmConfidence;
    }
}

// An organ alone whose level swings as slowly as a beat's 8ths pulses at that rate: with nothing
// sounding over the swing, it is the tempo, not a tremolo to divide out.
TEST(HeuristicTrackAnalyzer, AnOrganAloneSwingingAsSlowlyAsABeatStoresThatPulse)
{
    FileKit kit(30);
    addOrgan(kit, 3.0, 1.0);
    TrackAnalysisAudioBuffer buffer;
    buffer.samples = kit.analysed();
    const TrackAnalysisFeatures features = HeuristicTrackAnalyzer::analyzeBuffer(buffer, std::nullopt);
    EXPECT_TRUE(features.bpmAnalyzed.has_value()) << "confidence " << features.bpmConfidence;
}

// A slow 9/8 under a held organ is counted in its beats, not in its 8ths, with or without the
// organ's tremolo: the organ's rises between the 8ths are no beat of their own.
TEST(HeuristicTrackAnalyzer, ASlowNineEightUnderAnOrganReadsItsBeat)
{
    for (const auto& [bpm, rate] : {std::pair{50.0, 6.4}, {55.0, 0.0}, {60.0, 0.0}, {60.0, 6.0}, {66.0, 5.7}}) {
        TrackAnalysisAudioBuffer buffer;
        buffer.samples = nineEightUnderOrgan(bpm, rate);
        const TrackAnalysisFeatures features = HeuristicTrackAnalyzer::analyzeBuffer(buffer, std::nullopt);
        ASSERT_TRUE(features.bpmAnalyzed.has_value()) << "9/8 at " << bpm << ", tremolo at " << rate << " Hz: confidence " << features.bpmConfidence;
        EXPECT_NEAR(*features.bpmAnalyzed, bpm, bpm * 0.02) << "9/8 at " << bpm << ", tremolo at " << rate << " Hz, confidence " << features.bpmConfidence;
    }
}

// Bars of five on a kit with a hat on every 8th: sparse, a kick on 1 and a snare on 4 alone (3+2),
// or full, kicks on 1 and 4, a soft one on 3, snares on 2 and 5 and a bass note on every beat.
Samples barsOfFive(double bpm, bool sparse)
{
    FileKit kit(30);
    const double beat = 60 / bpm;
    for (int b = 0; b * beat < 30; ++b) {
        const int at = b % 5;
        if (sparse) {
            if (at == 0)
                kit.kick(b * beat, 1.0);
            if (at == 3)
                kit.snare(b * beat, 0.8);
        } else {
            if (at == 0 || at == 3 || at == 2)
                kit.kick(b * beat, at == 2 ? 0.6 : 1.0);
            if (at == 1 || at == 4)
                kit.snare(b * beat, 0.8);
            kit.tone(b * beat, 55, 0.45 * beat, 0.2, 0.35);
        }
        kit.hat(b * beat, 0.3);
        kit.hat((b + 0.5) * beat, 0.22);
    }
    return kit.analysed();
}

// A bar of five is counted in its beats: a sparse one, whose strongest grid is its half bar (two
// and a half beats, which no level of two or three divides), up to 180 where its kick and snare
// stand far above the hats, and a full one at 200-210, whose bar is the strongest grid and its
// beats five to it.
TEST(HeuristicTrackAnalyzer, BarsOfFiveReadTheirBeat)
{
    const struct {
        double bpm;
        bool sparse;
    } tracks[] = {{100, true}, {110, true}, {120, true}, {150, true}, {170, true}, {180, true},
                  {200, false}, {205, false}, {210, false}};
    for (const auto& track : tracks) {
        TrackAnalysisAudioBuffer buffer;
        buffer.samples = barsOfFive(track.bpm, track.sparse);
        const TrackAnalysisFeatures features = HeuristicTrackAnalyzer::analyzeBuffer(buffer, std::nullopt);
        const char* kind = track.sparse ? "sparse 5/4" : "full 5/4";
        if (!features.bpmAnalyzed) {
            ADD_FAILURE() << kind << " at " << track.bpm << ": no tempo, confidence " << features.bpmConfidence;
            continue;
        }
        EXPECT_NEAR(*features.bpmAnalyzed, track.bpm, track.bpm * 0.02) << kind << ", confidence " << features.bpmConfidence;
    }
}

// A bar of seven, a kick on 1 and 5 and a snare on 3 and 7, a soft hat on every 8th (the one on
// the beat louder): three of its seven beats are hats alone.
Samples barsOfSeven(double bpm)
{
    FileKit kit(30);
    const double beat = 60 / bpm;
    for (int b = 0; b * beat < 30; ++b) {
        const int at = b % 7;
        if (at == 0 || at == 4)
            kit.kick(b * beat, 1.0);
        if (at == 2 || at == 6)
            kit.snare(b * beat, 0.8);
        kit.hat(b * beat, 0.12);
        kit.hat((b + 0.5) * beat, 0.09);
    }
    return kit.analysed();
}

// A 7/4 is counted in its beats, fast ones too, where the kick and snare on four of its seven
// beats lift the envelope's mean well above its hats-only beats.
TEST(HeuristicTrackAnalyzer, BarsOfSevenReadTheirBeat)
{
    for (double bpm : {140.0, 160.0, 176.0, 180.0, 184.0}) {
        TrackAnalysisAudioBuffer buffer;
        buffer.samples = barsOfSeven(bpm);
        const TrackAnalysisFeatures features = HeuristicTrackAnalyzer::analyzeBuffer(buffer, std::nullopt);
        if (!features.bpmAnalyzed) {
            ADD_FAILURE() << "7/4 at " << bpm << ": no tempo, confidence " << features.bpmConfidence;
            continue;
        }
        EXPECT_NEAR(*features.bpmAnalyzed, bpm, bpm * 0.02) << "7/4, confidence " << features.bpmConfidence;
    }
}

// The held organ's rises between a 6/8's 8ths make a pulse of six to its beat that neither its
// halves nor its 8ths carry alone: it divides the 8ths, and the beat is counted, not twice it.
TEST(HeuristicTrackAnalyzer, ACompoundBeatUnderAHeldOrganReadsItsBeat)
{
    for (double bpm : {60.0, 66.0}) {
        TrackAnalysisAudioBuffer buffer;
        buffer.samples = compoundUnderHeldOrgan(bpm);
        const TrackAnalysisFeatures features = HeuristicTrackAnalyzer::analyzeBuffer(buffer, std::nullopt);
        ASSERT_TRUE(features.bpmAnalyzed.has_value()) << "6/8 at " << bpm << ": confidence " << features.bpmConfidence;
        EXPECT_NEAR(*features.bpmAnalyzed, bpm, bpm * 0.02) << "6/8 at " << bpm << ", confidence " << features.bpmConfidence;
    }
}

// A steady beat reads its tempo where it plays over only a part of a track under a held pad (the
// pad's own rises are no hits, and its loudness no reason to doubt the beat's), and where its
// 8ths run too close for the coarse envelope's blur at 180-200.
TEST(HeuristicTrackAnalyzer, BeatsUnderAPadOverPartOfATrackAndFastSkanksReadTheirBeat)
{
    const struct {
        const char* kind;
        double bpm;
        Samples audio;
    } tracks[] = {{"beat from 14 s under a pad", 100, beatOverPart(100, 14, 30)},
                  {"beat from 15 s under a pad", 126, beatOverPart(126, 15, 30)},
                  {"beat until 12 s under a pad", 118, beatOverPart(118, 0, 12)},
                  {"beat throughout under a pad", 126, beatOverPart(126, 0, 30)},
                  {"fast skank", 188, fastSkank(188)},
                  {"fast skank", 196, fastSkank(196)},
                  {"fast skank", 192, fastSkank(192)}};
    for (const auto& track : tracks) {
        TrackAnalysisAudioBuffer buffer;
        buffer.samples = track.audio;
        const TrackAnalysisFeatures features = HeuristicTrackAnalyzer::analyzeBuffer(buffer, std::nullopt);
        if (!features.bpmAnalyzed) {
            ADD_FAILURE() << track.kind << " at " << track.bpm << ": no tempo, confidence " << features.bpmConfidence;
            continue;
        }
        EXPECT_NEAR(*features.bpmAnalyzed, track.bpm, track.bpm * 0.02) << track.kind << ", confidence " << features.bpmConfidence;
    }
}

// A clip shorter than four beats of the tempo it would read (two hits a second apart, a backbeat
// of two seconds) stores no tempo, not the slowest one the scan allows or a ratio of its beat.
TEST(HeuristicTrackAnalyzer, ClipsTooShortForFourBeatsStoreNoTempo)
{
    DrumKit hits;
    hits.out.assign(std::size_t(2 * hits.rate), 0.0f);
    hits.kick(0.3);
    hits.kick(1.3);
    const struct {
        const char* kind;
        Samples audio;
    } clips[] = {{"two hits a second apart", hits.out}, {"a 2 s backbeat", backbeat(2, 120, true)}};
    for (const auto& clip : clips) {
        TrackAnalysisAudioBuffer buffer;
        buffer.samples = clip.audio;
        const TrackAnalysisFeatures features = HeuristicTrackAnalyzer::analyzeBuffer(buffer, std::nullopt);
        EXPECT_FALSE(features.bpmAnalyzed.has_value()) << clip.kind << " stored " << features.bpmAnalyzed.value_or(0);
    }
}

TEST(AnalysisMoodClassifier, RuleSetsByFamily)
{
    using F = GenreMoodFamily;
    using M = AnalysisMood;
    using V = AnalysisVibe;
    EXPECT_EQ(MoodTempoContext::effectiveTempos(127.96, 0.6, F::latin), (QList<double>{128.0}));
    EXPECT_EQ(MoodTempoContext::effectiveTempos(80, 0.3, F::trance), (QList<double>{80}));
    EXPECT_EQ(MoodTempoContext::effectiveTempos(80, 0.4, F::trance), (QList<double>{80, 160}));
    const struct {
        std::optional<double> bpm;
        double confidence, energy, valence;
        F family;
        MoodClassification expected;
    } cases[] = {
        {std::nullopt, 0, 0.6, 0, F::latin, {M::party, {V::upbeat, V::groovy}}},
        {64, 0.9, 0.6, 0, F::latin, {M::workout, {V::aggressive, V::upbeat, V::groovy}}},
        {140, 0.9, 0.6, 0, F::hipHop, {M::workout, {V::aggressive, V::upbeat, V::groovy}}},
        {170, 0.9, 0.5, 0, F::electronic, {M::party, {V::groovy, V::upbeat}}},
        {170, 0.9, 0.5, 0.2, F::electronic, {M::party, {V::groovy, V::upbeat, V::epic}}},
        {140, 0.9, 0.6, 0, F::trance, {M::party, {V::groovy, V::upbeat, V::epic}}},
        {125, 0.9, 0.3, -0.2, F::pop, {M::chill, {V::chill, V::dark, V::dreamy}}},
        {std::nullopt, 0, 0.56, 0, F::classicalAmbient, {M::chill, {V::chill, V::dreamy}}},
        {std::nullopt, 0, 0.5, 0, F::classicalAmbient, {M::chill, {V::chill}}},
        {std::nullopt, 0, 0.75, 0, F::unknown, {M::chill, {V::chill}}},
        {125, 0.32, 0.75, 0, F::unknown, {M::workout, {V::aggressive, V::upbeat, V::groovy}}},
        {125, 0.3199, 0.75, 0, F::unknown, {M::chill, {V::chill}}},
        {90, 0.9, 0.4, 0.2, F::jazzSoul, {M::focus, {V::cozy, V::romantic, V::upbeat}}},
        {90, 0.9, 0.4, 0, F::rockMetal, {M::melancholic, {V::dark}}},
        {120, 0.9, 0.45, 0.1, F::techno, {M::focus, {V::cozy, V::groovy, V::dreamy}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnalysisMoodClassifier::classify(c.bpm, c.energy, c.valence, c.confidence, c.family), c.expected)
            << toText(c.family).toStdString() << " " << c.energy << " " << c.valence;
}

TEST(HeuristicTrackAnalyzer, KeyLabelsWindowsAndSilence)
{
    const struct {
        double bpm, energy, valence;
        const char* key;
    } keys[] = {{80, 0.2, 0.2, "C"}, {80, 0.2, 0.1, "Am"}, {120, 0.7, 0, "G"}, {120, 0.7, -0.1, "Gm"}, {115, 0.7, 0, "D"}, {115, 0.7, -0.1, "Dm"}};
    for (const auto& c : keys)
        EXPECT_EQ(HeuristicTrackAnalyzer::estimateKeyHeuristic(c.bpm, c.energy, c.valence).name, QString::fromLatin1(c.key));

    const auto buffer = [](double seconds, float level = 0.0f) {
        TrackAnalysisAudioBuffer b;
        b.samples.assign(std::size_t(seconds * 11025), level);
        return b;
    };
    EXPECT_EQ(HeuristicTrackAnalyzer::selectRhythmicWindowStarts(buffer(25), 25, 20), (std::vector<double>{0}));
    EXPECT_EQ(HeuristicTrackAnalyzer::selectRhythmicWindowStarts(buffer(60), 60, 20), (std::vector<double>{0}))
        << "nothing scores: the best-scored start alone";
    TrackAnalysisAudioBuffer beats;
    beats.samples = clicks(200, 11025, 120);
    EXPECT_EQ(HeuristicTrackAnalyzer::selectRhythmicWindowStarts(beats, 180, 20).size(), 3u);

    TrackAnalysisAudioBuffer tiny = buffer(0);
    tiny.samples.assign(4096, 0.1f);
    EXPECT_THROW(HeuristicTrackAnalyzer::analyzeBuffer(tiny, std::nullopt), TrackAnalysisError);
    const TrackAnalysisFeatures silent = HeuristicTrackAnalyzer::analyzeBuffer(buffer(30), std::nullopt);
    EXPECT_FALSE(silent.bpmAnalyzed.has_value());
    EXPECT_EQ(silent.bpmConfidence, 0);
    EXPECT_NEAR(silent.valence, -0.1, 1e-9);
    EXPECT_EQ(silent.musicalKey, u"Am"_qs);
    EXPECT_NEAR(silent.loudnessLUFS, -120.691, 1e-6);

    const TrackAnalysisFeatures click = HeuristicTrackAnalyzer::analyzeBuffer(beats, u"House"_qs);
    ASSERT_TRUE(click.bpmAnalyzed.has_value());
    EXPECT_NEAR(*click.bpmAnalyzed, 120, 1.8) << "within 1.5 %";
    EXPECT_GE(click.bpmConfidence, 0.32);
}

} // namespace
} // namespace kavro


