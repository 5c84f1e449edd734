// The inline expansion: where the panel goes, opening an album under its row, and Escape.

#include "KavroApp/AlbumGrid/AlbumGridView.h"

#include "KavroApp/AlbumGrid/AlbumGridExpansionPlacement.h"
#include "KavroApp/AlbumGrid/AlbumGridInlineExpansionPanel.h"
#include "KavroApp/Artwork/BrowseGridScrollGate.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Support/TabOrder.h"

#include <QApplication>
#include <QScrollBar>

namespace kavro {

void AlbumGridView::wirePlacement()
{
    AlbumGridExpansionPlacement::Hooks hooks;
    hooks.gridAlbums = [this]() -> const QList<AlbumSummary>& { return m_state->gridAlbums(); };
    hooks.yearRowIndexByKey = [this]() -> const QHash<QString, qint64>* {
        return m_geometry.years ? &m_geometry.years->albumRowIndexByKey : nullptr;
    };
    hooks.isScrollGateActive = [] { return BrowseGridScrollGate::isActive(); };
    hooks.hasBulkSelection = [this] { return m_model.albumGridSelectionState.hasSelection(); };
    hooks.clearBulkSelection = [this] { m_model.albumGridSelectionState.clearBulkSelection(); };
    hooks.collapseAlbumsExpansion = [this](bool animated) { m_state->collapseAlbumsExpansion(animated); };
    hooks.openAlbumDetail = [this](const ArtworkKey& album) { m_model.openAlbumDetail(album); };
    hooks.performEnsureVisible = [this](qint64 row, const QString&) { ensurePanelVisible(row); };
    hooks.yieldThen = [this](std::function<void()> work) { m_scheduler.post(std::move(work), 0, this); };
    m_placement = std::make_unique<AlbumGridExpansionPlacement>(m_model, std::move(hooks));
}

void AlbumGridView::expandAlbum(const AlbumSummary& album, bool deferPanelContent)
{
    // The model coalesces bursts; the scroll follows when the expansion actually changes.
    m_model.expandAlbum(ArtworkKey::from(album), nullptr, deferPanelContent);
}

void AlbumGridView::makePanel()
{
    AlbumExpandedPanelServices services;
    services.model = &m_model;
    services.engine = m_engine;
    services.loader = &m_loader;
    services.artwork = m_artwork;
    services.scheduler = &m_scheduler;
    services.settings = &m_settings;
    m_panel = new AlbumGridInlineExpansionPanel(
        services,
        [this](const ArtworkKey& album) -> std::optional<AlbumSummary> {
            for (const AlbumSummary& summary : m_state->gridAlbums())
                if (ArtworkKey::from(summary) == album)
                    return summary;
            return std::nullopt;
        },
        viewport());
    m_panel->hide();
    m_panel->setTokens(m_tokens);
    connect(m_panel, &AlbumGridInlineExpansionPanel::heightChanged, this, [this] {
        relayout();
        // Built after the page's toolbar, the panel's controls would come after it: Tab goes from
        // the tile (the grid holds the keys for its tiles) into the panel under it.
        TabOrder::placeAfter(this, m_panel);
    });
    connect(m_panel, &AlbumGridInlineExpansionPanel::appeared, this, [this](qint64 row) {
        TabOrder::placeAfter(this, m_panel);
        m_placement->notePanelAppeared(row);
        if (const auto follow = m_placement->takePendingExpansionPanelFollowUpRow())
            m_placement->scheduleExpansionPanelEnsureVisible(*follow, QStringLiteral("panelAppear"));
    });
}

void AlbumGridView::ensurePanelVisible(qint64 row)
{
    if (!m_geometry.expandedRowIndex || *m_geometry.expandedRowIndex != row)
        return;
    const double top = m_geometry.panelTop();
    const double bottom = top + m_geometry.panelHeight;
    QScrollBar* bar = verticalScrollBar();
    const double viewTop = bar->value();
    const double viewBottom = viewTop + viewport()->height();
    // Only as far as needed: nothing when the panel shows whole already. Never past the open
    // album's tile: a panel taller than the room left under it shows its top under the tile.
    if (bottom > viewBottom)
        bar->setValue(qRound(std::min(m_geometry.rowTop(row), bottom - viewport()->height())));
    else if (top < viewTop)
        bar->setValue(qRound(top));
}

bool AlbumGridView::handleEscape()
{
    if (m_model.albumsExpanded) {
        // Escape from within the panel gives the keys back to the album's tile, not to whatever
        // follows the panel once it hides.
        if (m_panel && m_panel->isAncestorOf(QApplication::focusWidget()))
            setFocus(Qt::OtherFocusReason);
        m_state->collapseAlbumsExpansion(true);
        return true;
    }
    if (m_model.albumGridSelectionState.hasSelection()) {
        m_model.albumGridSelectionState.clearBulkSelection();
        return true;
    }
    return false;
}

} // namespace kavro
