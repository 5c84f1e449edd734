/*
 * Turns decoded audio into tempo, energy, valence, loudness, a key label and a mood. Window starts
 * are chosen first by a quick rhythm score; captureWindows then measures the windows and weighs
 * them, and analyzeBuffer merges them by those weights. The tempo goes another way: it is the
 * consensus of estimateTempo, and only where that finds none may a second buffer holding the side
 * supply it. Failures and cancellation leave as exceptions.
 */
#include "LibraryCore/Analysis/HeuristicTrackAnalyzer.h"

#include "LibraryCore/Analysis/AnalysisMoodClassifier.h"
#include "LibraryCore/Analysis/BeatSalienceAnalysis.h"
#include "LibraryCore/Analysis/TrackAnalysisCancellation.h"
#include "LibraryCore/Analysis/TrackAnalysisDSP.h"
#include "LibraryCore/Browse/GenreMoodFamily.h"

#include <algorithm>
#include <cmath>

namespace kavro {

namespace {

using BeatSalienceAnalysis::WindowSample;

// Used where there is nothing to measure: no windows, no weight, or a window without samples.
constexpr double kLoudnessFloor = -70;

struct WindowCapture {
    WindowSample sample;
    std::vector<float> mono;
    double weight = 0;
};

// samples[first ..< first + length] of the stretch starting at second s, or nothing.
std::vector<float> cut(const TrackAnalysisAudioBuffer& buffer, double s, std::size_t length)
{
    const std::size_t n = buffer.samples.size();
    if (buffer.sampleRate <= 0 || n == 0)
        return {};
    const double start = std::floor(buffer.sampleRate * s);
    if (start >= double(n))
        return {};
    // start lies below n here, so n - first cannot wrap. Near the end of the buffer the cut comes
    // out shorter than length.
    const std::size_t first = std::size_t(std::max(start, 0.0));
    const std::size_t take = std::min(n - first, length);
    if (take < 1)
        return {};
    return std::vector<float>(buffer.samples.begin() + qsizetype(first), buffer.samples.begin() + qsizetype(first + take));
}

// The mean square of each window is taken of both channels' power, as BS.1770 sums them: a
// stereo file's mono mix alone reads one silent channel 6 dB down where it sounds 3 dB down.
double weightedLUFS(const std::vector<WindowCapture>& captures, const TrackAnalysisAudioBuffer& buffer)
{
    if (captures.empty())
        return kLoudnessFloor;
    double total = 0;
    for (const WindowCapture& capture : captures)
        total += capture.weight;
    if (!(total > 0))
        return kLoudnessFloor;
    double weighted = 0;
    for (const WindowCapture& capture : captures) {
        double loudness = kLoudnessFloor;
        if (!capture.mono.empty()) {
            // The ratio scales the power of the signal that was read up to that of both channels.
            // With one channel silent, mid and side are equal and the ratio is 2, which adds 3 dB.
            const double m = double(TrackAnalysisDSP::meanOfSquares(capture.mono.data(), capture.mono.size()))
                             * buffer.channelPowerRatio(capture.sample.startSecond,
                                                        double(capture.mono.size()) / buffer.sampleRate);
            // The 1e-12 keeps the logarithm finite for a window of zeros; -0.691 is the offset of
            // the BS.1770 loudness formula.
            loudness = 10 * std::log10(m + 1e-12) - 0.691;
        }
        weighted += capture.weight * loudness;
    }
    return weighted / total;
}

} // namespace

HeuristicTrackAnalyzer::Key HeuristicTrackAnalyzer::estimateKeyHeuristic(double bpm, double energy, double valence)
{
    // Low energy moves the border towards minor: valence 0.1 is minor at energy 0.3 but major at
    // 0.6.
    const bool minor = valence < -0.05 || (energy < 0.45 && valence < 0.15);
    // Silence ends here: energy 0 and brightness 0.5 give valence -0.1, hence minor, and with
    // tempo 0 the label is Am.
    if (energy < 0.25 && bpm < 85)
        return {minor ? QStringLiteral("Am") : QStringLiteral("C"), minor};
    if (energy > 0.65 && bpm > 115)
        return {minor ? QStringLiteral("Gm") : QStringLiteral("G"), minor};
    return {minor ? QStringLiteral("Dm") : QStringLiteral("D"), minor};
}

// Scores short scans along the span, then takes the best greedily, keeping them apart. There is at
// least one start in the result, so captureWindows has a window to try even in a short or beatless
// buffer.
std::vector<double> HeuristicTrackAnalyzer::selectRhythmicWindowStarts(const TrackAnalysisAudioBuffer& buffer,
                                                                       double spanSeconds, double window)
{
    if (spanSeconds - window <= 0)
        return {0};
    const std::size_t scanLength = std::size_t(std::floor(buffer.sampleRate * scanWindowSeconds));
    std::vector<std::pair<double, double>> records; // (start, score)
    // The last start still leaves room for a full window: a 180 s span and 20 s windows give scans
    // at 0, 10 and so on to 160, 17 in all.
    for (double t = 0; t <= spanSeconds - window; t += scanStrideSeconds) {
        const std::vector<float> scan = cut(buffer, t, scanLength);
        if (scan.size() > 2048)
            records.emplace_back(t, TrackAnalysisDSP::quickRhythmicScore(scan, hopSize));
    }
    if (records.empty())
        return {0};
    // Stable, so that among equal scores the earlier start wins and the choice is repeatable.
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<double> chosen;
    for (const auto& [t, score] : records) {
        if (int(chosen.size()) >= maxRhythmicWindows)
            break;
        if (score < 0.021)
            continue;
        // Windows may overlap by half: with 20 s windows, starts 10 and 20 are both allowed, as
        // their distance of 10 is not below 10.
        const bool tooClose = std::any_of(chosen.begin(), chosen.end(), [&](double c) { return std::fabs(c - t) < window * 0.5; });
        if (!tooClose)
            chosen.push_back(t);
    }
    // No scan reached the threshold, so the best of them is used alone.
    if (chosen.empty())
        chosen.push_back(records.front().first);
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}

namespace {

// Each analysis window's tempo, salience, energy and brightness, and its samples.
std::vector<WindowCapture> captureWindows(const TrackAnalysisAudioBuffer& buffer)
{
    using Analyzer = HeuristicTrackAnalyzer;
    const std::size_t n = buffer.samples.size();
    if (n <= 4096)
        throw TrackAnalysisError::insufficientAudio();
    const double rate = buffer.sampleRate;
    // A rate of 0 gives duration 0 and the single start 0, for which cut returns nothing, so the
    // call ends in insufficientAudio.
    const double duration = rate > 0 ? double(n) / rate : 0;
    const double span = std::min(duration, Analyzer::maxSpanSeconds);
    const std::vector<double> starts = Analyzer::selectRhythmicWindowStarts(buffer, span, Analyzer::windowSeconds);
    const std::size_t windowLength = std::size_t(std::floor(rate * Analyzer::windowSeconds));
    const double hopDuration = double(Analyzer::hopSize) / rate;

    std::vector<WindowCapture> captures;
    for (double s : starts) {
        TrackAnalysisCancellation::check();
        std::vector<float> window = cut(buffer, s, windowLength);
        if (window.size() <= 2048)
            continue;
        BeatSalienceAnalysis::BandEnvelopes bands;
        const BeatSalienceAnalysis::Envelope onsets = BeatSalienceAnalysis::onsetEnvelope(window, Analyzer::hopSize, &bands);
        if (onsets.size() < 5)
            continue;
        // Must be at exactly half the hop of onsets, since detectBPMInWindow is told only the
        // duration of the full hop.
        const BeatSalienceAnalysis::Envelope fine = BeatSalienceAnalysis::onsetEnvelope(window, Analyzer::hopSize / 2);
        const BeatSalienceAnalysis::TempoCandidate tempo = BeatSalienceAnalysis::detectBPMInWindow(onsets, hopDuration, &fine, &bands);
        const double salience = BeatSalienceAnalysis::beatSalience(onsets, tempo.score);
        const double rms = double(TrackAnalysisDSP::rootMeanSquare(window.data(), window.size()));
        // An RMS of 0.11 reads as 0.5, and 0.22 or more as 1.
        const double energy = std::clamp(rms / 0.22, 0.0, 1.0);
        // The neutral middle, which adds nothing to valence. It stays where flux and level differ
        // in length or the window is all but silent.
        double brightness = 0.5;
        const std::vector<float> r = TrackAnalysisDSP::hopRMS(window, Analyzer::hopSize);
        const std::vector<float> f = TrackAnalysisDSP::hopFlux(window, Analyzer::hopSize);
        if (!r.empty() && r.size() == f.size()) {
            const float R = TrackAnalysisDSP::sum(r.data(), r.size());
            const float F = TrackAnalysisDSP::sum(f.data(), f.size());
            if (R > 1e-10f)
                brightness = std::clamp(double(F / std::max(R, 1e-8f)) / 0.35, 0.0, 1.0);
        }
        WindowCapture capture;
        // Filled by position, so the order must follow WindowSample's members; two swapped doubles
        // would still compile.
        capture.sample = {s, salience, tempo.bpm, tempo.score, energy, brightness, tempo.openOctave};
        // The lower bound keeps beatless windows in the averages and the sum of weights above 0.
        // If no window has a beat, all weigh 0.05 and count equally.
        capture.weight = std::max(tempo.score * salience, 0.05);
        // Moved last, because the measurements above still read window.
        capture.mono = std::move(window);
        captures.push_back(std::move(capture));
    }
    // analyzeBuffer relies on a result that is not empty: it dereferences max_element over it.
    if (captures.empty())
        throw TrackAnalysisError::insufficientAudio();
    return captures;
}

} // namespace

TrackAnalysisFeatures HeuristicTrackAnalyzer::analyze(const TrackAnalysisInput& input)
{
    TrackAnalysisCancellation::check();
    const TrackAnalysisAudioBuffer buffer = TrackAnalysisAudioBuffer::load(input.filePath, maxSpanSeconds);
    TrackAnalysisFeatures features = analyzeBuffer(buffer, input.genre);
    // Drums in opposite channels under a centred pad cancel in the channels' mean, which holds the
    // pad alone: where it shows no beat, the tempo is looked for in the side too.
    if (!features.bpmAnalyzed && buffer.sideCouldHoldTheBeat()) {
        // This decodes the file again and the mean is then measured a second time, so the detour
        // is kept to tracks without a tempo.
        const TrackAnalysisAudioBuffer side = TrackAnalysisAudioBuffer::loadSide(input.filePath, maxSpanSeconds);
        features = analyzeBuffer(buffer, input.genre, &side);
    }
    return features;
}

TrackAnalysisFeatures HeuristicTrackAnalyzer::analyzeBuffer(const TrackAnalysisAudioBuffer& buffer, const std::optional<QString>& genre,
                                                            const TrackAnalysisAudioBuffer* side)
{
    const GenreMoodFamily family = GenreMoodFamilies::resolve(genre);
    const std::vector<WindowCapture> captures = captureWindows(buffer);
    const auto estimateOf = [](const std::vector<WindowCapture>& of) {
        std::vector<WindowSample> samples;
        for (const WindowCapture& capture : of)
            samples.push_back(capture.sample);
        return BeatSalienceAnalysis::estimateTempo(samples);
    };
    BeatSalienceAnalysis::TempoEstimate estimate = estimateOf(captures);
    // The side's tempo, where it holds one the mean does not; all else is the mean's, as heard.
    if (side && !estimate.bpm)
        if (const BeatSalienceAnalysis::TempoEstimate sideEstimate = estimateOf(captureWindows(*side)); sideEstimate.bpm)
            estimate = sideEstimate;

    double total = 0, energy = 0, brightness = 0;
    for (const WindowCapture& capture : captures) {
        total += capture.weight;
        energy += capture.weight * capture.sample.energy;
        brightness += capture.weight * capture.sample.brightness;
    }
    energy /= std::max(total, 1e-8);
    brightness /= std::max(total, 1e-8);
    // Brightness carries most of it: brightness 0.8 and energy 0.6 give 0.39 + 0.02 = 0.41. With
    // both in 0 to 1, valence stays within -0.75 to 0.75.
    const double valence = std::clamp(0.65 * (2 * brightness - 1) + 0.2 * (energy - 0.5), -1.0, 1.0);

    // Serves the key label alone. Without a consensus the most salient window's tempo is used
    // here, while the mood rules and bpmAnalyzed get the empty optional.
    double keyTempo = 0;
    if (estimate.bpm) {
        keyTempo = *estimate.bpm;
    } else {
        const auto salient = std::max_element(captures.begin(), captures.end(), [](const WindowCapture& a, const WindowCapture& b) {
            return a.sample.salience < b.sample.salience;
        });
        keyTempo = salient->sample.bpm;
    }
    const Key key = estimateKeyHeuristic(keyTempo, energy, valence);
    const MoodClassification mood =
        AnalysisMoodClassifier::classify(estimate.bpm, energy, valence, estimate.confidence, family);

    TrackAnalysisFeatures features;
    // Has to stay empty without a consensus: analyze takes that as the sign to try the side.
    features.bpmAnalyzed = estimate.bpm;
    features.bpmConfidence = estimate.confidence;
    features.energy = energy;
    features.valence = valence;
    features.loudnessLUFS = weightedLUFS(captures, buffer);
    features.musicalKey = key.name;
    features.analysisMood = mood.mood;
    features.analysisVibes = mood.vibes;
    return features;
}

} // namespace kavro
