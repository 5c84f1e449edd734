// The standard playback bar's width-driven sizes, and the rules that keep the title column clear of
// the transport. Pure values and functions; any thread.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include <QRect>

namespace kavro {

// The pixel rectangle a laid-out box covers: edges rounded, so neighbours share an edge.
inline QRect snappedBarRect(double x, double y, double w, double h)
{
    const int left = int(std::lround(x));
    const int top = int(std::lround(y));
    return QRect(left, top, std::max(0, int(std::lround(x + w)) - left), std::max(0, int(std::lround(y + h)) - top));
}

struct BarLayoutMetrics {
    double detailsMaxWidth = 0;       // upper bound of the title/artist column
    double seekRowWidth = 0;          // wide: centred scrubber row; narrow: blank lead-in before a full-width one
    bool isNarrow = false;
    double transportSpacing = 0;
    double playPauseHitSize = 0;
    double transportClusterWidth = 0; // grows by 152 when the readouts flank it
    double volumeMaxWidth = 0;
    double timeLabelWidth = 0;        // elapsed label; the duration label takes its natural width, at least 40
    double scrubberSpacing = 0;
    double titleFontSize = 0;
    double artistFontSize = 0;
    bool showsHiFiReadouts = false;

    // The metrics for a bar `width` points wide.
    static BarLayoutMetrics forWidth(double width);
};

// The compact bar's sizes: a standard set for the main window and the style preview, a smaller one
// for the floating widget; the standard set grows with the width of the space the bar lives in.
struct CompactLayoutMetrics {
    double artworkSize, artworkLeadingPadding, artworkTrailingPadding, infoHorizontalPadding, verticalPadding,
        transportHorizontalPadding, transportSpacing, skipGroupSpacing, skipButtonHitSize, playPauseHitSize, skipIconSize,
        playPauseIconSize, secondaryIconSize, volumeIconSize, volumeButtonHeight, volumeEdgePadding, titleFontSize,
        artistFontSize, scrubberBarHeight, timeFontSize, elapsedLabelWidth, volumeButtonWidth;

    static CompactLayoutMetrics standard();
    static CompactLayoutMetrics flowWidget();
    // Each field to the nearest half point of v × s (halves away from zero); the artwork grows by
    // 45 % and the vertical padding by 15 % of the scale's growth. A scale of exactly 1 changes nothing.
    CompactLayoutMetrics scaled(double s) const;
    // The 22 fields in declaration order.
    std::array<double, 22> fields() const;

    // 1.0 up to 720 wide, 1.1 at 1100, 1.18 from 1700.
    static double responsiveScale(double width);
    // The bar's widest: 700 up to 720 wide, 800 at 1100, 900 from 1700.
    static double maxWidth(double width);
    // The standard set scaled for the width.
    static CompactLayoutMetrics forWidth(double width);
    // Half the tallest of artwork, play/pause and volume button, plus the vertical padding: round ends.
    double cornerRadius() const;
};

namespace BarLayoutRules {

// Artwork 64 and the band's fixed gaps.
constexpr double artworkSide = 64;
constexpr double bandHeight = 64;
constexpr double topBandHeight = 48;
constexpr double columnGap = 10;
constexpr double minimumCutColumnWidth = 48;
constexpr double fadeWidth = 28;
constexpr double readoutWidth = 64;
constexpr double readoutSpacing = 12;

// The title column's width: the details bound, cut 10 short of a measured transport edge (never
// below 48); an edge of 64 or less is not a measurement of the transport.
double detailsColumnWidth(double detailsMaxWidth, std::optional<double> transportLeading);

// The stored transport edge after a new measurement x: values of 1 or less and moves of 0.5 or less
// are ignored.
std::optional<double> acceptTransportLeading(std::optional<double> current, double x);

} // namespace BarLayoutRules

} // namespace kavro
