// The launch-time folder check: registered folders are not rescanned at launch; only a library
// that still holds the old single-folder access token under "libraryFolderBookmarks" and no folder
// of the user's is migrated to a registered folder and scanned once. The validation always ends
// with the start-up phase at ready (unless the core never opened).
#include "KavroApp/Model/LibraryModel.h"

#include "KavroApp/Model/CrashDiagnostics.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"

#include <QPointer>

namespace kavro {

int LibraryModel::registeredUserLibraryFolderCount(LibraryRepository& repository) const
{
    // The managed Kavro Library folder is registered by every browse reload: it is no folder of the
    // user's and does not make the old single folder stale.
    int count = 0;
    for (const LibraryFolderRoot& folder : repository.allLibraryFolders())
        if (!folder.isKavroLibraryManaged(m_settings))
            ++count;
    return count;
}

void LibraryModel::performStartupLibraryValidation(bool userInitiated, std::function<void()> done)
{
    const auto finish = [done] {
        if (done)
            done();
    };
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!isLibraryCoreReady() || !repo)
        return finish();
    int folderCount = 0;
    try {
        folderCount = registeredUserLibraryFolderCount(*repo);
    } catch (const std::exception&) {
        folderCount = 0; // the migration counts again and reports a second failure
    }
    if (!folderStore.savedBookmarkData() || folderCount > 0) {
        setStartupPhase(StartupPhase::ready);
        return finish();
    }
    setStartupPhase(StartupPhase::migratingLegacyBookmark);
    bool migrated = false;
    try {
        migrated = migrateLegacyBookmarkIfNeeded();
    } catch (const std::exception& error) {
        setLastError(LibraryErrorDescription::userMessage(error));
        setStartupPhase(StartupPhase::ready);
        return finish();
    }
    setDidMigrateLegacyBookmark(migrated);
    if (!migrated) {
        setStartupPhase(StartupPhase::ready);
        return finish();
    }
    setStartupPhase(StartupPhase::verifyingLibraryFolders);
    const QPointer<LibraryModel> self(this);
    restoreFolderAndReload(userInitiated, [self, done] {
        if (!self)
            return;
        // A folder the rescan could not reach keeps the old token; the next launch finds the
        // registered folder and does not migrate again.
        if (self->didMigrateLegacyBookmark() && self->libraryFolderAccessIssues().isEmpty()) {
            self->folderStore.clearSavedBookmark();
            self->setDidMigrateLegacyBookmark(false);
        }
        self->setStartupPhase(StartupPhase::ready);
        if (done)
            done();
    });
}

bool LibraryModel::migrateLegacyBookmarkIfNeeded()
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo)
        return false;
    const std::optional<QByteArray> legacy = folderStore.savedBookmarkData();
    if (registeredUserLibraryFolderCount(*repo) != 0 || !legacy)
        return false;
    // Existing tracks are not reassigned here; the rescan files them under the new folder.
    repo->registerLegacySingleFolderBookmark(*legacy, false);
    return true;
}

void LibraryModel::restoreFolderAndReload(bool userInitiated, std::function<void()> done)
{
    CrashDiagnostics::shared().recordBreadcrumb(
        QStringLiteral("library.rescanAllFolders"),
        {{QStringLiteral("userInitiated"), userInitiated ? QStringLiteral("true") : QStringLiteral("false")},
         {QStringLiteral("folderCount"), QString::number(libraryFolders().size())}});
    rescanAllLibraryFolders(userInitiated, std::move(done));
}

} // namespace kavro
