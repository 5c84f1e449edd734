// Playlist actions of the model: create, rename, delete, reorder, add tracks, remove an entry and
// refresh a snapshot, and the read of the playlists with their counts and covers. Writes run here on
// the main thread, one short transaction each; the lists they change are patched at once and read
// again on a worker, so a write never waits for a reload.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/RunOnPool.h"

#include "LibraryCore/Repository/LibraryRepositoryTypes.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/MainThreadContext.h"

#include <QPromise>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace kavro {

namespace {

using DrillRoute = LibraryNavigation::DrillRoute;

constexpr int kCoverAlbumsPerPlaylist = 4;

// Off the global pool: Qt's painting splits its work onto that one and the main thread waits for it.
QThreadPool& coverReadPool()
{
    static QThreadPool* const pool = namedPool(QStringLiteral("kavro.playlists.covers"), 2); // a reload's and a browse reload's
    return *pool;
}

const Playlist* openPlaylist(const MainSurfaceNavigationStore& navigation)
{
    const auto& drill = navigation.drill();
    const auto* open = drill ? drill->as<DrillRoute::PlaylistDetail>() : nullptr;
    return open ? &open->playlist : nullptr;
}

// Runs one repository write; its error becomes lastError. True when it went through.
template <typename F>
bool write(LibraryModel& model, F&& fn)
{
    try {
        fn();
        return true;
    } catch (const std::exception& error) {
        model.setLastError(LibraryErrorDescription::userMessage(error));
        return false;
    }
}

} // namespace

LibraryModel::PlaylistsRead LibraryModel::readPlaylists(LibraryRepository& repository, const QSet<qint64>& favouriteTrackIds)
{
    // The covers on a reader of their own while the counts run; waited for before returning, so
    // the reference it holds stays good.
    QFuture<PlaylistCovers> covers = QtConcurrent::run(
        &coverReadPool(), [&repository] { return repository.playlistCoverAlbums(kCoverAlbumsPerPlaylist); });
    PlaylistsRead read;
    try {
        read.playlists = repository.playlists();
        read.counts = repository.playlistTrackCounts(favouriteTrackIds);
    } catch (...) {
        covers.waitForFinished();
        throw;
    }
    try {
        read.covers = covers.result();
    } catch (const QUnhandledException& wrapped) {
        // The read's own error, so the user reads its sentence.
        if (wrapped.exception())
            std::rethrow_exception(wrapped.exception());
        throw;
    }
    return read;
}

void LibraryModel::applyPlaylistsRead(quint64 generation, const PlaylistsRead& read)
{
    if (generation != playlistsReloadGeneration)
        return;
    setPlaylists(read.playlists);
    setPlaylistTrackCountsById(read.counts);
    setPlaylistCoverAlbumsById(read.covers);
    refreshOpenPlaylistRoute();
}

QFuture<void> LibraryModel::reloadPlaylistsInBackground()
{
    const quint64 generation = ++playlistsReloadGeneration;
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo)
        return QtFuture::makeReadyFuture();
    struct Outcome {
        PlaylistsRead read;
        std::optional<QString> error;
    };
    const QPointer<LibraryModel> self(this);
    return runOnPoolThenLand(m_libraryWorkPool, mainThreadContext(),
                     [repo, favourites = favouriteTrackIds()] {
                         Outcome outcome;
                         try {
                             outcome.read = readPlaylists(*repo, favourites);
                         } catch (const std::exception& error) {
                             outcome.error = LibraryErrorDescription::userMessage(error);
                         }
                         return outcome;
                     },
        [self, generation](const Outcome& outcome) {
            if (!self || generation != self->playlistsReloadGeneration)
                return;
            if (outcome.error)
                self->setLastError(outcome.error);
            else
                self->applyPlaylistsRead(generation, outcome.read);
        });
}

void LibraryModel::refreshOpenPlaylistRoute()
{
    const Playlist* open = openPlaylist(navigation);
    if (!open)
        return;
    const QList<Playlist>& listed = playlists();
    const auto found = std::find_if(listed.cbegin(), listed.cend(), [&](const Playlist& p) { return p.id == open->id; });
    if (found == listed.cend() || *found == *open)
        return;
    // Same playlist, newer record: the page keeps its entries and only its header changes.
    const std::optional<LibraryNavigation::DrillContext> context = navigation.drillContext();
    navigation.setDrill(DrillRoute::playlist(*found));
    if (context && context->route.as<DrillRoute::PlaylistDetail>())
        navigation.setDrillContext(LibraryNavigation::DrillContext{DrillRoute::playlist(*found), context->tracks});
    // A read of the entries begun for the old record would be dropped on arrival.
    if (playlistEntriesLoading())
        loadDrillTracks();
}

std::optional<Playlist> LibraryModel::createPlaylist(const QString& name)
{
    const QString trimmed = name.trimmed();
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (trimmed.isEmpty() || !repo)
        return std::nullopt;
    std::optional<Playlist> created;
    if (!write(*this, [&] { created = repo->createPlaylistRecord(trimmed); }))
        return std::nullopt;
    // Listed at once (its sort order is the highest, so it goes last); the worker's read follows.
    QList<Playlist> listed = playlists();
    listed.append(*created);
    setPlaylists(listed);
    PlaylistCounts counts = playlistTrackCountsById();
    counts.insert(created->id, 0);
    setPlaylistTrackCountsById(counts);
    reloadPlaylistsInBackground();
    return created;
}

void LibraryModel::renamePlaylist(const Playlist& playlist, const QString& name)
{
    const QString trimmed = name.trimmed();
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (trimmed.isEmpty() || !repo)
        return;
    if (!write(*this, [&] { repo->renamePlaylist(playlist.id, trimmed); }))
        return;
    QList<Playlist> listed = playlists();
    for (Playlist& entry : listed)
        if (entry.id == playlist.id)
            entry.name = trimmed;
    setPlaylists(listed);
    refreshOpenPlaylistRoute();
    reloadPlaylistsInBackground();
}

void LibraryModel::reloadOpenSmartPlaylistIn(const QSet<qint64>& playlistIds)
{
    // The open page lists what matches now, as its card counts it.
    if (const Playlist* open = openPlaylist(navigation); open && open->isSmart() && playlistIds.contains(open->id))
        loadDrillTracks();
}

void LibraryModel::deletePlaylist(const Playlist& playlist)
{
    // The id alone from here on: closing the page may destroy the record the caller passed.
    const qint64 id = playlist.id;
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo)
        return;
    if (!write(*this, [&] { repo->deletePlaylist(id); }))
        return;
    if (const Playlist* open = openPlaylist(navigation); open && open->id == id)
        closeDrill();
    QList<Playlist> listed = playlists();
    listed.removeIf([&](const Playlist& p) { return p.id == id; });
    setPlaylists(listed);
    PlaylistCounts counts = playlistTrackCountsById();
    counts.remove(id);
    setPlaylistTrackCountsById(counts);
    PlaylistCovers covers = playlistCoverAlbumsById();
    covers.remove(id);
    setPlaylistCoverAlbumsById(covers);
    reloadPlaylistsInBackground();
}

void LibraryModel::reorderPlaylists(const QList<qint64>& orderedIds)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo || orderedIds.isEmpty())
        return;
    if (!write(*this, [&] { repo->reorderPlaylists(orderedIds); }))
        return;
    // The listed ones in the new order, the rest after them as they were.
    QList<Playlist> listed = playlists();
    std::stable_sort(listed.begin(), listed.end(), [&](const Playlist& a, const Playlist& b) {
        const qsizetype ia = orderedIds.indexOf(a.id);
        const qsizetype ib = orderedIds.indexOf(b.id);
        return (ia < 0 ? orderedIds.size() : ia) < (ib < 0 ? orderedIds.size() : ib);
    });
    setPlaylists(listed);
    reloadPlaylistsInBackground();
}

void LibraryModel::addTracksToPlaylist(const QList<Track>& tracks, const Playlist& playlist)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    QList<qint64> ids;
    for (const Track& track : tracks)
        if (track.id > 0)
            ids.append(track.id);
    if (!repo || ids.isEmpty())
        return;
    if (!write(*this, [&] { repo->addTracksToPlaylist(playlist.id, ids); }))
        return;
    reloadPlaylistsInBackground();
    if (const Playlist* open = openPlaylist(navigation); open && open->id == playlist.id)
        loadDrillTracks();
}

void LibraryModel::removePlaylistEntry(qint64 entryId)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    const Playlist* open = openPlaylist(navigation);
    if (!repo || (open && open->isSmart() && open->isLive))
        return;
    std::optional<qint64> playlistId;
    if (!write(*this, [&] {
            playlistId = repo->playlistIdForEntry(entryId);
            repo->removePlaylistEntry(entryId);
        }))
        return;
    if (playlistId) {
        PlaylistCounts counts = playlistTrackCountsById();
        if (const auto found = counts.find(*playlistId); found != counts.end())
            *found = std::max<qint64>(0, *found - 1);
        setPlaylistTrackCountsById(counts);
    }
    // The covers come with the worker's read; the page reads its entries again.
    reloadPlaylistsInBackground();
    if (open)
        loadDrillTracks();
}

void LibraryModel::refreshSmartPlaylistSnapshot(const Playlist& playlist)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo || !playlist.isSmart() || playlist.isLive)
        return;
    if (!write(*this, [&] { repo->refreshSmartPlaylistSnapshot(playlist.id, favouriteTrackIds()); }))
        return;
    reloadPlaylistsInBackground();
    if (const Playlist* open = openPlaylist(navigation); open && open->id == playlist.id)
        loadDrillTracks();
}

} // namespace kavro
