// Layout of every album tile grid: from the usable width and the preferred tile size, the column count,
// tile side, gap and side padding, plus the layout constants the grid views share and small row geometry.
// A plain value with pure static functions; any thread. Limits absent from a call are read from the
// process environment at that call (nothing is cached), so diagnostics can change them between passes.
#pragma once

#include <optional>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringView>

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/LibraryNavigation.h"

namespace kavro {

struct AlbumGridMetrics {
    double layoutWidth = 0; // after the maximum layout width cap
    qint64 columnCount = 0;
    double tileSize = 0;    // side of one square tile artwork
    double spacing = 0;     // gap between tiles in a row; compute() always sets tileSpacing
    double horizontalPadding = 0;

    friend bool operator==(const AlbumGridMetrics&, const AlbumGridMetrics&) = default;

    // Shared layout constants. The gap constant cannot share the field's name in C++, hence tileSpacing.
    static constexpr double tileSpacing = 16;
    static constexpr double minEdge = 24;
    static constexpr double titleAlignedLeadingEdge = 24;
    static constexpr double trailingEdge = 24;
    static constexpr double minTileSize = 120;
    static constexpr double maxTileSize = 400;
    static constexpr double rowVerticalSpacing = 20;
    static constexpr double minimumBrowseContentWidth = 580;
    static constexpr double tileArtToCaptionSpacing = 6;
    static constexpr double tileCaptionLineSpacing = 1;
    static constexpr double tileCaptionBlockHeight = 45;
    static constexpr double expansionPanelTopInset = 6;
    static constexpr double defaultMaxLayoutWidth = 100000;
    static constexpr qint64 maxColumnCount = 32;
    static constexpr double viewportQuantizationStep = 8;
    static constexpr QStringView maxLayoutWidthEnvironmentKey = u"KAVRO_ALBUM_GRID_MAX_LAYOUT_WIDTH";
    static constexpr QStringView maxColumnCountEnvironmentKey = u"KAVRO_ALBUM_GRID_MAX_COLUMNS";
    static constexpr QStringView simulatedViewportWidthEnvironmentKey = u"KAVRO_ALBUM_GRID_SIMULATED_VIEWPORT_WIDTH";

    // What one layout pass asks for; use designated initialisers and leave the optional limits out to
    // read them from the process environment.
    struct Request {
        double availableWidth = 0;
        double preferredTileSize = 0;
        std::optional<double> maxLayoutWidth;
        std::optional<qint64> maxColumnCount; // at least 1 when given
        // The width the columns follow (the grid's own or the simulated viewport width); availableWidth when absent.
        std::optional<double> layoutReferenceWidth;
        // The current column count on a viewport-driven re-layout: kept while its tiles stay acceptable.
        std::optional<qint64> holdingColumnCount;
    };

    // Widths must be finite. spacing is always 16, the padding never below 24, the column count in [1, K].
    static AlbumGridMetrics compute(const Request& request);

    static double effectiveMaxLayoutWidth(const QProcessEnvironment& environment);
    static qint64 effectiveMaxColumnCount(const QProcessEnvironment& environment);
    // A diagnostic width the grid lays out for in place of the measured one; absent unless set and > 0.
    static std::optional<double> simulatedViewportWidth(const QProcessEnvironment& environment);

    // Rounds down to the live window quantum when it is above 1 and below the width; else snaps to 8.
    static double quantizedViewportWidth(double width);
    static double effectiveMinTileSize(double layoutWidth) noexcept;
    static double hoverPlayButtonDiameter(double tileSize) noexcept;
    static double hoverPlayButtonPadding(double tileSize) noexcept;
    static double leadingContentInset(double horizontalPadding) noexcept;
    static double spacerCenteredLeadingInset(double containerWidth, double contentWidth) noexcept;

    double leadingPadding() const noexcept { return horizontalPadding; }
    double trailingPadding() const noexcept { return horizontalPadding > 24.5 ? horizontalPadding : 24; }
    double totalHorizontalInset() const noexcept { return leadingPadding() + trailingPadding(); }
    double tileRowContentHeight() const noexcept { return tileSize + tileArtToCaptionSpacing + tileCaptionBlockHeight; }
    double tileBandWidth() const noexcept;

    qint64 rowCount(qint64 albumCount) const noexcept;
    double estimatedTileRowBottomY(qint64 rowIndex) const noexcept;
    double estimatedExpansionPanelOffsetY(qint64 rowIndex) const noexcept;
    QList<AlbumSummary> albumsForRow(qint64 row, const QList<AlbumSummary>& albums) const;
    // Row of the first album with the same album key.
    std::optional<qint64> rowIndex(const AlbumSummary& album, const QList<AlbumSummary>& albums) const;
    // Row of the first album whose artist and title both equal the expansion's.
    std::optional<qint64> expandedRowIndex(const std::optional<LibraryNavigation::AlbumsExpansion>& expanded,
                                           const QList<AlbumSummary>& albums) const;
    // True when other has another column count or a tile size more than 0.05 away.
    bool layoutAffectsTileGeometry(const AlbumGridMetrics& other) const noexcept;
};

} // namespace kavro
