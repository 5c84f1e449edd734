/*
 * Starts album playback from the grid by reading the current album list through hooks and passing
 * resolved tracks to the engine through the port. An ordered play works in two stages: the first
 * album is resolved and played, then the following ones are resolved and appended. Both stages
 * compare a shared generation number with the one they started with, so a newer play from the grid
 * makes pending results fall away. Artwork clicks go to the selection first, and only unhandled
 * clicks open, expand or collapse an album.
 */
#include "KavroApp/AlbumGrid/AlbumGridPlayback.h"

#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/LiveDebugGridEvents.h"
#include "KavroApp/Model/AlbumGridSelectionState.h"
#include "KavroApp/Browse/ContextPlaybackActions.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/RunOnPool.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <algorithm>
#include <QCoreApplication>
#include <QPointer>

namespace kavro {

AlbumGridPlaybackPort AlbumGridPlaybackPort::live(LibraryModel& model, PlaybackEngine& engine)
{
    // The QPointer turns null when the engine is destroyed, so a late callback does nothing. The
    // model is captured by reference instead and must outlive the port and its copies.
    QPointer<PlaybackEngine> weak(&engine);
    AlbumGridPlaybackPort port;
    port.resolveAlbumTracks = [&model](const ArtworkKey& album) {
        return model.resolveTracksForAlbumPlayback(album);
    };
    port.resolveAlbumsTracks = [&model](const QList<AlbumSummary>& albums) {
        return model.resolveTracksForAlbumsPlayback(albums);
    };
    port.playAlbumTracks = [weak](const QList<Track>& tracks, int startAt, bool preserve) {
        if (weak)
            weak->playAlbumTracks(tracks, startAt, preserve);
    };
    port.appendToQueue = [weak](const QList<Track>& tracks) {
        if (weak)
            weak->appendToQueue(tracks);
    };
    port.shuffleAlbums = [&model, weak](const QList<AlbumSummary>& albums, bool entire) {
        if (weak)
            model.startShuffledAlbumBrowsePlayback(albums, std::nullopt, entire, *weak);
    };
    port.playAlbum = [&model, weak](const ArtworkKey& album) {
        if (weak)
            ContextPlaybackActions::playAlbum(album, model, *weak);
    };
    // With the engine gone the list is empty, which makes a pending append find its queue entry
    // missing and stop.
    port.queueEntryIds = [weak] { return weak ? weak->queueInstanceIds() : QList<QUuid>(); };
    port.playGeneration = model.albumGridPlayGeneration;
    return port;
}

// The generation is read from m_port, not from the port parameter, which has already been moved
// from; this relies on m_port being declared before m_playGeneration. The fallback counter keeps
// the pointer non-null for the increments.
AlbumGridPlayback::AlbumGridPlayback(AlbumGridSelectionState& selection, AlbumGridPlaybackPort port, Hooks hooks,
                                     QObject* parent)
    : QObject(parent), m_selection(selection), m_port(std::move(port)), m_hooks(std::move(hooks)),
      m_playGeneration(m_port.playGeneration ? m_port.playGeneration : std::make_shared<quint64>(0))
{
}

qint64 AlbumGridPlayback::visibleIndex(const AlbumSummary& album) const
{
    const QList<AlbumSummary>& albums = m_hooks.gridAlbums();
    for (qsizetype i = 0; i < albums.size(); ++i)
        if (albums[i].albumKey == album.albumKey)
            return i;
    return 0;
}

void AlbumGridPlayback::playVisibleAlbums()
{
    if (m_hooks.toolbarPlayAction) {
        m_hooks.toolbarPlayAction();
        return;
    }
    // The static function gets the port and the counter as arguments, so its tasks hold copies and
    // never refer to this object.
    playOrderedAlbums(m_hooks.gridAlbums(), m_port, m_playGeneration);
}

void AlbumGridPlayback::playOrderedAlbums(const QList<AlbumSummary>& albums, const AlbumGridPlaybackPort& port,
                                          const std::shared_ptr<quint64>& playGeneration)
{
    if (albums.isEmpty())
        return;
    const AlbumSummary seed = albums.first();
    // The limit includes the first album: 40 albums give min(40, 32) - 1 = 31 following ones, and
    // a single album gives none.
    const QList<AlbumSummary> following = albums.mid(1, std::min<qsizetype>(albums.size(), kToolbarPlayAlbumLimit) - 1);
    // Raised before resolving starts, so an older play that finishes later sees a different number
    // and stops.
    const quint64 generation = ++*playGeneration;
    const std::shared_ptr<quint64> current = playGeneration;
    // The tasks run on the application object so they finish even when the grid goes away.
    QObject* context = QCoreApplication::instance();
    landWhenFinished(port.resolveAlbumTracks(ArtworkKey::from(seed)), context, [=](const QList<Track>& seedTracks) {
        // An empty first album ends the whole play; the following albums are not tried in its
        // place.
        if (seedTracks.isEmpty() || *current != generation)
            return;
        AlbumGridLiveDebug::log(u"playback.toolbarPlay",
                                [&] { return LiveDebugEvents::toolbarPlayStart(seed.artist, seed.album, following.size()); });
        port.playAlbumTracks(seedTracks, 0, true);
        if (following.isEmpty())
            return;
        // The first album is played in full even above the limit. With 12 tracks it leaves 238 to
        // append; with 300 it leaves 0 and the second resolve is skipped.
        const qsizetype budget = std::max<qsizetype>(0, kToolbarQueueTrackLimit - seedTracks.size());
        if (budget < 1)
            return;
        // An entry of this play's queue: once it is gone, a later play (from anywhere) replaced the queue.
        const std::optional<QUuid> entry = port.queueEntryIds ? std::optional(port.queueEntryIds().value(0)) : std::nullopt;
        landWhenFinished(port.resolveAlbumsTracks(following), context, [=](const QList<Track>& extra) {
            if (extra.isEmpty() || *current != generation)
                return;
            // A null id means the queue was empty right after the play, so there is nothing to
            // append to.
            if (entry && (entry->isNull() || !port.queueEntryIds().contains(*entry)))
                return;
            // The cut counts tracks, so the last appended album may be incomplete.
            port.appendToQueue(extra.mid(0, budget));
        });
    });
}

void AlbumGridPlayback::shuffleVisibleAlbums()
{
    if (m_hooks.toolbarShuffleAction) {
        m_hooks.toolbarShuffleAction();
        return;
    }
    // A search of blanks only counts as no search.
    const bool entireLibrary = m_hooks.searchQuery().trimmed().isEmpty() && !m_hooks.hasExplicitAlbums();
    ++*m_playGeneration;
    m_port.shuffleAlbums(m_hooks.gridAlbums(), entireLibrary);
}

void AlbumGridPlayback::shuffleYearAlbums(const QList<AlbumSummary>& albums)
{
    // An empty year returns before the generation changes, so a play still resolving carries on.
    if (albums.isEmpty())
        return;
    ++*m_playGeneration;
    m_port.shuffleAlbums(albums, false);
}

void AlbumGridPlayback::playAlbum(const AlbumSummary& album)
{
    ++*m_playGeneration;
    m_port.playAlbum(ArtworkKey::from(album));
}

bool AlbumGridPlayback::isExpanded(const AlbumSummary& album) const
{
    const std::optional<Expansion> expanded = m_hooks.albumsExpanded();
    return expanded && expanded->key() == ArtworkKey::from(album);
}

void AlbumGridPlayback::handleAlbumArtworkTap(const AlbumSummary& album)
{
    const auto [command, shift] = m_hooks.clickModifiers();
    if (m_selection.handleArtworkClick(album, m_hooks.gridAlbums(), command, shift)
        == AlbumGridSelectionState::ClickOutcome::handled)
        return;
    if (!m_hooks.supportsInlineExpansion()) {
        m_hooks.openAlbumDetailFromGrid(album);
        return;
    }
    if (isExpanded(album)) {
        m_hooks.collapseAlbumsExpansion(true);
        return;
    }
    // Either side can make the panel deferred: a 10-track album clicked while a 30-track one is
    // open is deferred, as 30 reaches the limit of 24.
    const bool deferred = m_hooks.isCrossRowExpansion(album) || album.trackCount >= kDeferredPanelTrackCount
                          || m_hooks.expandedTrackCount() >= kDeferredPanelTrackCount;
    // The row is assigned before the expansion begins.
    m_hooks.assignExpandRow(album);
    m_hooks.expandAlbum(album, deferred);
}

// The callbacks capture this, so they must not be called after this object is gone.
// onToggleFavourite and onContextMenu stay empty here, and calling an empty std::function throws.
AlbumGridTileActions AlbumGridPlayback::tileActions()
{
    AlbumGridTileActions actions;
    actions.onArtworkTap = [this](const AlbumSummary& album) { handleAlbumArtworkTap(album); };
    actions.onArtworkDoubleTap = [this](const AlbumSummary& album) { playAlbum(album); };
    // Collapses without animation, and only when this same album is the expanded one.
    actions.onArtworkDoubleTapUndoExpand = [this](const AlbumSummary& album) {
        if (isExpanded(album))
            m_hooks.collapseAlbumsExpansion(false);
    };
    actions.onTitleTap = [this](const AlbumSummary& album) { m_hooks.openAlbumDetail(ArtworkKey::from(album)); };
    actions.onPlayAlbum = [this](const AlbumSummary& album) { playAlbum(album); };
    actions.onPrefetchAlbum = [this](const AlbumSummary& album) {
        m_hooks.prefetchAlbumTracks(ArtworkKey::from(album));
    };
    actions.onBulkSelectionBadgeTap = [this](const AlbumSummary& album) {
        m_selection.toggleBulkSelection(album, visibleIndex(album));
    };
    return actions;
}

} // namespace kavro
