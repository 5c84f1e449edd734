// Year sections of a year-sorted album grid: the grouping of the displayed albums into runs of one
// year, and the flattening of those runs into one list of rows where a header row stands before each
// run's tile rows. Header rows count in the row ids, so an album's row (the panel's row, the scroll
// targets) counts the headers above it. Also the header's fixed geometry, so the grid stays analytic.
// Pure values; any thread.
#pragma once

#include <optional>
#include <vector>
#include <QHash>
#include <QList>
#include <QString>

#include "LibraryCore/Browse/AlbumGridMetrics.h"
#include "LibraryCore/Browse/AlbumSummary.h"

namespace kavro {

struct AlbumBrowseYearSection {
    std::optional<qint64> year; // shared by every album of the section; absent for albums without one
    QList<AlbumSummary> albums; // in display order

    // The year's decimal text, or "unknown-year": the section's key for headers, the index bar and focus.
    QString id() const;
    // What the header shows: the year, or "Unknown year".
    QString headerLabel() const;

    friend bool operator==(const AlbumBrowseYearSection&, const AlbumBrowseYearSection&) = default;

    // Consecutive runs of one year (absent counts as a year of its own), in the given order; never sorts.
    static QList<AlbumBrowseYearSection> sections(const QList<AlbumSummary>& albums);
};

struct AlbumGridYearSectionedLayout {
    struct Row {
        enum class Kind { yearHeader, albumTiles };
        qint64 id = 0; // the row's index in rows
        Kind kind = Kind::yearHeader;
        qsizetype section = 0;      // index into sections
        bool isFirstInGrid = false; // headers: the first section's
        qint64 rowInSection = 0;    // tiles: counted from 0 within the section
        friend bool operator==(const Row&, const Row&) = default;
    };

    QList<AlbumBrowseYearSection> sections;
    std::vector<Row> rows;
    QHash<QString, qint64> albumRowIndexByKey; // a key twice keeps its last row
    std::vector<qint64> headerRowIds;          // ascending

    AlbumGridYearSectionedLayout() = default;
    AlbumGridYearSectionedLayout(QList<AlbumBrowseYearSection> sections, const AlbumGridMetrics& metrics);

    // The albums a tile row shows; empty for a header or a row that does not exist.
    QList<AlbumSummary> albumsForRow(qint64 row, qint64 columnCount) const;
    // Headers among rows [0, row).
    qint64 headersBefore(qint64 row) const;
};

// The painted header row: year label and album count, then Play and Shuffle circle buttons.
namespace AlbumGridYearSectionHeaderGeometry {
inline constexpr double kFirstTopPadding = 4;
inline constexpr double kTopPadding = 16;
inline constexpr double kBottomPadding = 6;
inline constexpr double kContentHeight = 26; // the buttons' diameter; the label is shorter
inline constexpr double kButtonDiameter = 26;
inline constexpr double kSpacing = 8;
inline constexpr double kLabelToCountSpacing = 4;

inline double topPadding(bool isFirstInGrid) { return isFirstInGrid ? kFirstTopPadding : kTopPadding; }
inline double height(bool isFirstInGrid) { return topPadding(isFirstInGrid) + kContentHeight + kBottomPadding; }
// Insets beside the header: the grid's padding before it, after it the padding above 24.5, else 24.
inline double leadingPadding(const AlbumGridMetrics& m) { return m.horizontalPadding; }
inline double trailingPadding(const AlbumGridMetrics& m) { return m.horizontalPadding > 24.5 ? m.horizontalPadding : 24; }
// Exactly one full tile row wide.
double width(const AlbumGridMetrics& m);
} // namespace AlbumGridYearSectionHeaderGeometry

} // namespace kavro
