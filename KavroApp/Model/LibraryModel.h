// The application's central model: the library services once start-up opened them, the companion
// stores, and the browse, folder and preference state every view reads. One instance per process,
// made by main() before any window; lives on the main thread and is never touched from another.
//
// The class is split over several sources by concern: LibraryModel.cpp (construction),
// LibraryModelStartup.cpp (opening the library, restoring preferences), LibraryModelBrowseReload.cpp
// (refreshing the browse lists, album-summary helpers) and LibraryModelFolders.cpp (the managed folder).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

#include "KavroApp/Model/CancelToken.h"
#include "KavroApp/Model/LibraryModelGenreSource.h"
#include "KavroApp/Model/MainSurfaceNavigationStore.h"
#include "KavroApp/Model/SongsBrowseStore.h"
#include "LibraryCore/Artwork/ArtworkCache.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/ArtistSummary.h"
#include "LibraryCore/Browse/BrowseTagSummary.h"
#include "LibraryCore/Browse/LibraryNavigation.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Indexing/LibraryFolderStore.h"
#include "LibraryCore/Indexing/LibraryIndexer.h"
#include "LibraryCore/Model/LibraryFolderRoot.h"
#include "LibraryCore/Playlists/Playlist.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/Observable.h"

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

namespace kavro {

class SettingsStore;

class LibraryModel final : public QObject {
    Q_OBJECT
    // First, so the companions below can be built over it.
    SettingsStore& m_settings;

public:
    enum class StartupPhase { notStarted, bootstrapping, migratingLegacyBookmark, verifyingLibraryFolders, ready };
    Q_ENUM(StartupPhase)

    using Section = LibraryNavigation::Section;
    using Action = std::function<void()>;
    using FolderCounts = QHash<qint64, int>;
    using PlaylistCounts = QHash<qint64, int>;
    using PlaylistCovers = QHash<qint64, QList<AlbumSummary>>;

    // Reads and writes preferences in the standard settings store; opens nothing.
    explicit LibraryModel(QObject* parent = nullptr);
    ~LibraryModel() override;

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
    KAVRO_OBSERVABLE(bool, showSidebarStatusBar, assignShowSidebarStatusBar, private, true)
    KAVRO_OBSERVABLE(bool, showSongsBrowseRow, setShowSongsBrowseRow, public, true)
    KAVRO_OBSERVABLE(bool, showArtistsBrowseRow, setShowArtistsBrowseRow, public, true)
    KAVRO_OBSERVABLE(bool, showGenresBrowseRow, setShowGenresBrowseRow, public, true)
    KAVRO_OBSERVABLE(bool, showComposersBrowseRow, setShowComposersBrowseRow, public, true)
    KAVRO_OBSERVABLE(bool, showFavouritesBrowseRow, setShowFavouritesBrowseRow, public, true)
    KAVRO_OBSERVABLE(QStringList, pinnedGenreNames, setPinnedGenreNames, public)
    KAVRO_OBSERVABLE(bool, homeHasListenActivity, setHomeHasListenActivity, public, false)
    // Section.
    KAVRO_OBSERVABLE(Section, contentSection, setContentSection, public, Section::home)
    KAVRO_MODEL_PLAIN(bool, songsBrowseNeedsReload, false)
    // Browse catalogue.
    KAVRO_OBSERVABLE(QList<ArtistSummary>, artists, setArtists, public)
    KAVRO_OBSERVABLE(QList<AlbumSummary>, albums, setAlbums, public)
    KAVRO_OBSERVABLE(QList<BrowseTagSummary>, genres, setGenres, public)
    KAVRO_OBSERVABLE(QList<BrowseTagSummary>, composers, setComposers, public)
    KAVRO_OBSERVABLE(QList<Playlist>, playlists, setPlaylists, public)
    KAVRO_OBSERVABLE(PlaylistCounts, playlistTrackCountsById, setPlaylistTrackCountsById, public)
    KAVRO_OBSERVABLE(PlaylistCovers, playlistCoverAlbumsById, setPlaylistCoverAlbumsById, public)
    // Favourites.
    KAVRO_OBSERVABLE(QSet<qint64>, favouriteTrackIds, setFavouriteTrackIds, public)
    KAVRO_MODEL_PLAIN(QList<qint64>, favouriteTrackIdOrder)
    KAVRO_OBSERVABLE(QSet<QString>, favouriteAlbumKeys, setFavouriteAlbumKeys, public)
    KAVRO_OBSERVABLE(QStringList, favouriteAlbumKeyOrder, setFavouriteAlbumKeyOrder, public)
    // Library folders and library work.
    KAVRO_OBSERVABLE(QList<LibraryFolderRoot>, libraryFolders, setLibraryFolders, public)
    KAVRO_OBSERVABLE(FolderCounts, indexingFailureCountsByFolder, setIndexingFailureCountsByFolder, public)
    KAVRO_OBSERVABLE(std::optional<qint64>, selectedLibraryFolderId, setSelectedLibraryFolderId, public)
    KAVRO_OBSERVABLE(int, unassignedIndexedTrackCount, setUnassignedIndexedTrackCount, public, 0)
    KAVRO_OBSERVABLE(QStringList, libraryFolderAccessIssues, setLibraryFolderAccessIssues, public)
    KAVRO_MODEL_PLAIN(quint64, libraryWorkGeneration, 0)
    KAVRO_MODEL_PLAIN(bool, libraryIndexMutationInProgress, false)
    // Window-opening action slots, installed by the main window when it is first shown.
    KAVRO_MODEL_PLAIN(Action, openMetadataReviewWindowAction)
    KAVRO_MODEL_PLAIN(Action, openFixMetadataWindowAction)
    KAVRO_MODEL_PLAIN(Action, openMetadataPatchHistoryWindowAction)
    KAVRO_MODEL_PLAIN(Action, openParametricEQWindowAction)
    KAVRO_MODEL_PLAIN(Action, openVisualizerWindowAction)
    KAVRO_MODEL_PLAIN(Action, openSettingsWindowAction)
    // ---- End of the field table. ----

public:
    // Companion objects, made by construction and never replaced.
    LibraryFolderStore folderStore;
    SongsBrowseStore songsBrowse;
    MainSurfaceNavigationStore navigation;

    // Start-up, in this order when the main window first shows. The bootstrap opens the library under
    // the flavour folder and restores the preferences; it never throws: a failure leaves
    // isLibraryCoreReady false and the user's sentence in lastError.
    void bootstrapCore();
    // Fills the browse lists and selects the last section; nothing unless the core is ready.
    void loadBrowseContentFromDatabase(const CancelToken& cancel = {});

    // Refreshes every browse list from the repository; errors end in lastError, never escape. A
    // schema-mismatch failure is repaired once and the reload retried (callers pass false).
    void reloadBrowseMetadata(bool retryingSchemaRepair, const CancelToken& cancel = {});
    // Makes sure the managed music folder is a registered library folder. Throws.
    void provisionKavroLibraryFolderIfNeeded(LibraryRepository& repository);

    void setShowSidebarStatusBar(bool show);
    void reloadHomeGuideSignals();
    // The section start-up opens, from "lastSidebarSection" and the browse-row flags.
    Section loadLastSidebarSection() const;

    // The genre and composer queries the reload calls; an empty stand-in until they exist.
    void setGenreSource(std::shared_ptr<LibraryModelGenreSource> source);

    // Album summaries of artist pages: one per artist and title (compare keys), the biggest kept.
    static QList<AlbumSummary> deduplicatedBrowseAlbumSummaries(const QList<AlbumSummary>& albums);
    // Album summaries built from loaded tracks when an artist has no album rows of its own.
    static QList<AlbumSummary> albumSummariesGroupedByEmbeddedAlbumTitle(const QList<Track>& tracks,
                                                                         const QString& browseHeadliner);
    // The tracks' distinct genres (first spelling kept), sorted and joined by ", "; none without any.
    static std::optional<QString> normalizedDistinctGenreLine(const QList<Track>& tracks);

private:
    void bindStores(LibraryRepository& repository);
    void restoreSongsSortPreferences();
    void restoreSidebarStatusPreferences();
    void restoreBrowseRowVisibilityPreferences();
    void loadFavourites();

    std::shared_ptr<LibraryModelGenreSource> m_genreSource;
};

} // namespace kavro
