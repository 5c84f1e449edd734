// How every round-tile grid (artists, genres, composers) packs its tiles into columns for a width:
// the column count, the tile diameter, the gaps and the side padding. Pure; any thread.
#pragma once

#include <algorithm>
#include <QtGlobal>

namespace kavro {

struct ArtistGridMetrics {
    struct Layout {
        qint64 columnCount = 1;        // 1 ... 32
        double tileSize = 160;         // the avatar diameter; at least 110
        double spacing = 16;           // between the tiles of a row
        double rowSpacing = 20;        // between rows
        double horizontalPadding = 24; // on each side of the rows; at least 24

        friend bool operator==(const Layout&, const Layout&) = default;

        // Width of the tiles of one row and the gaps between them.
        double rowWidth() const { return tileSize * double(columnCount) + spacing * double(std::max<qint64>(columnCount - 1, 0)); }
    };

    static constexpr double kMaximumWidth = 100000;
    static constexpr double kMinimumPreferredTile = 110;
    static constexpr double kMaximumPreferredTile = 320;
    static constexpr double kSideMargin = 24;
    static constexpr double kSpacing = 16;
    static constexpr double kRowSpacing = 20;
    static constexpr double kMinimumTile = 110;
    static constexpr qint64 kMaximumColumns = 32;

    // availableWidth includes the side margins; a negative or NaN width counts as 0. The columns fill
    // the usable width exactly, so tiles come out at or above the preferred size (which is clamped to
    // 110...320), and a narrow area gets one column of the preferred size rather than a smaller tile.
    static Layout compute(double availableWidth, double preferredTileSize);
};

} // namespace kavro
