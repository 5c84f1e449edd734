// The album grid's scrolling content as analytic rows: the optional title header, the tile rows
// (tile + 51 high, 20 apart, nothing after the last) and the inline panel under the expanded row.
// Every offset comes from the metrics and the counts, so a scroll or a repaint never walks the album
// list. Also the painted row of tiles, which owns the cells of its albums while it is in view and
// reports its position to the scroll anchor. Main thread for the row; the geometry is pure.
#pragma once

#include "KavroApp/AlbumGrid/PlayingBarsIndicator.h"

#include <optional>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <QList>
#include <QObject>
#include <QRegion>
#include <QPointF>
#include <QRectF>
#include <QUuid>
#include <functional>
#include <memory>
#include <QRect>
#include <unordered_map>
#include <vector>

#include "KavroApp/AlbumGrid/AlbumGridPlayback.h"
#include "KavroApp/AlbumGrid/AlbumGridTilePresentation.h"
#include "KavroApp/AlbumGrid/AlbumGridYearSections.h"
#include "LibraryCore/Browse/AlbumGridMetrics.h"

class QAccessibleInterface;
class QPainter;
class QWidget;

namespace kavro {

class AlbumGridCell;
class ArtworkBrowseLoader;
class BrowseArtworkEnvironment;
class Scheduler;
struct ThemeTokens;

struct AlbumGridRowGeometry {
    static constexpr double kTopPadding = 28;
    static constexpr double kBottomPadding = 12;
    static constexpr double kDefaultBarPadding = 20;
    static constexpr double kCompactBarPadding = 112; // a compact playback bar with a track overlaps the grid

    AlbumGridMetrics metrics;
    qint64 albumCount = 0;
    double headerHeight = 0; // the content title header, 0 without one
    double indexBarRoom = 0; // room over the content for the floating year bar, 0 without it
    std::optional<qint64> expandedRowIndex;
    double panelHeight = 0;
    double barPadding = kDefaultBarPadding;

    // Year-sorted grids: header rows stand among the tile rows and count in the row ids. None: flat.
    std::shared_ptr<const AlbumGridYearSectionedLayout> years;

    qint64 rowCount() const { return years ? qint64(years->rows.size()) : metrics.rowCount(albumCount); }
    // Height of a tile row.
    double rowHeight() const { return metrics.tileRowContentHeight(); }
    // Height of any row, header or tiles.
    double rowHeight(qint64 row) const;
    double rowPitch() const { return rowHeight() + AlbumGridMetrics::rowVerticalSpacing; }
    bool isHeaderRow(qint64 row) const;
    // The year section a header row heads; none for a tile row or a flat grid.
    const AlbumBrowseYearSection* headerSection(qint64 row) const;
    bool isFirstHeader(qint64 row) const { return years && row == 0; }
    // The albums a row shows (none for a header).
    QList<AlbumSummary> albumsForRow(qint64 row, const QList<AlbumSummary>& albums) const;
    // Where the title header starts: under the year bar's room, so at rest the bar covers neither it nor a year header.
    double headerTop() const { return kTopPadding + indexBarRoom; }
    double firstRowTop() const { return headerTop() + headerHeight; }
    // Height the panel adds under its row (its top inset and itself); 0 when no existing row is expanded.
    double panelBlockHeight() const;
    double rowTop(qint64 row) const;
    // The row's top without the panel above it, from the first row's top.
    double rowOffset(qint64 row) const;
    double panelTop() const;
    double documentHeight() const;
    // Rows meeting [top, bottom) in content coordinates; empty (first > last) when none.
    std::pair<qint64, qint64> rowsMeeting(double top, double bottom) const;
    double headerX() const { return metrics.leadingPadding(); }
    double tileX(qint64 column) const { return metrics.leadingPadding() + column * (metrics.tileSize + metrics.spacing); }
};

// Cells of albums whose row went, kept until the rows of the same pass are made: a row that shows
// the album again (a new order, a list shifted by a few albums, a column change) takes its cell with
// the cover scaled and the captions laid out. What no row took is dropped at the end of the pass.
class AlbumGridCellPool {
public:
    AlbumGridCellPool() = default;
    AlbumGridCellPool(const AlbumGridCellPool&) = delete;
    AlbumGridCellPool& operator=(const AlbumGridCellPool&) = delete;
    ~AlbumGridCellPool();

    std::unique_ptr<AlbumGridCell> take(const QString& albumKey);
    void put(std::unique_ptr<AlbumGridCell> cell);
    void clear();
    qsizetype size() const noexcept { return qsizetype(m_cells.size()); }
    bool contains(const QString& albumKey) const { return m_cells.count(albumKey) > 0; }

private:
    std::unordered_map<QString, std::unique_ptr<AlbumGridCell>> m_cells;
};

// One row of tiles while it is in view: its cells, created as the row appears (or taken from the
// pool) and dropped with it (or given back to the pool).
class AlbumGridTilesRow final : public QObject {
    Q_OBJECT
public:
    struct Context {
        ArtworkBrowseLoader* loader = nullptr;
        BrowseArtworkEnvironment* artwork = nullptr;
        const AlbumGridTilePresentations* presentations = nullptr; // a caption it lacks, the row builds
        Scheduler* scheduler = nullptr; // null: the main scheduler
        // Resize stress runs: lean tiles, drawn without artwork and taking no pointer events.
        bool leanCells = false;
        AlbumGridCellPool* pool = nullptr; // none: cells are made and dropped with the row
    };
    struct TileState {
        std::optional<QString> expandedAlbumKey;
        QSet<QString> bulkSelected;
        QSet<QString> favouriteAlbumKeys;
        // The playing track's album keys, made once for every tile.
        std::optional<NowPlayingAlbumIdentity::TrackKeys> currentTrackKeys;
        bool isPlaying = false;
        bool abbreviateVariousArtists = false; // for a caption the row builds itself
    };

    AlbumGridTilesRow(qint64 rowIndex, const QList<AlbumSummary>& rowAlbums, const Context& context,
                      QObject* parent = nullptr);
    ~AlbumGridTilesRow() override;

    qint64 rowIndex() const noexcept { return m_rowIndex; }
    const QUuid& geometryOwner() const noexcept { return m_geometryOwner; }
    qsizetype cellCount() const noexcept { return qsizetype(m_cells.size()); }
    AlbumGridCell& cell(qsizetype i) const { return *m_cells[size_t(i)]; }
    const QList<AlbumSummary>& albums() const noexcept { return m_albums; }

    // Refreshes every cell's inputs (tile size, marks), and its callbacks when given other actions
    // than the last time (the caller keeps one set of actions for the row's life).
    void update(const AlbumGridMetrics& metrics, const TileState& state, const AlbumGridTileActions& actions);
    // Paints the tiles whose rect, grown by shadowMargin, meets the exposed region.
    void paint(QPainter& painter, const AlbumGridRowGeometry& geometry, double rowTopY, const ThemeTokens& tokens,
               double now, const QRegion& exposed, int shadowMargin) const;
    // Adds the opaque interiors of the row's covers (see AlbumGridCell::opaqueCoverInterior), the
    // parts of them within `bounds`.
    void addOpaqueCoverInteriors(QRegion& into, const AlbumGridRowGeometry& geometry, double rowTopY, const QRect& bounds) const;
    // The cell under a point of the row (x from the viewport's left, y from the row's top), with the
    // point in the cell's coordinates.
    std::optional<std::pair<qsizetype, QPointF>> cellAt(const AlbumGridRowGeometry& geometry, const QPointF& point) const;
    // Whether the row's albums are these (same keys, same order).
    bool holds(const QList<AlbumSummary>& albums) const;
    // The tile's accessibility interface, registered on first use and unregistered with the row.
    QAccessibleInterface* accessibleTile(qsizetype i, QWidget* view, std::function<QRect()> rectInView);

Q_SIGNALS:
    // One tile's drawing changed: only its rect needs painting.
    void tileRepaintRequested(qsizetype index);

private:
    qint64 m_rowIndex;
    QUuid m_geometryOwner = QUuid::createUuid();
    QList<AlbumSummary> m_albums;
    Context m_context;
    std::vector<std::unique_ptr<AlbumGridCell>> m_cells;
    std::vector<unsigned> m_accessibleIds; // QAccessible::Id per cell, 0 until asked for
    const AlbumGridTileActions* m_boundActions = nullptr;
};

// Whether the album of a track is this album (same browse artist or album artist, same title).
} // namespace kavro
