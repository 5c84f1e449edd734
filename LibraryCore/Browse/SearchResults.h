// The grouped answer of the Search screen for one query: a best track, the top tracks, and the
// matching artists and albums. A plain value; any thread.
#pragma once

#include <optional>
#include <QList>

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/ArtistSummary.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

struct SearchResults {
    std::optional<Track> bestResult; // the first top track; none when no track matched
    QList<Track> topTracks;          // at most 5, best first
    QList<ArtistSummary> artists;    // at most 20
    QList<AlbumSummary> albums;      // at most 20, no album key twice

    friend bool operator==(const SearchResults&, const SearchResults&) = default;

    static const SearchResults& empty()
    {
        static const SearchResults value;
        return value;
    }
    bool isEmpty() const noexcept { return !bestResult && topTracks.isEmpty() && artists.isEmpty() && albums.isEmpty(); }
};

} // namespace kavro
