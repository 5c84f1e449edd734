// Refreshing the browse lists from the repository, and the album-summary helpers of artist pages.
#include "KavroApp/Model/LibraryModel.h"

#include "KavroApp/Model/VariousArtistsAlbumFormatting.h"
#include "LibraryCore/Artwork/ArtworkKey.h"
#include "LibraryCore/Database/LibrarySchemaRepair.h"
#include "LibraryCore/Metadata/MetadataUnicodeNormalization.h"
#include "LibraryCore/Support/Collation.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"

#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcBrowseReload, "kavro.model.browse")

namespace kavro {

void LibraryModel::reloadBrowseMetadata(bool retryingSchemaRepair, const CancelToken& cancel)
{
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
        setUnassignedIndexedTrackCount(repo->unassignedIndexedTrackCount());

        // Library-source content, the listening-context counts and the default genre selection
        // refresh here, by section, once they exist.
        reloadHomeGuideSignals();
        if (navigation.section() == Section::home && songsBrowse.totalCount() != 0 && homeHasListenActivity())
            reloadHomeHighlights();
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
