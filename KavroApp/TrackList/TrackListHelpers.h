// Stand-in until the track list's helpers land: the time format the bar's labels use.
#pragma once

#include <cmath>
#include <QString>

namespace kavro::TrackListHelpers {

// "m:ss" of the value taken to the nearest whole second (minutes not capped); "--:--" for a value
// that is not a positive finite number.
inline QString format(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0)
        return QStringLiteral("--:--");
    const long long total = std::llround(seconds);
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

} // namespace kavro::TrackListHelpers
