// The Library section's content: the chosen source's albums, artists and track pages. The reads take
// a reader connection on the model's own worker (a large library's album and artist lists take a
// tenth of a second or more) and come back through the scheduler; a result applies only while
// librarySourceReloadGeneration is still the one it was read under, so a newer reload or another
// source always wins, and the lists shown before stay until the new ones replace them.
#include "KavroApp/Model/LibraryModel.h"

#include <atomic>
#include <mutex>
#include <QElapsedTimer>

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

// What one worker read brought back: the lists it reached before any failure.
struct LibraryModel::LibrarySourceRead {
    std::optional<qint64> folderId;
    std::shared_ptr<const PagedTrackList::Reading> songs; // what the songs' list reads from now on
    SongsSortKey sort = SongsSortKey::title;
    bool ascending = true;
    std::optional<QList<AlbumSummary>> albums;
    std::optional<QList<ArtistSummary>> artists;
    std::optional<LibraryPage> page;
    std::optional<TrackListTotals> totals; // the whole list's count and length, with the first page
    std::exception_ptr error; // the first part's that failed
    std::mutex mutex;         // guards error
    std::atomic_int partsLeft = 1;
    QElapsedTimer started;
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
        // The three parts of a full read at once.
        m_librarySourcePool.setMaxThreadCount(3);
    }
    m_librarySourcePool.start(std::move(work));
}

std::shared_ptr<const PagedTrackList::Reading> LibraryModel::librarySourceReading(std::shared_ptr<LibraryRepository> repository,
                                                                                 std::optional<qint64> libraryFolderId)
{
    // A folder page has no filter of its own.
    auto reading = std::make_shared<PagedTrackList::Reading>();
    reading->page = [repository, libraryFolderId](const QString&, qint64 offset, qint64 limit, SongsSortKey sort, bool ascending) {
        return repository->tracksPage(libraryFolderId, offset, limit, sort, ascending);
    };
    reading->totals = [repository, libraryFolderId](const QString&) { return repository->trackTotals(libraryFolderId); };
    reading->ids = [repository, libraryFolderId](const QString&, SongsSortKey sort, bool ascending) {
        return repository->trackIds(libraryFolderId, sort, ascending);
    };
    reading->tracksWithIds = [repository](const QList<qint64>& ids) { return repository->tracksMatchingOrderedIds(ids); };
    return reading;
}

void LibraryModel::clearLibrarySourcePresentation()
{
    setSourceAlbums({});
    setSourceArtists({});
    librarySourceTracks.bindReading(nullptr);
    librarySourceTracks.setTotalCount(0);
    librarySourceTracks.setTotalSeconds(0);
    librarySourceTracks.reset();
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
    read->started.start();
    // The songs come in the Songs order at the time of the reload; the list keeps it for every page.
    read->sort = songsBrowse.sortKey();
    read->ascending = songsBrowse.sortAscending();
    read->songs = librarySourceReading(repo, read->folderId);

    // The three lists are read side by side, each on its own reader connection: the album and artist
    // lists cost most of a large library's reload, and neither waits for the other. The last part to
    // finish hands the whole read back.
    Scheduler* scheduler = &m_scheduler;
    const auto part = [this, scheduler, read, generation](std::function<void()> readPart) {
        return [this, scheduler, read, generation, readPart = std::move(readPart)] {
            try {
                readPart();
            } catch (...) {
                const std::lock_guard lock(read->mutex);
                if (!read->error)
                    read->error = std::current_exception();
            }
            if (read->partsLeft.fetch_sub(1) == 1)
                scheduler->post([this, generation, read] { applyLibrarySourceRead(generation, read); }, 0, this);
        };
    };
    read->partsLeft = 3;
    runLibrarySourceRead(part([repo, read] { read->albums = repo->albums(read->folderId); }));
    runLibrarySourceRead(part([repo, read] { read->artists = repo->artists(read->folderId); }));
    runLibrarySourceRead(part([read] {
        read->totals = read->songs->totals(QString());
        read->page = read->songs->page(QString(), 0, kLibrarySourcePageSize, read->sort, read->ascending);
    }));
}

void LibraryModel::applyLibrarySourceRead(quint64 generation, const std::shared_ptr<LibrarySourceRead>& read)
{
    if (generation != librarySourceReloadGeneration)
        return; // the newer reload clears the loading flag when it lands
    KavroPerf::logMeasurement(u"selectSectionDeferred(librarySource)", read->started.nsecsElapsed() / 1e6);
    if (read->albums)
        setSourceAlbums(*read->albums);
    if (read->artists) {
        setSourceArtists(*read->artists);
        loadArtistCoverAlbumsIfNeeded(sourceArtists(), 40);
    }
    if (read->page)
        librarySourceTracks.adoptFirstPage(read->songs, read->sort, read->ascending, *read->page, read->totals);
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

void LibraryModel::forgetLibrarySourceList()
{
    librarySourceLoadedKey.reset();
    ++librarySourceReloadGeneration;
    // No newer read follows to clear the flag of the one dropped.
    setSourceContentLoading(false);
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
