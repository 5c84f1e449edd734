// The colour of each equaliser band, the same in every view that colours a band.
#pragma once

#include <QColor>

namespace kavro::ParametricEQBandPalette {

inline constexpr double bandHueDegrees[] = {28, 205, 142, 350, 275, 45, 185, 12};

// Band `index` (from 0, taken modulo 8): the hue above at saturation 0.78, brightness 0.92.
QColor color(qint64 index);

} // namespace kavro::ParametricEQBandPalette
