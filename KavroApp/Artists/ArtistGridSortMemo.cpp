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
    if (!m_sortedFrom || *m_sortedFrom != artists || m_sortedRaw != sortRaw) {
        m_sorted = ArtistBrowseSort::sorted(artists, ArtistBrowseSort::keyFromStoredText(sortRaw));
        m_sortedLowerNames.clear();
        m_sortedLowerNames.reserve(m_sorted.size());
        for (const ArtistSummary& artist : m_sorted)
            m_sortedLowerNames.append(artist.artist.toLower());
        m_sortedFrom = artists;
        m_sortedRaw = sortRaw;
        ++m_sortCount;
    }
    m_result = filtered(m_sorted, m_sortedLowerNames, query, surfaceMatch, pending);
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
    QStringList lowerNames;
    lowerNames.reserve(artists.size());
    for (const ArtistSummary& artist : artists)
        lowerNames.append(artist.artist.toLower());
    return filtered(artists, lowerNames, query, surfaceMatch, pending);
}

QList<ArtistSummary> ArtistGridSortMemo::filtered(const QList<ArtistSummary>& artists, const QStringList& lowerNames,
                                                  const QString& query,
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
    for (qsizetype i = 0; i < artists.size(); ++i) {
        const ArtistSummary& artist = artists[i];
        const QString& name = lowerNames[i];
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
