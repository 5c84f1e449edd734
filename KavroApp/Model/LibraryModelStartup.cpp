// Opening the library at start-up and restoring the browse preferences kept in the settings store.
#include "KavroApp/Model/LibraryModel.h"

#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Support/LandOnMain.h"
#include "LibraryCore/Repository/LibraryRepositoryReading.h"
#include "LibraryCore/Session/LibrarySession.h"
#include "LibraryCore/Support/KavroAppStorage.h"
#include "LibraryCore/Support/KavroPerf.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/LibraryStorageRoots.h"
#include "LibraryCore/Support/SettingsStore.h"

#include <QFileInfo>
#include <QPointer>
#include <utility>

namespace kavro {

namespace {
constexpr QStringView lastSidebarSectionKey = u"lastSidebarSection";
constexpr QStringView favouriteTrackIdsKey = u"favouriteTrackIds";

// Values no list could show were cleared by the open: said once, where the user is looking.
QString clearedValuesNotice(const LibraryDatabase::CatalogueCleanup& cleanup)
{
    const QString which = cleanup.clearedValues == 1
        ? cleanup.firstClearedValue
        : QStringLiteral("%1 and %2 more").arg(cleanup.firstClearedValue).arg(cleanup.clearedValues - 1);
    return QStringLiteral("Kavro’s library file held %1 that could not be read (%2), so %3 now empty. The file as it was is kept as %4.")
        .arg(cleanup.clearedValues == 1 ? QStringLiteral("a value") : QStringLiteral("%1 values").arg(cleanup.clearedValues), which,
             cleanup.clearedValues == 1 ? QStringLiteral("it is") : QStringLiteral("they are"), QFileInfo(cleanup.backupPath).fileName());
}
} // namespace

void LibraryModel::bootstrapCore()
{
    setStartupPhase(StartupPhase::bootstrapping);
    setIsLibraryCoreReady(false);

    std::shared_ptr<LibrarySession> session;
    QString databasePath;
    std::optional<QString> launchNotice; // what the launch set aside, said once the library is open
    std::optional<QString> setAsideWal;
    LibraryDatabase::WalAside walAside = LibraryDatabase::WalAside::anotherDatabase;
    try {
        const QString support = KavroAppStorage::applicationSupportDirectory(true);
        const LibraryStorageRoots roots = LibraryStorageRoots::roots(support, true);
        databasePath = roots.databaseURL;
        // Before the first look at the file: a pipe there would hold the launch for ever.
        LibraryDatabase::refuseWhatIsNoLibraryFile(databasePath);
        // Opening writes (migrations, the managed folder's row): a damaged file is found first and
        // left as it is until the user chooses its recovery.
        if (!m_databaseRecoveryRunning) {
            // Before anything reads the file: SQLite would read another file's -wal into it, and the
            // damage check and a recovery would take that for the library.
            setAsideWal = LibraryDatabase::setAsideAnotherFilesWal(roots.databaseURL, &walAside);
            // An empty file is no library: it is kept aside as a damaged one is, and a new one started.
            if (const auto aside = LibraryDatabaseRecovery::setAsideEmptyDatabase(roots.databaseURL))
                launchNotice = QStringLiteral("Kavro’s library file was empty, so a new library was started. The empty file "
                                                 "was kept as %1.")
                                      .arg(QFileInfo(*aside).fileName());
            const LibraryDatabaseRecovery::InterruptedReset reset = LibraryDatabaseRecovery::finishInterruptedReset(roots.databaseURL, roots.artworkDirectoryURL);
            noteInterruptedReset(reset);
            if (reset.refusedReplacement)
                launchNotice = launchNotice ? *launchNotice + QLatin1Char(' ') + *reset.refusedReplacement : *reset.refusedReplacement;
            if (const auto damage = LibraryDatabaseRecovery::damageOf(roots.databaseURL); damage && noteLibraryDamageIfCorrupt(*damage))
                return;
        }
        session = LibrarySession::open(roots);
    } catch (const std::exception& error) {
        // A damaged file is left closed and untouched until the user chooses its recovery.
        if (noteLibraryDamageIfCorrupt(LibraryHealthDiagnostics::errorText(error)))
            return;
        // Services of an earlier successful bootstrap stay in place.
        QString failure = databasePath.isEmpty() ? LibraryErrorDescription::userMessage(error)
                                                 : LibrarySession::libraryFileFailureMessage(error, databasePath);
        if (setAsideWal)
            failure += QLatin1Char(' ') + LibraryDatabase::setAsideWalSentence(*setAsideWal, walAside);
        setLastError(failure);
        return;
    }

    setDb(session->database);
    setRepository(session->repository);
    // A fresh session: nothing of an earlier library's metadata work applies to this one.
    setMetadataFindings({});
    emptyMetadataPatchRowState();
    setMetadataPatchApplyFailedTrackIds({});
    setMetadataLastActionMessage(std::nullopt);
    setMetadataPatchApplyLastErrorMessage(std::nullopt);
    setMetadataScanning(false);
    setMetadataQuietPatchRescanRunning(false);
    setIndexer(session->indexer);
    setArtworkCache(session->artworkCache);
    attachLanHub(session->database);

    bindStores(session->repository);
    restoreSongsSortPreferences();
    restoreSidebarStatusPreferences();
    restoreBrowseRowVisibilityPreferences();
    loadFavourites();
    setPinnedGenreNames(m_settings.stringListValue(QStringLiteral("pinnedGenreNames")).value_or(QStringList()));

    setIsLibraryCoreReady(true);
    watchLibraryForDamage(databasePath);
    // Each thing the launch did to the file is said: one sentence never hides another.
    QStringList notices;
    if (launchNotice)
        notices << *launchNotice;
    if (const std::optional<int> refusal = session->database->storedOnly())
        if (const std::optional<QString> sentence = LibraryErrorDescription::libraryFileFailureSentence(*refusal, databasePath))
            notices << *sentence;
    if (const auto& cleanup = session->database->catalogueCleanup; cleanup && cleanup->clearedValues > 0)
        notices << clearedValuesNotice(*cleanup);
    if (setAsideWal)
        notices << LibraryDatabase::setAsideWalSentence(*setAsideWal, walAside);
    else if (const std::optional<QString>& aside = session->database->setAsideWal)
        notices << LibraryDatabase::setAsideWalSentence(*aside, session->database->setAsideWalWhy);
    if (const std::optional<QString>& journal = session->database->setAsideJournal)
        notices << LibraryDatabase::setAsideJournalSentence(*journal, session->database->setAsideJournalWhy);
    if (!notices.isEmpty())
        setLastError(notices.join(QLatin1Char(' ')));
}

void LibraryModel::clearLateValuesAfterOpen()
{
    const std::shared_ptr<LibraryDatabase> database = db();
    if (!database || !database->latePassPending())
        return;
    struct Outcome {
        std::optional<LibraryDatabase::CatalogueCleanup> cleanup;
        std::optional<QString> error;
    };
    const QPointer<LibraryModel> self(this);
    runOnPoolThenLand(
        m_databaseRecoveryPool, this,
        [database] {
            Outcome outcome;
            try {
                outcome.cleanup = database->clearLateValues();
                // Until here a close leaves no clean-close mark: tools that need one wait on this line.
                KavroPerf::info(QStringLiteral("library.latePassEnded"));
            } catch (const std::exception& error) {
                outcome.error = LibraryErrorDescription::userMessage(error);
            }
            return outcome;
        },
        [self, database](const Outcome& outcome) {
            if (!self || self->db() != database)
                return;
            if (outcome.error) {
                if (!self->noteLibraryDamageIfCorrupt(*outcome.error))
                    self->setLastError(*outcome.error);
                return;
            }
            if (!outcome.cleanup)
                return;
            self->setLastError(clearedValuesNotice(*outcome.cleanup));
            self->reloadBrowseMetadata(false, {});
        });
}

void LibraryModel::attachLanHub(const std::shared_ptr<LibraryDatabase>& database)
{
    lanHub.attach(database);
    // Off until a device has paired; a paired one (its key in this computer's keyring, not only a
    // row of the library file) finds the hub at launch.
    lanHub.reloadPairedDevices([this] {
        if (!lanHub.pairedDevices().isEmpty())
            lanHub.startWhenAPairedDeviceHasAKey();
    });
}

void LibraryModel::bindStores(const std::shared_ptr<LibraryRepository>& repository)
{
    const auto reading = std::make_shared<LibraryRepositoryReading>(repository);
    songsBrowse.bind(reading);
    searchReader = reading;
    const QPointer<LibraryModel> self(this);
    trackAnalysis.bind(repository, [self] {
        if (self)
            self->refreshTrackAnalysisStats();
    });
}

void LibraryModel::restoreSongsSortPreferences()
{
    if (const auto text = m_settings.stringValue(QStringLiteral("songsSortKey")))
        if (const auto key = fromText<SongsSortKey>(*text))
            songsBrowse.setSortKey(*key);
    if (const auto ascending = m_settings.boolValue(QStringLiteral("songsSortAscending")))
        songsBrowse.setSortAscending(*ascending);
}

void LibraryModel::restoreSidebarStatusPreferences()
{
    if (const auto show = m_settings.boolValue(QStringLiteral("showSidebarStatusBar")))
        assignShowSidebarStatusBar(*show);
}

void LibraryModel::restoreBrowseRowVisibilityPreferences()
{
    const std::pair<const char16_t*, bool (LibraryModel::*)(const bool&)> rows[] = {
        {u"showSongsBrowseRow", &LibraryModel::assignShowSongsBrowseRow},
        {u"showArtistsBrowseRow", &LibraryModel::assignShowArtistsBrowseRow},
        {u"showGenresBrowseRow", &LibraryModel::assignShowGenresBrowseRow},
        {u"showComposersBrowseRow", &LibraryModel::assignShowComposersBrowseRow},
        {u"showFavouritesBrowseRow", &LibraryModel::assignShowFavouritesBrowseRow},
    };
    for (const auto& [key, setter] : rows)
        if (const auto show = m_settings.boolValue(QString::fromUtf16(key)))
            (this->*setter)(*show);
}

void LibraryModel::loadFavourites()
{
    // Anything but a list of integers (an older string list, a hand edit) counts as no favourites.
    favouriteTrackIdOrder = m_settings.intListValue(favouriteTrackIdsKey.toString()).value_or(QList<qint64>());
    setFavouriteTrackIds(QSet<qint64>(favouriteTrackIdOrder.cbegin(), favouriteTrackIdOrder.cend()));
    loadFavouriteAlbums();
    // Flags made before the load were seeded from no favourites; cells holding one keep it alive.
    favouriteFlagsByTrackId.clear();
}

void LibraryModel::loadBrowseContentFromDatabase(const CancelToken& cancel)
{
    if (!isLibraryCoreReady() || !repository())
        return;
    navigation.setSuppressNextMainSurfaceEntrance(true);
    reloadBrowseMetadata(false, cancel);
    // Track-analysis statistics join here once they exist.
    refreshAlbumFolderConsensusIssues();
    // Damage that opening did not meet shows on the first full read, or on the full check that
    // follows it: that holds every index to its rows, which a quick check before opening cannot.
    if (const auto error = lastError(); error && noteLibraryDamageIfCorrupt(*error))
        return;
    if (std::exchange(m_fullCheckOwedAfterOpen, false))
        checkLibraryInFull(m_openDatabasePath, true);
    selectSection(loadLastSidebarSection(), true);
    setIsBrowseContentLoaded(true);
    scheduleFirstScreenPrefetch();
    // A run killed mid-batch (or files that refused the tags) left writes owed: finish or name them.
    (void)resumePendingFileTagWrites();
    // A removal or an import killed midway: finish it or name it.
    (void)resumeInterruptedLibraryJobs();
}

LibraryNavigation::Section LibraryModel::loadLastSidebarSection() const
{
    const auto text = m_settings.stringValue(lastSidebarSectionKey.toString());
    const std::optional<Section> stored = text ? fromText<Section>(*text) : std::nullopt;
    if (!stored)
        return Section::home;
    switch (*stored) {
    case Section::deviceLibrary:
        return Section::home; // the device shelf needs a device picked first
    case Section::test:
    case Section::test3:
    case Section::test4:
        return Section::albums;
    case Section::songs: return showSongsBrowseRow() ? *stored : Section::home;
    case Section::artists: return showArtistsBrowseRow() ? *stored : Section::home;
    case Section::genres: return showGenresBrowseRow() ? *stored : Section::home;
    case Section::composers: return showComposersBrowseRow() ? *stored : Section::home;
    case Section::favourites: return showFavouritesBrowseRow() ? *stored : Section::home;
    case Section::library:
    case Section::search:
    case Section::home:
    case Section::albums:
    case Section::playlists:
        return *stored;
    }
    return Section::home;
}

void LibraryModel::setShowSidebarStatusBar(bool show)
{
    if (assignShowSidebarStatusBar(show))
        m_settings.setBool(QStringLiteral("showSidebarStatusBar"), show);
}

void LibraryModel::reloadHomeGuideSignals()
{
    bool active = false;
    if (const auto repo = repository()) {
        try {
            active = repo->libraryHasListenActivity();
        } catch (const std::exception&) {
            active = false; // a failed look counts as no activity
        }
    }
    setHomeHasListenActivity(active);
}

} // namespace kavro
