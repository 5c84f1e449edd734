#include "LibraryCore/Analysis/BeatSalienceAnalysis.h"

#include "LibraryCore/Analysis/TrackAnalysisDSP.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace kavro::BeatSalienceAnalysis {

namespace {

constexpr double kMinBeatSeconds = 0.21428571428571427; // 280 BPM
constexpr double kMaxBeatSeconds = 1.5;                 // 40 BPM
constexpr double kOctaves[] = {1.0, 2.0, 0.5, 1.5, 2.0 / 3.0, 3.0, 1.0 / 3.0};

double relativeDifference(double a, double reference)
{
    return reference > 1 ? std::fabs(a - reference) / reference : std::fabs(a - reference);
}

long long roundHalfAway(double x) { return std::llround(x); }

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

std::vector<TempoCandidate> autocorrelationCandidates(const Envelope& onsets, double hopDuration, int topN)
{
    const long long n = (long long)onsets.size();
    const long long minLag = std::max<long long>((long long)(kMinBeatSeconds / hopDuration), 1);
    const long long maxLag = std::min<long long>(n - 1, (long long)(kMaxBeatSeconds / hopDuration));
    if (minLag >= maxLag)
        return {};
    const float m = mean(onsets);
    std::vector<float> c(onsets.size());
    for (std::size_t i = 0; i < onsets.size(); ++i)
        c[i] = onsets[i] - m;
    const float ms = TrackAnalysisDSP::meanOfSquares(c.data(), c.size());
    if (ms <= 1e-10f)
        return {};
    // r of every lag in range; the kept ones are those above 0.
    std::vector<double> r(std::size_t(maxLag + 1), 0.0);
    std::vector<std::pair<long long, double>> kept;
    for (long long lag = minLag; lag <= maxLag; ++lag) {
        float dot = 0.0f;
        for (long long k = 0; k + lag < n; ++k)
            dot += c[std::size_t(k + lag)] * c[std::size_t(k)];
        r[std::size_t(lag)] = double(dot) / double(n - lag) / double(ms);
        if (r[std::size_t(lag)] > 0)
            kept.emplace_back(lag, r[std::size_t(lag)]);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    if (topN >= 0 && kept.size() > std::size_t(topN))
        kept.resize(std::size_t(topN));
    std::vector<TempoCandidate> out;
    out.reserve(kept.size());
    for (const auto& [lag, score] : kept) {
        // A parabola through the lag and both neighbours; its top moves the lag by at most half a frame.
        double refined = double(lag);
        if (lag - 1 >= minLag && lag + 1 <= maxLag) {
            const double prev = r[std::size_t(lag - 1)];
            const double next = r[std::size_t(lag + 1)];
            const double denominator = prev - 2 * score + next;
            if (std::fabs(denominator) > 1e-8)
                refined += std::clamp(0.5 * (prev - next) / denominator, -0.5, 0.5);
        }
        out.push_back({60.0 / (hopDuration * refined), score});
    }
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

TempoCandidate estimateBPMFromIOI(const Envelope& onsets, double hopDuration)
{
    const TempoCandidate neutral{120, 0};
    const std::vector<int> peaks = pickOnsetPeaks(onsets);
    if (peaks.size() < 4)
        return neutral;
    std::vector<double> intervals;
    for (std::size_t i = 0; i + 1 < peaks.size(); ++i) {
        const double interval = hopDuration * double(peaks[i + 1] - peaks[i]);
        if (interval >= kMinBeatSeconds && interval <= kMaxBeatSeconds)
            intervals.push_back(interval);
    }
    if (intervals.size() < 3)
        return neutral;
    // Ties between equally full bins go to the lower tempo.
    std::map<long long, int> histogram;
    for (double interval : intervals) {
        const long long bin = roundHalfAway(60.0 / interval);
        if (bin >= 40 && bin <= 280)
            ++histogram[bin];
    }
    if (histogram.empty())
        return neutral;
    long long mode = histogram.begin()->first;
    int best = 0;
    for (const auto& [bin, count] : histogram)
        if (count > best) {
            best = count;
            mode = bin;
        }
    std::vector<double> near;
    for (double interval : intervals)
        if (std::fabs(60.0 / interval - double(mode)) < 3)
            near.push_back(interval);
    double bpm = double(mode);
    if (!near.empty()) {
        std::sort(near.begin(), near.end());
        bpm = 60.0 / near[near.size() / 2];
    }
    int agreeing = 0;
    for (double interval : intervals)
        if (std::fabs(60.0 / interval - bpm) < 4)
            ++agreeing;
    return {bpm, std::min(double(agreeing) / double(intervals.size()), 1.0)};
}

double combFilterScore(const Envelope& onsets, double bpm, double hopDuration)
{
    const long long n = (long long)onsets.size();
    if (bpm <= 0 || n == 0)
        return 0;
    long long lag = (long long)(60.0 / bpm / hopDuration);
    if (lag <= 0) {
        if (n == 1)
            return 0;
        lag = 1;
    }
    if (lag >= n)
        return 0;
    double beats = 0;
    long long count = 0;
    for (long long i = lag; i < n; i += lag) {
        beats += onsets[std::size_t(i)];
        ++count;
    }
    const double beatMean = beats / double(count);
    const double average = mean(onsets);
    if (average <= 1e-8)
        return 0;
    return std::min(beatMean / (average * 2.2), 1.0);
}

TempoCandidate resolveOctave(double baseBPM, const Envelope& onsets, double hopDuration)
{
    TempoCandidate best{baseBPM, 0};
    std::set<long long> seen;
    for (double k : kOctaves) {
        const double d = baseBPM * k;
        if (d < 40 || d > 280)
            continue;
        if (!seen.insert(roundHalfAway(d * 10)).second)
            continue;
        const double s = combFilterScore(onsets, d, hopDuration) * tempoPrior(d);
        if (s > best.score)
            best = {d, s};
    }
    return best;
}

TempoCandidate detectBPMInWindow(const Envelope& onsets, double hopDuration)
{
    if (onsets.size() < 5)
        return {120, 0};
    TempoCandidate acf{120, 0};
    for (const TempoCandidate& candidate : autocorrelationCandidates(onsets, hopDuration, 6)) {
        const TempoCandidate resolved = resolveOctave(candidate.bpm, onsets, hopDuration);
        if (resolved.score > acf.score)
            acf = resolved;
    }
    const TempoCandidate ioi = resolveOctave(estimateBPMFromIOI(onsets, hopDuration).bpm, onsets, hopDuration);
    if (acf.score * 1.08 < ioi.score)
        return ioi;
    if (ioi.score * 1.08 < acf.score)
        return acf;
    const double blend = (acf.bpm * acf.score + ioi.bpm * ioi.score) / std::max(acf.score + ioi.score, 1e-8);
    return resolveOctave(blend, onsets, hopDuration);
}

double beatSalience(const Envelope& onsets, double hopDuration, std::optional<double> tempoScore)
{
    const std::size_t n = onsets.size();
    if (n < 5)
        return 0;
    const double ts = tempoScore ? *tempoScore : detectBPMInWindow(onsets, hopDuration).score;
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
