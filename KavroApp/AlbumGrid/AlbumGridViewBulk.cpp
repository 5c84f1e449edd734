// Bulk selection on the grid: the rubber band over the background, the floating selection bar, the
// bulk menu of the tiles, and the visible list the menu bar's bulk items act on.

#include "KavroApp/AlbumGrid/AlbumGridView.h"

#include "KavroApp/AlbumGrid/AlbumGridBulkContextMenu.h"
#include "KavroApp/AlbumGrid/AlbumGridBulkSelectionBar.h"
#include "KavroApp/AlbumGrid/AlbumGridMarquee.h"
#include "KavroApp/AlbumGrid/AlbumGridMarqueeAutoScrollController.h"
#include "KavroApp/Browse/MotionPreference.h"
#include "KavroApp/Model/LibraryModel.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QScrollBar>

namespace kavro {

// Ties the selection state shared through the model to the rubber band, the floating bar and the
// bulk menu. Wiring builds the band first and the bar second; from then on, a change of the
// selected keys or of the drag state leads to a sync that updates the bar's count and presence,
// and places it when its presence flips. Bar and menu both get their actions from the same port,
// chosen afresh at each request. Presses reach the band from the mouse handlers, and a release it
// does not take as a drag comes back here as a background tap.
AlbumGridBulkPort AlbumGridView::bulkPort() const
{
    if (m_bulkPort)
        return *m_bulkPort;
    if (m_engine)
        return AlbumGridBulkPort::live(m_model, *m_engine);
    AlbumGridBulkPort none; // no engine: the actions resolve nothing
    none.playGeneration = m_model.albumGridPlayGeneration;
    return none;
}

void AlbumGridView::wireBulkSelection()
{
    m_autoScroll = new AlbumGridMarqueeAutoScrollController({}, this);
    m_autoScroll->attach(this);
    AlbumGridMarquee::Host host;
    // Geometry and albums are handed over as getters, so the band reads the current layout and
    // list even after a relayout or a new order.
    host.geometry = [this]() -> const AlbumGridRowGeometry& { return m_geometry; };
    host.albums = [this]() -> const QList<AlbumSummary>& { return m_state->gridAlbums(); };
    m_marquee = new AlbumGridMarquee(m_model.albumGridSelectionState, *m_autoScroll, std::move(host), this);
    // The band lives in document coordinates, the repaint in viewport ones: with the scroll at
    // 300, a band top at 500 repaints at 200.
    connect(m_marquee, &AlbumGridMarquee::bandChanged, this, [this](const QRectF& before, const QRectF& after) {
        const double scroll = verticalScrollBar()->value();
        viewport()->update(AlbumGridMarquee::bandRepaintRegion(before.translated(0, -scroll), after.translated(0, -scroll)));
    });
    connect(m_marquee, &AlbumGridMarquee::draggingChanged, this, &AlbumGridView::syncBulkSelectionBar);

    m_bulkBar = new AlbumGridBulkSelectionBar(
        [this] { return bulkPort(); },
        [this] { return m_model.albumGridSelectionState.selectedAlbums(m_state->gridAlbums()); },
        [this] { m_model.albumGridSelectionState.clearBulkSelection(); }, this);
    m_bulkBar->setTokens(m_tokens);
    m_bulkBar->setPlaylists(m_model.playlistsTakingTracks());
    connect(&m_model, &LibraryModel::playlistsChanged, this, [this] { m_bulkBar->setPlaylists(m_model.playlistsTakingTracks()); });
    connect(&m_model.albumGridSelectionState, &AlbumGridSelectionState::selectedAlbumKeysChanged, this,
            &AlbumGridView::syncBulkSelectionBar);
    if (m_engine)
        connect(m_engine, &PlaybackEngine::currentTrackChanged, this, &AlbumGridView::placeBulkSelectionBar);
}

void AlbumGridView::syncBulkSelectionBar()
{
    // The band is made before the bar, so a bar that exists also guarantees m_marquee below.
    if (!m_bulkBar)
        return;
    const AlbumGridSelectionState& selection = m_model.albumGridSelectionState;
    const bool dragging = m_marquee->isDragging();
    m_bulkBar->setCount(selectedListedKeys().size());
    const bool present = m_contentCase == ContentCase::grid && (selection.hasSelection() || dragging);
    if (present != m_bulkBar->isPresent()) {
        // During a drag it comes and goes at once, as the band does.
        m_bulkBar->setPresent(present, !dragging && !m_motion.reduceMotion());
        placeBulkSelectionBar();
    }
}

void AlbumGridView::placeBulkSelectionBar()
{
    if (!m_bulkBar)
        return;
    // The viewport already stops above a floating playback bar, so only the gap to its edge differs.
    const bool loaded = m_engine && m_engine->currentTrack();
    m_bulkBar->place(viewport()->geometry(), loaded ? AlbumGridBulkSelectionBar::kPlayingBottomPadding
                                                    : AlbumGridBulkSelectionBar::kIdleBottomPadding);
}

void AlbumGridView::backgroundTapped()
{
    // One click does both, while Escape closes the open album first and leaves the selection for a
    // second press.
    if (m_model.albumGridSelectionState.hasSelection())
        m_model.albumGridSelectionState.clearBulkSelection();
    if (m_model.albumsExpanded)
        m_state->collapseAlbumsExpansion(true);
}

bool AlbumGridView::openBulkMenu(const QPoint& at)
{
    const AlbumGridSelectionState& selection = m_model.albumGridSelectionState;
    if (selection.selectedAlbumKeys().size() < 2)
        return false;
    // Keys can outnumber the listed albums: with three keys and one album found, this returns
    // false and openTileMenu falls back to the single album's menu.
    const QList<AlbumSummary> selected = selection.selectedAlbums(m_state->gridAlbums());
    if (selected.size() < 2)
        return false;
    AlbumGridBulkContextMenu::popup(selected, bulkPort(), m_model.playlistsTakingTracks(), this, at);
    return true;
}

} // namespace kavro
