/*
 * Supplies the equaliser's limits, its bandwidth conversion, the starting bands and the reading of
 * stored switches.
 */
#include "Playback/Equalizer/ParametricEQPreferences.h"

#include <algorithm>
#include <cmath>

namespace kavro::ParametricEQPreferences {

namespace {

double clampedTo(double value, double lower, double upper)
{
    if (value <= lower)
        return lower;
    return value > upper ? upper : value;
}

} // namespace

double clampedFrequency(double hz) { return clampedTo(hz, minFrequencyHz, maxFrequencyHz); }
double clampedGain(double dB) { return clampedTo(dB, minGainDB, maxGainDB); }
double clampedQ(double q) { return clampedTo(q, minQ, maxQ); }
qint64 clampedSlopeDBPerOctave(qint64 slope) { return ParametricEQSlopes::clamped(slope); }

float bandwidthOctaves(double q)
{
    // NaN is tested first because std::max(q, 0.1) would return it unchanged.
    const double floored = std::isnan(q) ? 0.1 : std::max(q, 0.1);
    return float(2.0 * std::asinh(std::log(2.0) / (2.0 * floored)) / std::log(2.0));
}

float bandwidthOctaves(double q, qint64 slopeDBPerOctave, ParametricEQFilterType filterType)
{
    const float base = bandwidthOctaves(q);
    if (filterType == ParametricEQFilterType::bell || filterType == ParametricEQFilterType::lowShelf)
        return base;
    // A steeper slope narrows the band: Q 1 gives 0.98 octaves, and slope 24 halves that to 0.49.
    // Q 8 with slope 48 would give about 0.031 and is raised to 0.05. An unsupported slope leaves
    // the width unscaled.
    const double k = ParametricEQSlopes::isSupported(slopeDBPerOctave)
        ? 12.0 / double(std::max<qint64>(slopeDBPerOctave, 1))
        : 1.0;
    return float(std::max(k * double(base), 0.05));
}

QString slopeLabel(qint64 slope)
{
    return QString::number(clampedSlopeDBPerOctave(slope)) + QStringLiteral(" dB/oct");
}

QList<ParametricEQBand> defaultBands()
{
    // Must hold at least bandCount entries, since the loop indexes it by band.
    static constexpr double frequencies[] = {80, 200, 500, 1000, 2000, 4000, 8000, 12000};
    QList<ParametricEQBand> bands;
    bands.reserve(bandCount);
    for (int i = 0; i < bandCount; ++i)
        bands.append(ParametricEQBand(QUuid::createUuid(), frequencies[i], 0.0, 1.0, ParametricEQFilterType::bell,
                                      defaultSlopeDBPerOctave, i < 4));
    return bands;
}

std::optional<bool> storedBool(const SettingsStore& settings, const QString& key)
{
    // Tests whether a value is present, not whether it is true, so a stored false is returned
    // here. Only without a boolean is a number tried: 0 gives false, any other number true.
    if (const auto value = settings.boolValue(key))
        return value;
    if (const auto number = settings.intValue(key))
        return *number != 0;
    return std::nullopt;
}

bool isFeatureAvailable(const SettingsStore& settings)
{
    return storedBool(settings, featureAvailableKey).value_or(defaultFeatureAvailable);
}

} // namespace kavro::ParametricEQPreferences
