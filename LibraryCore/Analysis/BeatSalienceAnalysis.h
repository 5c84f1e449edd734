// Tempo from mono audio, in the time domain: per window an onset envelope, the window's tempo with
// its score and how clearly the beat stands out; across a track's windows one consensus tempo with
// a confidence. Tempos are beats per minute within 40 to 280. Pure functions; any thread.
#pragma once

#include <optional>
#include <utility>
#include <vector>

namespace kavro::BeatSalienceAnalysis {

using Envelope = std::vector<float>;

struct WindowSample {
    double startSecond = 0;
    double salience = 0;
    double bpm = 0;
    double combScore = 0; // comb score of the tempo times its prior
    double energy = 0;
    double brightness = 0;
    friend bool operator==(const WindowSample&, const WindowSample&) = default;
};

struct TempoEstimate {
    std::optional<double> bpm; // none without a reliable consensus
    double confidence = 0;
    std::optional<WindowSample> bestWindow;
};

struct TempoCandidate {
    double bpm = 0;
    double score = 0;
};

// 0.45 of the energy onsets plus 0.55 of the larger of them and 0.85 of the log-level flux.
Envelope onsetEnvelope(const std::vector<float>& samples, int hop);
Envelope energyOnsetEnvelope(const std::vector<float>& samples, int hop);
Envelope fluxOnsetEnvelope(const std::vector<float>& samples, int hop);
std::vector<int> pickOnsetPeaks(const Envelope& onsets);
// Mean of the envelope on a grid of beats at bpm, at the grid's best phase (phases phaseStep frames
// apart); the envelope is read between frames by straight lines.
double beatGridMean(const Envelope& onsets, double bpm, double hopDuration, double phaseStep);
// Mean frame level in the envelope's units (RMS / sqrt(hop)): what onsets are measured against.
double meanFrameLevel(const std::vector<float>& samples, int hop);
// The window's beat: the fastest tempo whose grid meets (nearly) as much of the envelope as the
// strongest one, scored by the envelope's share on that grid times the tempo prior. (0, 0) for
// silence, and for onsets too weak against meanLevel to be beats (a steady tone).
TempoCandidate detectBPMInWindow(const Envelope& onsets, double hopDuration, double meanLevel);
double beatSalience(const Envelope& onsets, double tempoScore);
TempoEstimate estimateTempo(const std::vector<WindowSample>& windows);
double tempoPrior(double bpm);

} // namespace kavro::BeatSalienceAnalysis
