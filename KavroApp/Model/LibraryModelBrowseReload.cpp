// Refreshing the browse lists from the repository, and the album-summary helpers of artist pages.
#include "KavroApp/Model/LibraryModel.h"

#include "KavroApp/Model/ManagedLibraryFolder.h"
#include "KavroApp/Model/RunOnPool.h"
#include "KavroApp/Model/VariousArtistsAlbumFormatting.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Database/DatabaseError.h"
#include "LibraryCore/Database/LibrarySchemaRepair.h"
#include "LibraryCore/Support/Collation.h"
#include "LibraryCore/Support/KavroPerf.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/MetadataUnicodeNormalization.h"

#include <QLoggingCategory>
#include <sqlite3.h>
#include <QPromise>
#include <QThreadPool>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

Q_LOGGING_CATEGORY(lcBrowseReload, "kavro.model.browse")

namespace kavro {

namespace {

// Every list of one browse reload. A cancelled read stops at a point and holds what it read up
// to there; a failed one holds only its error.
struct BrowseMetadataRead {
    enum class Reach { nothing, folders, lists, everything };
    Reach reach = Reach::nothing;
    std::optional<QString> error; // the user's sentence for the first failure
    QList<LibraryFolderRoot> folders;
    QHash<qint64, int> failureCounts;
    QList<ArtistSummary> artists;
    QList<AlbumSummary> albums;
    QList<BrowseTagSummary> genres;
    QList<BrowseTagSummary> composers;
    qint64 trackCount = 0;
    int unassignedTrackCount = 0;
    bool hasListenActivity = false;
    LibraryModel::PlaylistsRead playlists;
    quint64 playlistsGeneration = 0; // the model's playlist generation when the read began
    // A failed playlist read leaves the playlists as they were; the other lists still apply.
    std::optional<QString> playlistsError;
    // The file takes no writes (read-only, a full disk): the lists are read as stored, and this says why.
    std::optional<QString> writeRefused;
};

QString browseReadErrorMessage(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const QUnhandledException& wrapped) {
        // A list read on the pool: its own error decides a schema repair, not the wrapper's.
        if (wrapped.exception())
            return browseReadErrorMessage(wrapped.exception());
        return LibraryErrorDescription::userMessage(wrapped);
    } catch (const std::exception& e) {
        return LibraryErrorDescription::userMessage(e);
    } catch (...) {
        return QStringLiteral("The library could not be read.");
    }
}

// What the managed folder's row needs from the settings store, taken on the main thread before
// either form reads. One unwritable music folder must not blank every list: it is a convenience.
std::optional<ManagedLibraryFolder::Registration> managedFolderForReload(SettingsStore& settings)
{
    try {
        return ManagedLibraryFolder::registration(settings);
    } catch (const std::exception& error) {
        qCWarning(lcBrowseReload) << "managed music folder not registered:" << LibraryErrorDescription::userMessage(error);
        return std::nullopt;
    }
}

// On the thread that reads: its look-ups wait for a free reader, which a frame cannot.
void provisionManagedFolderForReload(LibraryRepository& repo, const std::optional<ManagedLibraryFolder::Registration>& folder)
{
    if (!folder)
        return;
    try {
        ManagedLibraryFolder::provision(repo, *folder);
    } catch (const std::exception& error) {
        qCWarning(lcBrowseReload) << "managed music folder not registered:" << LibraryErrorDescription::userMessage(error);
    }
}

// The lists' reads run here, not on the global pool: Qt's painting splits its work onto that pool
// and the main thread waits for it, so reads of a whole library there froze the window for as long.
QThreadPool& browseListReadPool()
{
    static QThreadPool* const pool = namedPool(QStringLiteral("kavro.browseReload.lists"), 4); // albums, genres, composers, playlists
    return *pool;
}

// Artwork cached under a spelling no album carries now (two spellings merged, an album respelled as
// most of its tracks spell it) follows the album of those names by their keys, so its tile keeps
// its cover; a release no longer told apart falls back to the only album of that name, as a
// favourite does. An album with artwork of its own keeps it.
void followCachedArtworkToTheirAlbums(const LibraryDatabase& database, const QList<AlbumSummary>& albums)
{
    QSet<QString> current;
    for (const AlbumSummary& album : albums)
        current.insert(album.albumKey);
    QList<std::pair<QString, ArtworkKey>> stale;
    database.dbWriter->read([&](Connection& db) {
        db.fetchAll(QStringLiteral("SELECT album_key FROM artwork_cache"), [&](const Statement& row) {
            const QString key = row.text(0);
            if (!current.contains(key))
                if (const std::optional<ArtworkKey> parts = ArtworkKey::fromStorageKey(key))
                    stale.append({key, *parts});
        });
    });
    if (stale.isEmpty())
        return;
    using namespace MetadataUnicodeNormalization;
    const auto identity = [](const QString& artist, const QString& album) {
        return browseArtistCompareKey(artist) + QChar(0x1F) + browseAlbumCompareKey(album);
    };
    QSet<QString> names;
    for (const auto& entry : std::as_const(stale))
        names.insert(identity(entry.second.artist, entry.second.album));
    QHash<QString, QHash<QString, const AlbumSummary*>> byName;
    for (const AlbumSummary& album : albums)
        if (const QString name = identity(album.artist, album.album); names.contains(name))
            byName[name].insert(album.release, &album);
    QList<std::pair<QString, const AlbumSummary*>> moves;
    for (const auto& [key, parts] : std::as_const(stale)) {
        const QHash<QString, const AlbumSummary*> releases = byName.value(identity(parts.artist, parts.album));
        if (const auto exact = releases.constFind(parts.release); exact != releases.cend())
            moves.append({key, *exact});
        else if (releases.size() == 1)
            moves.append({key, *releases.cbegin()});
    }
    if (moves.isEmpty())
        return;
    database.dbWriter->write([&](Connection& db) {
        for (const auto& [from, album] : std::as_const(moves))
            db.run(QStringLiteral("UPDATE OR IGNORE artwork_cache SET album_key = ?, artist = ?, album = ? WHERE album_key = ?"),
                   album->albumKey, album->artist, album->album, from);
    });
}

// The one read of a browse reload, on whichever thread the caller runs it.
BrowseMetadataRead readBrowseMetadata(LibraryRepository& repo, LibraryModelGenreSource& tags,
                                      const QSet<qint64>& favouriteTrackIds, quint64 playlistsGeneration,
                                      const CancelToken& cancel)
{
    BrowseMetadataRead read;
    read.playlistsGeneration = playlistsGeneration;
    const auto fail = [&read](std::exception_ptr error) {
        if (!read.error)
            read.error = browseReadErrorMessage(error);
    };
    try {
        read.folders = repo.allLibraryFolders();
        read.failureCounts = repo.indexingFailureCountsByFolder();
    } catch (...) {
        fail(std::current_exception());
        return read;
    }
    if (cancel.isCancelled()) {
        read.reach = BrowseMetadataRead::Reach::folders;
        return read;
    }
    try {
        repo.reconcileBrowseAlbumFacetRows();
    } catch (const DatabaseError& error) {
        // A file that takes no writes (read-only, a full disk) still shows what it holds: the
        // library is listed as stored, beside the sentence that says why nothing is saved.
        const int code = error.fileResultCode();
        if (code != SQLITE_READONLY && code != SQLITE_FULL) {
            fail(std::current_exception());
            return read;
        }
        read.writeRefused = LibraryErrorDescription::userMessage(error);
    } catch (...) {
        fail(std::current_exception());
        return read;
    }
    // The lists are independent reads: each on a reader connection of its own, at once. Every
    // future is waited for before returning, so the references they hold stay good.
    QThreadPool* pool = &browseListReadPool();
    QFuture<QList<AlbumSummary>> albums = QtConcurrent::run(pool, [&repo] { return repo.albums(); });
    QFuture<QList<BrowseTagSummary>> genres = QtConcurrent::run(pool, [&repo, &tags] { return tags.genres(repo); });
    QFuture<QList<BrowseTagSummary>> composers = QtConcurrent::run(pool, [&repo, &tags] { return tags.composers(repo); });
    QFuture<LibraryModel::PlaylistsRead> playlists = QtConcurrent::run(
        pool, [&repo, &favouriteTrackIds] { return LibraryModel::readPlaylists(repo, favouriteTrackIds); });
    try {
        read.artists = repo.artists();
        read.trackCount = repo.trackCount();
        read.unassignedTrackCount = repo.unassignedIndexedTrackCount();
    } catch (...) {
        fail(std::current_exception());
    }
    try {
        read.hasListenActivity = repo.libraryHasListenActivity();
    } catch (...) {
        read.hasListenActivity = false; // a failed look counts as no activity
    }
    const auto take = [&fail](auto& future, auto& into) {
        try {
            into = future.result();
        } catch (...) {
            fail(std::current_exception());
        }
    };
    take(albums, read.albums);
    if (!read.error && !read.writeRefused) {
        try {
            followCachedArtworkToTheirAlbums(repo.database(), read.albums);
        } catch (const std::exception& error) {
            // The rows stay as they were: a tile whose cover did not follow reads it from its files.
            qCWarning(lcBrowseReload) << "cached artwork did not follow its albums:" << error.what();
        }
    }
    take(genres, read.genres);
    take(composers, read.composers);
    try {
        read.playlists = playlists.result();
    } catch (...) {
        read.playlistsError = browseReadErrorMessage(std::current_exception());
    }
    if (read.error)
        return read;
    // Checked once every list is in, so a cancel met while they load stops at the same point.
    read.reach = cancel.isCancelled() ? BrowseMetadataRead::Reach::lists : BrowseMetadataRead::Reach::everything;
    return read;
}

// Publishes a read that did not fail, as far as it reached.
void applyBrowseMetadataRead(LibraryModel& model, const BrowseMetadataRead& read)
{
    using Reach = BrowseMetadataRead::Reach;
    if (read.reach == Reach::nothing)
        return;
    if (read.writeRefused)
        model.setLastError(read.writeRefused);
    model.setLibraryFolders(read.folders);
    model.setIndexingFailureCountsByFolder(read.failureCounts);
    if (const auto selected = model.selectedLibraryFolderId()) {
        const bool stillShown = std::any_of(read.folders.cbegin(), read.folders.cend(),
                                            [&](const LibraryFolderRoot& f) { return f.id == *selected && f.isVisible; });
        if (!stillShown)
            model.setSelectedLibraryFolderId(std::nullopt);
    }
    if (read.reach == Reach::folders)
        return;

    model.setArtists(read.artists);
    model.setAlbums(read.albums);
    // A favourite follows its album to a new spelling; one whose album is gone is dropped for good.
    model.pruneStaleFavouriteAlbumKeys();
    KavroPerf::measure(u"loadFavouriteBrowseAlbums", [&model] { model.loadFavouriteBrowseAlbums(); });
    model.setGenres(read.genres);
    model.setComposers(read.composers);
    if (read.playlistsError)
        model.setLastError(read.playlistsError);
    else
        model.applyPlaylistsRead(read.playlistsGeneration, read.playlists);
    if (read.reach == Reach::lists)
        return;

    model.setLibraryTrackCount(read.trackCount);
    model.reloadSongsAfterLibraryChange();
    model.setUnassignedIndexedTrackCount(read.unassignedTrackCount);
    model.setHomeHasListenActivity(read.hasListenActivity);
}

} // namespace

QFuture<void> LibraryModel::reloadBrowseMetadataInBackground()
{
    const quint64 generation = ++m_browseReloadGeneration;
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo)
        return QtFuture::makeReadyFuture();
    const std::optional<ManagedLibraryFolder::Registration> managedFolder = managedFolderForReload(m_settings);
    auto applied = std::make_shared<QPromise<void>>();
    applied->start();
    QFuture<void> future = applied->future();
    QPointer<LibraryModel> self(this);
    Scheduler* scheduler = &m_scheduler;
    const std::shared_ptr<LibraryModelGenreSource> tags = m_genreSource;
    const QSet<qint64> favourites = favouriteTrackIds();
    const quint64 playlistsGeneration = ++playlistsReloadGeneration;
    (void)QtConcurrent::run(&m_libraryWorkPool,
                            [repo, tags, favourites, playlistsGeneration, managedFolder] {
                                provisionManagedFolderForReload(*repo, managedFolder);
                                return readBrowseMetadata(*repo, *tags, favourites, playlistsGeneration, CancelToken());
                            })
        .then(QtFuture::Launch::Sync, [self, scheduler, generation, applied](const BrowseMetadataRead& read) {
            // A dropped post releases the promise, which ends the future cancelled.
            scheduler->post(
                [self, generation, applied, read] {
                    if (self && self->m_browseReloadGeneration == generation) {
                        // A failure is met again on the main thread, where the writer can repair
                        // the schema and the error reaches lastError.
                        if (read.error) {
                            self->reloadBrowseMetadata(false);
                        } else {
                            self->holdExpandedAlbumForLibraryChange();
                            applyBrowseMetadataRead(*self, read);
                            self->reloadShownSectionAfterBrowseReload();
                        }
                    }
                    applied->finish();
                },
                0, self.data());
        });
    return future;
}

void LibraryModel::reloadBrowseMetadata(bool retryingSchemaRepair, const CancelToken& cancel)
{
    ++m_browseReloadGeneration; // a background read begun before lands after this one: drop it
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo || cancel.isCancelled())
        return;
    provisionManagedFolderForReload(*repo, managedFolderForReload(m_settings));
    if (cancel.isCancelled())
        return;
    const BrowseMetadataRead read =
        readBrowseMetadata(*repo, *m_genreSource, favouriteTrackIds(), ++playlistsReloadGeneration, cancel);
    if (!read.error) {
        if (read.reach == BrowseMetadataRead::Reach::everything)
            holdExpandedAlbumForLibraryChange();
        applyBrowseMetadataRead(*this, read);
        if (read.reach == BrowseMetadataRead::Reach::everything)
            reloadShownSectionAfterBrowseReload();
        return;
    }
    const std::shared_ptr<LibraryDatabase> database = db();
    if (retryingSchemaRepair || !LibraryErrorDescription::isLibrarySchemaMismatchMessage(*read.error) || !database) {
        setLastError(*read.error);
        return;
    }
    try {
        LibrarySchemaRepair::repairIfNeeded(*database->dbWriter);
    } catch (const std::exception& repairError) {
        setLastError(LibraryErrorDescription::userMessage(repairError));
        return;
    }
    reloadBrowseMetadata(true, cancel);
}

void LibraryModel::reloadShownSectionAfterBrowseReload()
{
    // The listening-context counts join here once they exist.
    // The library changed: a folder list not shown now reads again at its next entry, else it would
    // come back with the rows and totals of before (a removal made in Songs still listed).
    if (navigation.section() != Section::library)
        forgetLibrarySourceList();
    followShownDrillAfterLibraryChange();
    reloadExpandedAlbumAfterLibraryChange();
    if (navigation.section() == Section::search) {
        // The results shown read again; a draft still waiting on its pause reads the library of now.
        if (!searchDebounceTask && !searchInputDraft().trimmed().isEmpty())
            performGroupedSearch(true);
    } else if (!searchQuery().isEmpty() || m_groupedSearchInFlight) {
        // Results kept off screen are stale: they go with any search still reading (its answer would
        // land after and put them back), so the next entry reads again.
        ++m_groupedSearchGeneration;
        setSearchResults(SearchResults::empty());
        if (m_groupedSearchInFlight)
            finishGroupedSearch();
    }
    setShownPagesReloadGeneration(shownPagesReloadGeneration() + 1);
    switch (navigation.section()) {
    case Section::library:
        reloadLibrarySourceData();
        break;
    case Section::home:
        if (libraryTrackCount() != 0 && homeHasListenActivity())
            reloadHomeHighlights();
        break;
    case Section::genres:
        // The genre list keeps its selection only while that genre survived the reload.
        if (!navigation.drill())
            applyDefaultGenreListSelectionIfNeeded();
        break;
    default:
        break;
    }
}

QList<AlbumSummary> LibraryModel::deduplicatedBrowseAlbumSummaries(const QList<AlbumSummary>& albums)
{
    QList<AlbumSummary> kept;
    QHash<QString, qsizetype> indexByKey;
    for (const AlbumSummary& summary : albums) {
        // Two releases of one title stay two albums.
        const QString key = MetadataUnicodeNormalization::browseAlbumCompareKey(summary.artist) + u'|'
            + MetadataUnicodeNormalization::browseAlbumCompareKey(summary.album) + u'|' + summary.release;
        const auto found = indexByKey.constFind(key);
        if (found == indexByKey.cend()) {
            indexByKey.insert(key, kept.size());
            kept.append(summary);
            continue;
        }
        AlbumSummary& current = kept[*found];
        if (summary.trackCount > current.trackCount
            || (summary.trackCount == current.trackCount && summary.maxTrackId > current.maxTrackId))
            current = summary;
    }
    const QCollator collator = Collation::localizedCaseInsensitive();
    std::stable_sort(kept.begin(), kept.end(),
                     [&](const AlbumSummary& a, const AlbumSummary& b) { return collator.compare(a.album, b.album) < 0; });
    return kept;
}

QList<AlbumSummary> LibraryModel::albumSummariesGroupedByEmbeddedAlbumTitle(const QList<Track>& tracks,
                                                                            const QString& browseHeadliner)
{
    QList<QString> order;
    QHash<QString, QList<Track>> groups;
    for (const Track& track : tracks) {
        // The library's own keys: "Delta" and "ＤＥＬＴＡ" are one artist, as on the artist's page.
        const QString key = MetadataUnicodeNormalization::browseArtistCompareKey(track.artist) + QChar(0x1E)
            + MetadataUnicodeNormalization::browseAlbumCompareKey(track.album);
        if (!groups.contains(key))
            order.append(key);
        groups[key].append(track);
    }
    const QCollator pathOrder = Collation::localizedCaseInsensitive(true);
    QList<AlbumSummary> summaries;
    for (const QString& key : order) {
        QList<Track> group = groups.value(key);
        std::stable_sort(group.begin(), group.end(),
                         [&](const Track& a, const Track& b) { return pathOrder.compare(a.path, b.path) < 0; });
        AlbumSummary summary;
        summary.album = group.first().album.trimmed();
        summary.albumKey = ArtworkKey::storageKey(browseHeadliner, summary.album);
        summary.artist = browseHeadliner;
        summary.trackCount = group.size();
        for (const Track& track : group) {
            summary.playCount += track.playCount;
            summary.maxTrackId = std::max(summary.maxTrackId, track.id);
        }
        summary.representativeGenre = normalizedDistinctGenreLine(group);
        summary.representativeCompiledBy = VariousArtistsAlbumFormatting::representativeCompiledBy(group);
        summary.representativeAlbumArtist = VariousArtistsAlbumFormatting::representativeAlbumArtist(group);
        summaries.append(summary);
    }
    const QCollator titleOrder = Collation::localizedCaseInsensitive();
    std::stable_sort(summaries.begin(), summaries.end(),
                     [&](const AlbumSummary& a, const AlbumSummary& b) { return titleOrder.compare(a.album, b.album) < 0; });
    return summaries;
}

std::optional<QString> LibraryModel::normalizedDistinctGenreLine(const QList<Track>& tracks)
{
    QStringList kept;
    QSet<QString> seen;
    for (const Track& track : tracks) {
        if (!track.genre)
            continue;
        const QString genre = track.genre->trimmed();
        if (genre.isEmpty() || seen.contains(genre.toLower()))
            continue;
        seen.insert(genre.toLower());
        kept.append(genre);
    }
    if (kept.isEmpty())
        return std::nullopt;
    const QCollator collator = Collation::localizedCaseInsensitive();
    std::stable_sort(kept.begin(), kept.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return kept.join(u", ");
}

} // namespace kavro
