// The application's central model: the library services once start-up opened them, the companion
// stores, and the browse, folder and preference state every view reads. One instance per process,
// made by main() before any window; lives on the main thread and is never touched from another.
//
// The class is split over 51 sources, each named LibraryModel + its concern; below, ...Startup
// stands for LibraryModelStartup.cpp, and the sections of the class name their sources too:
//   start-up and the database: LibraryModel.cpp (construction), ...Startup (opening the library,
//     restoring preferences), ...StartupValidation (the launch-time folder check),
//     ...DatabaseRecovery (health check, repair, replacement);
//   library folders and indexing: ...Folders (the managed music folder), ...FolderRegistration,
//     ...FolderAccess (saved access tokens), ...FolderOrder (hiding and ordering sidebar folders),
//     ...Indexing, ...IndexingLiveRefresh (lists filling in during a run), ...Rescans, ...Removal,
//     ...TrackAnalysis, ...AlbumFolderConsensus;
//   browse lists and sections: ...BrowseReload (refreshing the lists, album-summary helpers),
//     ...BrowseRows (the optional sidebar rows), ...Sections (section switching), ...LibrarySource,
//     ...Songs (the Songs list's filter, pages and sort keys), ...TrackList (track tables' view
//     options), ...Search (grouped search, browse-surface query), ...StatusLine, ...HomeHighlights,
//     ...Favourites, ...GenrePins, ...FirstScreenPrefetch, ...GenreListPrefetch;
//   drills and albums: ...Drills (album and artist pages), ...TagDrills (genre and composer pages,
//     the genre list's selection), ...GenreListTracks, ...AlbumExpansion (the grid's inline panel),
//     ...AlbumTracks (the shared track-list cache);
//   playback: ...PlaybackBinding (the engine's host callbacks, the failure overlay's actions),
//     ...AlbumPlayback (albums into tracks to play), ...BrowsePlayback (random album, shuffles),
//     ...TagPlayback (Genres and Composers Play and Shuffle), ...ContextMenus;
//   playlists: ...Playlists, ...SmartPlaylistComposer, ...ListeningContexts (Home's presets);
//   artwork: ...Artwork, ...ArtistAvatars, ...CustomArt (the user's own pictures), ...QueueArtwork,
//     ...PatchedArtwork (artwork after metadata patches);
//   metadata: ...MetadataScan, ...MetadataApply, ...MetadataHistory, ...MetadataEditor;
//   paired devices: ...DeviceLibrary (sidebar device rows), ...DeviceShelf.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <QElapsedTimer>
#include <QFuture>
#include <QPromise>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QStringList>
#include <QThreadPool>
#include <QUuid>

#include "KavroApp/Model/AlbumGridExpansionPanelState.h"
#include "KavroApp/Model/AlbumGridSelectionState.h"
#include "KavroApp/Model/IndexingCoordinator.h"
#include "KavroApp/Model/CancelToken.h"
#include "KavroApp/Model/FirstLibraryFolderImportGate.h"
#include "KavroApp/Model/GenreListTrackFetchGate.h"
#include "KavroApp/Model/LibraryImportPreferences.h"
#include "KavroApp/Model/LibraryRemovalCoordinator.h"
#include "KavroApp/Model/LibraryModelGenreSource.h"
#include "KavroApp/Model/MainSurfaceNavigationStore.h"
#include "KavroApp/Model/MetadataModelState.h"
#include "KavroApp/Model/PlaybackFailurePresentation.h"
#include "KavroApp/Model/PlaybackFormatPreferences.h"
#include "KavroApp/Model/SongsBrowseStore.h"
#include "KavroApp/Model/SidebarSelectionStore.h"
#include "KavroApp/Model/SmartPlaylistComposerSession.h"
#include "KavroApp/Model/TrackListFlags.h"
#include "KavroApp/Model/TrackListViewOptionsProfile.h"
#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Artwork/ArtworkCacheWarmer.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Browse/AlbumGridLayoutSnapshot.h"
#include "LibraryCore/Browse/AlbumGridMetrics.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/ArtistSummary.h"
#include "LibraryCore/Browse/BrowseSearchQueryParts.h"
#include "LibraryCore/Browse/BrowseTagSummary.h"
#include "LibraryCore/Browse/LibraryNavigation.h"
#include "LibraryCore/Browse/LibraryReading.h"
#include "LibraryCore/Browse/SearchResults.h"
#include "LibraryCore/Browse/MainSurfaceNavigationPolicy.h"
#include "LibraryCore/Browse/TrackPlaybackVariantResolver.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Session/LibraryDatabaseRecovery.h"
#include "LibraryCore/Indexing/LibraryFolderStore.h"
#include "LibraryCore/Import/LibraryImporter.h"
#include "LibraryCore/Indexing/LibraryIndexer.h"
#include "LibraryCore/Metadata/AlbumFolderMetadataConsensus.h"
#include "LibraryCore/Metadata/MetadataFinding.h"
#include "LibraryCore/Metadata/MetadataPatchAuditBatchSummary.h"
#include "LibraryCore/Metadata/MetadataPatchAuditDiff.h"
#include "LibraryCore/Metadata/MetadataPatchRevert.h"
#include "LibraryCore/Sync/DeviceLibraryRecords.h"
#include "LibraryCore/Sync/DeviceLibraryDropPayload.h"
#include "LibraryCore/Sync/DeviceLibraryStorage.h"
#include "LibraryCore/Model/LibraryImportEncoderSettings.h"
#include "LibraryCore/Metadata/MetadataPatchApplyAcknowledgment.h"
#include "LibraryCore/Metadata/MetadataPatchItem.h"
#include "LibraryCore/Metadata/PendingFileTagWrite.h"
#include "LibraryCore/Tags/EmbeddedTagPayload.h"
#include "LibraryCore/Tags/TagWriteEnvironment.h"
#include "KavroApp/Model/FolderAccess.h"
#include "KavroApp/Model/MetadataScanProgressRelay.h"
#include "KavroApp/Model/MetadataFindingsScanWorkload.h"
#include "LibraryCore/Model/LibraryFolderRoot.h"
#include "LibraryCore/Model/PlaylistEntry.h"
#include "LibraryCore/Model/TrackAnalysisSnapshot.h"
#include "LibraryCore/Playlists/ListeningContextPresets.h"
#include "LibraryCore/Playlists/Playlist.h"
#include "KavroTheme/ColorScheme.h"
#include <QColor>
#include "LibraryCore/Repository/LibraryRepository.h"
#include "KavroApp/Model/TrackAnalysisCoordinator.h"
#include "LibraryCore/Support/Observable.h"
#include "LibraryCore/Support/Scheduler.h"
#include "LibraryCore/Support/Sleeper.h"
#include "LibraryCore/Sync/KavroLANHubController.h"
#include "Playback/Engine/PlaybackEngine.h"
#include "Playback/NowPlaying/PlaybackHostServices.h"

// An observed field without value equality (a service object): every write notifies, even of the
// same object, so views re-read whatever hangs off it.
#define KAVRO_MODEL_OBSERVED_ALWAYS(Type, name, setter, ...)   \
public:                                                        \
    const Type& name() const noexcept { return m_##name; }     \
    Q_SIGNAL void name##Changed();                             \
    void setter(const Type& value)                             \
    {                                                          \
        m_##name = value;                                      \
        Q_EMIT name##Changed();                                \
    }                                                          \
                                                               \
private:                                                       \
    Type m_##name{__VA_ARGS__};

// A plain field: read and written directly, never notifies.
#define KAVRO_MODEL_PLAIN(Type, name, ...) \
public:                                    \
    Type name{__VA_ARGS__};                \
                                           \
private:

class QMimeData;

namespace kavro {

class DeviceLibraryStore;
class LibraryRepository;
class PlaybackEngine;
class SettingsStore;

class LibraryModel final : public QObject {
    Q_OBJECT
    // First, so the companions below can be built over them.
    SettingsStore& m_settings;
    Scheduler& m_scheduler;

public:
    enum class StartupPhase { notStarted, bootstrapping, migratingLegacyBookmark, verifyingLibraryFolders, ready };
    Q_ENUM(StartupPhase)

    using Section = LibraryNavigation::Section;
    using Action = std::function<void()>;
    using FolderCounts = QHash<qint64, int>;
    using MetadataPatchRetryItems = QHash<qint64, MetadataPatchItem>;
    using PlaylistCounts = QHash<qint64, qint64>;
    using PlaylistCovers = QHash<qint64, QList<AlbumSummary>>;
    using AlbumTracksCache = QHash<QString, QList<Track>>;
    using ReadFailurePaths = QHash<QString, QSet<QString>>;
    using GenreListAlbumsCache = QHash<QString, QList<AlbumSummary>>;
    // Reads one genre's albums. Runs on a worker thread; may throw.
    using GenreAlbumsReader = std::function<QList<AlbumSummary>(LibraryRepository&, const QString& genre)>;
    // Asked on the main thread as a selected genre's albums are read; what it returns runs on the
    // read's worker over the albums read, before they land (a surface's own order of them).
    using GenreAlbumsWarmer = std::function<std::function<void(const QList<AlbumSummary>&)>()>;
    // One album's running genre-list track fetch: every caller asking for the album meanwhile gets
    // its own future, all answered by the one read.
    struct GenreListTrackFetch {
        QList<std::shared_ptr<QPromise<QList<Track>>>> waiters;
        CancelToken cancel;
        void cancelAll() const { cancel.cancel(); }
    };
    using GenreListTrackLoads = QHash<QString, std::shared_ptr<GenreListTrackFetch>>;
    using OptionalSurfaceMatch = std::optional<BrowseSurfaceQueryMatch>;
    using FavouriteFlags = QHash<qint64, TrackFavouriteFlag*>; // flags are children of the model
    using RatingFlags = QHash<qint64, TrackRatingFlag*>;
    // Writes one track's rating; may throw. A seam so tests can fail the write.
    using TrackRatingWriter = std::function<void(LibraryRepository&, qint64 trackId, std::optional<int> rating)>;

    // A background read of one album's tracks; cancel stops its follow-up from storing.
    struct AlbumTracksPrefetch {
        QFuture<QList<Track>> tracks;
        CancelToken cancel;
        // Who else waits on the read (a drill, a Play): a future keeps one continuation, the
        // prefetch's own, which calls each once on the main thread, with nothing when the read failed.
        std::shared_ptr<QList<std::function<void(const std::optional<QList<Track>>&)>>> joiners =
            std::make_shared<QList<std::function<void(const std::optional<QList<Track>>&)>>>();
    };
    using AlbumTracksPrefetches = QHash<QString, AlbumTracksPrefetch>;

    // The expansion panel's one waiting load; a newer request replaces it.
    struct ExpandedAlbumTracksLoadRequest {
        ArtworkKey album;
        QString albumKey;
        quint64 generation = 0;
        // A read after a library change: the panel closes when nothing is left in the album.
        bool closeWhenEmptied = false;
    };

    // Reads one album's tracks (the folder's only, with one). Runs on a worker thread; may throw.
    using AlbumTracksReader = std::function<QList<Track>(LibraryRepository&, const ArtworkKey& album,
                                                         std::optional<qint64> libraryFolderId)>;

    static constexpr qsizetype kExpandedAlbumTracksCacheLimit = 64;

    using OptionalFailure = std::optional<PlaybackFailurePresentation>;

    // Reads and writes preferences in the standard settings store; opens nothing. Deferred work and
    // the listen clock go through the scheduler (the application's own by default).
    explicit LibraryModel(QObject* parent = nullptr);
    explicit LibraryModel(Scheduler& scheduler, QObject* parent = nullptr);
    // The hub built over the given parts (tests: an in-memory keyring, a local listener).
    LibraryModel(Scheduler& scheduler, KavroLANHubEnvironment hubEnvironment, QObject* parent = nullptr);
    ~LibraryModel() override;
    // The scheduler of the model's deferred work; views that wait alongside it use the same one.
    Scheduler& scheduler() const noexcept { return m_scheduler; }

    // ---- Field table: one line per field (observed or plain, type, initial value). ----
    // Library session services: set by the start-up bootstrap.
    KAVRO_MODEL_OBSERVED_ALWAYS(std::shared_ptr<LibraryDatabase>, db, setDb)
    KAVRO_MODEL_OBSERVED_ALWAYS(std::shared_ptr<LibraryRepository>, repository, setRepository)
    KAVRO_MODEL_OBSERVED_ALWAYS(std::shared_ptr<LibraryIndexer>, indexer, setIndexer)
    KAVRO_MODEL_OBSERVED_ALWAYS(std::shared_ptr<ArtworkCache>, artworkCache, setArtworkCache)
    // Start-up and status.
    KAVRO_OBSERVABLE(StartupPhase, startupPhase, setStartupPhase, public, StartupPhase::notStarted)
    KAVRO_OBSERVABLE(bool, didMigrateLegacyBookmark, setDidMigrateLegacyBookmark, public, false)
    KAVRO_OBSERVABLE(bool, isLibraryCoreReady, setIsLibraryCoreReady, public, false)
    KAVRO_OBSERVABLE(bool, isBrowseContentLoaded, setIsBrowseContentLoaded, public, false)
    KAVRO_OBSERVABLE(std::optional<QString>, lastError, setLastError, public)
    // While a repair or replacement of the library database runs: its latest progress.
    KAVRO_OBSERVABLE(std::optional<LibraryDatabaseRecoveryProgress>, libraryDatabaseRecoveryProgress,
                     setLibraryDatabaseRecoveryProgress, public)
    // What SQLite said when the library database turned out damaged; the library is closed then and
    // stays untouched until the user chooses recoverDamagedLibrary().
    KAVRO_OBSERVABLE(std::optional<QString>, libraryDamage, setLibraryDamage, public)
    // A replacement of the damaged file was cut short (the app was ended during it): the sentence
    // naming the backup it made, shown with the damage until a recovery runs again.
    KAVRO_OBSERVABLE(std::optional<QString>, interruptedRecoveryNotice, setInterruptedRecoveryNotice, public)
    KAVRO_OBSERVABLE(bool, showSidebarStatusBar, assignShowSidebarStatusBar, private, true)
    KAVRO_OBSERVABLE(bool, showSongsBrowseRow, assignShowSongsBrowseRow, private, true)
    KAVRO_OBSERVABLE(bool, showArtistsBrowseRow, assignShowArtistsBrowseRow, private, true)
    KAVRO_OBSERVABLE(bool, showGenresBrowseRow, assignShowGenresBrowseRow, private, true)
    KAVRO_OBSERVABLE(bool, showComposersBrowseRow, assignShowComposersBrowseRow, private, true)
    KAVRO_OBSERVABLE(bool, showFavouritesBrowseRow, assignShowFavouritesBrowseRow, private, true)
    KAVRO_OBSERVABLE(QStringList, pinnedGenreNames, setPinnedGenreNames, public)
    KAVRO_OBSERVABLE(bool, homeHasListenActivity, setHomeHasListenActivity, public, false)
    // Section.
    KAVRO_OBSERVABLE(Section, contentSection, setContentSection, public, Section::home)
    // Sections the main surface is asked to build off screen: the grids it keeps alive, and the
    // sections it parks. The router takes them over and empties the sets.
    KAVRO_OBSERVABLE(QSet<Section>, keepAlivePrefetchRequest, setKeepAlivePrefetchRequest, public)
    KAVRO_OBSERVABLE(QSet<Section>, ephemeralPrefetchRequest, setEphemeralPrefetchRequest, public)
    KAVRO_MODEL_PLAIN(bool, songsBrowseNeedsReload, false)
    // The pending one-turn commits of a section switch, and deferred section work (the library
    // source's reload); each newer request cancels the one held.
    KAVRO_MODEL_PLAIN(std::optional<CancelToken>, selectSectionCommitTask)
    KAVRO_MODEL_PLAIN(std::optional<CancelToken>, contentSectionCommitTask)
    KAVRO_MODEL_PLAIN(std::optional<CancelToken>, deferredSectionWorkTask)
    // Genres shows its list-and-albums split; the genre list's loads drop results of older generations.
    KAVRO_OBSERVABLE(bool, genresListSplitActive, setGenresListSplitActive, public, false)
    KAVRO_MODEL_PLAIN(quint64, genreListAlbumsLoadGeneration, 0)
    KAVRO_MODEL_PLAIN(quint64, genreListTracksLoadGeneration, 0)
    // The genre list's one selection (matched exactly), its albums and their load (LibraryModelTagDrills.cpp):
    // the genre being loaded, the genre (and list fingerprint) whose albums show or were stored last,
    // the albums read per genre (at most 12, valid under one fingerprint), the albums' tracks and
    // their in-flight loads, and the track warm-up.
    KAVRO_OBSERVABLE(std::optional<QString>, genreListSelection, setGenreListSelectionValue, private)
    KAVRO_OBSERVABLE(QList<AlbumSummary>, genreDrillAlbums, setGenreDrillAlbums, private)
    KAVRO_OBSERVABLE(bool, genreListAlbumsLoading, setGenreListAlbumsLoading, private, false)
    // Up once a load has run past the reveal delay: quick loads never show placeholders.
    KAVRO_OBSERVABLE(bool, genreListAlbumsShowsSkeleton, setGenreListAlbumsShowsSkeleton, private, false)
    // Bumped whenever a warm-up put new album tracks into the genre-list cache.
    KAVRO_OBSERVABLE(quint64, genreListTracksCacheRevision, setGenreListTracksCacheRevision, private, 0)
    KAVRO_MODEL_PLAIN(std::optional<QString>, genreListAlbumsLoadingGenre)
    KAVRO_MODEL_PLAIN(std::optional<QString>, genreListAlbumsCacheGenre)
    KAVRO_MODEL_PLAIN(size_t, genreListAlbumsCacheFingerprint, 0)
    KAVRO_MODEL_PLAIN(GenreListAlbumsCache, genreListAlbumsByGenre)
    KAVRO_MODEL_PLAIN(size_t, genreListAlbumsMultiFingerprint, 0)
    KAVRO_MODEL_PLAIN(AlbumTracksCache, genreListAlbumTracksCache)
    KAVRO_MODEL_PLAIN(GenreListTrackLoads, genreListAlbumTracksTasks)
    KAVRO_MODEL_PLAIN(std::optional<CancelToken>, genreListWarmupTask)
    // The Songs filter as typed (untrimmed) and its pending debounce.
    KAVRO_OBSERVABLE(QString, songsFilterQuery, setSongsFilterQuery, private)
    KAVRO_MODEL_PLAIN(std::optional<CancelToken>, songsFilterTask)
    // Browse catalogue.
    KAVRO_OBSERVABLE(QList<ArtistSummary>, artists, setArtists, public)
    KAVRO_OBSERVABLE(QList<AlbumSummary>, albums, setAlbums, public)
    // The albums the main album grid shows, in display order (it publishes them); the menu bar's
    // bulk items act on the selected ones among them.
    KAVRO_OBSERVABLE(QList<AlbumSummary>, albumGridVisibleAlbums, setAlbumGridVisibleAlbums, public)
    // How many tiles or rows a browse surface's filter leaves shown (Albums, Artists, Genres,
    // Composers), as each surface publishes it; a section not in it shows its whole list.
    using ShownCounts = QHash<LibraryNavigation::Section, qint64>;
    KAVRO_OBSERVABLE(ShownCounts, browseShownCounts, setBrowseShownCounts, public)
    // The tracks the library lists, whatever the Songs filter leaves: Home counts these.
    KAVRO_OBSERVABLE(qint64, libraryTrackCount, setLibraryTrackCount, public, 0)
    // Bumped by every change of albums: a cheap identity of the list's content for change tokens.
    KAVRO_MODEL_PLAIN(quint64, albumsRevision, 0)
    // The surface match of the browse search and the text it answers ("" before any was fetched).
    KAVRO_OBSERVABLE(OptionalSurfaceMatch, browseSurfaceQueryMatch, setBrowseSurfaceQueryMatch, public)
    KAVRO_OBSERVABLE(QString, browseSurfaceQueryMatchedText, setBrowseSurfaceQueryMatchedText, public)
    // The browse surface's search text as typed, whether a non-blank one still waits for its match,
    // and the pending debounce.
    KAVRO_OBSERVABLE(QString, browseSurfaceQueryText, setBrowseSurfaceQueryText, public)
    KAVRO_OBSERVABLE(bool, browseSurfaceQueryIsUpdating, setBrowseSurfaceQueryIsUpdating, public, false)
    KAVRO_MODEL_PLAIN(std::optional<CancelToken>, browseSurfaceQueryTask)
    // The Search screen's grouped search: the draft the next search uses, the trimmed text and result
    // of the last one applied, a counter bumped when each search ends (whatever its outcome), the
    // pending debounce, and the read interface the search runs on (none before the library is open).
    KAVRO_OBSERVABLE(QString, searchInputDraft, setSearchInputDraft, public)
    KAVRO_OBSERVABLE(QString, searchQuery, setSearchQuery, public)
    KAVRO_OBSERVABLE(SearchResults, searchResults, setSearchResults, public)
    KAVRO_OBSERVABLE(quint64, groupedSearchFinishGeneration, setGroupedSearchFinishGeneration, private, 0)
    // Bumped after every library change has reached the model's pages: a page the model does not
    // read itself (a genre's albums) reads again while shown.
    KAVRO_OBSERVABLE(quint64, shownPagesReloadGeneration, setShownPagesReloadGeneration, private, 0)
    KAVRO_MODEL_PLAIN(std::optional<CancelToken>, searchDebounceTask)
    KAVRO_MODEL_PLAIN(std::shared_ptr<LibraryReading>, searchReader)
    KAVRO_OBSERVABLE(QList<BrowseTagSummary>, genres, setGenres, public)
    KAVRO_OBSERVABLE(QList<BrowseTagSummary>, composers, setComposers, public)
    KAVRO_OBSERVABLE(QList<Playlist>, playlists, setPlaylists, public)
    KAVRO_OBSERVABLE(PlaylistCounts, playlistTrackCountsById, setPlaylistTrackCountsById, public)
    KAVRO_OBSERVABLE(PlaylistCovers, playlistCoverAlbumsById, setPlaylistCoverAlbumsById, public)
    // Each listening preset's matches (by preset id) and the tracks without a genre, as the last
    // reloadListeningContextMatchCounts() found them.
    KAVRO_OBSERVABLE(ListeningContextPresets::MatchCounts, listeningContextMatchCounts, setListeningContextMatchCounts, public)
    KAVRO_OBSERVABLE(qint64, tracksMissingGenreCount, setTracksMissingGenreCount, public, 0)
    // Bumped by every read of the playlists (a browse reload's included): only the newest applies.
    KAVRO_MODEL_PLAIN(quint64, playlistsReloadGeneration, 0)
    // The live smart playlists whose counts a favourite or a rating can change, rebuilt whenever
    // the playlists change (snapshots are not in them); and the recount of those running now.
    KAVRO_MODEL_PLAIN(QSet<qint64>, smartPlaylistIdsReferencingFavourites)
    KAVRO_MODEL_PLAIN(QSet<qint64>, smartPlaylistIdsReferencingRating)
    KAVRO_MODEL_PLAIN(quint64, smartPlaylistRecountGeneration, 0)
    // The smart playlist composer (LibraryModelSmartPlaylistComposer.cpp): the open session (stored
    // only when it differs), its preview (at most 250 tracks in the rules' order) and whether a
    // newer preview is still being read; the tracks of the library not yet analysed.
    using OptionalComposerSession = std::optional<SmartPlaylistComposerSession>;
    KAVRO_OBSERVABLE(OptionalComposerSession, smartPlaylistComposer, setSmartPlaylistComposer, public)
    KAVRO_OBSERVABLE(QList<Track>, smartPlaylistPreviewTracks, setSmartPlaylistPreviewTracks, private)
    // The count and length of every track the session's rules would hold (the preview shows at most
    // 250 of them), set with the preview.
    KAVRO_OBSERVABLE(TrackListTotals, smartPlaylistPreviewTotals, setSmartPlaylistPreviewTotals, private)
    KAVRO_OBSERVABLE(bool, smartPlaylistPreviewRefreshing, setSmartPlaylistPreviewRefreshing, private, false)
    KAVRO_OBSERVABLE(qint64, trackAnalysisIncompleteCount, setTrackAnalysisIncompleteCount, private, 0)
    KAVRO_MODEL_PLAIN(quint64, smartPlaylistPreviewGeneration, 0)
    KAVRO_MODEL_PLAIN(bool, smartPlaylistPreviewReadRunning, false)
    KAVRO_MODEL_PLAIN(quint64, trackAnalysisStatsGeneration, 0)
    // Browse-visible tracks whose analysis is complete; the recount runs at most four times a
    // second (a drain reports far more often) and at most a fifth of the time: one read at a time,
    // the newest request last.
    KAVRO_OBSERVABLE(qint64, trackAnalysisCompleteCount, setTrackAnalysisCompleteCount, private, 0)
    KAVRO_MODEL_PLAIN(bool, trackAnalysisStatsReadRunning, false)
    KAVRO_MODEL_PLAIN(QList<qint64>, trackAnalysisSnapshotRequests)
    KAVRO_MODEL_PLAIN(bool, trackAnalysisStatsReadAgain, false)
    KAVRO_MODEL_PLAIN(qint64, trackAnalysisStatsLastReadMs, 0)
    KAVRO_MODEL_PLAIN(qint64, trackAnalysisStatsLastReadCostMs, 0)
    // The analysis progress panel is minimised to the sidebar's capsule; never stored.
    KAVRO_OBSERVABLE(bool, isTrackAnalysisProgressMinimized, setIsTrackAnalysisProgressMinimized, public, false)
    // Favourites.
    KAVRO_OBSERVABLE(QSet<qint64>, favouriteTrackIds, setFavouriteTrackIds, public)
    KAVRO_MODEL_PLAIN(QList<qint64>, favouriteTrackIdOrder)
    KAVRO_OBSERVABLE(QSet<QString>, favouriteAlbumKeys, setFavouriteAlbumKeys, public)
    KAVRO_OBSERVABLE(QStringList, favouriteAlbumKeyOrder, setFavouriteAlbumKeyOrder, public)
    // The Favourites surface's lists, newest favourite first, and whether its songs are being read
    // into an empty list (LibraryModelFavourites.cpp).
    KAVRO_OBSERVABLE(QList<AlbumSummary>, favouriteBrowseAlbums, setFavouriteBrowseAlbums, public)
    KAVRO_OBSERVABLE(QList<Track>, favouriteBrowseTracks, setFavouriteBrowseTracks, public)
    KAVRO_OBSERVABLE(bool, favouriteBrowseLoading, setFavouriteBrowseLoading, private, false)
    // Up while favouriteBrowseAlbums are being built on a worker (the list shown stays meanwhile).
    KAVRO_OBSERVABLE(bool, favouriteBrowseAlbumsLoading, setFavouriteBrowseAlbumsLoading, private, false)
    // One shared flag per track a cell or an edit asked for; made on first ask, never observed.
    KAVRO_MODEL_PLAIN(FavouriteFlags, favouriteFlagsByTrackId)
    KAVRO_MODEL_PLAIN(RatingFlags, ratingFlagsByTrackId)
    // Track tables: the one view-options profile (loaded at construction), and the sheet request.
    KAVRO_OBSERVABLE(TrackListViewOptionsProfile, trackListViewOptions, assignTrackListViewOptions, private)
    KAVRO_OBSERVABLE(bool, trackListViewOptionsPresented, setTrackListViewOptionsPresented, public, false)
    // Library folders and library work.
    KAVRO_OBSERVABLE(QList<LibraryFolderRoot>, libraryFolders, setLibraryFolders, public)
    KAVRO_OBSERVABLE(FolderCounts, indexingFailureCountsByFolder, setIndexingFailureCountsByFolder, public)
    KAVRO_OBSERVABLE(std::optional<qint64>, selectedLibraryFolderId, setSelectedLibraryFolderId, public)
    KAVRO_OBSERVABLE(int, unassignedIndexedTrackCount, setUnassignedIndexedTrackCount, public, 0)
    KAVRO_OBSERVABLE(QStringList, libraryFolderAccessIssues, setLibraryFolderAccessIssues, public)
    KAVRO_MODEL_PLAIN(quint64, libraryWorkGeneration, 0)
    KAVRO_MODEL_PLAIN(bool, libraryIndexMutationInProgress, false)
    // While a folder's removal runs: what it has done, for the Library settings ("Removing …").
    KAVRO_OBSERVABLE(std::optional<QString>, libraryFolderRemovalStatus, setLibraryFolderRemovalStatus, public)
    // Mirrors indexing.isIndexing() (views that only know the model read it here).
    KAVRO_OBSERVABLE(bool, isIndexing, setIsIndexing, public, false)
    // The first-folder question: set (a fresh id each time) while the sheet should show.
    KAVRO_OBSERVABLE(std::optional<QUuid>, firstLibraryFolderImportPrompt, setFirstLibraryFolderImportPrompt, private)
    // The cancellable library work running now (add, rescan); cancelled by newer work and Cancel.
    KAVRO_MODEL_PLAIN(std::optional<CancelToken>, libraryWorkTask)
    // Live browse refresh while files are read: the pending one, and the completed count of the last.
    KAVRO_MODEL_PLAIN(std::optional<CancelToken>, indexingLiveBrowseRefreshTask)
    KAVRO_MODEL_PLAIN(int, indexingLiveBrowseLastRefreshCompleted, 0)
    KAVRO_MODEL_PLAIN(bool, indexingLiveBrowseRefreshWaiting, false) // the pending one has not fired yet
private:
    // The run's album list, kept between its live refreshes so that each reads only the new rows.
    struct IndexingLiveAlbums {
        std::shared_ptr<LibraryRepository> repository;
        std::shared_ptr<LibraryRepository::FollowedAlbums> albums;
    };
    std::optional<IndexingLiveAlbums> m_indexingLiveAlbums;
    // Album-folder consensus issues of the whole library and the pending re-detection.
    KAVRO_OBSERVABLE(QList<AlbumFolderMetadataConsensus::Issue>, albumFolderConsensusIssues,
                     setAlbumFolderConsensusIssues, public)
    KAVRO_OBSERVABLE(bool, isReconcilingAlbumFolderMetadata, setIsReconcilingAlbumFolderMetadata, private, false)
    KAVRO_MODEL_PLAIN(std::optional<CancelToken>, albumFolderConsensusRefreshTask)
    // What the pending re-detection covers: the whole library, or the folders under some paths.
    struct AlbumFolderConsensusScope {
        bool wholeLibrary = false;
        QStringList pathPrefixes;
    };
    KAVRO_MODEL_PLAIN(std::optional<AlbumFolderConsensusScope>, albumFolderConsensusPendingScope)
    // ---- Metadata scan, apply and history (LibraryModelMetadataScan.cpp, LibraryModelMetadataApply.cpp,
    // LibraryModelMetadataHistory.cpp); main thread only. The metadata windows read and write these directly. ----
    // Findings of the last finished scan and the scan's progress state.
    KAVRO_OBSERVABLE(QList<MetadataFinding>, metadataFindings, setMetadataFindings, public)
    KAVRO_OBSERVABLE(int, metadataMusicBrainzRemainingEligible, setMetadataMusicBrainzRemainingEligible, public, 0)
    // Of those, the tracks whose search failed in the last batch.
    KAVRO_OBSERVABLE(int, metadataMusicBrainzFailedLookups, setMetadataMusicBrainzFailedLookups, public, 0)
    // MusicBrainz stopped the last lookups as unreachable; kept until an Analyze looks up again.
    KAVRO_OBSERVABLE(bool, metadataMusicBrainzPaused, setMetadataMusicBrainzPaused, public, false)
    KAVRO_OBSERVABLE(std::optional<int>, metadataLastUserAnalyzeTrackCount, setMetadataLastUserAnalyzeTrackCount, public)
    KAVRO_OBSERVABLE(bool, metadataScanning, setMetadataScanning, public, false)
    KAVRO_OBSERVABLE(bool, metadataQuietPatchRescanRunning, setMetadataQuietPatchRescanRunning, public, false)
    KAVRO_OBSERVABLE(double, metadataScanProgress, setMetadataScanProgress, public, 0)
    KAVRO_OBSERVABLE(MetadataAnalyzeScanPhase, metadataScanPhase, setMetadataScanPhase, public, MetadataAnalyzeScanPhase::local)
    KAVRO_OBSERVABLE(bool, metadataScanIncludesMusicBrainz, setMetadataScanIncludesMusicBrainz, public, false)
    KAVRO_OBSERVABLE(QString, metadataScanDetailCaption, setMetadataScanDetailCaption, public)
    KAVRO_OBSERVABLE(bool, metadataScanCaptionWarning, setMetadataScanCaptionWarning, public, false)
    KAVRO_OBSERVABLE(int, metadataScanStepIndex, setMetadataScanStepIndex, public, 0)
    KAVRO_OBSERVABLE(QString, metadataScanStepLabel, setMetadataScanStepLabel, public)
    // The audit scope of the next scan (the fix window writes it before Analyze).
    KAVRO_OBSERVABLE(bool, metadataAuditScopeFullIndex, setMetadataAuditScopeFullIndex, public, true)
    KAVRO_OBSERVABLE(QSet<qint64>, metadataAuditFolderIds, setMetadataAuditFolderIds, public)
    KAVRO_OBSERVABLE(bool, metadataAuditIncludeOrphans, setMetadataAuditIncludeOrphans, public, false)
    KAVRO_OBSERVABLE(std::optional<QSet<MetadataFindingKind>>, metadataAuditEnabledKinds, setMetadataAuditEnabledKinds, public)
    KAVRO_OBSERVABLE(std::optional<QString>, metadataAuditScopeFootnote, setMetadataAuditScopeFootnote, public)
    // Per-track apply state, retry items and the status texts of metadata actions.
    KAVRO_OBSERVABLE(QSet<qint64>, applyingMetadataPatchTrackIds, setApplyingMetadataPatchTrackIds, public)
    KAVRO_OBSERVABLE(QSet<qint64>, metadataPatchApplySucceededTrackIds, setMetadataPatchApplySucceededTrackIds, public)
    KAVRO_OBSERVABLE(QSet<qint64>, metadataPatchApplyFailedTrackIds, setMetadataPatchApplyFailedTrackIds, public)
    KAVRO_OBSERVABLE(QSet<qint64>, metadataPatchEmbeddedWriteFailedTrackIds, setMetadataPatchEmbeddedWriteFailedTrackIds, public)
    // The tracks whose last apply (or retry) also wrote their audio file's tags.
    KAVRO_OBSERVABLE(QSet<qint64>, metadataPatchFileTagsWrittenTrackIds, setMetadataPatchFileTagsWrittenTrackIds, public)
    KAVRO_OBSERVABLE(MetadataPatchRetryItems, metadataPatchEmbeddedWriteRetryItems, setMetadataPatchEmbeddedWriteRetryItems, public)
    // The tag writes an earlier run's fixes still owe their files, as the launch found them after
    // finishing what it could: a sentence per batch, none when nothing is owed.
    KAVRO_OBSERVABLE(std::optional<QString>, pendingFileTagWritesNotice, setPendingFileTagWritesNotice, public)
    // Whether its Retry can do anything now: writing tags into files is allowed and no retry runs.
    KAVRO_OBSERVABLE(bool, pendingFileTagWritesRetryable, setPendingFileTagWritesRetryable, public, false)
    // An import a killed run cut short, as the launch found it: "The import of “Field Notes” was
    // interrupted: 35 of 41 songs were copied."; none when nothing is pending.
    KAVRO_OBSERVABLE(std::optional<QString>, interruptedImportNotice, setInterruptedImportNotice, public)
    KAVRO_OBSERVABLE(std::optional<QString>, metadataPatchApplyLastErrorMessage, setMetadataPatchApplyLastErrorMessage, public)
    KAVRO_OBSERVABLE(std::optional<QString>, metadataLastActionMessage, setMetadataLastActionMessage, public)
    KAVRO_OBSERVABLE(std::optional<MetadataPatchApplyAcknowledgment>, metadataPatchApplyAcknowledgment,
                     setMetadataPatchApplyAcknowledgment, public)
    // The manual low-risk apply that runs (one at a time).
    KAVRO_OBSERVABLE(bool, metadataLowRiskApplyRunning, setMetadataLowRiskApplyRunning, private, false)
    // Patch history and revert.
    KAVRO_OBSERVABLE(QList<MetadataPatchAuditBatchSummary>, metadataPatchAuditBatches, setMetadataPatchAuditBatches, public)
    KAVRO_OBSERVABLE(QList<MetadataPatchAuditTrackChange>, metadataPatchAuditTrackChanges, setMetadataPatchAuditTrackChanges, public)
    KAVRO_OBSERVABLE(bool, metadataPatchHistoryLoading, setMetadataPatchHistoryLoading, public, false)
    KAVRO_OBSERVABLE(bool, metadataPatchHistoryDetailLoading, setMetadataPatchHistoryDetailLoading, public, false)
    KAVRO_OBSERVABLE(bool, metadataPatchRevertInFlight, setMetadataPatchRevertInFlight, public, false)
    KAVRO_OBSERVABLE(std::optional<QString>, metadataPatchHistoryLastError, setMetadataPatchHistoryLastError, public)
    KAVRO_OBSERVABLE(std::optional<MetadataPatchRevertResult>, metadataPatchRevertLastResult, setMetadataPatchRevertLastResult, public)
    KAVRO_OBSERVABLE(std::optional<QString>, metadataPatchHistoryInitialBatchId, setMetadataPatchHistoryInitialBatchId, public)
    KAVRO_OBSERVABLE(std::optional<QString>, metadataPatchHistoryFocusedBatchId, setMetadataPatchHistoryFocusedBatchId, public)
    // Window-opening action slots, installed by the main window when it is first shown.
    KAVRO_MODEL_PLAIN(Action, openMetadataReviewWindowAction)
    KAVRO_MODEL_PLAIN(Action, openFixMetadataWindowAction)
    KAVRO_MODEL_PLAIN(Action, openMetadataPatchHistoryWindowAction)
    KAVRO_MODEL_PLAIN(Action, openParametricEQWindowAction)
    KAVRO_MODEL_PLAIN(Action, openVisualizerWindowAction)
    KAVRO_MODEL_PLAIN(Action, openSettingsWindowAction)
    // Puts the focus in the search field of the surface shown (View > Find).
    KAVRO_MODEL_PLAIN(Action, focusSearchFieldAction)
    // Asks the up-next band to open once the queue being loaded is in place; the root view installs
    // it over the shared queue panel session (held weakly).
    KAVRO_MODEL_PLAIN(Action, requestQueueRevealAfterLoad)
    // Album track lists (the expansion panel, playback, album pages): cache by album key, raw tracks.
    KAVRO_MODEL_PLAIN(AlbumTracksCache, expandedAlbumTracksCache)
    // Per indexed folder, the unreadable files last reported, so a re-scan tells only of a change.
    KAVRO_MODEL_PLAIN(ReadFailurePaths, reportedIndexingReadFailures)
    KAVRO_MODEL_PLAIN(QStringList, expandedAlbumTracksCacheOrder) // oldest first
    KAVRO_MODEL_PLAIN(AlbumTracksPrefetches, expandedAlbumTracksPrefetchTasks)
    KAVRO_MODEL_PLAIN(std::optional<CancelToken>, expandedAlbumTracksLoadTask)
    KAVRO_MODEL_PLAIN(std::optional<ExpandedAlbumTracksLoadRequest>, pendingExpandedAlbumTracksLoad)
    KAVRO_MODEL_PLAIN(quint64, albumsExpandedTracksLoadGeneration, 0)
    // The album open in the grid's expansion panel and its tracks as the panel shows them.
    KAVRO_MODEL_PLAIN(std::optional<ArtworkKey>, albumsExpanded)
    // Whether the last close asked to animate; the grid shrinks the panel away then. Cleared by an open.
    KAVRO_MODEL_PLAIN(bool, albumsCollapseAnimated, false)
    KAVRO_OBSERVABLE(QList<Track>, albumsExpandedTracks, setAlbumsExpandedTracks, public)
    KAVRO_OBSERVABLE(bool, albumsExpandedTracksLoading, setAlbumsExpandedTracksLoading, public, false)
    // Play-when-ready: the engine to start once the expanded album's tracks arrive.
    KAVRO_MODEL_PLAIN(bool, playAlbumWhenExpandedTracksLoad, false)
    KAVRO_MODEL_PLAIN(QPointer<PlaybackEngine>, playWhenExpandedEngine)
    KAVRO_MODEL_PLAIN(std::optional<CancelToken>, expandPlayDeliveryTask)
    // Which copy of a song plays: read when an album queue is built. Never null.
    KAVRO_MODEL_PLAIN(PlaybackFormatPreferencesStore*, playbackFormatPreferences, &PlaybackFormatPreferencesStore::shared())
    // Drill pages (LibraryModelDrills.cpp): the album page's starting accent and the album it
    // belongs to (the colour may be none while the key is set), the generation of album-page track
    // loads, the album page's other albums of its artist, and the artist and playlist pages' rows.
    KAVRO_OBSERVABLE(std::optional<QColor>, albumDetailAccentSeed, setAlbumDetailAccentSeed, public)
    KAVRO_OBSERVABLE(std::optional<QString>, albumDetailAccentSeedKey, setAlbumDetailAccentSeedKey, public)
    KAVRO_MODEL_PLAIN(quint64, albumDrillTracksLoadGeneration, 0)
    KAVRO_OBSERVABLE(QList<AlbumSummary>, moreAlbumsByArtist, setMoreAlbumsByArtist, public)
    KAVRO_OBSERVABLE(QList<AlbumSummary>, artistAlbums, setArtistAlbums, public)
    KAVRO_OBSERVABLE(QList<AlbumSummary>, artistCompilationsAlbums, setArtistCompilationsAlbums, public)
    KAVRO_OBSERVABLE(QList<AlbumSummary>, artistAppearancesAlbums, setArtistAppearancesAlbums, public)
    KAVRO_OBSERVABLE(int, artistBrowseAlbumBucketCount, setArtistBrowseAlbumBucketCount, public, 0)
    KAVRO_OBSERVABLE(QList<PlaylistEntry>, playlistEntries, setPlaylistEntries, public)
    KAVRO_OBSERVABLE(bool, playlistEntriesLoading, setPlaylistEntriesLoading, public, false)
    // While playlistEntries holds only the first screen of a long playlist: how many entries the
    // whole list has. Absent once every entry is in playlistEntries. Set before the entries it goes with.
    KAVRO_OBSERVABLE(std::optional<qint64>, playlistEntriesPendingTotal, setPlaylistEntriesPendingTotal, public)
    // Bumped by every drill-track load: a read begun for an earlier drill never applies.
    KAVRO_MODEL_PLAIN(quint64, drillTracksLoadGeneration, 0)

    // Playback: set once by bindPlayback; the now-playing mirror and the failure overlay.
    KAVRO_MODEL_PLAIN(bool, playbackBound, false)
    KAVRO_OBSERVABLE(std::optional<Track>, nowPlayingTrack, setNowPlayingTrack, public)
    KAVRO_OBSERVABLE(std::optional<Track>, playbackLargeArtworkTrack, setPlaybackLargeArtworkTrack, public)
    KAVRO_OBSERVABLE(OptionalFailure, playbackFailure, setPlaybackFailure, public)
    // The removal awaiting confirmation (the confirmation panel shows while it is set).
    using OptionalRemovalRequest = std::optional<LibraryRemovalRequest>;
    KAVRO_OBSERVABLE(OptionalRemovalRequest, activeRemovalRequest, setActiveRemovalRequest, private)
    // Library source: the Library section's content for the chosen source (selectedLibraryFolderId),
    // read on a worker and applied under librarySourceReloadGeneration; its tracks are the paged list
    // librarySourceTracks, which reads its own pages in its own sort.
    KAVRO_OBSERVABLE(QList<AlbumSummary>, sourceAlbums, setSourceAlbums, public)
    KAVRO_OBSERVABLE(QList<ArtistSummary>, sourceArtists, setSourceArtists, public)
    KAVRO_OBSERVABLE(bool, sourceContentLoading, setSourceContentLoading, public, false)
    KAVRO_MODEL_PLAIN(quint64, librarySourceReloadGeneration, 0)
    // Bumped by every playTrackList: a play still reading its list gives way to a newer one.
    KAVRO_MODEL_PLAIN(quint64, trackListPlayGeneration, 0)
    // "all" or the folder id in decimal; none while nothing valid is loaded.
    KAVRO_MODEL_PLAIN(std::optional<QString>, librarySourceLoadedKey)
    // Home rows, at most 21 each, empty until the library has tracks and listen activity.
    KAVRO_OBSERVABLE(QList<AlbumSummary>, homeAlbums, setHomeAlbums, public)
    KAVRO_OBSERVABLE(QList<ArtistSummary>, homeArtists, setHomeArtists, public)
    KAVRO_OBSERVABLE(QList<Track>, homeFavouriteTracks, setHomeFavouriteTracks, public)
    KAVRO_OBSERVABLE(QList<AlbumSummary>, homeFavouriteAlbums, setHomeFavouriteAlbums, public)
    KAVRO_OBSERVABLE(QList<Track>, homeRatedTracks, setHomeRatedTracks, public)
    KAVRO_OBSERVABLE(QList<Track>, homeRecentlyPlayedTracks, setHomeRecentlyPlayedTracks, public)
    // Bumped by every Home reload: a read begun before the newest one never publishes.
    KAVRO_MODEL_PLAIN(quint64, homeHighlightsGeneration, 0)
    // Artist cover albums (1 to 4 per artist, never an empty list), by name and by browse artist id;
    // they only grow. The batch loader's queue, its keys in flight and the back-off of misses
    // (cover key -> monotonic seconds before which the key is not asked again).
    using ArtistCoversByName = QHash<QString, QList<AlbumSummary>>;
    using ArtistCoversById = QHash<qint64, QList<AlbumSummary>>;
    using ArtistCoverRequests = QHash<QString, ArtistSummary>;
    using ArtistCoverRetryTimes = QHash<QString, double>;
    KAVRO_OBSERVABLE(ArtistCoversByName, artistCoverAlbumsByArtistName, setArtistCoverAlbumsByArtistName, private)
    KAVRO_OBSERVABLE(ArtistCoversById, artistCoverAlbumsByBrowseArtistId, setArtistCoverAlbumsByBrowseArtistId, private)
    KAVRO_MODEL_PLAIN(ArtistCoverRequests, artistCoverPendingRequests)
    KAVRO_MODEL_PLAIN(QSet<QString>, artistCoverInFlightKeys)
    KAVRO_MODEL_PLAIN(bool, artistCoverBatchRunning, false)
    KAVRO_MODEL_PLAIN(ArtistCoverRetryTimes, artistCoverMissRetryUptimeByKey)
    // albumHasCachedArtwork's answers and the revision and cache they hold for.
    struct CachedArtworkMemo {
        QHash<QString, bool> byAlbumKey;
        qint64 artworkRevision = -1;
        const void* cache = nullptr;
    };
    mutable CachedArtworkMemo m_cachedArtworkMemo;
    // Track analysis snapshots loaded so far, by track id (the visualizer reads the playing track's).
    using TrackAnalysisSnapshots = QHash<qint64, TrackAnalysisSnapshot>;
    KAVRO_OBSERVABLE(TrackAnalysisSnapshots, trackAnalysisSnapshotsByTrackId, assignTrackAnalysisSnapshotsByTrackId, private)
    // The first-screen prefetch (LibraryModelFirstScreenPrefetch.cpp): the run scheduled or going,
    // and whether the last one returned.
    KAVRO_MODEL_PLAIN(std::optional<CancelToken>, firstScreenPrefetchTask)
    KAVRO_OBSERVABLE(bool, firstScreenPrefetchCompleted, setFirstScreenPrefetchCompleted, public, false)

    // ---- The metadata windows' working state beyond the scan and apply above (filled by the
    // metadata tools); writes of equal values redraw nothing. ----
    // The sequential suggested-fix run.
    KAVRO_OBSERVABLE(bool, metadataSequentialSuggestedFixRunning, setMetadataSequentialSuggestedFixRunning, public, false)
    KAVRO_OBSERVABLE(QList<qint64>, metadataSequentialPatchQueuedTrackIds, setMetadataSequentialPatchQueuedTrackIds, public)
    KAVRO_OBSERVABLE(std::optional<qint64>, metadataSequentialPatchActiveTrackId, setMetadataSequentialPatchActiveTrackId, public)
    // The open tag editor; every write redraws, even of an equal session.
    KAVRO_MODEL_OBSERVED_ALWAYS(std::optional<MetadataEditorSession>, metadataEditorSession, setMetadataEditorSession)

public:
    // ---- A paired device's library shelf and the sidebar's device rows (LibraryModelDeviceLibrary.cpp). ----
    // One row of the shelf: an album, track or playlist assigned to the device. Two items are equal
    // only when all four fields are; lists identify rows by id.
    struct DeviceLibraryShelfItem {
        qint64 id = 0;
        QString title;
        QString subtitle;
        QString systemImage; // "square.stack", "music.note" or "music.note.list"
        friend bool operator==(const DeviceLibraryShelfItem&, const DeviceLibraryShelfItem&) = default;
    };
    // A device's last computed sidebar status and the monotonic seconds it was stored at.
    struct SidebarShelfStatusEntry {
        std::optional<DeviceLibraryShelfSyncStatus> status;
        double at = 0;
    };
    using SidebarShelfStatusCache = QHash<QString, SidebarShelfStatusEntry>;
    KAVRO_OBSERVABLE(std::optional<QString>, selectedDeviceLibraryDeviceId, setSelectedDeviceLibraryDeviceId, public)
    KAVRO_OBSERVABLE(bool, deviceLibraryShelfLoading, setDeviceLibraryShelfLoading, public, false)
    KAVRO_OBSERVABLE(QList<DeviceLibraryShelfItem>, deviceLibraryShelfItems, setDeviceLibraryShelfItems, public)
    KAVRO_OBSERVABLE(int, deviceLibraryResolvedTrackCount, setDeviceLibraryResolvedTrackCount, public, 0)
    KAVRO_OBSERVABLE(QList<Track>, deviceLibraryResolvedTracks, setDeviceLibraryResolvedTracks, public)
    KAVRO_OBSERVABLE(QList<AlbumSummary>, deviceLibraryResolvedAlbums, setDeviceLibraryResolvedAlbums, public)
    KAVRO_OBSERVABLE(QList<DeviceLibraryPlaylistDiff>, deviceLibraryPlaylistDiffs, setDeviceLibraryPlaylistDiffs, public)
    KAVRO_OBSERVABLE(std::optional<qint64>, deviceLibraryMaxBytes, setDeviceLibraryMaxBytes, public)
    KAVRO_OBSERVABLE(qint64, deviceLibraryAssignedBytes, setDeviceLibraryAssignedBytes, public, 0)
    KAVRO_OBSERVABLE(std::optional<qint64>, deviceLibraryUsedOnDeviceBytes, setDeviceLibraryUsedOnDeviceBytes, public)
    KAVRO_OBSERVABLE(std::optional<qint64>, deviceLibraryEffectiveMaxBytes, setDeviceLibraryEffectiveMaxBytes, public)
    KAVRO_OBSERVABLE(std::optional<QString>, deviceLibraryStorageWarning, setDeviceLibraryStorageWarning, public)
    KAVRO_OBSERVABLE(std::optional<QDateTime>, deviceLibraryLastSyncAt, setDeviceLibraryLastSyncAt, public)
    KAVRO_OBSERVABLE(std::optional<DeviceLibraryShelfSyncStatus>, deviceLibrarySyncStatus, setDeviceLibrarySyncStatus, public)
    // The shown tracks whose audio file is not on this computer (the hub cannot send them), in shelf order.
    KAVRO_OBSERVABLE(QStringList, deviceLibraryMissingAudioTitles, setDeviceLibraryMissingAudioTitles, public)
    KAVRO_OBSERVABLE(bool, deviceLibraryAudioTranscodeEnabled, setDeviceLibraryAudioTranscodeEnabled, public, false)
    KAVRO_OBSERVABLE(LibraryImportEncoderSettings, deviceLibraryAudioTranscodeEncoder, setDeviceLibraryAudioTranscodeEncoder,
                     public, LibraryImportEncoderSettings::defaults())
    // Bumped whenever a device's cached sidebar status changed, so its row redraws; the cache and the
    // set of devices being computed are plain (never observed).
    KAVRO_OBSERVABLE(quint64, deviceLibrarySidebarRevision, setDeviceLibrarySidebarRevision, public, 0)
    KAVRO_MODEL_PLAIN(SidebarShelfStatusCache, deviceLibrarySidebarStatusCache)
    KAVRO_MODEL_PLAIN(QSet<QString>, deviceLibrarySidebarStatusRefreshing)
    // ---- End of the field table. ----

public:
    // Companion objects, made by construction and never replaced.
    LibraryFolderStore folderStore;
    SongsBrowseStore songsBrowse;
    // The Library section's songs for the chosen source.
    PagedTrackList librarySourceTracks;
    SidebarSelectionStore sidebarSelection;
    MainSurfaceNavigationStore navigation;
    // What the album grid's inline expansion panel shows; the grid writes its row.
    AlbumGridExpansionPanelState albumGridExpansionPanelState;
    AlbumGridSelectionState albumGridSelectionState;
    // Bumped by every play the album grid or its bulk actions start: a play still resolving its
    // tracks when a newer one began drops its result. Shared with the tasks, which may outlive the model.
    std::shared_ptr<quint64> albumGridPlayGeneration = std::make_shared<quint64>(0);
    // The first-folder question's one waiting add; a second question answers the earlier waiter false.
    FirstLibraryFolderImportGate firstLibraryFolderImportGate;
    LibraryRemovalCoordinator libraryRemovalCoordinator;
    // Stores qualified listens; handed every repository the model publishes once playback is bound.
    PlaybackHostServices playbackHost;
    // The observable state of indexing, import and artwork warming (IndexingCoordinator.h).
    IndexingCoordinator indexing;
    // The one sync hub: a new id each launch and the host's name; attached to the library at
    // start-up and started then when a device is paired (LibraryModelStartup.cpp).
    KavroLANHubController lanHub;
    // Background track analysis: bound to the repository with the stores; lives as long as the model.
    TrackAnalysisCoordinator trackAnalysis;

    // ---- The browse status line (LibraryModelStatusLine.cpp). Main thread. ----
    // What the surface on screen shows ("1234 tracks · 3 h 5 min", "5 artists · FLAC"); "—" until the
    // library is open. Follows its inputs one turn after they change.
    const QString& browseStatusLine() const noexcept { return m_browseStatusLine; }
    Q_SIGNAL void browseStatusLineChanged();
    // The line from the state now (a genre drill reads its albums; a failure goes to lastError).
    QString computeBrowseStatusLine();
    // Recomputes at once, emitting only when the text changed.
    void refreshBrowseStatusLineNow();
    // What a browse surface's filter leaves shown; none: the surface no longer tells (its whole list).
    void publishBrowseShownCount(Section section, std::optional<qint64> count);
    // Drops empty parts and joins the rest with " · ".
    static QString joinBrowseStatusParts(const QStringList& parts);
    // The playing file's extension upper-cased after " · " (alone after an empty text), when asked for.
    static QString appendNowPlayingFileFormat(const QString& text, bool showFormat, const std::optional<Track>& track);

    // ---- Sidebar device rows and the metadata state (LibraryModelDeviceLibrary.cpp). Main thread. ----
    static constexpr double kSidebarShelfStatusFreshSeconds = 5;
    // Computes one device's shelf status; runs on a worker, may throw (counts as no status).
    using DeviceShelfStatusReader = std::function<std::optional<DeviceLibraryShelfSyncStatus>(const QString& deviceId)>;
    // What a device row shows: the cached status (possibly none) at once; a missing entry, or one 5 s
    // old or older, asks for a refresh.
    std::optional<DeviceLibraryShelfSyncStatus> sidebarShelfSyncStatus(const QString& deviceId);
    // Computes the status off the main thread unless that device's is being computed (one marked
    // stale meanwhile is computed again once it lands); stores it with the time and bumps
    // deviceLibrarySidebarRevision only when it differs from the cached one.
    void refreshSidebarShelfSyncStatus(const QString& deviceId);
    // By default the device library store of the open database computes it (none without one).
    void setDeviceShelfStatusReader(DeviceShelfStatusReader reader);
    // The patch-run group (findings, last action, the apply sets and retry items, the error, the
    // sequential fix, both scan flags) back to its initial values; a fresh database also forgets the
    // last scope size.
    void resetMetadataPatchRunState(bool freshDatabase);

    // ---- A paired device's shelf: opening, refresh, labels and actions (LibraryModelDeviceShelf.cpp). ----
    // Main thread. The store calls run on one serial device-library pool, in the order asked for,
    // and land queued; a refresh lands only while its device is still selected, and only the newest.
    // The selected device's name in the hub's list; "Device Library" without one.
    QString deviceLibraryShelfTitle() const;
    // Opens the device's shelf: another device clears the rows, tracks and albums at once (the
    // storage figures wait for the refresh); the loading state holds until its refresh lands.
    void selectDeviceLibrary(const QString& deviceId);
    // The expected device, or the selected one when none: loading until its refresh lands; a
    // refresh for a device no longer selected neither runs nor ends the loading.
    void scheduleDeviceLibraryShelfRefresh(const std::optional<QString>& expectedDeviceId);
    // Reads every shelf value of the selected device again (no device or library: resets them).
    void refreshDeviceLibraryShelf();
    // The resolved tracks of one album row, in their order.
    QList<Track> deviceLibraryTracks(const AlbumSummary& album) const;
    // The sync block's two lines and the sidebar row's subtitle and tooltip (from the 5 s cache).
    QString deviceLibraryLastSyncLabel() const;
    std::optional<QString> deviceLibrarySyncDetailLabel() const;
    // Names the tracks whose audio the device cannot get from here; none when every file is here.
    std::optional<QString> deviceLibraryMissingAudioLabel() const;
    std::optional<QString> deviceLibrarySidebarSubtitle(const MusicIndexPairedDevice& device);
    QString deviceLibrarySidebarHelp(const MusicIndexPairedDevice& device);
    // Forgetting devices: through the hub's store on the pool (the keyring may block); a failure
    // goes to the hub's lastError. Forgetting the shown device clears its shelf and goes Home.
    void revokePairedDevice(const QString& deviceId);
    void revokeOtherPairedDevices(const QString& keeping);
    void revokeAllPairedDevices();
    void handleDeviceLibraryRevoked(const QString& deviceId);
    // Assigns dropped items, in order, to the device (not necessarily the shown one); a projected
    // size over the cap warns on the shown shelf but assigns all the same. The first failing item
    // stops the rest (lastError).
    void assignDeviceLibraryPayloads(const QList<DeviceLibraryDropPayload>& payloads, const QString& deviceId);
    // The selected device's cap in decimal gigabytes (none: no cap); a value that is not a finite
    // count above zero fitting 64 bits of bytes stores nothing and says so in lastError.
    void setDeviceLibraryMaxGB(std::optional<double> gigabytes);
    void setDeviceLibraryAudioTranscode(bool enabled, const LibraryImportEncoderSettings& encoder);
    void removeDeviceLibraryAlbum(const AlbumSummary& album);
    void removeDeviceLibraryTrack(const Track& track);
    // Each album key or track id once; the first failure stops, and only full success refreshes.
    void removeDeviceLibraryAlbums(const QList<AlbumSummary>& albums);
    void removeDeviceLibraryTracks(const QList<Track>& tracks);
    void updateDeviceLibraryPlaylistFromMac(qint64 playlistId);
    void keepDeviceLibraryPlaylistOnDevice(qint64 playlistId);

    // The rules the refresh uses; pure.
    // Artist, album (localised, case-insensitive), disc (none is 1), track number (none last), title.
    static bool deviceLibraryTrackSort(const Track& a, const Track& b);
    // One row per track artist and album (the track's own artist, not an album artist), by title.
    // A tile's representativeAlbumArtist is the artist the Albums grid files its first track's album
    // under (a compilation's "Various Artists"), when known: its cover is keyed by it.
    // One album per headliner, title and release (releases: the tracks of a release other than the
    // only or the earliest one).
    static QList<AlbumSummary> deviceLibraryAlbums(const QList<Track>& tracks, const QHash<qint64, QString>& albumArtists = {},
                                                   const QHash<qint64, QString>& releases = {});
    static QString deviceLibraryStorageWarningSentence(qint64 assignedBytes, qint64 effectiveMaxBytes);
    // The warning when the assigned bytes pass the effective cap; none at or under it.
    static std::optional<QString> storageWarning(const DeviceLibraryStorageStatus& status);
    // The row of one assignment; a track that cannot be read shows as not found.
    static DeviceLibraryShelfItem shelfItem(const DeviceLibraryAssignment& assignment, const LibraryRepository* repository,
                                            const QList<Playlist>& playlists, const QHash<qint64, Track>& loaded = {});
    // The tracks in the shelf's order (equal ones by id, so one order from refresh to refresh).
    static QList<Track> sortedDeviceLibraryTracks(const QHash<qint64, Track>& tracks);
    // Decimal gigabytes as bytes with the fraction dropped; none unless finite, above 0 and within 64 bits.
    static std::optional<qint64> deviceLibraryCapBytes(double gigabytes);

    // Loads these tracks' analysis snapshots into trackAnalysisSnapshotsByTrackId. Main thread.
    // Only the ids not cached are read, in one request; a track without a row is cached pending. A
    // failed read sets lastError and leaves the cache as it was.
    void loadTrackAnalysisSnapshots(const QList<qint64>& trackIds);
    // The rows of a table ask one by one as they paint: the ids of one turn are read in one request.
    void requestTrackAnalysisSnapshot(qint64 trackId);

    // ---- Library folders: registration (LibraryModelFolderRegistration.cpp), indexing runs
    // (LibraryModelIndexing.cpp) and their live refresh (LibraryModelIndexingLiveRefresh.cpp), access
    // (LibraryModelFolderAccess.cpp), rescans (LibraryModelRescans.cpp), sidebar visibility and order
    // (LibraryModelFolderOrder.cpp) and album-folder consensus (LibraryModelAlbumFolderConsensus.cpp).
    // Main thread; the add and rescan operations return at once and run as
    // the cancellable library work; done (when given) comes once they ended, whatever the outcome.
    // Asks the user for a folder to add; none when they cancel. Installed by the window.
    using FolderPicker = std::function<std::optional<QString>()>;
    void setLibraryFolderPicker(FolderPicker picker);
    // Cancels the running library work, starts a new coordinator generation and runs work with the
    // new task's token.
    void beginCancellableLibraryWork(const std::function<void(const CancelToken&)>& work);
    // The user's add: the first-folder question, then the picker, then registration and indexing.
    void addLibraryFolder(std::function<void()> done = {});
    // A folder dropped on the window (or chosen elsewhere): the question, registration, indexing.
    void addLibraryFolder(const QString& folder, std::function<void()> done = {});
    // The Kavro Library's "Import music": the picker, then a copy of the folder into the managed
    // music folder with the import settings (copying on whatever the setting says), indexed there.
    void importMusicToKavroLibrary(std::function<void()> done = {});
    void importMusicToKavroLibrary(const QString& folder, std::function<void()> done = {});
    // The first-folder sheet's actions. A second question while one waits answers the first false.
    void completeFirstLibraryFolderImportChoice(const LibraryImportSettings& settings);
    void cancelFirstLibraryFolderImportChoice();
    void setLibraryFolderVisible(qint64 id, bool visible);
    // Sidebar drop of a folder row before the visible row at insertBefore (== count: to the end).
    void reorderSidebarLibraryFolders(qint64 moving, int insertBefore);
    // The overlay's Cancel: stops the work and resets the coordinator at once.
    void cancelLibraryIndexing();
    // Re-indexes every registered folder one after another; the access problems found replace
    // libraryFolderAccessIssues. Rows are never deleted, whatever happened to their folders.
    void rescanAllLibraryFolders(bool userInitiated, std::function<void()> done = {});
    // Re-indexes one registered folder; an unknown id does nothing, an unreachable folder is named in
    // libraryFolderAccessIssues.
    void rescanLibraryFolder(qint64 id, bool userInitiated, std::function<void()> done = {});
    // The folder's path from its saved access token, renewing a stale token. Throws
    // LibraryFolderAccessError: bookmarkMissing without a row or token, bookmarkInvalid (with a
    // FolderAccessTokenError saying why) when the folder is gone, not a folder or unlistable. With
    // promptIfNeeded, an unusable token asks the user to pick the folder instead (userCancelled when
    // they do not); a folder picked at another place is moved there with its tracks.
    QString securityScopedURLForLibraryFolder(qint64 id, bool promptIfNeeded = false);
    // Asks for a folder again: the place it was expected at and its label; none when cancelled.
    using FolderAccessPicker = std::function<std::optional<QString>(const QString& expectedPath, const QString& label)>;
    void setLibraryFolderAccessPicker(FolderAccessPicker picker);
    // Renews one folder's access, asking the user to pick it when its token no longer reaches it (a
    // folder renamed or moved is picked at its new place and keeps its tracks, plays and ratings),
    // then indexes it when rescanAfter. A failure becomes an access issue and lastError; a cancelled
    // pick says nothing. An unknown id does nothing.
    void refreshLibraryFolderSecurityAccess(qint64 id, bool rescanAfter, std::function<void()> done = {});
    // A folder a recovery made again at the deepest folder of its tracks: the user picks where it
    // really is. A folder above it (the one they had added) becomes the folder's place, its tracks
    // keeping their paths, and is scanned; any other place is taken as the folder moved there.
    void locateRecreatedLibraryFolder(qint64 id);
    // The same for every folder, one after another; a failing folder list goes to lastError.
    void refreshAllLibraryFolderSecurityAccess(bool rescanAfter, std::function<void()> done = {});
    // Whether the folder's place is gone or unusable (a stat, no token resolution).
    static bool isLibraryFolderMissing(const LibraryFolderRoot& folder);
    // Whether a folder that is there holds a saved token this computer did not make for it (an
    // earlier build's, another folder's, or one made before the folder was replaced): its tracks stay
    // and it is not walked until the user chooses it again with Locate Folder….
    bool isLibraryFolderToChooseAgain(const LibraryFolderRoot& folder);
    // The sentence naming such a folder, on its page and in the launch's access issues.
    static QString chooseAgainSentence(const LibraryFolderRoot& folder);
    // At launch: each such folder the sidebar shows, named once among the access issues.
    void nameLibraryFoldersToChooseAgain();
    void appendLibraryFolderAccessIssue(const QString& message);
    void clearLibraryFolderAccessIssues(const QString& pathPrefix, const QString& labelQuoted);
    // Throws FolderAccessTokenError (folderMissing / unreadable) naming why a folder is unusable.
    static void probeLibraryFolderReadable(const QString& path);

    // ---- Album-folder consensus ----
    int albumFolderConsensusResolvableIssueCount(qint64 libraryFolderId) const;
    void reconcileAlbumFolderMetadata(std::optional<qint64> libraryFolderId);
    // Detects on a worker; the newest refresh alone publishes. With a path, only the release folders
    // under it are detected again (what an indexing run there may have changed) and the other issues
    // are kept; a refresh that replaces a pending one also covers what that one would have.
    void refreshAlbumFolderConsensusIssues(const std::optional<QString>& underPathPrefix = std::nullopt);

    // Start-up, in this order when the main window first shows. The bootstrap opens the library under
    // the flavour folder and restores the preferences; it never throws: a failure leaves
    // isLibraryCoreReady false and the user's sentence in lastError.
    void bootstrapCore();
    // ---- Launch-time folder check (LibraryModelStartupValidation.cpp). Main thread. ----
    // After the bootstrap and the first browse load: without a folder of the user's registered and
    // with the old single-folder token stored, that folder is registered and rescanned (phases
    // migratingLegacyBookmark, verifyingLibraryFolders); the token is removed once the rescan reached
    // it. Ends with the phase ready and then done; does nothing while the core is not ready.
    void performStartupLibraryValidation(bool userInitiated, std::function<void()> done = {});
    // The rescan of every registered folder the folder settings offer (and the migration uses),
    // recorded as the breadcrumb "library.rescanAllFolders".
    void restoreFolderAndReload(bool userInitiated, std::function<void()> done = {});
    // Registered folders other than the managed Kavro Library folder. Throws.
    int registeredUserLibraryFolderCount(LibraryRepository& repository) const;
    // ---- Library database health, repair and replacement (LibraryModelDatabaseRecovery.cpp) ----
    // The health report: through the open repository, else read from the file. Never fails.
    QFuture<LibraryHealthReport> runLibraryHealthCheck();
    // Support build only: releases the library, repairs the file on a worker with progress in
    // libraryDatabaseRecoveryProgress, reopens it and reloads browse. Refusals and failures come
    // back in the result's migrationError, never as a failed future.
    QFuture<LibraryDatabaseRecoveryResult> recoverLibraryDatabaseForSupport();
    // Support build only: the same around the replacement of the file (backed up first).
    QFuture<LibraryDatabaseRecoveryResult> resetLibraryDatabaseFileForSupport();
    // Any build, while libraryDamage is set: the replacement that keeps what can still be read.
    QFuture<LibraryDatabaseRecoveryResult> recoverDamagedLibrary();
    // Closes the library and sets libraryDamage when the error means the file itself is damaged;
    // true then.
    bool noteLibraryDamageIfCorrupt(const QString& errorText);
    // At launch: what finishInterruptedReset found, as interruptedRecoveryNotice.
    void noteInterruptedReset(const LibraryDatabaseRecovery::InterruptedReset& reset);
    // Reads the open library in full (off the main thread) and, when it is damaged, closes it and
    // offers its recovery (noteLibraryDamageIfCorrupt). Run once the first screen of each open is
    // shown, and whenever a statement meets damage (DatabaseDamageSignal; once a minute at most).
    void checkLibraryInFull(const QString& databasePath, bool afterOpen);
    // The open's pass over the text columns no path is in (LibraryDatabase::clearLateValues), off
    // the main thread once the full check after the open found no damage; what it cleared is said
    // as the open's is.
    void clearLateValuesAfterOpen();
    // Reads, off the main thread, the songs owed a reading whose folder is now within reach: after
    // a folder is confirmed, each time the user comes back to the app (a drive plugged in) and before
    // a removal counts. `then`, when given, runs on the main thread with the number read (0 when
    // none is owed or the read fails: they stay owed).
    void readOwedSongsOnceFolderIsConfirmed(std::function<void(int)> then = {});
    // Whether any song waits for such a reading (one look-up; false when it cannot be made).
    bool anySongOwedAReading() const;

    // Fills the browse lists and selects the last section; nothing unless the core is ready.
    void loadBrowseContentFromDatabase(const CancelToken& cancel = {});

    // Refreshes every browse list from the repository; errors end in lastError, never escape. A
    // schema-mismatch failure is repaired once and the reload retried (callers pass false).
    void reloadBrowseMetadata(bool retryingSchemaRepair, const CancelToken& cancel = {});
    // The same refresh read on a worker (a reader connection) and applied on the main thread, so
    // the window keeps its frame after a run. A newer reload of either form drops an older read.
    // The future ends once the read was applied or dropped; a failed read falls back to the form
    // above (its schema repair included).
    QFuture<void> reloadBrowseMetadataInBackground();
    // Makes sure the managed music folder is a registered library folder. Throws.
    void provisionKavroLibraryFolderIfNeeded(LibraryRepository& repository);
    // Copies a linked folder into the managed music folder (copying on in the import settings; never
    // the managed folder or one inside it), registers that folder and indexes it, continuing the
    // import's session, then ties each copy to its source. Failures become access issues naming the
    // folder (and lastError); a cancel says nothing. done runs when the work ended.
    // settings: the import's own (a resumed import keeps the ones it began with), else the preferences.
    void importToKavroLibrary(qint64 fromFolderId, std::function<void()> done = {},
                              std::optional<LibraryImportSettings> settings = std::nullopt);
    // Stores a fresh access token of the folder for the row, with the folder's last path component
    // as label. Throws.
    static void persistLibraryFolderBookmark(qint64 id, const QString& url, LibraryRepository& repository);

    // ---- Playlists (LibraryModelPlaylists.cpp). Main thread. Each write is one short repository
    // transaction on the playlist write thread, one after another in the order asked for, so the
    // main thread never waits on the database's sync. The lists a write touches are patched at once
    // where the change is known before the write (a rename, a delete, an added count); a thrown
    // error becomes lastError, and once the last queued write is in the lists are read again on a
    // worker (reloadPlaylistsInBackground), so after a failure they show what is stored. ----
    // Trims the name; blank or no library: none, at once. Otherwise a new ordinary playlist at the
    // end of the order, listed when its write is in; the future ends then with the listed playlist
    // (none on error). Writes asked for after it, to it or others, run after it.
    QFuture<std::optional<Playlist>> createPlaylist(const QString& name);
    // A playlist the user named was made and listed (the sidebar gives its row the keys).
    Q_SIGNAL void playlistCreated(qint64 playlistId);
    // Trims the name; blank or no library does nothing. An open page of the playlist shows the
    // new name.
    void renamePlaylist(const Playlist& playlist, const QString& name);
    // At once, no confirmation; closes its page when open.
    void deletePlaylist(const Playlist& playlist);
    // Sidebar order after a drag: the listed ids take 0, 1, 2, ...
    void reorderPlaylists(const QList<qint64>& orderedIds);
    // Appends the tracks in order (one write). Tracks without an id are skipped; a live smart
    // playlist takes none (lastError says why).
    void addTracksToPlaylist(const QList<Track>& tracks, const Playlist& playlist);
    // The playlists an "Add to Playlist" menu offers: the ordinary ones and the snapshots, in order.
    QList<Playlist> playlistsTakingTracks() const;
    // A playlist row's removal. Nothing when the open page is a live smart playlist. Lowers the
    // playlist's count (not below 0), re-reads its covers and the open page's entries.
    void removePlaylistEntry(qint64 entryId);
    // Rewrites a snapshot smart playlist from the library with the current favourites; anything
    // else does nothing. The open page of it reads its entries again.
    void refreshSmartPlaylistSnapshot(const Playlist& playlist);
    // True while playlist writes are queued or running.
    bool playlistWritesPending() const noexcept { return m_playlistWritesPending > 0; }
    // Reads the playlists, their counts and covers on a worker (the favourites of now) and
    // publishes them on the main thread while no newer playlist or browse reload began. The
    // future ends once applied or dropped; a failed read leaves the lists and sets lastError.
    QFuture<void> reloadPlaylistsInBackground();
    // The open playlist page's record, replaced by the listed one after a rename or reload.
    void refreshOpenPlaylistRoute();
    // What one read of the playlists gives: the list, counts by id and up to four cover albums by id.
    struct PlaylistsRead {
        QList<Playlist> playlists;
        PlaylistCounts counts;
        PlaylistCovers covers;
        QStringList unreadable; // names of the rows left out (empty when the name is unreadable too)
    };
    // The sentence for playlists left out of a read: "1 playlist couldn’t be read and is hidden" …
    static QString unreadablePlaylistsSentence(const QStringList& names);
    QStringList reportedUnreadablePlaylists; // said once until the set changes
    // On any thread, through reader connections (the count's search-index guard may write). Throws.
    static PlaylistsRead readPlaylists(LibraryRepository& repository, const QSet<qint64>& favouriteTrackIds);
    // Publishes a read begun under generation while that is still playlistsReloadGeneration; the
    // open playlist page takes its listed record.
    void applyPlaylistsRead(quint64 generation, const PlaylistsRead& read);

    void setShowSidebarStatusBar(bool show);
    // After a reset of all settings: shows the status line again without storing the choice, so
    // the key stays absent (absent means shown).
    void showSidebarStatusBarAfterSettingsReset() { assignShowSidebarStatusBar(true); }
    // The optional sidebar rows (LibraryModelBrowseRows.cpp): each stores its flag under its own
    // name; hiding the section the main surface shows moves it to Home.
    void setShowSongsBrowseRow(bool show);
    void setShowArtistsBrowseRow(bool show);
    void setShowGenresBrowseRow(bool show);
    void setShowComposersBrowseRow(bool show);
    void setShowFavouritesBrowseRow(bool show);
    void reloadHomeGuideSignals();
    // The section start-up opens, from "lastSidebarSection" and the browse-row flags.
    Section loadLastSidebarSection() const;

    // The genre and composer queries the reload calls: the repository's unless replaced (null restores them).
    void setGenreSource(std::shared_ptr<LibraryModelGenreSource> source);

    // ---- Section switching (LibraryModelSections.cpp) ----
    // The one entry for a section switch. The sidebar highlight moves at once; a warm section (and
    // Home and Search) shows in this turn, any other commits one turn later and shows one more turn
    // later. The sandboxes select Albums. Only the start-up restore commits immediately.
    void selectSection(Section section, bool commitImmediately);
    // Shows one library folder (or all, for none) in the Library section.
    void selectLibrarySource(std::optional<qint64> folderId);
    // Leaving the genre list: keep its selection for the kept-alive grid, or drop it. Either stops
    // every genre-list load.
    void parkGenreListBrowseStateForGrid();
    void clearGenreListBrowseState();

    // ---- Genre and composer pages, the genre list's selection (LibraryModelTagDrills.cpp) ----
    // The genre's page: the album expansion folds and the route becomes the genre.
    void drillToGenre(const QString& name);
    // The composer's page: the route and a read of its tracks into the drill context (the same
    // composer, by exact text, already open does nothing).
    void drillToComposer(const QString& name);
    // Selects a genre of the list (none clears it) and shows its albums: cached ones at once, else a
    // read on a worker with the loading flag set. Reselecting reloads only an empty, idle list.
    void setGenreListSelection(const std::optional<QString>& name);
    // Only while Genres shows with no drill open: keeps a selection still listed, else selects the
    // first genre of the list order; no genres clears the selection and its albums.
    void applyDefaultGenreListSelectionIfNeeded();
    // The albums query of the list's loads and prefetches (null restores the repository's).
    void setGenreAlbumsReader(GenreAlbumsReader reader);
    void setGenreAlbumsWarmer(GenreAlbumsWarmer warmer);

    // ---- The genre list's albums per genre (LibraryModelTagDrills.cpp). Main thread. ----
    static constexpr qsizetype kGenreListAlbumsCacheGenreLimit = 12;
    // A hash of the list order (each genre's name, track count and largest track id) and of the
    // pinned names: any change of genres or pins gives another value, never 0. Valid in this run only.
    size_t genreListBrowseFingerprint() const;
    // The column already shows the genre's albums, loaded under the current fingerprint.
    bool canReuseCachedGenreListAlbums(const QString& genre) const;
    // The per-genre cache holds the genre under the current fingerprint.
    bool genreListAlbumsCacheAnswers(const QString& genre) const;
    // Stores a genre's albums: a new fingerprint empties the cache first, a thirteenth genre evicts
    // the one stored longest ago; the genre becomes the shown-albums key.
    void rememberGenreListAlbums(const QList<AlbumSummary>& albums, const QString& genre);

    // ---- First-screen genre prefetch (LibraryModelGenreListPrefetch.cpp). Main thread. ----
    // What the first-screen prefetch calls: selects the default genre when none is (the first of
    // the list order) and loads its albums without loading chrome, waiting for them up to 100 polls
    // 20 ms apart on the scheduler; then reads at most two more genres of typical size (200 to 8000
    // tracks, nearest 2000 first, never "Unknown" or the selection) into the per-genre cache, one
    // after the other. The future finishes when it is done, gave up or was cancelled.
    QFuture<void> prefetchDefaultGenreListAlbumsIfNeeded(CancelToken cancel = {});
    // Reads one genre's albums on the model's worker into the per-genre cache, unless it holds them
    // already. A failed read, a cancel or a fingerprint change meanwhile stores nothing.
    QFuture<void> prefetchGenreListAlbumsIntoCache(const QString& genre, CancelToken cancel = {});
    // The extra genres of the prefetch, in the order they are read.
    static QStringList genreListPrefetchCandidates(const QList<BrowseTagSummary>& ordered,
                                                   const std::optional<QString>& selection,
                                                   const std::function<bool(const QString&)>& cached);

    // ---- The genre list's album tracks (LibraryModelGenreListTracks.cpp). Main thread. ----
    static constexpr qsizetype kGenreListAlbumTracksCacheLimit = 512;
    // Albums of a warm stored per turn: a large genre's thousand albums in one turn held the
    // main thread for tens of milliseconds.
    static constexpr qsizetype kGenreListWarmStoreStride = 32;
    static constexpr double kGenreListSkeletonRevealDelaySeconds = 0.12;
    // The album's tracks: the cache's at once; a fetch of the same album already running is joined;
    // else a read waits for one of the gate's slots on the genre-list worker pool. Results of an
    // older track generation are handed back but not cached. Never fails: a read error or no library
    // gives an empty list. A fetch cancelled by a reset finishes without a result.
    QFuture<QList<Track>> fetchGenreListAlbumTracks(const AlbumSummary& album);
    // What can show in this frame: the genre-list cache's entry (even empty), else a non-empty
    // expansion-cache entry unless the Library section narrows to a folder; else none.
    std::optional<QList<Track>> instantGenreListAlbumTracks(const AlbumSummary& album) const;
    // Fetches the album's tracks into the cache when none show yet, and warms its artwork; returns
    // at once and is never cancelled.
    void scheduleGenreListAlbumPrewarm(const AlbumSummary& album);
    // After albums show: one read of the whole genre's tracks stored album by album, and for a genre
    // of more than 64 albums the first 40 albums fetched through the gate beside it; each bumps
    // genreListTracksCacheRevision when done. A newer track generation drops what is left.
    void scheduleGenreListColumnWarmup(const QList<AlbumSummary>& albums);
    // Warms album artwork ahead of the views (LibraryModelFirstScreenPrefetch.cpp): on the artwork
    // warm pool, at most maxConcurrent albums at once (raised to 1) in list order, each cached from
    // its first working candidate file (at most 16) unless the artwork cache holds it already; with
    // decodeIntoMemory a newly cached picture goes into the browse memory cache (the one main-thread
    // step). Finishes once every album was tried; nothing without a cache, a repository or albums.
    QFuture<void> prewarmBrowseArtwork(const QList<AlbumSummary>& albums, bool decodeIntoMemory, int maxConcurrent);
    // What warming one album found to keep in memory: nothing when it was cached already or failed.
    struct BrowseArtworkWarmResult {
        QString storageKey;
        std::optional<QImage> preview;
        std::optional<QImage> full;
    };
    // One album on a worker thread: the cache's memory or file first, then the candidates.
    static BrowseArtworkWarmResult prewarmOneBrowseAlbumArtwork(const AlbumSummary& album, ArtworkCache& artworkCache,
                                                                LibraryRepository& repository, bool decodeIntoMemory,
                                                                const CancelToken& cancel = {});
    // Test seam: the per-album work (runs on the warm pool).
    using BrowseArtworkWarmer = std::function<BrowseArtworkWarmResult(const AlbumSummary& album, bool decodeIntoMemory)>;
    void setBrowseArtworkWarmerForTesting(BrowseArtworkWarmer warmer);

    // ---- The first-screen prefetch (LibraryModelFirstScreenPrefetch.cpp). Main thread. ----
    // Cancels a scheduled or running prefetch, clears firstScreenPrefetchCompleted and starts a new
    // run 0.9 s later; the flag comes back once that run returned, cancelled or not.
    void scheduleFirstScreenPrefetch();
    // Keep-alive requests 120 ms apart, the default genre, the first Songs page, artist covers, the
    // first 40 albums' artwork (4 at once), the all-music source, once its read landed (at most 150
    // polls 20 ms apart) the parked sections 180 ms apart, and at most 50 polls 100 ms apart for them
    // to be parked. Stops at the next step once cancelled (without its done line).
    QFuture<void> runFirstScreenPrefetch(CancelToken cancel = {});
    // The first Songs page unless the store holds tracks; a failure is only logged.
    QFuture<void> prefetchSongsFirstPageIfNeeded();
    // The all-music library source unless a folder is chosen or it is loaded already.
    void prefetchLibraryAllMusicIfNeeded();
    const GenreListTrackFetchGate& genreListTrackFetchGate() const noexcept { return m_genreListTrackFetchGate; }
    // A fetch stored an album's tracks in the genre-list cache (views showing that album re-read it).
    Q_SIGNAL void genreListAlbumTracksStored(const QString& albumKey);
    // Fetches started (not joined, not answered from the cache) since the model was made.
    quint64 genreListTrackFetchCount() const noexcept { return m_genreListTrackFetchCount; }
    // The tracks a composer page shows: the drill context's, only when its route is that composer
    // (exact text); a context left by an earlier page gives none.
    static QList<Track> composerDrillTracks(const std::optional<LibraryNavigation::DrillContext>& context,
                                            const QString& composer);

    // ---- Tag surfaces' playback reads (LibraryModelTagPlayback.cpp). Main thread; the reads run on
    // workers and their results arrive on the main thread. ----
    // The genre's albums in the repository's order; a failed read sets lastError and gives none. done
    // is not called when stillWanted() says no (checked on the main thread); no library gives none.
    void readGenreAlbumsForPlayback(const QString& genre, std::function<bool()> stillWanted,
                                    std::function<void(const QList<AlbumSummary>&)> done);
    // The genre's endless shuffle with its first batch read on a worker; it starts only while
    // stillWanted() holds and no newer menu read began.
    void startShuffledGenrePlaybackInBackground(const QString& genre, PlaybackEngine& playback,
                                                std::function<bool()> stillWanted);
    // Drops the result of any menu track read still running: a newer play has begun.
    void supersedeMenuTrackReads() { ++m_menuReadGeneration; }
    // ---- Album expansion (LibraryModelAlbumExpansion.cpp) ----
    // Clicks come in bursts: a request less than kRapidExpandSeconds after the previous one waits
    // (72 ms with an album open, 120 ms without) and only the last of the burst opens.
    static constexpr double kRapidExpandSeconds = 0.15;
    static constexpr double kCoalesceInPlaceSeconds = 0.072;
    static constexpr double kCoalesceFromClosedSeconds = 0.120;
    // Leaving an album that shows this many tracks or more waits one main-thread turn.
    static constexpr qsizetype kHeavySwitchTrackCount = 13;
    struct PendingAlbumExpansion {
        ArtworkKey album;
        QPointer<PlaybackEngine> engine;
        bool deferPanelContentForCrossRow = false;
    };
    // Opens the album in the grid's panel, from the track cache when it can. playWhenReady starts
    // the album on that engine once its tracks are there; deferPanelContentForCrossRow shows the
    // content one turn later (the panel moves to another row).
    void expandAlbum(const ArtworkKey& album, PlaybackEngine* playWhenReady = nullptr, bool deferPanelContentForCrossRow = false);
    // Collapses with animation when it is the open album, else opens it.
    void toggleAlbumExpansion(const ArtworkKey& album);
    // Closes the album grid's expansion panel and cancels everything pending.
    void collapseAlbumsExpansion(bool animated);
    void cancelPendingAlbumExpansion();
    // The one place that sets the panel, the selection key and the expanded fields together.
    void applyAlbumsExpansionState(const std::optional<LibraryNavigation::AlbumsExpansion>& expansion,
                                   const QList<Track>& tracks, bool loading, bool deferPanelContentForCrossRow);
    // The listed summary of the album; never fails (one made from the expanded tracks otherwise).
    AlbumSummary albumSummary(const ArtworkKey& album) const;
    // The grid's layout after each pass, kept for crash reports.
    void noteAlbumGridLayout(const AlbumGridMetrics& metrics, double viewportWidth, double preferredTileSize,
                             qint64 visibleAlbumCount);
    KAVRO_MODEL_PLAIN(std::optional<PendingAlbumExpansion>, pendingAlbumExpansion)
    KAVRO_MODEL_PLAIN(std::optional<CancelToken>, expandCoalesceTask)
    KAVRO_MODEL_PLAIN(std::optional<CancelToken>, expandApplyTask)
    KAVRO_MODEL_PLAIN(std::optional<double>, lastExpandAlbumInvocationAt) // monotonic seconds
    // The support build's watch on the open expansion's track load (0: none) and when it began.
    KAVRO_MODEL_PLAIN(quint64, expandLoadTracksWatch, 0)
    KAVRO_MODEL_PLAIN(double, expandSequenceBeganAt, 0) // monotonic seconds
    KAVRO_MODEL_PLAIN(bool, lastExpandRequestCoalesced, false)
    // Opens the support build's expand sequence and writes expand.request.
    void openExpandSequence(const QString& artist, const QString& album, bool coalesced);
    KAVRO_MODEL_PLAIN(std::optional<AlbumGridLayoutSnapshot>, albumGridLayoutSnapshot)
public:
    // Drops the work a section switch deferred (typing in Search wins over it).
    void cancelDeferredSectionWorkTask(bool clearLibraryLoadingLatch);

    // ---- Songs list ----
    static constexpr double kSongsFilterDebounceSeconds = 0.18;
    // Every keystroke of the Songs field: once the text stays for the debounce, it becomes the list's
    // filter and, while Songs shows, the list reloads from the top. A blank text clears the filter.
    void scheduleSongsFilterUpdate(const QString& text);
    // On a section change: drops the pending filter and the filter itself; when one was in force, the
    // next entry into Songs reloads the list.
    void cancelSongsFilterUpdate();
    // The first (reset) or next page of the Songs list, only while Songs shows with no drill open. A
    // failure ends in lastError.
    void loadSongsPage(bool reset);
    // Every Songs row not loaded yet, to the list's end; done after it landed or failed (a failure
    // ends in lastError), not for a read a sort or filter dropped.
    void loadSongsRest(std::function<void()> done = {});
    // Plays a paged list as it is now, read whole (Songs, a folder's songs): from the track's row (the
    // track alone when the list no longer holds it), from the first row, or shuffled from all of it
    // (as many as a shuffle queues). The latest request wins over one still being read; a failure
    // ends in lastError.
    void playTrackList(PagedTrackList& list, const std::optional<Track>& from, bool shuffle, PlaybackEngine& engine);
    // After a library change that can touch the listed tracks: while Songs shows, the loaded rows
    // are read again from the new order (the first page when none is loaded); otherwise the next
    // entry into Songs reloads.
    void reloadSongsAfterLibraryChange();
    // The name "Save as Smart Playlist…" suggests: the trimmed query, cut to 37 characters and "…"
    // from 41 characters on; "Smart Playlist" for a blank query.
    static QString suggestedSmartPlaylistName(const QString& query);

    // ---- Grouped search (LibraryModelSearch.cpp) ----
    static constexpr double kGroupedSearchDebounceSeconds = 0.3;
    // Runs one grouped-search read away from the main thread.
    using GroupedSearchRunner = std::function<void(std::function<void()> read)>;
    // Only while the navigation section is Search: restarts the debounce, after which the draft
    // becomes searchInputDraft and is searched. Returns whether a search will follow.
    bool scheduleGroupedSearch(const QString& draft);
    // Searches the trimmed searchInputDraft now. The read runs on a worker over a reader connection
    // and applies on the main thread only if no newer search started meanwhile; then searchQuery,
    // searchResults and the finish generation move together. A blank draft or a closed library
    // settles at once (a closed library leaves searchQuery alone). A failure publishes no results and
    // puts its message in lastError.
    // keepExpandedAlbum: a search the user did not ask for (the library changed) leaves the grid as it is.
    void performGroupedSearch(bool keepExpandedAlbum = false);
    // The search index builds in the background now, if it is not built or building.
    void prewarmGroupedSearch();
    // The grid's open album waits for where a library change took its songs: the grid leaves it
    // open though the new list lacks its title, which the follow moves or closes.
    bool expandedAlbumFollowsLibraryChange() const
    {
        return albumsExpanded && m_expandedAlbumFollowGeneration == albumsExpandedTracksLoadGeneration;
    }
    void cancelGroupedSearchDebounce();
    // The field was cleared: the pending debounce is dropped and a search still reading applies no
    // more.
    void cancelGroupedSearch();

    // ---- Browse-surface query (LibraryModelSearch.cpp) ----
    static constexpr double kBrowseSurfaceQueryDebounceSeconds = 0.18;
    // Every change of a browse surface's search field (and its text when the surface appears): a
    // blank text clears the match at once; any other, once it stays for the debounce, is matched on
    // the search worker and applied only if it is still the text.
    void scheduleBrowseSurfaceQueryUpdate(const QString& text);
    void cancelBrowseSurfaceQueryUpdate();
    // A search was started and has not applied yet.
    bool isGroupedSearchRunning() const noexcept { return m_groupedSearchInFlight; }
    // Test seam: where the reads run (a worker of the model's search pool by default).
    void setGroupedSearchRunnerForTesting(GroupedSearchRunner runner);

    // ---- Library source content (LibraryModelLibrarySource.cpp). Main thread; the reads run on the
    // model's "kavro.librarySource" worker so the window keeps painting while they run. ----
    static constexpr int kLibrarySourcePageSize = 200;
    // Reads the chosen source's albums, artists and first page and applies them unless a newer reload
    // began meanwhile. With a generation, nothing runs unless it is still current. A failure leaves
    // the loaded key unset and its message in lastError; without a library the content is emptied.
    void reloadLibrarySourceData(std::optional<quint64> expectedGeneration = std::nullopt);
    // Reloads one turn later, superseding any earlier pending reload; the shown lists stay (dimmed by
    // the surface) unless clearPresentation. Nothing loads once Library is no longer the section.
    void beginLibrarySourceReload(bool clearPresentation);
    // The folder list no longer matches the library or the Songs order: its next entry reads it
    // again, and a read still on its way (the first screen's prefetch) is dropped when it lands.
    void forgetLibrarySourceList();
    void clearLibrarySourcePresentation();
    // The source's songs as loaded so far (librarySourceTracks' window) and the whole list's count and length.
    const QList<Track>& sourceTracks() const noexcept { return librarySourceTracks.tracks(); }
    int sourceTrackTotalCount() const noexcept { return int(librarySourceTracks.totalCount()); }
    double sourceTrackTotalSeconds() const noexcept { return librarySourceTracks.totalSeconds(); }
    // What the source's song list reads: one folder's listed tracks, or every listed track.
    static std::shared_ptr<const PagedTrackList::Reading> librarySourceReading(std::shared_ptr<LibraryRepository> repository,
                                                                              std::optional<qint64> libraryFolderId);
    // The tracks under the folder (the folder's own path or below it, compared as clean paths); all of
    // them without a prefix.
    static QList<Track> filterTracks(const QList<Track>& tracks, const std::optional<QString>& libraryFolderPathPrefix);
    // "all", or the folder id in decimal.
    static QString librarySourceKey(std::optional<qint64> folderId);
    // Test seam: where the source reads run (a worker of the model's own pool by default).
    using LibrarySourceReadRunner = std::function<void(std::function<void()> read)>;
    void setLibrarySourceReadRunnerForTesting(LibrarySourceReadRunner runner);

    // ---- Album tracks: cache, prefetch and the expansion panel's load worker. ----
    // Starts a background read of an album's tracks unless cached, already reading, the panel is
    // loading, or the library is closed. Returns at once.
    void prefetchExpandedAlbumTracks(const ArtworkKey& album);
    // A key already cached keeps its list and only becomes the newest; else the oldest is evicted
    // once 64 albums are held.
    void storeExpandedAlbumTracksCache(const QString& albumKey, const QList<Track>& tracks);
    void touchExpandedAlbumTracksCache(const QString& albumKey);
    // Cancels every registered prefetch but the kept key's (when that one is registered).
    void cancelExpandedAlbumTracksPrefetchTasks(const std::optional<QString>& keeping = std::nullopt);
    void ensureExpandedAlbumTracksLoadWorker();
    void cancelExpandedAlbumTracksLoad();
    void applyExpandedAlbumTracksPayload(const QList<Track>& tracks, bool loading);
    // Empties the cache, cancels prefetches and the panel load (a loading panel is queued again, so
    // it reloads fresh). Runs after every commit that adds, removes or re-tags tracks.
    void invalidateExpandedAlbumTracks();
    // Whether a commit touching these tables can change album track lists; a recorded listen
    // (play count and date only) cannot.
    static bool commitChangesAlbumTracks(const QSet<QString>& tables);
    // Test seam: the album read of prefetches, the panel load and playback resolution.
    void setAlbumTracksReader(AlbumTracksReader reader);

    // ---- Drills (LibraryModelDrills.cpp). Main thread; reads run on workers and apply only while
    // the drill (and its generation) is still the one they were read for. ----
    // Opens an album's page: the route and any cached tracks at once, the accent seed from the
    // extractor's memo, then the tracks (a running prefetch joined, else a read) and the artist's
    // other albums. The album already open does nothing.
    void openAlbumDetail(const ArtworkKey& album);
    // Leaves whatever drill is open and resets every drill's state; nothing open does nothing.
    void closeDrill();
    // The artist page by plain name, or from a browse facet (by browse artist id when known).
    void openArtistDetail(const QString& name);
    void openArtistDetailFromBrowseFacet(const QString& facet, std::optional<qint64> browseArtistId);
    // A playlist page: shown empty and loading now, its entries one turn later.
    void drillToPlaylist(const Playlist& playlist);
    // The Playlists section, then the playlist's page over it (LibraryModelListeningContexts.cpp).
    void openPlaylistFromSidebar(const Playlist& playlist);
    // Trims the name; blank or no library: none. Otherwise a smart playlist of the rules (compiled
    // before anything is stored), listed at once; none with lastError set on failure.
    std::optional<Playlist> createSmartPlaylist(const QString& name, const SmartPlaylistRules& rules, bool isLive);

    // ---- The smart playlist composer (LibraryModelSmartPlaylistComposer.cpp). Main thread. ----
    static constexpr qint64 kSmartPlaylistPreviewLimit = 250;
    // Trims the name; blank changes nothing. Otherwise a session: editing the playlist when it is
    // a smart one (create for anything else), the rules given or a new empty set, the live flag
    // of the playlist when one is given, else isLive. The drill becomes the composer, the playlist
    // entries empty, and the preview is read.
    void openSmartPlaylistComposer(const QString& name, const std::optional<SmartPlaylistRules>& rules, bool isLive,
                                   const std::optional<Playlist>& editing);
    // A preset with matches only: a live create session of its title, rules, id and subtitle that
    // goes back to Home when opened there; then as openSmartPlaylistComposer.
    void browseListeningContext(const ListeningContextPreset& preset);
    // The session's rules read on a worker (at most 250 tracks, the favourites of now); only the
    // newest call publishes, and one read at a time runs, so the preview always ends on the
    // latest rules. The composer's drill context takes the tracks. No session or library: empty at
    // once; a failed read empties it and sets lastError.
    void refreshSmartPlaylistPreview();
    // Closes the session and its preview; from the composer's page closes the drill, then goes back
    // to the session's return section when that is not the section now.
    void cancelSmartPlaylistComposer();
    // Saves the session (no session, no rules or no library: none, nothing changes): a new smart
    // playlist, or the edited one's rules, then its name when the listed one differs. On success the
    // session closes and the saved playlist's page opens; a failure sets lastError and keeps the
    // session open.
    std::optional<Playlist> commitSmartPlaylistComposer();
    // Empties the snapshot cache at once; the incomplete, complete and failed counts (the last on
    // the coordinator) and Home's preset counts follow on a worker, at most four times a second.
    void refreshTrackAnalysisStats();
    // None without a session whose rules use analysed tempo or mood, or with nothing unanalysed.
    std::optional<qint64> smartPlaylistTrackAnalysisWarningCount() const;
    // Queues the tracks of the folder (none: the library) whose analysis is not complete and starts
    // the drain when anything in the library is pending; otherwise says why nothing starts.
    void analyzeIncompleteLibraryAudio(std::optional<qint64> libraryFolderId);
    // Queues every track of the folder (none: the library) again and starts the drain.
    void reanalyzeAllLibraryAudio(std::optional<qint64> libraryFolderId);
    // The two id sets of live smart playlists with favourite and rating rules, from playlists.
    void rebuildSmartPlaylistDependencyIndex();
    // Counts these playlists again on a worker and patches their counts (one that fails to count
    // leaves the map); a newer recount or playlists reload drops an older one.
    void recountSmartPlaylists(const QSet<qint64>& playlistIds);
    void reloadOpenSmartPlaylistIn(const QSet<qint64>& playlistIds);

    // ---- Listening presets (LibraryModelListeningContexts.cpp). Main thread. ----
    // Counts every preset's matches and the tracks without a genre; an empty or closed library
    // counts none. Failed counts read as 0, silently.
    void reloadListeningContextMatchCounts();
    // A preset with a count of at least 1: shuffled in batches of 19, or its first 200 in rule order.
    void playListeningContext(const ListeningContextPreset& preset, PlaybackEngine& playback);
    // A live smart playlist of the preset under a unique name, then opened; none when not saved.
    std::optional<Playlist> saveListeningContextAsSmartPlaylist(const ListeningContextPreset& preset);
    // The trimmed title ("Listening Context" when blank), else with " 2", " 3", ... the first no
    // playlist bears (exact, case-sensitive names).
    QString uniqueListeningContextPlaylistName(const QString& title) const;
    bool listeningContextIsAvailable(const ListeningContextPreset& preset) const;
    // Reloads the open drill's track list (and, for an artist, its album rows).
    void loadDrillTracks(bool sayWhenEmptied = false);
    void loadArtistAlbums();
    // The album page's library folder: the Library section's chosen folder, else none (all).
    std::optional<qint64> albumDrillLibraryFolderId() const;
    // The album's summary from the loaded albums; none when it is not among them.
    std::optional<AlbumSummary> loadedAlbumSummary(const ArtworkKey& album) const;
    // Warms the accent memo for an album off the main thread; a result for the album the page has
    // seeded without a colour becomes its seed.
    void prefetchAlbumDetailAccent(const QString& albumKey, const QString& artist, const QString& album);
    // Dark when the application's palette is dark.
    static ColorScheme effectiveColorSchemeForAccent();
    // Test seam: the read of the artist's other albums (the repository's by default). May throw.
    using MoreAlbumsReader = std::function<QList<AlbumSummary>(LibraryRepository&, const QString& artist,
                                                               const QString& excludingAlbum)>;
    void setMoreAlbumsReaderForTesting(MoreAlbumsReader reader) { m_moreAlbumsReader = std::move(reader); }

    // ---- Album playback resolution. ----
    // The album's tracks to play, one per song position; never fails (empty without a library or on
    // a read error). Cache first, then a running prefetch, then the database.
    QFuture<QList<Track>> resolveTracksForAlbumPlayback(const ArtworkKey& album);
    // Each album's resolution in order, one after another, concatenated; with a limit, albums are
    // resolved only until that many tracks are there, and the list is cut to it.
    QFuture<QList<Track>> resolveTracksForAlbumsPlayback(const QList<AlbumSummary>& albums,
                                                         std::optional<qsizetype> limit = std::nullopt);
    // One track per song position, chosen by the format preferences.
    QList<Track> mergedPlaybackTracksForAlbum(const QList<Track>& tracks, const QString& albumKey) const;
    // With the Library section showing one folder: only the tracks under that folder.
    QList<Track> filterTracksToSelectedLibraryFolderIfNeeded(const QList<Track>& tracks) const;
    // Starts an armed play-when-ready request on its engine at the next main-thread turn.
    void maybePlayExpandedAlbumIfRequested(const QList<Track>& tracks);


    // ---- Playback binding ----
    // Installs the engine's host callbacks and the host services' callbacks, once per model: later
    // calls, with any engine, change nothing. The engine is held weakly.
    void bindPlayback(PlaybackEngine& engine);
    PlaybackEngine* playbackEngine() const noexcept { return m_playbackEngine.data(); }
    // The failure overlay's actions; each does nothing without a failure that names its track.
    // Shows the failed file in the desktop's file manager (the folder, when none answers); the overlay stays.
    void revealPlaybackFailureInFinder();
    // Goes on with the entry after the failed track and hides the overlay; nothing without an engine.
    void playNextAfterPlaybackFailure();
    // Hides the overlay and asks for the failed track's removal from the library.
    void requestRemovePlaybackFailureFromLibrary();

    // ---- Removal (LibraryModelRemoval.cpp) ----
    // A new request for the target, limited to the Library section's chosen folder, with the
    // provenance of the files it covers (the empty plan when that cannot be read).
    LibraryRemovalRequest buildRemovalRequest(const LibraryRemovalRequest::Target& target);
    // Opens the confirmation for the target. Songs owed a reading whose folder is back are read
    // first, off the main thread: their earlier reading would decide what the removal takes. Until
    // then the sheet says so and offers no confirm; its request is then replaced by the counted one.
    void requestRemoval(const LibraryRemovalRequest::Target& target);
    // The files a target covers: a track's wherever it lies; an album's within the folder; an
    // artist's or genre's, with a folder, only those whose row belongs to it. Throws the repository's errors.
    static QList<TrackPathAndFolder> trackPathRecords(const LibraryRemovalRequest::Target& target,
                                                      LibraryRepository& repository, std::optional<qint64> libraryFolderId);
    // The track count the sheet shows while files go: never the last step of the track total.
    static int removalProgressCompleted(int fileCompleted, int fileTotal, int trackTotal);
    // Deletes the request's managed copies (and, with the box ticked, its linked-folder files), then its
    // rows, favourites, cached artwork and queue entries, with progress in the coordinator; on success
    // the confirmation is dismissed and the surfaces refreshed, and done gets nothing; on failure done
    // gets the sentence (also lastError) and the request stays presented. done runs on the main thread.
    void performLibraryRemoval(const LibraryRemovalRequest& request, LibraryRemovalCoordinator& coordinator,
                               std::function<void(std::optional<QString>)> done = {});
    void refreshAfterLibraryRemoval(const LibraryRemovalRequest& request);
    void dropTrackFromAlbumsExpansion(qint64 trackId);
    // Removes a folder's rows (never its files) and the folder; nothing for the managed folder or
    // while another index change runs.
    void removeLibraryFolder(qint64 id);
    // Every track row and cached cover goes; folders stay. Favourites, the queue, the access issues
    // and lastError are emptied.
    void clearEntireLibraryDatabaseIndex();

    // ---- Metadata findings scan (LibraryModelMetadataScan.cpp) ----
    // userVisibleAnalyze publishes progress and clears the per-row apply marks; quietPostApply only
    // publishes the results; skip runs nothing.
    enum class MetadataFindingsScanPresentation { userVisibleAnalyze, quietPostApply, skip };
    static QString presentationName(MetadataFindingsScanPresentation presentation);
    // Finishes when the scan ended and its outcome is stored, at once when none runs (no library,
    // skip, or a scan of the same presentation already running). Never fails: errors go to lastError.
    QFuture<void> scanMetadataFindingsAsync(MetadataFindingsScanPresentation presentation);
    void resetMetadataAuditToFullLibrary();
    // No lookup cursor exists yet: the remaining-eligible count becomes 0.
    QFuture<void> resetMusicBrainzLookupCursor();
    // The file check of the scan's artwork probe (tests count the files it opens).
    void setMetadataScanArtworkProbe(MetadataFindingsScanWorkload::ArtworkProbe probe);
    // The clock of the scan progress throttle; must outlive the model.
    void setMetadataScanClock(const Clock& clock) { m_metadataScanClock = &clock; }

    // ---- Metadata patch apply, tag writes, retry, low-risk fixes (LibraryModelMetadataApply.cpp) ----
    // One audited batch: the switched-off facets removed, refused while any of its tracks is being
    // applied, the database write on the library pool, then (asked and allowed) the tags written into
    // the files, browse reload, artwork warm and the findings refresh. True when stored. joining: the
    // batch the audit rows join, with its id and time (the tracks of one section run, each stored on
    // its own, are one change); a new batch when none is given.
    struct JoinedPatchBatch {
        QString batchId;
        QDateTime appliedAt; // UTC
    };
    QFuture<bool> applyMetadataPatchesAwaitable(const QList<MetadataPatchItem>& patches, bool writeToFiles,
                                                const std::optional<QString>& successMessage, const QString& auditSource,
                                                MetadataFindingsScanPresentation findingsRefreshPresentation,
                                                const std::optional<JoinedPatchBatch>& joining = std::nullopt);
    void applyMetadataPatches(const QList<MetadataPatchItem>& patches, bool writeToFiles,
                              const std::optional<QString>& successMessage, const QString& auditSource,
                              MetadataFindingsScanPresentation refreshFindingsWithPresentation);
    // Writes the kept item of a track whose tag write failed; true when the file was written.
    QFuture<bool> retryEmbeddedMetadataWriteAwaitable(qint64 trackId);
    // Writes every tag write the journal holds (when writing into files is allowed), then sets the
    // notice from what is still owed. Run at launch and by the notice's Retry.
    QFuture<void> resumePendingFileTagWrites();
    // Sets the notice from what the journal still owes, writing nothing.
    QFuture<void> refreshPendingFileTagWritesNotice();
    // At launch, the jobs a killed run left: a removal's deleted songs leave the library (said in
    // lastError); an import that copied everything is indexed and tied; one cut short is named in
    // interruptedImportNotice, its hidden part files gone. The future ends once that is known.
    QFuture<void> resumeInterruptedLibraryJobs();
    // The notice's actions: the interrupted import goes on where it stopped (with its own settings),
    // or its copies (and their rows) are taken back. done runs when the work ended.
    void resumeInterruptedImport(std::function<void()> done = {});
    void removeInterruptedImportCopies(std::function<void()> done = {});
    static QString interruptedImportSentence(const LibraryImportJournal::State& state);
    // The notice's sentence for what is still owed, one per batch: "Tags of N tracks of the batch
    // of <date> were not written to their files."
    static QString pendingFileTagWritesSentence(const QList<PendingFileTagWrite>& pending);
    // The first track of the scope by artist, album, disc, number and path with its embedded tags
    // (stored as its snapshot); none without a library or track. The future carries the errors.
    QFuture<std::optional<std::pair<Track, EmbeddedTagPayload>>> captureEmbeddedMetadataFirstInScopedAudit(
        const QSet<qint64>& folderIds, bool includeOrphans);
    void applyMetadataFinding(const MetadataFinding& finding, bool writeToFiles);
    // A genre alias finding: the genre of its first patched (else first affected) track becomes
    // the preferred spelling of that genre's family; when that changes the stored spellings they
    // are saved and the genre list is read again. Errors are dropped; no scan follows.
    void keepPreferredGenreSpelling(const MetadataFinding& finding);
    // Analyses the audit scope again and applies its low-risk fixes as one batch; one run at a time.
    QFuture<void> applyAllLowRiskMetadataFixes(bool writeToFiles);
    // With "libraryMetadataAutoFixLowRiskAfterIndex" on: the whole library's low-risk fixes, in the
    // background, as one "post_index_low_risk" batch. Called after every indexing run.
    QFuture<void> runLowRiskMetadataAutoFixAfterIndexing();
    // Seams of the tag writes: the folder access around each folder's writes and the writer's
    // environment (tests stop a write before its file is replaced).
    void setFolderAccess(std::shared_ptr<FolderAccess> access) { m_folderAccess = std::move(access); }
    void setTagWriteEnvironment(TagWriteEnvironment environment) { m_tagWriteEnvironment = std::move(environment); }

    // ---- Patch history and revert (LibraryModelMetadataHistory.cpp) ----
    void openMetadataPatchHistoryWindowIfPossible(const std::optional<QString>& selectingBatchId);
    QFuture<void> loadMetadataPatchAuditHistory(const std::optional<QString>& selectingBatchId);
    QFuture<void> loadMetadataPatchAuditTrackChanges(const QString& batchId);
    // One at a time; restores the library index of a batch and refreshes the findings quietly.
    QFuture<void> revertMetadataPatchBatch(const QString& batchId);
    // The rows of no registered folder go, and with them their queue entries and favourites.
    void removeOrphanTrackRowsFromLibraryIndex();
    // Opens the confirmation: the coordinator takes the request, its checkbox off and its progress reset.
    void presentRemovalRequest(const LibraryRemovalRequest& request);
    void dismissLibraryRemoval();
    // Opens the confirmation for a genre with its track count from the genre list (0 when unlisted).
    void requestRemoveGenre(const QString& name);

    // ---- Context menus (LibraryModelContextMenus.cpp) ----
    // Runs a menu action's track read on the menu worker and hands the tracks to done on the main
    // thread, unless a newer menu action began meanwhile; a failed read puts its message in lastError
    // and calls nothing. Without a library nothing runs.
    using MenuTrackRead = std::function<QList<Track>(LibraryRepository&)>;
    void readTracksForMenuAction(MenuTrackRead read, std::function<void(const QList<Track>&)> done);
    // Favourite genres: pin appends a new non-empty name, unpin removes every equal entry; both store
    // the list under "pinnedGenreNames" (pin only when it changed it).
    void pinGenre(const QString& name);
    void unpinGenre(const QString& name);
    // In pin order, the summary of each pinned name found in `genres` (matched exactly).
    QList<BrowseTagSummary> pinnedGenreSummaries(const QList<BrowseTagSummary>& genres) const;
    // The genre list's order: pinned genres in pin order, then the others in the order of genres().
    QList<BrowseTagSummary> orderedGenresForListBrowse() const;

    // ---- Custom artist and genre images (LibraryModelCustomArt.cpp) ----
    // Bumped after every picture stored or removed without error; views showing such pictures reload.
    KAVRO_OBSERVABLE(int, artistCustomArtRevision, setArtistCustomArtRevision, private, 0)
    KAVRO_OBSERVABLE(int, genreCustomArtRevision, setGenreCustomArtRevision, private, 0)
public:
    // The picture file the user chose; none when they cancelled. The default opens a file dialog.
    using ImageFilePicker = std::function<std::optional<QString>()>;
    void setImageFilePicker(ImageFilePicker picker);
    // Whether a drop carries something the imports below can take: an image (or image data), or a
    // local file.
    static bool canImportCustomArtDrop(const QMimeData& drop);
    // Imports decode and encode on a worker, then store and bump the revision here on the main
    // thread; the future finishes after that. An unreadable picture or a failed write ends in
    // lastError. A drop takes its image first, then its first local file; a drop with neither
    // (text, remote links) does nothing, except that a genre drop of remote links alone says in
    // lastError that the picture must be saved to this computer first.
    QFuture<void> importArtistCustomArt(const QString& filePath, const QString& artistName,
                                        std::optional<qint64> browseArtistId);
    QFuture<void> importArtistCustomArt(const QMimeData& drop, const QString& artistName,
                                        std::optional<qint64> browseArtistId);
    QFuture<void> importGenreCustomArt(const QString& filePath, const QString& genreName);
    QFuture<void> importGenreCustomArt(const QMimeData& drop, const QString& genreName);
    // True when the artist has a picture: the id's, else (with an id) an older one under the name.
    bool hasCustomArtistArt(const QString& artistName, std::optional<qint64> browseArtistId) const;
    // The picker, then the file import; cancelling does nothing.
    void pickArtistCustomArt(const QString& artistName, std::optional<qint64> browseArtistId);
    void pickGenreCustomArt(const QString& genreName);
    // Removes the picture (with an id, the name's too); a missing one is no error. A failure goes to
    // lastError and leaves the revision as it was.
    void clearCustomArtistArt(const QString& artistName, std::optional<qint64> browseArtistId);
    void clearCustomGenreArt(const QString& genreName);

    // ---- The tag editor's entry and its cover intake (LibraryModelMetadataEditor.cpp). Main thread. ----
    // A new trackList session: the row's list (its queue of two or more tracks, or of the track alone
    // on an album or playlist of one song; else the first of the drill, Songs and source lists holding
    // the track with two or more tracks, else the track alone),
    // without repeated ids, opened at the track. On a row of Songs or of a library folder's page it is
    // that page's list; with pages still to load, it opens on the rows loaded and takes the rest of
    // the list once read, so it steps through every row the page counts.
    void presentMetadataEditor(const Track& track, const QList<Track>& contextQueue);
    // The same session from the lists held now, loading nothing.
    void presentTrackListMetadataEditor(const Track& track, const QList<Track>& contextQueue);
    // A new album session: the held tracks as given, else (library open) the album's tracks read
    // from the repository after the calling action returned; a failed read or an empty album ends in
    // lastError and leaves the session held before.
    void presentMetadataEditor(const AlbumSummary& album, const std::optional<QList<Track>>& preloadedTracks);
    // The cover JPEG of the editor: at most 512 pixels on the longer side (never enlarged), quality
    // 85. The pick blocks in a modal file dialog opened at the track's cover folder; cancelling or an
    // unreadable picture gives nothing.
    std::optional<QByteArray> pickMetadataEditorArtworkJPEG(const Track& nearTrack);
    // A drop: its image data first, else its first local file; encoded on the custom-art worker.
    QFuture<std::optional<QByteArray>> metadataEditorJPEG(const QMimeData& drop);
    // The file the artwork pick uses, given its start folder; none when cancelled. Null restores the
    // dialog.
    using MetadataEditorArtworkFilePicker = std::function<std::optional<QString>(const QString& startFolder)>;
    void setMetadataEditorArtworkFilePicker(MetadataEditorArtworkFilePicker picker);
    QString metadataEditorArtworkPickerDirectory(const Track& nearTrack) const;
    // Brings the album artwork cache in line with saved artwork edits: per album (its browse identity,
    // else the track's own tags) the last edit in track order decides, a replace storing the image of
    // the album's first replacing track; one artworkRevision bump when anything was pending. Never
    // fails; nothing without an open library.
    QFuture<void> applyMetadataEditorArtworkCacheEffects(const QList<Track>& tracks,
                                                         const QHash<qint64, MetadataEditorArtworkEdit>& editsByTrackId);


    // ---- Browse playback commands (main thread, synchronous reads) ----
    static constexpr int shuffleBatchSize = 19;
    // Plays a random album: the grid's album of a random seed track, up to eight seeds.
    void startBrowseAlbumPlayback(PlaybackEngine& playback, bool revealQueue);
    // Caches the album artwork of queued tracks, one album at a time in the background (the track's
    // own file first, then the album's files), and bumps the artwork revision when any album was
    // newly cached. Finished at once without a cache, a repository or tracks. Cancel the future
    // to stop before the next album.
    QFuture<void> prewarmArtworkForQueueTracks(const QList<Track>& tracks);
    // Endless shuffles: a first batch of random tracks, then a batch more whenever the queue runs out.
    void startShuffledGenrePlayback(const QString& genreName, PlaybackEngine& playback);
    void startShuffledArtistBrowsePlayback(const QList<ArtistSummary>& artists, bool shuffleEntireVisibleLibrary,
                                           PlaybackEngine& playback);
    void startShuffledAlbumBrowsePlayback(const QList<AlbumSummary>& albums, std::optional<qint64> libraryFolderId,
                                          bool shuffleEntireVisibleLibrary, PlaybackEngine& playback);
    // The album the browse grid files the track under: the repository's browse album of its id,
    // else the track's own artist and album. Never fails.
    AlbumSummary browseAlignedArtworkAlbum(const Track& track) const;
    // The same album without a read on the main thread, for every surface that shows a track's
    // artwork: the key once a worker has read it, else the track's own artist and album, and the
    // track's key is read in one batch with the others asked in this turn; trackArtworkKeysChanged
    // follows. A change of the library's tracks reads the known keys again. Main thread.
    ArtworkKey trackArtworkKey(const Track& track);
    // Keys read on a worker beside other rows (an opened playlist's entries).
    void learnTrackArtworkKeys(const QHash<qint64, ArtworkKey>& keys);
    // browseAlignedArtworkKey of each track with an id (one read for them all), the track's own tags
    // for any the read does not know or when it fails; any thread.
    static QHash<qint64, ArtworkKey> browseAlignedArtworkKeys(LibraryRepository* repository, const QList<Track>& tracks);
    Q_SIGNAL void trackArtworkKeysChanged();

    // ---- Artwork ----
    // The album's first artwork candidate file (repository order); none without a repository or
    // files, or when the query fails. Main thread.
    std::optional<QString> representativeTrackPath(const ArtworkKey& album) const;
    // The same read on the given repository; any thread (the artwork pool uses it).
    static std::optional<QString> representativeTrackPath(LibraryRepository& repository, const ArtworkKey& album);
    // The cached JPEG of the track's browse album (browseAlignedArtworkAlbum), for the desktop's
    // now-playing artwork; none before the cache exists or while the album has nothing cached.
    std::optional<QString> nowPlayingArtworkPath(const Track& track) const;
    // Patched tracks: every album they now belong to is evicted and extracted again, their own files
    // tried first (at most 16 per album), one album after another on the patched-artwork thread;
    // then the artwork revision moves once. Nothing happens, and the revision stays, for no ids or
    // before the library opened. Never fails.
    QFuture<void> warmArtworkCachesForPatchedTrackIds(const QSet<qint64>& trackIds);
    // The same warm-up 420 ms later, without delaying the caller; dropped with the model.
    void scheduleDelayedArtworkWarmForPatchedTrackIds(const QSet<qint64>& trackIds);
    // One album's artwork again: its cached cover evicted, then its files in artwork order tried
    // (at most 16) until one gives a cover, on the patched-artwork thread; the artwork revision
    // moves once at the end, also when nothing was found. Nothing without the cache or the library.
    // With track ids, the albums they belong to (one release of a shared title, not both).
    QFuture<void> warmArtworkCacheForAlbum(const QString& artist, const QString& album, const QList<qint64>& trackIds = {});
    // A cover for a tag write: makes the track's browse album hold cached artwork, trying at most 32
    // candidate files (artworkHarvestCandidatePaths) until one gives a picture. Never fails.
    QFuture<void> ensureBrowseArtworkJPEGReadyForEmbed(qint64 trackId);
    // The cached JPEG of the track's browse album; none without the library, the track or artwork.
    std::optional<QByteArray> browseCachedArtworkJPEG(qint64 trackId) const;
    // Last resort for a tag write: the first picture found in at most 32 candidate files, not cached.
    QFuture<std::optional<QByteArray>> extractJPEGForEmbedScanningAlbumPeers(qint64 trackId);
    struct ArtworkHarvestCandidates {
        QStringList paths;
        int indexedAlbumPathsRawCount = 0;
        int folderNeighborAudioCount = 0;
    };
    // The track's own file, then every indexed file of its browse album, then up to 32 audio files
    // beside it; each file once (the first form seen kept). Empty when the track cannot be read; a
    // failed album read adds nothing. Any thread.
    static ArtworkHarvestCandidates artworkHarvestCandidatePaths(LibraryRepository& repository, const Track& track);
    // browseAlignedArtworkAlbum's rule on the given repository; any thread.
    static ArtworkKey browseAlignedArtworkKey(LibraryRepository* repository, const Track& track);
    // Fills the artwork cache for every album on the warmer's low-priority thread, after indexing.
    // Without a library nothing runs and the future is already finished.
    QFuture<void> warmArtworkCache();
    // Reads ahead what the next warmArtworkCache will extract (ArtworkCacheWarmer::prepare).
    void prepareArtworkWarm();
    ArtworkCacheWarmer artworkWarmer;

    // Album summaries of artist pages: one per artist, title (compare keys) and release, the biggest kept.
    static QList<AlbumSummary> deduplicatedBrowseAlbumSummaries(const QList<AlbumSummary>& albums);
    // Album summaries built from loaded tracks when an artist has no album rows of its own.
    static QList<AlbumSummary> albumSummariesGroupedByEmbeddedAlbumTitle(const QList<Track>& tracks,
                                                                         const QString& browseHeadliner);
    // The tracks' distinct genres (first spelling kept), sorted and joined by ", "; none without any.
    static std::optional<QString> normalizedDistinctGenreLine(const QList<Track>& tracks);

    // ---- Home highlights and artist covers (LibraryModelHomeHighlights.cpp) ----
    static constexpr int kHomeRowLimit = 21;
    static constexpr int kArtistCoverAlbumLimit = 4;
    static constexpr double kArtistCoverMissBackoffSeconds = 30;
    // Runs one Home or cover read away from the main thread.
    using HomeReadRunner = std::function<void(std::function<void()> read)>;
    // Reads the six Home rows on a reader connection off the main thread and publishes them in row
    // order; the first failing read ends the reload (earlier rows keep their new values, later ones
    // their old, its message goes to lastError). No tracks, no listen activity or no library: six
    // empty rows at once and no read. A newer reload drops an older one still reading.
    void reloadHomeHighlights();
    // One row re-read the same way (after a favourite or rating change); a failing read keeps the
    // row and sets lastError.
    void refreshHomeFavouriteTracks();
    void refreshHomeRatedTracks();
    // The cover albums of the artists, read now (with the Home rows: on the Home worker). A failing
    // read stores nothing and sets lastError.
    void loadArtistCoverAlbums(const QList<ArtistSummary>& artists);
    // Queues background loads for the first limit artists that have no covers yet.
    void loadArtistCoverAlbumsIfNeeded(const QList<ArtistSummary>& artists, int limit);
    void ensureArtistCoverAlbumsLoaded(const QString& artistName, std::optional<qint64> browseArtistId);
    // The covers to draw: by browse id, else by name, else (while that artist's page is open) the
    // page's first four albums, else none.
    QList<AlbumSummary> resolvedArtistCoverAlbums(const QString& artistName, std::optional<qint64> browseArtistId) const;
    // Whether the artwork cache holds the album's image (decoded in memory, or its file), so avatars
    // pick covers that draw at once; remembered per album key until the indexing coordinator's
    // artwork revision moves or another cache opens. False without a cache.
    bool albumHasCachedArtwork(const AlbumSummary& album) const;
    // The browse artist id in decimal (or "-"), "|", the name.
    static QString artistCoverKey(const ArtistSummary& artist);
    // Test seam: where Home and cover reads run (the model's one Home worker by default).
    void setHomeReadRunnerForTesting(HomeReadRunner runner);

    // ---- Track tables: view options, favourites and ratings ----
    // Each profile change is normalized, published and saved to the standard settings store.
    void setTrackListColumn(TrackListColumnID column, bool visible);
    void moveTrackListColumn(TrackListColumnID column, TrackListColumnID target, bool insertAfterTarget);
    void setTrackListColumnWidth(TrackListColumnID column, double width);
    void setTrackListSort(TrackListColumnID column, bool ascending);
    void setTrackListArtworkMode(TrackListArtworkMode mode);
    void resetTrackListViewOptionsToDefault();
    // The Songs sort of a track-table column; none for a column Songs cannot sort by.
    static std::optional<SongsSortKey> songsSortKey(TrackListColumnID column);
    // Sets the Songs order and remembers it; nothing when unchanged.
    void setSongsSort(SongsSortKey key, bool ascending);

    TrackFavouriteFlag& favouriteFlag(qint64 trackId);
    TrackRatingFlag& ratingFlag(qint64 trackId, std::optional<int> fallback = std::nullopt);
    // Sets the flag and the favourite set at once; the stored list is written one turn later.
    void setFavourite(qint64 trackId, bool isFavourite);
    // Adds the album to the favourite albums or removes it, and stores the ordered keys; Home's row
    // follows at once, and the Favourites albums too while Favourites shows.
    void toggleFavouriteAlbum(const QString& albumKey);
    // ---- Favourite albums and the Favourites lists (LibraryModelFavourites.cpp) ----
    // Restores the favourite album keys as stored (anything but a list of strings reads as none).
    void loadFavouriteAlbums();
    // Drops the favourites whose album key is not among albums, and stores the rest when any went.
    void pruneStaleFavouriteAlbumKeys();
    // Home's row: the albums of the 21 newest favourite keys, oldest first, keys without an album
    // skipped; empty while the library has no tracks or no listening.
    void refreshHomeFavouriteAlbums();
    // favouriteBrowseAlbums from the loaded albums, newest favourite first, each album once.
    void loadFavouriteBrowseAlbums();
    // The same for a visit: nothing while the list is current for the loaded albums and the favourite
    // order (or already being built), else built on a worker and applied in a later turn; a load in
    // between drops it.
    void refreshFavouriteBrowseAlbums();
    // favouriteBrowseTracks read on a worker, newest favourite first; a newer load drops an older
    // one's result. The loading flag is up while an empty list waits for its read; a failed read
    // empties the list and sets lastError.
    void loadFavouriteBrowseTracks();
    // Optimistic: the flag changes at once, the database write follows one turn later and a failed
    // write puts the previous rating back (and its message in lastError). Only none or 1 to 5.
    void setTrackRating(qint64 trackId, std::optional<int> rating);
    void setTrackRatingWriter(TrackRatingWriter writer);
    // Shows the file selected in the desktop's file manager (when none answers, the file's folder,
    // or a folder itself, is opened). A path that is not a local file has nothing to reveal;
    // onFailure runs when neither way could open anything: no file manager answers and nothing is
    // there to open folders. Without one, kNoFileManagerMessage goes to lastError.
    void revealInFileManager(const QString& path, std::function<void()> onFailure = {});
    static inline const QString kNoFileManagerMessage =
        QStringLiteral("Couldn\u2019t show it in a file manager: no file manager is installed.");

private:
    // Section switching.
    using SelectSectionEffects = MainSurfaceNavigationPolicy::SelectSectionEffects;
    SelectSectionEffects sectionSwitchEffects(Section from, Section to) const;
    void commitSelectSection(Section target, bool contentImmediate, Section priorSection);
    void scheduleContentSectionCommit(Section target, bool sectionChanged, bool immediate);
    void commitSelectSectionSideEffects(Section target, const SelectSectionEffects& fx);
    static bool shouldCommitContentSectionImmediately(Section section);
    void persistLastSidebarSection(Section section);
    void activateGenreListSplitIfNeeded();
    // Entry work of sections whose surfaces are not built yet; each fills in with its surface.
    // The genre list's loads and caches (LibraryModelTagDrills.cpp).
    void selectGenreListGenre(const QString& genre);
    bool applyCachedGenreListAlbumsIfPossible(const QString& genre);
    void scheduleGenreListAlbumsLoad(const QString& genre, bool showsLoadingChrome);
    // What a genre's albums read was started under: a result stores only while both still hold.
    struct GenreListAlbumsStamp {
        size_t fingerprint = 0;
        quint64 cacheEpoch = 0;
        friend bool operator==(const GenreListAlbumsStamp&, const GenreListAlbumsStamp&) = default;
    };
    GenreListAlbumsStamp genreListAlbumsStamp() const;
    struct GenreAlbumsRead {
        QList<AlbumSummary> albums;
        std::optional<QString> error;
    };
    QFuture<GenreAlbumsRead> readGenreListAlbums(const QString& genre, bool warm = false);
    void finalizeGenreListAlbumLoad(const QString& genre, quint64 generation, const GenreListAlbumsStamp& stamp,
                                    const GenreAlbumsRead& read);
    void clearGenreListAlbumsLoadingState();
    void invalidateGenreListAlbumsCache();
    void cancelGenreListAlbumTracksTasks();
    void dropGenreListSelectionAndAlbums();
    void startShuffleWithFirstBatch(PlaybackEngine& playback, const QList<Track>& firstBatch,
                                    const std::function<QList<Track>(LibraryRepository&, const QSet<qint64>&)>& source);

    // Library folders and indexing runs.
    struct PreparedLibraryFolderTarget {
        QString indexURL;
        QString bookmarkURL;
        QString label;
        std::optional<LibraryImportResult> importSummary; // the copy's import, when the music was copied
    };
    void resolveFirstLibraryFolderImportIfNeeded(std::function<void(bool)> answer);
    // alwaysCopy: the folder is imported as a copy without the first-folder question; settings: the
    // import's own, else the preferences.
    void registerLibraryFolder(const QString& folder, const CancelToken& task, std::function<void()> done,
                               bool alwaysCopy = false, std::optional<LibraryImportSettings> settings = std::nullopt);
    void registerPreparedLibraryFolder(const PreparedLibraryFolderTarget& target, const CancelToken& task,
                                       std::function<void()> done);
    // Removed track ids leave the favourites (stored at once).
    void pruneRemovedTracks(const QList<qint64>& ids);
    // ---- Jobs a killed run left (LibraryModelInterruptedJobs.cpp) ----
    // The removal journal beside the library file: the songs whose files a removal deletes, written
    // before the first file goes and removed with the rows.
    static QString removalJournalPath();
    static void writeRemovalJournal(const QString& path, const QHash<QString, qint64>& idByPath, const QStringList& paths);
    // At a launch: the rows of the songs a killed removal deleted go; how many stayed is said.
    struct FinishedRemoval {
        QList<qint64> removedIds;
        qsizetype journalled = 0;
        qsizetype waiting = 0; // kept in the journal: their folder is away
        bool toldWaiting = false; // an earlier start said so
    };
    // `unconfirmed`: the library folders the start cannot confirm are the ones added (another folder
    // in their place); their songs wait as for a folder away.
    static std::optional<FinishedRemoval> finishRemovalJournal(LibraryRepository& repository, const QString& path,
                                                               const QStringList& unconfirmed = {});
    void finishImportFromJournal(const LibraryImportJournal::State& state);
    // The pending interrupted import, its notice taken down.
    std::optional<LibraryImportJournal::State> takeInterruptedImport();
    std::optional<LibraryImportJournal::State> m_interruptedImport;
    // The first Songs page again, or the grouped search at once, for the section in view.
    void refreshSurfaceAfterIndexChange();
    // One destructive change of the index at a time: nothing without a repository or while another
    // runs; afterwards the browse lists, artwork and the surface in view are refreshed. A failure
    // becomes lastError.
    void runLibraryIndexMutation(const std::function<void(LibraryRepository&)>& change);
    // A cancelled import resets the coordinator quietly; anything else resets it and becomes lastError.
    void reportLibraryFolderRegistrationFailure(std::exception_ptr error);
    // The folder itself, or (copying on) the managed music folder once the import into it ended;
    // ready or failed is called once, on the main thread.
    void prepareLibraryFolderTarget(const QString& folder, const CancelToken& task,
                                    std::function<void(PreparedLibraryFolderTarget)> ready,
                                    std::function<void(std::exception_ptr)> failed, bool alwaysCopy = false,
                                    std::optional<LibraryImportSettings> settings = std::nullopt);
    // Opens an import session on the coordinator and copies the folder into the managed music folder
    // on the importer's worker; its progress reaches the coordinator queued and only while the work
    // generation it started under is current. finished gets the result or the error, on the main thread.
    using ImportFinished = std::function<void(std::optional<LibraryImportResult>, std::exception_ptr)>;
    // The run is journalled in the managed folder (LibraryImportJournal), labelled with the source
    // folder's name and, importing a linked folder, its id.
    void runImportToKavroLibrary(const QString& from, const LibraryImportSettings& settings, const CancelToken& task,
                                 ImportFinished finished, std::optional<qint64> sourceFolderId = std::nullopt);
    // "Imported N files, skipped S existing, but F could not be imported." and the first failure's reason.
    static QString importFailureSentence(const LibraryImportResult& result);
    // The managed music folder as the visible "Kavro Library" folder (inserted or its row renewed) with
    // the tracks under it assigned; returns its path and id. Throws.
    std::pair<QString, qint64> registerKavroLibraryMusicFolder(LibraryRepository& repository);
    std::unique_ptr<LibraryImporter> m_importer;
    // A re-scan (showAlbums false) refreshes what is shown where the user is; new music shows Albums.
    void runIndexing(const QString& folder, std::optional<qint64> libraryFolderId, const CancelToken& task,
                     std::function<void()> done, std::optional<LibraryImportResult> importSummary = std::nullopt,
                     bool showAlbums = true);
    void handleIndexingProgress(const IndexingProgress& progress);
    void buildAlbumGridAheadOfFirstAlbums();
    void scheduleIndexingLiveBrowseRefresh();
    void performIndexingLiveBrowseRefresh(const CancelToken& task);
    void afterIndexed(const QString& folder, const std::optional<LibraryImportResult>& importSummary);
    // Metadata scan and apply internals.
    void applyMetadataScanReport(const MetadataScanProgressReport& report);
    void resetMetadataScanProgressUI();
    void finishMetadataScan(MetadataFindingsScanPresentation presentation, bool fullIndex,
                            const std::optional<MetadataFindingsScanWorkload::Result>& result, const std::optional<QString>& error);
    void emptyMetadataPatchRowState();
    struct EmbeddedWriteOutcome {
        QSet<qint64> failed;
        QSet<qint64> indexOnly; // files no tag write reaches (FLAC, Ogg): not attempted
        QStringList outsideLibrary; // paths outside every library folder (links resolved): not written, failed
        std::optional<QString> firstErrorDescription;
        QHash<qint64, MetadataPatchItem> resolvedPatchItemsByTrackId;
    };
    // "“/x/a.mp3” lies outside every library folder, so its tags were not written." (one per path).
    static QString outsideLibrarySentence(const QStringList& paths);
    // Each file gets the fields its item changes, laid over the file's own tags, where it lacks them
    // or holds them otherwise. fromTagEditor: the editor's save, which embeds a cover only where the
    // editor's own box asks for one; any other batch embeds one where a file has none unless the
    // embed facet is switched off.
    QFuture<EmbeddedWriteOutcome> writePatchesToFilesIfAllowed(const QList<MetadataPatchItem>& items,
                                                               const std::shared_ptr<LibraryRepository>& repository,
                                                               const QSet<QString>& disabledFacetKeysForEmbedInfer,
                                                               const QString& journalBatchId = {}, bool fromTagEditor = false);
    static QList<MetadataPatchItem> mergeIncomingEmbedSiblingForFileWrite(const QList<MetadataPatchItem>& incoming,
                                                                         const QList<MetadataPatchItem>& filtered);
    QList<MetadataPatchItem> mergeEmbedSiblingFromMissingArtworkFindings(const QList<MetadataPatchItem>& items) const;
    QFuture<void> refreshEmbeddedSnapshotsAfterFileWrite(const QSet<qint64>& trackIds);
    MetadataFindingsScanWorkload::ArtworkProbe m_metadataScanArtworkProbe;
    const Clock* m_metadataScanClock = nullptr;
    std::shared_ptr<FolderAccess> m_folderAccess;
    TagWriteEnvironment m_tagWriteEnvironment;
    QThreadPool m_tagWritePool; // one file after another
    // The batch of each failed write a row's "Retry file tags" holds, whose journal row it crosses off.
    QHash<qint64, QString> m_fileTagRetryBatchIds;
    bool m_pendingFileTagWritesRunning = false;
    // Once the work after a scan is over (artwork warm, consensus detection), the memory it freed
    // goes back to the system, on a worker.
    void returnFreedMemoryAfterLibraryWork();
    void scheduleDeferredAlbumFolderConsensusIfNeeded(const IndexingResult& result);
    void installIndexingServices();
    void persistSidebarLibraryFolderOrder(const QList<LibraryFolderRoot>& visible);
    FolderPicker m_libraryFolderPicker;
    FolderAccessPicker m_libraryFolderAccessPicker;
    QString promptToRefreshLibraryFolderAccess(const LibraryFolderRoot& folder);
    QThreadPool m_libraryWorkPool; // live refresh, browse reload and the scan's consensus reconcile
    // The latest read of a batch's changes in the history: an earlier one that lands after it is dropped.
    quint64 m_metadataPatchTrackChangesRead = 0;
    void clearMetadataPatchAuditTrackChanges();
    // The whole-library consensus read at open: background work below the window's priority.
    QThreadPool m_consensusPool;
    // The waits of the scan's MusicBrainz client; cancelled when the model goes.
    std::shared_ptr<CancellableSleeper> m_musicBrainzSleeper = std::make_shared<CancellableSleeper>();
    enum class DatabaseRecoveryKind { repair, reset };
    QFuture<LibraryDatabaseRecoveryResult> runDatabaseRecovery(DatabaseRecoveryKind kind, bool supportOnly);
    LibraryDatabaseRecoveryResult refusedRecovery(const QString& message, const LibraryHealthReport& health) const;
    void releaseLibrarySession();
    QThreadPool m_databaseRecoveryPool; // health checks, repairs and replacements
    // Set as the model goes (the app quits): long readings on the pools stop at their next step.
    std::shared_ptr<std::atomic<bool>> m_quitting = std::make_shared<std::atomic<bool>>(false);
    bool m_databaseRecoveryRunning = false;
    // The full check of the open library: its file, whether one runs, when the last one began, and
    // whether the check after this open is still owed.
    void watchLibraryForDamage(const QString& databasePath);
    QString m_openDatabasePath;
    bool m_fullCheckRunning = false;
    QElapsedTimer m_lastFullCheck;
    bool m_fullCheckOwedAfterOpen = false;
    // Bumped by every browse reload: a background read applies only while it is the newest.
    quint64 m_browseReloadGeneration = 0;

    // The end of every browse reload: the shown section's own content follows the new lists.
    void reloadShownSectionAfterBrowseReload();
    // A shown drill keyed by a name reads again by the songs it showed: it moves to their new name
    // when they all moved together, else it stays on its name (saying so when nothing is left there).
    void followShownDrillAfterLibraryChange();
    void reloadShownDrill(bool sayWhenEmptied);
    void reloadExpandedAlbumAfterLibraryChange();
    static QString emptiedExpandedAlbumSentence(const ArtworkKey& album);
    // From the new lists landing until the open album's follow has landed: the generation it holds.
    void holdExpandedAlbumForLibraryChange();
    std::optional<quint64> m_expandedAlbumFollowGeneration;
    quint64 m_drillFollowGeneration = 0;
    quint64 m_artistAlbumsLoadGeneration = 0;
    quint64 m_moreAlbumsByArtistGeneration = 0;
    void publishTrackListViewOptions(const TrackListViewOptionsProfile& profile);
    // Binds the sync hub to the opened library and starts it when a device is paired.
    void attachLanHub(const std::shared_ptr<LibraryDatabase>& database);
    void bindStores(const std::shared_ptr<LibraryRepository>& repository);
    void restoreSongsSortPreferences();
    void restoreSidebarStatusPreferences();
    void restoreBrowseRowVisibilityPreferences();
    void loadFavourites();

    // Home highlights and covers.
    using ArtistCoverBatch = QList<std::pair<ArtistSummary, QList<AlbumSummary>>>;
    void storeArtistCoverAlbumBatch(const ArtistCoverBatch& batch);
    void enqueueArtistCoverLoads(const QList<ArtistSummary>& artists);
    void drainArtistCoverRequests();
    using TrackRowSetter = bool (LibraryModel::*)(const QList<Track>&);
    void refreshHomeTrackRow(quint64& generation, std::function<QList<Track>(LibraryRepository&)> read, TrackRowSetter set);
    quint64 m_homeFavouriteTracksGeneration = 0;
    quint64 m_homeRatedTracksGeneration = 0;
    HomeReadRunner m_runHomeRead;

    // Playback binding.
    void applyQualifiedListenSideEffects(const Track& track, const QDateTime& startedAt);
    // Applies the update to every loaded copy of the track the model can reach.
    void patchLoadedTrack(qint64 id, const std::function<void(Track&)>& update);
    void presentPlaybackFailure(const std::optional<Track>& track, const QString& message, bool autoSkipped);
    void startShuffle(PlaybackEngine& playback, const std::function<QList<Track>(LibraryRepository&, const QSet<qint64>&)>& source);

    std::shared_ptr<LibraryModelGenreSource> m_genreSource;
    QPointer<PlaybackEngine> m_playbackEngine;

    void observeDatabaseCommits();
    void runExpandedAlbumTracksLoadStep(const CancelToken& task);
    void performExpandAlbum(const ArtworkKey& album, PlaybackEngine* playWhenReady, bool deferPanelContentForCrossRow,
                            bool coalesced);
    void commitExpandAlbumApply(const ArtworkKey& album, const std::optional<QList<Track>>& cachedTracks,
                                bool deferPanelContentForCrossRow);
    void logExpandedAlbumTracksMismatchIfNeeded(const ArtworkKey& album, qsizetype loadedCount);
    void finishExpandedAlbumTracksLoadWorker(const CancelToken& task);
    std::optional<qint64> albumPlaybackFolderScope() const;
    // A read's tracks, or the user message of its error.
    struct AlbumTracksRead {
        QList<Track> tracks;
        std::optional<QString> error;
    };
    QFuture<AlbumTracksRead> readAlbumTracksDetached(const ArtworkKey& album, std::optional<qint64> libraryFolderId);

    AlbumTracksReader m_albumTracksReader;
    MoreAlbumsReader m_moreAlbumsReader;
    void seedAlbumDetailAccent(const QString& albumKey, const QString& artist, const QString& album);
    void scheduleAlbumDrillTracksLoad(const ArtworkKey& album, const QString& albumKey, quint64 generation,
                                      std::optional<qint64> libraryFolderId, bool sayWhenEmptied = false);
    // source ("prefetch" or "db") and when the load began, for the page's live line.
    void applyAlbumDrillTracks(const ArtworkKey& album, const QString& albumKey, const QList<Track>& tracks,
                               bool limitedToFolder, const QString& source, double loadBeganUptime);
    bool isAlbumDrillOpen(const ArtworkKey& album) const;
    void scheduleLoadMoreAlbumsByArtist();
    TrackRatingWriter m_trackRatingWriter;
    // Bumped by every invalidation: reads begun before it never store into the cache.
    quint64 m_albumTracksCacheEpoch = 0;
    std::shared_ptr<DatabasePool> m_observedPool;
    DatabasePool::ObserverToken m_commitObserver = 0;
    void applyGroupedSearch(quint64 generation, const QString& query, const SearchResults& results,
                            const std::optional<QString>& error, double elapsedMilliseconds);
    void finishGroupedSearch();
    GroupedSearchRunner m_groupedSearchRunner;
    quint64 m_groupedSearchGeneration = 0; // bumped by every search started or settled
    quint64 m_browseSurfaceQueryGeneration = 0; // bumped by every browse-surface match started or cancelled
    bool m_groupedSearchInFlight = false;
    // One worker: a search is a few milliseconds and a newer one supersedes the older anyway.
    QThreadPool m_searchPool;
    struct LibrarySourceRead;
    void applyLibrarySourceRead(quint64 generation, const std::shared_ptr<LibrarySourceRead>& read);
    void runLibrarySourceRead(std::function<void()> work);
    LibrarySourceReadRunner m_runLibrarySourceRead;
    QThreadPool m_librarySourcePool; // source reads; waited for before the model goes
    // The Home rows' and covers' reads, one at a time; destroyed (and waited for) before the rest.
    QThreadPool m_homePool;
    // Context-menu track reads, one at a time; the newest action's read alone reaches the engine.
    QThreadPool m_menuReadPool;
    quint64 m_menuReadGeneration = 0;
    // The up-next queue's artwork warming, one pass at a time.
    QThreadPool m_queueArtworkPool;
    // trackArtworkKey's reads, one batch at a time, and what they found; a read begun before the
    // tracks changed is dropped.
    QThreadPool m_trackArtworkKeyPool;
    QHash<qint64, ArtworkKey> m_trackArtworkKeys;
    QSet<qint64> m_trackArtworkKeysWanted;
    quint64 m_trackArtworkKeysGeneration = 0;
    void readWantedTrackArtworkKeys();
    void forgetTrackArtworkKeys();
    // Artwork of patched tracks and covers for tag writes: one album and one candidate at a time.
    QThreadPool m_patchedArtworkPool;
    // Custom picture decoding, one at a time so imports store in the order they were asked for.
    ImageFilePicker m_imageFilePicker;
    MetadataEditorArtworkFilePicker m_metadataEditorArtworkFilePicker;
    QList<QList<Track>> metadataEditorFallbackTrackLists(const Track& containing) const;
    std::pair<QList<Track>, int> resolveMetadataEditorTrackList(const Track& track, const QList<Track>& contextQueue) const;
    // The paged list of the page shown (Songs, a library folder's songs) when it holds the track.
    PagedTrackList* metadataEditorPagedList(const Track& track);
    QThreadPool m_customArtPool;
    struct CustomArtTarget;
    QFuture<void> importCustomArt(const CustomArtTarget& target, std::function<std::optional<QByteArray>()> encode);
    // The Favourites songs' reads and album builds, one at a time; only the newest load's result is applied.
    QThreadPool m_favouritesPool;
    quint64 m_favouriteBrowseTracksGeneration = 0;
    // Raised by every change of the albums or the favourite order; the Favourites albums remember
    // the value they were built (or are being built) from.
    quint64 m_favouriteBrowseInputsRevision = 0;
    quint64 m_favouriteBrowseAlbumsBuiltFrom = 0;
    quint64 m_favouriteBrowseAlbumsGeneration = 0;
    GenreAlbumsReader m_genreAlbumsReader;
    GenreAlbumsWarmer m_genreAlbumsWarmer;
    // Stored genre albums in the order they were stored (the eviction order), and a counter every
    // emptying of the cache raises so reads still running then store nothing.
    QStringList m_genreListAlbumsStoreOrder;
    quint64 m_genreListAlbumsCacheEpoch = 0;
    struct GenreListPrefetchRun;
    void waitForDefaultGenreListAlbums(const std::shared_ptr<GenreListPrefetchRun>& run);
    void prefetchNextGenreListAlbums(const std::shared_ptr<GenreListPrefetchRun>& run);
    // The composer's preview and the analysis counts, one read at a time.
    void startSmartPlaylistPreviewRead();
    void readTrackAnalysisStats();
    // The end of an index run for analysis: recount, the spotlight's migration, then the drain
    // (background analysis on and the spotlight answered) or the spotlight queued.
    void startTrackAnalysisAfterIndexing();
    QThreadPool m_composerPool;
    // The playlist writes, one at a time in the order asked for; queued ones run to their end
    // before the model goes, so no write the user made is lost.
    QThreadPool m_playlistWritePool;
    int m_playlistWritesPending = 0;
    // Queues write on the playlist write thread. landed runs on the main thread with whether it
    // went through (its error is lastError by then); the last landing of the queue reloads the
    // playlists. The future ends after landed.
    QFuture<bool> queuePlaylistWrite(std::function<void(LibraryRepository&)> write, std::function<void(bool)> landed = {});
    // The same for a write to a playlist's entries. A read of the open page's entries begun before
    // it lands would show it undone, so such reads are dropped, and the open page reads its entries
    // again once the last of these writes landed (stored or refused).
    void queuePlaylistEntriesWrite(std::function<void(LibraryRepository&)> write);
    int m_playlistEntryWritesPending = 0;
    // Detached album reads; last so it is destroyed (and waited for) first.
    QThreadPool m_albumTracksPool;
    // The genre list's album track reads, as many threads as the gate has slots.
    GenreListTrackFetchGate m_genreListTrackFetchGate;
    quint64 m_genreListTrackFetchCount = 0;
    std::shared_ptr<std::function<void()>> m_genreListWarmupStep;
    void storeGenreListAlbumTracks(const QString& albumKey, const QList<Track>& tracks);
    // The whole genre's tracks in one read, grouped by the albums given and stored.
    void warmGenreListTracksCache(const QString& genre, const QList<AlbumSummary>& albums);
    using GenreListTrackGroups = QList<std::pair<QString, QList<Track>>>;
    // Stores the groups from `from` on, a stride a turn, while the genre and the generation hold.
    void storeGenreListTracksWarm(const QString& genre, quint64 generation,
                                  const std::shared_ptr<const GenreListTrackGroups>& groups, qsizetype from);
    void startGenreListAlbumTracksRead(const AlbumSummary& album, quint64 generation,
                                       const std::shared_ptr<GenreListTrackFetch>& fetch);
    QThreadPool m_genreListTracksPool;
    // The genre warm's whole-genre read, below the window's priority: nothing on screen waits for it.
    QThreadPool m_genreListWarmPool;
    bool migrateLegacyBookmarkIfNeeded();
    struct FirstScreenPrefetchRun;
    using FirstScreenPrefetchStep = void (LibraryModel::*)(const std::shared_ptr<FirstScreenPrefetchRun>&);
    void afterFirstScreenPrefetchPause(const std::shared_ptr<FirstScreenPrefetchRun>& run, double seconds,
                                       FirstScreenPrefetchStep next);
    bool stopFirstScreenPrefetchIfCancelled(const std::shared_ptr<FirstScreenPrefetchRun>& run);
    // Asks the router to build a kept-alive section ahead, unless it is built or asked for already.
    void requestKeepAlivePrefetch(Section section);
    void firstScreenPrefetchKeepAliveStep(const std::shared_ptr<FirstScreenPrefetchRun>& run);
    void firstScreenPrefetchLoadStep(const std::shared_ptr<FirstScreenPrefetchRun>& run);
    void firstScreenPrefetchEphemeralStep(const std::shared_ptr<FirstScreenPrefetchRun>& run);
    void firstScreenPrefetchParkWaitStep(const std::shared_ptr<FirstScreenPrefetchRun>& run);
    void finishFirstScreenPrefetch(const std::shared_ptr<FirstScreenPrefetchRun>& run);
    struct BrowseArtworkWarmRun;
    void startNextBrowseArtworkWarm(const std::shared_ptr<BrowseArtworkWarmRun>& run);
    BrowseArtworkWarmer m_browseArtworkWarmer;
    void scheduleBrowseStatusLineRefresh();
    void observeBrowseStatusLineInputs();
    QString m_browseStatusLine;
    bool m_browseStatusLineRefreshPending = false;
    DeviceShelfStatusReader m_deviceShelfStatusReader;
    // Devices whose status was marked stale while it was being computed: that read may be older than
    // the change.
    QSet<QString> m_deviceSidebarStatusReadAgain;
    // The shelf's store calls, one at a time (LibraryModelDeviceShelf.cpp).
    struct DeviceShelfRead;
    QThreadPool m_deviceShelfPool;
    QHash<qint64, QString> m_deviceShelfTrackReleases; // the shown shelf's, as deviceLibraryAlbums took them
    quint64 m_deviceShelfRefreshGeneration = 0;
    quint64 m_deviceShelfScheduleTicket = 0;
    // Runs work on the pool; the step it returns runs back on the main thread while the model lives.
    void runDeviceShelfWork(std::function<std::function<void()>()> work);
    void refreshDeviceLibraryShelf(std::function<void()> then);
    void applyDeviceLibraryShelfRead(const DeviceShelfRead& read);
    void resetDeviceLibraryShelf();
    // Marks one device's cached sidebar status (or every one) for reloading at its next read.
    void markDeviceLibrarySidebarStatusStale(const std::optional<QString>& deviceId);
    // A device the hub served has its sidebar status read again and, shown, its shelf refreshed
    // once its requests pause (a sync's downloads are many requests).
    void followDeviceLibrarySyncs();
    QTimer m_deviceServedRefresh;
    QSet<QString> m_devicesServed;
    void runSelectedDeviceStoreCall(std::function<void(DeviceLibraryStore&, const QString&)> call, std::function<void()> onSuccess);
    QThreadPool m_deviceStatusPool; // sidebar device statuses, at low priority
    QThreadPool m_browseArtworkWarmPool; // artwork pre-warm, four at once
};

} // namespace kavro
