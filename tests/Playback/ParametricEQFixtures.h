// Bands for the equaliser tests.
#pragma once

#include <QUuid>

#include "Playback/Equalizer/ParametricEQBand.h"

namespace kavro::test {

// Each call draws a new random id, so tests that compare whole bands reuse one or copy its id.
inline ParametricEQBand eqBand(ParametricEQFilterType type, double hz, double dB, double q, qint64 slope = 12,
                               bool on = true)
{
    return ParametricEQBand(QUuid::createUuid(), hz, dB, q, type, slope, on);
}

} // namespace kavro::test
