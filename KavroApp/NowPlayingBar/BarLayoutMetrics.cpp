/*
 * Computes the sizes of the two playback bars from their width, mostly by straight lines between a
 * few breakpoints with limits at the ends. The standard bar gets its sizes from
 * BarLayoutMetrics::forWidth, and BarLayoutRules then narrows the title column to the measured
 * transport edge. The compact bar starts from a fixed table of sizes and scales it. Nothing here
 * keeps state, so the same width gives the same sizes.
 */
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
    // Compression: 0 from 1200 wide up, 1 from 720 down. At 960 it is 0.5, giving a 430 cluster,
    // 15 spacing and a 40 play button.
    const double c = width >= 1200 ? 0.0 : std::min((1200 - width) / 480, 1.0);
    const double e = std::max(width - 32, 240.0);
    m.transportClusterWidth = 500 - 140 * c;
    m.transportSpacing = 22 - 14 * c;
    m.playPauseHitSize = 44 - 8 * c;
    m.timeLabelWidth = 36 - 8 * c;
    m.scrubberSpacing = 8 - 3 * c;
    m.volumeMaxWidth = std::max(160 - 52 * c, 108.0);
    // Room on each side of the centred transport cluster.
    const double g = e / 2 - m.transportClusterWidth / 2;
    if (width < 820) {
        // Runs from 0 at 820 to 1 at 600 and tightens the title bound further. At 720 the room
        // left, 164 - 56 = 108, is the smallest of the upper limits and wins.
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
        // 74 is the artwork and its gap. With the title at its 280 cap the first test needs 418 a
        // side, which a bar reaches at 1368 wide: 1336 / 2 - 250.
        m.showsHiFiReadouts = g - 74 - m.detailsMaxWidth >= 64 && g - m.volumeMaxWidth >= 64;
    }
    return m;
}

namespace BarLayoutRules {

double detailsColumnWidth(double detailsMaxWidth, std::optional<double> transportLeading)
{
    if (!transportLeading || *transportLeading <= artworkSide)
        return detailsMaxWidth;
    // Two gaps, one on each side of the column: an edge at 200 leaves 200 - 64 - 20 = 116; an edge
    // at 110 would leave 26 and gets 48.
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

CompactLayoutMetrics CompactLayoutMetrics::standard()
{
    // Values go to the fields by position, so a field added or moved in the struct needs the same
    // change in both tables.
    return {32, 16, 8, 6, 4, 12, 10, 6, 36, 40, 14, 20, 11, 12, 28, 16, 11, 10, 3, 9, 32, 20};
}

CompactLayoutMetrics CompactLayoutMetrics::flowWidget()
{
    return {24, 5, 3, 2, 3, 4, 5, 3, 26, 28, 11, 14, 9, 10, 20, 5, 10, 9, 2, 8, 28, 18};
}

std::array<double, 22> CompactLayoutMetrics::fields() const
{
    return {artworkSize, artworkLeadingPadding, artworkTrailingPadding, infoHorizontalPadding, verticalPadding,
            transportHorizontalPadding, transportSpacing, skipGroupSpacing, skipButtonHitSize, playPauseHitSize, skipIconSize,
            playPauseIconSize, secondaryIconSize, volumeIconSize, volumeButtonHeight, volumeEdgePadding, titleFontSize,
            artistFontSize, scrubberBarHeight, timeFontSize, elapsedLabelWidth, volumeButtonWidth};
}

CompactLayoutMetrics CompactLayoutMetrics::scaled(double s) const
{
    if (s == 1)
        return *this;
    const auto half = [](double v, double f) { return std::round(2 * v * f) / 2; };
    CompactLayoutMetrics m = *this;
    double* all[] = {&m.artworkSize, &m.artworkLeadingPadding, &m.artworkTrailingPadding, &m.infoHorizontalPadding,
                     &m.verticalPadding, &m.transportHorizontalPadding, &m.transportSpacing, &m.skipGroupSpacing,
                     &m.skipButtonHitSize, &m.playPauseHitSize, &m.skipIconSize, &m.playPauseIconSize, &m.secondaryIconSize,
                     &m.volumeIconSize, &m.volumeButtonHeight, &m.volumeEdgePadding, &m.titleFontSize, &m.artistFontSize,
                     &m.scrubberBarHeight, &m.timeFontSize, &m.elapsedLabelWidth, &m.volumeButtonWidth};
    // The pointers lead into the copy m, so comparing addresses tells which field is at hand. At
    // scale 1.1 the 32 artwork uses 1.045 and 33.44 rounds to 33.5, while the 11 title gives 12.1
    // and rounds to 12.
    for (double* field : all) {
        double f = s;
        if (field == &m.artworkSize)
            f = 1 + (s - 1) * 0.45;
        else if (field == &m.verticalPadding)
            f = 1 + (s - 1) * 0.15;
        *field = half(*field, f);
    }
    return m;
}

double CompactLayoutMetrics::responsiveScale(double w)
{
    if (w <= 720)
        return 1.0;
    if (w <= 1100)
        return 1 + (w - 720) / 380 * 0.1;
    return 1.1 + std::min((w - 1100) / 600, 1.0) * 0.08;
}

double CompactLayoutMetrics::maxWidth(double w)
{
    if (w <= 720)
        return 700;
    if (w <= 1100)
        return 700 + (w - 720) / 380 * 100;
    return 800 + std::min((w - 1100) / 600, 1.0) * 100;
}

CompactLayoutMetrics CompactLayoutMetrics::forWidth(double width) { return standard().scaled(responsiveScale(width)); }

double CompactLayoutMetrics::cornerRadius() const
{
    // The standard set gives 4 + 40 / 2 = 24.
    return verticalPadding + std::max({artworkSize, playPauseHitSize, volumeButtonHeight}) / 2;
}

} // namespace kavro
