// The Library section's content: the chosen source's albums, artists and track pages. The reads take
// a reader connection on the model's own worker (a large library's album and artist lists take a
// tenth of a second or more) and come back through the scheduler; a result applies only while
// librarySourceReloadGeneration is still the one it was read under, so a newer reload or another
// source always wins, and the lists shown before stay until the new ones replace them.
#include "KavroApp/Model/LibraryModel.h"

#include "LibraryCore/Browse/LibraryPage.h"
#include "LibraryCore/Support/KavroPerf.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"

namespace kavro {

namespace {

QString librarySourceErrorMessage(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return LibraryErrorDescription::userMessage(e);
    } catch (...) {
        return QStringLiteral("The library couldn\u2019t be read.");
    }
}

} // namespace

// What one worker read brought back: a full load fills the lists it reached before any failure; a
// page load fills only the page.
struct LibraryModel::LibrarySourceRead {
    bool fullLoad = true;
    std::optional<qint64> folderId;
    std::optional<QList<AlbumSummary>> albums;
    std::optional<QList<ArtistSummary>> artists;
    std::optional<LibraryPage> page;
    std::exception_ptr error;
};

QString LibraryModel::librarySourceKey(std::optional<qint64> folderId)
{
    return folderId ? QString::number(*folderId) : QStringLiteral("all");
}

void LibraryModel::setLibrarySourceReadRunnerForTesting(LibrarySourceReadRunner runner)
{
    m_runLibrarySourceRead = std::move(runner);
}

void LibraryModel::runLibrarySourceRead(std::function<void()> work)
{
    if (m_runLibrarySourceRead) {
        m_runLibrarySourceRead(std::move(work));
        return;
    }
    if (m_librarySourcePool.objectName().isEmpty()) {
        m_librarySourcePool.setObjectName(QStringLiteral("kavro.librarySource"));
        // One thread: a page read queues behind the full read it follows.
        m_librarySourcePool.setMaxThreadCount(1);
    }
    m_librarySourcePool.start(std::move(work));
}

void LibraryModel::clearLibrarySourcePresentation()
{
    setSourceAlbums({});
    setSourceArtists({});
    setSourceTracks({});
    setSourceTrackTotalCount(0);
    setSourceTracksOffset(0);
    setSourceTracksHasMore(false);
    setSourceTracksLoadingMore(false);
}

void LibraryModel::reloadLibrarySourceData(std::optional<quint64> expectedGeneration)
{
    if (expectedGeneration && *expectedGeneration != librarySourceReloadGeneration)
        return;
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo) {
        clearLibrarySourcePresentation();
        setSourceContentLoading(false);
        librarySourceLoadedKey.reset();
        return;
    }
    setSourceContentLoading(true);
    // A direct reload supersedes whatever is still being read or pending.
    const quint64 generation = ++librarySourceReloadGeneration;
    auto read = std::make_shared<LibrarySourceRead>();
    read->folderId = selectedLibraryFolderId();
    const SongsSortKey sort = songsBrowse.sortKey();
    const bool ascending = songsBrowse.sortAscending();

    Scheduler* scheduler = &m_scheduler;
    runLibrarySourceRead([this, scheduler, repo, read, generation, sort, ascending] {
        KavroPerf::measure(u"selectSectionDeferred(librarySource)", [&] {
            try {
                read->albums = repo->albums(read->folderId);
                read->artists = repo->artists(read->folderId);
                read->page = repo->tracksPage(read->folderId, 0, kLibrarySourcePageSize, sort, ascending);
            } catch (...) {
                read->error = std::current_exception();
            }
        });
        scheduler->post([this, generation, read] { applyLibrarySourceRead(generation, read); }, 0, this);
    });
}

void LibraryModel::applyLibrarySourceRead(quint64 generation, const std::shared_ptr<LibrarySourceRead>& read)
{
    if (!read->fullLoad) {
        // A page asked for before the source was reloaded belongs to a list no longer shown.
        if (generation == librarySourceReloadGeneration) {
            if (read->page) {
                const LibraryPage& page = *read->page;
                if (!page.tracks.isEmpty()) {
                    m_sourceTracks.append(page.tracks); // in place: no copy of the whole list per page
                    Q_EMIT sourceTracksChanged();
                }
                setSourceTracksOffset(int(m_sourceTracks.size()));
                setSourceTrackTotalCount(int(page.totalCount));
                setSourceTracksHasMore(page.hasMore());
            } else if (read->error) {
                setLastError(librarySourceErrorMessage(read->error));
            }
        }
        setSourceTracksLoadingMore(false);
        return;
    }
    if (generation != librarySourceReloadGeneration)
        return; // the newer reload clears the loading flag when it lands
    if (read->albums)
        setSourceAlbums(*read->albums);
    if (read->artists) {
        setSourceArtists(*read->artists);
        loadArtistCoverAlbumsIfNeeded(sourceArtists(), 40);
    }
    if (read->page) {
        const LibraryPage& page = *read->page;
        setSourceTracks(page.tracks);
        setSourceTrackTotalCount(int(page.totalCount));
        setSourceTracksOffset(int(page.tracks.size()));
        setSourceTracksHasMore(page.hasMore());
    }
    if (read->error) {
        setLastError(librarySourceErrorMessage(read->error));
        librarySourceLoadedKey.reset();
    } else {
        librarySourceLoadedKey = librarySourceKey(read->folderId);
    }
    setSourceContentLoading(false);
}

void LibraryModel::beginLibrarySourceReload(bool clearPresentation)
{
    setSourceContentLoading(true);
    if (clearPresentation) {
        clearLibrarySourcePresentation();
        librarySourceLoadedKey.reset();
    }
    const quint64 generation = ++librarySourceReloadGeneration;
    if (deferredSectionWorkTask)
        deferredSectionWorkTask->cancel();
    const CancelToken task;
    deferredSectionWorkTask = task;
    m_scheduler.post(
        [this, task, generation] {
            if (task.isCancelled() || librarySourceReloadGeneration != generation)
                return;
            if (deferredSectionWorkTask == task)
                deferredSectionWorkTask.reset();
            if (navigation.section() != Section::library) {
                setSourceContentLoading(false);
                return;
            }
            reloadLibrarySourceData(generation);
        },
        0, this);
}

void LibraryModel::loadMoreLibrarySourceTracksIfNeeded()
{
    if (navigation.section() != Section::library || navigation.drill() || !sourceTracksHasMore()
        || sourceTracksLoadingMore())
        return;
    loadMoreLibrarySourceTracks();
}

void LibraryModel::loadMoreLibrarySourceTracks()
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo || !sourceTracksHasMore() || sourceTracksLoadingMore())
        return;
    setSourceTracksLoadingMore(true);
    auto read = std::make_shared<LibrarySourceRead>();
    read->fullLoad = false;
    read->folderId = selectedLibraryFolderId();
    const quint64 generation = librarySourceReloadGeneration;
    const qint64 offset = sourceTracksOffset();
    const SongsSortKey sort = songsBrowse.sortKey();
    const bool ascending = songsBrowse.sortAscending();
    Scheduler* scheduler = &m_scheduler;
    runLibrarySourceRead([this, scheduler, repo, read, generation, offset, sort, ascending] {
        try {
            read->page = repo->tracksPage(read->folderId, offset, kLibrarySourcePageSize, sort, ascending);
        } catch (...) {
            read->error = std::current_exception();
        }
        scheduler->post([this, generation, read] { applyLibrarySourceRead(generation, read); }, 0, this);
    });
}

QList<Track> LibraryModel::filterTracks(const QList<Track>& tracks, const std::optional<QString>& libraryFolderPathPrefix)
{
    if (!libraryFolderPathPrefix)
        return tracks;
    // Both sides cleaned: a prefix given with a trailing slash, or the root itself, still matches.
    const QString root = LibraryRepository::normalizeLibraryPathPrefixString(*libraryFolderPathPrefix);
    const QString under = root.endsWith(u'/') ? root : root + u'/';
    QList<Track> inside;
    for (const Track& track : tracks) {
        const QString path = LibraryRepository::normalizeLibraryPathPrefixString(track.path);
        if (path == root || path.startsWith(under))
            inside.append(track);
    }
    return inside;
}

} // namespace kavro
