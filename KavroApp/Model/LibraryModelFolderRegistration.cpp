// Adding a library folder: the picker, the first-folder question and the registration that hands
// the folder to an indexing run.
#include "KavroApp/Model/LibraryFolderWork.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Support/FolderAccessToken.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/SettingsStore.h"

namespace kavro {

namespace {
const QString kFirstChoiceRecordedKey = QStringLiteral("firstLibraryFolderImportChoiceRecorded");

using LibraryErrorDescription::userMessage;
using LibraryFolderWork::folderLabel;
} // namespace

void LibraryModel::setLibraryFolderPicker(FolderPicker picker)
{
    m_libraryFolderPicker = std::move(picker);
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

} // namespace kavro
