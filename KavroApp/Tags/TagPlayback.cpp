/*
 * Turns a snapshot of the surface into one play or shuffle, sent out through the port's callbacks.
 * The free functions decide whether there is something to play and which albums, in which order;
 * TagPlaybackActions picks the genre or composer and starts it. Each start goes through
 * beginPlay(), which raises a counter shared by all copies of the port, so a slow read can tell
 * that a newer start has overtaken it.
 */
#include "KavroApp/Tags/TagPlayback.h"

#include "KavroApp/AlbumGrid/AlbumBrowseSortKey.h"
#include "KavroApp/AlbumGrid/BrowseSurfaceFilter.h"
#include "KavroApp/Browse/ContextPlaybackActions.h"
#include "KavroApp/Model/LibraryModel.h"
#include "LibraryCore/Support/Text.h"
#include "Playback/Engine/PlaybackEngine.h"

#include <QPointer>

namespace kavro {

// The callbacks hold guarded pointers, so one that runs after the model or the engine is destroyed
// does nothing.
TagPlaybackPort TagPlaybackPort::live(LibraryModel& model, PlaybackEngine& engine)
{
    const QPointer<LibraryModel> m(&model);
    const QPointer<PlaybackEngine> e(&engine);
    TagPlaybackPort port;
    port.albums = AlbumGridPlaybackPort::live(model, engine);
    port.setGenreListSelection = [m](const QString& genre) {
        if (m)
            m->setGenreListSelection(genre);
    };
    // With the model gone, done is never called.
    port.readGenreAlbums = [m](const QString& genre, std::function<bool()> stillWanted,
                               std::function<void(const QList<AlbumSummary>&)> done) {
        if (m)
            m->readGenreAlbumsForPlayback(genre, std::move(stillWanted), std::move(done));
    };
    port.playGenreTracks = [m, e](const QString& genre) {
        if (m && e)
            ContextPlaybackActions::playGenre(genre, *m, *e);
    };
    port.shuffleGenre = [m, e](const QString& genre, std::function<bool()> stillWanted) {
        if (m && e)
            m->startShuffledGenrePlaybackInBackground(genre, *e, std::move(stillWanted));
    };
    port.playComposer = [m, e](const QString& composer) {
        if (m && e)
            ContextPlaybackActions::playComposer(composer, *m, *e);
    };
    port.shuffleComposer = [m, e](const QString& composer) {
        if (m && e)
            ContextPlaybackActions::shuffleComposer(composer, *m, *e);
    };
    port.supersedeTrackReads = [m] {
        if (m)
            m->supersedeMenuTrackReads();
    };
    return port;
}

bool TagPlayback::showsToolbarPlayback(const TagPlaybackState& state) { return !state.drillOpen; }

// Under the genre column's album search the answer rests on the column alone: a selected genre
// whose 5 albums all fail the query gives false, even with a first visible tag.
bool TagPlayback::playEnabled(const TagPlaybackState& state)
{
    const TagBrowseSearchInput& in = state.search;
    if (in.isGenreSurface() && TagBrowseSearch::genreColumnAlbumSearchActive(in)) {
        // While the column loads there is nothing to judge by yet: disabled until it lands.
        return in.usesListSplitLayout && in.genreListSelection && !state.genreListAlbumsLoading
            && !playbackAlbums(in.genreDrillAlbums, state, true).isEmpty();
    }
    return state.firstVisibleTag.has_value();
}

QList<AlbumSummary> TagPlayback::playbackAlbums(const QList<AlbumSummary>& source, const TagPlaybackState& state,
                                                bool includeCurrentAlbumSearch)
{
    const TagBrowseSearchInput& in = state.search;
    QList<AlbumSummary> kept;
    // A query of spaces only counts as no search and keeps every album.
    if (includeCurrentAlbumSearch && !Text::trimmed(in.query).isEmpty()) {
        const BrowseSearchQueryParts query = BrowseSurfaceFilter::parseQuery(in.query);
        const std::optional<BrowseSurfaceQueryMatch> match = TagBrowseSearch::activeSurfaceMatch(in);
        const bool pending = TagBrowseSearch::isAwaitingSurface(in);
        for (const AlbumSummary& album : source)
            if (BrowseSurfaceFilter::matchesAlbum(album, query, match, pending))
                kept.append(album);
    } else {
        kept = source;
    }
    return AlbumBrowseSort::sorted(kept, AlbumBrowseSort::keyFromStoredText(in.albumSortRaw));
}

// A port without a counter gets its own, because beginPlay() dereferences it.
TagPlaybackActions::TagPlaybackActions(TagPlaybackPort port) : m_port(std::move(port))
{
    if (!m_port.albums.playGeneration)
        m_port.albums.playGeneration = std::make_shared<quint64>(0);
}

// With the counter at 4 this makes it 5 and returns a check that holds while it stays 5; the next
// start makes it 6 and the check fails. The check shares ownership of the counter, so it may
// outlive this object.
std::function<bool()> TagPlaybackActions::beginPlay()
{
    const std::shared_ptr<quint64> current = m_port.albums.playGeneration;
    const quint64 generation = ++*current;
    // Optional, unlike the port's other callbacks used here, which are called untested.
    if (m_port.supersedeTrackReads)
        m_port.supersedeTrackReads();
    return [current, generation] { return *current == generation; };
}

void TagPlaybackActions::play(const TagPlaybackState& state)
{
    const TagBrowseSearchInput& in = state.search;
    if (!in.isGenreSurface()) {
        // Returns before beginPlay(), so a click with nothing to play leaves an earlier start
        // running.
        if (!state.firstVisibleTag)
            return;
        beginPlay();
        m_port.playComposer(*state.firstVisibleTag);
        return;
    }
    if (TagBrowseSearch::genreColumnAlbumSearchActive(in) && in.usesListSplitLayout && in.genreListSelection
        && !state.genreListAlbumsLoading) {
        const QList<AlbumSummary> shown = TagPlayback::playbackAlbums(in.genreDrillAlbums, state, true);
        if (!shown.isEmpty()) {
            beginPlay();
            AlbumGridPlayback::playOrderedAlbums(shown, m_port.albums, m_port.albums.playGeneration);
            return;
        }
    }
    // Also reached when the column is loading or its search leaves no album: the first visible
    // genre plays instead, without the album search.
    if (!state.firstVisibleTag)
        return;
    m_port.setGenreListSelection(*state.firstVisibleTag);
    playGenreAlbumsOrTracks(*state.firstVisibleTag, state, false);
}

void TagPlaybackActions::playGenreListRow(const QString& genre, const TagPlaybackState& state)
{
    // An exact comparison: with "Rock" selected, "rock" counts as another row, and no selection
    // matches none.
    const bool wasSelected = state.search.genreListSelection == genre;
    m_port.setGenreListSelection(genre);
    playGenreAlbumsOrTracks(genre, state, wasSelected);
}

void TagPlaybackActions::playGenreAlbumsOrTracks(const QString& genre, const TagPlaybackState& state,
                                                 bool includeCurrentAlbumSearch)
{
    const std::function<bool()> current = beginPlay();
    // The port, genre and state are copied because the read may finish after this call has
    // returned; the albums are then filtered and sorted by the query and order of the click.
    const TagPlaybackPort port = m_port;
    const auto playAlbums = [port, genre, state, includeCurrentAlbumSearch](const QList<AlbumSummary>& source) {
        const QList<AlbumSummary> albums = TagPlayback::playbackAlbums(source, state, includeCurrentAlbumSearch);
        // Empty either because the genre has no albums or because the search kept none; both play
        // the genre's tracks.
        if (albums.isEmpty())
            port.playGenreTracks(genre);
        else
            AlbumGridPlayback::playOrderedAlbums(albums, port.albums, port.albums.playGeneration);
    };
    // The column's loaded albums are the selected genre's; anything else is read afresh.
    if (includeCurrentAlbumSearch && !state.genreListAlbumsLoading) {
        playAlbums(state.search.genreDrillAlbums);
        return;
    }
    // Also taken for the selected row while its column still loads; the album search then filters
    // the albums read.
    m_port.readGenreAlbums(genre, current, playAlbums);
}

void TagPlaybackActions::shuffle(const TagPlaybackState& state)
{
    const TagBrowseSearchInput& in = state.search;
    if (!in.isGenreSurface()) {
        if (!state.firstVisibleTag)
            return;
        beginPlay();
        m_port.shuffleComposer(*state.firstVisibleTag);
        return;
    }
    std::optional<QString> genre;
    // Unlike play(), this needs neither the split layout nor loaded albums, as the shuffle takes
    // only the genre's name.
    if (TagBrowseSearch::genreColumnAlbumSearchActive(in) && in.genreListSelection) {
        for (const BrowseTagSummary& tag : in.tags) {
            // A selection of "rock" finds the tag "Rock" and passes on "Rock"; the first match
            // wins.
            if (tag.name.compare(*in.genreListSelection, Qt::CaseInsensitive) == 0) {
                genre = tag.name; // as the list writes it
                break;
            }
        }
    }
    // No album search, no selection or a selection missing from the tags all lead to the first
    // visible genre.
    if (!genre)
        genre = state.firstVisibleTag;
    if (!genre)
        return;
    m_port.setGenreListSelection(*genre);
    // beginPlay() runs as the argument is evaluated, so older starts are dropped before the
    // shuffle begins.
    m_port.shuffleGenre(*genre, beginPlay());
}

} // namespace kavro
