// The drawn response of the equaliser: an analytic magnitude model for the window's curves and
// icons, and the gain axis that shows it. For display only; the sound is ParametricEQProcessor's.
// Pure functions; any thread.
#pragma once

#include <QList>

#include "Playback/Equalizer/ParametricEQBand.h"

namespace kavro {

struct ParametricEQCurveSample {
    double frequencyHz = 0.0;
    double magnitudeDB = 0.0;
    friend bool operator==(const ParametricEQCurveSample&, const ParametricEQCurveSample&) = default;
};

namespace ParametricEQCurve {

inline constexpr int sampleCount = 256;
inline constexpr int iconSampleCount = 48;
inline constexpr double iconGainMinDB = -12.0;
inline constexpr double iconGainMaxDB = 12.0;
inline constexpr double minFrequencyHz = 10.0;
inline constexpr double maxFrequencyHz = 30000.0;

// One band's own curve over 256 points from 10 Hz to 30 kHz; flat when it or the equaliser is off.
QList<ParametricEQCurveSample> samples(const ParametricEQBand& band, bool globalEnabled);
// All enabled bands together (their dB add); flat when `enabled` is false.
QList<ParametricEQCurveSample> combinedSamples(const QList<ParametricEQBand>& bands, bool enabled);
double combinedMagnitudeDB(double frequencyHz, const QList<ParametricEQBand>& bands, bool enabled);
// Height of the band's handle: its gain for the shapes that have one, else 0.
double displayGainDB(const ParametricEQBand& band);
// The 48-point drawing of a shape's icon.
QList<ParametricEQCurveSample> iconSamples(ParametricEQFilterType type);

// Internals, exposed for their tests.
QList<double> logSpacedFrequencies(double min, double max, int count);
double bandLinearMagnitude(double frequencyHz, const ParametricEQBand& band);
QList<ParametricEQCurveSample> samples(const ParametricEQBand& band, bool globalEnabled, int count);
ParametricEQBand iconCanonicalBand(ParametricEQFilterType type);

} // namespace ParametricEQCurve

namespace ParametricEQGraphGainScale {

inline constexpr double compactLimit = 12.0;
inline constexpr double extendedLimit = 30.0;
inline constexpr double gridStep = 3.0;

struct Range {
    double lower = 0.0;
    double upper = 0.0;
    friend bool operator==(const Range&, const Range&) = default;
};

// Some enabled band's gain exceeds ±12 dB.
bool isExtended(const QList<ParametricEQBand>& bands);
// ±30 dB when extended, else ±12 dB.
Range visibleRange(const QList<ParametricEQBand>& bands);
// lower, lower + 3, … up to and including the upper bound when it falls on the grid.
QList<double> gridLines(Range range);

} // namespace ParametricEQGraphGainScale

} // namespace kavro
