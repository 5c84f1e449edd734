// What the grid's playback needs from the view: the albums shown, the click modifiers, expansion.

#include "KavroApp/AlbumGrid/AlbumGridView.h"

#include "KavroApp/AlbumGrid/AlbumGridExpansionPlacement.h"
#include "KavroApp/Model/LibraryModel.h"

#include <QGuiApplication>

namespace kavro {

// Each hook but clickModifiers captures the view and reads its state when called, so playback sees
// the albums and the expansion of that moment, and the hooks must not be called once the view is
// gone.
AlbumGridPlayback::Hooks AlbumGridView::playbackHooks()
{
    AlbumGridPlayback::Hooks hooks;
    // The return type is spelled out because a deduced one would drop the reference and copy the
    // list at each call.
    hooks.gridAlbums = [this]() -> const QList<AlbumSummary>& { return m_state->gridAlbums(); };
    hooks.searchQuery = [this] { return m_state->searchQuery(); };
    hooks.hasExplicitAlbums = [this] { return m_options.albums.has_value(); };
    // The pair is Control first, Shift second, as held when the hook is called. On macOS Qt
    // reports the Command key as ControlModifier.
    hooks.clickModifiers = [] {
        const Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
        return std::pair{modifiers.testFlag(Qt::ControlModifier), modifiers.testFlag(Qt::ShiftModifier)};
    };
    hooks.supportsInlineExpansion = [this] { return m_placement->supportsAlbumGridInlineExpansion(); };
    hooks.isCrossRowExpansion = [this](const AlbumSummary& album) { return m_placement->isCrossRowGridExpansion(album); };
    hooks.assignExpandRow = [this](const AlbumSummary& album) { m_placement->assignGridExpandRow(album); };
    hooks.openAlbumDetailFromGrid = [this](const AlbumSummary& album) { m_placement->openAlbumDetailFromGrid(album); };
    // The two returns differ in type, so the optional has to be named. Nothing expanded gives
    // nullopt.
    hooks.albumsExpanded = [this]() -> std::optional<AlbumGridPlayback::Expansion> {
        if (!m_model.albumsExpanded)
            return std::nullopt;
        return AlbumGridPlayback::Expansion{m_model.albumsExpanded->artist, m_model.albumsExpanded->album,
                                            m_model.albumsExpanded->release};
    };
    hooks.expandedTrackCount = [this] { return m_model.albumsExpandedTracks().size(); };
    hooks.expandAlbum = [this](const AlbumSummary& album, bool defer) { expandAlbum(album, defer); };
    hooks.collapseAlbumsExpansion = [this](bool animated) { m_state->collapseAlbumsExpansion(animated); };
    hooks.openAlbumDetail = [this](const ArtworkKey& album) { m_model.openAlbumDetail(album); };
    hooks.prefetchAlbumTracks = [this](const ArtworkKey& album) {
        m_model.prefetchExpandedAlbumTracks(album);
    };
    return hooks;
}

} // namespace kavro
