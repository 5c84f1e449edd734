// The albums and headliners of the grouped form (browse keys not yet made for every visible
// track), for every query that lists them: each bucketed and named as the grouped Albums and
// Artists lists bucket and name theirs.
#pragma once

#include <QList>

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/ArtistSummary.h"
#include "LibraryCore/Repository/LibraryRepository.h"

namespace kavro {

namespace GroupedBrowseBuckets {

// The albums and headliners of the visible rows a condition on "tracks" selects: one per name
// (and release) as the names' browse keys group them, named by the spelling most of its rows
// carry. Albums by headliner then title (NOCASE), or by title alone, artists by name (bare Various
// Artists kept); a leading byte order mark is passed over, as the screen does not show it.
enum class AlbumOrder { headlinerThenTitle, title };
QList<AlbumSummary> albums(Connection& db, const LibraryRepository::LibrarySourcePredicate& rows,
                           AlbumOrder order = AlbumOrder::headlinerThenTitle);
QList<ArtistSummary> artists(Connection& db, const LibraryRepository::LibrarySourcePredicate& rows);

} // namespace GroupedBrowseBuckets

} // namespace kavro
