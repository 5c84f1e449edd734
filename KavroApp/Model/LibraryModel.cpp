#include "KavroApp/Model/LibraryModel.h"

#include "LibraryCore/Support/SettingsStore.h"

#include <algorithm>
#include <QGuiApplication>
#include <QHostInfo>
#include <QThread>

namespace kavro {

LibraryModel::LibraryModel(QObject* parent)
    : LibraryModel(Scheduler::main(), parent)
{
}

LibraryModel::LibraryModel(Scheduler& scheduler, QObject* parent) : LibraryModel(scheduler, KavroLANHubEnvironment{}, parent) {}

LibraryModel::LibraryModel(Scheduler& scheduler, KavroLANHubEnvironment hubEnvironment, QObject* parent)
    : QObject(parent)
    , m_settings(SettingsStore::standard())
    , m_scheduler(scheduler)
    , folderStore(m_settings)
    , songsBrowse(scheduler)
    , librarySourceTracks(scheduler, QStringLiteral("kavro.librarySourcePages"))
    , albumGridExpansionPanelState(scheduler)
    , playbackHost(scheduler.clock())
    , indexing(scheduler)
    , lanHub(KavroLANPairing::makeDeviceId(), QHostInfo::localHostName(), std::move(hubEnvironment))
    , m_genreSource(std::make_shared<RepositoryLibraryModelGenreSource>())
{
    assignTrackListViewOptions(TrackListViewOptionsProfile::load(m_settings));
    // Allowing (or forbidding) writes into files changes what the owed writes' Retry can do.
    connect(&m_settings, &SettingsStore::valueChanged, this, [this](const QString& key) {
        if (key == u"libraryMetadataAllowWritingTagsToFiles" && pendingFileTagWritesNotice())
            (void)refreshPendingFileTagWritesNotice();
    });
    m_albumTracksPool.setObjectName(QStringLiteral("kavro.albumTracks"));
    // These reads wait on the library file, not on a core: sized by the cores, one core left a
    // page's read queued behind a superseded page's or a background genre's until that one ended.
    m_albumTracksPool.setMaxThreadCount(std::max(4, QThread::idealThreadCount()));
    m_genreListTracksPool.setObjectName(QStringLiteral("kavro.genreListTracks"));
    m_genreListTracksPool.setMaxThreadCount(GenreListTrackFetchGate::kMaxConcurrent);
    m_genreListWarmPool.setObjectName(QStringLiteral("kavro.genreListWarm"));
    m_genreListWarmPool.setMaxThreadCount(1);
    m_consensusPool.setObjectName(QStringLiteral("kavro.folderConsensus"));
    m_consensusPool.setMaxThreadCount(1);
    m_searchPool.setObjectName(QStringLiteral("kavro.groupedSearch"));
    m_searchPool.setMaxThreadCount(1);
    m_groupedSearchRunner = [this](std::function<void()> read) { m_searchPool.start(std::move(read)); };
    m_homePool.setObjectName(QStringLiteral("kavro.homeHighlights"));
    m_homePool.setMaxThreadCount(1);
    m_menuReadPool.setObjectName(QStringLiteral("kavro.menuReads"));
    m_menuReadPool.setMaxThreadCount(1);
    m_customArtPool.setObjectName(QStringLiteral("kavro.customArt"));
    m_customArtPool.setMaxThreadCount(1);
    m_favouritesPool.setObjectName(QStringLiteral("kavro.favourites"));
    m_favouritesPool.setMaxThreadCount(1);
    connect(this, &LibraryModel::albumsChanged, this, [this] { ++m_favouriteBrowseInputsRevision; });
    connect(this, &LibraryModel::favouriteAlbumKeyOrderChanged, this, [this] { ++m_favouriteBrowseInputsRevision; });
    m_queueArtworkPool.setObjectName(QStringLiteral("kavro.queueArtwork"));
    m_queueArtworkPool.setMaxThreadCount(1);
    m_trackArtworkKeyPool.setObjectName(QStringLiteral("kavro.trackArtworkKeys"));
    m_trackArtworkKeyPool.setMaxThreadCount(1);
    m_composerPool.setObjectName(QStringLiteral("kavro.smartPlaylistComposer"));
    m_composerPool.setMaxThreadCount(1);
    m_playlistWritePool.setObjectName(QStringLiteral("kavro.playlistWrites"));
    m_playlistWritePool.setMaxThreadCount(1);
    connect(this, &LibraryModel::playlistsChanged, this, &LibraryModel::rebuildSmartPlaylistDependencyIndex);
    // Nothing tells of a folder coming back (a drive plugged in, a share mounted): the user coming
    // back to the app is when songs owed a reading there are read.
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                readOwedSongsOnceFolderIsConfirmed();
        });
    followDeviceLibrarySyncs();
    // A session outlives no page of its own: whatever replaces the composer's route (another drill,
    // a section switch) ends it, so no stale session is left to read.
    connect(&navigation, &MainSurfaceNavigationStore::drillChanged, this, [this] {
        const auto& drill = navigation.drill();
        if (smartPlaylistComposer() && !(drill && drill->as<LibraryNavigation::DrillRoute::SmartPlaylistComposer>())) {
            setSmartPlaylistComposer(std::nullopt);
            refreshSmartPlaylistPreview();
        }
    });
    m_patchedArtworkPool.setObjectName(QStringLiteral("kavro.patchedArtwork"));
    m_patchedArtworkPool.setMaxThreadCount(1);
    m_tagWritePool.setObjectName(QStringLiteral("kavro.tagWrites"));
    m_tagWritePool.setMaxThreadCount(1);
    m_folderAccess = std::make_shared<OpenFolderAccess>();
    m_metadataScanArtworkProbe = MetadataFindingsScanWorkload::fileHasEmbeddedRasterArtwork;
    m_runHomeRead = [this](std::function<void()> read) { m_homePool.start(std::move(read)); };
    connect(this, &LibraryModel::dbChanged, this, &LibraryModel::observeDatabaseCommits);
    connect(this, &LibraryModel::albumsChanged, this, [this] {
        ++albumsRevision;
        // A retagged album may leave every genre's counts as they were: the genre list's albums
        // per genre are read again.
        invalidateGenreListAlbumsCache();
    });
    connect(&indexing, &IndexingCoordinator::isIndexingChanged, this, [this] { setIsIndexing(indexing.isIndexing()); });
    for (auto changed : {&LibraryModel::repositoryChanged, &LibraryModel::indexerChanged, &LibraryModel::artworkCacheChanged})
        connect(this, changed, this, &LibraryModel::installIndexingServices);
    observeBrowseStatusLineInputs();
}

LibraryModel::~LibraryModel()
{
    // A reading of owed songs still running stops at its next song and rolls back.
    m_quitting->store(true);
    // A waiting add ends here, while the model it touches is still whole.
    firstLibraryFolderImportGate.answer(false);
    // A MusicBrainz lookup in its pacing or retry wait stops now instead of waiting it out.
    m_musicBrainzSleeper->cancel();
    // Artwork warming still running stops at its next candidate.
    if (firstScreenPrefetchTask)
        firstScreenPrefetchTask->cancel();
    // Queued playlist writes are the user's: they all run, none is dropped.
    m_playlistWritePool.waitForDone();
    // Reads still running post their results through the scheduler from the worker: they end
    // while the model and its scheduler are whole, and what they post is dropped with the model.
    m_libraryWorkPool.clear();
    m_libraryWorkPool.waitForDone();
    m_consensusPool.clear();
    m_consensusPool.waitForDone();
    m_genreListWarmPool.clear();
    m_genreListWarmPool.waitForDone();
    m_tagWritePool.clear();
    m_tagWritePool.waitForDone();
    m_albumTracksPool.clear();
    m_albumTracksPool.waitForDone();
    m_genreListTracksPool.clear();
    m_genreListTracksPool.waitForDone();
    m_menuReadPool.clear();
    m_menuReadPool.waitForDone();
    m_favouritesPool.clear();
    m_favouritesPool.waitForDone();
    m_queueArtworkPool.clear();
    m_queueArtworkPool.waitForDone();
    m_trackArtworkKeyPool.clear();
    m_trackArtworkKeyPool.waitForDone();
    m_composerPool.clear();
    m_composerPool.waitForDone();
    m_deviceShelfPool.clear();
    m_deviceShelfPool.waitForDone();
    m_patchedArtworkPool.clear();
    m_patchedArtworkPool.waitForDone();
    if (m_observedPool)
        m_observedPool->removeCommitObserver(m_commitObserver);
}

void LibraryModel::setGenreSource(std::shared_ptr<LibraryModelGenreSource> source)
{
    m_genreSource = source ? std::move(source) : std::make_shared<RepositoryLibraryModelGenreSource>();
}

} // namespace kavro
