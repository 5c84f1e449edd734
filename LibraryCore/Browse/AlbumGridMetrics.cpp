/*
 * Picks a whole number of columns for a width and sizes the tiles to match, then answers row
 * questions from that result. Control runs through compute in a fixed order: the layout width
 * chooses the columns, the width really available stretches the tile, an oversized tile buys more
 * columns, and last the caller's current column count may replace the choice. The row methods work
 * from the stored column count and tile size alone, and those that divide by the column count
 * return zero or nothing when it is below one.
 */
#include "LibraryCore/Browse/AlbumGridMetrics.h"

#include <algorithm>
#include <cmath>

#include "LibraryCore/Browse/AlbumGridEnvironment.h"
#include "LibraryCore/Browse/AlbumGridViewportResizePolicy.h"

namespace kavro {

namespace {

// A variable that is unset, that wholeDouble turns down, or that is zero or negative comes back as
// absent, so callers need just one fallback path.
std::optional<double> positiveDouble(const QProcessEnvironment& environment, QStringView key)
{
    const QString name = key.toString();
    if (!environment.contains(name))
        return std::nullopt;
    const std::optional<double> value = AlbumGridEnvironment::wholeDouble(environment.value(name));
    if (!value || *value <= 0)
        return std::nullopt;
    return value;
}

// A natural tile this far below the minimum still counts as fitting (floating-point slack).
constexpr double kMinTileSlack = 119.999;
constexpr double kMaxTileSlack = 400.01;
constexpr double kTieTolerance = 0.01;

// Names compare by canonical equivalence, so a decomposed and a precomposed accent match.
bool sameText(const QString& a, const QString& b)
{
    // Plain equality goes first so that normalisation runs only for texts that differ. Case still
    // counts.
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

} // namespace

double AlbumGridMetrics::effectiveMaxLayoutWidth(const QProcessEnvironment& environment)
{
    return positiveDouble(environment, maxLayoutWidthEnvironmentKey).value_or(defaultMaxLayoutWidth);
}

// The built-in 32 is the default, not a ceiling: a variable holding 40 is accepted as 40, while 0
// or unreadable text falls back to 32.
qint64 AlbumGridMetrics::effectiveMaxColumnCount(const QProcessEnvironment& environment)
{
    const QString name = maxColumnCountEnvironmentKey.toString();
    if (!environment.contains(name))
        return maxColumnCount;
    const std::optional<qint64> value = AlbumGridEnvironment::wholeInteger(environment.value(name));
    return value && *value >= 1 ? *value : maxColumnCount;
}

std::optional<double> AlbumGridMetrics::simulatedViewportWidth(const QProcessEnvironment& environment)
{
    return positiveDouble(environment, simulatedViewportWidthEnvironmentKey);
}

// With the default quantum of 2, a width of 1001.5 becomes 1000. A quantum of 1 or less, or one
// not below the width, leads to the nearest multiple of 8 instead, and never less than 8, so a
// tiny or zero width still gives a positive result.
double AlbumGridMetrics::quantizedViewportWidth(double width)
{
    const double quantum = AlbumGridViewportResizePolicy::liveWindowQuantizationStep();
    if (quantum > 1 && quantum < width)
        return quantum * std::floor(width / quantum);
    return std::max(viewportQuantizationStep, viewportQuantizationStep * std::round(width / viewportQuantizationStep));
}

AlbumGridMetrics AlbumGridMetrics::compute(const Request& request)
{
    const double available = std::max(0.0, request.availableWidth);
    const double maxWidth = request.maxLayoutWidth
        ? *request.maxLayoutWidth
        : effectiveMaxLayoutWidth(QProcessEnvironment::systemEnvironment());
    const qint64 maxColumns = request.maxColumnCount
        ? *request.maxColumnCount
        : effectiveMaxColumnCount(QProcessEnvironment::systemEnvironment());

    // The column choice follows this width, which may differ from the available one; the tile size
    // below is still bounded by what is available.
    const double reference = std::max(0.0, request.layoutReferenceWidth.value_or(available));
    const double layout = maxWidth < reference ? maxWidth : reference;

    const double preferred = request.preferredTileSize <= minTileSize ? minTileSize
        : request.preferredTileSize > maxTileSize                     ? maxTileSize
                                                                      : request.preferredTileSize;

    // When the edges leave less than one preferred tile, the count is chosen as if exactly one
    // fitted, which yields a single column. The tile itself is sized later from the real inner
    // width, so this substitute does not enlarge it.
    double content = layout - minEdge - trailingEdge;
    if (content <= preferred)
        content = preferred;

    // Kept in floating point: a huge width must not overflow an integer conversion.
    const double fit = std::floor((content + tileSpacing) / (minTileSize + tileSpacing));
    const double limit = fit >= 1 ? std::min(double(maxColumns), fit) : std::min(double(maxColumns), 1.0);

    // The largest count whose natural tile still reaches the preferred size; ties go to more columns.
    qint64 columns = 1;
    double bestTile = std::min(preferred, content);
    // Layout width 1000 and preferred size 180 give content 952 and a fit of 7. Four columns have
    // a natural tile of 226, which reaches 180; five have 177.6, which does not, so four wins.
    // Natural tiles shrink as columns are added, so the first one below the minimum ends the
    // search.
    for (qint64 i = 1; double(i) <= limit; ++i) {
        const double natural = (content - tileSpacing * double(i - 1)) / double(i);
        if (i >= 2 && natural < kMinTileSlack)
            break;
        const double candidate = std::min(preferred, natural);
        if (candidate > bestTile + kTieTolerance) {
            columns = i;
            bestTile = candidate;
        } else if (std::abs(candidate - bestTile) <= kTieTolerance && i > columns) {
            columns = i;
            bestTile = candidate;
        }
    }

    // Columns follow the layout width, tiles stretch over the usable width.
    const double usable = layout > 0 ? std::min(layout, available) : 0;
    const double inner = std::max(0.0, usable - minEdge - trailingEdge);
    // The tile may grow past the preferred size to fill the row: 4 columns in an inner width of
    // 952 give 226. If the columns were chosen for 1000 but only 900 is available, the same 4
    // columns shrink to 201. The floor of 120 wins over fitting, so a very narrow grid can be
    // wider than its inner width.
    double tile = std::max(minTileSize, (inner - tileSpacing * double(columns - 1)) / double(columns));

    // Preferred size 400 in an inner width of 952 starts with 2 columns of 468, over the maximum,
    // and moves to 3 of about 306.7. Growth stops at the column limit or when the next tile would
    // drop below the minimum, so a tile can stay above 400 here.
    while (tile > kMaxTileSlack && columns < maxColumns) {
        const double next = (inner - tileSpacing * double(columns)) / double(columns + 1);
        if (next < kMinTileSlack)
            break;
        ++columns;
        tile = next;
    }

    // Only a layout narrower than the available width is centred; the half-point margin keeps
    // rounding noise from switching it on.
    const bool centred = available > layout + 0.5;
    if (centred)
        tile = std::min(tile, maxTileSize);

    // When centred, the leftover is split evenly: 4 tiles of 226 in 1400 form a band of 952 and
    // get 224 on each side. It takes the count and tile as arguments because a held column count
    // needs its padding worked out again.
    const auto paddingFor = [&](qint64 count, double side) {
        if (!centred)
            return minEdge;
        return std::max(minEdge, (available - (double(count) * side + tileSpacing * double(std::max<qint64>(0, count - 1)))) / 2);
    };
    double padding = paddingFor(columns, tile);

    if (request.holdingColumnCount) {
        const qint64 hold = *request.holdingColumnCount;
        if (hold >= 1 && hold <= maxColumns && hold != columns) {
            const double heldTile = (inner - tileSpacing * double(hold - 1)) / double(hold);
            // Holding more columns than chosen needs only a tile of minimum size; holding fewer
            // needs a tile not too far above the preferred one. At 180 that upper bound is 216, so
            // with an inner width of 952 and 4 columns chosen, 5 are kept at 177.6 but 3 are
            // dropped at about 306.7. The fixed 32 governs preferred sizes below 160, the factor
            // 1.2 those above.
            const bool holds = columns < hold
                ? heldTile >= kMinTileSlack
                : heldTile <= std::max(preferred + 32, 1.2 * preferred) + 0.001;
            if (holds) {
                columns = hold;
                tile = heldTile;
                padding = paddingFor(hold, heldTile);
            }
        }
    }

    return AlbumGridMetrics{
        .layoutWidth = layout,
        .columnCount = columns,
        .tileSize = tile,
        .spacing = tileSpacing,
        .horizontalPadding = padding,
    };
}

double AlbumGridMetrics::effectiveMinTileSize(double) noexcept
{
    return minTileSize;
}

// The 28 floor applies to tiles below about 133 and the 40 cap above about 190.
double AlbumGridMetrics::hoverPlayButtonDiameter(double tileSize) noexcept
{
    return std::min(std::max(0.21 * tileSize, 28.0), 40.0);
}

double AlbumGridMetrics::hoverPlayButtonPadding(double tileSize) noexcept
{
    return std::min(std::max(0.045 * tileSize, 5.0), 8.0);
}

double AlbumGridMetrics::leadingContentInset(double horizontalPadding) noexcept
{
    return horizontalPadding < 0 ? 0 : horizontalPadding;
}

double AlbumGridMetrics::spacerCenteredLeadingInset(double containerWidth, double contentWidth) noexcept
{
    return std::max(0.0, (containerWidth - contentWidth) / 2);
}

double AlbumGridMetrics::tileBandWidth() const noexcept
{
    return tileSize * double(columnCount) + spacing * double(std::max<qint64>(0, columnCount - 1));
}

qint64 AlbumGridMetrics::rowCount(qint64 albumCount) const noexcept
{
    if (columnCount < 1 || albumCount < 1)
        return 0;
    return (albumCount + columnCount - 1) / columnCount;
}

// Measured from the top of row 0 with no content inset. A tile of 226 has a row height of 277, so
// row 0 ends at 277 and row 1 at 574; the gap after the row is left out.
double AlbumGridMetrics::estimatedTileRowBottomY(qint64 rowIndex) const noexcept
{
    if (rowIndex < 0)
        return 0;
    const double height = tileRowContentHeight();
    return height + (height + rowVerticalSpacing) * double(rowIndex);
}

double AlbumGridMetrics::estimatedExpansionPanelOffsetY(qint64 rowIndex) const noexcept
{
    if (rowIndex < 0)
        return expansionPanelTopInset;
    return estimatedTileRowBottomY(rowIndex) + expansionPanelTopInset;
}

QList<AlbumSummary> AlbumGridMetrics::albumsForRow(qint64 row, const QList<AlbumSummary>& albums) const
{
    if (columnCount < 1 || row < 0)
        return {};
    // row * columnCount >= size, tested by division so a large row cannot overflow the product.
    const qint64 size = albums.size();
    // Ten albums in 4 columns make 3 rows, and row 2 returns just the last two albums.
    const qint64 rows = size / columnCount + (size % columnCount != 0 ? 1 : 0);
    if (row >= rows)
        return {};
    const qint64 start = row * columnCount;
    const qint64 end = std::min<qint64>(albums.size(), start + columnCount);
    return albums.mid(start, end - start);
}

std::optional<qint64> AlbumGridMetrics::rowIndex(const AlbumSummary& album, const QList<AlbumSummary>& albums) const
{
    if (columnCount < 1)
        return std::nullopt;
    for (qsizetype i = 0; i < albums.size(); ++i) {
        if (albums[i].albumKey == album.albumKey)
            return qint64(i) / columnCount;
    }
    return std::nullopt;
}

std::optional<qint64> AlbumGridMetrics::expandedRowIndex(
    const std::optional<LibraryNavigation::AlbumsExpansion>& expanded, const QList<AlbumSummary>& albums) const
{
    if (!expanded || columnCount < 1)
        return std::nullopt;
    for (qsizetype i = 0; i < albums.size(); ++i) {
        if (sameText(albums[i].artist, expanded->artist) && sameText(albums[i].album, expanded->album))
            return qint64(i) / columnCount;
    }
    return std::nullopt;
}

// Padding and layout width are ignored, so a change that merely shifts the tiles sideways returns
// false.
bool AlbumGridMetrics::layoutAffectsTileGeometry(const AlbumGridMetrics& other) const noexcept
{
    return other.columnCount != columnCount || std::abs(other.tileSize - tileSize) > 0.05;
}

} // namespace kavro
