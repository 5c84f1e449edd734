/*
 * Keeps the Artists list in two stages, so that a change redoes only the work it affects. A new
 * artist list or sort key sorts again and discards the name keys; a new query or database match
 * only filters the kept order. Name keys are made when a query first needs them, or ahead of time
 * on a worker for long lists. The filter pairs artists and keys by position, so the two must come
 * from the same ordering.
 */
#include "KavroApp/Artists/ArtistGridSortMemo.h"

#include "KavroApp/AlbumGrid/BrowseSurfaceFilter.h"
#include "KavroApp/Browse/ArtistBrowseSortKey.h"
#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/Support/Text.h"

#include <QDate>
#include <QSet>

namespace kavro {

// The returned reference points at the kept list, and a later call with other inputs replaces its
// contents; copy it to hold on to one answer. Typing "ab" and then "abc" raises the compute count
// twice but the sort count at most once.
const QList<ArtistSummary>& ArtistGridSortMemo::result(const QList<ArtistSummary>& artists, const QString& query,
                                                       const std::optional<BrowseSurfaceQueryMatch>& surfaceMatch,
                                                       bool pending, const QString& sortRaw)
{
    // The empty optional makes the first call compute even when the other inputs equal their
    // defaults. Lists that still share their data compare equal without a walk through the
    // artists.
    if (m_artists && *m_artists == artists && m_query == query && m_surfaceMatch == surfaceMatch
        && m_pending == pending && m_sortRaw == sortRaw)
        return m_result;
    if (!m_sortedFrom || *m_sortedFrom != artists || m_sortedRaw != sortRaw) {
        m_sorted = ArtistBrowseSort::sorted(artists, ArtistBrowseSort::keyFromStoredText(sortRaw));
        // Keys match the sorted list by index, so neither the finished keys nor those under way
        // may survive a new order. A job already running works on its own copy of the list, and
        // its answer is simply dropped.
        m_sortedKeys.reset();
        m_keysOnWorker.reset();
        // A library's thousands of names take longer than a frame to key, and a list shown without a
        // query never reads them.
        if (m_sorted.size() > nameKeysMadeInPlace)
            m_keysOnWorker = runOnPool(nameKeysPool(), [sorted = m_sorted] { return nameKeys(sorted); });
        m_sortedFrom = artists;
        m_sortedRaw = sortRaw;
        ++m_sortCount;
    }
    // Only the chosen branch is evaluated, so an empty query never calls sortedKeys and makes no
    // keys on this thread.
    m_result = BrowseSearchQueryParts::parse(query, QDate::currentDate()).isEmpty()
        ? m_sorted
        : filtered(m_sorted, sortedKeys(), query, surfaceMatch, pending);
    m_artists = artists;
    m_query = query;
    m_surfaceMatch = surfaceMatch;
    m_pending = pending;
    m_sortRaw = sortRaw;
    ++m_computeCount;
    return m_result;
}

QThreadPool& ArtistGridSortMemo::nameKeysPool()
{
    static QThreadPool* const pool = namedPool(QStringLiteral("kavro.artistGrid.nameKeys"), 1);
    return *pool;
}

// Never blocks: the worker's result is read only once it is finished, and otherwise the keys are
// made here. Lists of up to 600 artists have no worker, so their first query takes the second
// path. The keys then stay until the next sort.
const ArtistGridSortMemo::NameKeys& ArtistGridSortMemo::sortedKeys()
{
    if (!m_sortedKeys) {
        if (m_keysOnWorker && m_keysOnWorker->isFinished()) {
            m_sortedKeys = m_keysOnWorker->result();
        } else {
            // Waiting for the worker could take as long as making them here.
            m_sortedKeys = nameKeys(m_sorted);
            ++m_nameKeysMadeHere;
        }
        // From here on the kept keys are the ones used, so a late answer from the worker is not
        // needed.
        m_keysOnWorker.reset();
    }
    return *m_sortedKeys;
}

// Reads nothing but its argument, which lets the worker run it on a copy while the memo moves on.
ArtistGridSortMemo::NameKeys ArtistGridSortMemo::nameKeys(const QList<ArtistSummary>& artists)
{
    NameKeys keys;
    keys.lower.reserve(artists.size());
    keys.compact.reserve(artists.size());
    keys.folded.reserve(artists.size());
    for (const ArtistSummary& artist : artists) {
        keys.lower.append(Text::lowercased(artist.artist.toLower()));
        // Built from the lower-cased name just appended, so it has to follow that line.
        keys.compact.append(BrowseSearchQueryParts::compactSearchKey(keys.lower.last()));
        keys.folded.append(artist.artist.toCaseFolded());
    }
    return keys;
}

QList<ArtistSummary> ArtistGridSortMemo::filtered(const QList<ArtistSummary>& artists, const QString& query,
                                                  const std::optional<BrowseSurfaceQueryMatch>& surfaceMatch,
                                                  bool pending)
{
    return filtered(artists, nameKeys(artists), query, surfaceMatch, pending);
}

// Needs one entry per artist in each key list, in the same order; this is not checked. While the
// match is pending it is ignored, and names alone decide.
QList<ArtistSummary> ArtistGridSortMemo::filtered(const QList<ArtistSummary>& artists, const NameKeys& keys,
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
    // The query side is worked out once; each name's side was made with the list.
    QList<BrowseSurfaceFilter::PreparedFieldText> years;
    for (int year : parts.years)
        years.append(BrowseSurfaceFilter::prepareFieldText(QString::number(year)));
    const BrowseSurfaceFilter::PreparedFieldText text = BrowseSurfaceFilter::prepareFieldText(parts.textQuery());

    QList<ArtistSummary> kept;
    for (qsizetype i = 0; i < artists.size(); ++i) {
        const QString& name = keys.lower[i];
        const QString& compact = keys.compact[i];
        // The folded name is looked up only when a match is in use, because both sides of that
        // comparison are case-folded.
        const auto inMatch = [&] { return useMatch && matched.contains(keys.folded[i]); };
        bool keep = false;
        // For a query such as "1984" an artist stays if the name itself contains a hit for the
        // year or the database matched the artist.
        if (parts.isYearOnly()) {
            keep = std::any_of(years.cbegin(), years.cend(),
                               [&](const auto& year) { return BrowseSurfaceFilter::fieldTextHit(name, compact, year); })
                || inMatch();
        } else if (BrowseSurfaceFilter::fieldTextHit(name, compact, text)) {
            // A word and a year: the name's hit alone is not enough once the database says which
            // artists have tracks of that year.
            keep = parts.hasYears() && useMatch ? inMatch() : true;
        } else {
            // The name does not hit, so only the database's answer can keep the artist; until it
            // arrives the artist is left out.
            keep = inMatch();
        }
        if (keep)
            kept.append(artists[i]);
    }
    return kept;
}

} // namespace kavro
