// Playlist actions of the model: create, rename, delete, reorder, add tracks, remove an entry and
// refresh a snapshot, and the read of the playlists with their counts and covers. Writes run one
// after another on the playlist write thread, one short transaction each: a commit waits for the
// disk's sync, which must not stall a frame. The lists they change are patched at once where the
// change is known beforehand and read again on a worker once the queue is empty.
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/RunOnPool.h"

#include "LibraryCore/Repository/LibraryRepositoryError.h"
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

} // namespace

QString LibraryModel::unreadablePlaylistsSentence(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        if (!name.trimmed().isEmpty())
            quoted.append(QStringLiteral("\u201C%1\u201D").arg(name));
    const qsizetype count = names.size();
    QString sentence = count == 1 ? QStringLiteral("1 playlist couldn\u2019t be read and is hidden")
                                  : QStringLiteral("%1 playlists couldn\u2019t be read and are hidden").arg(count);
    if (!quoted.isEmpty())
        sentence += QStringLiteral(": ") + quoted.join(QStringLiteral(", "));
    return sentence + u'.';
}

LibraryModel::PlaylistsRead LibraryModel::readPlaylists(LibraryRepository& repository, const QSet<qint64>& favouriteTrackIds)
{
    // The covers on a reader of their own while the counts run; waited for before returning, so
    // the reference it holds stays good.
    QFuture<PlaylistCovers> covers = QtConcurrent::run(
        &coverReadPool(), [&repository] { return repository.playlistCoverAlbums(kCoverAlbumsPerPlaylist); });
    PlaylistsRead read;
    try {
        read.playlists = repository.playlists(&read.unreadable);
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
    // A read taken while writes are queued may miss them and undo what the view shows; the queue's
    // last landing reads again.
    if (generation != playlistsReloadGeneration || playlistWritesPending())
        return;
    setPlaylists(read.playlists);
    if (read.unreadable != reportedUnreadablePlaylists) {
        reportedUnreadablePlaylists = read.unreadable;
        if (!read.unreadable.isEmpty())
            setLastError(unreadablePlaylistsSentence(read.unreadable));
    }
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

QFuture<bool> LibraryModel::queuePlaylistWrite(std::function<void(LibraryRepository&)> write, std::function<void(bool)> landed)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    ++m_playlistWritesPending;
    // A read already running may miss this write: it is dropped on arrival.
    ++playlistsReloadGeneration;
    return runOnPoolThenLand(
        m_playlistWritePool, this,
        [repo, write = std::move(write)]() -> std::optional<QString> {
            try {
                write(*repo);
                return std::nullopt;
            } catch (const std::exception& error) {
                return LibraryErrorDescription::userMessage(error);
            }
        },
        [this, landed = std::move(landed)](const std::optional<QString>& error) {
            --m_playlistWritesPending;
            if (error)
                setLastError(error);
            if (landed)
                landed(!error);
            if (!playlistWritesPending())
                reloadPlaylistsInBackground();
            return !error;
        });
}

void LibraryModel::queuePlaylistEntriesWrite(std::function<void(LibraryRepository&)> write)
{
    ++m_playlistEntryWritesPending;
    if (openPlaylist(navigation))
        ++drillTracksLoadGeneration;
    queuePlaylistWrite(std::move(write), [this](bool) {
        if (--m_playlistEntryWritesPending == 0 && openPlaylist(navigation))
            loadDrillTracks();
    });
}

QFuture<std::optional<Playlist>> LibraryModel::createPlaylist(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || !repository())
        return QtFuture::makeReadyFuture(std::optional<Playlist>());
    auto created = std::make_shared<std::optional<Playlist>>();
    auto promise = std::make_shared<QPromise<std::optional<Playlist>>>();
    promise->start();
    queuePlaylistWrite([created, trimmed](LibraryRepository& repo) { *created = repo.createPlaylistRecord(trimmed); },
                       [this, created, promise](bool ok) {
                           if (ok) {
                               // Listed at once (its sort order is the highest, so it goes last);
                               // the worker's read follows.
                               QList<Playlist> listed = playlists();
                               listed.append(**created);
                               setPlaylists(listed);
                               PlaylistCounts counts = playlistTrackCountsById();
                               counts.insert((*created)->id, 0);
                               setPlaylistTrackCountsById(counts);
                               Q_EMIT playlistCreated((*created)->id);
                           }
                           promise->addResult(ok ? *created : std::nullopt);
                           promise->finish();
                       });
    return promise->future();
}

void LibraryModel::renamePlaylist(const Playlist& playlist, const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || !repository())
        return;
    const qint64 id = playlist.id;
    queuePlaylistWrite([id, trimmed](LibraryRepository& repo) { repo.renamePlaylist(id, trimmed); });
    QList<Playlist> listed = playlists();
    for (Playlist& entry : listed)
        if (entry.id == id)
            entry.name = trimmed;
    setPlaylists(listed);
    refreshOpenPlaylistRoute();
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
    if (!repository())
        return;
    queuePlaylistWrite([id](LibraryRepository& repo) { repo.deletePlaylist(id); });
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
}

void LibraryModel::reorderPlaylists(const QList<qint64>& orderedIds)
{
    if (!repository() || orderedIds.isEmpty())
        return;
    queuePlaylistWrite([orderedIds](LibraryRepository& repo) { repo.reorderPlaylists(orderedIds); });
    // The listed ones in the new order, the rest after them as they were.
    QList<Playlist> listed = playlists();
    std::stable_sort(listed.begin(), listed.end(), [&](const Playlist& a, const Playlist& b) {
        const qsizetype ia = orderedIds.indexOf(a.id);
        const qsizetype ib = orderedIds.indexOf(b.id);
        return (ia < 0 ? orderedIds.size() : ia) < (ib < 0 ? orderedIds.size() : ib);
    });
    setPlaylists(listed);
}

void LibraryModel::addTracksToPlaylist(const QList<Track>& tracks, const Playlist& playlist)
{
    QList<qint64> ids;
    for (const Track& track : tracks)
        if (track.id > 0)
            ids.append(track.id);
    if (!repository() || ids.isEmpty())
        return;
    if (!playlist.takesTracks()) {
        setLastError(LibraryRepositoryError(LibraryRepositoryError::Kind::playlistTakesNoTracks).errorDescription());
        return;
    }
    const qint64 id = playlist.id;
    queuePlaylistEntriesWrite([id, ids](LibraryRepository& repo) { repo.addTracksToPlaylist(id, ids); });
    // The card counts them at once (an ordinary playlist's rows and a snapshot's alike).
    PlaylistCounts counts = playlistTrackCountsById();
    if (const auto found = counts.find(id); found != counts.end()) {
        *found += ids.size();
        setPlaylistTrackCountsById(counts);
    }
}

QList<Playlist> LibraryModel::playlistsTakingTracks() const
{
    QList<Playlist> taking;
    for (const Playlist& playlist : playlists())
        if (playlist.takesTracks())
            taking.append(playlist);
    return taking;
}

void LibraryModel::removePlaylistEntry(qint64 entryId)
{
    const Playlist* open = openPlaylist(navigation);
    if (!repository() || (open && open->isSmart() && open->isLive))
        return;
    queuePlaylistEntriesWrite([entryId](LibraryRepository& repo) { repo.removePlaylistEntry(entryId); });
    // The open page lists the entry: its playlist's count drops at once; the covers come with the
    // worker's read and the page reads its entries again.
    const QList<PlaylistEntry>& shown = playlistEntries();
    const auto entry = std::find_if(shown.cbegin(), shown.cend(), [&](const PlaylistEntry& e) { return e.id == entryId; });
    if (entry == shown.cend())
        return;
    PlaylistCounts counts = playlistTrackCountsById();
    if (const auto found = counts.find(entry->playlistId); found != counts.end()) {
        *found = std::max<qint64>(0, *found - 1);
        setPlaylistTrackCountsById(counts);
    }
}

void LibraryModel::refreshSmartPlaylistSnapshot(const Playlist& playlist)
{
    if (!repository() || !playlist.isSmart() || playlist.isLive)
        return;
    const qint64 id = playlist.id;
    queuePlaylistEntriesWrite(
        [id, favourites = favouriteTrackIds()](LibraryRepository& repo) { repo.refreshSmartPlaylistSnapshot(id, favourites); });
}

} // namespace kavro
