/*
 * Turns the grid's metrics and counts into row positions, and owns and draws the tile cells of one
 * row. The geometry answers where rows and the expanded panel lie, and paint and hit-testing take
 * it as an argument, so the row keeps no coordinates. A row's constructor takes its cells from the
 * shared pool or makes them, update() must then give them sizes and actions before they are
 * painted, and the destructor hands them back to the pool, or ends them when there is none.
 */
#include "KavroApp/AlbumGrid/AlbumGridLazyStack.h"
#include "KavroApp/AlbumGrid/AlbumGridLeanStressTile.h"

#include "KavroApp/AlbumGrid/PlayingBarsIndicator.h"

#include "KavroApp/AlbumGrid/AlbumGridCell.h"

#include <cmath>
#include <QAccessible>
#include <QPainter>

namespace kavro {

double AlbumGridRowGeometry::panelBlockHeight() const
{
    // An expanded index that is stale, out of range or on a year header adds no height, so the
    // rows below it stay where they are without a panel.
    if (!expandedRowIndex || *expandedRowIndex < 0 || *expandedRowIndex >= rowCount() || isHeaderRow(*expandedRowIndex))
        return 0;
    return AlbumGridMetrics::expansionPanelTopInset + panelHeight;
}

// False for a flat grid and for any index out of range, which is what lets headerSection() index
// years->rows without a check of its own.
bool AlbumGridRowGeometry::isHeaderRow(qint64 row) const
{
    return years && row >= 0 && row < qint64(years->rows.size())
        && years->rows[size_t(row)].kind == AlbumGridYearSectionedLayout::Row::Kind::yearHeader;
}

const AlbumBrowseYearSection* AlbumGridRowGeometry::headerSection(qint64 row) const
{
    return isHeaderRow(row) ? &years->sections[years->rows[size_t(row)].section] : nullptr;
}

double AlbumGridRowGeometry::rowHeight(qint64 row) const
{
    return isHeaderRow(row) ? AlbumGridYearSectionHeaderGeometry::height(row == 0) : rowHeight();
}

QList<AlbumSummary> AlbumGridRowGeometry::albumsForRow(qint64 row, const QList<AlbumSummary>& albums) const
{
    // In year mode the albums come from the sectioned layout and the list passed in is ignored.
    return years ? years->albumsForRow(row, metrics.columnCount) : metrics.albumsForRow(row, albums);
}

double AlbumGridRowGeometry::rowOffset(qint64 row) const
{
    if (!years)
        return double(row) * rowPitch();
    // Every row is followed by the same 20 pt gap; only the first header is shorter than the others.
    namespace H = AlbumGridYearSectionHeaderGeometry;
    // With headers at rows 0 and 3, row 5 has two headers and three tile rows above it: one short
    // header, one full header, three tile heights and five gaps.
    const qint64 headers = years->headersBefore(row);
    const double headerHeights = headers > 0 ? H::height(true) + double(headers - 1) * H::height(false) : 0;
    return double(row - headers) * rowHeight() + headerHeights + double(row) * AlbumGridMetrics::rowVerticalSpacing;
}

double AlbumGridRowGeometry::rowTop(qint64 row) const
{
    double y = firstRowTop() + rowOffset(row);
    // Strictly greater: the expanded row keeps its place and the rows after it move down by the
    // panel block.
    if (expandedRowIndex && row > *expandedRowIndex)
        y += panelBlockHeight();
    return y;
}

double AlbumGridRowGeometry::panelTop() const
{
    return expandedRowIndex ? rowTop(*expandedRowIndex) + rowHeight() + AlbumGridMetrics::expansionPanelTopInset : 0;
}

double AlbumGridRowGeometry::documentHeight() const
{
    const qint64 rows = rowCount();
    double height = firstRowTop() + kBottomPadding + barPadding;
    // The last row's offset counts the gaps above it and none below, so nothing trails the final
    // row. That offset leaves the panel out, hence the separate term. With no rows, the header and
    // the paddings remain.
    if (rows > 0)
        height += rowOffset(rows - 1) + rowHeight(rows - 1) + panelBlockHeight();
    return height;
}

// Say rows are 200 high, 20 apart and start at 28, so they span 28–228 and 248–448. The range
// [200, 260) gives {0, 1}, while [230, 240) lies in the gap and gives {1, 0}, which callers must
// read as empty.
std::pair<qint64, qint64> AlbumGridRowGeometry::rowsMeeting(double top, double bottom) const
{
    const qint64 rows = rowCount();
    if (rows == 0 || bottom <= top)
        return {0, -1};
    // Row tops only grow with the row, panel included: two binary searches.
    const auto firstWhere = [rows](const auto& predicate) {
        // The predicate must be false up to some row and true from there on. When no row satisfies
        // it the result is the row count, so the search for the last row then ends on the final
        // row.
        qint64 low = 0, high = rows;
        while (low < high) {
            const qint64 mid = low + (high - low) / 2;
            if (predicate(mid))
                high = mid;
            else
                low = mid + 1;
        }
        return low;
    };
    // A row that ends exactly at top is left out, as is one that starts exactly at bottom.
    const qint64 first = firstWhere([&](qint64 r) { return rowTop(r) + rowHeight(r) > top; });
    const qint64 last = firstWhere([&](qint64 r) { return rowTop(r) >= bottom; }) - 1;
    return {first, last};
}

AlbumGridCellPool::~AlbumGridCellPool()
{
    // Destroying the map alone would free the cells without the disappear() call that clear()
    // makes on each.
    clear();
}

std::unique_ptr<AlbumGridCell> AlbumGridCellPool::take(const QString& albumKey)
{
    const auto found = m_cells.find(albumKey);
    if (found == m_cells.end())
        return nullptr;
    // Ownership moves out before the entry is erased, so erasing destroys an empty pointer and not
    // the cell. A second take of the same key finds nothing.
    std::unique_ptr<AlbumGridCell> cell = std::move(found->second);
    m_cells.erase(found);
    return cell;
}

void AlbumGridCellPool::put(std::unique_ptr<AlbumGridCell> cell)
{
    cell->park();
    // The key comes from the cell's own inputs, and a new key gets an empty slot here. The cell
    // must not be null.
    auto& slot = m_cells[cell->inputs().album.albumKey];
    if (slot)
        slot->disappear(); // a list that holds the album twice: one cell is enough
    slot = std::move(cell);
}

void AlbumGridCellPool::clear()
{
    for (const auto& [key, cell] : m_cells)
        cell->disappear();
    m_cells.clear();
}

AlbumGridTilesRow::AlbumGridTilesRow(qint64 rowIndex, const QList<AlbumSummary>& rowAlbums, const Context& context,
                                     QObject* parent)
    : QObject(parent), m_rowIndex(rowIndex), m_albums(rowAlbums), m_context(context)
{
    m_cells.reserve(size_t(rowAlbums.size()));
    m_accessibleIds.assign(size_t(rowAlbums.size()), 0);
    for (qsizetype i = 0; i < rowAlbums.size(); ++i) {
        std::unique_ptr<AlbumGridCell> cell = context.pool ? context.pool->take(rowAlbums[i].albumKey) : nullptr;
        if (!cell) {
            AlbumGridCell::Inputs inputs;
            inputs.album = rowAlbums[i];
            cell = std::make_unique<AlbumGridCell>(std::move(inputs), AlbumGridCell::Actions{}, context.loader,
                                                   context.artwork, context.scheduler);
        }
        // The index is captured by value and stays right because the row's cells are not reordered
        // after construction.
        connect(cell.get(), &AlbumGridCell::repaintRequested, this, [this, i] { Q_EMIT tileRepaintRequested(i); });
        m_cells.push_back(std::move(cell));
    }
}

AlbumGridTilesRow::~AlbumGridTilesRow()
{
    // The accessibility interfaces were built on raw cell pointers, so they go before the cells
    // are pooled or destroyed.
    for (const unsigned id : m_accessibleIds)
        if (id)
            QAccessible::deleteAccessibleInterface(id);
    for (auto& cell : m_cells) {
        if (m_context.pool) {
            // Cut before put(), which parks the cell, so that nothing it emits from then on
            // reaches a row in the middle of its destruction.
            disconnect(cell.get(), nullptr, this, nullptr);
            m_context.pool->put(std::move(cell));
        } else {
            cell->disappear();
        }
    }
}

QAccessibleInterface* AlbumGridTilesRow::accessibleTile(qsizetype i, QWidget* view, std::function<QRect()> rectInView)
{
    // The id is kept per tile, so rectInView matters on the first call alone; later calls return
    // the registered interface and drop the new function.
    unsigned& id = m_accessibleIds[size_t(i)];
    if (!id)
        id = QAccessible::registerAccessibleInterface(
            new AlbumGridTileAccessible(view, m_cells[size_t(i)].get(), std::move(rectInView)));
    return QAccessible::accessibleInterface(id);
}

bool AlbumGridTilesRow::holds(const QList<AlbumSummary>& albums) const
{
    if (albums.size() != m_albums.size())
        return false;
    // Keys alone decide: albums whose other fields changed still count as the same row.
    for (qsizetype i = 0; i < albums.size(); ++i)
        if (albums[i].albumKey != m_albums[i].albumKey)
            return false;
    return true;
}

void AlbumGridTilesRow::update(const AlbumGridMetrics& metrics, const TileState& state,
                               const AlbumGridTileActions& actions)
{
    for (qsizetype i = 0; i < m_albums.size(); ++i) {
        const AlbumSummary& album = m_albums[i];
        AlbumGridCell& tile = *m_cells[size_t(i)];
        AlbumGridCell::Inputs inputs;
        // Without a presentation map this iterator is a mere placeholder, so the next statement
        // tests the pointer before it compares or dereferences it.
        const auto found = m_context.presentations ? m_context.presentations->constFind(album.albumKey)
                                                   : AlbumGridTilePresentations::const_iterator();
        inputs.presentation = m_context.presentations && found != m_context.presentations->constEnd()
            ? *found
            : AlbumGridTilePresentation::build(album, state.abbreviateVariousArtists);
        inputs.album = album;
        inputs.tileSize = metrics.tileSize;
        inputs.isSelected = state.expandedAlbumKey && *state.expandedAlbumKey == album.albumKey;
        inputs.isBulkSelected = state.bulkSelected.contains(album.albumKey);
        inputs.isNowPlayingAlbum = state.currentTrackKeys && NowPlayingAlbumIdentity::matches(album, *state.currentTrackKeys);
        inputs.isTransportPlaying = state.isPlaying;
        inputs.isFavourited = state.favouriteAlbumKeys.contains(album.albumKey);
        // Read before setInputs() overwrites the size. A cell without a size yet gets appear()
        // once its inputs are in place; a pooled cell that was already sized does not get it
        // again.
        const bool firstUpdate = tile.inputs().tileSize <= 0;
        tile.setInputs(inputs);
        if (firstUpdate)
            tile.appear();
        // The set is recognised by address, so changing the same object's contents does not rebind
        // the tiles. A new row starts with a null pointer and therefore binds its pooled cells
        // afresh.
        if (m_boundActions == &actions)
            continue; // every selection step refreshes the rows: the album's actions stand
        AlbumGridCell::Actions forward;
        // An absent action stays absent: the cell reads that (no double tap: single clicks act at once).
        const auto bind = [&album](const AlbumGridTileActions::Action& action) -> std::function<void()> {
            if (!action)
                return {};
            // Action and album are both copied into the closure, so it depends on neither this
            // loop's reference nor the row's list.
            return [action, album] { action(album); };
        };
        forward.onArtworkTap = bind(actions.onArtworkTap);
        forward.onBulkSelectionBadgeTap = bind(actions.onBulkSelectionBadgeTap);
        forward.onArtworkDoubleTap = bind(actions.onArtworkDoubleTap);
        forward.onArtworkDoubleTapUndoExpand = bind(actions.onArtworkDoubleTapUndoExpand);
        forward.onTitleTap = bind(actions.onTitleTap);
        forward.onPlayAlbum = bind(actions.onPlayAlbum);
        forward.onPrefetchAlbum = bind(actions.onPrefetchAlbum);
        forward.onToggleFavourite = bind(actions.onToggleFavourite);
        forward.onContextMenu = actions.onContextMenu;
        tile.setActions(std::move(forward));
    }
    // Set after the loop, because setting it earlier would make the remaining tiles of this pass
    // skip their binding.
    m_boundActions = &actions;
}

void AlbumGridTilesRow::paint(QPainter& painter, const AlbumGridRowGeometry& geometry, double rowTopY,
                              const ThemeTokens& tokens, double now, const QRegion& exposed, int shadowMargin) const
{
    const double side = geometry.metrics.tileSize;
    for (qsizetype i = 0; i < qsizetype(m_cells.size()); ++i) {
        const QRectF tile(geometry.tileX(i), rowTopY, side, AlbumGridCell::tileHeight(side));
        // The margin lets a tile repaint when just its shadow, outside the tile's rect, is
        // exposed.
        if (!exposed.intersects(tile.toAlignedRect().adjusted(-shadowMargin, -shadowMargin, shadowMargin, shadowMargin)))
            continue;
        if (m_context.leanCells)
            AlbumGridLeanStressTile::paint(painter, tile.topLeft(), m_albums[i], side, tokens);
        else
            m_cells[size_t(i)]->paint(painter, tile, tokens, now);
    }
}

void AlbumGridTilesRow::addOpaqueCoverInteriors(QRegion& into, const AlbumGridRowGeometry& geometry, double rowTopY,
                                                const QRect& bounds) const
{
    const double side = geometry.metrics.tileSize;
    // The height tested is the cover's square without the captions, so a row with no cover inside
    // the bounds is skipped before any cell is asked.
    if (m_context.leanCells || rowTopY > bounds.bottom() || rowTopY + side < bounds.top())
        return; // lean tiles paint no cover
    for (qsizetype i = 0; i < qsizetype(m_cells.size()); ++i)
        if (const QRect interior = m_cells[size_t(i)]->opaqueCoverInterior(QRectF(geometry.tileX(i), rowTopY, side, side)) & bounds;
            !interior.isEmpty())
            into += interior;
}

std::optional<std::pair<qsizetype, QPointF>> AlbumGridTilesRow::cellAt(const AlbumGridRowGeometry& geometry,
                                                                       const QPointF& point) const
{
    // Lean tiles take no pointer events: the click goes to what lies behind them.
    if (m_context.leanCells)
        return std::nullopt;
    for (qsizetype i = 0; i < qsizetype(m_cells.size()); ++i) {
        // With a leading padding of 20, tiles of 150 and spacing of 10, tiles start at 20 and 180:
        // x = 180 gives tile 1 at local x 0, and x = 175 falls in the gap and gives none. The y is
        // passed on unchecked, so the caller must already have picked the row.
        const QPointF local(point.x() - geometry.tileX(i), point.y());
        if (local.x() >= 0 && local.x() < geometry.metrics.tileSize)
            return std::pair{i, local};
    }
    return std::nullopt;
}

} // namespace kavro
