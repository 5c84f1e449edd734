// Library folders entering and staying in the library: registration, the first-folder question,
// access through saved tokens, indexing runs over the coordinator with their live refresh and
// follow-up, the rescan of all folders, and album-folder consensus.
#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include "KavroApp/Model/FeatureSpotlightPreferences.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/CrashDiagnostics.h"
#include "LibraryCore/Repository/LibraryRepositoryReading.h"
#include "LibraryCore/Indexing/LibraryFolderAccessError.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/ProcessMemory.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

namespace {
constexpr double kLiveRefreshDelaySeconds = 0.5;
constexpr int kLiveRefreshStepFiles = 64;
const QString kFirstChoiceRecordedKey = QStringLiteral("firstLibraryFolderImportChoiceRecorded");

QString userMessage(const std::exception& error)
{
    return LibraryErrorDescription::userMessage(error);
}

bool isUnderPathPrefix(const QString& path, const QString& prefix)
{
    if (prefix == u"/")
        return path.startsWith(u'/');
    return path == prefix || (path.startsWith(prefix) && path.size() > prefix.size() && path.at(prefix.size()) == u'/');
}

// The issues outside the re-detected folders, with those found there: the list a whole-library
// detection would give when nothing else changed, in its order (by release folder path).
QList<AlbumFolderMetadataConsensus::Issue> mergedConsensusIssues(const QList<AlbumFolderMetadataConsensus::Issue>& current,
                                                                 const QList<AlbumFolderMetadataConsensus::Issue>& found,
                                                                 const QStringList& redetectedPrefixes)
{
    QHash<QString, AlbumFolderMetadataConsensus::Issue> byId;
    for (const auto& issue : current) {
        const bool redetected = std::any_of(redetectedPrefixes.cbegin(), redetectedPrefixes.cend(),
                                            [&](const QString& prefix) { return isUnderPathPrefix(issue.releaseFolderPath, prefix); });
        if (!redetected)
            byId.insert(issue.id, issue);
    }
    for (const auto& issue : found)
        byId.insert(issue.id, issue);
    return AlbumFolderMetadataConsensus::sortedByReleaseFolder(byId.values());
}

QString folderLabel(const QString& path)
{
    const QString name = QFileInfo(QDir::cleanPath(path)).fileName();
    return name.isEmpty() ? path : name;
}

// Why a folder could not be reached: the token error's own sentence when it has one.
QString accessFailureReason(const std::exception& error)
{
    QString why = QString::fromUtf8(error.what());
    if (const auto* access = dynamic_cast<const LibraryFolderAccessError*>(&error)) {
        if (access->underlying()) {
            try {
                std::rethrow_exception(access->underlying());
            } catch (const std::exception& underlying) {
                why = QString::fromUtf8(underlying.what());
            } catch (...) {
            }
        }
    } else if (!dynamic_cast<const FolderAccessTokenError*>(&error)) {
        why = userMessage(error);
    }
    return why;
}

// The access issue of one folder, naming it by its prefix and its label in curly quotes.
QString accessIssueMessage(const LibraryFolderRoot& folder, const std::exception& error)
{
    return QStringLiteral("\u201C%1\u201D (%2) could not be rescanned: %3").arg(folder.label, folder.pathPrefix,
                                                                              accessFailureReason(error));
}

// Runs step(i, next) for i from 0 to count - 1, each once the previous one called its next, then
// finished. A step may call next at once or after asynchronous work.
void runInTurn(qsizetype count, std::function<void(qsizetype, std::function<void()>)> step, std::function<void()> finished)
{
    auto next = std::make_shared<std::function<void(qsizetype)>>();
    *next = [count, step = std::move(step), finished = std::move(finished), weak = std::weak_ptr(next)](qsizetype index) {
        const auto self = weak.lock();
        if (!self)
            return;
        if (index >= count) {
            const std::function<void()> end = finished; // this closure goes with the reset below
            *self = {};
            if (end)
                end();
            return;
        }
        step(index, [self, index] {
            if (*self)
                (*self)(index + 1);
        });
    };
    const std::function<void(qsizetype)> start = *next; // the continuations hold next alive
    start(0);
}

// Every registered folder, or none once the read's failure is the model's error.
std::optional<QList<LibraryFolderRoot>> allFoldersOrReport(LibraryModel& model, const LibraryRepository& repo)
{
    try {
        return repo.allLibraryFolders();
    } catch (const std::exception& error) {
        model.setLastError(userMessage(error));
        return std::nullopt;
    }
}

bool isUserCancellation(const std::exception& error)
{
    const auto* access = dynamic_cast<const LibraryFolderAccessError*>(&error);
    return access && access->kind() == LibraryFolderAccessError::Kind::userCancelled;
}
} // namespace

void LibraryModel::installIndexingServices()
{
    const std::shared_ptr<LibraryIndexer> indexerService = indexer();
    const std::shared_ptr<ArtworkCache> cache = artworkCache();
    const std::shared_ptr<LibraryRepository> repo = repository();
    IndexingCoordinator::Services services;
    if (indexerService && cache && repo) {
        services.indexFolder = [indexerService](const QString& folder, std::optional<qint64> id,
                                                LibraryIndexer::ProgressHandler onProgress) {
            return indexerService->indexFolder(folder, id, std::move(onProgress));
        };
        services.replaceFailures = [repo](qint64 id, const QList<IndexingReadFailure>& failures) {
            repo->replaceIndexingFailures(id, failures);
        };
        QPointer<LibraryModel> self(this);
        services.warmArtwork = [self](std::function<void(int, int)> progress) {
            if (!self)
                return QtFuture::makeReadyFuture();
            // Passes queue one at a time on the warmer; this pass's reports reach its own handler.
            auto connection = std::make_shared<QMetaObject::Connection>(
                connect(&self->artworkWarmer, &ArtworkCacheWarmer::progressChanged, self.data(),
                        [progress](int done, int total) { progress(done, total); }));
            QFuture<void> warm = self->warmArtworkCache();
            warm.then(self.data(), [self, connection] {
                QObject::disconnect(*connection);
                if (self)
                    self->returnFreedMemoryAfterLibraryWork();
            });
            return warm;
        };
    }
    indexing.setServices(std::move(services));
}

void LibraryModel::setLibraryFolderPicker(FolderPicker picker)
{
    m_libraryFolderPicker = std::move(picker);
}

void LibraryModel::beginCancellableLibraryWork(const std::function<void(const CancelToken&)>& work)
{
    if (libraryWorkTask)
        libraryWorkTask->cancel();
    indexing.prepareForNewLibraryWork();
    libraryWorkGeneration = indexing.sessionGeneration();
    libraryWorkTask = CancelToken{};
    work(*libraryWorkTask);
}

void LibraryModel::addLibraryFolder(std::function<void()> done)
{
    auto finish = [done] {
        if (done)
            done();
    };
    if (!repository() || !indexer() || !artworkCache())
        return finish();
    resolveFirstLibraryFolderImportIfNeeded([this, done, finish](bool answer) {
        if (!answer || !m_libraryFolderPicker)
            return finish();
        const std::optional<QString> folder = m_libraryFolderPicker();
        if (!folder)
            return finish();
        addLibraryFolder(*folder, done);
    });
}

void LibraryModel::addLibraryFolder(const QString& folder, std::function<void()> done)
{
    beginCancellableLibraryWork([this, folder, done](const CancelToken& task) { registerLibraryFolder(folder, task, done); });
}

void LibraryModel::resolveFirstLibraryFolderImportIfNeeded(std::function<void(bool)> answer)
{
    if (m_settings.boolValue(kFirstChoiceRecordedKey).value_or(false))
        return answer(true);
    // One waiter at a time: asking again answers the earlier one no rather than leaving it waiting.
    firstLibraryFolderImportGate.ask().then(this, [answer](bool proceed) { answer(proceed); });
    setFirstLibraryFolderImportPrompt(QUuid::createUuid());
}

void LibraryModel::completeFirstLibraryFolderImportChoice(const LibraryImportSettings& settings)
{
    LibraryImportPreferences::saveSettings(settings, m_settings);
    m_settings.setBool(kFirstChoiceRecordedKey, true);
    setFirstLibraryFolderImportPrompt(std::nullopt);
    firstLibraryFolderImportGate.answer(true);
}

void LibraryModel::cancelFirstLibraryFolderImportChoice()
{
    setFirstLibraryFolderImportPrompt(std::nullopt);
    firstLibraryFolderImportGate.answer(false);
}

LibraryModel::PreparedLibraryFolderTarget LibraryModel::prepareLibraryFolderTarget(const QString& folder)
{
    const LibraryImportSettings settings = LibraryImportPreferences::loadSettings(m_settings);
    if (settings.copyToKavroLibrary)
        // The copy into the managed folder is not built yet: say so before anything is written.
        throw Error(QStringLiteral("Copying music into the Kavro Library isn\u2019t available yet. Turn off copying in the import settings to add the folder where it is."));
    return {folder, folder, folderLabel(folder)};
}

void LibraryModel::registerLibraryFolder(const QString& folder, const CancelToken& task, std::function<void()> done)
{
    auto finish = [done] {
        if (done)
            done();
    };
    if (!repository() || !indexer() || !artworkCache())
        return finish();
    resolveFirstLibraryFolderImportIfNeeded([this, folder, task, done, finish](bool answer) {
        if (!answer || task.isCancelled())
            return finish();
        const std::shared_ptr<LibraryRepository> repo = repository();
        std::optional<qint64> id;
        QString indexURL;
        try {
            probeLibraryFolderReadable(folder);
            const PreparedLibraryFolderTarget target = prepareLibraryFolderTarget(folder);
            const int countBefore = repo->libraryFolderCount();
            const QString prefix = LibraryRepository::normalizeLibraryPathPrefix(target.indexURL);
            const QByteArray token = LibraryRepository::freshSecurityScopedBookmarkData(target.bookmarkURL);
            id = repo->libraryFolderId(prefix);
            if (!id)
                id = repo->insertLibraryFolder(prefix, token, target.label);
            else
                repo->replaceLibraryFolderBookmark(*id, token, prefix, target.label);
            repo->assignTracksPathPrefix(prefix, *id, false);
            if (countBefore == 0)
                folderStore.saveBookmark(target.bookmarkURL);
            setLibraryFolders(repo->allLibraryFolders());
            (void)reloadBrowseMetadataInBackground();
            indexURL = target.indexURL;
        } catch (const FolderAccessTokenError& error) {
            indexing.resetAfterFailure(libraryWorkGeneration);
            setLastError(QStringLiteral("Couldn\u2019t add the folder: %1.").arg(QString::fromUtf8(error.what())));
            return finish();
        } catch (const std::exception& error) {
            indexing.resetAfterFailure(libraryWorkGeneration);
            setLastError(userMessage(error));
            return finish();
        }
        runIndexing(indexURL, id, task, done);
    });
}

void LibraryModel::runIndexing(const QString& folder, std::optional<qint64> libraryFolderId, const CancelToken& task,
                               std::function<void()> done)
{
    if (!indexer() || !artworkCache()) {
        if (done)
            done();
        return;
    }
    QPointer<LibraryModel> self(this);
    IndexingCoordinator::Session session;
    session.onProgress = [self](const IndexingProgress& progress) {
        if (self)
            self->handleIndexingProgress(progress);
    };
    // The reload reads on a worker; the coordinator holds the follow-up steps until it is applied and
    // the Albums section, where the new music shows, is selected.
    session.onIndexed = [self] {
        if (!self)
            return QtFuture::makeReadyFuture();
        return self->reloadBrowseMetadataInBackground().then(self.data(), [self] {
            if (self)
                self->selectSection(Section::albums, false);
        });
    };
    session.afterIndexed = [self, folder] {
        if (self)
            self->afterIndexed(folder);
    };
    const QString folderIdText = libraryFolderId ? QString::number(*libraryFolderId) : QStringLiteral("nil");
    CrashDiagnostics::shared().recordBreadcrumb(
        QStringLiteral("library.indexingStarted"),
        {{QStringLiteral("libraryFolderId"), folderIdText},
         {QStringLiteral("lastPathComponent"), QFileInfo(QDir::cleanPath(folder)).fileName()}});
    session.onFinished = [self, folder, folderIdText, done](std::exception_ptr error) {
        if (self) {
            if (self->indexingLiveBrowseRefreshTask)
                self->indexingLiveBrowseRefreshTask->cancel();
            self->indexingLiveBrowseRefreshTask.reset();
            self->indexingLiveBrowseRefreshWaiting = false;
            self->indexingLiveBrowseLastRefreshCompleted = 0;
            if (error) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception& e) {
                    CrashDiagnostics::shared().recordBreadcrumb(
                        QStringLiteral("library.indexingFailed"),
                        {{QStringLiteral("libraryFolderId"), folderIdText},
                         {QStringLiteral("error"), QString::fromUtf8(e.what())}});
                    self->setLastError(userMessage(e));
                }
            } else {
                CrashDiagnostics::shared().recordBreadcrumb(
                    QStringLiteral("library.indexingFinished"),
                    {{QStringLiteral("libraryFolderId"), folderIdText},
                     {QStringLiteral("indexedCount"), QString::number(self->indexing.indexedFileCount().value_or(0))},
                     {QStringLiteral("failedCount"), QString::number(self->indexing.indexingReadFailureCount().value_or(0))}});
                if (self->indexing.indexingReadFailureCount().value_or(0) >= 1)
                    self->setLastError(QStringLiteral("Indexed %1 files, but skipped %2 files that could not be read. "
                                                      "The skipped files are listed with the folder \u201C%3\u201D.")
                                           .arg(self->indexing.indexedFileCount().value_or(0))
                                           .arg(*self->indexing.indexingReadFailureCount())
                                           .arg(folder));
            }
        }
        if (done)
            done();
    };
    indexing.indexAndWarm(folder, libraryFolderId, false, task, std::move(session));
}

void LibraryModel::handleIndexingProgress(const IndexingProgress& progress)
{
    if (!indexing.isIndexing())
        return;
    switch (progress.phase) {
    case IndexingPhase::readingMetadata:
        if (progress.completed > 0
            && (indexingLiveBrowseLastRefreshCompleted == 0
                || progress.completed - indexingLiveBrowseLastRefreshCompleted >= kLiveRefreshStepFiles))
            scheduleIndexingLiveBrowseRefresh();
        break;
    case IndexingPhase::finalizingBrowseFacets:
    case IndexingPhase::reloadingLibrary:
        scheduleIndexingLiveBrowseRefresh();
        break;
    default:
        break;
    }
}

// A throttle, not a debounce: fast reads report far more often than every half second, and a
// report that restarted the wait would hold the refresh off until the run ends.
void LibraryModel::scheduleIndexingLiveBrowseRefresh()
{
    if (indexingLiveBrowseRefreshWaiting && indexingLiveBrowseRefreshTask && !indexingLiveBrowseRefreshTask->isCancelled())
        return;
    // A refresh that fired still reads and applies: the next one waits its half second behind it.
    const CancelToken task;
    indexingLiveBrowseRefreshTask = task;
    indexingLiveBrowseRefreshWaiting = true;
    QPointer<LibraryModel> self(this);
    m_scheduler.post(
        [self, task] {
            if (!self || task.isCancelled())
                return;
            self->indexingLiveBrowseRefreshWaiting = false;
            if (self->indexing.isIndexing())
                self->performIndexingLiveBrowseRefresh(task);
        },
        kLiveRefreshDelaySeconds, this);
}

void LibraryModel::performIndexingLiveBrowseRefresh(const CancelToken& task)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo || !indexing.isIndexing() || task.isCancelled())
        return;
    struct Read {
        std::optional<QList<AlbumSummary>> albums;
        std::optional<qint64> trackCount;
    };
    QPointer<LibraryModel> self(this);
    Scheduler* scheduler = &m_scheduler;
    const quint64 generation = indexing.sessionGeneration();
    // Read on a worker; applied on the main thread only while the same run is still indexing.
    (void)QtConcurrent::run(&m_libraryWorkPool, [repo] {
        Read read;
        try {
            read.albums = repo->albums();
        } catch (...) {
        }
        try {
            read.trackCount = repo->trackCount();
        } catch (...) {
        }
        return read;
    }).then(QtFuture::Launch::Sync, [self, scheduler, task, generation](const Read& read) {
        scheduler->post(
            [self, task, generation, read] {
                if (!self || task.isCancelled() || !self->indexing.isIndexing()
                    || self->indexing.sessionGeneration() != generation)
                    return;
                const bool wasEmpty = self->albums().isEmpty();
                if (read.albums)
                    self->setAlbums(*read.albums);
                if (read.trackCount) {
                    self->songsBrowse.setTotalCount(*read.trackCount);
                    self->reloadSongsAfterLibraryChange();
                }
                self->indexingLiveBrowseLastRefreshCompleted = std::max(1, self->indexing.progress().completed);
                if (wasEmpty && !self->albums().isEmpty() && self->contentSection() != Section::albums)
                    self->selectSection(Section::albums, false);
            },
            0, self.data());
    });
}

void LibraryModel::afterIndexed(const QString& folder)
{
    if (const auto& result = indexing.lastCompletedIndexingResult())
        scheduleDeferredAlbumFolderConsensusIfNeeded(*result);
    // Only the run's folder can have changed: the rest of the library keeps its issues.
    refreshAlbumFolderConsensusIssues(LibraryRepository::normalizeLibraryPathPrefix(folder));
    FeatureSpotlightPreferences::migrateTrackAnalysisSpotlightIfNeeded(0, m_settings);
    if (!FeatureSpotlightPreferences::isSeen(FeatureSpotlightID::trackAnalysis, m_settings)
        && indexing.indexedFileCount().value_or(0) >= 1)
        m_settings.setBool(FeatureSpotlightPreferences::trackAnalysisQueuedKey.toString(), true);
}

void LibraryModel::scheduleDeferredAlbumFolderConsensusIfNeeded(const IndexingResult& result)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!result.deferredConsensusPathPrefix || !repo)
        return;
    const QString prefix = *result.deferredConsensusPathPrefix;
    const std::optional<qint64> folderId = result.deferredConsensusLibraryFolderId;
    QPointer<LibraryModel> self(this);
    Scheduler* scheduler = &m_scheduler;
    std::weak_ptr<LibraryRepository> weakRepo = repo;
    (void)QtConcurrent::run(&m_libraryWorkPool, [weakRepo, prefix, folderId] {
        const std::shared_ptr<LibraryRepository> r = weakRepo.lock();
        if (!r)
            return 0;
        try {
            return folderId ? r->reconcileAlbumFolderMetadataConsensus(*folderId)
                            : r->reconcileAlbumFolderMetadataConsensus(prefix, std::nullopt);
        } catch (...) {
            return 0;
        }
    }).then(QtFuture::Launch::Sync, [self, scheduler](int changed) {
        if (changed > 0)
            scheduler->post([self] { if (self) (void)self->reloadBrowseMetadataInBackground(); }, 0, self.data());
    });
}

void LibraryModel::cancelLibraryIndexing()
{
    CrashDiagnostics::shared().recordBreadcrumb(QStringLiteral("library.cancelIndexing"), {});
    if (!indexing.isIndexing() && !indexing.isWarmingArtwork())
        return;
    if (libraryWorkTask)
        libraryWorkTask->cancel();
    indexing.resetAfterCancellation(libraryWorkGeneration);
}

QString LibraryModel::securityScopedURLForLibraryFolder(qint64 id, bool promptIfNeeded)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    const auto& folders = libraryFolders();
    const auto row = std::find_if(folders.cbegin(), folders.cend(), [id](const LibraryFolderRoot& f) { return f.id == id; });
    if (!repo || row == folders.cend())
        throw LibraryFolderAccessError::bookmarkMissing();
    const LibraryFolderRoot folder = *row;
    const std::optional<QByteArray> token = repo->bookmarkData(id);
    if (!token || token->isEmpty()) {
        if (!promptIfNeeded)
            throw LibraryFolderAccessError::bookmarkMissing();
        return promptToRefreshLibraryFolderAccess(folder);
    }
    try {
        const FolderAccessToken::Resolved resolved = FolderAccessToken::resolve(*token);
        probeLibraryFolderReadable(resolved.path);
        if (resolved.isStale) {
            const QString prefix = LibraryRepository::normalizeLibraryPathPrefix(resolved.path);
            repo->replaceLibraryFolderBookmark(id, LibraryRepository::freshSecurityScopedBookmarkData(resolved.path), prefix,
                                               folderLabel(prefix));
        }
        return resolved.path;
    } catch (const FolderAccessTokenError&) {
        if (!promptIfNeeded)
            throw LibraryFolderAccessError::bookmarkInvalid(std::current_exception());
    }
    return promptToRefreshLibraryFolderAccess(folder);
}

void LibraryModel::setLibraryFolderAccessPicker(FolderAccessPicker picker)
{
    m_libraryFolderAccessPicker = std::move(picker);
}

// The user picks the folder again. Folders have no token that follows a move here, so a folder
// picked at another place is taken as the same folder moved: its row and its tracks' paths move
// there, and the tracks keep their ids, plays and ratings.
QString LibraryModel::promptToRefreshLibraryFolderAccess(const LibraryFolderRoot& folder)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!m_libraryFolderAccessPicker || !repo)
        throw LibraryFolderAccessError::userCancelled();
    const std::optional<QString> chosen = m_libraryFolderAccessPicker(folder.pathPrefix, folder.label);
    if (!chosen)
        throw LibraryFolderAccessError::userCancelled();
    try {
        probeLibraryFolderReadable(*chosen);
    } catch (const FolderAccessTokenError&) {
        throw LibraryFolderAccessError::bookmarkInvalid(std::current_exception());
    }
    const QString prefix = LibraryRepository::normalizeLibraryPathPrefix(*chosen);
    if (const std::optional<qint64> other = repo->libraryFolderId(prefix); other && *other != folder.id)
        throw Error(QStringLiteral("\u201C%1\u201D is already in the library as another folder. Choose the folder "
                                   "\u201C%2\u201D was moved to.").arg(prefix, folder.label));
    repo->relocateLibraryFolder(folder.id, prefix, LibraryRepository::freshSecurityScopedBookmarkData(*chosen),
                                folderLabel(prefix));
    setLibraryFolders(repo->allLibraryFolders());
    if (prefix != folder.pathPrefix)
        (void)reloadBrowseMetadataInBackground(); // every track of the folder has a new path
    return *chosen;
}

bool LibraryModel::isLibraryFolderMissing(const LibraryFolderRoot& folder)
{
    try {
        probeLibraryFolderReadable(folder.pathPrefix);
        return false;
    } catch (const FolderAccessTokenError&) {
        return true;
    }
}

void LibraryModel::refreshLibraryFolderSecurityAccess(qint64 id, bool rescanAfter, std::function<void()> done)
{
    auto finish = [done] {
        if (done)
            done();
    };
    CrashDiagnostics::shared().recordBreadcrumb(
        QStringLiteral("library.refreshFolderAccess"),
        {{QStringLiteral("folderId"), QString::number(id)},
         {QStringLiteral("rescanAfter"), rescanAfter ? QStringLiteral("true") : QStringLiteral("false")}});
    const auto& folders = libraryFolders();
    const auto row = std::find_if(folders.cbegin(), folders.cend(), [id](const LibraryFolderRoot& f) { return f.id == id; });
    if (row == folders.cend())
        return finish();
    const LibraryFolderRoot folder = *row;
    clearLibraryFolderAccessIssues(folder.pathPrefix, QStringLiteral("\u201C%1\u201D").arg(folder.label));
    QString path;
    try {
        path = securityScopedURLForLibraryFolder(id, true);
    } catch (const std::exception& error) {
        if (isUserCancellation(error))
            return finish();
        const QString reason = accessFailureReason(error);
        appendLibraryFolderAccessIssue(QStringLiteral("Couldn\u2019t refresh access for \u201C%1\u201D (%2). %3")
                                           .arg(folder.label, folder.pathPrefix, reason));
        setLastError(reason);
        return finish();
    }
    if (const std::shared_ptr<LibraryRepository> repo = repository()) {
        try {
            setLibraryFolders(repo->allLibraryFolders());
        } catch (const std::exception& error) {
            setLastError(userMessage(error));
        }
    }
    if (!rescanAfter)
        return finish();
    beginCancellableLibraryWork([this, path, id, done](const CancelToken& task) { runIndexing(path, id, task, done); });
}

void LibraryModel::refreshAllLibraryFolderSecurityAccess(bool rescanAfter, std::function<void()> done)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo) {
        if (done)
            done();
        return;
    }
    const std::optional<QList<LibraryFolderRoot>> folders = allFoldersOrReport(*this, *repo);
    if (!folders) {
        if (done)
            done();
        return;
    }
    QList<qint64> ids;
    for (const LibraryFolderRoot& folder : *folders)
        ids.append(folder.id);
    // One folder after another, each awaited (its pick and its indexing) before the next.
    QPointer<LibraryModel> self(this);
    runInTurn(
        ids.size(),
        [self, ids, rescanAfter](qsizetype index, std::function<void()> next) {
            if (!self)
                return next();
            self->refreshLibraryFolderSecurityAccess(ids.at(index), rescanAfter, next);
        },
        done);
}

void LibraryModel::probeLibraryFolderReadable(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw FolderAccessTokenError(FolderAccessTokenError::Kind::folderMissing,
                                     QStringLiteral("the folder \u201C%1\u201D no longer exists").arg(path));
    if (!info.isDir())
        throw FolderAccessTokenError(FolderAccessTokenError::Kind::unreadable,
                                     QStringLiteral("\u201C%1\u201D is not a folder").arg(path));
    QDir dir(path);
    if (!info.isReadable() || !info.isExecutable() || !dir.isReadable())
        throw FolderAccessTokenError(FolderAccessTokenError::Kind::unreadable,
                                     QStringLiteral("the folder \u201C%1\u201D can\u2019t be listed").arg(path));
}

void LibraryModel::appendLibraryFolderAccessIssue(const QString& message)
{
    QStringList issues = libraryFolderAccessIssues();
    issues.append(message);
    setLibraryFolderAccessIssues(issues);
}

void LibraryModel::clearLibraryFolderAccessIssues(const QString& pathPrefix, const QString& labelQuoted)
{
    QStringList kept;
    for (const QString& message : libraryFolderAccessIssues())
        if (!message.contains(pathPrefix) && !message.contains(labelQuoted))
            kept.append(message);
    setLibraryFolderAccessIssues(kept);
}

void LibraryModel::rescanAllLibraryFolders(bool /*userInitiated*/, std::function<void()> done)
{
    beginCancellableLibraryWork([this, done](const CancelToken& task) {
        auto issues = std::make_shared<QStringList>();
        if (!repository() || !indexer() || !artworkCache()) {
            setLibraryFolderAccessIssues({QStringLiteral("Library isn\u2019t ready yet. Quit and reopen the app, then try again.")});
            if (done)
                done();
            return;
        }
        const std::optional<QList<LibraryFolderRoot>> read = allFoldersOrReport(*this, *repository());
        if (!read) {
            if (done)
                done();
            return;
        }
        const QList<LibraryFolderRoot> folders = *read;
        setLibraryFolders(folders);
        // One folder after another in the same work generation; a folder that cannot be reached is
        // named in the issues and keeps its rows.
        QPointer<LibraryModel> self(this);
        runInTurn(
            folders.size(),
            [self, folders, issues, task](qsizetype index, std::function<void()> next) {
                if (!self || task.isCancelled())
                    return next();
                const LibraryFolderRoot& folder = folders.at(index);
                QString path;
                try {
                    path = self->securityScopedURLForLibraryFolder(folder.id);
                } catch (const std::exception& error) {
                    issues->append(accessIssueMessage(folder, error));
                    return next();
                }
                self->runIndexing(path, folder.id, task, next);
            },
            [self, issues, done] {
                if (!self)
                    return;
                self->setLibraryFolderAccessIssues(*issues);
                if (done)
                    done();
            });
    });
}

void LibraryModel::rescanLibraryFolder(qint64 id, bool userInitiated, std::function<void()> done)
{
    beginCancellableLibraryWork([this, id, userInitiated, done](const CancelToken& task) {
        if (!repository() || !indexer() || !artworkCache()) {
            setLibraryFolderAccessIssues({QStringLiteral("Library isn\u2019t ready yet. Quit and reopen the app, then try again.")});
            if (done)
                done();
            return;
        }
        LibraryFolderRoot folder;
        QString path;
        try {
            const QList<LibraryFolderRoot> folders = repository()->allLibraryFolders();
            const auto row = std::find_if(folders.cbegin(), folders.cend(), [id](const LibraryFolderRoot& f) { return f.id == id; });
            if (row == folders.cend()) {
                if (done)
                    done();
                return;
            }
            folder = *row;
            path = securityScopedURLForLibraryFolder(id, userInitiated);
        } catch (const std::exception& error) {
            if (!isUserCancellation(error))
                appendLibraryFolderAccessIssue(accessIssueMessage(folder, error));
            if (done)
                done();
            return;
        }
        runIndexing(path, id, task, [done] {
            if (done)
                done();
        });
    });
}

void LibraryModel::setLibraryFolderVisible(qint64 id, bool visible)
{
    const auto& folders = libraryFolders();
    const auto row = std::find_if(folders.cbegin(), folders.cend(), [id](const LibraryFolderRoot& f) { return f.id == id; });
    if (!visible && row != folders.cend() && row->isKavroLibraryManaged())
        return;
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo)
        return;
    try {
        repo->setLibraryFolderVisible(id, visible);
        setLibraryFolders(repo->allLibraryFolders());
    } catch (const std::exception& error) {
        setLastError(userMessage(error));
        return;
    }
    if (!visible && selectedLibraryFolderId() == id)
        setSelectedLibraryFolderId(std::nullopt);
    (void)reloadBrowseMetadataInBackground();
}

void LibraryModel::reorderSidebarLibraryFolders(qint64 moving, int insertBefore)
{
    QList<LibraryFolderRoot> visible;
    for (const LibraryFolderRoot& f : libraryFolders())
        if (f.isVisible)
            visible.append(f);
    std::stable_sort(visible.begin(), visible.end(), [](const LibraryFolderRoot& a, const LibraryFolderRoot& b) {
        return a.sortOrder != b.sortOrder ? a.sortOrder < b.sortOrder : a.id < b.id;
    });
    const auto from = std::find_if(visible.cbegin(), visible.cend(), [moving](const LibraryFolderRoot& f) { return f.id == moving; });
    if (from == visible.cend() || insertBefore < 0 || insertBefore > visible.size())
        return;
    const int index = static_cast<int>(from - visible.cbegin());
    if (insertBefore == index || insertBefore == index + 1)
        return; // lands where it is
    const LibraryFolderRoot item = visible.takeAt(index);
    visible.insert(insertBefore > index ? insertBefore - 1 : insertBefore, item);
    persistSidebarLibraryFolderOrder(visible);
}

void LibraryModel::persistSidebarLibraryFolderOrder(const QList<LibraryFolderRoot>& visible)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo)
        return;
    QList<qint64> ids;
    for (const LibraryFolderRoot& f : visible)
        ids.append(f.id);
    for (const LibraryFolderRoot& f : libraryFolders())
        if (!f.isVisible)
            ids.append(f.id);
    try {
        repo->reorderLibraryFolders(ids);
        setLibraryFolders(repo->allLibraryFolders());
    } catch (const std::exception& error) {
        setLastError(userMessage(error));
        try {
            setLibraryFolders(repo->allLibraryFolders());
        } catch (...) {
        }
    }
}

int LibraryModel::albumFolderConsensusResolvableIssueCount(qint64 libraryFolderId) const
{
    const auto& folders = libraryFolders();
    const auto row = std::find_if(folders.cbegin(), folders.cend(), [libraryFolderId](const LibraryFolderRoot& f) { return f.id == libraryFolderId; });
    if (row == folders.cend())
        return 0;
    const QString prefix = QDir::cleanPath(row->pathPrefix);
    int count = 0;
    for (const auto& issue : albumFolderConsensusIssues())
        if (issue.isResolvable && isUnderPathPrefix(issue.releaseFolderPath, prefix))
            ++count;
    return count;
}

void LibraryModel::reconcileAlbumFolderMetadata(std::optional<qint64> libraryFolderId)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo || isReconcilingAlbumFolderMetadata())
        return;
    setIsReconcilingAlbumFolderMetadata(true);
    int changed = 0;
    try {
        changed = libraryFolderId ? repo->reconcileAlbumFolderMetadataConsensus(*libraryFolderId)
                                  : repo->reconcileAllAlbumFolderMetadataConsensus();
    } catch (const std::exception& error) {
        setLastError(userMessage(error));
        setIsReconcilingAlbumFolderMetadata(false);
        return;
    }
    if (changed > 0) {
        invalidateExpandedAlbumTracks();
        (void)reloadBrowseMetadataInBackground();
    } else {
        setLastError(QStringLiteral("No automatic tag alignment was available in this %1. Conflicting artist tags may need Fix metadata.")
                         .arg(libraryFolderId ? QStringLiteral("folder") : QStringLiteral("library")));
    }
    refreshAlbumFolderConsensusIssues();
    setIsReconcilingAlbumFolderMetadata(false);
}

void LibraryModel::refreshAlbumFolderConsensusIssues(const std::optional<QString>& underPathPrefix)
{
    if (albumFolderConsensusRefreshTask)
        albumFolderConsensusRefreshTask->cancel();
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo) {
        albumFolderConsensusPendingScope.reset();
        setAlbumFolderConsensusIssues({});
        return;
    }
    // The cancelled refresh's folders are detected by this one instead.
    AlbumFolderConsensusScope scope = albumFolderConsensusPendingScope.value_or(AlbumFolderConsensusScope{});
    if (!underPathPrefix)
        scope.wholeLibrary = true;
    else if (!scope.pathPrefixes.contains(*underPathPrefix))
        scope.pathPrefixes.append(*underPathPrefix);
    albumFolderConsensusPendingScope = scope;
    const CancelToken task;
    albumFolderConsensusRefreshTask = task;
    QPointer<LibraryModel> self(this);
    Scheduler* scheduler = &m_scheduler;
    using Issues = QList<AlbumFolderMetadataConsensus::Issue>;
    // Detected on a worker; a newer refresh cancels this one's publication.
    (void)QtConcurrent::run(&m_libraryWorkPool, [repo, scope] {
        Issues issues;
        try {
            if (scope.wholeLibrary)
                return repo->detectAlbumFolderMetadataConsensusIssues(std::nullopt);
            for (const QString& prefix : scope.pathPrefixes)
                issues.append(repo->detectAlbumFolderMetadataConsensusIssuesUnder(prefix));
        } catch (...) {
            return Issues{};
        }
        return issues;
    }).then(QtFuture::Launch::Sync, [self, scheduler, task, scope](const Issues& issues) {
        scheduler->post([self, task, scope, issues] {
            if (!self || task.isCancelled())
                return;
            self->albumFolderConsensusPendingScope.reset();
            self->setAlbumFolderConsensusIssues(scope.wholeLibrary
                                                    ? issues
                                                    : mergedConsensusIssues(self->albumFolderConsensusIssues(), issues, scope.pathPrefixes));
            if (!self->indexing.isIndexing() && !self->indexing.isWarmingArtwork())
                self->returnFreedMemoryAfterLibraryWork();
        }, 0, self.data());
    });
}

void LibraryModel::returnFreedMemoryAfterLibraryWork()
{
    (void)QtConcurrent::run(&m_libraryWorkPool, [] { ProcessMemory::returnFreedMemory(); });
}

} // namespace kavro
