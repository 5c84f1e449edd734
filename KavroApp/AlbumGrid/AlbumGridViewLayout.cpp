// The layout host, the content case, and the rows in view.

#include "KavroApp/AlbumGrid/AlbumGridView.h"
#include "KavroApp/Browse/BrowseEnvironment.h"
#include "KavroApp/Browse/BrowseKeepAliveTileSizeSliderOverlay.h"

#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/LiveDebugEvents.h"
#include "KavroApp/Support/BrowseGridResizeStress.h"

#include "KavroApp/AlbumGrid/AlbumGridArtworkThumb.h"
#include "KavroApp/AlbumGrid/AlbumGridCell.h"
#include "KavroApp/AlbumGrid/AlbumGridContentTitleHeader.h"
#include "KavroApp/AlbumGrid/AlbumGridExpansionPlacement.h"
#include "KavroApp/AlbumGrid/AlbumGridInlineExpansionPanel.h"
#include "KavroApp/AlbumGrid/AlbumGridSkeletonView.h"
#include "KavroApp/AlbumGrid/AlbumGridYearSectionsHost.h"
#include "KavroApp/Artwork/BrowseArtworkLoadMode.h"
#include "KavroApp/Browse/BrowseEmptyState.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/ListKeys.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <algorithm>
#include <QHash>
#include <QElapsedTimer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVariantAnimation>

namespace kavro {

bool AlbumGridView::ownsWindowResizeFlush() const { return isVisible(); }

bool AlbumGridView::suppressesLayoutRebuildDuringDrill() const { return m_state->suppressesLayoutRebuildDuringDrill(); }

bool AlbumGridView::isMainAlbumsGrid() const { return !m_options.albums.has_value(); }

bool AlbumGridView::hasExpandedAlbum() const { return m_model.albumsExpanded.has_value(); }

qint64 AlbumGridView::displayedAlbumCount() const { return m_state->gridAlbums().size(); }

void AlbumGridView::syncAlbumRowIndices()
{
    m_placement->setMetrics(m_layout->layout);
    m_placement->markRowIndicesDirty(); // rebuilt when read
    // The panel is placed from the new map: under its album, wherever the album's row went. Only
    // by the grid on screen: the row is one for every grid, and a grid behind it has its own rows.
    if (m_model.albumsExpanded && isVisible())
        m_placement->syncGridExpansionPresentation(
            LibraryNavigation::AlbumsExpansion{m_model.albumsExpanded->artist, m_model.albumsExpanded->album, m_model.albumsExpanded->release});
}

void AlbumGridView::noteAlbumGridLayout(const AlbumGridMetrics& metrics, double viewportWidth, double,
                                        double preferredTileSize, qint64 visibleAlbumCount)
{
    if (isMainAlbumsGrid())
        m_model.noteAlbumGridLayout(metrics, viewportWidth, preferredTileSize, visibleAlbumCount);
    m_state->setViewportWidth(viewportWidth); // the compact toolbar follows the settled width
    const AlbumGridMetrics previous = m_geometry.metrics;
    m_targetMetrics = metrics;
    m_tileAnimation->stop();
    const bool reduceMotion = m_motion.reduceMotion();
    if (m_layout->animatesTileGeometryOnLayout && !reduceMotion && previous.columnCount == metrics.columnCount) {
        m_tileAnimation->setStartValue(previous.tileSize);
        m_tileAnimation->setEndValue(metrics.tileSize);
        m_tileAnimation->start();
        return;
    }
    setDisplayMetricsKeepingPlace(metrics);
    syncBrowseArtwork();
}

void AlbumGridView::setDisplayMetricsKeepingPlace(const AlbumGridMetrics& metrics)
{
    const AlbumGridMetrics previous = m_geometry.metrics;
    // A drag's freeze holds its own anchor; every other change of the tiles or the columns moves
    // every row, a step before a drag is known as one too.
    const bool keepsPlace = !AlbumGridScrollAnchor::freezeActive() && previous.columnCount >= 1 && previous != metrics;
    // Year rows are not a flat catalog: the focused tile in view keeps its place, else the album at
    // the top is found again in the new rows.
    std::optional<AlbumGridYearSectionsHost::ScrollAnchor> yearAnchor;
    std::optional<double> focusedYearOffset;
    if (keepsPlace && m_geometry.years) {
        focusedYearOffset = focusedYearTileOffset();
        if (!focusedYearOffset)
            yearAnchor = m_years->scrollAnchor(verticalScrollBar()->value());
    }
    std::optional<ReadingAnchor> flatAnchor;
    if (keepsPlace && !m_geometry.years) {
        const std::optional<DragAnchor> drag = std::exchange(m_dragAnchor, std::nullopt);
        flatAnchor = drag ? std::optional(drag->anchor) : readingAnchor();
    }
    setDisplayMetrics(metrics);
    if (const auto y = yearAnchor ? m_years->scrollYFor(*yearAnchor) : std::nullopt)
        verticalScrollBar()->setValue(qRound(*y));
    if (focusedYearOffset)
        restoreFocusedYearTile(*focusedYearOffset);
    if (flatAnchor)
        restoreReadingAnchor(*flatAnchor);
}

std::optional<qint64> AlbumGridView::focusedYearTileRow() const
{
    if (!m_geometry.years || !hasFocus() || !m_keyAlbumKey)
        return std::nullopt;
    const auto found = m_geometry.years->albumRowIndexByKey.constFind(*m_keyAlbumKey);
    if (found == m_geometry.years->albumRowIndexByKey.cend())
        return std::nullopt;
    return *found;
}

std::optional<double> AlbumGridView::focusedYearTileOffset() const
{
    const std::optional<qint64> row = focusedYearTileRow();
    if (!row)
        return std::nullopt;
    const double offset = m_geometry.rowTop(*row) - verticalScrollBar()->value();
    if (offset + m_geometry.rowHeight(*row) <= 0 || offset >= viewport()->height())
        return std::nullopt; // out of view: the keys are not where the user reads
    return offset;
}

void AlbumGridView::restoreFocusedYearTile(double offset)
{
    const std::optional<qint64> row = focusedYearTileRow();
    if (!row)
        return;
    // Wholly in view where it fits: larger tiles would carry a tile focused low in the view out of it.
    const double room = viewport()->height() - m_geometry.rowHeight(*row);
    offset = std::clamp(offset, std::min(room, 0.0), std::max(room, 0.0));
    verticalScrollBar()->setValue(qRound(m_geometry.rowTop(*row) - offset));
}

std::optional<std::pair<qint64, double>> AlbumGridView::liveTileOf(const QString& albumKey) const
{
    const double top = verticalScrollBar()->value();
    for (const auto& [index, row] : m_rows)
        for (const AlbumSummary& album : row->albums())
            if (album.albumKey == albumKey)
                return std::pair{index, m_geometry.rowTop(index) - top};
    return std::nullopt;
}

std::optional<AlbumGridView::ReadingAnchor> AlbumGridView::readingAnchor() const
{
    if (m_geometry.years || m_contentCase != ContentCase::grid || m_geometry.metrics.columnCount < 1)
        return std::nullopt;
    const double top = verticalScrollBar()->value();
    const double height = viewport()->height();
    if (height <= 0 || m_rows.empty())
        return std::nullopt;
    const bool atTop = top <= m_geometry.firstRowTop();
    const qint64 columns = m_geometry.metrics.columnCount;
    const double rowHeight = m_geometry.rowHeight();
    // Only rows in view exist: a tile found is at least partly in view, or just outside it.
    const auto anchorAt = [&](const QString& key) -> std::optional<ReadingAnchor> {
        const auto shown = liveTileOf(key);
        if (!shown || shown->second + rowHeight <= 0 || shown->second >= height)
            return std::nullopt;
        const auto& [row, offset] = *shown;
        const auto inRow = m_rows.at(row)->albums();
        qint64 index = row * columns;
        for (qsizetype i = 0; i < inRow.size(); ++i)
            if (inRow[i].albumKey == key)
                index += i;
        if (m_placedAnchor && m_placedAnchor->anchor.albumKey == key && m_placedAnchor->metrics == m_geometry.metrics
            && std::abs(m_placedAnchor->shownOffset - offset) < 0.5) {
            ReadingAnchor kept = m_placedAnchor->anchor;
            kept.album = index;
            return kept;
        }
        return ReadingAnchor{.albumKey = key, .album = index, .offset = offset, .pitch = m_geometry.rowPitch(),
                             .columns = columns, .keepsTop = atTop};
    };
    if (hasFocus() && m_keyAlbumKey)
        if (auto focused = anchorAt(*m_keyAlbumKey))
            return focused;
    if (const auto& expanded = m_model.albumGridSelectionState.expandedAlbumKey())
        if (auto open = anchorAt(*expanded))
            return open;
    if (m_placedAnchor)
        if (auto placed = anchorAt(m_placedAnchor->anchor.albumKey);
            placed && placed->offset == m_placedAnchor->anchor.offset && placed->pitch == m_placedAnchor->anchor.pitch)
            return placed;
    if (atTop)
        return std::nullopt; // the top of the list stays at the top
    // The tile being read: on the row whose middle is nearest the view's middle, the one nearest
    // the middle across. Not the row's first: a first tile floored to the next count's row start
    // would move the view to earlier albums at every column step.
    const double middle = top + height / 2;
    const AlbumGridTilesRow* nearest = nullptr;
    qint64 nearestRow = 0;
    double distance = 0;
    for (const auto& [index, row] : m_rows) {
        // Half a pixel either way is a tie: the upper row, then the left tile, so that a middle
        // between two tiles always picks the same one.
        const double d = std::abs(m_geometry.rowTop(index) + rowHeight / 2 - middle);
        if (row->albums().isEmpty() || (nearest && d >= distance - 0.5))
            continue;
        nearest = row.get();
        nearestRow = index;
        distance = d;
    }
    if (!nearest)
        return std::nullopt;
    // The middle of the tiles, not of the viewport: a resize's first look comes with the viewport
    // at its new width and the rows still at the old one.
    const double across = m_geometry.tileX(0) + (m_geometry.tileX(columns - 1) + m_geometry.metrics.tileSize - m_geometry.tileX(0)) / 2;
    qsizetype column = 0;
    for (qsizetype i = 1; i < nearest->albums().size(); ++i)
        if (std::abs(m_geometry.tileX(i) + m_geometry.metrics.tileSize / 2 - across)
            < std::abs(m_geometry.tileX(column) + m_geometry.metrics.tileSize / 2 - across) - 0.5)
            column = i;
    return ReadingAnchor{.albumKey = nearest->albums().at(column).albumKey,
                         .album = nearestRow * columns + column,
                         .offset = m_geometry.rowTop(nearestRow) - top,
                         .pitch = m_geometry.rowPitch(),
                         .columns = columns};
}

void AlbumGridView::restoreReadingAnchor(const ReadingAnchor& anchor)
{
    const qint64 columns = m_geometry.metrics.columnCount;
    if (columns < 1 || m_geometry.albumCount < 1 || m_geometry.years)
        return;
    const QList<AlbumSummary>& albums = m_state->gridAlbums();
    qint64 index = anchor.album;
    if (index < 0 || index >= albums.size() || albums[index].albumKey != anchor.albumKey) {
        index = -1; // a new list: the album is found again, if it is still there
        for (qsizetype i = 0; i < albums.size() && index < 0; ++i)
            if (albums[i].albumKey == anchor.albumKey)
                index = i;
    }
    if (index < 0 || index >= m_geometry.albumCount)
        return;
    const qint64 row = index / columns;
    QScrollBar* bar = verticalScrollBar();
    const double height = viewport()->height();
    const double rowTop = m_geometry.rowTop(row);
    const bool fitsAtTop = rowTop - bar->value() >= 0 && rowTop - bar->value() + m_geometry.rowHeight() <= height;
    if (!(anchor.keepsTop && fitsAtTop)) {
        double offset = anchor.offset * (anchor.pitch > 0.5 ? m_geometry.rowPitch() / anchor.pitch : 1.0);
        // Much larger tiles would carry a tile read low in the view out of it.
        const double room = height - m_geometry.rowHeight();
        offset = std::clamp(offset, std::min(room, 0.0), std::max(room, 0.0));
        bar->setValue(qRound(rowTop - offset));
    }
    ReadingAnchor placed = anchor;
    placed.album = index;
    m_placedAnchor = PlacedAnchor{.anchor = placed, .shownOffset = rowTop - bar->value(), .metrics = m_geometry.metrics};
    // Whatever a drag's settle still meant to restore was measured in the rows before these.
    AlbumGridScrollAnchor::dropPendingSettle();
}

bool AlbumGridView::isAnimatingTileSize() const { return m_tileAnimation->state() == QAbstractAnimation::Running; }

bool AlbumGridView::isAnimatingPanelCollapse() const
{
    return m_collapseAnimation->state() == QAbstractAnimation::Running;
}

void AlbumGridView::setDisplayMetrics(const AlbumGridMetrics& metrics)
{
    const bool columnsChanged = metrics.columnCount != m_geometry.metrics.columnCount;
    m_geometry.metrics = metrics;
    m_state->setYearLayoutMetrics(metrics);
    if (columnsChanged) {
        m_rows.clear(); // every row holds other albums now
        if (m_years->isSectioned()) {
            m_geometry.years = m_years->relayout(metrics);
            syncAlbumRowIndices();
        }
    }
    refreshRowStates();
    relayout();
    if (m_skeleton)
        m_skeleton->setMetrics(metrics);
}

void AlbumGridView::onGridAlbumsChanged()
{
    const QList<AlbumSummary>& albums = m_state->gridAlbums();
    // The same query and order again is a reload of the list shown (a rescan, a tag edit): its
    // anchor stays in place wherever the albums before it went. A new query or order starts afresh.
    std::pair<QString, QString> identity{m_state->searchQuery(), toText(m_state->gridSortKey())};
    std::optional<ReadingAnchor> reloadAnchor;
    if (m_shownListIdentity == identity && m_lastAlbumCount > 0 && !AlbumGridScrollAnchor::freezeActive())
        reloadAnchor = readingAnchor();
    m_shownListIdentity = std::move(identity);
    // A change of the list drops the selected albums it no longer holds; the list a grid is built
    // with is none, so a grid built behind the one on screen (a parked section's, say Favourites',
    // by the first-screen prefetch) leaves that one's selection alone.
    if (m_built)
        m_model.albumGridSelectionState.pruneSelection(selectedListedKeys());
    if (isMainAlbumsGrid()) {
        m_model.setAlbumGridVisibleAlbums(albums);
        m_model.publishBrowseShownCount(LibraryNavigation::Section::albums, albums.size());
    }
    m_state->syncTilePresentations();
    m_geometry.years = m_years->rebuild(wantsYearSections(), albums, m_geometry.metrics,
                                        m_state->preparedYearLayout(albums, m_geometry.metrics.columnCount));
    syncAlbumRowIndices();
    // Only the grid on screen squares the open panel with its list: a grid built or changed behind
    // it (a parked section's, say Favourites', by the first-screen prefetch) would close or move the
    // panel the user is looking at. A grid shown again catches up.
    if (isVisible())
        m_placement->reconcileAlbumExpansion(albums);
    if (albums.size() != m_lastAlbumCount && m_layout->viewportWidth > 0 && !suppressesLayoutRebuildDuringDrill())
        m_layout->rebuildLayoutIfNeeded(true, false, false);
    m_lastAlbumCount = albums.size();
    // Rows keep their cells only while they hold the same albums.
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it->second->holds(m_geometry.albumsForRow(it->first, albums)))
            ++it;
        else
            it = m_rows.erase(it);
    }
    chooseContentCase();
    bool keyTileMoved = false;
    // The keys' tile went from the list (removed): the keys go to the first tile after it still
    // listed (else the one before), not to the bare grid.
    if (hasFocus() && m_keyAlbumKey && m_contentCase == ContentCase::grid && !albums.isEmpty() && keyAlbumIndex() < 0) {
        QHash<QString, qsizetype> listed;
        listed.reserve(albums.size());
        for (qsizetype i = albums.size() - 1; i >= 0; --i)
            listed.insert(albums.at(i).albumKey, i);
        const std::optional<qsizetype> next = ListKeys::indexAfterChangeWith(
            m_keyAlbumNeighbours, *m_keyAlbumKey, [&listed](const QString& key) { return listed.value(key, -1); });
        if (next)
            m_keyAlbumKey = albums.at(*next).albumKey;
        else
            m_keyAlbumKey = m_keyAlbumIndexSeen >= 0 ? albums.at(std::min<qsizetype>(m_keyAlbumIndexSeen, albums.size() - 1)).albumKey
                                                     : std::optional<QString>{};
        if (!m_keyAlbumKey)
            takeKeyTile();
        keyTileMoved = true;
    }
    refreshRowStates();
    relayout();
    if (reloadAnchor && m_contentCase == ContentCase::grid)
        restoreReadingAnchor(*reloadAnchor);
    if (keyTileMoved)
        noteKeyTileFocused();
    updateDockOffer();
    syncBulkSelectionBar();
}

bool AlbumGridView::wantsYearSections() const
{
    // The list's own order: a year sort still on its way sections nothing yet.
    return AlbumGridYearSectionsHost::sectionsFor(toText(m_state->gridSortKey()),
                                                  m_options.albums && m_options.skipsBrowseReorder);
}

void AlbumGridView::rebuildYearLayout()
{
    const QList<AlbumSummary>& albums = m_state->gridAlbums();
    m_geometry.years = m_years->rebuild(wantsYearSections(), albums, m_geometry.metrics,
                                        m_state->preparedYearLayout(albums, m_geometry.metrics.columnCount));
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it->second->holds(m_geometry.albumsForRow(it->first, albums)))
            ++it;
        else
            it = m_rows.erase(it);
    }
    syncAlbumRowIndices();
}

void AlbumGridView::chooseContentCase()
{
    ContentCase next = ContentCase::grid;
    if (m_forceSkeletons || m_state->awaitsFirstOrder()) // a long library's first order is on its way
        next = ContentCase::skeleton;
    else if (m_state->displayedAlbums().isEmpty())
        next = ContentCase::libraryEmpty;
    else if (m_state->albumBrowseSearchMissesResults())
        next = ContentCase::searchMiss;
    if (next == m_contentCase && (next == ContentCase::grid || contentCaseWidget()))
        return;
    m_contentCase = next;
    delete m_skeleton;
    m_skeleton = nullptr;
    delete m_empty;
    m_empty = nullptr;
    switch (next) {
    case ContentCase::skeleton: {
        m_skeleton = new AlbumGridSkeletonView(this);
        AlbumGridMetrics metrics = m_layout->layout;
        if (metrics.columnCount < 1)
            metrics = AlbumGridMetrics::compute({.availableWidth = std::max(m_layout->viewportWidth, 1.0),
                                                 .preferredTileSize = m_layout->layoutTileSize});
        m_skeleton->setMetrics(metrics);
        m_skeleton->setTokens(m_tokens);
        break;
    }
    case ContentCase::libraryEmpty:
    case ContentCase::searchMiss:
        m_empty = new BrowseEmptyStateView(m_motion, this);
        m_empty->setContent(next == ContentCase::libraryEmpty ? BrowseEmptyStateContent::albumsEmptyLibrary()
                                                              : BrowseEmptyStateContent::albumsSearchMiss());
        m_empty->setTokens(m_tokens);
        break;
    case ContentCase::grid:
        break;
    }
    if (QWidget* shown = contentCaseWidget()) {
        shown->setGeometry(rect());
        shown->show();
    }
    viewport()->setVisible(next == ContentCase::grid);
    if (next != ContentCase::grid) {
        m_hovered.reset();
        m_pressed.reset();
        m_rows.clear();
    }
}

QWidget* AlbumGridView::contentCaseWidget() const
{
    if (m_skeleton)
        return m_skeleton;
    return m_empty;
}

double AlbumGridView::barPadding() const
{
    const QString style = m_settings.stringValue(QStringLiteral("playbackBarStyle")).value_or(QStringLiteral("bar"));
    const bool loaded = m_engine && m_engine->currentTrack();
    const double bar = style == QStringLiteral("compact") && loaded ? AlbumGridRowGeometry::kCompactBarPadding
                                                                    : AlbumGridRowGeometry::kDefaultBarPadding;
    // The tile-size slider floats over the grid's foot: the last row scrolls clear of it.
    const double slider = BrowseKeepAliveTileSizeSliderOverlay::reservedHeight(
        loaded, style, m_environment ? m_environment->browseDetailContentWidth() : width());
    return std::max(bar, slider - AlbumGridRowGeometry::kBottomPadding);
}

AlbumGridTilesRow::TileState AlbumGridView::tileState() const
{
    AlbumGridTilesRow::TileState state;
    state.expandedAlbumKey = m_model.albumGridSelectionState.expandedAlbumKey();
    state.bulkSelected = m_model.albumGridSelectionState.selectedAlbumKeys();
    state.favouriteAlbumKeys = m_model.favouriteAlbumKeys();
    if (m_engine) {
        if (const auto track = m_engine->currentTrack())
            state.currentTrackKeys = NowPlayingAlbumIdentity::trackKeys(*track);
        state.isPlaying = m_engine->isPlaying();
    }
    state.abbreviateVariousArtists = m_state->abbreviateVariousArtistsArtistLabel();
    return state;
}

void AlbumGridView::refreshRowStates()
{
    refreshTileMarks();
    viewport()->update();
}

void AlbumGridView::refreshTileMarks()
{
    const AlbumGridTilesRow::TileState state = tileState();
    for (const auto& [index, row] : m_rows)
        row->update(m_geometry.metrics, state, m_actions);
}

QSet<QString> AlbumGridView::selectedListedKeys() const
{
    // Against the list's key set, which comes with its order: the selection is small, the list
    // thousands long.
    const AlbumGridSelectionState& selection = m_model.albumGridSelectionState;
    QSet<QString> kept;
    if (!selection.hasSelection())
        return kept;
    const QSet<QString>& listed = m_state->gridAlbumKeys();
    for (const QString& key : selection.selectedAlbumKeys())
        if (listed.contains(key))
            kept.insert(key);
    return kept;
}

void AlbumGridView::relayout()
{
    // A relayout asked for by this one (a scroll its range moved, an animation's first value) runs
    // once it is over, never inside it.
    m_passes.run(0, [this] { relayoutNow(); });
}

void AlbumGridView::relayoutNow()
{
    if (wantsYearSections() != m_years->isSectioned()) // a new sort that kept the list's order
        rebuildYearLayout();
    const bool grid = m_contentCase == ContentCase::grid;
    m_geometry.albumCount = grid ? m_state->gridAlbums().size() : 0;
    m_geometry.indexBarRoom = m_years->indexBarRoom(AlbumGridRowGeometry::kTopPadding);
    if (m_titleHeader) {
        m_titleHeader->setSubtitle(m_state->gridContentSubtitle());
        m_titleHeader->setPlaybackEnabled(!m_state->gridAlbums().isEmpty());
        m_titleHeader->setPaddings(m_geometry.metrics.leadingPadding(), m_geometry.metrics.trailingPadding());
        m_geometry.headerHeight = m_titleHeader->heightForWidth(viewport()->width());
    }
    const std::optional<qint64> previousRow = m_geometry.expandedRowIndex;
    const double previousHeight = m_geometry.panelHeight;
    m_geometry.expandedRowIndex = m_model.albumGridExpansionPanelState.expandedRowIndex();
    const bool panelShown = grid && m_model.albumGridExpansionPanelState.expansion() && m_geometry.expandedRowIndex
        && *m_geometry.expandedRowIndex >= 0 && *m_geometry.expandedRowIndex < m_geometry.rowCount();
    const int bandWidth = qRound(m_geometry.metrics.tileBandWidth());
    const double panelHeight = panelShown ? m_panel->panelHeight(bandWidth) : 0;
    if (std::abs(panelHeight - m_geometry.panelHeight) > 0.5) {
        m_geometry.panelHeight = panelHeight;
        if (panelShown) {
            // A panel that grows by more than 24 pt (its tracks arrived) scrolls into view again.
            m_placement->notePanelHeight(panelHeight);
            if (const auto follow = m_placement->takePendingExpansionPanelFollowUpRow())
                m_placement->scheduleExpansionPanelEnsureVisible(*follow, QStringLiteral("panelAppear"));
        }
    }
    if (panelShown) {
        m_collapseAnimation->stop(); // an open during the shrink takes the panel over at once
    } else if (m_collapseAnimation->state() != QAbstractAnimation::Running && m_panel->isVisible() && previousRow
               && previousHeight > 0.5 && m_model.albumsCollapseAnimated && !m_motion.reduceMotion()) {
        m_collapseRow = *previousRow;
        m_collapseHeight = previousHeight;
        m_collapseAnimation->setStartValue(previousHeight);
        m_collapseAnimation->setEndValue(0.0);
        m_collapseAnimation->start(); // its first value relayouts, after this pass
    }
    const bool collapsing = !panelShown && m_collapseAnimation->state() == QAbstractAnimation::Running;
    if (collapsing) {
        // The closed panel keeps its place while it shrinks; the rows under it rise with it.
        m_geometry.expandedRowIndex = m_collapseRow;
        m_geometry.panelHeight = m_collapseHeight;
    } else if (!panelShown) {
        m_geometry.expandedRowIndex.reset();
    }
    m_geometry.barPadding = barPadding();

    QScrollBar* bar = verticalScrollBar();
    const int range = std::max(0, int(std::ceil(m_geometry.documentHeight())) - viewport()->height());
    bar->setRange(0, grid ? range : 0);
    bar->setPageStep(viewport()->height());
    if (AlbumGridScrollAnchor::freezeActive() && AlbumGridScrollAnchor::boundSurface() == &m_surface)
        AlbumGridScrollAnchor::enforceScrollPin(AlbumGridScrollAnchor::freezeSession());

    if (m_titleHeader) {
        m_titleHeader->setGeometry(0, qRound(m_geometry.headerTop()) - bar->value(), viewport()->width(),
                                   int(m_geometry.headerHeight));
        m_titleHeader->setVisible(grid);
    }
    if (panelShown) {
        m_panel->setAnchoredRowIndex(*m_geometry.expandedRowIndex);
        m_panel->setGeometry(qRound(m_geometry.metrics.leadingPadding()), qRound(m_geometry.panelTop()) - bar->value(),
                             bandWidth, qRound(panelHeight));
        m_panel->show();
    } else if (collapsing) {
        m_panel->setGeometry(m_panel->x(), qRound(m_geometry.panelTop()) - bar->value(), m_panel->width(),
                             qRound(m_collapseHeight));
    } else if (m_panel->isVisible()) {
        m_panel->hide();
        m_panel->deleteLater(); // it may be the sender of this pass
        makePanel();
    }
    syncLiveRows();
    logFirstRowGutters();
    viewport()->update();
}

// The support build's gutter line of the first row: when it comes into view, and when its width or
// the metrics change.
void AlbumGridView::logFirstRowGutters()
{
    if (!AlbumGridLiveDebug::isEnabled())
        return;
    const bool firstRowShown = m_contentCase == ContentCase::grid && m_rows.count(0) > 0;
    const double width = viewport()->width();
    if (!firstRowShown || width <= 1) {
        m_loggedGutters.reset();
        return;
    }
    const std::pair<AlbumGridMetrics, double> now{m_geometry.metrics, width};
    if (m_loggedGutters == now)
        return;
    m_loggedGutters = now;
    const AlbumGridMetrics& m = m_geometry.metrics;
    AlbumGridLiveDebug::log(u"gutter.probe",
                            [&] { return LiveDebugEvents::gutterProbeMessage(width, m.columnCount, m.tileSize, m.spacing, m.horizontalPadding); });
}

void AlbumGridView::syncLiveRows()
{
    const double top = verticalScrollBar()->value();
    const auto [first, last] = m_contentCase == ContentCase::grid
        ? m_geometry.rowsMeeting(top, top + viewport()->height())
        : std::pair<qint64, qint64>{0, -1};
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it->first < first || it->first > last) {
            if (m_hovered && m_hovered->row == it->first)
                m_hovered.reset();
            if (m_pressed && m_pressed->row == it->first)
                m_pressed.reset();
            AlbumGridScrollAnchor::forgetRowGeometry(it->first, it->second->geometryOwner());
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    m_years->sync(first, last, top, m_contentCase == ContentCase::grid);
    if (first > last) {
        if (!m_holdsStagedCells)
            m_cellPool.clear();
        return;
    }
    const QList<AlbumSummary>& albums = m_state->gridAlbums();
    const AlbumGridTilesRow::Context context = rowContext();
    std::optional<AlbumGridTilesRow::TileState> state;
    const bool reports = ownsWindowResizeFlush();
    for (qint64 index = first; index <= last; ++index) {
        if (m_geometry.isHeaderRow(index))
            continue; // the year host's
        auto found = m_rows.find(index);
        if (found == m_rows.end()) {
            auto row = std::make_unique<AlbumGridTilesRow>(index, m_geometry.albumsForRow(index, albums), context);
            connect(row.get(), &AlbumGridTilesRow::tileRepaintRequested, this, [this, index](qsizetype i) {
                viewport()->update(tileRect(index, i).toAlignedRect().adjusted(-kShadowMargin, -kShadowMargin,
                                                                                kShadowMargin, kShadowMargin));
            });
            if (!state)
                state = tileState();
            row->update(m_geometry.metrics, *state, m_actions);
            found = m_rows.emplace(index, std::move(row)).first;
        }
        if (reports)
            AlbumGridScrollAnchor::noteRowGeometry(index, m_geometry.rowTop(index), m_geometry.metrics,
                                                   found->second->geometryOwner());
    }
    if (!m_holdsStagedCells)
        m_cellPool.clear(); // cells of albums no row shows now
}

AlbumGridTilesRow::Context AlbumGridView::rowContext()
{
    static const bool leanCells = BrowseGridResizeStress::leanCellsDuringStress();
    return {&m_loader, m_artwork, &m_state->tilePresentations(), &m_scheduler, leanCells, &m_cellPool};
}

void AlbumGridView::stageArrivingAlbums(const QList<AlbumSummary>& albums, AlbumBrowseSortKey sortKey,
                                        const std::shared_ptr<const AlbumGridYearSectionedLayout>& yearLayout,
                                        qint64 yearLayoutColumns)
{
    // Only a grid on screen (one out of sight paints nothing the landing could spare); a year sort
    // only with its rows laid out for the columns shown.
    if (!isVisible() || m_contentCase != ContentCase::grid || m_geometry.metrics.columnCount < 1)
        return;
    AlbumGridRowGeometry next = m_geometry;
    next.years = nullptr;
    if (AlbumGridYearSectionsHost::sectionsFor(toText(sortKey), m_options.albums && m_options.skipsBrowseReorder)) {
        if (!yearLayout || yearLayoutColumns != m_geometry.metrics.columnCount)
            return;
        next.years = yearLayout;
    }
    next.albumCount = albums.size();
    const double height = viewport()->height();
    const double top = std::clamp(double(verticalScrollBar()->value()), 0.0,
                                  std::max(0.0, std::ceil(next.documentHeight()) - height));
    const auto [first, last] = next.rowsMeeting(top, top + height);
    if (first > last)
        return;
    m_holdsStagedCells = true;
    m_stagingRows.clear();
    m_stagingNext = 0;
    m_stagingMetrics = next.metrics;
    for (qint64 index = first; index <= last; ++index)
        if (!next.isHeaderRow(index))
            m_stagingRows.emplace_back(index, next.albumsForRow(index, albums));
    stageSomeRows();
}

void AlbumGridView::stageSomeRows()
{
    if (m_stagingNext >= m_stagingRows.size())
        return;
    // A screen of cells with covers and captions can outlast a frame on busy cores: a few
    // milliseconds a turn, the landing held until the last row is made.
    constexpr qint64 budgetNs = 2'000'000;
    QElapsedTimer spent;
    spent.start();
    const AlbumGridTilesRow::Context context = rowContext();
    const AlbumGridTilesRow::TileState state = tileState();
    QSet<QString> shown;
    for (const auto& [index, row] : m_rows)
        for (const AlbumSummary& album : row->albums())
            shown.insert(album.albumKey);
    std::vector<std::unique_ptr<AlbumGridTilesRow>> staged;
    std::vector<const AlbumGridArtworkThumb*> thumbs;
    while (m_stagingNext < m_stagingRows.size() && (staged.empty() || spent.nsecsElapsed() < budgetNs)) {
        const auto& [index, rowAlbums] = m_stagingRows[m_stagingNext++];
        QList<AlbumSummary> fresh; // an album shown now keeps its cell through the landing anyway
        for (const AlbumSummary& album : rowAlbums)
            if (!m_cellPool.contains(album.albumKey) && !shown.contains(album.albumKey))
                fresh.append(album);
        if (fresh.isEmpty())
            continue;
        auto row = std::make_unique<AlbumGridTilesRow>(index, fresh, context);
        row->update(m_stagingMetrics, state, m_actions);
        for (qsizetype i = 0; i < row->cellCount(); ++i) {
            row->cell(i).prepareCaptions();
            thumbs.push_back(&row->cell(i).thumb());
        }
        const double side = m_stagingMetrics.tileSize;
        AlbumGridArtworkThumb::draftCovers(thumbs, QSizeF(side, side), viewport()->devicePixelRatioF());
        thumbs.clear();
        staged.push_back(std::move(row));
    }
    if (m_stagingNext < m_stagingRows.size())
        m_state->holdLandingOneTurn();
    // The rows go; their cells wait in the pool for the landing's rows.
}

void AlbumGridView::endStagedArrival()
{
    m_stagingRows.clear();
    m_stagingNext = 0;
    if (!std::exchange(m_holdsStagedCells, false))
        return;
    m_cellPool.clear();
}

QList<qint64> AlbumGridView::liveRowIndices() const
{
    QList<qint64> out;
    for (const auto& [index, row] : m_rows)
        out.append(index);
    return out;
}

AlbumGridTilesRow* AlbumGridView::liveRow(qint64 row) const
{
    const auto found = m_rows.find(row);
    return found == m_rows.end() ? nullptr : found->second.get();
}

void AlbumGridView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    followSize();
}

// The scroll area hands resizeEvent the viewport's resizes, and a hidden viewport (under the
// skeleton or the empty state) gets none until it shows: the grid's own resize stands in, so the
// layout, the toolbar and the state on show follow the window meanwhile.
bool AlbumGridView::event(QEvent* event)
{
    const bool handled = QAbstractScrollArea::event(event);
    if (event->type() == QEvent::Resize && viewport()->isHidden())
        followSize();
    return handled;
}

void AlbumGridView::followSize()
{
    if (QWidget* shown = contentCaseWidget())
        shown->setGeometry(rect());
    m_layout->handleMeasuredViewport(viewport()->width(), viewport()->height());
    syncBrowseArtwork();
    relayout();
    placeBulkSelectionBar();
}

void AlbumGridView::scrollContentsBy(int, int)
{
    relayout();
}

QRectF AlbumGridView::tileRect(qint64 row, qsizetype index) const
{
    const double side = m_geometry.metrics.tileSize;
    return QRectF(m_geometry.tileX(index), m_geometry.rowTop(row) - verticalScrollBar()->value(), side,
                  AlbumGridCell::tileHeight(side));
}

} // namespace kavro
