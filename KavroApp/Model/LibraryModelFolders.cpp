// The managed "Kavro Library" music folder: its registration as a library folder, and the import of
// a linked folder into it with the progress hand-over to the indexing coordinator.
#include "KavroApp/Model/LibraryModel.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include "KavroApp/Model/CrashDiagnostics.h"
#include "KavroApp/Model/LibraryFolderWork.h"
#include "KavroApp/Model/ManagedLibraryFolder.h"
#include "LibraryCore/Indexing/LibraryFolderAccessError.h"
#include "LibraryCore/Support/DateText.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/MediaFolderLocation.h"

namespace kavro {

namespace {
// Keeps one managed music folder registered in the library and copies linked folders into it.
// Provisioning writes a row only when something differs, while registration after an import always
// rewrites the row and shows it. An import runs in stages: check the source row, resolve its path,
// copy the files, register the managed folder, then hand the result to indexing. The work
// generation and the cancel token tie late callbacks to the run that started them, and failures
// along the way meet in one handler that resets the indexing state before completion is signalled.
constexpr QStringView kavroLibraryLabel = u"Kavro Library";
using LibraryErrorDescription::userMessage;
using LibraryFolderWork::accessFailureReason;
using LibraryFolderWork::folderLabel;
using LibraryFolderWork::isUserCancellation;
} // namespace

// Gathers the values for the row without touching the repository, so provision can compare them
// with what is stored before it writes.
ManagedLibraryFolder::Registration ManagedLibraryFolder::registration(SettingsStore& settings)
{
    const QString folder = MediaFolderLocation::resolvedMusicDirectory(settings, true);
    const QString pathPrefix = LibraryRepository::normalizeLibraryPathPrefix(folder);
    return {pathPrefix, LibraryRepository::freshSecurityScopedBookmarkData(pathPrefix), kavroLibraryLabel.toString()};
}

// Safe to repeat: with an unchanged label and bookmark, a second call only reads. The normalised
// path prefix decides whether the row exists already.
void ManagedLibraryFolder::provision(LibraryRepository& repository, const Registration& registration)
{
    const auto& [pathPrefix, token, label] = registration;
    const std::optional<qint64> existing = repository.libraryFolderId(pathPrefix);
    if (!existing) {
        const qint64 id = repository.insertLibraryFolder(pathPrefix, token, label);
        // The new row's id is needed first, so the tracks under this prefix can only be assigned
        // after the insert.
        repository.assignTracksPathPrefix(pathPrefix, id, false);
        return;
    }
    // Runs at every reload: rewrite only what changed, and leave the row's visibility to the user.
    const auto folders = repository.allLibraryFolders();
    const auto row = std::find_if(folders.cbegin(), folders.cend(), [&](const LibraryFolderRoot& f) { return f.id == *existing; });
    // A row missing from the list counts as changed. That test comes first because the end
    // iterator must not be dereferenced for its label.
    const bool labelChanged = row == folders.cend() || row->label != label;
    if (labelChanged || repository.bookmarkData(*existing) != token) {
        repository.replaceLibraryFolderBookmark(*existing, token, pathPrefix, label);
        repository.assignTracksPathPrefix(pathPrefix, *existing, false);
    }
}

void LibraryModel::provisionKavroLibraryFolderIfNeeded(LibraryRepository& repository)
{
    ManagedLibraryFolder::provision(repository, ManagedLibraryFolder::registration(m_settings));
}

// Unlike provision, this rewrites an existing row unconditionally and makes it visible, since
// files have just been imported there. It returns the prefix and row id that the indexing step
// takes as its target.
std::pair<QString, qint64> LibraryModel::registerKavroLibraryMusicFolder(LibraryRepository& repository)
{
    const QString folder = MediaFolderLocation::resolvedMusicDirectory(m_settings, true);
    const QString pathPrefix = LibraryRepository::normalizeLibraryPathPrefix(folder);
    const QByteArray token = LibraryRepository::freshSecurityScopedBookmarkData(folder);
    const QString label = kavroLibraryLabel.toString();
    std::optional<qint64> id = repository.libraryFolderId(pathPrefix);
    if (!id) {
        id = repository.insertLibraryFolder(pathPrefix, token, label);
        repository.assignTracksPathPrefix(pathPrefix, *id, false);
    } else {
        repository.replaceLibraryFolderBookmark(*id, token, pathPrefix, label);
        repository.assignTracksPathPrefix(pathPrefix, *id, false);
        repository.setLibraryFolderVisible(*id, true); // a hidden managed folder shows again
    }
    return {pathPrefix, *id};
}

// The label is derived again from the normalised prefix, so the stored label follows the folder's
// path and replaces the earlier one.
void LibraryModel::persistLibraryFolderBookmark(qint64 id, const QString& url, LibraryRepository& repository)
{
    const QByteArray token = LibraryRepository::freshSecurityScopedBookmarkData(url);
    const QString prefix = LibraryRepository::normalizeLibraryPathPrefix(url);
    repository.replaceLibraryFolderBookmark(id, token, prefix, folderLabel(prefix));
}

QString LibraryModel::importFailureSentence(const LibraryImportResult& result)
{
    // The second placeholder takes only the plural ending. Counts of 1, 2 and 3 give "Imported 1
    // file, skipped 2 existing, but 3 could not be imported."; an imported count of 0 or 5 gives
    // "files".
    QString sentence = QStringLiteral("Imported %1 file%2, skipped %3 existing, but %4 could not be imported.")
                           .arg(result.importedCount)
                           .arg(result.importedCount == 1 ? QString() : QStringLiteral("s"))
                           .arg(result.skippedCount)
                           .arg(result.failedCount);
    if (result.failureReason)
        sentence += u' ' + *result.failureReason;
    return sentence;
}

// Calls finished directly, before returning, when the destination can't be resolved; otherwise the
// call comes later through the scheduler, and only while the model still exists. Callers must cope
// with both timings.
void LibraryModel::runImportToKavroLibrary(const QString& from, const LibraryImportSettings& settings, const CancelToken& task,
                                           ImportFinished finished, std::optional<qint64> sourceFolderId)
{
    QString to;
    try {
        to = MediaFolderLocation::resolvedMusicDirectory(m_settings, true);
    } catch (...) {
        return finished(std::nullopt, std::current_exception());
    }
    // Created on the first import and kept by the model for later ones.
    if (!m_importer)
        m_importer = std::make_unique<LibraryImporter>();
    indexing.beginImportSession();
    const quint64 generation = libraryWorkGeneration;
    // A start time already held by the session is kept, so elapsed time isn't restarted; the clock
    // is read only when there is none.
    const double start = indexing.progress().sessionStartedAt.value_or(DateText::secondsSinceReferenceDate(m_scheduler.clock().now()));
    QPointer<LibraryModel> self(this);
    Scheduler* scheduler = &m_scheduler;
    // Each report hops to the main thread and lands only while this work is still the current one.
    auto onProgress = [self, scheduler, generation, start](const LibraryImportProgress& report) {
        scheduler->post(
            [self, generation, start, report] {
                // A report may still be queued when its session ends or a newer one begins.
                // Without these tests it would overwrite the progress of the newer work or revive
                // a finished display.
                if (!self || self->indexing.sessionGeneration() != generation || !self->indexing.isIndexing())
                    return;
                IndexingProgress progress;
                progress.phase = IndexingPhase::importingFiles;
                progress.completed = report.completed;
                // A total of 0 becomes 1, so an empty folder shows 0 of 1 and a fraction can be
                // taken without dividing by zero.
                progress.total = std::max(report.total, 1);
                progress.filesPerSecond = 0;
                progress.detail = report.currentFileName;
                progress.sessionStartedAt = start;
                self->indexing.setProgress(progress);
            },
            0, self.data());
    };
    // cleanPath drops a trailing slash, after which fileName would be empty: "/Music/Jazz/" gives
    // "Jazz".
    const LibraryImportJournal::Opening journal{QFileInfo(QDir::cleanPath(from)).fileName(), sourceFolderId};
    // The importer polls the token through this callback. The synchronous continuation may run on
    // whichever thread completes the import, so it only unpacks the outcome and posts it on,
    // leaving model state alone.
    m_importer->importFolder(from, to, settings, std::move(onProgress), [task] { return task.isCancelled(); }, journal)
        .then(QtFuture::Launch::Sync, [self, scheduler, finished](QFuture<LibraryImportResult> future) {
            std::optional<LibraryImportResult> result;
            std::exception_ptr error;
            try {
                // result() rethrows an exception stored in the future, so exactly one of result
                // and error is set afterwards.
                result = future.result();
            } catch (...) {
                error = std::current_exception();
            }
            scheduler->post([self, finished, result, error] {
                if (self)
                    finished(result, error);
            }, 0, self.data());
        });
}

void LibraryModel::importToKavroLibrary(qint64 fromFolderId, std::function<void()> done,
                                       std::optional<LibraryImportSettings> importSettings)
{
    // Calling an empty std::function throws, so the optional callback is wrapped once and every
    // exit can call finish freely.
    auto finish = [done] {
        if (done)
            done();
    };
    CrashDiagnostics::shared().recordBreadcrumb(QStringLiteral("library.importToKavroLibrary"),
                                                {{QStringLiteral("folderId"), QString::number(fromFolderId)}});
    const LibraryImportSettings settings = importSettings.value_or(LibraryImportPreferences::loadSettings(m_settings));
    if (!settings.copyToKavroLibrary)
        return finish();
    const auto& folders = libraryFolders();
    const auto row = std::find_if(folders.cbegin(), folders.cend(), [&](const LibraryFolderRoot& f) { return f.id == fromFolderId; });
    // The end test must precede the use of row. A source inside the managed folder is refused
    // because the import would copy that folder into itself. These exits complete without
    // reporting an error.
    if (row == folders.cend() || MediaFolderLocation::pathIsInsideOrEqualKavroLibraryMusicRoot(row->pathPrefix, m_settings)
        || !indexer() || !artworkCache() || !repository())
        return finish();
    const LibraryFolderRoot folder = *row;
    const QString quoted = QStringLiteral("\u201C%1\u201D").arg(folder.label);
    clearLibraryFolderAccessIssues(folder.pathPrefix, quoted);
    // Copies of a token share their cancelled state, so cancelling the current library task also
    // reaches this import. With no task set, a fresh token takes its place.
    const CancelToken task = libraryWorkTask.value_or(CancelToken{});
    QPointer<LibraryModel> self(this);
    // Shared by the failures before, during and after the copy. It rethrows the stored exception
    // to sort it by type, resets the indexing state, and then finishes.
    const auto fail = [self, quoted, finish](std::exception_ptr error) {
        if (!self)
            return finish();
        try {
            std::rethrow_exception(error);
        } catch (const LibraryImportCancelledError& cancelled) {
            self->indexing.resetAfterCancellation(self->libraryWorkGeneration);
            // A cancellation is mentioned only if files were removed again; with a count of 0
            // there is nothing to tell the user.
            if (cancelled.removedCount() > 0)
                self->setLastError(cancelled.userSentence());
        } catch (const std::exception& e) {
            self->indexing.resetAfterFailure(self->libraryWorkGeneration);
            // Other exceptions can also stand for a user's cancellation; those reset the state but
            // add no folder issue and no last error.
            if (!isUserCancellation(e)) {
                const bool access = dynamic_cast<const LibraryFolderAccessError*>(&e) != nullptr;
                const QString reason = access ? accessFailureReason(e) : userMessage(e);
                self->appendLibraryFolderAccessIssue(
                    QStringLiteral("Couldn\u2019t import %1 to Kavro Library. %2").arg(quoted, reason));
                self->setLastError(reason);
            }
        }
        finish();
    };
    QString source;
    try {
        source = securityScopedURLForLibraryFolder(fromFolderId, true);
    } catch (...) {
        return fail(std::current_exception());
    }
    runImportToKavroLibrary(source, settings, task,
                            [self, task, fail, finish](std::optional<LibraryImportResult> result, std::exception_ptr error) {
                                if (!self)
                                    return finish();
                                if (error)
                                    return fail(error);
                                // The token can be cancelled after the copy has succeeded but
                                // before this callback runs. The finished import is then taken
                                // back and handled as a cancellation; result is set here because
                                // the error case has already returned.
                                if (task.isCancelled())
                                    return fail(std::make_exception_ptr(LibraryImportCancelledError(LibraryImporter::takeBack(*result))));
                                const std::shared_ptr<LibraryRepository> repo = self->repository();
                                std::pair<QString, qint64> managed;
                                try {
                                    // The repository was present when the import began but is
                                    // checked again here. Throwing inside the try sends this case
                                    // down the same path as a failed registration.
                                    if (!repo)
                                        throw Error(QStringLiteral("Library isn\u2019t ready yet."));
                                    managed = self->registerKavroLibraryMusicFolder(*repo);
                                    self->reloadBrowseMetadata(false);
                                    self->setLibraryFolders(repo->allLibraryFolders());
                                } catch (...) {
                                    return fail(std::current_exception());
                                }
                                // Indexing needs the managed row's prefix and id, so registration
                                // comes first. finish is passed along instead of called, which
                                // keeps done from running as soon as the copy ends.
                                self->runIndexing(managed.first, managed.second, task, finish, result);
                            }, fromFolderId);
}

} // namespace kavro
