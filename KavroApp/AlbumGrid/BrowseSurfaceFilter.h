// Which albums a browse surface keeps for its search text and in which order they appear. Only the
// empty-query path is whole: local text matching and relevance tiers wait for the search query
// parser, so a non-empty query keeps just the albums the surface match names (never while pending)
// and orders them by the sort key alone. Pure; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QStringView>

#include "KavroApp/AlbumGrid/AlbumBrowseSortKey.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/BrowseSearchQueryParts.h"

namespace kavro::BrowseSurfaceFilter {

bool matchesAlbum(const AlbumSummary& album, QStringView query, const std::optional<BrowseSurfaceQueryMatch>& surfaceMatch,
                  bool surfaceMatchPending);

// Positions into `albums` (collation keys built from that list) in the search order.
QList<qsizetype> sortedPositionsForBrowseSearch(const QList<AlbumSummary>& albums,
                                                const AlbumBrowseSort::CollationKeys& keys, QList<qsizetype> positions,
                                                QStringView query, AlbumBrowseSortKey sortKey);

QList<AlbumSummary> albumsSortedForBrowseSearch(const QList<AlbumSummary>& albums, QStringView query,
                                                AlbumBrowseSortKey sortKey);

} // namespace kavro::BrowseSurfaceFilter
