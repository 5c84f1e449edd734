#include "LibraryCore/Analysis/BeatSalienceAnalysis.h"

#include "LibraryCore/Analysis/TrackAnalysisDSP.h"

#include <algorithm>
#include <cmath>

namespace kavro::BeatSalienceAnalysis {

namespace {


double relativeDifference(double a, double reference)
{
    return reference > 1 ? std::fabs(a - reference) / reference : std::fabs(a - reference);
}

// Each frame's level as RMS / sqrt(hop) (the mean of squares is divided by hop once more).
std::vector<float> frameLevels(const float* x, std::size_t n, int hop)
{
    const std::size_t frames = n / std::size_t(hop);
    std::vector<float> v(frames);
    for (std::size_t i = 0; i < frames; ++i)
        v[i] = std::sqrt(TrackAnalysisDSP::meanOfSquares(x + i * std::size_t(hop), std::size_t(hop)) / float(hop));
    return v;
}

float mean(const Envelope& x) { return x.empty() ? 0.0f : TrackAnalysisDSP::sum(x.data(), x.size()) / float(x.size()); }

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

Envelope energyOnsetEnvelope(const std::vector<float>& samples, int hop)
{
    const std::vector<float> v = frameLevels(samples.data(), samples.size(), hop);
    if (v.size() < 3)
        return {};
    Envelope out(v.size(), 0.0f);
    float smoothed = v[0];
    for (std::size_t i = 1; i < v.size(); ++i) {
        out[i] = std::max(v[i] - smoothed, 0.0f);
        smoothed = 0.12f * v[i] + 0.88f * smoothed;
    }
    return out;
}

Envelope fluxOnsetEnvelope(const std::vector<float>& samples, int hop)
{
    const std::size_t n = samples.size();
    if (std::size_t(hop) + 2 >= n)
        return {};
    std::vector<float> y(n);
    y[0] = 0.0f;
    for (std::size_t i = 1; i < n; ++i)
        y[i] = samples[i] - 0.97f * samples[i - 1];
    std::vector<float> v = frameLevels(y.data(), n, hop);
    if (v.size() < 3)
        return {};
    for (float& level : v)
        level = std::log1p(level);
    Envelope out(v.size(), 0.0f);
    for (std::size_t i = 1; i < v.size(); ++i)
        out[i] = std::max(v[i] - v[i - 1], 0.0f);
    return out;
}

Envelope onsetEnvelope(const std::vector<float>& samples, int hop)
{
    Envelope e = energyOnsetEnvelope(samples, hop);
    const Envelope f = fluxOnsetEnvelope(samples, hop);
    if (e.empty() || f.size() != e.size())
        return e;
    for (std::size_t i = 0; i < e.size(); ++i)
        e[i] = 0.45f * e[i] + 0.55f * std::max(e[i], 0.85f * f[i]);
    return e;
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

double beatGridMean(const Envelope& onsets, double bpm, double hopDuration, double phaseStep)
{
    const std::size_t n = onsets.size();
    if (bpm <= 0 || n < 2 || phaseStep <= 0)
        return 0;
    const double period = 60.0 / (bpm * hopDuration);
    const double last = double(n - 1);
    double best = 0;
    for (int p = 0; double(p) * phaseStep < period; ++p) {
        const double phase = double(p) * phaseStep;
        double total = 0;
        long long count = 0;
        for (long long k = 0; phase + double(k) * period <= last; ++k) {
            const double x = phase + double(k) * period;
            const std::size_t i = std::size_t(x);
            const double fraction = x - double(i);
            total += double(onsets[i]) * (1 - fraction) + double(onsets[std::min(i + 1, n - 1)]) * fraction;
            ++count;
        }
        if (count > 0)
            best = std::max(best, total / double(count));
    }
    return best;
}

double meanFrameLevel(const std::vector<float>& samples, int hop)
{
    const std::vector<float> v = frameLevels(samples.data(), samples.size(), hop);
    return v.empty() ? 0.0 : double(TrackAnalysisDSP::sum(v.data(), v.size())) / double(v.size());
}

namespace {

constexpr double kMinTempo = 40;
constexpr double kMaxTempo = 280;
// Onsets on the beat grid below this share of the signal's own level are ripple, not beats (a
// steady tone's frame levels wobble with the frame edges).
constexpr double kMinPulseStrength = 0.05;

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
        const double m = beatGridMean(onsets, t, hopDuration, 0.5);
        if (m > bestMean) {
            bestMean = m;
            best = t;
        }
    }
    return best;
}

} // namespace

TempoCandidate detectBPMInWindow(const Envelope& onsets, double hopDuration, double meanLevel)
{
    if (onsets.size() < 5)
        return {120, 0};
    const double average = mean(onsets);
    if (average <= 1e-8)
        return {0, 0};
    // The strongest grid over 40…280 BPM on a 0.2 % scale; a click track's slower divisions meet
    // every click too, so it may be any of them.
    const Envelope coarse = blurred(onsets);
    double base = kMinTempo;
    double baseMean = -1;
    for (int k = 0; double(k) * 0.002 < std::log(kMaxTempo / kMinTempo); ++k) {
        const double t = kMinTempo * std::exp(double(k) * 0.002);
        const double m = beatGridMean(coarse, t, hopDuration, 1.0);
        if (m > baseMean) {
            baseMean = m;
            base = t;
        }
    }
    base = refinedTempo(onsets, base, hopDuration);
    const double baseStrength = beatGridMean(onsets, base, hopDuration, 0.5);
    // The beat is the fastest multiple that still meets nearly as much: a grid that skips every
    // other click is as strong as the clicks' own, one between them is not.
    double bpm = base;
    for (int k = 2; base * k <= kMaxTempo; ++k) {
        const double t = refinedTempo(onsets, base * k, hopDuration);
        if (beatGridMean(onsets, t, hopDuration, 0.5) * tempoPrior(t) >= 0.7 * baseStrength)
            bpm = t;
    }
    const double onBeat = beatGridMean(onsets, bpm, hopDuration, 0.5);
    if (meanLevel <= 0 || onBeat / meanLevel < kMinPulseStrength)
        return {0, 0};
    // Share of the envelope that lies on the grid: 1 for clicks with nothing between them.
    const double period = 60.0 / (bpm * hopDuration);
    const double share = std::min(onBeat / (average * period), 1.0);
    return {bpm, share * tempoPrior(bpm)};
}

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
    if (clusterBPM && estimate.confidence >= 0.32)
        estimate.bpm = std::clamp(*clusterBPM, 40.0, 280.0);
    estimate.bestWindow = top;
    return estimate;
}

} // namespace kavro::BeatSalienceAnalysis
