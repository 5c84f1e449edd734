/*
 * Checks the arithmetic that turns an available width into an album grid: first a column count,
 * then a tile size and side padding, and from those the rows, heights and panel offsets. Limits
 * that a request leaves out are read from environment variables, so tests calling compute or
 * quantizedViewportWidth run on a fixture that unsets them first. The parsing tests pass their own
 * QProcessEnvironment instead, and the geometry tests fill in the metrics by hand. Row lookups
 * work on a generated album list whose indexes divide by the column count to give the row.
 */
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <QList>
#include <QProcessEnvironment>
#include <QString>

#include "LibraryCore/Browse/AlbumGridMetrics.h"
#include "ScopedEnvironmentVariable.h"

using namespace kavro;
using kavro::test::ScopedEnvironmentVariable;

namespace {

// Every layout tuning variable unset, so the defaults apply.
class AlbumGridMetricsTest : public ::testing::Test {
protected:
    // These members are built before a test body runs and destroyed after it, so an override
    // declared inside a body nests within them and ends first.
    ScopedEnvironmentVariable maxWidth{"KAVRO_ALBUM_GRID_MAX_LAYOUT_WIDTH", std::nullopt};
    ScopedEnvironmentVariable maxColumns{"KAVRO_ALBUM_GRID_MAX_COLUMNS", std::nullopt};
    ScopedEnvironmentVariable simulated{"KAVRO_ALBUM_GRID_SIMULATED_VIEWPORT_WIDTH", std::nullopt};
    ScopedEnvironmentVariable liveQuant{"KAVRO_ALBUM_GRID_LIVE_QUANT", std::nullopt};
};

// One request with the metrics it must produce. Spacing has no field because the loop expects the
// same 16 for each row.
struct LayoutCase {
    const char* name;
    AlbumGridMetrics::Request request;
    // Width the columns are packed into, which differs from the available width when a limit or
    // reference width applies.
    double layoutWidth;
    qint64 columns;
    double tile;
    // Side padding including any centring margin: a 1200 layout in 2000 available gives 24 + (2000
    // - 1200) / 2 = 424.
    double padding;
};

// The column count is the number of preferred tiles plus gaps that fit, and the tiles then stretch
// to fill the rest. For 1000 wide at 160: 1000 - 2 * 24 = 952 usable, (952 + 16) / (160 + 16) =
// 5.5, so 5 columns, and (952 - 4 * 16) / 5 = 177.6.
TEST_F(AlbumGridMetricsTest, ComputeReproducesTheWorkedLayouts)
{
    // Several rows pin a limit overriding the plain fit. At 5000 wide 36 columns would fit but 32
    // is the maximum, so tiles grow to (4952 - 31 * 16) / 32 = 139.25. A preferred 400 in 1000
    // fits 2 columns of 468, above the 400 limit, so a third brings them to 306.667. Holding 6
    // columns at 1270 gives an accepted 190.333, while holding 4 at 1000 would give 226 and is
    // dropped. A single 100-wide column keeps the 120 minimum although only 52 is usable.
    const LayoutCase cases[] = {
        {"1000 wide", {.availableWidth = 1000, .preferredTileSize = 160}, 1000, 5, 177.6, 24},
        {"300 wide", {.availableWidth = 300, .preferredTileSize = 160}, 300, 1, 252, 24},
        {"100 wide", {.availableWidth = 100, .preferredTileSize = 160}, 100, 1, 120, 24},
        {"0 wide", {.availableWidth = 0, .preferredTileSize = 160}, 0, 1, 120, 24},
        {"negative width", {.availableWidth = -5, .preferredTileSize = 160}, 0, 1, 120, 24},
        {"5000 wide hits 32 columns", {.availableWidth = 5000, .preferredTileSize = 120}, 5000, 32, 139.25, 24},
        {"preferred 999 taken as 400", {.availableWidth = 1000, .preferredTileSize = 999}, 1000, 3, 306.667, 24},
        {"preferred 50 taken as 120", {.availableWidth = 1000, .preferredTileSize = 50}, 1000, 7, 122.286, 24},
        {"max layout width centres",
         {.availableWidth = 2000, .preferredTileSize = 160, .maxLayoutWidth = 1200}, 1200, 6, 178.667, 424},
        {"narrower reference centres",
         {.availableWidth = 1000, .preferredTileSize = 160, .layoutReferenceWidth = 700}, 700, 3, 206.667, 174},
        {"wider reference overflows",
         {.availableWidth = 700, .preferredTileSize = 160, .layoutReferenceWidth = 1000}, 1000, 5, 120, 24},
        {"hold 6 keeps more columns",
         {.availableWidth = 1000, .preferredTileSize = 160, .holdingColumnCount = 6}, 1000, 6, 145.333, 24},
        {"hold 4 would make tiles too large",
         {.availableWidth = 1000, .preferredTileSize = 160, .holdingColumnCount = 4}, 1000, 5, 177.6, 24},
        {"1270 wide without hold", {.availableWidth = 1270, .preferredTileSize = 160}, 1270, 7, 160.857, 24},
        {"1270 wide holding 6",
         {.availableWidth = 1270, .preferredTileSize = 160, .holdingColumnCount = 6}, 1270, 6, 190.333, 24},
        {"hold above the column maximum is ignored",
         {.availableWidth = 1000, .preferredTileSize = 160, .maxColumnCount = 32, .holdingColumnCount = 40},
         1000, 5, 177.6, 24},
        {"two columns allowed, not centred so no 400 cap",
         {.availableWidth = 1000, .preferredTileSize = 160, .maxColumnCount = 2}, 1000, 2, 468, 24},
        {"large tiles split into a third column",
         {.availableWidth = 3000, .preferredTileSize = 400, .maxLayoutWidth = 1000, .maxColumnCount = 3},
         1000, 3, 306.667, 1024},
    };
    for (const LayoutCase& c : cases) {
        // Names the table row in a failure message, since the expectations below are shared by the
        // whole table.
        SCOPED_TRACE(c.name);
        const AlbumGridMetrics metrics = AlbumGridMetrics::compute(c.request);
        EXPECT_DOUBLE_EQ(metrics.layoutWidth, c.layoutWidth);
        EXPECT_EQ(metrics.columnCount, c.columns);
        // The table rounds repeating fractions such as 920 / 3 to three decimals, so an exact
        // comparison would fail.
        EXPECT_NEAR(metrics.tileSize, c.tile, 0.001);
        EXPECT_DOUBLE_EQ(metrics.spacing, 16);
        EXPECT_NEAR(metrics.horizontalPadding, c.padding, 0.001);
    }
}

TEST_F(AlbumGridMetricsTest, ComputeReadsAbsentLimitsFromTheEnvironmentAtEachCall)
{
    // Neither limit is set here, which is what makes compute consult the environment; the same
    // request is reused so that just the variables differ between calls.
    const AlbumGridMetrics::Request request{.availableWidth = 1000, .preferredTileSize = 160};
    {
        ScopedEnvironmentVariable columns{"KAVRO_ALBUM_GRID_MAX_COLUMNS", "3"};
        EXPECT_EQ(AlbumGridMetrics::compute(request).columnCount, 3);
    }
    {
        // 700 leaves 652 usable, and (652 + 16) / 176 = 3.8 gives 3 columns. No column limit is
        // set in this block, so the 3 comes from the width alone.
        ScopedEnvironmentVariable width{"KAVRO_ALBUM_GRID_MAX_LAYOUT_WIDTH", "700"};
        const AlbumGridMetrics metrics = AlbumGridMetrics::compute(request);
        EXPECT_DOUBLE_EQ(metrics.layoutWidth, 700);
        EXPECT_EQ(metrics.columnCount, 3);
    }
    // Both overrides ended with their blocks, so the count returns to 5. A limit cached from an
    // earlier call would show up here.
    EXPECT_EQ(AlbumGridMetrics::compute(request).columnCount, 5);
}

TEST_F(AlbumGridMetricsTest, HugeWidthsStayWellDefined)
{
    // About 1e30 / 176 columns would fit, far beyond the qint64 range, and converting such a
    // double to an integer is undefined behaviour in C++. The count therefore has to be limited
    // before conversion, and the result must be the requested 4.
    const AlbumGridMetrics metrics = AlbumGridMetrics::compute(
        {.availableWidth = 1e30, .preferredTileSize = 160, .maxLayoutWidth = 1e30, .maxColumnCount = 4});
    EXPECT_EQ(metrics.columnCount, 4);
    EXPECT_GT(metrics.tileSize, 400);
}

// Text that is not entirely a positive integer falls back to the default of 32 instead of being
// partly parsed: "12a" does not become 12, and a leading space is refused too.
TEST(AlbumGridEnvironmentTest, MaxColumnCountAcceptsOnlyWholePositiveIntegers)
{
    // The twenty-digit value exceeds qint64 and falls back rather than wrapping or saturating,
    // while the largest qint64 itself is accepted, so no upper limit is imposed on a valid number.
    const struct {
        std::optional<QString> text;
        qint64 expected;
    } cases[] = {
        {std::nullopt, 32},
        {QStringLiteral("0"), 32},
        {QStringLiteral("-3"), 32},
        {QStringLiteral("12a"), 32},
        {QStringLiteral(" 12"), 32},
        {QStringLiteral(""), 32},
        {QStringLiteral("+"), 32},
        {QStringLiteral("1.5"), 32},
        {QStringLiteral("99999999999999999999"), 32},
        {QStringLiteral("+12"), 12},
        {QStringLiteral("1000"), 1000},
        {QStringLiteral("9223372036854775807"), std::numeric_limits<qint64>::max()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or(QStringLiteral("<unset>")).toStdString());
        QProcessEnvironment environment;
        // The unset row leaves the variable out altogether instead of inserting a value for it.
        if (c.text)
            environment.insert(QStringLiteral("KAVRO_ALBUM_GRID_MAX_COLUMNS"), *c.text);
        EXPECT_EQ(AlbumGridMetrics::effectiveMaxColumnCount(environment), c.expected);
    }
}

TEST(AlbumGridEnvironmentTest, WidthsAcceptOnlyWholePositiveNumbers)
{
    // Each text is given to both variables because they share the parsing rule but differ in the
    // fallback: 100000 for the maximum layout width, no value for the simulated width. Exponents,
    // fractions and a plus sign are accepted; units, surrounding spaces, a decimal comma, nan and
    // inf are not.
    const struct {
        QString text;
        double maxLayoutWidth;
        std::optional<double> simulated;
    } cases[] = {
        {QStringLiteral("1e3"), 1000, 1000},
        {QStringLiteral("+850.5"), 850.5, 850.5},
        {QStringLiteral(" 900"), 100000, std::nullopt},
        {QStringLiteral("900px"), 100000, std::nullopt},
        {QStringLiteral("900 "), 100000, std::nullopt},
        {QStringLiteral("0"), 100000, std::nullopt},
        {QStringLiteral("-40"), 100000, std::nullopt},
        {QStringLiteral(""), 100000, std::nullopt},
        {QStringLiteral("900,5"), 100000, std::nullopt},
        {QStringLiteral("nan"), 100000, std::nullopt},
        {QStringLiteral("inf"), 100000, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("KAVRO_ALBUM_GRID_MAX_LAYOUT_WIDTH"), c.text);
        environment.insert(QStringLiteral("KAVRO_ALBUM_GRID_SIMULATED_VIEWPORT_WIDTH"), c.text);
        EXPECT_DOUBLE_EQ(AlbumGridMetrics::effectiveMaxLayoutWidth(environment), c.maxLayoutWidth);
        EXPECT_EQ(AlbumGridMetrics::simulatedViewportWidth(environment), c.simulated);
    }
    EXPECT_DOUBLE_EQ(AlbumGridMetrics::effectiveMaxLayoutWidth(QProcessEnvironment()), 100000);
    EXPECT_EQ(AlbumGridMetrics::simulatedViewportWidth(QProcessEnvironment()), std::nullopt);
}

// Widths round to the nearest multiple of 8 here, and a positive width never drops to zero: 2
// would round to 0 but becomes one full step, 8.
TEST_F(AlbumGridMetricsTest, QuantizedViewportWidthFollowsTheLiveQuantum)
{
    EXPECT_DOUBLE_EQ(AlbumGridMetrics::quantizedViewportWidth(1001.7), 1000);
    EXPECT_DOUBLE_EQ(AlbumGridMetrics::quantizedViewportWidth(2), 8);
    // A quantum of 1 does not make the steps finer: 1001.7 still gives 1000 rather than 1002, and
    // 1004, halfway between 1000 and 1008, goes up.
    ScopedEnvironmentVariable quantum{"KAVRO_ALBUM_GRID_LIVE_QUANT", "1"};
    EXPECT_DOUBLE_EQ(AlbumGridMetrics::quantizedViewportWidth(1001.7), 1000);
    EXPECT_DOUBLE_EQ(AlbumGridMetrics::quantizedViewportWidth(1004), 1008);
}

TEST(AlbumGridMetricsGeometryTest, DerivedValues)
{
    // The 24.3 padding differs slightly from the base 24 on purpose: the trailing side comes back
    // as 24, so the total inset is 24.3 + 24 = 48.3. A padding of 30 is kept as it is on the
    // trailing side.
    AlbumGridMetrics metrics{.layoutWidth = 1000, .columnCount = 5, .tileSize = 177.6, .spacing = 16, .horizontalPadding = 24.3};
    EXPECT_DOUBLE_EQ(metrics.trailingPadding(), 24);
    EXPECT_DOUBLE_EQ(metrics.totalHorizontalInset(), 48.3);
    metrics.horizontalPadding = 30;
    EXPECT_DOUBLE_EQ(metrics.trailingPadding(), 30);
    // A row is the tile plus 51, so 177.6 gives 228.6. Rows repeat every 248.6, which leaves 20
    // between them, and the expansion panel starts 6 below its row's bottom.
    EXPECT_DOUBLE_EQ(metrics.tileRowContentHeight(), 228.6);
    EXPECT_NEAR(metrics.tileBandWidth(), 952, 1e-9);
    EXPECT_NEAR(metrics.estimatedTileRowBottomY(2), 228.6 + 248.6 * 2, 1e-9);
    // Row -1 stands for the position above the first row: its bottom is 0 and the panel offset is
    // just the gap of 6.
    EXPECT_DOUBLE_EQ(metrics.estimatedTileRowBottomY(-1), 0);
    EXPECT_DOUBLE_EQ(metrics.estimatedExpansionPanelOffsetY(-1), 6);
    EXPECT_NEAR(metrics.estimatedExpansionPanelOffsetY(0), 234.6, 1e-9);

    // Row counts round up, so 12 albums in 5 columns need 3 rows while 10 fill exactly 2.
    // Default-constructed metrics report 0 rows.
    EXPECT_EQ(metrics.rowCount(12), 3);
    EXPECT_EQ(metrics.rowCount(10), 2);
    EXPECT_EQ(metrics.rowCount(0), 0);
    EXPECT_EQ(AlbumGridMetrics{}.rowCount(12), 0);

    // The button is 0.21 of the tile, kept within 28 to 40: 160 gives 33.6, 100 would give 21 and
    // 400 would give 84. Its padding is 0.045 of the tile, kept within 5 to 8.
    EXPECT_DOUBLE_EQ(AlbumGridMetrics::hoverPlayButtonDiameter(100), 28);
    EXPECT_DOUBLE_EQ(AlbumGridMetrics::hoverPlayButtonDiameter(160), 33.6);
    EXPECT_DOUBLE_EQ(AlbumGridMetrics::hoverPlayButtonDiameter(400), 40);
    EXPECT_DOUBLE_EQ(AlbumGridMetrics::hoverPlayButtonPadding(100), 5);
    EXPECT_DOUBLE_EQ(AlbumGridMetrics::hoverPlayButtonPadding(160), 7.2);
    EXPECT_DOUBLE_EQ(AlbumGridMetrics::hoverPlayButtonPadding(400), 8);
    EXPECT_DOUBLE_EQ(AlbumGridMetrics::leadingContentInset(-3), 0);
    EXPECT_DOUBLE_EQ(AlbumGridMetrics::spacerCenteredLeadingInset(1000, 900), 50);
    EXPECT_DOUBLE_EQ(AlbumGridMetrics::spacerCenteredLeadingInset(800, 900), 0);
    EXPECT_DOUBLE_EQ(AlbumGridMetrics::effectiveMinTileSize(5000), 120);

    // Tile sizes are compared with a tolerance: a difference of 0.04 does not count, and the
    // second addition brings it to 0.06, which does. A different column count matters even at an
    // equal tile size.
    AlbumGridMetrics other = metrics;
    other.tileSize += 0.04;
    EXPECT_FALSE(metrics.layoutAffectsTileGeometry(other));
    other.tileSize += 0.02;
    EXPECT_TRUE(metrics.layoutAffectsTileGeometry(other));
    other = metrics;
    other.columnCount = 6;
    EXPECT_TRUE(metrics.layoutAffectsTileGeometry(other));
}

// Builds albums whose zero-based index appears in both key and title, so an expected row can be
// read off as index / columns. The artist is the same throughout.
QList<AlbumSummary> numberedAlbums(int count)
{
    QList<AlbumSummary> albums;
    for (int i = 0; i < count; ++i) {
        albums.append(AlbumSummary{.albumKey = QStringLiteral("key%1").arg(i), .album = QStringLiteral("Album %1").arg(i),
                                   .artist = QStringLiteral("Artist")});
    }
    return albums;
}

TEST(AlbumGridMetricsGeometryTest, AlbumsForRowSlicesTheList)
{
    const QList<AlbumSummary> albums = numberedAlbums(12);
    const AlbumGridMetrics metrics{.layoutWidth = 1000, .columnCount = 5, .tileSize = 177.6, .spacing = 16, .horizontalPadding = 24};

    // Row 2 starts at index 2 * 5 = 10, and 12 albums leave just two for it; the slice is
    // shortened, not padded.
    const QList<AlbumSummary> lastRow = metrics.albumsForRow(2, albums);
    ASSERT_EQ(lastRow.size(), 2);
    EXPECT_EQ(lastRow[0].albumKey, QStringLiteral("key10"));
    EXPECT_EQ(lastRow[1].albumKey, QStringLiteral("key11"));
    EXPECT_EQ(metrics.albumsForRow(0, albums).size(), 5);
    EXPECT_TRUE(metrics.albumsForRow(3, albums).isEmpty());
    EXPECT_TRUE(metrics.albumsForRow(-1, albums).isEmpty());
    // Multiplying this row by 5 would overflow qint64, so the row has to be rejected before its
    // start index is computed.
    EXPECT_TRUE(metrics.albumsForRow(std::numeric_limits<qint64>::max(), albums).isEmpty());
    EXPECT_TRUE(AlbumGridMetrics{}.albumsForRow(0, albums).isEmpty());
}

TEST(AlbumGridMetricsGeometryTest, RowOfAnAlbumAndOfTheExpansion)
{
    // Not const, because one title is replaced further down to test accent matching.
    QList<AlbumSummary> albums = numberedAlbums(12);
    const AlbumGridMetrics metrics{.layoutWidth = 1000, .columnCount = 5, .tileSize = 177.6, .spacing = 16, .horizontalPadding = 24};

    // Index 7 / 5 gives row 1. An album that is not in the list, or metrics without a usable grid,
    // gives no value rather than row 0.
    EXPECT_EQ(metrics.rowIndex(albums[7], albums), 1);
    EXPECT_EQ(metrics.rowIndex(AlbumSummary{.albumKey = QStringLiteral("missing")}, albums), std::nullopt);
    EXPECT_EQ(AlbumGridMetrics{}.rowIndex(albums[7], albums), std::nullopt);

    using Expansion = LibraryNavigation::AlbumsExpansion;
    // The expansion carries no key, so it is matched by artist and title together: index 11 / 5 is
    // row 2, and the right title under another artist finds nothing.
    EXPECT_EQ(metrics.expandedRowIndex(Expansion{.artist = QStringLiteral("Artist"), .album = QStringLiteral("Album 11")}, albums), 2);
    EXPECT_EQ(metrics.expandedRowIndex(Expansion{.artist = QStringLiteral("Other"), .album = QStringLiteral("Album 11")}, albums), std::nullopt);
    EXPECT_EQ(metrics.expandedRowIndex(std::nullopt, albums), std::nullopt);

    // A decomposed accent in the expansion still finds the precomposed title.
    albums[6].album = QStringLiteral("Caf\u00E9");
    EXPECT_EQ(metrics.expandedRowIndex(Expansion{.artist = QStringLiteral("Artist"), .album = QStringLiteral("Cafe\u0301")}, albums), 1);
}

} // namespace
