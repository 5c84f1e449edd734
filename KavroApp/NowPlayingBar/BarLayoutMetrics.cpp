#include "KavroApp/NowPlayingBar/BarLayoutMetrics.h"

#include <algorithm>
#include <cmath>

namespace kavro {

namespace {
double clamp(double x, double low, double high) { return std::min(std::max(x, low), high); }
} // namespace

BarLayoutMetrics BarLayoutMetrics::forWidth(double width)
{
    BarLayoutMetrics m;
    const double c = width >= 1200 ? 0.0 : std::min((1200 - width) / 480, 1.0);
    const double e = std::max(width - 32, 240.0);
    m.transportClusterWidth = 500 - 140 * c;
    m.transportSpacing = 22 - 14 * c;
    m.playPauseHitSize = 44 - 8 * c;
    m.timeLabelWidth = 36 - 8 * c;
    m.scrubberSpacing = 8 - 3 * c;
    m.volumeMaxWidth = std::max(160 - 52 * c, 108.0);
    const double g = e / 2 - m.transportClusterWidth / 2;
    if (width < 820) {
        const double v = std::min((820 - width) / 220, 1.0);
        m.detailsMaxWidth =
            std::max(std::min(std::max(g - 56, 84.0), std::min(0.255 * width * (1 - 0.14 * v), 280 - 192 * v)), 68.0);
        m.seekRowWidth = 64;
        m.isNarrow = true;
        m.titleFontSize = 15 - 2 * c;
        m.artistFontSize = 13 - 2 * c;
        m.showsHiFiReadouts = false;
    } else {
        m.detailsMaxWidth = clamp(e / 2 - 2 * m.transportSpacing - m.playPauseHitSize / 2 - 176, 68, 280);
        m.seekRowWidth = clamp(0.48 * e, 520, 720);
        m.isNarrow = false;
        m.titleFontSize = 15;
        m.artistFontSize = 13;
        m.showsHiFiReadouts = g - 74 - m.detailsMaxWidth >= 64 && g - m.volumeMaxWidth >= 64;
    }
    return m;
}

namespace BarLayoutRules {

double detailsColumnWidth(double detailsMaxWidth, std::optional<double> transportLeading)
{
    if (!transportLeading || *transportLeading <= artworkSide)
        return detailsMaxWidth;
    return std::min(detailsMaxWidth, std::max(*transportLeading - artworkSide - 2 * columnGap, minimumCutColumnWidth));
}

std::optional<double> acceptTransportLeading(std::optional<double> current, double x)
{
    if (x <= 1)
        return current;
    if (current && std::abs(*current - x) <= 0.5)
        return current;
    return x;
}

} // namespace BarLayoutRules

} // namespace kavro
