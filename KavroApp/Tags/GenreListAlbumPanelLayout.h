// How an album panel of the genre list lays out at a width: the width inside its side paddings, the
// artwork's side, whether the artwork sits beside everything (large), beside the titles (medium) or
// centred above them (small), the track list's columns and how many placeholder rows stand in for
// its tracks. Shared by the real panels and their placeholders, so one replaces the other in place.
// Pure.
#pragma once

namespace kavro {

namespace GenreListAlbumPanelLayout {

inline constexpr double kSidePadding = 24;
inline constexpr double kTopPadding = 26;
inline constexpr double kBottomPadding = 28;
inline constexpr double kOuterVerticalPadding = 4; // above and below the card
inline constexpr double kCornerRadius = 12;
inline constexpr double kSectionSpacing = 24;     // between the stacked sections
inline constexpr double kLargeArtworkSpacing = 28; // artwork to the text in the large arrangement
inline constexpr double kMediumArtworkSpacing = 20;
inline constexpr double kLargeLayoutWidth = 1000;
inline constexpr double kMediumLayoutWidth = 640;

struct Metrics {
    double layoutWidth = 0;
    double artSize = 120;
    int columnCount = 1;
    int skeletonRowCount = 3;
    bool usesLargeLayout = false;
    bool usesMediumLayout = false;
    friend bool operator==(const Metrics&, const Metrics&) = default;
};

Metrics metrics(double contentWidth, int trackCount) noexcept;

// The placeholder rows for a track count, capped by the arrangement (8 in the large, else 12).
int skeletonRowCount(int trackCount, bool large) noexcept;

} // namespace GenreListAlbumPanelLayout

} // namespace kavro
