// Refreshing the browse lists from the repository, and the album-summary helpers of artist pages.
#include "KavroApp/Model/LibraryModel.h"

#include "KavroApp/Model/VariousArtistsAlbumFormatting.h"
#include "LibraryCore/Artwork/ArtworkKey.h"
#include "LibraryCore/Database/LibrarySchemaRepair.h"
#include "LibraryCore/Metadata/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/Collation.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"

#include <QLoggingCategory>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

Q_LOGGING_CATEGORY(lcBrowseReload, "kavro.model.browse")

namespace kavro {

namespace {

// Every list of one browse reload, read off the main thread.
struct BrowseMetadataRead {
    QList<LibraryFolderRoot> folders;
    QHash<qint64, int> failureCounts;
    QList<ArtistSummary> artists;
    QList<AlbumSummary> albums;
    QList<BrowseTagSummary> genres;
    QList<BrowseTagSummary> composers;
    qint64 trackCount = 0;
    int unassignedTrackCount = 0;
    bool hasListenActivity = false;
    bool failed = false;
};

BrowseMetadataRead readBrowseMetadata(LibraryRepository& repo, LibraryModelGenreSource& tags)
{
    BrowseMetadataRead read;
    try {
        read.folders = repo.allLibraryFolders();
        read.failureCounts = repo.indexingFailureCountsByFolder();
        repo.reconcileBrowseAlbumFacetRows();
    } catch (...) {
        // The main thread reloads again the synchronous way, which reports or repairs.
        read.failed = true;
        return read;
    }
    // The lists are independent reads: each on a reader connection of its own, at once. Every
    // future is waited for before returning, so the references they hold stay good.
    QThreadPool* pool = QThreadPool::globalInstance();
    QFuture<QList<AlbumSummary>> albums = QtConcurrent::run(pool, [&repo] { return repo.albums(); });
    QFuture<QList<BrowseTagSummary>> genres = QtConcurrent::run(pool, [&repo, &tags] { return tags.genres(repo); });
    QFuture<QList<BrowseTagSummary>> composers = QtConcurrent::run(pool, [&repo, &tags] { return tags.composers(repo); });
    try {
        read.artists = repo.artists();
        read.trackCount = repo.trackCount();
        read.unassignedTrackCount = repo.unassignedIndexedTrackCount();
    } catch (...) {
        read.failed = true;
    }
    try {
        read.hasListenActivity = repo.libraryHasListenActivity();
    } catch (...) {
        read.hasListenActivity = false; // a failed look counts as no activity
    }
    const auto take = [&read](auto& future, auto& into) {
        try {
            into = future.result();
        } catch (...) {
            read.failed = true;
        }
    };
    take(albums, read.albums);
    take(genres, read.genres);
    take(composers, read.composers);
    return read;
}

// The synchronous reload's writes, in its order, from a finished read.
void applyBrowseMetadataRead(LibraryModel& model, const BrowseMetadataRead& read)
{
    model.setLibraryFolders(read.folders);
    model.setIndexingFailureCountsByFolder(read.failureCounts);
    if (const auto selected = model.selectedLibraryFolderId()) {
        const bool stillShown = std::any_of(read.folders.cbegin(), read.folders.cend(),
                                            [&](const LibraryFolderRoot& f) { return f.id == *selected && f.isVisible; });
        if (!stillShown)
            model.setSelectedLibraryFolderId(std::nullopt);
    }
    model.setArtists(read.artists);
    model.setAlbums(read.albums);
    model.setGenres(read.genres);
    model.setComposers(read.composers);
    model.setPlaylists({});
    model.setPlaylistTrackCountsById({});
    model.setPlaylistCoverAlbumsById({});
    model.songsBrowse.setTotalCount(read.trackCount);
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
    // Here rather than on the worker: the managed folder's location comes from the settings store.
    try {
        provisionKavroLibraryFolderIfNeeded(*repo);
    } catch (const std::exception& error) {
        qCWarning(lcBrowseReload) << "managed music folder not registered:" << LibraryErrorDescription::userMessage(error);
    }
    auto applied = std::make_shared<QPromise<void>>();
    applied->start();
    QFuture<void> future = applied->future();
    QPointer<LibraryModel> self(this);
    Scheduler* scheduler = &m_scheduler;
    const std::shared_ptr<LibraryModelGenreSource> tags = m_genreSource;
    (void)QtConcurrent::run(&m_libraryWorkPool, [repo, tags] { return readBrowseMetadata(*repo, *tags); })
        .then(QtFuture::Launch::Sync, [self, scheduler, generation, applied](const BrowseMetadataRead& read) {
            // A dropped post releases the promise, which ends the future cancelled.
            scheduler->post(
                [self, generation, applied, read] {
                    if (self && self->m_browseReloadGeneration == generation) {
                        if (read.failed)
                            self->reloadBrowseMetadata(false);
                        else {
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
    try {
        // One unwritable music folder must not blank every list: the managed folder is a convenience.
        try {
            provisionKavroLibraryFolderIfNeeded(*repo);
        } catch (const std::exception& error) {
            qCWarning(lcBrowseReload) << "managed music folder not registered:" << LibraryErrorDescription::userMessage(error);
        }
        if (cancel.isCancelled())
            return;

        setLibraryFolders(repo->allLibraryFolders());
        setIndexingFailureCountsByFolder(repo->indexingFailureCountsByFolder());
        if (const auto selected = selectedLibraryFolderId()) {
            const bool stillShown = std::any_of(libraryFolders().cbegin(), libraryFolders().cend(),
                                                [&](const LibraryFolderRoot& f) { return f.id == *selected && f.isVisible; });
            if (!stillShown)
                setSelectedLibraryFolderId(std::nullopt);
        }
        if (cancel.isCancelled())
            return;

        repo->reconcileBrowseAlbumFacetRows();
        setArtists(repo->artists());
        if (cancel.isCancelled())
            return;

        setAlbums(repo->albums());
        // Favourite-album pruning and the favourites shelf join here once they exist.
        setGenres(m_genreSource->genres(*repo));
        setComposers(m_genreSource->composers(*repo));
        // Playlists stay empty until playlist storage exists.
        setPlaylists({});
        if (cancel.isCancelled())
            return;
        setPlaylistTrackCountsById({});
        setPlaylistCoverAlbumsById({});

        songsBrowse.setTotalCount(repo->trackCount());
        reloadSongsAfterLibraryChange();
        setUnassignedIndexedTrackCount(repo->unassignedIndexedTrackCount());

        reloadHomeGuideSignals();
        reloadShownSectionAfterBrowseReload();
    } catch (const std::exception& error) {
        const QString message = LibraryErrorDescription::userMessage(error);
        const std::shared_ptr<LibraryDatabase> database = db();
        if (retryingSchemaRepair || !LibraryErrorDescription::isLibrarySchemaMismatchMessage(message) || !database) {
            setLastError(message);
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
}

void LibraryModel::reloadShownSectionAfterBrowseReload()
{
    // The listening-context counts and the default genre selection join here once they exist.
    switch (navigation.section()) {
    case Section::library:
        reloadLibrarySourceData();
        break;
    case Section::home:
        if (songsBrowse.totalCount() != 0 && homeHasListenActivity())
            reloadHomeHighlights();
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
        const QString key = MetadataUnicodeNormalization::browseAlbumCompareKey(summary.artist) + u'|'
            + MetadataUnicodeNormalization::browseAlbumCompareKey(summary.album);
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
        const QString key = track.artist.trimmed().toLower() + QChar(0x1E) + track.album.trimmed().toLower();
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
