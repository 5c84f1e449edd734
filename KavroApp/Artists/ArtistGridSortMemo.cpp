#include "KavroApp/Artists/ArtistGridSortMemo.h"

#include "KavroApp/AlbumGrid/BrowseSurfaceFilter.h"
#include "KavroApp/Browse/ArtistBrowseSortKey.h"

#include <QDate>
#include <QSet>

namespace kavro {

const QList<ArtistSummary>& ArtistGridSortMemo::result(const QList<ArtistSummary>& artists, const QString& query,
                                                       const std::optional<BrowseSurfaceQueryMatch>& surfaceMatch,
                                                       bool pending, const QString& sortRaw)
{
    if (m_artists && *m_artists == artists && m_query == query && m_surfaceMatch == surfaceMatch
        && m_pending == pending && m_sortRaw == sortRaw)
        return m_result;
    m_result = ArtistBrowseSort::sorted(filtered(artists, query, surfaceMatch, pending),
                                        ArtistBrowseSort::keyFromStoredText(sortRaw));
    m_artists = artists;
    m_query = query;
    m_surfaceMatch = surfaceMatch;
    m_pending = pending;
    m_sortRaw = sortRaw;
    ++m_computeCount;
    return m_result;
}

QList<ArtistSummary> ArtistGridSortMemo::filtered(const QList<ArtistSummary>& artists, const QString& query,
                                                  const std::optional<BrowseSurfaceQueryMatch>& surfaceMatch,
                                                  bool pending)
{
    const BrowseSearchQueryParts parts = BrowseSearchQueryParts::parse(query, QDate::currentDate());
    if (parts.isEmpty())
        return artists;
    // The database's names compared ignoring letter case.
    const bool useMatch = !pending && surfaceMatch.has_value();
    QSet<QString> matched;
    if (useMatch) {
        matched.reserve(surfaceMatch->artistNames.size());
        for (const QString& name : surfaceMatch->artistNames)
            matched.insert(name.toCaseFolded());
    }
    QStringList years;
    for (int year : parts.years)
        years.append(QString::number(year));
    const QString text = parts.textQuery();

    QList<ArtistSummary> kept;
    for (const ArtistSummary& artist : artists) {
        const QString name = artist.artist.toLower();
        const auto inMatch = [&] { return useMatch && matched.contains(artist.artist.toCaseFolded()); };
        bool keep = false;
        if (parts.isYearOnly()) {
            keep = std::any_of(years.cbegin(), years.cend(),
                               [&](const QString& year) { return BrowseSurfaceFilter::fieldTextHit(name, year); })
                || inMatch();
        } else if (BrowseSurfaceFilter::fieldTextHit(name, text)) {
            // A word and a year: the name's hit alone is not enough once the database says which
            // artists have tracks of that year.
            keep = parts.hasYears() && useMatch ? inMatch() : true;
        } else {
            keep = inMatch();
        }
        if (keep)
            kept.append(artist);
    }
    return kept;
}

} // namespace kavro
