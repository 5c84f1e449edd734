// The standard playback bar's width-driven sizes, and the rules that keep the title column clear of
// the transport. Pure values and functions; any thread.
#pragma once

#include <optional>

namespace kavro {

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
