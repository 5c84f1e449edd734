// Indexing runs over the coordinator: the services it calls, the cancellable library work, one
// run over a folder with its breadcrumbs and outcome, and the follow-up once a run indexed.
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include "KavroApp/Model/CrashDiagnostics.h"
#include "KavroApp/Model/FeatureSpotlightPreferences.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Support/MainThreadContext.h"
#include <QPointer>
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/ProcessMemory.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

namespace {
using LibraryErrorDescription::userMessage;
} // namespace

// Hands the coordinator its callbacks. If the indexer, the artwork cache or the repository is
// missing, it gets an empty set instead of a partly filled one.
void LibraryModel::installIndexingServices()
{
    const std::shared_ptr<LibraryIndexer> indexerService = indexer();
    const std::shared_ptr<ArtworkCache> cache = artworkCache();
    const std::shared_ptr<LibraryRepository> repo = repository();
    IndexingCoordinator::Services services;
    if (indexerService && cache && repo) {
        // The coordinator keeps these callbacks, so they hold the model weakly and check it before
        // each use.
        QPointer<LibraryModel> owner(this);
        services.indexFolder = [indexerService, owner](const QString& folder, std::optional<qint64> id,
                                                       LibraryIndexer::ProgressHandler onProgress) {
            // Aligning a folder's spellings changes values: only with the low-risk auto-fix on.
            indexerService->setAlignsFolderSpellings(
                owner && owner->m_settings.boolValue(QStringLiteral("libraryMetadataAutoFixLowRiskAfterIndex")).value_or(false));
            // The setting was read just above, at the start of this run, so a change applies from
            // the next run. An unset value counts as off.
            return indexerService->indexFolder(folder, id, std::move(onProgress));
        };
        // Holds the repository itself and not the model, so failures can be stored even when the
        // model is gone.
        services.replaceFailures = [repo](qint64 id, const QList<IndexingReadFailure>& failures) {
            repo->replaceIndexingFailures(id, failures);
        };
        QPointer<LibraryModel> self(this);
        // Without a model it returns a finished future, so whoever waits for the warming is not
        // left hanging.
        services.warmArtwork = [self](std::function<void(int, int)> progress) {
            if (!self)
                return QtFuture::makeReadyFuture();
            // Passes queue one at a time on the warmer; this pass's reports reach its own handler.
            auto connection = std::make_shared<QMetaObject::Connection>(
                connect(&self->artworkWarmer, &ArtworkCacheWarmer::progressChanged, self.data(),
                        [progress](int done, int total) { progress(done, total); }));
            // A future runs one continuation, and the coordinator adds its own: hand it this one's.
            return landWhenFinished(self->warmArtworkCache(), self.data(), [self, connection] {
                // The signal reaches every connected handler. Without this, the next pass would
                // also report to the handler of the pass that just ended.
                QObject::disconnect(*connection);
                if (self)
                    self->returnFreedMemoryAfterLibraryWork();
            });
        };
        services.prepareArtworkWarm = [self] {
            if (self)
                self->prepareArtworkWarm();
        };
        services.dropArtworkWarmPreparation = [self] {
            if (self)
                self->artworkWarmer.dropPreparation();
        };
    }
    indexing.setServices(std::move(services));
}

// Starts one piece of library work and replaces whatever ran before. The old token is cancelled
// first, then the coordinator is prepared, and `work` gets a fresh token, so a later cancel
// reaches only the new work.
void LibraryModel::beginCancellableLibraryWork(const std::function<void(const CancelToken&)>& work)
{
    if (libraryWorkTask)
        libraryWorkTask->cancel();
    indexing.prepareForNewLibraryWork();
    // Taken after the preparation, and handed back by cancelLibraryIndexing to name the work it
    // cancels.
    libraryWorkGeneration = indexing.sessionGeneration();
    libraryWorkTask = CancelToken{};
    work(*libraryWorkTask);
}

// Builds the callbacks for one run over `folder` and passes them to the coordinator. `done` may be
// empty; if given, it is called whether the run succeeds, fails or cannot start.
void LibraryModel::runIndexing(const QString& folder, std::optional<qint64> libraryFolderId, const CancelToken& task,
                               std::function<void()> done, std::optional<LibraryImportResult> importSummary,
                               bool showAlbums)
{
    // Nothing can run without these services, but `done` is still called so a caller that chains
    // runs goes on.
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
    session.onIndexed = [self, showAlbums] {
        if (!self)
            return QtFuture::makeReadyFuture();
        // The reads are over: what they freed goes back before the reload and the warm build theirs.
        self->returnFreedMemoryAfterLibraryWork();
        // The returned future finishes only after the reload has landed and the section was
        // chosen. With `showAlbums` false the user stays in the current section.
        return landWhenFinished(self->reloadBrowseMetadataInBackground(), self.data(), [self, showAlbums] {
            if (self && showAlbums)
                self->selectSection(Section::albums, false);
        });
    };
    session.afterIndexed = [self, folder, importSummary] {
        if (self)
            self->afterIndexed(folder, importSummary);
    };
    const QString folderIdText = libraryFolderId ? QString::number(*libraryFolderId) : QStringLiteral("nil");
    // Records only the folder's last name. cleanPath drops a trailing slash first: "/Music/Jazz/"
    // gives "Jazz", where fileName() alone would give an empty string.
    CrashDiagnostics::shared().recordBreadcrumb(
        QStringLiteral("library.indexingStarted"),
        {{QStringLiteral("libraryFolderId"), folderIdText},
         {QStringLiteral("lastPathComponent"), QFileInfo(QDir::cleanPath(folder)).fileName()}});
    // A null `error` means the run succeeded.
    session.onFinished = [self, folder, folderIdText, done, importSummary](std::exception_ptr error) {
        if (self) {
            // The live refresh belongs to this run. Its task, flags, count and albums are reset on
            // success and failure alike, so the next run starts from zero.
            if (self->indexingLiveBrowseRefreshTask)
                self->indexingLiveBrowseRefreshTask->cancel();
            self->indexingLiveBrowseRefreshTask.reset();
            self->indexingLiveBrowseRefreshWaiting = false;
            self->indexingLiveBrowseLastRefreshCompleted = 0;
            self->m_indexingLiveAlbums.reset();
            if (error) {
                // An exception_ptr can only be read by rethrowing it. The raw text goes into the
                // breadcrumb, the readable message to the user.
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
                // The same unreadable files as the run before are not reported again: the user knows.
                QSet<QString> failed;
                // Kept as a set of paths, so the order in which files failed does not matter in
                // the comparison below.
                if (const auto& result = self->indexing.lastCompletedIndexingResult())
                    for (const IndexingReadFailure& failure : result->readFailures)
                        failed.insert(failure.path);
                // The cleaned path makes "/Music" and "/Music/" share one entry.
                const QString key = QDir::cleanPath(folder);
                // Compared before the entry is replaced below. Failures a and b are reported once
                // and stay silent while the next run has the same two; if only a fails then, the
                // set differs and is reported. A run without failures removes the entry, so the
                // same files failing later count as new.
                const bool known = !failed.isEmpty() && self->reportedIndexingReadFailures.value(key) == failed;
                if (failed.isEmpty())
                    self->reportedIndexingReadFailures.remove(key);
                else
                    self->reportedIndexingReadFailures.insert(key, failed);
                const bool readFailures = self->indexing.indexingReadFailureCount().value_or(0) >= 1;
                // Only one message is shown, and unreadable files come before import failures. The
                // import sentence appears only when the run had no read failures, not even known
                // ones.
                if (readFailures && !known)
                    self->setLastError(QStringLiteral("Indexed %1 files, but skipped %2 files that could not be read. "
                                                      "The skipped files are listed with the folder \u201C%3\u201D.")
                                           .arg(self->indexing.indexedFileCount().value_or(0))
                                           .arg(*self->indexing.indexingReadFailureCount())
                                           .arg(folder));
                else if (!readFailures && importSummary && importSummary->failedCount > 0)
                    self->setLastError(importFailureSentence(*importSummary));
            }
        }
        // Outside the model check, so the caller hears of the end even if the model was destroyed.
        if (done)
            done();
    };
    // An import summary marks this run as the second half of an import, and the coordinator is
    // told so.
    const bool continuesImportSession = importSummary.has_value();
    indexing.indexAndWarm(folder, libraryFolderId, continuesImportSession, task, std::move(session));
}

// The follow-up of a run that indexed: deferred consensus, import lineage, issues, metadata
// auto-fix and track analysis. An error in the import part is shown but does not stop the later
// steps.
void LibraryModel::afterIndexed(const QString& folder, const std::optional<LibraryImportResult>& importSummary)
{
    if (const auto& result = indexing.lastCompletedIndexingResult())
        scheduleDeferredAlbumFolderConsensusIfNeeded(*result);
    // Both the sources and the copies have rows now: each copy is tied to the track it came from,
    // and the import's journal has nothing left to finish.
    if (importSummary) {
        if (const std::shared_ptr<LibraryRepository> repo = repository()) {
            try {
                // Without links there is nothing to write, and the extra reload is spared.
                if (!importSummary->lineageLinks.isEmpty()) {
                    repo->applyImportLineage(importSummary->lineageLinks);
                    (void)reloadBrowseMetadataInBackground();
                }
                // Comes after the lineage is written: if applyImportLineage throws, this line is
                // skipped and the journal stays.
                LibraryImportJournal::remove(importSummary->journalPath);
                // A copy the scan did not list is on disk and in no list: said, never left unseen.
                QStringList unlisted;
                // Counts a copy only if its file exists and the repository has no track for its
                // path; a copy missing from disk is not named here.
                for (const TrackImportLineageLink& link : importSummary->lineageLinks)
                    if (QFileInfo::exists(link.destinationPath) && !repo->trackId(link.destinationPath))
                        unlisted.append(link.destinationPath);
                if (!unlisted.isEmpty())
                    setLastError(unlisted.size() == 1
                                     ? QStringLiteral("The copy “%1” is in the Kavro Library folder but could not be added to the library.")
                                           .arg(unlisted.first())
                                     : QStringLiteral("%1 copies are in the Kavro Library folder but could not be added to the library, "
                                                      "among them “%2”.")
                                           .arg(unlisted.size())
                                           .arg(unlisted.first()));
            } catch (const std::exception& error) {
                setLastError(userMessage(error));
            }
        }
    }
    // Only the run's folder can have changed: the rest of the library keeps its issues.
    refreshAlbumFolderConsensusIssues(LibraryRepository::normalizeLibraryPathPrefix(folder));
    (void)runLowRiskMetadataAutoFixAfterIndexing();
    startTrackAnalysisAfterIndexing();
}

// Counts the finished analyses on a pool thread, then decides on the main thread whether analysis
// starts now, is queued, or neither.
void LibraryModel::startTrackAnalysisAfterIndexing()
{
    refreshTrackAnalysisStats();
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo)
        return;
    // Read now, since another run could change the count before the pool job lands.
    const auto indexedFiles = indexing.indexedFileCount();
    const QPointer<LibraryModel> self(this);
    // The spotlight's migration needs the complete count as it is now, not the published one.
    runOnPoolThenLand(m_composerPool, mainThreadContext(),
              [repo] {
                  // A failed count becomes 0, so the decision below is still made.
                  try {
                      return repo->trackAnalysisCount(TrackAnalysisStatus::complete);
                  } catch (const std::exception&) {
                      return qint64(0);
                  }
              },
        [self, indexedFiles](qint64 complete) {
            if (!self)
                return;
            // Goes before the isSeen check, so that check works with the state the migration
            // leaves.
            FeatureSpotlightPreferences::migrateTrackAnalysisSpotlightIfNeeded(complete, self->m_settings);
            // Once the spotlight was seen, analysis starts only if background analysis is enabled.
            // Before that, a run with at least one indexed file just sets the queued key, and a
            // run with none does nothing.
            if (FeatureSpotlightPreferences::isSeen(FeatureSpotlightID::trackAnalysis, self->m_settings)) {
                if (TrackAnalysisPreferences::isBackgroundAnalysisEnabled(self->m_settings))
                    self->trackAnalysis.startDrain();
            } else if (indexedFiles.value_or(0) >= 1) {
                self->m_settings.setBool(FeatureSpotlightPreferences::trackAnalysisQueuedKey.toString(), true);
            }
        });
}

// Runs the consensus step that indexing put off, on the library work pool. A result without a path
// prefix has nothing put off. With a folder id the step covers that folder, otherwise the prefix.
void LibraryModel::scheduleDeferredAlbumFolderConsensusIfNeeded(const IndexingResult& result)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!result.deferredConsensusPathPrefix || !repo)
        return;
    const QString prefix = *result.deferredConsensusPathPrefix;
    const std::optional<qint64> folderId = result.deferredConsensusLibraryFolderId;
    QPointer<LibraryModel> self(this);
    Scheduler* scheduler = &m_scheduler;
    // Held weakly so a job waiting in the pool does not keep a closed repository alive. If it is
    // gone when the job starts, the job reports 0 changes.
    std::weak_ptr<LibraryRepository> weakRepo = repo;
    (void)QtConcurrent::run(&m_libraryWorkPool, [weakRepo, prefix, folderId] {
        const std::shared_ptr<LibraryRepository> r = weakRepo.lock();
        if (!r)
            return 0;
        // Any failure also counts as 0 changes, so it brings neither a reload nor a message.
        try {
            return folderId ? r->reconcileAlbumFolderMetadataConsensus(*folderId)
                            : r->reconcileAlbumFolderMetadataConsensus(prefix, std::nullopt);
        } catch (...) {
            return 0;
        }
    }).then(QtFuture::Launch::Sync, [self, scheduler](int changed) {
        // The continuation may run on the pool thread, so the reload is posted through the
        // scheduler. It is skipped when nothing changed.
        if (changed > 0)
            scheduler->post([self] { if (self) (void)self->reloadBrowseMetadataInBackground(); }, 0, self.data());
    });
}

// The breadcrumb is recorded before the check, so a cancel with nothing running is noted as well.
void LibraryModel::cancelLibraryIndexing()
{
    CrashDiagnostics::shared().recordBreadcrumb(QStringLiteral("library.cancelIndexing"), {});
    // Artwork warming after the index also counts as running work and can be cancelled.
    if (!indexing.isIndexing() && !indexing.isWarmingArtwork())
        return;
    if (libraryWorkTask)
        libraryWorkTask->cancel();
    // The work's own generation goes along with the reset, after its token was cancelled.
    indexing.resetAfterCancellation(libraryWorkGeneration);
}

// Runs on the library work pool, so the main thread does not wait for it. Called once after a
// run's reads and again after the artwork warming.
void LibraryModel::returnFreedMemoryAfterLibraryWork()
{
    (void)QtConcurrent::run(&m_libraryWorkPool, [] { ProcessMemory::returnFreedMemory(); });
}

} // namespace kavro
