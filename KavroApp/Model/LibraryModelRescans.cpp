// Indexing registered folders again: every folder one after another, or one folder. A folder that
// cannot be reached is named in the access issues and keeps its rows.
#include <algorithm>
#include <QPointer>

#include "KavroApp/Model/LibraryFolderWork.h"
#include "KavroApp/Model/LibraryModel.h"

namespace kavro {

namespace {
using LibraryFolderWork::accessIssueMessage;
using LibraryFolderWork::allFoldersOrReport;
using LibraryFolderWork::isUserCancellation;
using LibraryFolderWork::runInTurn;
} // namespace

// Works through the folders by callback: each step hands next on, and the closing step publishes
// the gathered issues and calls done. The early exits call done as well, so a caller waiting on it
// hears back when nothing was indexed.
void LibraryModel::rescanAllLibraryFolders(bool /*userInitiated*/, std::function<void()> done)
{
    beginCancellableLibraryWork([this, done](const CancelToken& task) {
        // Shared by pointer because the steps append to it after this function may have returned,
        // and the closing callback reads it.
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
                // A cancelled run skips the remaining folders but still passes the turn on, so the
                // closing callback is reached and done is called.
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
                // next is handed over as the completion callback, so the following folder waits
                // for this one to end.
                self->runIndexing(path, folder.id, task, next, std::nullopt, false);
            },
            [self, issues, done] {
                if (!self)
                    return;
                // Replaces the whole list, so a run without failures clears the issues of an
                // earlier one.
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
        // Declared outside the try so that the catch below can name the folder when resolving its
        // path throws.
        LibraryFolderRoot folder;
        QString path;
        try {
            const QList<LibraryFolderRoot> folders = repository()->allLibraryFolders();
            const auto row = std::find_if(folders.cbegin(), folders.cend(), [id](const LibraryFolderRoot& f) { return f.id == id; });
            // An id that is not listed is no error: nothing is indexed or reported, and done is
            // called.
            if (row == folders.cend()) {
                if (done)
                    done();
                return;
            }
            folder = *row;
            path = securityScopedURLForLibraryFolder(id, userInitiated);
        } catch (const std::exception& error) {
            // A cancellation by the user is no access problem and leaves the issue list alone.
            // Other failures are appended, so entries for other folders stay.
            if (!isUserCancellation(error))
                appendLibraryFolderAccessIssue(accessIssueMessage(folder, error));
            if (done)
                done();
            return;
        }
        runIndexing(
            path, id, task,
            [done] {
                if (done)
                    done();
            },
            std::nullopt, false);
    });
}

} // namespace kavro
