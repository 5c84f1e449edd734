/*
 * Maps album keys to grid rows and uses that map to choose the row that carries the expansion
 * panel. The map is rebuilt lazily behind a dirty flag, and the chosen row is written to the
 * model's panel state, from which panelRow reads it back. Scroll requests respect the scroll gate:
 * while it is active the expansion is parked, and applyPendingExpansionScroll replays it if it is
 * still the open one. The scrolling itself is left to the performEnsureVisible hook, called from
 * work handed to yieldThen.
 */
#include "KavroApp/AlbumGrid/AlbumGridExpansionPlacement.h"

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/SupportHooks.h"
#include "LibraryCore/Browse/ArtworkKey.h"

#include <algorithm>

namespace kavro {

namespace {

// Height assumed for the panel before it first reports one.
constexpr double unmeasuredPanelHeight = 240;
// Growth beyond which a panel is brought into view again (its tracks arrived, say).
constexpr double followUpGrowth = 24;
constexpr double minimumInlineExpansionWidth = 1000;

QString albumKeyOf(const LibraryNavigation::AlbumsExpansion& expansion)
{
    return expansion.key().storageKey();
}

} // namespace

AlbumGridExpansionPlacement::AlbumGridExpansionPlacement(LibraryModel& model, Hooks hooks)
    : m_model(model), m_hooks(std::move(hooks))
{
}

void AlbumGridExpansionPlacement::setMetrics(const AlbumGridMetrics& metrics)
{
    if (metrics == m_metrics)
        return;
    m_metrics = metrics;
    m_albumRowIndicesDirty = true;
}

void AlbumGridExpansionPlacement::syncAlbumRowIndices()
{
    m_albumRowIndicesDirty = true;
    ensureAlbumRowIndices();
}

const QHash<QString, qint64>& AlbumGridExpansionPlacement::albumRowIndexByKey() const
{
    ensureAlbumRowIndices();
    return m_albumRowIndexByKey;
}

void AlbumGridExpansionPlacement::ensureAlbumRowIndices() const
{
    if (!m_albumRowIndicesDirty)
        return;
    QHash<QString, qint64> rows;
    // Year rows win when the hook supplies them, since headers shift the numbering. Otherwise the
    // row is the index divided by the columns: index 7 in 3 columns is row 2. A column count below
    // 1 leaves the map empty, which also avoids dividing by zero.
    if (const QHash<QString, qint64>* years = m_hooks.yearRowIndexByKey ? m_hooks.yearRowIndexByKey() : nullptr) {
        rows = *years;
    } else if (m_metrics.columnCount >= 1) {
        const QList<AlbumSummary>& albums = m_hooks.gridAlbums();
        rows.reserve(albums.size());
        for (qsizetype i = 0; i < albums.size(); ++i)
            rows.insert(albums[i].albumKey, qint64(i) / m_metrics.columnCount);
    }
    m_albumRowIndexByKey = std::move(rows);
    m_albumRowIndicesDirty = false;
}

std::optional<qint64> AlbumGridExpansionPlacement::rowOf(const QString& albumKey) const
{
    ensureAlbumRowIndices();
    const auto found = m_albumRowIndexByKey.constFind(albumKey);
    return found == m_albumRowIndexByKey.cend() ? std::nullopt : std::optional(*found);
}

std::optional<LibraryNavigation::AlbumsExpansion> AlbumGridExpansionPlacement::openExpansion() const
{
    if (!m_model.albumsExpanded)
        return std::nullopt;
    return Expansion{m_model.albumsExpanded->artist, m_model.albumsExpanded->album, m_model.albumsExpanded->release};
}

std::optional<qint64> AlbumGridExpansionPlacement::panelRow() const
{
    return m_model.albumGridExpansionPanelState.expandedRowIndex();
}

void AlbumGridExpansionPlacement::syncGridExpansionPresentation(const std::optional<Expansion>& expansion)
{
    if (m_albumRowIndicesDirty)
        syncAlbumRowIndices();
    // An album that is not in the current map yields no row, which clears the panel's row just as
    // a missing expansion does.
    const std::optional<qint64> target = expansion ? rowOf(albumKeyOf(*expansion)) : std::nullopt;
    m_model.albumGridExpansionPanelState.setExpandedRowIndex(target);
    noteExpandedRowChanged();
}

void AlbumGridExpansionPlacement::assignGridExpandRow(const AlbumSummary& album)
{
    if (m_albumRowIndicesDirty)
        syncAlbumRowIndices();
    m_model.albumGridExpansionPanelState.setExpandedRowIndex(rowOf(album.albumKey));
    noteExpandedRowChanged();
}

bool AlbumGridExpansionPlacement::isCrossRowGridExpansion(const AlbumSummary& album) const
{
    if (!m_model.albumsExpanded)
        return false;
    const std::optional<qint64> clicked = rowOf(album.albumKey);
    const std::optional<qint64> panel = panelRow();
    // Both rows must be known: a clicked album outside the map, or a panel without a row, counts
    // as not crossing rows.
    return clicked && panel && *clicked != *panel;
}

void AlbumGridExpansionPlacement::reconcileAlbumExpansion(const QList<AlbumSummary>& albums)
{
    const std::optional<Expansion> expansion = openExpansion();
    if (!expansion)
        return;
    const QString key = albumKeyOf(*expansion);
    const bool listed = std::any_of(albums.begin(), albums.end(), [&](const AlbumSummary& a) { return a.albumKey == key; });
    // The model is asked to follow the library change only when the album is gone from the list;
    // the expansion collapses if it cannot.
    if (!listed && !m_model.expandedAlbumFollowsLibraryChange())
        m_hooks.collapseAlbumsExpansion(true);
    else
        syncGridExpansionPresentation(expansion);
}

bool AlbumGridExpansionPlacement::rowFitsInlineExpansion(const AlbumGridMetrics& metrics)
{
    const qint64 columns = metrics.columnCount;
    // Six tiles of 160 with spacing 16 make 960 + 80 = 1040, and 1040 - 40 just reaches the
    // minimum of 1000. Five tiles make 864 and fall short.
    const double rowWidth = metrics.tileSize * double(columns) + metrics.spacing * double(std::max<qint64>(columns - 1, 0));
    return std::max(rowWidth - 40, 0.0) >= minimumInlineExpansionWidth;
}

bool AlbumGridExpansionPlacement::supportsAlbumGridInlineExpansion() const { return rowFitsInlineExpansion(m_metrics); }

double AlbumGridExpansionPlacement::albumGridExpansionRowDisplacement() const
{
    if (!panelRow())
        return 0;
    // A height of zero means the panel has not been measured since it last closed, so the assumed
    // height stands in and the rows below still make room.
    const double height = m_measuredExpansionPanelHeight > 0 ? m_measuredExpansionPanelHeight : unmeasuredPanelHeight;
    return height + AlbumGridMetrics::expansionPanelTopInset;
}

void AlbumGridExpansionPlacement::openAlbumDetailFromGrid(const AlbumSummary& album)
{
    if (m_model.albumsExpanded)
        m_hooks.collapseAlbumsExpansion(true);
    SupportWatch::logTap(QStringLiteral("albumDetail"), album.artist, album.album);
    m_hooks.openAlbumDetail(ArtworkKey::from(album));
}

void AlbumGridExpansionPlacement::dismissAlbumGridTransientChrome()
{
    // Both states are read before either hook runs, so clearing the selection cannot change
    // whether the expansion is collapsed.
    const bool bulk = m_hooks.hasBulkSelection();
    const bool expanded = m_model.albumsExpanded.has_value();
    if (bulk)
        m_hooks.clearBulkSelection();
    if (expanded)
        m_hooks.collapseAlbumsExpansion(true);
}

void AlbumGridExpansionPlacement::notePanelHeight(double height)
{
    const double previous = m_measuredExpansionPanelHeight;
    m_measuredExpansionPanelHeight = height;
    // Growth is measured against the last report: after 240, a height of 264 asks for nothing and
    // 265 asks for a follow-up. The first report after a reset compares with 0.
    if (const std::optional<qint64> row = panelRow(); row && height > previous + followUpGrowth)
        m_pendingExpansionPanelFollowUpRow = row;
}

void AlbumGridExpansionPlacement::noteExpandedRowChanged()
{
    // A move from one row to another keeps the old height as the estimate until the panel reports
    // again.
    if (!panelRow())
        m_measuredExpansionPanelHeight = 0;
}

void AlbumGridExpansionPlacement::notePanelAppeared(qint64 row)
{
    m_pendingExpansionPanelFollowUpRow = row;
}

std::optional<qint64> AlbumGridExpansionPlacement::takePendingExpansionPanelFollowUpRow()
{
    // Reading the row also clears it, so one request is handed out once.
    return std::exchange(m_pendingExpansionPanelFollowUpRow, std::nullopt);
}

void AlbumGridExpansionPlacement::handleAlbumsExpansionScrollChange(const std::optional<Expansion>& newExpansion)
{
    const bool scrolling = m_hooks.isScrollGateActive();
    // Closing drops both parked requests, or they could later scroll to a panel that is gone. The
    // last scrolled row is forgotten only while the gate is inactive.
    if (!newExpansion) {
        m_pendingExpansionScroll.reset();
        m_pendingExpansionPanelFollowUpRow.reset();
        if (!scrolling)
            m_lastExpandedScrollRowIndex.reset();
        return;
    }
    if (!scrolling) {
        syncExpansionScroll(newExpansion);
        return;
    }
    // One slot holds the parked expansion, so a newer one chosen during the same scroll replaces
    // it.
    m_pendingExpansionScroll = newExpansion;
    if (m_albumRowIndicesDirty)
        syncAlbumRowIndices();
    if (const std::optional<qint64> row = rowOf(albumKeyOf(*newExpansion)))
        AlbumGridLiveDebug::log(QStringLiteral("expand.scroll"), [&] { return QStringLiteral("deferred=userScrolling row=") + QString::number(*row); });
}

void AlbumGridExpansionPlacement::syncExpansionScroll(const std::optional<Expansion>& newExpansion)
{
    if (m_hooks.isScrollGateActive()) {
        if (newExpansion)
            m_pendingExpansionScroll = newExpansion;
        return;
    }
    if (!newExpansion) {
        m_lastExpandedScrollRowIndex.reset();
        return;
    }
    if (m_albumRowIndicesDirty)
        syncAlbumRowIndices();
    const std::optional<qint64> row = rowOf(albumKeyOf(*newExpansion));
    if (!row) {
        AlbumGridLiveDebug::log(QStringLiteral("expand.rowNotFound"),
                                [&] { return QStringLiteral("artist=") + newExpansion->artist + QStringLiteral(" album=") + newExpansion->album + QStringLiteral(" visibleAlbums=")
                                    + QString::number(m_hooks.gridAlbums().size()); });
        m_lastExpandedScrollRowIndex.reset();
        return;
    }
    // Stores the new row and hands back the old one in one step; the same row again ends here.
    // From row 4 to row 7 the logged delta is 3, and without a previous row it is the row itself.
    const std::optional<qint64> previous = std::exchange(m_lastExpandedScrollRowIndex, row);
    if (previous == row)
        return;
    const qint64 delta = previous ? *row - *previous : *row;
    AlbumGridLiveDebug::log(QStringLiteral("expand.scroll"), [&] { return QStringLiteral("phase=primary skipped=minVisibleOnly delta=")
                                                                 + QString::number(delta) + QStringLiteral(" row=") + QString::number(*row); });
}

void AlbumGridExpansionPlacement::applyPendingExpansionScroll()
{
    if (!m_pendingExpansionScroll)
        return;
    // The slot is emptied before the checks, so a stale request is dropped for good, while
    // syncExpansionScroll can still park the expansion again if the gate has become active.
    const Expansion pending = *std::exchange(m_pendingExpansionScroll, std::nullopt);
    if (openExpansion() != pending)
        return;
    syncExpansionScroll(pending);
    if (const std::optional<qint64> row = panelRow())
        scheduleExpansionPanelEnsureVisible(*row, QStringLiteral("idleFlush"));
}

void AlbumGridExpansionPlacement::scheduleExpansionPanelEnsureVisible(qint64 row, const QString& phase)
{
    m_hooks.yieldThen([this, row, phase] {
        // Only the task of the panel's current row scrolls.
        if (panelRow() != row)
            return;
        // Scrolling may have begun between scheduling and this turn, so the gate is checked again.
        // The expansion open now is parked, which lets applyPendingExpansionScroll match it later.
        if (m_hooks.isScrollGateActive()) {
            m_pendingExpansionScroll = openExpansion();
            AlbumGridLiveDebug::log(QStringLiteral("expand.scroll"),
                                    [&] { return QStringLiteral("phase=") + phase + QStringLiteral(" deferred=userScrolling row=") + QString::number(row); });
            return;
        }
        m_hooks.performEnsureVisible(row, phase);
    });
}

} // namespace kavro
