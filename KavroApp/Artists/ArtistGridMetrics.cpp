#include "KavroApp/Artists/ArtistGridMetrics.h"

#include <algorithm>
#include <cmath>

namespace kavro {

namespace {

// Comparisons carry a little slack so a tile that lands exactly on a limit in decimal still counts.
constexpr double kArtistMinimumTileCompared = 109.999;
constexpr double kArtistTileCapCompared = 320.01;
constexpr double kArtistTieTolerance = 0.01;

} // namespace

ArtistGridMetrics::Layout ArtistGridMetrics::compute(double availableWidth, double preferredTileSize)
{
    const double padded = availableWidth >= 0 ? availableWidth : 0; // NaN fails the test too
    const double width = std::min(padded, kMaximumWidth);
    double preferred = preferredTileSize;
    if (!(preferred > kMinimumPreferredTile))
        preferred = kMinimumPreferredTile;
    else if (preferred > kMaximumPreferredTile)
        preferred = kMaximumPreferredTile;
    const double usable = std::max(width - 2 * kSideMargin, preferred);
    const qint64 limit
        = std::clamp<qint64>(qint64(std::floor((usable + kSpacing) / (kMinimumTile + kSpacing))), 1, kMaximumColumns);
    const auto exactTile = [usable](qint64 n) { return (usable - kSpacing * double(n - 1)) / double(n); };

    double best = std::min(preferred, usable);
    qint64 columns = 1;
    for (qint64 n = 1; n <= limit; ++n) {
        const double exact = exactTile(n);
        if (n >= 2 && exact < kArtistMinimumTileCompared)
            break;
        const double candidate = std::min(preferred, exact);
        if (candidate > best + kArtistTieTolerance || std::abs(candidate - best) <= kArtistTieTolerance) {
            best = candidate; // a tie goes to more columns
            columns = n;
        }
    }
    double tile = std::max(exactTile(columns), kMinimumTile);
    // Tiles far above the cap take another column while one more still fits.
    while (columns <= kMaximumColumns - 1 && tile > kArtistTileCapCompared) {
        const double next = (usable - kSpacing * double(columns)) / double(columns + 1);
        if (next < kArtistMinimumTileCompared)
            break;
        ++columns;
        tile = next;
    }
    Layout layout;
    layout.columnCount = columns;
    layout.tileSize = tile;
    layout.spacing = kSpacing;
    layout.rowSpacing = kRowSpacing;
    layout.horizontalPadding = std::max((padded - layout.rowWidth()) / 2, kSideMargin);
    return layout;
}

} // namespace kavro
