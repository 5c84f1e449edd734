// What a shot of a control shows, read from its pixels, for tests that compare looks.
#pragma once

#include <algorithm>
#include <cmath>
#include <QColor>
#include <QImage>

namespace kavro::test {

// The strongest luminance difference from the shot's top-left pixel (what lies behind the ink).
inline double inkContrast(const QImage& shot)
{
    const auto lum = [](QColor c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); };
    const double behind = lum(shot.pixelColor(0, 0));
    double most = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            most = std::max(most, std::abs(lum(shot.pixelColor(x, y)) - behind));
    return most;
}

} // namespace kavro::test
