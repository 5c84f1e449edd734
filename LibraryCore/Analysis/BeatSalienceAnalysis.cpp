#include "LibraryCore/Analysis/BeatSalienceAnalysis.h"

#include "LibraryCore/Analysis/TrackAnalysisDSP.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <limits>
#include <numeric>

namespace kavro::BeatSalienceAnalysis {

namespace {

double relativeDifference(double a, double reference)
{
    return reference > 1 ? std::fabs(a - reference) / reference : std::fabs(a - reference);
}

float mean(const Envelope& x) { return x.empty() ? 0.0f : TrackAnalysisDSP::sum(x.data(), x.size()) / float(x.size()); }

// The running sums of a signal: the mean of the n values around any one of them (n / 2 before it),
// of those there are, costs the same for any n. A plain low-pass.
class RunningSums {
public:
    template <typename Value>
    RunningSums(std::size_t size, Value value) : m_prefix(size + 1, 0.0)
    {
        for (std::size_t i = 0; i < size; ++i)
            m_prefix[i + 1] = m_prefix[i] + double(value(i));
    }
    double mean(std::size_t at, int n) const
    {
        const long long size = (long long)m_prefix.size() - 1;
        const long long lo = std::clamp((long long)at - n / 2, 0LL, size);
        const long long hi = std::clamp((long long)at - n / 2 + n, 0LL, size);
        return (m_prefix[std::size_t(hi)] - m_prefix[std::size_t(lo)]) / double(hi - lo);
    }

private:
    std::vector<double> m_prefix;
};

// The rate of the analysis audio, in which the envelope's frames are counted.
constexpr double kAnalysisRate = 11025;
// A tremolo swings a held sound's level between this many times a second...
constexpr double kSlowestTremolo = 5;
constexpr double kFastestTremolo = 8;
// ...or, as slow as a beat's 8ths, from this many, where the swing is a sine: its second harmonic
// carries at most this share of it (a ride's or a hit's level, sharp at each stroke, carries more).
constexpr double kSlowestSlowTremolo = 2.5;
constexpr double kMaxSlowTremoloHarmonic = 0.25;
// ...where the band never falls below this share of its middle level in a tenth of its frames (a
// held sound sounds throughout; hits leave silence between)...
constexpr double kMinHeldShare = 0.5;
// ...by at least this much of the band's mean level (an organ's ±20 % as loud as the drums reads 0.14-0.24;
// a held chord's notes beating against the frames, 0.05-0.06)...
constexpr double kMinTremoloDepth = 0.08;
// ...as one line whose power is at least this many times the mean over the tremolo's range...
constexpr double kMinTremoloLine = 10;
// ...and not as a division of the metre: no line an exact 2nd to 16th of it carries this share of
// it (a beat's, a bar's or a two-bar pattern's: 16ths, or a reverb's tail swinging with the kit).
constexpr double kMaxMetreShare = 0.3;

// The line of level (less its mean) at cyclesPerFrame: the sum of its frames turned by the phase.
std::complex<double> levelLine(const std::vector<double>& level, double mean, double cyclesPerFrame)
{
    const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi * cyclesPerFrame);
    std::complex<double> turn = 1;
    std::complex<double> sum = 0;
    for (double v : level) {
        sum += (v - mean) * turn;
        turn *= step;
    }
    return sum;
}

// The lines of level at each of cycles, as levelLine reads each: four summed side by side, each
// the same sums in the same order.
std::vector<std::complex<double>> levelLines(const std::vector<double>& level, double mean, const std::vector<double>& cycles)
{
    std::vector<std::complex<double>> lines(cycles.size());
    std::size_t at = 0;
    for (; at + 4 <= cycles.size(); at += 4) {
        // The complex products written out (as std::complex computes them for finite values), so
        // the four sums can run in the same registers.
        std::array<double, 4> stepRe, stepIm, turnRe, turnIm, sumRe, sumIm;
        for (std::size_t j = 0; j < 4; ++j) {
            const std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi * cycles[at + j]);
            stepRe[j] = step.real();
            stepIm[j] = step.imag();
            turnRe[j] = 1;
            turnIm[j] = 0;
            sumRe[j] = 0;
            sumIm[j] = 0;
        }
        for (double v : level) {
            const double x = v - mean;
            for (std::size_t j = 0; j < 4; ++j) {
                sumRe[j] += x * turnRe[j];
                sumIm[j] += x * turnIm[j];
                const double re = turnRe[j] * stepRe[j] - turnIm[j] * stepIm[j];
                const double im = turnRe[j] * stepIm[j] + turnIm[j] * stepRe[j];
                turnRe[j] = re;
                turnIm[j] = im;
            }
        }
        for (std::size_t j = 0; j < 4; ++j)
            lines[at + j] = {sumRe[j], sumIm[j]};
    }
    for (; at < cycles.size(); ++at)
        lines[at] = levelLine(level, mean, cycles[at]);
    return lines;
}

// The strongest line of level within half a step of around, looked for in twentieths of it.
std::pair<double, double> strongestLineNear(const std::vector<double>& level, double mean, double around, double step)
{
    std::vector<double> cycles{around};
    for (int j = -10; j <= 10; ++j)
        cycles.push_back(around + double(j) * step / 20);
    const std::vector<std::complex<double>> lines = levelLines(level, mean, cycles);
    std::pair<double, double> best{around, std::abs(lines[0])};
    for (std::size_t j = 1; j < cycles.size(); ++j) {
        const double a = std::abs(lines[j]);
        if (a > best.second)
            best = {cycles[j], a};
    }
    return best;
}

struct Tremolo {
    double rate = 0; // cycles a frame
    double depth = 0;
};

// The swing of a band's level as one line between slowest and fastest times a second, or none (see
// tremoloOf). The level's mean is given.
std::optional<Tremolo> tremoloIn(const std::vector<double>& level, double mean, int hop, double slowest, double fastest);

// A held sound whose level swings steadily five to eight times a second (an organ's tremolo)
// rises in every swing as a hit does, and more often than any beat: a band whose level swings so
// is heard with the swing divided out, and the hits over it stand clear. So is a held sound whose
// level swings as a sine two and a half to five times a second, near a beat's 8ths (slow is then
// set). The band is held where its level never falls below half its middle in a tenth of its
// frames, and the swing is a tremolo where it is one steady line of enough depth that is no
// division of the metre. Level is each frame's RMS of the band, frames hop samples apart.
std::optional<Tremolo> tremoloOf(const std::vector<double>& level, int hop, bool& slow)
{
    slow = false;
    const std::size_t n = level.size();
    if (n < 64)
        return std::nullopt;
    std::vector<double> sorted = level;
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(n / 10), sorted.end());
    const double low = sorted[n / 10];
    std::nth_element(sorted.begin(), sorted.begin() + std::ptrdiff_t(n / 2), sorted.end());
    const double middle = sorted[n / 2];
    if (!(middle > 0) || low < kMinHeldShare * middle)
        return std::nullopt;
    const double mean = std::accumulate(level.begin(), level.end(), 0.0) / double(n);
    if (std::optional<Tremolo> tremolo = tremoloIn(level, mean, hop, kSlowestTremolo, kFastestTremolo))
        return tremolo;
    std::optional<Tremolo> tremolo = tremoloIn(level, mean, hop, kSlowestSlowTremolo, kSlowestTremolo);
    if (tremolo
        && strongestLineNear(level, mean, 2 * tremolo->rate, 1.0 / double(n)).second
            > kMaxSlowTremoloHarmonic * std::abs(levelLine(level, mean, tremolo->rate)))
        return std::nullopt;
    slow = tremolo.has_value();
    return tremolo;
}

// Level with the tremolo's swing divided out.
void divideOut(std::vector<double>& level, const Tremolo& tremolo)
{
    const double mean = std::accumulate(level.begin(), level.end(), 0.0) / double(level.size());
    const double phase = std::arg(levelLine(level, mean, tremolo.rate));
    for (std::size_t i = 0; i < level.size(); ++i)
        level[i] /= std::max(1 + tremolo.depth * std::cos(2 * std::numbers::pi * tremolo.rate * double(i) + phase), 0.5);
}

std::optional<Tremolo> tremoloIn(const std::vector<double>& level, double mean, int hop, double slowest, double fastest)
{
    const std::size_t n = level.size();
    const double framesPerSecond = kAnalysisRate / double(hop);
    // Lines a frame's window apart are told apart; the scan steps half that.
    const double resolution = 1.0 / double(n);
    double best = 0;
    double bestPower = 0;
    double totalPower = 0;
    int count = 0;
    std::vector<double> cycles;
    for (double f = slowest / framesPerSecond; f <= fastest / framesPerSecond; f += resolution / 2, ++count)
        cycles.push_back(f);
    const std::vector<std::complex<double>> lines = levelLines(level, mean, cycles);
    for (std::size_t j = 0; j < cycles.size(); ++j) {
        const double power = std::norm(lines[j]);
        totalPower += power;
        if (power > bestPower) {
            bestPower = power;
            best = cycles[j];
        }
    }
    if (count == 0 || bestPower < kMinTremoloLine * totalPower / count)
        return std::nullopt;
    const auto [rate, strength] = strongestLineNear(level, mean, best, resolution);
    const double depth = 2 * strength / (double(n) * mean);
    if (depth < kMinTremoloDepth)
        return std::nullopt;
    for (int k = 2; k <= 16; ++k) {
        const auto [slower, slowerStrength] = strongestLineNear(level, mean, rate / k, resolution);
        if (slowerStrength >= kMaxMetreShare * strength && std::fabs(k * slower - rate) <= resolution / 2)
            return std::nullopt;
    }
    return Tremolo{rate, depth};
}

} // namespace

double tempoPrior(double d)
{
    if (d >= 75 && d <= 170)
        return 1.0;
    if (d >= 60 && d <= 200)
        return 0.88;
    if (d >= 45 && d <= 240)
        return 0.75;
    return 0.6;
}

Envelope onsetEnvelope(const std::vector<float>& samples, int hop, BandEnvelopes* bands)
{
    const std::size_t frames = samples.size() / std::size_t(hop);
    if (frames < 3)
        return {};
    // The kick and the bass below, the snare's body, chords and voices between, the snare's rattle
    // and the hats above: a quieter hit in one band is not lost under a louder one. The low band
    // is a mean over 24 samples taken twice, the high one what a mean over 3 taken twice leaves.
    const std::size_t n = samples.size();
    const RunningSums signal(n, [&](std::size_t i) { return samples[i]; });
    const RunningSums wide(n, [&](std::size_t i) { return signal.mean(i, 24); });
    const RunningSums narrow(n, [&](std::size_t i) { return signal.mean(i, 3); });
    // Each frame's mean of squares: the signal, then the low, middle and high bands.
    std::vector<std::array<double, 4>> squares(frames, {0, 0, 0, 0});
    for (std::size_t i = 0; i < frames * std::size_t(hop); ++i) {
        const double x = samples[i];
        const double low = wide.mean(i, 24);
        const double smooth = narrow.mean(i, 3);
        std::array<double, 4>& frame = squares[i / std::size_t(hop)];
        frame[0] += x * x;
        frame[1] += low * low;
        frame[2] += (smooth - low) * (smooth - low);
        frame[3] += (x - smooth) * (x - smooth);
    }
    double total = 0;
    for (const std::array<double, 4>& frame : squares)
        total += std::sqrt(frame[0] / double(hop));
    total /= double(frames);
    Envelope out(frames, 0.0f);
    if (bands)
        bands->fill(Envelope(frames, 0.0f));
    if (total <= 1e-12)
        return out;
    std::vector<double> rises(frames, 0.0);
    constexpr double weights[] = {0.4, 1.0, 1.0};
    std::array<std::vector<double>, 3> levels;
    std::array<std::optional<Tremolo>, 3> tremolos;
    std::array<bool, 3> slow{};
    for (std::size_t band = 0; band < 3; ++band) {
        levels[band].resize(frames);
        for (std::size_t i = 0; i < frames; ++i)
            levels[band][i] = std::sqrt(squares[i][band + 1] / double(hop));
        tremolos[band] = tremoloOf(levels[band], hop, slow[band]);
    }
    // A swing as slow as a beat's 8ths is a pulse of its own where it is all there is (an organ
    // alone): it is divided out only where a band without a swing holds what sounds over it.
    const bool heardOver = std::any_of(tremolos.begin(), tremolos.end(), [](const auto& t) { return !t; });
    for (std::size_t band = 0; band < 3; ++band) {
        std::vector<double>& c = levels[band];
        if (tremolos[band] && (!slow[band] || heardOver))
            divideOut(c, *tremolos[band]);
        for (std::size_t i = 0; i < frames; ++i)
            c[i] = std::pow(weights[band] * c[i] / total, 0.7);
        // Each rise from the lower of the two frames before: a hit a frame after a softer one (a
        // ghost note, a swung hat) keeps its whole rise.
        for (std::size_t i = 1; i < frames; ++i) {
            const double rise = std::max(c[i] - std::min(c[i - 1], c[i > 1 ? i - 2 : 0]), 0.0);
            rises[i] += rise;
            if (bands)
                (*bands)[band][i] = float(rise);
        }
    }
    for (std::size_t i = 0; i < frames; ++i)
        out[i] = float(rises[i]);
    return out;
}

std::vector<int> pickOnsetPeaks(const Envelope& onsets)
{
    const int n = int(onsets.size());
    if (n < 5)
        return {};
    Envelope sorted = onsets;
    std::sort(sorted.begin(), sorted.end());
    const float median = sorted[std::size_t(n / 2)];
    const float average = mean(onsets);
    const float threshold = std::max(1.8f * median, 2.4f * average);
    const int minGap = n > 239 ? n / 120 : 2;
    std::vector<int> peaks;
    for (int i = 1; i <= n - 2; ++i) {
        const float x = onsets[std::size_t(i)];
        if (!(x >= threshold && x >= onsets[std::size_t(i - 1)] && x >= onsets[std::size_t(i + 1)]))
            continue;
        if (!peaks.empty() && i - peaks.back() < minGap) {
            if (onsets[std::size_t(peaks.back())] < x)
                peaks.back() = i;
        } else {
            peaks.push_back(i);
        }
    }
    return peaks;
}

namespace {

// Calls f with the envelope on each beat of the grid at period frames from phase.
template<typename F>
void forEachGridPoint(const Envelope& onsets, double period, double phase, F&& f)
{
    const std::size_t n = onsets.size();
    for (long long k = 0; phase + double(k) * period <= double(n - 1); ++k) {
        const double x = phase + double(k) * period;
        const std::size_t i = std::size_t(x);
        const double fraction = x - double(i);
        f(double(onsets[i]) * (1 - fraction) + double(onsets[std::min(i + 1, n - 1)]) * fraction);
    }
}

} // namespace

std::vector<double> gridPoints(const Envelope& onsets, double bpm, double hopDuration, double phase)
{
    std::vector<double> points;
    if (bpm > 0 && onsets.size() >= 2)
        forEachGridPoint(onsets, 60.0 / (bpm * hopDuration), phase, [&](double v) { points.push_back(v); });
    return points;
}

GridFit bestGrid(const Envelope& onsets, double bpm, double hopDuration, double phaseStep)
{
    GridFit best;
    if (bpm <= 0 || onsets.size() < 2 || phaseStep <= 0)
        return best;
    const double period = 60.0 / (bpm * hopDuration);
    double bestMean = -1;
    for (int p = 0; double(p) * phaseStep < period; ++p) {
        double total = 0;
        long long count = 0;
        forEachGridPoint(onsets, period, double(p) * phaseStep, [&](double v) {
            total += v;
            ++count;
        });
        if (count > 0 && total / double(count) > bestMean) {
            bestMean = total / double(count);
            best = {std::max(bestMean, 0.0), double(p) * phaseStep};
        }
    }
    return best;
}

double gridEvenness(const std::vector<double>& points)
{
    double worst = 1;
    for (std::size_t m = 2; m <= 4; ++m) {
        if (points.size() < 2 * m)
            continue;
        std::vector<double> means(m, 0.0);
        for (std::size_t j = 0; j < m; ++j) {
            double total = 0;
            std::size_t count = 0;
            for (std::size_t i = j; i < points.size(); i += m, ++count)
                total += points[i];
            means[j] = total / double(count);
        }
        const double average = std::accumulate(means.begin(), means.end(), 0.0) / double(m);
        worst = std::min(worst, average > 0 ? *std::min_element(means.begin(), means.end()) / average : 0.0);
    }
    return worst;
}

namespace {

constexpr double kMinTempo = 40;
constexpr double kMaxTempo = 280;
// A level of the metre is the beat when its weakest points are at least this share of their mean:
// a snare beside a kick is, a hat between them is not.
constexpr double kMinEvenness = 0.5;
// ...and when the points it adds carry at least this share of the ones it divides: a snare beside a
// kick does, a bass line's 8ths between a kick and a snare do not.
constexpr double kMinStepShare = 0.5;
// Below this rise (in the envelope's units) the weaker half of a grid's points are no hits.
constexpr double kMinBeatOnset = 0.1;
// ...unless they rise at least this many times the envelope's mean (and are hits at all).
constexpr double kMinBeatLift = 1.5;
// Below this a place of a level within the one it divides is empty: a syncopation, not a pulse.
constexpr double kMinPlaceOnset = 0.04;
// Above the beat, the fastest regular pulse is looked for up to here: hats in 8ths at 180 run at 360.
constexpr double kMaxPulse = 420;
// ...and on an envelope of half the step up to here: 16th hats at 190 run at 760.
constexpr double kMaxFinePulse = 760;
// A pulse's weakest points carry energy: this share of its accents' or the envelope's mean rise.
constexpr double kMinPulseShare = 0.22;
// A pulse is one when its grid meets this much more at its best phase than over every phase.
constexpr double kMinPhaseContrast = 1.6;
// A quiet pulse is even when its weakest place within the level it divides holds at least this
// share of its middle one: flat hats are, a pattern of hits between the beats is not.
constexpr double kMinPlaceEvenness = 0.5;
// A pulse whose new points carry this share of the old ones' is a beat of its own, not a division.
constexpr double kMinBeatShare = 0.7;
// The fastest beat people count; a faster one is a division of the one they do.
constexpr double kMaxCountedTempo = 210;
// The fastest pulse people count as the beat itself where its new points are as strong as the
// old (drum & bass's); a faster one is counted in halves: off-beat accents over 8th hats are 8ths.
constexpr double kMaxEvenPulseTempo = 180;
// The strongest grid of the blurred envelope meets at least this many times its mean where the
// blur leaves its hits apart.
constexpr double kMinScanContrast = 1.2;
// Two seconds of a window whose loudest rise is under this share of the louder half's middle
// hold no part of its beat.
constexpr double kStretchShare = 0.5;
// A level at a tempo people count (kSlowestCountedBeat up) whose beats fall in twos across the
// bands at least this much (see twosAcrossBands) is a beat grouped in bars, and three across it
// are its triplets, not beats: a waltz's bars fall in twos no more than 0.24 (its bass changing
// note), a slow 12/8's beats of kick and snare no less than 0.33...
constexpr double kMinTwos = 0.28;
// (Any tempo read, less what refining a grid at the floor of the scan takes off it: a 9/8 or 12/8
// at 40-45 BPM is counted in its beats as much as one at 46.)
constexpr double kSlowestCountedBeat = kMinTempo - 1;
// ...where the thirds between its beats fall in twos at most this share of that (a 12/8's 0.73-0.88):
// a 12/8's triplets between its beats are alike after the kick and after the snare, while the
// points between those of a grid across a 4/4 bar's beats are the bar's other beats, falling in
// twos by their own kick and snare as much as the grid's do. (Its thirds taken whole carry the
// kick and snare too, and fall in twos as much as the beats where no hat sounds in their band.)
constexpr double kMaxThirdsTwos = 0.95;
// A level at a counted tempo whose beats fall in threes across the bands at least this much is a
// beat grouped in bars of three (a slow 9/8's 0.42-0.45); a fast waltz's bars, all of one kick,
// fall in threes hardly at all.
constexpr double kMinThrees = 0.3;
// A tempo is read over at least this many of its beats.
constexpr double kMinBeatsInWindow = 4;

// The envelope blurred over five frames: a beat grid a little off still meets its peaks, so a coarse
// scan of tempos cannot step over the right one.
Envelope blurred(const Envelope& onsets)
{
    constexpr double kernel[] = {1.0 / 9, 2.0 / 9, 3.0 / 9, 2.0 / 9, 1.0 / 9};
    const long long n = (long long)onsets.size();
    Envelope out(onsets.size(), 0.0f);
    for (long long i = 0; i < n; ++i) {
        double v = 0;
        for (int j = -2; j <= 2; ++j)
            if (i + j >= 0 && i + j < n)
                v += kernel[j + 2] * double(onsets[std::size_t(i + j)]);
        out[std::size_t(i)] = float(v);
    }
    return out;
}

// The tempo within ±0.4 % of bpm whose grid meets the envelope best.
double refinedTempo(const Envelope& onsets, double bpm, double hopDuration)
{
    double best = bpm;
    double bestMean = -1;
    for (int k = 0; k <= 40; ++k) {
        const double t = bpm * (1 + (-0.004 + double(k) * 0.0002));
        const double m = bestGrid(onsets, t, hopDuration, 0.5).mean;
        if (m > bestMean) {
            bestMean = m;
            best = t;
        }
    }
    return best;
}

double framesPerBeat(double bpm, double hopDuration) { return 60.0 / (bpm * hopDuration); }

// The mean of the envelope over the grid at bpm from phase; 0 without points.
double gridMean(const Envelope& onsets, double bpm, double hopDuration, double phase)
{
    double total = 0;
    long long count = 0;
    forEachGridPoint(onsets, framesPerBeat(bpm, hopDuration), phase, [&](double v) {
        total += v;
        ++count;
    });
    return count > 0 ? total / double(count) : 0.0;
}

// How a pulse's points hold hits: the median of its weaker class (every m-th point), the mean of
// its stronger one, and the median of its emptiest place within the level it divides.
struct PulseFill {
    double weakest = 0;
    double strongest = 0;
    double emptiest = 0;
};

struct Level {
    double bpm = 0;
    double mean = 0;
    double phase = 0;
    std::vector<double> points;
};

// How far a level's beats fall in groups of g across the bands: the difference between the
// loudest and the quietest of every g-th beat (from each start), summed over the bands, against
// the loudest summed. Each beat is the band's most within a frame of its place (a hit a few ms off
// is not missed). Near 0 where every beat holds the same (a waltz's bars, whatever note its bass
// plays), well above it for a kick on one beat and a snare or nothing on the next. With skip,
// every skip-th beat from the first is left out (the grid's thirds between a slower level's beats).
double groupsAcrossBands(const BandEnvelopes& bands, double bpm, double hopDuration, double phase, int g, int skip = 0)
{
    const double period = framesPerBeat(bpm, hopDuration);
    double difference = 0;
    double loudest = 0;
    for (const Envelope& band : bands) {
        const long long n = (long long)band.size();
        std::array<double, 3> totals{};
        std::array<int, 3> counts{};
        int k = 0;
        for (double x = phase; x <= double(n - 1); x += period, ++k) {
            if (skip > 0 && k % skip == 0)
                continue;
            const long long at = std::llround(x);
            double most = 0;
            for (long long j = std::max(0LL, at - 1); j <= std::min(n - 1, at + 1); ++j)
                most = std::max(most, double(band[std::size_t(j)]));
            totals[std::size_t(k % g)] += most;
            ++counts[std::size_t(k % g)];
        }
        double high = 0;
        double low = std::numeric_limits<double>::infinity();
        for (int c = 0; c < g; ++c) {
            if (counts[std::size_t(c)] < 2)
                return 0;
            const double m = totals[std::size_t(c)] / counts[std::size_t(c)];
            high = std::max(high, m);
            low = std::min(low, m);
        }
        difference += high - low;
        loudest += high;
    }
    return loudest > 0 ? difference / loudest : 0.0;
}

double twosAcrossBands(const BandEnvelopes& bands, double bpm, double hopDuration, double phase)
{
    return groupsAcrossBands(bands, bpm, hopDuration, phase, 2);
}

// A level of the metre near bpm: its refined tempo, its grid's mean and points at the best phase.
Level levelNear(const Envelope& onsets, double bpm, double hopDuration)
{
    Level level;
    level.bpm = refinedTempo(onsets, bpm, hopDuration);
    const GridFit fit = bestGrid(onsets, level.bpm, hopDuration, 0.5);
    level.mean = fit.mean;
    level.phase = fit.phase;
    level.points = gridPoints(onsets, level.bpm, hopDuration, fit.phase);
    return level;
}

// The mean of every m-th point from each start.
std::vector<double> classMeans(const std::vector<double>& points, std::size_t m)
{
    std::vector<double> means(m, 0.0);
    for (std::size_t j = 0; j < m; ++j) {
        double total = 0;
        std::size_t count = 0;
        for (std::size_t i = j; i < points.size(); i += m, ++count)
            total += points[i];
        means[j] = count > 0 ? total / double(count) : 0.0;
    }
    return means;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    const std::size_t half = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(half), values.end());
    const double upper = values[half];
    if (values.size() % 2 == 1)
        return upper;
    return (*std::max_element(values.begin(), values.begin() + std::ptrdiff_t(half)) + upper) / 2;
}

// The median of the emptiest of a grid's places within a cycle of n points (every n-th point from
// each start); none below two cycles.
double emptiestPlace(const std::vector<double>& points, std::size_t n)
{
    if (points.size() < 2 * n)
        return std::numeric_limits<double>::infinity();
    double emptiest = std::numeric_limits<double>::infinity();
    for (std::size_t j = 0; j < n; ++j) {
        std::vector<double> members;
        for (std::size_t i = j; i < points.size(); i += n)
            members.push_back(points[i]);
        emptiest = std::min(emptiest, median(std::move(members)));
    }
    return emptiest;
}

// The medians of a grid's places within a cycle of n points, emptiest first; none below two cycles.
std::vector<double> placeMedians(const std::vector<double>& points, std::size_t n)
{
    std::vector<double> medians;
    if (points.size() < 2 * n)
        return medians;
    for (std::size_t j = 0; j < n; ++j) {
        std::vector<double> members;
        for (std::size_t i = j; i < points.size(); i += n)
            members.push_back(points[i]);
        medians.push_back(median(std::move(members)));
    }
    std::sort(medians.begin(), medians.end());
    return medians;
}

// What the emptiest place within a cycle of n points but one holds, where one place may be empty,
// or two side by side: a hit's ring hides the one or two after it. None below two cycles.
double emptiestBesideARing(const std::vector<double>& points, std::size_t n)
{
    if (n < 3 || points.size() < 2 * n)
        return 0;
    std::vector<std::pair<double, std::size_t>> places;
    for (std::size_t j = 0; j < n; ++j) {
        std::vector<double> members;
        for (std::size_t i = j; i < points.size(); i += n)
            members.push_back(points[i]);
        places.emplace_back(median(std::move(members)), j);
    }
    std::sort(places.begin(), places.end());
    const std::size_t apart = (places[1].second + n - places[0].second) % n;
    return apart == 1 || apart == n - 1 ? places[2].first : places[1].first;
}

// The weakest of m classes of points (every m-th, from each start) against the strongest.
double classShare(const std::vector<double>& points, std::size_t m)
{
    if (points.size() < 2 * m)
        return 0;
    const std::vector<double> means = classMeans(points, m);
    const double strongest = *std::max_element(means.begin(), means.end());
    return strongest > 0 ? *std::min_element(means.begin(), means.end()) / strongest : 0.0;
}

// Whether the points a level at bpm adds to the one it divides by m fall a half (or the thirds) of
// the slower beat after its points, as a straight division's do, and not late as swung ones: where
// the slower grid shifted along meets most (the middle of a plateau, for hits between two frames).
bool dividesStraight(const Envelope& onsets, double bpm, double hopDuration, int m, std::optional<double> from = std::nullopt)
{
    const double slow = bpm / m;
    const double phase = from ? *from : bestGrid(onsets, slow, hopDuration, 0.5).phase;
    const double period = framesPerBeat(slow, hopDuration);
    // Each place is looked for within a fifth of the slower beat, and at most three fifths of the
    // places' own spacing: five to a bar, a fifth would reach the louder neighbour's plateau and
    // pull every place onto it.
    const double scale = std::min(1.0, 3.0 / m);
    const int steps = int(std::lround(20 * scale));
    for (int j = 1; j < m; ++j) {
        const double aim = double(j) / m;
        std::array<double, 21> offsets{};
        std::array<double, 21> means{};
        for (int i = 0; i <= steps; ++i) {
            offsets[std::size_t(i)] = aim - 0.2 * scale + 0.02 * double(i);
            means[std::size_t(i)] = gridMean(onsets, slow, hopDuration, phase + offsets[std::size_t(i)] * period);
        }
        const double most = *std::max_element(means.begin(), means.begin() + steps + 1);
        if (!(most > 0))
            continue;
        double weighted = 0;
        double total = 0;
        for (int i = 0; i <= steps; ++i) {
            if (means[std::size_t(i)] >= 0.8 * most) {
                weighted += offsets[std::size_t(i)] * means[std::size_t(i)];
                total += means[std::size_t(i)];
            }
        }
        if (std::fabs(weighted / total - aim) > scale * std::max(0.06, 0.6 / period))
            return false;
    }
    return true;
}

// The grid's mean at its best phase against its mean over every phase: near 1 for onsets that fall
// anywhere, well above it for a pulse.
double phaseContrast(const Envelope& onsets, double bpm, double hopDuration)
{
    const double period = framesPerBeat(bpm, hopDuration);
    double best = 0;
    double total = 0;
    int count = 0;
    for (int p = 0; double(p) * 0.5 < period; ++p, ++count) {
        const double m = gridMean(onsets, bpm, hopDuration, double(p) * 0.5);
        best = std::max(best, m);
        total += m;
    }
    return count > 0 && total > 0 ? best / (total / count) : 0.0;
}

// How evenly a pulse's places within a cycle of n points hold hits, the louder half aside (where
// the kicks and snares of the levels it divides fall): the median of its weakest place against
// that of its middle one (the lower of two).
double placeEvenness(const std::vector<double>& points, std::size_t n)
{
    if (n < 3 || points.size() < 2 * n)
        return 1;
    const std::vector<double> medians = placeMedians(points, n);
    const double middle = medians[(n - 1) / 2];
    return middle > 0 ? medians.front() / middle : 0.0;
}

// The weaker half of a grid's points, their mean.
double weakerHalfMean(std::vector<double> points)
{
    if (points.empty())
        return 0;
    std::sort(points.begin(), points.end());
    const std::size_t half = std::max<std::size_t>(points.size() / 2, 1);
    return std::accumulate(points.begin(), points.begin() + std::ptrdiff_t(half), 0.0) / double(half);
}

// The weaker half of a syncopated level's points, each taken with the half after it (the mean of
// each pair of points of the grid at twice its tempo): its loudest hits fall on its halves.
double pairedFloor(const Envelope& onsets, double bpm, double hopDuration)
{
    std::vector<double> points = gridPoints(onsets, 2 * bpm, hopDuration, bestGrid(onsets, 2 * bpm, hopDuration, 0.5).phase);
    for (std::size_t i = 0; i + 1 < points.size(); i += 2)
        points[i / 2] = (points[i] + points[i + 1]) / 2;
    points.resize(points.size() / 2);
    return weakerHalfMean(std::move(points));
}

// How clearly a level's weaker half of points stands above what its grid meets away from them
// (every phase a frame and a half or more from theirs): 1 at three times as much, 0 at as much.
// The envelope's half mean stands in for an empty between, or emptyBetween where given. A
// syncopated level's halves are judged with their floor taken in pairs.
double levelClarity(const Envelope& onsets, double bpm, double hopDuration, double average, bool inPairs = false,
                    std::optional<double> emptyBetween = std::nullopt)
{
    const GridFit fit = bestGrid(onsets, bpm, hopDuration, 0.5);
    const double floor = inPairs ? pairedFloor(onsets, bpm / 2, hopDuration)
                                 : weakerHalfMean(gridPoints(onsets, bpm, hopDuration, fit.phase));
    const double period = framesPerBeat(bpm, hopDuration);
    double total = 0;
    long long count = 0;
    for (double offset = 1.5; offset <= period - 1.5 + 1e-9; offset += 0.5)
        forEachGridPoint(onsets, period, fit.phase + offset, [&](double v) {
            total += v;
            ++count;
        });
    const double between = count > 0 ? total / double(count) : 0.0;
    return std::clamp((floor / std::max(between, emptyBetween.value_or(0.5 * average)) - 1) / 2, 0.0, 1.0);
}

// Whether each of a level's points taken with its half after it, or else with its three quarters,
// holds a hit of about one strength, as its own points would have to for the level to be the beat
// (at its loudest phase or half a point off it), and meets at least least on the mean: a
// syncopated level, its kicks and snares pushed off its points onto their halves and quarters.
bool spansEvenly(const Envelope& onsets, const Level& level, double hopDuration, int k, double least)
{
    const double period = framesPerBeat(level.bpm, hopDuration);
    for (int parts : {2, 4}) {
        for (double phase : {level.phase, level.phase >= period / 2 ? level.phase - period / 2 : level.phase + period / 2}) {
            std::vector<double> spans = gridPoints(onsets, level.bpm, hopDuration, phase);
            for (int j = 1; j < parts; ++j) {
                const std::vector<double> part = gridPoints(onsets, level.bpm, hopDuration, phase + period * j / parts);
                spans.resize(std::min(spans.size(), part.size()));
                for (std::size_t i = 0; i < spans.size(); ++i)
                    spans[i] += part[i];
            }
            if (spans.empty())
                continue;
            const double spansMean = std::accumulate(spans.begin(), spans.end(), 0.0) / double(spans.size());
            if (gridEvenness(spans) >= kMinEvenness && classShare(spans, 2) >= kMinStepShare
                && emptiestPlace(spans, std::size_t(2 * k)) >= kMinPlaceOnset && spansMean / 2 >= least)
                return true;
        }
    }
    return false;
}

// The stretch of a window its hits fall in, in frames: from the first to the last two seconds
// whose loudest rise is at least half the middle of the louder half of them. A beat that comes in
// or stops partway (after a pad's intro, before its outro) is judged where it plays, its grid's
// points not diluted by the frames without it; a pad's own rises stay well below its hits'.
std::pair<std::size_t, std::size_t> stretchOfHits(const Envelope& onsets, double hopDuration)
{
    const std::size_t n = onsets.size();
    const std::size_t block = std::max<std::size_t>(std::size_t(2.0 / hopDuration), 1);
    std::vector<double> loudest;
    for (std::size_t at = 0; at < n; at += block)
        loudest.push_back(double(*std::max_element(onsets.begin() + std::ptrdiff_t(at), onsets.begin() + std::ptrdiff_t(std::min(at + block, n)))));
    std::vector<double> sorted = loudest;
    std::sort(sorted.begin(), sorted.end());
    const double typical = sorted[sorted.size() - 1 - (sorted.size() - 1) / 4];
    std::size_t first = 0;
    std::size_t last = loudest.size();
    while (first < last && loudest[first] < kStretchShare * typical)
        ++first;
    while (last > first && loudest[last - 1] < kStretchShare * typical)
        --last;
    // One quiet stretch is a gap in the music (a held note's end), not a part without the beat.
    if (first < 2)
        first = 0;
    if (loudest.size() - last < 2)
        last = loudest.size();
    return {first * block, std::min(last * block, n)};
}

TempoCandidate detectInStretch(const Envelope& onsets, double hopDuration, const Envelope* fine, const BandEnvelopes* bands);

} // namespace

TempoCandidate detectBPMInWindow(const Envelope& onsets, double hopDuration, const Envelope* fine, const BandEnvelopes* bands)
{
    if (onsets.size() < 5)
        return {120, 0};
    if (bands && std::any_of(bands->begin(), bands->end(), [&](const Envelope& band) { return band.size() != onsets.size(); }))
        bands = nullptr;
    const auto [from, to] = stretchOfHits(onsets, hopDuration);
    if (from == 0 && to == onsets.size())
        return detectInStretch(onsets, hopDuration, fine, bands);
    const Envelope part(onsets.begin() + std::ptrdiff_t(from), onsets.begin() + std::ptrdiff_t(to));
    BandEnvelopes bandParts;
    if (bands)
        for (std::size_t b = 0; b < bands->size(); ++b)
            bandParts[b].assign((*bands)[b].begin() + std::ptrdiff_t(from), (*bands)[b].begin() + std::ptrdiff_t(to));
    const BandEnvelopes* partBands = bands ? &bandParts : nullptr;
    if (!fine)
        return detectInStretch(part, hopDuration, nullptr, partBands);
    const std::size_t fineTo = std::min(2 * to, fine->size());
    const Envelope finePart(fine->begin() + std::ptrdiff_t(std::min(2 * from, fineTo)), fine->begin() + std::ptrdiff_t(fineTo));
    return detectInStretch(part, hopDuration, &finePart, partBands);
}

namespace {

TempoCandidate detectInStretch(const Envelope& onsets, double hopDuration, const Envelope* fine, const BandEnvelopes* bands)
{
    if (onsets.size() < 5)
        return {120, 0};
    const double average = mean(onsets);
    if (average <= 1e-8)
        return {0, 0};
    // The strongest grid over 40…280 BPM on a 0.2 % scale: a bar, a half bar or the beat, as the
    // loudest hits fall; with a tolerance, the fastest grid meeting within it of the strongest.
    const auto strongestGrid = [](const Envelope& envelope, double hop, double tolerance) {
        std::vector<std::pair<double, double>> grids;
        for (int k = 0; double(k) * 0.002 < std::log(kMaxTempo / kMinTempo); ++k) {
            const double t = kMinTempo * std::exp(double(k) * 0.002);
            grids.emplace_back(t, bestGrid(envelope, t, hop, 1.0).mean);
        }
        std::pair<double, double> strongest{kMinTempo, -1.0};
        for (const auto& grid : grids)
            if (grid.second > strongest.second)
                strongest = grid;
        for (const auto& grid : grids)
            if (grid.first > strongest.first && grid.second >= (1 - tolerance) * strongest.second)
                strongest.first = grid.first;
        return strongest;
    };
    const Envelope coarse = blurred(onsets);
    auto [base, baseMean] = strongestGrid(coarse, hopDuration, 0);
    // Hits as close as the blur is wide (8ths at 190 and more on the coarse step) blur into one
    // even stretch no grid stands out of: the grid is then looked for on the finer step, where an
    // even run of hits meets as much at the beat as at its bar, and the beat is walked from.
    if (fine && baseMean < kMinScanContrast * mean(coarse)) {
        const Envelope fineCoarse = blurred(*fine);
        const auto [fineBase, fineMean] = strongestGrid(fineCoarse, hopDuration / 2, 0.03);
        if (fineMean / std::max(double(mean(fineCoarse)), 1e-12) > baseMean / std::max(double(mean(coarse)), 1e-12))
            base = fineBase;
    }
    base = refinedTempo(onsets, base, hopDuration);
    // The blur can spread swung 8ths into a grid of their own: a half or a third of it that meets
    // more, prior weighed, is where the metre is walked from.
    double strength = bestGrid(onsets, base, hopDuration, 0.5).mean * tempoPrior(base);
    double slowest = base;
    for (int d : {2, 3}) {
        if (base / d < kMinTempo)
            continue;
        const double t = refinedTempo(onsets, base / d, hopDuration);
        const double m = bestGrid(onsets, t, hopDuration, 0.5).mean * tempoPrior(t);
        if (m > strength) {
            strength = m;
            slowest = t;
        }
    }
    base = slowest;
    // Syncopated kicks can make a grid across the bar the strongest (3/8 or 3/4 of the beat): the
    // half bar is the one whose grid with its halves, quarters and eighths meets more (a kick on 1a
    // falls on the half bar's eighths only).
    const auto withDivisions = [&](double t) {
        return bestGrid(onsets, t, hopDuration, 0.5).mean + bestGrid(onsets, 2 * t, hopDuration, 0.5).mean
            + bestGrid(onsets, 4 * t, hopDuration, 0.5).mean + bestGrid(onsets, 8 * t, hopDuration, 0.5).mean;
    };
    double divided = withDivisions(base);
    const double across = base;
    for (double r : {4.0 / 3, 2.0 / 3, 5.0 / 2}) {
        if (across * r < kMinTempo || across * r > (r > 2 ? kMaxCountedTempo : kMaxTempo / 2))
            continue;
        const double t = refinedTempo(onsets, across * r, hopDuration);
        const double m = withDivisions(t);
        // Four of a slow 12/8's triplet 8ths, as loud as its beats, make a grid across them whose
        // points fall in threes (one on a beat, two between) and whose halves and quarters fall
        // on the triplets: the beat a third faster, its points alike and its grid meeting at
        // least three quarters as much, is the one. (A slow 9/8's beats fall in threes too, but a
        // grid a third faster than them meets well under half as much; a swung one drop's grid
        // across meets its kick on one class of three alone.)
        const double acrossThrees = classShare(levelNear(onsets, across, hopDuration).points, 3);
        const bool acrossTriplets = r == 4.0 / 3 && acrossThrees < kMinPulseShare && acrossThrees >= 0.05
            && classShare(levelNear(onsets, t, hopDuration).points, 3) >= kMinStepShare
            && bestGrid(onsets, t, hopDuration, 0.5).mean >= 0.75 * bestGrid(onsets, across, hopDuration, 0.5).mean;
        if (m > divided || acrossTriplets) {
            divided = m;
            base = t;
        }
    }
    // Down the metre to the fastest level whose every point is a hit of about one strength, added
    // straight: the kick's half notes divide into kick and snare, a waltz's bars into bass and two
    // chords; the beat's own divisions hold hats, ghost notes, swung 8ths and the silence between.
    // A level's places are looked for over two of the level it divides: a half bar's second half
    // can lack a hit its first holds.
    double bpm = base;
    // The first level of 2 that misses at its own points but spans evenly with its divisions (its
    // k and tempo): where its halves then hold as a level, the beat is this level if its own points
    // are uneven (a kick pushed off them) while the points its halves add are not even (a snare on
    // every one of them is a backbeat, and its halves the beat), or if its halves are
    // faster than people count evenly; inPairs once it is. A later one is a division of it in the
    // walk; the last one is what the pulse found above is judged against.
    std::optional<std::pair<int, double>> syncopated;
    std::optional<std::pair<int, double>> lastSyncopated;
    bool syncopatedUneven = false;
    bool syncopatedBackbeat = false;
    bool inPairs = false;
    // The last level taken: a later one is taken only where it divides it (three across a level's
    // halves, a tresillo's, is no level of the metre).
    int taken = 1;
    // Whether a level's beats fall in twos and the thirds between them not as much: a grouping above it.
    const auto inTwos = [&](double level) {
        if (!bands || level < kSlowestCountedBeat)
            return false;
        const double phase = bestGrid(onsets, level, hopDuration, 0.5).phase;
        const double twos = twosAcrossBands(*bands, level, hopDuration, phase);
        return twos >= kMinTwos && groupsAcrossBands(*bands, 3 * level, hopDuration, phase, 2, 3) <= kMaxThirdsTwos * twos;
    };
    const auto inThrees = [&](double level) {
        return bands && level >= kSlowestCountedBeat
            && groupsAcrossBands(*bands, level, hopDuration, bestGrid(onsets, level, hopDuration, 0.5).phase, 3) >= kMinThrees;
    };
    const bool baseInTwos = inTwos(base);
    const bool baseInThrees = inThrees(base);
    for (int k : {2, 3, 4, 5, 6, 8, 9, 12, 16}) {
        if (base * k > kMaxTempo)
            break;
        // A beat grouped in bars (a slow 12/8's kick and snare) is not a bar of three: its thirds
        // are no level to walk to, however even.
        if (baseInTwos && k % 3 == 0)
            continue;
        // A fifth of the beat can be the strongest grid where the scan's floor leaves no slower bar
        // (a kick on every beat at 200): five is looked at only where nothing below it held, and
        // ends the walk.
        if (k == 5 && bpm != base)
            continue;
        const Level level = levelNear(onsets, base * k, hopDuration);
        const int m = k == 5 ? 5 : k % 3 == 0 ? 3 : 2;
        // Nor are the thirds of a beat grouped in bars of three (a slow 9/8's kick and two snares),
        // where they are weaker than its beats: they are its triplets, which the tempo prior would
        // let pass for the beat below 45 BPM.
        if (baseInThrees && k % 3 == 0 && classShare(level.points, 3) < kMinBeatShare)
            continue;
        if (k % taken == 0 && gridEvenness(level.points) >= kMinEvenness && classShare(level.points, std::size_t(m)) >= kMinStepShare
            && emptiestPlace(level.points, std::size_t(2 * k)) >= kMinPlaceOnset
            && level.mean * tempoPrior(level.bpm) >= 0.5 * strength && dividesStraight(onsets, level.bpm, hopDuration, m)) {
            if (syncopated && syncopated->first * 2 == k
                && ((syncopatedUneven && !syncopatedBackbeat) || level.bpm > kMaxEvenPulseTempo)) {
                bpm = syncopated->second;
                inPairs = true;
                break;
            }
            bpm = level.bpm;
            taken = k;
            if (k == 5)
                break;
        } else if (m == 2 && spansEvenly(onsets, level, hopDuration, k, 0.5 * strength / tempoPrior(level.bpm))) {
            if (!syncopated) {
                syncopated = {k, level.bpm};
                syncopatedUneven = gridEvenness(level.points) < kMinEvenness;
                syncopatedBackbeat = gridEvenness(gridPoints(onsets, level.bpm, hopDuration,
                                                             level.phase + framesPerBeat(level.bpm, hopDuration) / 2))
                    >= kMinEvenness;
            }
            lastSyncopated = std::make_pair(k, level.bpm);
        }
    }
    double floor = weakerHalfMean(gridPoints(onsets, bpm, hopDuration, bestGrid(onsets, bpm, hopDuration, 0.5).phase));
    // A walk that found nothing below a level whose weaker half of points is empty: the
    // syncopated level it passed is the beat.
    if (floor < kMinBeatOnset && !inPairs && syncopated && syncopated->first == 2 && bpm == base) {
        bpm = syncopated->second;
        inPairs = true;
    }
    if (inPairs)
        floor = pairedFloor(onsets, bpm, hopDuration);
    // A steady sound under the beat (a held pad) lowers every rise against the window's loudness,
    // not against the envelope's own mean: beats well above that are hits however loud the pad.
    if (floor < kMinPlaceOnset || (floor < kMinBeatOnset && floor < kMinBeatLift * average))
        return {0, 0};
    // 1 once the weaker half of beats rises three times the envelope's mean; 0 at the mean.
    double clarity = std::clamp((floor / average - 1) / 2, 0.0, 1.0);
    const double fineHopDuration = hopDuration / 2;
    const double fineAverage = fine ? mean(*fine) : 0.0;
    // The fastest regular pulse above it whose every point is a hit carrying energy, added straight
    // (hats in 8ths, a shaker, a bass line): the beat people count is the level it divides, or the
    // pulse itself where its new points are as strong as the old, and never faster than they count.
    double fastest = bpm;
    int ratio = 1;
    std::vector<double> pulsePoints;
    double openPulse = 0;
    // Whether the level's half, its third is a pulse of its own; whether a third crossed a half.
    bool duple = false;
    bool triple = false;
    bool crossed = false;
    const bool halvesSpan = bpm == base && syncopated && syncopated->first == 2 && !syncopatedUneven;
    bool tooFast = false;
    for (int k : {2, 3, 4, 6, 8, 5}) {
        // A bar of five beats whose first and fourth alone are hit (3+2) is slower than the scan
        // reaches: its strongest grid is its half bar, two and a half beats, which no level of
        // two or three divides. Where nothing slower held and nothing of two to eight is a pulse,
        // a pulse at five to it (its 8ths) is looked for: the beat is the level that pulse halves.
        const bool halfBarOfFive = k == 5;
        if (halfBarOfFive && (ratio != 1 || bpm != base))
            continue;
        // A pulse too fast for the envelope's step (16th hats at 140) is looked for on the finer one;
        // so is a pulse of six to the level that the step blurs: 8ths under a waltz's beats, hats in
        // triplets under a half-time beat at 140.
        for (int pass = 0; pass < 2; ++pass) {
            const bool onFine = bpm * k > kMaxPulse || pass == 1;
            if (onFine && (!fine || bpm * k > kMaxFinePulse)) {
                tooFast = pass == 0;
                break;
            }
            const Envelope& env = onFine ? *fine : onsets;
            const double hop = onFine ? fineHopDuration : hopDuration;
            const double envAverage = onFine ? fineAverage : average;
            const Level level = levelNear(env, bpm * k, hop);
            const std::size_t m = k % 3 == 0 ? 3 : 2;
            if (level.points.size() < 2 * m)
                break;
            const auto fill = [&](const std::vector<double>& points) {
                const std::vector<double> means = classMeans(points, m);
                if (halfBarOfFive) {
                    // Over a bar of five, the kick and snare on two of its beats are no measure of
                    // the pulse its 8ths carry (the fuller class is taken by its median), and a
                    // hit's ring can hide the 8th after it (the snare's, at a fast tempo, the beat
                    // after that too): one place of the bar's ten may be empty, or two side by side.
                    const std::vector<double> classes = placeMedians(points, m);
                    if (classes.empty() || points.size() < 4 * std::size_t(k))
                        return PulseFill{};
                    return PulseFill{classes.front(), classes.back(), emptiestBesideARing(points, 2 * std::size_t(k))};
                }
                return PulseFill{emptiestPlace(points, m), *std::max_element(means.begin(), means.end()),
                                 emptiestPlace(points, std::size_t(k))};
            };
            const auto carries = [&](const PulseFill& f) {
                return (f.weakest >= kMinPulseShare * f.strongest || f.weakest >= envAverage) && f.weakest >= kMinBeatOnset
                    && f.emptiest >= kMinPlaceOnset;
            };
            const PulseFill loudest = fill(level.points);
            bool found = carries(loudest) && dividesStraight(env, level.bpm, hop, int(m));
            std::vector<double> points = level.points;
            if (!found) {
                // Syncopated hits can outweigh the pulse at the loudest phase: the pulse is looked for
                // where every one of its places holds a hit.
                const double period = framesPerBeat(level.bpm, hop);
                double bestPhase = level.phase;
                PulseFill best = loudest;
                for (int p = 0; double(p) * 0.5 < period; ++p) {
                    const std::vector<double> candidate = gridPoints(env, level.bpm, hop, double(p) * 0.5);
                    if (candidate.size() < 2 * m)
                        continue;
                    const PulseFill f = fill(candidate);
                    if (std::min(f.weakest, f.emptiest) > std::min(best.weakest, best.emptiest)) {
                        best = f;
                        bestPhase = double(p) * 0.5;
                    }
                }
                found = carries(best) && best.strongest >= 0.5 * loudest.strongest
                    && dividesStraight(env, level.bpm, hop, int(m), bestPhase);
                if (found)
                    points = gridPoints(env, level.bpm, hop, bestPhase);
            }
            const bool regular = phaseContrast(env, level.bpm, hop) >= kMinPhaseContrast;
            // An even pulse whose every point is a hit but too quiet to carry the count (hats under a
            // kick and snare a beat apart) sounds the same as 16ths under that beat or 8ths under its
            // half time: it leaves the beat's octave open.
            if (!found && regular && k % 2 == 0 && k >= 4 && loudest.weakest >= kMinBeatOnset && loudest.emptiest >= kMinPlaceOnset
                && level.bpm / 2 <= kMaxEvenPulseTempo && placeEvenness(points, std::size_t(k)) >= kMinPlaceEvenness
                && dividesStraight(env, level.bpm, hop, int(m)))
                openPulse = level.bpm;
            // Three across a level whose halves are a pulse, or even hits that span evenly with their
            // own halves (a tresillo's 3+3+2 over a backbeat), is a cross-rhythm, not a division: its
            // halves are the beat.
            if (found && regular && k == 3 && (duple || halvesSpan)) {
                crossed = true;
            } else if (found && regular) {
                fastest = level.bpm;
                ratio = k;
                pulsePoints = std::move(points);
                duple = duple || k == 2;
                triple = triple || k == 3;
            }
            if (onFine || k != 6 || (found && regular))
                break;
        }
        if (tooFast || (halfBarOfFive && ratio == 5))
            break;
    }
    double beat = bpm;
    bool itself = false;
    bool open = false;
    if (ratio > 1) {
        // A pulse at six times the level divides its thirds in two where those hold and its halves
        // do not (8th hats over a waltz's beats), not halves that never sound in three.
        const int m = ratio == 6 && triple ? 2 : ratio % 3 == 0 ? 3 : 2;
        // Where the level the pulse divides lies where a beat is seldom counted (a one drop's half
        // bar at 40 BPM, a fast waltz's bar at 50), less is asked of the pulse's new points to be
        // the beat themselves: the square of how much less often that level is counted.
        const double prior = std::min(1.0, tempoPrior(fastest / m) / tempoPrior(fastest));
        const double share = kMinBeatShare * prior * prior;
        // A bar that only divides in three (nothing slower held its points, no two of them make a
        // level) is counted in its beats wherever they are a pulse people count, however soft its
        // two and three: a fast waltz's oom-pah-pah.
        // A level whose beats fall in twos is a beat in triplets (a slow 12/8, a 6/8 ballad), counted
        // at the level itself however loud its triplets, unless they are as strong as its beats.
        // So is a level whose beats fall in threes (a slow 9/8's kick and two snares): a bar of
        // three beats under triplets, not a bar whose beats are the triplets. A pulse at six times
        // such a level over its triplets (a held organ's rises between a 9/8's 8ths) divides those,
        // and the level is still the beat.
        // A pulse of six where neither the level's halves nor its thirds are one divides its thirds
        // where they hold more than its halves (a 6/8's 8ths under a held organ's rises), its halves
        // where they hold more (a half-time beat under hats in triplets, the one on each beat louder).
        bool sixOverThirds = false;
        if (ratio == 6 && !triple && !duple && pulsePoints.size() >= 12) {
            const std::vector<double> places = classMeans(pulsePoints, 6);
            const std::size_t beatPlace = std::size_t(std::max_element(places.begin(), places.end()) - places.begin());
            sixOverThirds = std::min(places[(beatPlace + 2) % 6], places[(beatPlace + 4) % 6]) > places[(beatPlace + 3) % 6];
        }
        const bool triplets = (ratio == 3 || (ratio == 6 && (triple || sixOverThirds))) && classShare(pulsePoints, std::size_t(ratio)) < kMinBeatShare
            && (inTwos(bpm) || inThrees(bpm));
        const bool barOfThree = ratio == 3 && bpm == base && fastest <= kMaxCountedTempo;
        // Five to a level whose own points are alike (a kick on every one) is five to its bar: that
        // pulse is the beat. Five to one whose points fall in twos (the kick and the 8th after
        // the snare) is five to its half bar: that pulse is the 8ths.
        const bool barOfFive = ratio == 5
            && classShare(gridPoints(onsets, bpm, hopDuration, bestGrid(onsets, bpm, hopDuration, 0.5).phase), 2) >= kMinStepShare;
        itself = !triplets && (barOfThree || barOfFive || (ratio == 2 && crossed) || classShare(pulsePoints, std::size_t(m)) >= share);
        beat = std::max(itself ? fastest : fastest / (triplets ? ratio : m), bpm);
        // A bar that only divides in three, its beats too weak to be counted themselves, could as
        // well be a fast waltz's as a slow beat's in triplets: which of them is counted is open.
        open = ratio == 3 && !itself && !triplets;
    }
    // A pulse that is the beat itself is counted in halves above its own limit too, down to the
    // level the walk found and no further; halved by that limit alone, its octave is left open,
    // not where three across the level showed its halves to be the beat. The beats of a bar of
    // three or five are not: their halves are no level of its metre.
    while (beat > kMaxCountedTempo || (itself && ratio != 3 && ratio != 5 && beat > kMaxEvenPulseTempo && beat / 2 >= bpm)) {
        open = open || (beat <= kMaxCountedTempo && !crossed);
        beat /= 2;
    }
    // A syncopated level is the beat where the pulse counted as the beat itself is its halves or
    // it, and where the walk found nothing below it and no pulse above; its clarity is then judged
    // in pairs. The pulse is judged against the last such level the walk passed: one that is
    // itself the halves of an earlier one (a backbeat's beat under a half bar its kick on 3&
    // leaves uneven) is the beat. A pulse that only divides into it (a one drop's swung 8ths
    // over a grid across its bar) does not make it the beat.
    if (!inPairs)
        syncopated = lastSyncopated;
    if (syncopated) {
        const bool passed = bpm == syncopated->second || (bpm == base && syncopated->first == 2);
        const bool halves = itself && relativeDifference(beat, 2 * syncopated->second) < 0.02;
        const bool agrees = itself && relativeDifference(fastest, syncopated->second) < 0.02;
        if (passed && (halves || agrees || (ratio == 1 && bpm == base))) {
            beat = syncopated->second;
            bpm = beat;
            inPairs = true;
        }
    }
    // A pulse left above its limit because its halves fell a fraction of a per cent below the
    // walk's level (the two are refined apart) is that level, halved as above.
    if (itself && ratio != 3 && beat > kMaxEvenPulseTempo && beat / 2 < bpm && relativeDifference(beat / 2, bpm) < 0.02) {
        open = open || !crossed;
        beat = bpm;
    }
    // A steady beat shows at one level or another: the kick and snare's, the count's or the pulse's.
    for (double t : {bpm, beat, fastest})
        clarity = std::max(clarity, levelClarity(onsets, t, hopDuration, average));
    if (inPairs)
        clarity = std::max(clarity, levelClarity(onsets, 2 * bpm, hopDuration, average, true));
    // Over a bar of five found through its 8ths, the kick and snare on two of its ten places carry
    // most of the envelope's mean, so half of it is no measure of what lies between the 8ths: the
    // pulse, each of its points shown to be a hit, is judged against what its grid meets between
    // them, empty below the least rise a place holds.
    if (ratio == 5)
        clarity = std::max(clarity, levelClarity(onsets, fastest, hopDuration, average, false, kMinPlaceOnset));
    // So is a level the walk stepped down to, each of its points shown to be a hit: the kick and
    // snare on some of its beats lift the mean far above the hats alone on the others (a 7/4's
    // four of seven).
    if (bpm != base && !inPairs)
        clarity = std::max(clarity, levelClarity(onsets, bpm, hopDuration, average, false, kMinPlaceOnset));
    // A window shorter than four of its beats cannot show one (a clip of a second or two reads the
    // slowest tempo the scan allows).
    if (double(onsets.size()) * hopDuration < kMinBeatsInWindow * 60 / beat)
        return {0, 0};
    open = open || (openPulse > fastest && relativeDifference(openPulse, 4 * beat) < 0.02);
    // (A quiet even pulse at four times the beat would make it twice the beat as 8ths.)
    return {beat, clarity * tempoPrior(beat), open};
}

} // namespace

double beatSalience(const Envelope& onsets, double tempoScore)
{
    const std::size_t n = onsets.size();
    if (n < 5)
        return 0;
    const double ts = tempoScore;
    const double average = mean(onsets);
    const double peakTerm = average > 1e-8
        ? std::min(double(*std::max_element(onsets.begin(), onsets.end())) / (4 * average), 1.0)
        : 0.0;
    const double peaks = double(pickOnsetPeaks(onsets).size());
    const double densityTerm = std::min(peaks / std::max(double(n) / 40.0, 1.0), 1.0);
    return std::min(0.55 * ts + 0.25 * peakTerm + 0.2 * densityTerm, 1.0);
}

namespace {

struct Cluster {
    double bpm = 0;
    double weight = 0;
    double cohesion = 0;
    bool present = false;
};

double weightOf(const WindowSample& w) { return w.salience * w.combScore; }

Cluster clusterWeightedBPM(const std::vector<WindowSample>& windows)
{
    if (windows.empty())
        return {};
    std::vector<std::vector<const WindowSample*>> clusters;
    for (const WindowSample& window : windows) {
        auto home = std::find_if(clusters.begin(), clusters.end(), [&](const auto& cluster) {
            return relativeDifference(window.bpm, cluster.front()->bpm) < 0.04;
        });
        if (home == clusters.end())
            clusters.push_back({&window});
        else
            home->push_back(&window);
    }
    std::size_t heaviest = 0;
    double heaviestWeight = -1;
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        double total = 0;
        for (const WindowSample* member : clusters[i])
            total += weightOf(*member);
        if (total > heaviestWeight) {
            heaviestWeight = total;
            heaviest = i;
        }
    }
    const auto& members = clusters[heaviest];
    double total = 0;
    double weighted = 0;
    for (const WindowSample* member : members) {
        total += weightOf(*member);
        weighted += weightOf(*member) * member->bpm;
    }
    if (total > 0) {
        const double bpm = weighted / total;
        const auto close = std::count_if(members.begin(), members.end(),
                                         [&](const WindowSample* m) { return relativeDifference(m->bpm, bpm) < 0.05; });
        return {bpm, total, double(close) / double(std::max<std::size_t>(members.size(), 1)), true};
    }
    return {windows.front().bpm, windows.front().salience, 0.5, true};
}

double bpmAgreement(const std::vector<WindowSample>& windows, std::optional<double> around)
{
    if (!around || windows.empty())
        return 0;
    const auto close = std::count_if(windows.begin(), windows.end(),
                                     [&](const WindowSample& w) { return relativeDifference(w.bpm, *around) < 0.05; });
    return double(close) / double(windows.size());
}

} // namespace

namespace {
// The most confidence a consensus whose windows all leave its octave open keeps: below what is
// shown as sure, above what is stored.
constexpr double kOpenOctaveConfidence = 0.55;
} // namespace

TempoEstimate estimateTempo(const std::vector<WindowSample>& windows)
{
    std::vector<WindowSample> kept;
    for (const WindowSample& window : windows)
        if (window.salience >= 0.06 && window.combScore > 0)
            kept.push_back(window);
    if (kept.empty()) {
        TempoEstimate none;
        const auto best = std::max_element(windows.begin(), windows.end(), [](const WindowSample& a, const WindowSample& b) {
            return a.salience < b.salience; // the first of equal ones stays
        });
        if (best != windows.end())
            none.bestWindow = *best;
        return none;
    }
    std::stable_sort(kept.begin(), kept.end(), [](const WindowSample& a, const WindowSample& b) { return weightOf(a) > weightOf(b); });
    const WindowSample top = kept.front();
    if (kept.size() > 5)
        kept.resize(5);
    const Cluster cluster = clusterWeightedBPM(kept);
    const std::optional<double> clusterBPM = cluster.present ? std::optional<double>(cluster.bpm) : std::nullopt;
    const double agreement = bpmAgreement(kept, clusterBPM);
    TempoEstimate estimate;
    estimate.confidence = std::min(top.salience * top.combScore * agreement * (0.65 + 0.35 * cluster.cohesion), 1.0);
    // A reading whose octave the windows near it leave open is one to doubt, however clear its beat;
    // whether it is stored at all stays the clarity's call.
    if (clusterBPM) {
        double near = 0, open = 0;
        for (const WindowSample& w : kept) {
            if (relativeDifference(w.bpm, *clusterBPM) < 0.05) {
                near += weightOf(w);
                open += w.openOctave ? weightOf(w) : 0.0;
            }
        }
        if (near > 0)
            estimate.confidence = std::min(estimate.confidence, 1 - (1 - kOpenOctaveConfidence) * open / near);
    }
    if (clusterBPM && estimate.confidence >= 0.32)
        estimate.bpm = std::clamp(*clusterBPM, 40.0, 280.0);
    estimate.bestWindow = top;
    return estimate;
}

} // namespace kavro::BeatSalienceAnalysis
