// Stand-in until the grouped search lands: the result type of the read interface's grouped search.
#pragma once

#include <optional>
#include <QList>

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/ArtistSummary.h"
#include "LibraryCore/Model/Track.h"

namespace kavro {

struct SearchResults {
    std::optional<Track> bestResult;
    QList<Track> topTracks;
    QList<ArtistSummary> artists;
    QList<AlbumSummary> albums;

    friend bool operator==(const SearchResults&, const SearchResults&) = default;
};

} // namespace kavro
