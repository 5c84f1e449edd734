// Tempo from mono audio, in the time domain: per window an onset envelope, the window's tempo with
// its score and how clearly the beat stands out; across a track's windows one consensus tempo with
// a confidence. Tempos are beats per minute within 40 to 280. Pure functions; any thread.
#pragma once

#include <array>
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
    // The window's tempo could as well be read at twice or half it (a quiet even pulse at twice
    // it, a pulse counted in halves only by how fast people count).
    bool openOctave = false;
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
    bool openOctave = false; // see WindowSample
};

// Onsets per frame of hop samples: the rise of each frame's level over the lower of the two frames
// before, compressed (power 0.7), summed over a low (below ~200 Hz, counted at 0.4 as the ear hears
// it), a middle and a high (above ~1.5 kHz) band, in units of the window's mean frame level. Empty
// below 3 frames. Where bands is given, it is set to the low, middle and high band's rises apart
// (the envelope is their sum).
using BandEnvelopes = std::array<Envelope, 3>;
Envelope onsetEnvelope(const std::vector<float>& samples, int hop, BandEnvelopes* bands = nullptr);
std::vector<int> pickOnsetPeaks(const Envelope& onsets);

struct GridFit {
    double mean = 0;  // of the envelope on the grid
    double phase = 0; // frames from the first frame to the grid's first beat
};
// The grid of beats at bpm at its best phase (phases phaseStep frames apart); the envelope is read
// between frames by straight lines.
GridFit bestGrid(const Envelope& onsets, double bpm, double hopDuration, double phaseStep);
// The envelope on each beat of the grid at bpm from phase.
std::vector<double> gridPoints(const Envelope& onsets, double bpm, double hopDuration, double phase);
// The weakest of a grid's beats against their mean, taken every 2nd, 3rd and 4th beat: near 1
// for a beat every one of whose points is a hit, low for a grid whose every other point falls
// between the hits.
double gridEvenness(const std::vector<double>& points);
// The window's beat, as people count it: from the strongest grid down the metre to the fastest
// level whose points are all hits of about one strength (2, 3, 4, 6 … times it, each added
// straight, not swung), then up to the fastest regular pulse above that whose every point carries
// energy (hats in 8ths, a shaker): the beat is the level that pulse divides, or the pulse itself
// where its new points are as strong as the old (asked less where the level it divides is one
// people seldom count, by the tempo prior; a bar that only divides in three is counted in its beats
// wherever they are a pulse), and never above 210 BPM. Scored by how clearly one of these levels
// stands above what lies between its points, times the tempo prior. (0, 0) for
// silence, and where the weaker half of beats is no onset at all (a steady tone, a pad). A pulse
// faster than onsets' step resolves (16th hats at 140), or six to a level that the step
// blurs, is looked for in fine, the same window's envelope at half the hop, where given. The octave is marked open where a quiet, even pulse at
// four times the beat could make it twice as fast, where only how fast people count halved it, or
// where the beat is a bar that divides in three only into beats too weak to count.
// Where the bands of onsets are given, a level divided in three whose own beats fall in twos across
// them (a kick on one and a snare or nothing on the next) is a beat in triplets (a slow 12/8, a 6/8
// ballad), not a bar of three beats, however loud its triplets.
TempoCandidate detectBPMInWindow(const Envelope& onsets, double hopDuration, const Envelope* fine = nullptr,
                                 const BandEnvelopes* bands = nullptr);
double beatSalience(const Envelope& onsets, double tempoScore);
TempoEstimate estimateTempo(const std::vector<WindowSample>& windows);
double tempoPrior(double bpm);

} // namespace kavro::BeatSalienceAnalysis
