#include "KavroApp/AlbumGrid/AlbumGridLazyStack.h"

#include "KavroApp/AlbumGrid/AlbumGridCell.h"

#include <cmath>
#include <QPainter>

namespace kavro {

double AlbumGridRowGeometry::panelBlockHeight() const
{
    if (!expandedRowIndex || *expandedRowIndex < 0 || *expandedRowIndex >= rowCount())
        return 0;
    return AlbumGridMetrics::expansionPanelTopInset + panelHeight;
}

double AlbumGridRowGeometry::rowTop(qint64 row) const
{
    double y = firstRowTop() + double(row) * rowPitch();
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
    if (rows > 0)
        height += double(rows) * rowHeight() + double(rows - 1) * AlbumGridMetrics::rowVerticalSpacing
                  + panelBlockHeight();
    return height;
}

std::pair<qint64, qint64> AlbumGridRowGeometry::rowsMeeting(double top, double bottom) const
{
    const qint64 rows = rowCount();
    if (rows == 0 || bottom <= top)
        return {0, -1};
    const double pitch = rowPitch();
    const auto rowAt = [&](double y) {
        const double offset = y - firstRowTop();
        qint64 row = qint64(std::floor(offset / pitch));
        if (expandedRowIndex && row > *expandedRowIndex)
            row = std::max(*expandedRowIndex, qint64(std::floor((offset - panelBlockHeight()) / pitch)));
        return std::clamp<qint64>(row, 0, rows - 1);
    };
    qint64 first = rowAt(top);
    qint64 last = rowAt(bottom);
    // top in a gap or in the panel: the row above ends before it; bottom in a gap: the row below starts after.
    if (rowTop(first) + rowHeight() <= top)
        ++first;
    if (rowTop(last) >= bottom)
        --last;
    return {first, last};
}

bool albumGridTrackBelongsToAlbum(const Track& track, const AlbumSummary& album)
{
    return track.album == album.album && track.artist == album.artist;
}

AlbumGridTilesRow::AlbumGridTilesRow(qint64 rowIndex, const QList<AlbumSummary>& rowAlbums, const Context& context,
                                     QObject* parent)
    : QObject(parent), m_rowIndex(rowIndex), m_albums(rowAlbums), m_context(context)
{
    m_cells.reserve(size_t(rowAlbums.size()));
    for (qsizetype i = 0; i < rowAlbums.size(); ++i) {
        auto cell = std::make_unique<AlbumGridCell>(*context.loader, *context.artwork);
        connect(cell.get(), &AlbumGridCell::changed, this, &AlbumGridTilesRow::changed);
        m_cells.push_back(std::move(cell));
    }
}

AlbumGridTilesRow::~AlbumGridTilesRow()
{
    for (const auto& cell : m_cells)
        cell->disappear();
}

bool AlbumGridTilesRow::holds(const QList<AlbumSummary>& albums) const
{
    if (albums.size() != m_albums.size())
        return false;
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
        const auto found = m_context.presentations ? m_context.presentations->constFind(album.albumKey)
                                                   : AlbumGridTilePresentations::const_iterator();
        inputs.presentation = m_context.presentations && found != m_context.presentations->constEnd()
            ? *found
            : AlbumGridTilePresentation::build(album, m_context.abbreviateVariousArtists);
        inputs.album = album;
        inputs.tileSize = metrics.tileSize;
        inputs.isSelected = state.expandedAlbumKey && *state.expandedAlbumKey == album.albumKey;
        inputs.isBulkSelected = state.bulkSelected.contains(album.albumKey);
        inputs.isNowPlayingAlbum = state.currentTrack && albumGridTrackBelongsToAlbum(*state.currentTrack, album);
        inputs.isTransportPlaying = state.isPlaying;
        const bool wasAppeared = tile.inputs().album.albumKey == album.albumKey;
        tile.setInputs(inputs);
        if (!wasAppeared)
            tile.appear();
        AlbumGridCell::Actions forward;
        const auto bind = [&album](const AlbumGridTileActions::Action& action) {
            return [action, album] {
                if (action)
                    action(album);
            };
        };
        forward.onArtworkTap = bind(actions.onArtworkTap);
        forward.onBulkSelectionBadgeTap = bind(actions.onBulkSelectionBadgeTap);
        forward.onArtworkDoubleTap = bind(actions.onArtworkDoubleTap);
        forward.onArtworkDoubleTapUndoExpand = bind(actions.onArtworkDoubleTapUndoExpand);
        forward.onTitleTap = bind(actions.onTitleTap);
        forward.onPlayAlbum = bind(actions.onPlayAlbum);
        forward.onPrefetchAlbum = bind(actions.onPrefetchAlbum);
        tile.setActions(std::move(forward));
    }
}

void AlbumGridTilesRow::paint(QPainter& painter, const AlbumGridRowGeometry& geometry, double rowTopY,
                              const ThemeTokens& tokens) const
{
    for (qsizetype i = 0; i < qsizetype(m_cells.size()); ++i)
        m_cells[size_t(i)]->paint(painter, QPointF(geometry.tileX(i), rowTopY), tokens);
}

std::optional<std::pair<qsizetype, QPointF>> AlbumGridTilesRow::cellAt(const AlbumGridRowGeometry& geometry,
                                                                       const QPointF& point) const
{
    for (qsizetype i = 0; i < qsizetype(m_cells.size()); ++i) {
        const QPointF local(point.x() - geometry.tileX(i), point.y());
        if (local.x() >= 0 && local.x() < geometry.metrics.tileSize)
            return std::pair{i, local};
    }
    return std::nullopt;
}

} // namespace kavro
