// The album open in the grid's inline panel: requests coalesced in bursts, applied at once and
// without animation, from the track cache whenever it holds the album; a switch away from a long
// album waits one turn so the old panel is gone before the new one is built. Each commit and each
// collapse moves the load generation, so a late load never lands in a later expansion.
#include "KavroApp/Model/LibraryModel.h"

#include "KavroApp/Model/AlbumGridLiveDebug.h"
#include "KavroApp/Model/CrashDiagnostics.h"
#include "KavroApp/Model/LiveDebugEvents.h"
#include "LibraryCore/Support/Scheduler.h"

#include <QProcessEnvironment>

namespace kavro {

namespace {

// A pointer passed here converts to bool, so playWhenReady is recorded as whether an engine was
// given, not which one.
QString expandFlagText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

} // namespace

// Entry point for opening an album. A lone request goes straight to performExpandAlbum; one that
// follows the previous call within kRapidExpandSeconds is parked in pendingAlbumExpansion and runs
// when its delay passes. Each further rapid call restarts that delay, so clicking A, B, C quickly
// opens C alone.
void LibraryModel::expandAlbum(const ArtworkKey& albumId, PlaybackEngine* playWhenReady, bool deferPanelContentForCrossRow)
{
    const QString& artist = albumId.artist;
    const QString& album = albumId.album;
    prefetchExpandedAlbumTracks(albumId);
    CrashDiagnostics::shared().recordBreadcrumb(QStringLiteral("navigation.expandAlbum"),
                                                {{QStringLiteral("artist"), artist},
                                                 {QStringLiteral("album"), album},
                                                 {QStringLiteral("playWhenReady"), expandFlagText(playWhenReady)},
                                                 {QStringLiteral("deferCrossRow"), expandFlagText(deferPanelContentForCrossRow)}});

    // The gap is measured against the previous call, not the start of the burst, so a steady
    // stream of requests stays rapid however long it lasts. The stamp must be overwritten only
    // after the comparison.
    const double now = m_scheduler.clock().monotonicSeconds();
    const bool rapid = lastExpandAlbumInvocationAt && now - *lastExpandAlbumInvocationAt < kRapidExpandSeconds;
    lastExpandAlbumInvocationAt = now;

    // An engine or a deferral, once asked for, survives the later requests of a burst.
    QPointer<PlaybackEngine> engine = playWhenReady;
    bool defer = deferPanelContentForCrossRow;
    if (pendingAlbumExpansion) {
        if (!engine)
            engine = pendingAlbumExpansion->engine;
        defer = defer || pendingAlbumExpansion->deferPanelContentForCrossRow;
    }
    // There is one slot, so the newest album replaces the one that was waiting, while the merged
    // engine and deferral carry over.
    pendingAlbumExpansion = PendingAlbumExpansion{albumId, engine, defer};

    if (rapid) {
        AlbumGridLiveDebug::log(u"expand.coalesce", [&] { return LiveDebugEvents::expandCoalesce(albumsExpanded.has_value(), artist, album); });
        // A heavy switch may still be waiting its turn for an earlier album. Without this cancel,
        // that panel would be built just before the coalesced one replaced it.
        if (expandApplyTask)
            expandApplyTask->cancel();
        expandApplyTask.reset();
        if (expandCoalesceTask)
            expandCoalesceTask->cancel();
        // The closure and the member hold the same token, so cancelling through the member is seen
        // inside the closure when it finally runs.
        const CancelToken task;
        expandCoalesceTask = task;
        const double delay = albumsExpanded ? kCoalesceInPlaceSeconds : kCoalesceFromClosedSeconds;
        m_scheduler.post(
            [this, task] {
                if (task.isCancelled() || !pendingAlbumExpansion)
                    return;
                // The handle is cleared only if it still names this task; a newer task's handle
                // has to stay so that it can be cancelled.
                if (expandCoalesceTask == task)
                    expandCoalesceTask.reset();
                // The slot is emptied before the request runs, and the request lives on in a local
                // copy. The references performExpandAlbum takes into it therefore stay valid even
                // if a new request fills the slot meanwhile.
                const PendingAlbumExpansion request = *std::exchange(pendingAlbumExpansion, std::nullopt);
                performExpandAlbum(request.album, request.engine, request.deferPanelContentForCrossRow, true);
            },
            delay, this);
        return;
    }

    // An unhurried request supersedes whatever was still waiting, so neither the old timer nor its
    // parked album can run after this one.
    if (expandCoalesceTask)
        expandCoalesceTask->cancel();
    expandCoalesceTask.reset();
    pendingAlbumExpansion.reset();
    openExpandSequence(artist, album, false);
    performExpandAlbum(albumId, playWhenReady, defer, false);
}

// Records the play request, looks the album up in the track cache, then either commits at once or
// yields one scheduler turn first. Both the direct and the coalesced path end up here.
void LibraryModel::performExpandAlbum(const ArtworkKey& albumId, PlaybackEngine* playWhenReady, bool deferPanelContentForCrossRow,
                                      bool coalesced)
{
    const QString& artist = albumId.artist;
    const QString& album = albumId.album;
    // A coalesced sequence opens only now, after the delay, so the elapsed times logged for it
    // leave out the wait. The direct path has already opened its own.
    if (coalesced)
        openExpandSequence(artist, album, true);
    // Set on every request, so opening an album without an engine also drops a play request left
    // by the previous one.
    playAlbumWhenExpandedTracksLoad = playWhenReady != nullptr;
    playWhenExpandedEngine = playWhenReady;

    const QString albumKey = albumId.storageKey();
    // An empty optional means the cache has no entry; a cached empty list still counts as a hit.
    // The list is held by value, so it outlives any change to the cache while a heavy switch
    // waits.
    std::optional<QList<Track>> cached;
    if (const auto found = expandedAlbumTracksCache.constFind(albumKey); found != expandedAlbumTracksCache.cend())
        cached = *found;
    // What counts is the length of the album being left, not the one being opened. A panel still
    // loading has no tracks and so commits at once.
    const qsizetype previousTracks = albumsExpandedTracks().size();
    const bool heavySwitch = albumsExpanded.has_value() && previousTracks >= kHeavySwitchTrackCount;

    // Only the latest switch may land, so an apply still waiting from an earlier one is dropped on
    // both paths.
    if (expandApplyTask)
        expandApplyTask->cancel();
    expandApplyTask.reset();
    if (!heavySwitch) {
        commitExpandAlbumApply(albumId, cached, deferPanelContentForCrossRow);
        return;
    }
    AlbumGridLiveDebug::log(u"expand.heavySwitch.yield",
                            [&] { return LiveDebugEvents::expandHeavySwitchYield(previousTracks, artist, album); });
    const CancelToken task;
    expandApplyTask = task;
    m_scheduler.post(
        [this, task, albumId, cached, deferPanelContentForCrossRow] {
            if (task.isCancelled())
                return;
            if (expandApplyTask == task)
                expandApplyTask.reset();
            commitExpandAlbumApply(albumId, cached, deferPanelContentForCrossRow);
        },
        0, this);
}

// Puts the album on screen. A cache hit fills the panel in one step; a miss shows it empty and
// loading, then queues a track load. Each exit has to end applyWatch.
void LibraryModel::commitExpandAlbumApply(const ArtworkKey& albumId, const std::optional<QList<Track>>& cachedTracks,
                                          bool deferPanelContentForCrossRow)
{
    const QString& artist = albumId.artist;
    const QString& album = albumId.album;
    const LibraryNavigation::AlbumsExpansion expansion{artist, album, albumId.release};
    const QString albumKey = albumId.storageKey();
    // Read before applyAlbumsExpansionState, which sets albumsExpanded and would make every
    // expansion look like an in-place one.
    const bool inPlace = albumsExpanded.has_value();
    const bool coalesced = lastExpandRequestCoalesced;
    // The support build times the apply, its track checks and its play request.
    const quint64 applyWatch = SupportWatch::begin(QStringLiteral("expand.apply"), [&] { return LiveDebugEvents::albumDetail(artist, album); });
    // Milliseconds since openExpandSequence: begun at 12.000 s and read at 12.045 s gives 45.
    const auto sinceBegan = [this] { return (m_scheduler.clock().monotonicSeconds() - expandSequenceBeganAt) * 1000; };
    if (cachedTracks) {
        if (inPlace)
            AlbumGridLiveDebug::log(u"expand.inPlaceApply",
                                    [&] { return LiveDebugEvents::expandInPlaceApply(true, cachedTracks->size(), artist, album); });
        // The new generation outdates a load that is already under way, which could otherwise
        // overwrite the cached tracks applied below.
        ++albumsExpandedTracksLoadGeneration;
        cancelExpandedAlbumTracksLoad();
        touchExpandedAlbumTracksCache(albumKey);
        applyAlbumsExpansionState(expansion, *cachedTracks, false, deferPanelContentForCrossRow);
        AlbumGridLiveDebug::log(u"expand.apply", [&] {
            return LiveDebugEvents::expandApplyHit(coalesced, cachedTracks->size(), sinceBegan(), artist, album);
        });
        AlbumGridLiveDebug::stamp(&AlbumGridLiveDebug::TimingStamps::lastApplyUptime);
        AlbumGridLiveDebug::stamp(&AlbumGridLiveDebug::TimingStamps::lastTracksApplyUptime);
        logExpandedAlbumTracksMismatchIfNeeded(albumId, cachedTracks->size());
        maybePlayExpandedAlbumIfRequested(*cachedTracks);
        SupportWatch::end(applyWatch);
        return;
    }

    if (inPlace)
        AlbumGridLiveDebug::log(u"expand.inPlaceApply", [&] { return LiveDebugEvents::expandInPlaceApply(false, 0, artist, album); });
    // The value is kept and travels with the load request, which ties the result to this
    // expansion.
    const quint64 generation = ++albumsExpandedTracksLoadGeneration;
    applyAlbumsExpansionState(expansion, {}, true, deferPanelContentForCrossRow);
    AlbumGridLiveDebug::log(u"expand.apply", [&] {
        return LiveDebugEvents::expandApplyMiss(deferPanelContentForCrossRow, coalesced, sinceBegan(), artist, album);
    });
    AlbumGridLiveDebug::stamp(&AlbumGridLiveDebug::TimingStamps::lastApplyUptime);
    // The panel is already open and loading here, so an empty payload is applied before the error
    // is set.
    if (!repository()) {
        applyExpandedAlbumTracksPayload({}, false);
        AlbumGridLiveDebug::log(u"expand.tracksFailed",
                                [&] { return LiveDebugEvents::expandTracksFailed(artist, album, QStringLiteral("libraryNotReady")); });
        setLastError(QStringLiteral("Library isn\u2019t ready yet. Wait for indexing to finish, then try again."));
        SupportWatch::end(applyWatch);
        return;
    }
    cancelExpandedAlbumTracksPrefetchTasks();
    // The request is stored before the worker is ensured, so a worker started by that call finds
    // it. A newer miss overwrites the slot.
    pendingExpandedAlbumTracksLoad = ExpandedAlbumTracksLoadRequest{albumId, albumKey, generation};
    ensureExpandedAlbumTracksLoadWorker();
    SupportWatch::end(applyWatch);
}

// Must run before the commit, which reads both the coalesced flag and the start time for its log
// entries.
void LibraryModel::openExpandSequence(const QString& artist, const QString& album, bool coalesced)
{
    lastExpandRequestCoalesced = coalesced;
    expandSequenceBeganAt = m_scheduler.clock().monotonicSeconds();
    SupportWatch::beginExpandSequence(artist, album);
    AlbumGridLiveDebug::log(u"expand.request", [&] { return LiveDebugEvents::expandRequest(artist, album, coalesced); });
}

// Keeps the panel state, the grid selection, albumsExpanded, the tracks and the loading flag in
// step; a change to one belongs with the others. An empty expansion clears the key in the
// selection and in albumsExpanded.
void LibraryModel::applyAlbumsExpansionState(const std::optional<LibraryNavigation::AlbumsExpansion>& expansion,
                                             const QList<Track>& tracks, bool loading, bool deferPanelContentForCrossRow)
{
    // Opening never animates; the grid animates an animated collapse itself.
    albumsCollapseAnimated = false;
    albumGridExpansionPanelState.apply(expansion, tracks, loading, deferPanelContentForCrossRow);
    albumGridSelectionState.setExpandedAlbumKey(expansion ? std::optional(expansion->key().storageKey()) : std::nullopt);
    albumsExpanded = expansion ? std::optional(expansion->key()) : std::nullopt;
    setAlbumsExpandedTracks(tracks);
    setAlbumsExpandedTracksLoading(loading);
}

// Stops an expansion that has been requested but not yet committed; an album already open is left
// alone.
void LibraryModel::cancelPendingAlbumExpansion()
{
    if (expandCoalesceTask)
        expandCoalesceTask->cancel();
    expandCoalesceTask.reset();
    if (expandApplyTask)
        expandApplyTask->cancel();
    expandApplyTask.reset();
    pendingAlbumExpansion.reset();
    // With no previous stamp, the next expandAlbum call is never rapid, so reopening right after a
    // collapse is applied without the coalescing delay.
    lastExpandAlbumInvocationAt.reset();
}

// The cancelling steps run even when no album is open, because a coalesced request may be waiting
// with albumsExpanded still empty. Only the state changes below need an open album.
void LibraryModel::collapseAlbumsExpansion(bool animated)
{
    cancelPendingAlbumExpansion();
    if (expandPlayDeliveryTask)
        expandPlayDeliveryTask->cancel();
    expandPlayDeliveryTask.reset();
    cancelExpandedAlbumTracksLoad();
    SupportWatch::cancelExpandSequence();
    if (!albumsExpanded)
        return;
    // Logged before the reset below, since the names come from albumsExpanded.
    AlbumGridLiveDebug::log(u"expand.collapse",
                            [&] { return LiveDebugEvents::expandCollapse(animated, albumsExpanded->artist, albumsExpanded->album); });
    ++albumsExpandedTracksLoadGeneration;
    playAlbumWhenExpandedTracksLoad = false;
    playWhenExpandedEngine.clear();
    // Set before the panel state closes, so whatever reacts to the closing finds the right value.
    albumsCollapseAnimated = animated;
    albumGridExpansionPanelState.close();
    albumGridSelectionState.setExpandedAlbumKey(std::nullopt);
    albumsExpanded.reset();
    setAlbumsExpandedTracks({});
    setAlbumsExpandedTracksLoading(false);
}

// Compares the release as well, so two releases of the same artist and title count as different
// albums. The comparison is with the committed album: toggling one that is still waiting in a
// burst requests it again.
void LibraryModel::toggleAlbumExpansion(const ArtworkKey& album)
{
    if (albumsExpanded && albumsExpanded->artist == album.artist && albumsExpanded->album == album.album
        && albumsExpanded->release == album.release) {
        collapseAlbumsExpansion(true);
        return;
    }
    expandAlbum(album);
}

// Scans the loaded albums and returns the first match. Otherwise it builds a summary whose track
// count comes from the open panel, so that count fits only the album currently expanded.
AlbumSummary LibraryModel::albumSummary(const ArtworkKey& album) const
{
    for (const AlbumSummary& summary : albums())
        if (summary.artist == album.artist && summary.album == album.album && summary.release == album.release)
            return summary;
    AlbumSummary made;
    made.albumKey = album.storageKey();
    made.album = album.album;
    made.artist = album.artist;
    made.release = album.release;
    made.trackCount = albumsExpandedTracks().size();
    return made;
}

// Reports an album that the summary says has tracks but that loaded none. If the album is not
// among the loaded ones, the fallback summary takes its count from the panel, which is 0 after an
// empty apply, so nothing is reported.
void LibraryModel::logExpandedAlbumTracksMismatchIfNeeded(const ArtworkKey& albumId, qsizetype loadedCount)
{
    if (loadedCount != 0)
        return;
    const QString& artist = albumId.artist;
    const QString& album = albumId.album;
    const AlbumSummary summary = albumSummary(albumId);
    if (summary.trackCount < 1)
        return;
    // Stays 0 when there is no repository or the count throws; a diagnostic must not make the
    // expansion fail.
    qint64 indexed = 0;
    if (const auto repo = repository()) {
        try {
            indexed = repo->trackCount();
        } catch (const std::exception&) {
            indexed = 0;
        }
    }
    AlbumGridLiveDebug::log(u"expand.tracksEmpty", [&] {
        return LiveDebugEvents::expandTracksEmpty(summary.trackCount, indexed, unassignedIndexedTrackCount(), libraryFolders().size(),
                                                  artist, album);
    });
    CrashDiagnostics::shared().recordBreadcrumb(
        QStringLiteral("navigation.expandAlbum.tracksEmpty"),
        {{QStringLiteral("artist"), artist},
         {QStringLiteral("album"), album},
         {QStringLiteral("expectedTrackCount"), QString::number(summary.trackCount)},
         {QStringLiteral("libraryFolderCount"), QString::number(libraryFolders().size())},
         {QStringLiteral("unassignedIndexedTrackCount"), QString::number(unassignedIndexedTrackCount())}});
}

// Captures the grid's current layout together with the expansion state for diagnostics.
void LibraryModel::noteAlbumGridLayout(const AlbumGridMetrics& metrics, double viewportWidth, double preferredTileSize,
                                       qint64 visibleAlbumCount)
{
    // Both statics are read once, on the first call; later changes to the environment are not
    // seen. Only the exact value 1 turns artwork off.
    static const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    static const bool artworkDisabled = qgetenv("KAVRO_NO_BROWSE_ARTWORK") == "1";
    AlbumGridLayoutSnapshot snapshot;
    snapshot.viewportWidth = AlbumGridLayoutSnapshot::rounded(viewportWidth);
    snapshot.layoutWidth = AlbumGridLayoutSnapshot::rounded(metrics.layoutWidth);
    if (const auto simulated = AlbumGridMetrics::simulatedViewportWidth(environment))
        snapshot.simulatedViewportWidth = AlbumGridLayoutSnapshot::rounded(*simulated);
    snapshot.columnCount = metrics.columnCount;
    snapshot.tileSize = AlbumGridLayoutSnapshot::rounded(metrics.tileSize);
    snapshot.horizontalPadding = AlbumGridLayoutSnapshot::rounded(metrics.horizontalPadding);
    snapshot.preferredTileSize = AlbumGridLayoutSnapshot::rounded(preferredTileSize);
    snapshot.maxLayoutWidth = AlbumGridLayoutSnapshot::rounded(AlbumGridMetrics::effectiveMaxLayoutWidth(environment));
    snapshot.maxColumnCount = AlbumGridMetrics::effectiveMaxColumnCount(environment);
    snapshot.visibleAlbumCount = visibleAlbumCount;
    if (albumsExpanded) {
        snapshot.expandedArtist = albumsExpanded->artist;
        snapshot.expandedAlbum = albumsExpanded->album;
    }
    snapshot.expandedTrackCount = albumsExpandedTracks().size();
    snapshot.expandedTracksLoading = albumsExpandedTracksLoading();
    snapshot.browseArtworkDisabled = artworkDisabled;
    snapshot.capturedAt = m_scheduler.clock().now();
    // The snapshot is rebuilt from defaults and replaces the last one whole, so after a collapse
    // no album names linger from an earlier capture.
    albumGridLayoutSnapshot = snapshot;
}

} // namespace kavro
