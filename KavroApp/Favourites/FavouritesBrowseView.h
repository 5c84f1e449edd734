// The Favourites section: the hearted albums as the album grid, or the hearted songs as the track
// table with a column sort of its own, filtered by the surface search the toolbar field drives (the
// model's library-wide match; the lists hold still while it is outstanding), with Play and Shuffle
// of what shows. In place of the content: a skeleton while the songs load, the empty states when
// nothing (or nothing of the chosen kind) is hearted, and "No matching ..." once the model answered
// a search that left nothing. The kind and the album sort live in the settings
// ("favouritesBrowseKindRaw", "favouritesAlbumBrowseSortRaw"). Its toolbar items go into the
// window's strip while it owns the navigation chrome. Main thread.
#pragma once

#include <memory>
#include <optional>
#include <QPointer>
#include <QWidget>

#include "KavroApp/AlbumGrid/AlbumGridPlayback.h"
#include "KavroApp/Browse/BrowseSectionServices.h"
#include "KavroApp/Favourites/FavouritesBrowseSearch.h"
#include "KavroTheme/ThemeTokens.h"

class QStackedLayout;
class QVBoxLayout;

namespace kavro {

class AlbumGridView;
class BrowseDockPlaybackSync;
class BrowseEmptyStateView;
class BrowseEnvironment;
class BrowseHeadlineTitleRow;
class BrowseSurfaceFactories;
class BrowseTrackListSkeletonView;
class ConfigurableTrackListView;
class FavouritesBrowseToolbarItems;
class LibraryModel;
class MotionPreference;
class PlaybackEngine;
class Scheduler;
class SettingsStore;
struct BrowseEmptyStateContent;

inline constexpr QStringView favouritesAlbumSortSettingsKey = u"favouritesAlbumBrowseSortRaw";

namespace FavouritesBrowseEmptyState {
// "Favourites" with the description for the kind, or for both kinds when none is given.
BrowseEmptyStateContent content(std::optional<FavouritesBrowseKind> kind);
// "No matching albums" / "No matching songs".
BrowseEmptyStateContent searchMiss(FavouritesBrowseKind kind);
} // namespace FavouritesBrowseEmptyState

class FavouritesBrowseView final : public QWidget {
    Q_OBJECT
public:
    enum class ContentCase { skeleton, noFavourites, kindEmpty, searchMiss, albums, songs };

    static constexpr double kContentTopPadding = 28;
    static constexpr double kContentBottomPadding = 12;
    static constexpr double kCompactBarClearance = 40;
    static constexpr double kTableHeight = 520;

    using Services = BrowseSectionServices; // the environment is required

    explicit FavouritesBrowseView(Services services, QWidget* parent = nullptr);
    ~FavouritesBrowseView() override;

    // Puts the surface into the factories the router builds sections from.
    static void registerSurface(BrowseSurfaceFactories& factories);

    // Favourites is the content section and no drill page covers it.
    bool ownsNavigationChrome() const;

    // ---- Inputs ----
    const QString& searchQuery() const noexcept { return m_searchQuery; }
    void setSearchQuery(const QString& text);
    QString browseKindRaw() const;
    FavouritesBrowseKind browseKind() const { return favouritesBrowseKindFromStoredText(browseKindRaw()); }
    QString albumSortRaw() const;
    const std::optional<TrackListColumnSort>& trackColumnSort() const noexcept { return m_trackColumnSort; }
    void setTrackColumnSort(const std::optional<TrackListColumnSort>& sort);

    // ---- What shows ----
    // The lists are those of the kind shown; the other kind's are brought up to date when it is chosen.
    FavouritesBrowseInput input() const;
    const QList<AlbumSummary>& filteredSortedAlbums() const noexcept { return m_albums; }
    const QList<Track>& filteredSortedTracks() const noexcept { return m_tracks; }
    const QList<Track>& tracksForTable() const noexcept { return m_tableTracks; }
    ContentCase contentCase() const noexcept { return m_contentCase; }
    QString title() const;
    // Play and Shuffle can be pressed: the shown list of the chosen kind is not empty.
    bool playEnabled() const;
    // Room kept above the compact playback bar while a track is loaded.
    double playbackOverlayClearance() const;

    // ---- Playback ----
    void playVisibleFavourites();
    void shuffleVisibleFavourites();
    // The first shown album plays in its authored order, then the next ones up to the 32nd are
    // appended within 250 tracks. A newer press supersedes a run still resolving its tracks.
    void playFavouriteAlbums();
    void shuffleFavouriteAlbums();
    // Test seam: the track resolution and queue the album play run uses in place of the live ones.
    void setPlaybackPortForTesting(AlbumGridPlaybackPort port);
    // A song row: the shown songs in table order, from that song.
    void playTrack(const Track& track);

    // ---- Parts ----
    AlbumGridView& albumGrid() const noexcept { return *m_grid; }
    ConfigurableTrackListView& songList() const noexcept { return *m_songList; }
    BrowseHeadlineTitleRow& songHeadline() const noexcept { return *m_songHeadline; }
    BrowseTrackListSkeletonView& songSkeleton() const noexcept { return *m_songSkeleton; }
    BrowseEmptyStateView& emptyState() const noexcept { return *m_empty; }
    FavouritesBrowseToolbarItems& toolbarItems() const noexcept { return *m_toolbar; }
    QWidget* currentPage() const;

    void setForceBrowseSkeletons(bool force);
    void setTokens(const ThemeTokens& tokens);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void prepareLists(const FavouritesBrowseInput& in);
    // The live list of one kind, from what prepareLists keeps when `in` holds the current list.
    QList<AlbumSummary> liveAlbums(const FavouritesBrowseInput& in) const;
    QList<Track> liveTracks(const FavouritesBrowseInput& in) const;
    void chooseContentCase(const FavouritesBrowseInput& in);
    void applyContent();
    void applySongPadding();
    void updateChrome();
    void alignKind(std::optional<QString> raw);
    void writeKindRaw(const QString& raw);
    void countsChanged();

    LibraryModel& m_model;
    SettingsStore& m_settings;
    Scheduler& m_scheduler;
    PlaybackEngine* m_engine;
    BrowseEnvironment* m_environment;
    MotionPreference& m_motion;

    QString m_searchQuery;
    FavouritesSearchStabilizers m_stabilizers;
    std::optional<QString> m_stabilityToken;
    // The last answered reading the hidden kind's stabiliser has not taken yet.
    std::optional<FavouritesBrowseInput> m_albumsBehind;
    std::optional<FavouritesBrowseInput> m_tracksBehind;
    FavouritesKindAligner m_aligner;
    bool m_alignOnLoad = false; // appeared while the songs' first read was out
    std::optional<TrackListColumnSort> m_trackColumnSort;
    std::optional<AlbumGridPlaybackPort> m_portForTesting;

    // Made once per model list (prepareLists).
    QList<AlbumSummary> m_preparedAlbums;
    QString m_preparedAlbumSortRaw;
    QList<AlbumSummary> m_sortedAlbums;
    FavouriteAlbumSearchIndex m_albumIndex; // of m_sortedAlbums
    QList<Track> m_preparedTracks;
    FavouriteTrackSearchIndex m_trackIndex;
    std::optional<TrackListColumnSort> m_preparedTrackColumnSort;
    QList<Track> m_allTableTracks;

    QList<AlbumSummary> m_albums;
    QList<Track> m_tracks;
    QList<Track> m_tableTracks;
    ContentCase m_contentCase = ContentCase::albums;
    bool m_forceSkeletons = false;
    ThemeTokens m_tokens;

    QStackedLayout* m_stack;
    AlbumGridView* m_grid;
    QWidget* m_songPage;
    QVBoxLayout* m_songColumn;
    BrowseHeadlineTitleRow* m_songHeadline;
    ConfigurableTrackListView* m_songList;
    BrowseTrackListSkeletonView* m_songSkeleton;
    BrowseEmptyStateView* m_empty;
    FavouritesBrowseToolbarItems* m_toolbar;
    std::unique_ptr<BrowseDockPlaybackSync> m_dock;
};

} // namespace kavro
