// The equaliser's filters: white noise through every shape and slope against sox's filters, the
// pass-through cases, and a change of bands fading in without a step.
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <thread>
#include <vector>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fftw3.h>

#include <gtest/gtest.h>

#include "Playback/Equalizer/ParametricEQPreferences.h"
#include "Playback/Equalizer/ParametricEQProcessor.h"

#include "ParametricEQFixtures.h"

using namespace kavro;
using namespace kavro::test;
using T = ParametricEQFilterType;
namespace P = ParametricEQPreferences;

namespace {

using Samples = std::vector<float>;

// 131072 frames are about 3 s at 44100 Hz and give bins 0.34 Hz apart, so even the lowest band,
// 22.4 to 28.2 Hz, averages some 17 bins. thirdOctaveLevels reads this many frames whatever the
// signal's length, so a signal must not be shorter.
constexpr int analysisFrames = 1 << 17;

Samples whiteNoise(int frames, int channels, unsigned seed = 7)
{
    // A fixed seed makes each run repeat the same noise. The 0.2 peak leaves room below full scale
    // for the boosts, because sox clips there.
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-0.2f, 0.2f);
    Samples out(size_t(frames) * channels);
    for (float& s : out)
        s = uniform(random);
    return out;
}

Samples sine(int frames, int channels, double hz, double rate, float amplitude)
{
    Samples out(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[size_t(i) * channels + c] = amplitude * float(std::sin(2 * std::numbers::pi * hz * i / rate));
    return out;
}

// Runs in blocks of varying size, as a device pulls.
Samples processed(ParametricEQProcessor& eq, Samples in, int channels)
{
    // Samples are interleaved, one per channel in each frame. The input is taken by value, so the
    // caller's copy stays unfiltered for comparison.
    const int frames = int(in.size()) / channels;
    for (int at = 0, step = 0; at < frames; ++step) {
        // Sizes run 64, 161, 258 and so on up to 937, then wrap to 134. The filters carry their
        // state from block to block, so the cuts must not show in the output; the minimum makes
        // the last block end exactly at the end.
        const int count = std::min(frames - at, 64 + (step * 97) % 900);
        eq.process(in.data() + size_t(at) * channels, count);
        at += count;
    }
    return in;
}

Samples filtered(const QList<ParametricEQBand>& bands, const Samples& in, double rate, int channels)
{
    // A new processor for each signal, so no filter state or unfinished fade from an earlier one
    // gets in.
    ParametricEQProcessor eq;
    eq.setFormat(rate, channels);
    eq.setBands(bands, true);
    return processed(eq, in, channels);
}

Samples soxFiltered(const Samples& in, double rate, int channels, const QString& effects)
{
    // Removes the directory and both sample files when the function returns.
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("in.f32"));
    const QString output = dir.filePath(QStringLiteral("out.f32"));
    QFile file(input);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(in.data()), qint64(in.size() * sizeof(float)));
    // Closing flushes the samples to disk before sox opens the file.
    file.close();
    // Raw f32 has no header, so sox must be told the rate and channel count; the same options
    // stand before the input and before the output.
    const QStringList format{QStringLiteral("-t"), QStringLiteral("f32"), QStringLiteral("-r"), QString::number(rate),
                             QStringLiteral("-c"), QString::number(channels)};
    QProcess sox;
    // -D turns dither off so that sox adds no noise of its own. The effects are split at spaces,
    // one argument per word, so no effect argument may contain a space.
    sox.start(QStringLiteral("sox"), QStringList{QStringLiteral("-D"), QStringLiteral("-V1")} + format + QStringList{input}
                                         + format + QStringList{output} + effects.split(u' '));
    sox.waitForFinished(60000);
    EXPECT_EQ(sox.exitCode(), 0) << sox.readAllStandardError().toStdString();
    QFile result(output);
    EXPECT_TRUE(result.open(QIODevice::ReadOnly));
    const QByteArray bytes = result.readAll();
    Samples out(size_t(bytes.size()) / sizeof(float));
    std::memcpy(out.data(), bytes.constData(), out.size() * sizeof(float));
    return out;
}

// Power per third-octave band (ISO centres 25 Hz … 16 kHz) of one channel, in dB.
std::vector<double> thirdOctaveLevels(const Samples& signal, int channels, int channel, double rate)
{
    std::vector<double> frames(analysisFrames);
    for (int i = 0; i < analysisFrames; ++i)
        frames[i] = signal[size_t(i) * channels + channel];
    std::vector<std::complex<double>> bins(analysisFrames / 2 + 1);
    // The input is already filled when the plan is made. FFTW_ESTIMATE leaves it alone, whereas a
    // measuring plan would overwrite it. The cast is valid because std::complex<double> has the
    // layout of fftw_complex.
    fftw_plan plan = fftw_plan_dft_r2c_1d(analysisFrames, frames.data(), reinterpret_cast<fftw_complex*>(bins.data()),
                                          FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    std::vector<double> levels;
    // The centres are 10^(k/10): k = 14 gives 25.1 Hz and k = 42 gives 15849 Hz.
    for (int k = 14; k <= 42; ++k) {
        const double centre = std::pow(10.0, k / 10.0);
        const double low = centre * std::pow(2.0, -1.0 / 6), high = centre * std::pow(2.0, 1.0 / 6);
        double power = 0;
        // Bin b lies at b * rate / analysisFrames Hz; rounding the lower edge up and the upper one
        // down keeps to bins inside the band. The highest edge, about 17.8 kHz, stays below half
        // the sample rate at both 44100 and 48000, so the index stays within bins.
        for (int b = int(std::ceil(low * analysisFrames / rate)); b <= int(high * analysisFrames / rate); ++b)
            power += std::norm(bins[b]);
        // The small addend keeps the logarithm finite for silence. The levels are not normalised,
        // so only differences between them mean anything.
        levels.push_back(10 * std::log10(power + 1e-30));
    }
    return levels;
}

QString octaves(double q, qint64 slope, T type)
{
    // The "o" tells sox that the width is in octaves. It comes from the same bandwidthOctaves
    // function, so these rows compare the filters and not the conversion from Q.
    return QString::number(double(P::bandwidthOctaves(q, slope, type)), 'f', 7) + u'o';
}

// Butterworth sections of order n, as sox's chained second-order filters take them.
QString butterworthChain(const char* filter, double hz, int order)
{
    QStringList parts;
    // "-1" asks sox for its single-pole filter, which takes no width; order / 2 is then 0 and the
    // loop below adds nothing.
    if (order == 1)
        parts << QStringLiteral("%1 -1 %2").arg(QString::fromLatin1(filter)).arg(hz);
    // Each second-order section has Q = 1 / (2 cos((2i - 1)π / (2n))). Order 2 gives one section
    // of 0.7071; order 4 gives 0.5412 and 1.3066. The trailing "q" marks the width as a Q.
    for (int i = 1; i <= order / 2; ++i)
        parts << QStringLiteral("%1 %2 %3q").arg(QString::fromLatin1(filter)).arg(hz)
                     .arg(1.0 / (2.0 * std::cos((2.0 * i - 1.0) * std::numbers::pi / (2.0 * order))), 0, 'f', 7);
    return parts.join(u' ');
}

struct SoxRow {
    ParametricEQBand band;
    QString sox;
    double rate = 44100;
    int channels = 2;
};

// White noise through each band, ours and sox's, agrees within 0.2 dB in every third-octave band
// a listener hears.
void expectNoiseMatchesSox(const QList<SoxRow>& rows)
{
    for (const SoxRow& row : rows) {
        SCOPED_TRACE(row.sox.toStdString());
        // Both filters get the same samples, so the noise's own unevenness cancels out of the
        // comparison.
        const Samples in = whiteNoise(analysisFrames, row.channels);
        const Samples ours = filtered({row.band}, in, row.rate, row.channels);
        const Samples theirs = soxFiltered(in, row.rate, row.channels, row.sox);
        // The level function indexes up to the input's length, so a shorter result from sox has to
        // stop the helper here; later rows are then skipped too.
        ASSERT_EQ(theirs.size(), in.size());
        for (int c = 0; c < row.channels; ++c) {
            // Measured only to tell how far sox's filter pushes each band down, which decides
            // whether the band is compared.
            const auto input = thirdOctaveLevels(in, row.channels, c, row.rate);
            const auto a = thirdOctaveLevels(ours, row.channels, c, row.rate);
            const auto b = thirdOctaveLevels(theirs, row.channels, c, row.rate);
            for (size_t k = 0; k < a.size(); ++k) {
                // Deep in a stopband both are below what a listener hears; the pass and transition bands count.
                if (b[k] - input[k] < -60)
                    continue;
                EXPECT_NEAR(a[k], b[k], 0.2) << "third-octave " << k << " (" << std::pow(10.0, (k + 14) / 10.0) << " Hz)";
            }
        }
    }
}

} // namespace

// Every shape and slope against sox, one shape family per test.
TEST(ParametricEQProcessor, NoiseThroughBellsAndShelvesMatchesSox)
{
    // The argument orders differ: equalizer takes frequency, width, gain, while bass takes gain,
    // frequency, width.
    expectNoiseMatchesSox({
        {eqBand(T::bell, 1000, 6, 1), QStringLiteral("equalizer 1000 0.981o 6")},
        {eqBand(T::bell, 1000, 6, 1), QStringLiteral("equalizer 1000 0.981o 6"), 48000, 1},
        {eqBand(T::bell, 250, -9, 0.7), QStringLiteral("equalizer 250 %1 -9").arg(octaves(0.7, 12, T::bell))},
        {eqBand(T::bell, 6000, 12, 4), QStringLiteral("equalizer 6000 %1 12").arg(octaves(4, 12, T::bell))},
        {eqBand(T::lowShelf, 100, 6, 1), QStringLiteral("bass 6 100 %1").arg(octaves(1, 12, T::lowShelf))},
        {eqBand(T::lowShelf, 250, -4, 0.5), QStringLiteral("bass -4 250 %1").arg(octaves(0.5, 12, T::lowShelf))},
    });
}

TEST(ParametricEQProcessor, NoiseThroughBandPassesOfEverySlopeMatchesSox)
{
    // A single sox bandpass is enough for every slope, because a steeper slope only narrows the
    // width: 24 halves it and 48 quarters it. The band's gain is applied after the filter, as
    // sox's separate gain effect.
    expectNoiseMatchesSox({
        {eqBand(T::bandPass, 1000, 0, 1, 12), QStringLiteral("bandpass 1000 %1").arg(octaves(1, 12, T::bandPass))},
        {eqBand(T::bandPass, 1000, 6, 1, 6), QStringLiteral("bandpass 1000 %1 gain 6").arg(octaves(1, 6, T::bandPass))},
        {eqBand(T::bandPass, 2000, -3, 1.5, 24), QStringLiteral("bandpass 2000 %1 gain -3").arg(octaves(1.5, 24, T::bandPass))},
        {eqBand(T::bandPass, 500, 0, 2, 48), QStringLiteral("bandpass 500 %1").arg(octaves(2, 48, T::bandPass))},
    });
}

TEST(ParametricEQProcessor, NoiseThroughLowCutsOfEverySlopeMatchesSox)
{
    // For a cut the slope sets the order, 6 dB per octave each: 6, 12, 24 and 48 become orders 1,
    // 2, 4 and 8. The section Qs follow from the order alone, so the band's own Q has no part in
    // the expected sound.
    expectNoiseMatchesSox({
        {eqBand(T::lowCut, 100, 0, 1, 6), butterworthChain("highpass", 100, 1)},
        {eqBand(T::lowCut, 100, 0, 1, 12), butterworthChain("highpass", 100, 2)},
        {eqBand(T::lowCut, 300, 0, 1, 24), butterworthChain("highpass", 300, 4)},
        {eqBand(T::lowCut, 300, 0, 1, 48), butterworthChain("highpass", 300, 8)},
    });
}

TEST(ParametricEQProcessor, NoiseThroughHighCutsOfEverySlopeMatchesSox)
{
    expectNoiseMatchesSox({
        {eqBand(T::highCut, 5000, 0, 0.8, 6), butterworthChain("lowpass", 5000, 1)},
        {eqBand(T::highCut, 5000, 0, 0.8, 12), butterworthChain("lowpass", 5000, 2)},
        {eqBand(T::highCut, 2000, 0, 0.8, 24), butterworthChain("lowpass", 2000, 4)},
        {eqBand(T::highCut, 2000, 0, 0.8, 48), butterworthChain("lowpass", 2000, 8)},
    });
}

TEST(ParametricEQProcessor, PassesFramesThroughUnchangedWhenNothingFilters)
{
    struct Row { const char* what; QList<ParametricEQBand> bands; bool enabled; double rate; int channels; };
    const QList<Row> rows{
        {"equaliser off", {eqBand(T::bell, 1000, 6, 1)}, false, 44100, 2},
        {"every band off", {eqBand(T::bell, 1000, 6, 1, 12, false), eqBand(T::lowCut, 100, 0, 1, 12, false)}, true, 44100, 2},
        {"bell below 0.001 dB", {eqBand(T::bell, 1000, 0.0005, 1)}, true, 44100, 2},
        {"flat shelf", {eqBand(T::lowShelf, 100, 0, 1)}, true, 44100, 2},
        {"gain not a number", {eqBand(T::bandPass, 1000, std::nan(""), 1)}, true, 44100, 2},
        {"frequency not a number", {eqBand(T::lowCut, std::nan(""), 0, 1)}, true, 44100, 2},
        {"no format yet", {eqBand(T::bell, 1000, 6, 1)}, true, 0, 2},
        {"more channels than filters", {eqBand(T::bell, 1000, 6, 1)}, true, 44100, 9},
    };
    for (const Row& row : rows) {
        const int channels = row.channels;
        const Samples in = whiteNoise(8192, channels);
        ParametricEQProcessor eq;
        // Rate 0 stands for a processor that never receives a format; it must still accept bands
        // and pass frames through.
        if (row.rate > 0)
            eq.setFormat(row.rate, channels);
        eq.setBands(row.bands, row.enabled);
        Samples out = in;
        // Two calls, so that frames passing unchanged only in the first block would not be enough.
        eq.process(out.data(), 8192 / 2);
        eq.process(out.data() + size_t(8192 / 2) * channels, 8192 / 2);
        // Compared for exact equality: even a filter with no audible effect could change samples
        // through rounding.
        EXPECT_EQ(out, in) << row.what;
    }
    // A cut or band pass always filters, whatever gain it holds.
    const Samples in = whiteNoise(4096, 2);
    EXPECT_NE(filtered({eqBand(T::lowCut, 100, 0, 1)}, in, 44100, 2), in);
    EXPECT_NE(filtered({eqBand(T::bandPass, 1000, 0, 1)}, in, 44100, 2), in);
}

TEST(ParametricEQProcessor, ChangeFadesFromTheOldFiltersToTheNewOnes)
{
    constexpr double rate = 44100;
    constexpr int before = 8192, after = 16384;
    const QList<ParametricEQBand> quiet{eqBand(T::bell, 1000, -12, 1)};
    // The new set also has one band more and another shape, so the change covers the whole chain
    // and not just one gain.
    const QList<ParametricEQBand> loud{eqBand(T::bell, 1000, 12, 1), eqBand(T::lowCut, 60, 0, 1, 24)};
    // One unbroken tone spans both parts, so any jump at the switch comes from the processor and
    // not from the signal.
    const Samples tone = sine(before + after, 2, 1000, rate, 0.1f);

    ParametricEQProcessor eq;
    eq.setFormat(rate, 2);
    eq.setBands(quiet, true);
    Samples out = tone;
    eq.process(out.data(), before);
    eq.setBands(loud, true);
    eq.process(out.data() + size_t(before) * 2, after);

    // The references run over the whole tone from its start, so the same index means the same
    // moment in all three signals.
    const Samples allQuiet = filtered(quiet, tone, rate, 2);
    const Samples allLoud = filtered(loud, tone, rate, 2);
    // The first frame after the change is still (almost) the old sound; well after the fade, the new.
    EXPECT_NEAR(out[size_t(before) * 2], allQuiet[size_t(before) * 2], 0.01);
    // Four fade lengths give the new filters time to settle. The loop checks anything only while 4
    // * fadeFrames is below the 16384 frames in after, so fadeFrames must stay under 4096.
    for (size_t i = size_t(before + 4 * ParametricEQProcessor::fadeFrames) * 2; i < out.size(); ++i)
        ASSERT_NEAR(out[i], allLoud[i], 1e-3) << i;
    // No step: the tone's sample-to-sample change never exceeds the loud tone's own.
    double steadyStep = 0, worstStep = 0;
    // i - 2 is the previous sample of the same channel, and even indices pick the first channel.
    // The last 4096 samples are 2048 frames, some 46 periods of the tone, enough to catch its
    // steepest point.
    for (size_t i = out.size() - 4096; i < out.size(); i += 2)
        steadyStep = std::max(steadyStep, double(std::abs(out[i] - out[i - 2])));
    // The first difference reaches back to the last frame before the change, so a jump right at
    // the switch is counted.
    for (size_t i = size_t(before) * 2; i < size_t(before + 2 * ParametricEQProcessor::fadeFrames) * 2; i += 2)
        worstStep = std::max(worstStep, double(std::abs(out[i] - out[i - 2])));
    EXPECT_LE(worstStep, steadyStep * 1.05);
}

TEST(ParametricEQProcessor, SettlesOnTheLastBandsWhileTheyChangeDuringRendering)
{
    constexpr double rate = 44100;
    ParametricEQProcessor eq;
    eq.setFormat(rate, 2);
    eq.setBands({eqBand(T::bell, 1000, 0, 1)}, true);
    std::atomic<bool> editing{true};
    const Samples tone = sine(1 << 16, 2, 500, rate, 0.1f);
    Samples out = tone;
    // Until join, only this thread touches out and calls process, while the main thread only calls
    // setBands; that pair is what may overlap.
    std::thread render([&] {
        for (int round = 0; editing.load(); ++round) {
            out = tone;
            for (int at = 0; at < (1 << 16); at += 256)
                eq.process(out.data() + size_t(at) * 2, 256);
            // Bounds the work to 1002 rounds should the editing take longer.
            if (round > 1000)
                break;
        }
    });
    // Frequency runs from 400 to 2399 Hz, gain cycles from -12 to 12 and Q from 0.5 to 6.5. Every
    // 25th step has zero gain, a bell that does not filter, so the chain also switches between
    // filtering and passing through.
    for (int step = 0; step < 2000; ++step)
        eq.setBands({eqBand(T::bell, 400 + step, (step % 25) - 12, 0.5 + (step % 7))}, true);
    const QList<ParametricEQBand> last{eqBand(T::lowShelf, 800, 6, 1)};
    // Set before the flag is cleared, so this is the final change whichever round the render
    // thread is in.
    eq.setBands(last, true);
    editing = false;
    // Must come before out is written again below, since the thread uses the same buffer and
    // processor.
    render.join();
    // One more pass with nothing changing: the output is the last bands' sound.
    out = processed(eq, tone, 2);
    const Samples expected = filtered(last, tone, rate, 2);
    // The first 8192 frames are skipped because the processor may still be fading or carry old
    // filter state, while the reference starts fresh.
    for (size_t i = size_t(8192) * 2; i < out.size(); ++i)
        ASSERT_NEAR(out[i], expected[i], 1e-4) << i;
}
