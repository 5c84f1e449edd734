// Adding a library folder: the picker, the first-folder question and the registration that hands
// the folder to an indexing run.
#include "KavroApp/Model/LibraryFolderWork.h"
#include "KavroApp/Model/LibraryModel.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/LandOnMain.h"
#include "LibraryCore/Support/MediaFolderLocation.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

namespace {
// Set only when the question is completed, so a cancelled question comes up again at the next add.
const QString kFirstChoiceRecordedKey = QStringLiteral("firstLibraryFolderImportChoiceRecorded");

using LibraryErrorDescription::userMessage;
using LibraryFolderWork::folderLabel;
} // namespace

void LibraryModel::setLibraryFolderPicker(FolderPicker picker)
{
    m_libraryFolderPicker = std::move(picker);
}

// The first-folder question comes before the picker, so answering no never opens it. The early
// exits call done themselves; past them it is handed on to the registration, which calls it when
// it ends.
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

// For a folder already known: no picker is shown. The task made here is carried through the
// question, the copy and the scan, so one cancel reaches whichever is under way.
void LibraryModel::addLibraryFolder(const QString& folder, std::function<void()> done)
{
    beginCancellableLibraryWork([this, folder, done](const CancelToken& task) { registerLibraryFolder(folder, task, done); });
}

void LibraryModel::importMusicToKavroLibrary(std::function<void()> done)
{
    if (!repository() || !indexer() || !artworkCache() || !m_libraryFolderPicker) {
        if (done)
            done();
        return;
    }
    const std::optional<QString> folder = m_libraryFolderPicker();
    if (!folder) {
        if (done)
            done();
        return;
    }
    importMusicToKavroLibrary(*folder, done);
}

// The last argument is alwaysCopy: it skips the copy-or-link question and copies whatever the
// saved settings say.
void LibraryModel::importMusicToKavroLibrary(const QString& folder, std::function<void()> done)
{
    beginCancellableLibraryWork([this, folder, done](const CancelToken& task) { registerLibraryFolder(folder, task, done, true); });
}

// Once a choice is recorded, answer runs before this returns; otherwise it waits for the gate.
// Callers must be ready for both.
void LibraryModel::resolveFirstLibraryFolderImportIfNeeded(std::function<void(bool)> answer)
{
    if (m_settings.boolValue(kFirstChoiceRecordedKey).value_or(false))
        return answer(true);
    // One waiter at a time: asking again answers the earlier one no rather than leaving it waiting.
    landWhenFinished(firstLibraryFolderImportGate.ask(), this, [answer](bool proceed) { answer(proceed); });
    // A new id each time makes the prompt's value change even when one is already set. The gate is
    // asked before this, so the waiter is in place by the time the prompt can be answered.
    setFirstLibraryFolderImportPrompt(QUuid::createUuid());
}

// The settings must be saved before the gate is answered: the registration waiting on it loads
// them in prepareLibraryFolderTarget to decide between copying and linking.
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

// Without copying, ready runs before this returns, with the picked folder as both paths and no
// importSummary. With copying, ready or failed runs when the import reports back.
// registerPreparedLibraryFolder tells the two cases apart by whether importSummary is set.
void LibraryModel::prepareLibraryFolderTarget(const QString& folder, const CancelToken& task,
                                              std::function<void(PreparedLibraryFolderTarget)> ready,
                                              std::function<void(std::exception_ptr)> failed, bool alwaysCopy,
                                              std::optional<LibraryImportSettings> importSettings)
{
    // Settings passed in win over the saved ones. alwaysCopy then overrides the copy flag in this
    // local value alone; nothing is saved.
    LibraryImportSettings settings = importSettings.value_or(LibraryImportPreferences::loadSettings(m_settings));
    if (alwaysCopy)
        settings.copyToKavroLibrary = true;
    if (!settings.copyToKavroLibrary)
        return ready({folder, folder, folderLabel(folder), std::nullopt});
    runImportToKavroLibrary(folder, settings, task,
                            [ready, failed](std::optional<LibraryImportResult> result, std::exception_ptr error) {
                                if (error)
                                    return failed(error);
                                PreparedLibraryFolderTarget target;
                                // Both paths name the import's destination, not the picked folder,
                                // so the scan reads the copies. The destination is read here
                                // before result is moved into the summary below.
                                target.indexURL = target.bookmarkURL = result->destinationRoot;
                                target.label = QString::fromUtf16(MediaFolderLocation::kavroLibraryFolderName);
                                target.importSummary = std::move(result);
                                ready(std::move(target));
                            });
}

void LibraryModel::registerLibraryFolder(const QString& folder, const CancelToken& task, std::function<void()> done, bool alwaysCopy,
                                         std::optional<LibraryImportSettings> importSettings)
{
    auto finish = [done] {
        if (done)
            done();
    };
    if (!repository() || !indexer() || !artworkCache())
        return finish();
    const auto proceed = [this, folder, task, done, finish, alwaysCopy, importSettings](bool answer) {
        // The question may have waited a long time, so the task is checked again once the answer
        // is in.
        if (!answer || task.isCancelled())
            return finish();
        // The import can end after the model is gone. The callbacks then skip the model but still
        // call done.
        QPointer<LibraryModel> self(this);
        const auto failed = [self, finish](std::exception_ptr error) {
            if (self)
                self->reportLibraryFolderRegistrationFailure(error);
            finish();
        };
        // Probed before anything is copied, so an unreadable folder fails with its own reason and
        // no import is started.
        try {
            probeLibraryFolderReadable(folder);
        } catch (...) {
            return failed(std::current_exception());
        }
        prepareLibraryFolderTarget(
            folder, task,
            [self, task, done](PreparedLibraryFolderTarget target) {
                if (self)
                    self->registerPreparedLibraryFolder(target, task, done);
                else if (done)
                    done();
            },
            failed, alwaysCopy, importSettings);
    };
    // Importing is the user's answer already: the copy-or-link question is for adding a folder.
    if (alwaysCopy)
        proceed(true);
    else
        resolveFirstLibraryFolderImportIfNeeded(proceed);
}

// The exception is rethrown to sort it by type. Handlers are tried in order, so the two specific
// ones must stay ahead of std::exception. A cancel resets the indexing state differently from a
// failure.
void LibraryModel::reportLibraryFolderRegistrationFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const LibraryImportCancelledError& cancelled) {
        indexing.resetAfterCancellation(libraryWorkGeneration);
        // A cancel that took back no copies shows no message.
        if (cancelled.removedCount() > 0)
            setLastError(cancelled.userSentence());
    } catch (const FolderAccessTokenError& error) {
        indexing.resetAfterFailure(libraryWorkGeneration);
        setLastError(QStringLiteral("Couldn\u2019t add the folder: %1.").arg(QString::fromUtf8(error.what())));
    } catch (const std::exception& error) {
        indexing.resetAfterFailure(libraryWorkGeneration);
        setLastError(userMessage(error));
    }
}

void LibraryModel::registerPreparedLibraryFolder(const PreparedLibraryFolderTarget& target, const CancelToken& task,
                                                 std::function<void()> done)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo || task.isCancelled()) {
        // Copied but cancelled before the library listed the copies: they are taken back.
        if (target.importSummary)
            reportLibraryFolderRegistrationFailure(
                std::make_exception_ptr(LibraryImportCancelledError(LibraryImporter::takeBack(*target.importSummary))));
        else if (task.isCancelled())
            indexing.resetAfterCancellation(libraryWorkGeneration);
        if (done)
            done();
        return;
    }
    std::optional<qint64> id;
    try {
        // Counted before the insert below, since afterwards the count could no longer tell that
        // this is the first folder.
        const int countBefore = repo->libraryFolderCount();
        if (target.importSummary) {
            id = registerKavroLibraryMusicFolder(*repo).second;
        } else {
            const QString prefix = LibraryRepository::normalizeLibraryPathPrefix(target.indexURL);
            const QByteArray token = LibraryRepository::freshSecurityScopedBookmarkData(target.bookmarkURL);
            // A prefix already in the library keeps its row and id: only its token and label are
            // replaced, so adding a folder twice doesn't list it twice.
            id = repo->libraryFolderId(prefix);
            // Its removal would take the songs of this scan with it, and the folder would stay unlisted.
            if (id && repo->isLibraryFolderBeingRemoved(*id)) {
                indexing.resetAfterFailure(libraryWorkGeneration);
                // cleanPath drops a trailing slash, which would leave fileName() empty:
                // "/Music/Jazz/" gives "Jazz".
                const QString name = target.label.isEmpty() ? QFileInfo(QDir::cleanPath(prefix)).fileName() : target.label;
                setLastError(QStringLiteral("\u201C%1\u201D is still being removed from the library. Add it again once its removal is done.")
                                 .arg(name));
                if (done)
                    done();
                return;
            }
            if (!id)
                id = repo->insertLibraryFolder(prefix, token, target.label);
            else
                repo->replaceLibraryFolderBookmark(*id, token, prefix, target.label);
            // Runs for a new row and a reused one alike, once the id is known and before the scan
            // starts.
            repo->assignTracksPathPrefix(prefix, *id, false);
        }
        // Only the first folder of an empty library is saved in folderStore; later ones leave that
        // bookmark as it is.
        if (countBefore == 0)
            folderStore.saveBookmark(target.bookmarkURL);
        setLibraryFolders(repo->allLibraryFolders());
        (void)reloadBrowseMetadataInBackground();
    } catch (...) {
        // A throw from any step above ends the registration here: the error is reported, done is
        // called and no scan starts.
        reportLibraryFolderRegistrationFailure(std::current_exception());
        if (done)
            done();
        return;
    }
    // From here done belongs to the scan, so it isn't called in this method as well.
    runIndexing(target.indexURL, id, task, done, target.importSummary);
}

} // namespace kavro
