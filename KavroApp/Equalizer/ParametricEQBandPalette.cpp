/*
 * Turns any band index, even a negative one, into one of eight fixed colours.
 */
#include "KavroApp/Equalizer/ParametricEQBandPalette.h"

namespace kavro::ParametricEQBandPalette {

QColor color(qint64 index)
{
    // A C++ remainder keeps the sign: -1 % 8 is -1, which becomes slot 7.
    const qint64 slot = ((index % 8) + 8) % 8;
    return QColor::fromHsvF(float(bandHueDegrees[slot] / 360.0), 0.78f, 0.92f, 1.0f);
}

} // namespace kavro::ParametricEQBandPalette
