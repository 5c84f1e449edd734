// What the album grid does when asked to play: the toolbar's Play and Shuffle of the albums it shows,
// a year section's Shuffle, one album's play, the artwork click with its modifiers, and the seven
// callbacks every tile gets. The model and the engine are reached through a port, so the queue logic
// runs against fakes in tests. Every operation reads the grid list afresh. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QUuid>

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/LibraryNavigation.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

class AlbumGridSelectionState;
class LibraryModel;
class PlaybackEngine;

// The seven tile callbacks, each taking the tile's album; all always set by the grid.
struct AlbumGridTileActions {
    using Action = std::function<void(const AlbumSummary&)>;
    Action onArtworkTap;
    Action onArtworkDoubleTap;
    Action onArtworkDoubleTapUndoExpand;
    Action onTitleTap;
    Action onPlayAlbum;
    Action onPrefetchAlbum;
    Action onBulkSelectionBadgeTap;
    Action onToggleFavourite;
    // The album's menu, or the bulk selection's when bulkAlbums is given.
    std::function<void(const AlbumSummary& album, const std::optional<QList<AlbumSummary>>& bulkAlbums,
                       const QPoint& globalPos)>
        onContextMenu;
};

// The model's track resolution and the engine's queue, as the grid's playback uses them.
struct AlbumGridPlaybackPort {
    std::function<QFuture<QList<Track>>(const ArtworkKey& album)> resolveAlbumTracks;
    // Each album's tracks in album order, concatenated.
    std::function<QFuture<QList<Track>>(const QList<AlbumSummary>& albums)> resolveAlbumsTracks;
    std::function<void(const QList<Track>& tracks, int startAt, bool preserveAuthoredOrder)> playAlbumTracks;
    std::function<void(const QList<Track>& tracks)> appendToQueue;
    // The model's shuffled album playback (no library folder).
    std::function<void(const QList<AlbumSummary>& albums, bool shuffleEntireVisibleLibrary)> shuffleAlbums;
    // One album from its first track (the tile's play button, a double click, a year's play).
    std::function<void(const ArtworkKey& album)> playAlbum;
    // The ids of the queue's entries: a play of any kind, here or elsewhere, replaces them. Unset: not watched.
    std::function<QList<QUuid>()> queueEntryIds;
    // The play generation shared with the bulk actions (the model's); unset: the grid keeps its own.
    std::shared_ptr<quint64> playGeneration;

    static AlbumGridPlaybackPort live(LibraryModel& model, PlaybackEngine& engine);
};

class AlbumGridPlayback final : public QObject {
    Q_OBJECT
public:
    using Expansion = LibraryNavigation::AlbumsExpansion;

    static constexpr int kToolbarPlayAlbumLimit = 32;
    static constexpr int kToolbarQueueTrackLimit = 250;
    static constexpr int kDeferredPanelTrackCount = 24;

    // What the playback needs of the grid around it.
    struct Hooks {
        std::function<const QList<AlbumSummary>&()> gridAlbums;
        std::function<QString()> searchQuery;        // untrimmed
        std::function<bool()> hasExplicitAlbums;     // a drill surface's own list
        std::function<void()> toolbarPlayAction;     // a host's replacement, when set
        std::function<void()> toolbarShuffleAction;
        // Modifier keys of the click: Command (Control here) and Shift.
        std::function<std::pair<bool, bool>()> clickModifiers;
        // Expansion, as the grid's placement and the model provide it.
        std::function<bool()> supportsInlineExpansion;
        std::function<bool(const AlbumSummary&)> isCrossRowExpansion;
        std::function<void(const AlbumSummary&)> assignExpandRow;
        std::function<void(const AlbumSummary&)> openAlbumDetailFromGrid;
        std::function<std::optional<Expansion>()> albumsExpanded;
        std::function<qsizetype()> expandedTrackCount;
        std::function<void(const AlbumSummary&, bool deferPanelContent)> expandAlbum;
        std::function<void(bool animated)> collapseAlbumsExpansion;
        std::function<void(const ArtworkKey& album)> openAlbumDetail;
        std::function<void(const ArtworkKey& album)> prefetchAlbumTracks;
    };

    AlbumGridPlayback(AlbumGridSelectionState& selection, AlbumGridPlaybackPort port, Hooks hooks,
                      QObject* parent = nullptr);

    void playVisibleAlbums();
    // The toolbar's ordered play of any album list: the first album plays, then the next ones (up to
    // kToolbarPlayAlbumLimit in all) are appended within kToolbarQueueTrackLimit tracks. Bumps the
    // shared generation: an older ordered play still resolving neither plays nor appends.
    static void playOrderedAlbums(const QList<AlbumSummary>& albums, const AlbumGridPlaybackPort& port,
                                  const std::shared_ptr<quint64>& playGeneration);
    void shuffleVisibleAlbums();
    void shuffleYearAlbums(const QList<AlbumSummary>& albums);
    void playAlbum(const AlbumSummary& album);
    void handleAlbumArtworkTap(const AlbumSummary& album);
    AlbumGridTileActions tileActions();
    // Position of the first album with the same key in the grid list; 0 when absent.
    qint64 visibleIndex(const AlbumSummary& album) const;

private:
    bool isExpanded(const AlbumSummary& album) const;

    AlbumGridSelectionState& m_selection;
    AlbumGridPlaybackPort m_port;
    Hooks m_hooks;
    // Bumped by each play from the grid: an older toolbar Play still resolving neither plays nor
    // appends. Shared with the tasks so they may outlive the grid.
    std::shared_ptr<quint64> m_playGeneration;
};

} // namespace kavro
