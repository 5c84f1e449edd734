// The browse lists filling in while a run indexes: progress reports schedule a throttled read of the
// albums and the track count, applied only while the same run still indexes.
#include <algorithm>
#include <thread>
#include <QtConcurrent/QtConcurrentRun>

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/SupportHooks.h"
#include "LibraryCore/Support/BackgroundThreadPriority.h"

namespace kavro {

namespace {
constexpr double kLiveRefreshDelaySeconds = 0.5;
constexpr int kLiveRefreshStepFiles = 64;
} // namespace

void LibraryModel::handleIndexingProgress(const IndexingProgress& progress)
{
    if (!indexing.isIndexing())
        return;
    switch (progress.phase) {
    case IndexingPhase::readingMetadata:
        artworkWarmer.noteScanStored(progress.completed, progress.total);
        buildAlbumGridAheadOfFirstAlbums();
        if (progress.completed > 0
            && (indexingLiveBrowseLastRefreshCompleted == 0
                || progress.completed - indexingLiveBrowseLastRefreshCompleted >= kLiveRefreshStepFiles))
            scheduleIndexingLiveBrowseRefresh();
        break;
    case IndexingPhase::finalizingBrowseFacets:
    case IndexingPhase::reloadingLibrary:
        artworkWarmer.noteScanStored(1, 1);
        scheduleIndexingLiveBrowseRefresh();
        break;
    default:
        break;
    }
}

// The first albums of a scan into an empty library switch to the grid. Built while the first files
// are read, in a turn of its own, so their arrival only shows it and no turn holds both.
void LibraryModel::buildAlbumGridAheadOfFirstAlbums()
{
    if (albums().isEmpty())
        requestKeepAlivePrefetch(Section::albums);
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
    const double startedAt = m_scheduler.clock().monotonicSeconds();
    // Re-reading every row each time would cost the scan's readers more with every refresh.
    if (!m_indexingLiveAlbums || m_indexingLiveAlbums->repository != repo)
        m_indexingLiveAlbums = IndexingLiveAlbums{repo, repo->followAlbums()};
    // Read on a worker; applied on the main thread only while the same run is still indexing.
    // The repository goes along: the followed list reads through it.
    (void)QtConcurrent::run(&m_libraryWorkPool, [repo, followed = m_indexingLiveAlbums->albums] {
        Read read;
        // Below the window's priority, on a thread of its own for the read's short life: the pool's
        // thread serves the browse reload too, and a lowered thread cannot be raised again. While
        // the scan's readers fill the cores, a read at the window's share takes the window's turns.
        std::thread reader([&read, &followed] {
            lowerCurrentThreadPriority();
            // One pass gives both; a failed one leaves both as they were.
            try {
                LibraryRepository::FollowedAlbums::Lists lists = followed->read();
                read.albums = std::move(lists.albums);
                read.trackCount = lists.trackCount;
            } catch (...) {
            }
        });
        reader.join();
        return read;
    }).then(QtFuture::Launch::Sync, [self, scheduler, task, generation, startedAt](const Read& read) {
        scheduler->post(
            [self, task, generation, read, startedAt] {
                if (!self || task.isCancelled() || !self->indexing.isIndexing()
                    || self->indexing.sessionGeneration() != generation)
                    return;
                const bool wasEmpty = self->albums().isEmpty();
                if (read.albums)
                    self->setAlbums(*read.albums);
                // The switch to the first albums comes before the count, so the Home being left
                // does not build its populated screen on the way out.
                if (wasEmpty && !self->albums().isEmpty() && self->contentSection() != Section::albums)
                    self->selectSection(Section::albums, false);
                // The Songs list reads its own count with its rows (a filter's, not the library's).
                if (read.trackCount)
                    self->reloadSongsAfterLibraryChange();
                self->indexingLiveBrowseLastRefreshCompleted = std::max(1, self->indexing.progress().completed);
                if (const SupportHooks* hooks = SupportHooksTable::get(); hooks && hooks->noteLiveBrowseRefresh)
                    hooks->noteLiveBrowseRefresh((self->m_scheduler.clock().monotonicSeconds() - startedAt) * 1000.0);
            },
            0, self.data());
    });
}

} // namespace kavro
