/*
 * Serves the browse lists and drill-down reads from one of two sources, with m_usingPreviewData
 * choosing between them on each call. In live mode reload() fills the observable lists from the
 * bound reader, so bind() has to come first, and drill-downs go to the reader each time without
 * being cached. In preview mode applyPreview() fills the same lists from sample data, and
 * drill-downs look up or filter that data. After clearPreview() the sample lists stay visible
 * until reload() replaces them.
 */
#include "LibraryCore/Browse/LibraryBrowseCatalog.h"

#include "LibraryCore/Browse/LibraryReading.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/Text.h"

#include <algorithm>
#include <QCollator>
#include <QLocale>

namespace kavro {

namespace {
// An absent value and a blank one both come out empty, so callers treat them alike: as no genre or
// composer.
QString trimmedFacet(const std::optional<QString>& value) { return value ? Text::trimmed(*value) : QString(); }

// The preview's tracks that `keep` accepts, in their order.
template <class Keep>
QList<Track> tracksWhere(const QList<Track>& tracks, Keep keep)
{
    QList<Track> found;
    for (const Track& track : tracks)
        if (keep(track))
            found.append(track);
    return found;
}
} // namespace

LibraryBrowseCatalog::LibraryBrowseCatalog(QObject* parent) : QObject(parent) {}

LibraryBrowseCatalog::~LibraryBrowseCatalog() = default;

void LibraryBrowseCatalog::bind(std::shared_ptr<LibraryReading> reader) { m_reader = std::move(reader); }

void LibraryBrowseCatalog::reload()
{
    // Leaving preview mode is a precondition: otherwise a reload would replace the sample lists
    // while drill-downs still answered from sample tracks.
    if (m_usingPreviewData || !m_reader)
        return;
    setIsLoading(true);
    setLastError(std::nullopt);
    try {
        setAlbums(m_reader->albums());
        setArtists(m_reader->artists());
        setPlaylists(m_reader->playlists());
        setGenres(m_reader->genres());
        setComposers(m_reader->composers());
    } catch (const std::exception& error) {
        setLastError(LibraryErrorDescription::userMessage(error));
    }
    // Placed after the catch so that a failed read ends the loading state as well.
    setIsLoading(false);
}

QList<Track> LibraryBrowseCatalog::tracksFor(const AlbumSummary& album) const
{
    // An album key without sample tracks gives an empty list; value() adds no entry to the hash.
    if (m_usingPreviewData)
        return m_previewTracksByAlbumKey.value(album.albumKey);
    return m_reader ? m_reader->tracksForAlbumArtist(ArtworkKey::from(album)) : QList<Track>();
}

QList<Track> LibraryBrowseCatalog::tracksInPlaylist(qint64 playlistId) const
{
    if (m_usingPreviewData)
        return m_previewTracksByPlaylistId.value(playlistId);
    return m_reader ? m_reader->tracksInPlaylist(playlistId) : QList<Track>();
}

QList<Track> LibraryBrowseCatalog::tracksForArtist(const QString& artist) const
{
    // The artist is compared as stored, without the trimming that the genre and composer filters
    // apply.
    if (m_usingPreviewData)
        return tracksWhere(m_previewAllTracks, [&](const Track& track) { return track.artist == artist; });
    return m_reader ? m_reader->tracksForArtist(artist) : QList<Track>();
}

QList<Track> LibraryBrowseCatalog::tracksForGenre(const QString& genre) const
{
    if (m_usingPreviewData)
        return tracksWhere(m_previewAllTracks, [&](const Track& track) { return trimmedFacet(track.genre) == genre; });
    return m_reader ? m_reader->tracksForGenre(genre) : QList<Track>();
}

QList<AlbumSummary> LibraryBrowseCatalog::albumsForGenre(const QString& genre) const
{
    if (m_usingPreviewData) {
        // Both sides are trimmed, so " rock " finds an album whose genre is "Rock". A blank name
        // finds the albums without a genre, since their facet reads as empty.
        const QString wanted = Text::trimmed(genre);
        QList<AlbumSummary> found;
        for (const AlbumSummary& album : albums())
            if (trimmedFacet(album.representativeGenre).compare(wanted, Qt::CaseInsensitive) == 0)
                found.append(album);
        return found;
    }
    return m_reader ? m_reader->albumsForGenre(genre) : QList<AlbumSummary>();
}

QList<Track> LibraryBrowseCatalog::tracksForComposer(const QString& composer) const
{
    if (m_usingPreviewData)
        return tracksWhere(m_previewAllTracks, [&](const Track& track) { return trimmedFacet(track.composer) == composer; });
    return m_reader ? m_reader->tracksForComposer(composer) : QList<Track>();
}

void LibraryBrowseCatalog::applyPreview(const QList<AlbumSummary>& albums, const QList<ArtistSummary>& artists,
                                        const QList<Playlist>& playlists, const TracksByAlbumKey& tracksByAlbumKey,
                                        const TracksByPlaylistId& tracksByPlaylistId, const QList<Track>& allTracks)
{
    // From here on reload() returns early, so live lists cannot replace the sample ones.
    m_usingPreviewData = true;
    setAlbums(albums);
    setArtists(artists);
    setPlaylists(playlists);
    m_previewTracksByAlbumKey = tracksByAlbumKey;
    m_previewTracksByPlaylistId = tracksByPlaylistId;
    m_previewAllTracks = allTracks;
    // Genres and composers are derived from allTracks, the list tracksForGenre() and
    // tracksForComposer() filter with the same trimming, so each count matches what its drill-down
    // returns.
    setGenres(tagSummaries(allTracks, &Track::genre));
    setComposers(tagSummaries(allTracks, &Track::composer));
    setLastError(std::nullopt);
    setIsLoading(false);
}

void LibraryBrowseCatalog::clearPreview()
{
    m_usingPreviewData = false;
    m_previewTracksByAlbumKey.clear();
    m_previewTracksByPlaylistId.clear();
    m_previewAllTracks.clear();
}

QList<Track> LibraryBrowseCatalog::allPreviewTracks() const
{
    return m_usingPreviewData ? m_previewAllTracks : QList<Track>();
}

void LibraryBrowseCatalog::appendPreviewTrack(const Track& track, qint64 playlistId)
{
    if (!m_usingPreviewData)
        return;
    // Works on a copy that is empty for an unknown playlist id, so the insert below also creates
    // that playlist's entry. A duplicate returns before anything is written.
    QList<Track> list = m_previewTracksByPlaylistId.value(playlistId);
    if (std::any_of(list.cbegin(), list.cend(), [&](const Track& t) { return t.id == track.id; }))
        return;
    list.append(track);
    m_previewTracksByPlaylistId.insert(playlistId, list);
}

void LibraryBrowseCatalog::removePreviewTrack(qint64 trackId)
{
    if (!m_usingPreviewData)
        return;
    // One track may sit in the full list, an album and several playlists at once, so each list is
    // filtered. A list left empty keeps its key.
    const auto drop = [trackId](QList<Track>& list) {
        list.removeIf([trackId](const Track& t) { return t.id == trackId; });
    };
    drop(m_previewAllTracks);
    // Iterates by reference; with a copy the removal would be lost.
    for (auto& list : m_previewTracksByAlbumKey)
        drop(list);
    for (auto& list : m_previewTracksByPlaylistId)
        drop(list);
    // Must follow the removal, so that a genre or composer whose last track went disappears.
    setGenres(tagSummaries(m_previewAllTracks, &Track::genre));
    setComposers(tagSummaries(m_previewAllTracks, &Track::composer));
}

// Groups by exact trimmed name, then sorts. Tracks with ids 4, 9 and 5 and genres "Rock", " Rock"
// and "rock" give "Rock" with count 2 and largest id 9, then "rock" with count 1 and id 5.
QList<BrowseTagSummary> LibraryBrowseCatalog::tagSummaries(const QList<Track>& tracks, std::optional<QString> Track::*facet)
{
    QList<BrowseTagSummary> summaries;
    // Maps a name to its position in summaries, which stays valid when append reallocates the
    // list. The sort breaks these positions, so it has to come after the loop.
    QHash<QString, qsizetype> indexByName;
    for (const Track& track : tracks) {
        const QString name = trimmedFacet(track.*facet);
        if (name.isEmpty())
            continue;
        auto found = indexByName.constFind(name);
        if (found == indexByName.cend()) {
            // The size before the append is the position the new entry is about to take.
            found = indexByName.insert(name, summaries.size());
            summaries.append({name, 0, 0});
        }
        BrowseTagSummary& summary = summaries[*found];
        ++summary.trackCount;
        summary.maxTrackId = std::max(summary.maxTrackId, track.id);
    }
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(summaries.begin(), summaries.end(), [&](const BrowseTagSummary& a, const BrowseTagSummary& b) {
        return collator.compare(a.name, b.name) < 0;
    });
    return summaries;
}

} // namespace kavro
