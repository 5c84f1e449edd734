/*
 * Models the equaliser's response for drawing. bandLinearMagnitude turns a band and a frequency
 * into a linear factor, where 1.0 means no change; the sampling functions evaluate it over a
 * logarithmic frequency grid and convert to dB. Several bands are combined by multiplying their
 * factors before a single conversion. The gain-scale functions then choose the vertical axis from
 * the enabled bands' gains and place its grid lines. Nothing is kept between calls.
 */
#include "Playback/Equalizer/ParametricEQCurve.h"

#include <algorithm>
#include <cmath>

namespace kavro::ParametricEQCurve {

namespace {

// The floor avoids the logarithm of zero and limits the result to -160 dB.
double toDB(double linear) { return 20.0 * std::log10(std::max(linear, 1e-8)); }

// The cut shapes' attenuation in dB for u = f/fc (below the corner of a low cut) in (0, 1).
double cutAttenuationDB(double u, double q, double slope)
{
    // The attenuation is 0 at the corner (u = 1) and approaches slope dB as u nears 0, so the
    // slope acts as a ceiling. With Q 1 and slope 12, p is 0.85, and one octave past the corner (u
    // = 0.5) gives 12 * 0.5^0.85, about 6.7 dB.
    const double p = (0.35 * q + 0.5) * (slope / 12.0);
    return slope * std::pow(1.0 - u, p);
}

} // namespace

QList<double> logSpacedFrequencies(double min, double max, int count)
{
    // Fewer than two points would make count - 1 zero or negative in the division below.
    if (count < 2)
        return {min};
    const double a = std::log10(min);
    const double b = std::log10(max);
    QList<double> points;
    points.reserve(count);
    // Equal steps in log10 give a constant ratio between neighbours: 10 Hz to 30 kHz in 256 points
    // is about 1.032 per step. Both bounds must be above zero.
    for (int i = 0; i < count; ++i)
        points.append(std::pow(10.0, a + (b - a) * (double(i) / double(count - 1))));
    return points;
}

double bandLinearMagnitude(double frequencyHz, const ParametricEQBand& band)
{
    // The floors on both frequencies and on Q keep the ratios, logarithms and divisions below away
    // from zero.
    const double f = frequencyHz <= 1.0 ? 1.0 : frequencyHz;
    const double fc = band.frequencyHz <= 1.0 ? 1.0 : band.frequencyHz;
    const double q = band.q <= 0.1 ? 0.1 : band.q;
    const double r = f / fc;
    // Clamped again because the band's slope is a public field that may have changed since
    // construction.
    const double slope = double(ParametricEQSlopes::clamped(band.slopeDBPerOctave));
    switch (band.filterType) {
    case ParametricEQFilterType::bell: {
        if (std::abs(band.gainDB) < 0.001)
            return 1.0;
        // The same formula and single-precision rounding as
        // ParametricEQPreferences::bandwidthOctaves, so the drawn width agrees with it.
        const double octaves = double(float(2.0 * std::asinh(std::log(2.0) / (2.0 * q)) / std::log(2.0)));
        double sigma = octaves / 2.0;
        if (sigma <= 0.05)
            sigma = 0.05;
        // A Gaussian over octaves, with half the bandwidth as its deviation. Q 1 gives 0.98
        // octaves and sigma 0.49, so a 9 dB bell still has about 1.1 dB one octave away.
        const double x = std::log2(r) / sigma;
        return std::pow(10.0, band.gainDB * std::exp(-x * x / 2.0) / 20.0);
    }
    case ParametricEQFilterType::lowCut:
        if (f >= fc)
            return 1.0;
        return std::pow(10.0, -cutAttenuationDB(f / fc, q, slope) / 20.0);
    case ParametricEQFilterType::highCut:
        if (f <= fc)
            return 1.0;
        // The ratio is inverted to keep u below 1, which mirrors the low cut on a logarithmic
        // axis.
        return std::pow(10.0, -cutAttenuationDB(fc / f, q, slope) / 20.0);
    case ParametricEQFilterType::lowShelf: {
        const double g = std::pow(10.0, band.gainDB / 20.0);
        const double k = slope / 12.0;
        if (f <= fc / 2.0)
            return g;
        if (fc * std::pow(2.0, 1.5 * k / q) <= f)
            return 1.0;
        // Blends the linear factor, not the dB value, from g to 1. With Q 1, slope 12 and -6 dB, g
        // is 0.501; at the corner t is 0.5, giving 0.75 or about -2.5 dB.
        const double t = std::clamp((f - fc / 2.0) / (fc * q * k), 0.0, 1.0);
        return g + (1.0 - g) * t;
    }
    case ParametricEQFilterType::bandPass: {
        // The weight falls to zero 0.35 / Q decades from the centre, and the response is then 0 dB
        // rather than silence. With Q 1.4 around 1000 Hz that is about 562 and 1778 Hz.
        const double w = std::max(1.0 - q * std::abs(std::log10(r)) / 0.35, 0.0);
        return std::pow(10.0, band.gainDB * w * w / 20.0);
    }
    }
    return 1.0;
}

QList<ParametricEQCurveSample> samples(const ParametricEQBand& band, bool globalEnabled, int count)
{
    // An inactive band still gets every grid point, at 0 dB, so the length of the list does not
    // depend on the switches.
    const bool active = globalEnabled && band.isEnabled;
    QList<ParametricEQCurveSample> result;
    const QList<double> grid = logSpacedFrequencies(minFrequencyHz, maxFrequencyHz, count);
    result.reserve(grid.size());
    for (const double f : grid)
        result.append({f, active ? toDB(bandLinearMagnitude(f, band)) : 0.0});
    return result;
}

QList<ParametricEQCurveSample> samples(const ParametricEQBand& band, bool globalEnabled)
{
    return samples(band, globalEnabled, sampleCount);
}

double combinedMagnitudeDB(double frequencyHz, const QList<ParametricEQBand>& bands, bool enabled)
{
    if (!enabled)
        return 0.0;
    // Starting from 1.0 makes an empty list, or one with no enabled band, come out at 0 dB.
    double product = 1.0;
    for (const ParametricEQBand& band : bands)
        if (band.isEnabled)
            product *= bandLinearMagnitude(frequencyHz, band);
    return toDB(product);
}

QList<ParametricEQCurveSample> combinedSamples(const QList<ParametricEQBand>& bands, bool enabled)
{
    QList<ParametricEQCurveSample> result;
    const QList<double> grid = logSpacedFrequencies(minFrequencyHz, maxFrequencyHz, sampleCount);
    result.reserve(grid.size());
    for (const double f : grid)
        result.append({f, combinedMagnitudeDB(f, bands, enabled)});
    return result;
}

double displayGainDB(const ParametricEQBand& band)
{
    // A cut may still hold a gain from another shape; it is hidden here, not erased from the band.
    return gainKnobEnabled(band.filterType) ? band.gainDB : 0.0;
}

ParametricEQBand iconCanonicalBand(ParametricEQFilterType type)
{
    double gain = 0.0;
    switch (type) {
    case ParametricEQFilterType::bell:
    case ParametricEQFilterType::bandPass: gain = 9.0; break;
    case ParametricEQFilterType::lowShelf: gain = -6.0; break;
    case ParametricEQFilterType::lowCut:
    case ParametricEQFilterType::highCut: gain = 0.0; break;
    }
    const double q = type == ParametricEQFilterType::bandPass ? 1.4 : 1.0;
    // The id is new on every call, so two bands of the same shape compare unequal; iconSamples
    // uses only the curve.
    return ParametricEQBand(QUuid::createUuid(), 1000.0, gain, q, type, 12, true);
}

QList<ParametricEQCurveSample> iconSamples(ParametricEQFilterType type)
{
    return samples(iconCanonicalBand(type), true, iconSampleCount);
}

} // namespace kavro::ParametricEQCurve

namespace kavro::ParametricEQGraphGainScale {

bool isExtended(const QList<ParametricEQBand>& bands)
{
    // Strictly greater: a gain of exactly 12 or -12 dB keeps the compact axis.
    return std::any_of(bands.begin(), bands.end(), [](const ParametricEQBand& band) {
        return band.isEnabled && std::abs(band.gainDB) > compactLimit;
    });
}

Range visibleRange(const QList<ParametricEQBand>& bands)
{
    return isExtended(bands) ? Range{-extendedLimit, extendedLimit} : Range{-compactLimit, compactLimit};
}

QList<double> gridLines(Range range)
{
    QList<double> lines;
    for (int i = 0;; ++i) {
        // Each value is computed from the index, so no rounding error builds up. -12 to 12 gives 9
        // lines, -30 to 30 gives 21. The loop ends only by passing range.upper, which must be
        // finite.
        const double value = range.lower + i * gridStep;
        if (value > range.upper)
            break;
        lines.append(value);
    }
    return lines;
}

} // namespace kavro::ParametricEQGraphGainScale
