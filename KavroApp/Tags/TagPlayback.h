// Play and Shuffle of the Genres and Composers surfaces (toolbar, Dock offer, the Composers headline
// and a genre list row). Genres play their albums in the surface's album order through the album
// grid's ordered play (32 albums, 250 tracks) and its play generation, so any newer play drops an
// older one still resolving; composers play or shuffle the first composer shown. Reads run on the
// model's workers. The model and the engine are reached through a port. Main thread only.
#pragma once

#include <functional>
#include <optional>
#include <QList>
#include <QString>

#include "KavroApp/AlbumGrid/AlbumGridPlayback.h"
#include "KavroApp/Tags/TagBrowseSearch.h"

namespace kavro {

class LibraryModel;
class PlaybackEngine;

struct TagPlaybackPort {
    // The ordered album play and its generation (always set: the model's for the live port).
    AlbumGridPlaybackPort albums;
    std::function<void(const QString& genre)> setGenreListSelection;
    // The genre's albums, read off the main thread; done runs only while stillWanted() holds.
    std::function<void(const QString& genre, std::function<bool()> stillWanted,
                       std::function<void(const QList<AlbumSummary>&)> done)>
        readGenreAlbums;
    std::function<void(const QString& genre)> playGenreTracks;
    std::function<void(const QString& genre, std::function<bool()> stillWanted)> shuffleGenre;
    std::function<void(const QString& composer)> playComposer;
    std::function<void(const QString& composer)> shuffleComposer;
    // Drops any menu track read still running (a genre or composer play begun earlier).
    std::function<void()> supersedeTrackReads;

    static TagPlaybackPort live(LibraryModel& model, PlaybackEngine& engine);
};

// The surface as an action sees it.
struct TagPlaybackState {
    TagBrowseSearchInput search;
    std::optional<QString> firstVisibleTag; // of the filtered, sorted pinned list, else of the others
    bool genreListAlbumsLoading = false;
    bool drillOpen = false;
};

namespace TagPlayback {

// The toolbar shows Play and Shuffle while no drill page is open.
bool showsToolbarPlayback(const TagPlaybackState& state);
// Whether Play and Shuffle are enabled; reads only the loaded state (no query, no error).
bool playEnabled(const TagPlaybackState& state);
// The albums a genre plays from the given source, in the surface's album order; with the album
// search the surface's query filters them, else all stay.
QList<AlbumSummary> playbackAlbums(const QList<AlbumSummary>& source, const TagPlaybackState& state,
                                   bool includeCurrentAlbumSearch);

} // namespace TagPlayback

class TagPlaybackActions {
public:
    explicit TagPlaybackActions(TagPlaybackPort port);

    // Genres: the selected genre's shown albums under the album search, else the first visible
    // genre's albums (or, without albums, its tracks). Composers: the first visible composer.
    void play(const TagPlaybackState& state);
    // Genres: the open-ended shuffle of the selected (list) or first visible genre. Composers: the
    // first visible composer's tracks shuffled.
    void shuffle(const TagPlaybackState& state);
    // A genre list row's play: the row already selected plays what its column shows under the
    // search, another row all its albums.
    void playGenreListRow(const QString& genre, const TagPlaybackState& state);

private:
    // Starts a play: every older one still resolving is dropped. Returns its check.
    std::function<bool()> beginPlay();
    void playGenreAlbumsOrTracks(const QString& genre, const TagPlaybackState& state, bool includeCurrentAlbumSearch);

    TagPlaybackPort m_port;
};

} // namespace kavro
