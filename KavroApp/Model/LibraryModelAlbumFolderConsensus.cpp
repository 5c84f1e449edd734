// Album-folder consensus: the issues detected on a worker (for the whole library or the folders a
// run touched), their count per folder, and the user's alignment of a folder's or the library's tags.
#include <algorithm>
#include <QDir>
#include <QtConcurrent/QtConcurrentRun>

#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Support/BackgroundThreadPriority.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"

namespace kavro {

namespace {
using LibraryErrorDescription::userMessage;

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
} // namespace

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
    // Detected on a worker below the window's priority (a large library's read takes a second or
    // more of CPU at open, beside the first screen's work); a newer refresh cancels this one's
    // publication.
    (void)QtConcurrent::run(&m_consensusPool, [repo, scope] {
        lowerCurrentThreadPriority();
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

} // namespace kavro
