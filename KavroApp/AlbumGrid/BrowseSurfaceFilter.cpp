#include "KavroApp/AlbumGrid/BrowseSurfaceFilter.h"

#include "LibraryCore/Support/Collation.h"

#include <numeric>

namespace kavro::BrowseSurfaceFilter {

bool matchesAlbum(const AlbumSummary& album, QStringView query, const std::optional<BrowseSurfaceQueryMatch>& surfaceMatch,
                  bool surfaceMatchPending)
{
    if (query.trimmed().isEmpty())
        return true;
    if (surfaceMatchPending)
        return false;
    return surfaceMatch && surfaceMatch->albumKeys.contains(album.albumKey);
}

QList<qsizetype> sortedPositionsForBrowseSearch(const QList<AlbumSummary>& albums,
                                                const AlbumBrowseSort::CollationKeys& keys, QList<qsizetype> positions,
                                                QStringView query, AlbumBrowseSortKey sortKey)
{
    Q_UNUSED(query); // relevance tiers come with the query parser
    return AlbumBrowseSort::sortedPositions(albums, keys, std::move(positions), sortKey);
}

QList<AlbumSummary> albumsSortedForBrowseSearch(const QList<AlbumSummary>& albums, QStringView query,
                                                AlbumBrowseSortKey sortKey)
{
    const AlbumBrowseSort::CollationKeys keys(albums, Collation::localizedCaseInsensitive());
    QList<qsizetype> positions(albums.size());
    std::iota(positions.begin(), positions.end(), qsizetype(0));
    QList<AlbumSummary> result;
    result.reserve(albums.size());
    for (qsizetype position : sortedPositionsForBrowseSearch(albums, keys, std::move(positions), query, sortKey))
        result.append(albums[position]);
    return result;
}

} // namespace kavro::BrowseSurfaceFilter
