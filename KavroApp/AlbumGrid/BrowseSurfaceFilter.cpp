/*
 * Decides which albums and tracks a search text keeps, and orders albums by how well they hit it.
 * A parsed query gives words, tested against title and artist through fieldTextHit, and years,
 * tested against the album's own year; the fetched surface match is asked only when these local
 * tests hit nothing. The overloads taking prepared text and ready-made lower-cased and compact
 * fields follow the same rules as those taking raw strings, so that work can be shared across a
 * list. Sorting first ranks each position, then lets AlbumBrowseSort order every rank on its own.
 * No state is kept between calls, but parseQuery reads the current date.
 */
#include "KavroApp/AlbumGrid/BrowseSurfaceFilter.h"

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Support/Collation.h"
#include "LibraryCore/Support/Text.h"

#include <array>
#include <numeric>
#include <QDate>

namespace kavro::BrowseSurfaceFilter {

namespace {

bool isFieldWordSeparator(char32_t c)
{
    // The apostrophe counts too, so "brien" hits "o'brien"; a slash does not, so "dc" does not
    // start a word in "ac/dc".
    return Text::isWhitespaceOrNewline(c) || c == U'-' || c == U'\u2013' || c == U'\u2014' || c == U'_' || c == U'\'';
}

// Whether a word of the (lower-cased) field starts with t; words lie between separators.
bool anyWordStartsWith(QStringView field, QStringView t)
{
    // Steps in UTF-16 units, two for a surrogate pair, so no word is taken to start in the middle
    // of a character. For "rock-pop" and "pop", the test at 0 fails, the hyphen at 4 opens a new
    // word, and the test at 5 hits. The text may run on past the word's end.
    qsizetype i = 0;
    const qsizetype size = field.size();
    bool atWordStart = true;
    while (i < size) {
        char32_t c = field[i].unicode();
        qsizetype width = 1;
        if (field[i].isHighSurrogate() && i + 1 < size && field[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(field[i], field[i + 1]);
            width = 2;
        }
        if (isFieldWordSeparator(c)) {
            atWordStart = true;
        } else {
            if (atWordStart && field.mid(i).startsWith(t))
                return true;
            atWordStart = false;
        }
        i += width;
    }
    return false;
}

bool startsWithEither(QStringView title, QStringView artist, QStringView text)
{
    return title.startsWith(text) || artist.startsWith(text);
}

// The album has a year and it is one of the query's (query years are plausible, so they fit an int).
bool yearHit(const AlbumSummary& album, const BrowseSearchQueryParts& query)
{
    // The range is checked before the cast, so a stored year too large for an int cannot turn into
    // one of the query's years.
    return album.year && *album.year >= 0 && *album.year <= 9999 && query.years.contains(int(*album.year));
}

bool yearFits(const AlbumSummary& album, const BrowseSearchQueryParts& query)
{
    // A query without years fits every album; one with years rules out an album that has none.
    return !query.hasYears() || yearHit(album, query);
}

bool surfaceNamesEqual(const QString& a, QStringView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

template <typename Names> bool surfaceNameListed(const Names& names, QStringView text)
{
    for (const QString& name : names)
        if (surfaceNamesEqual(name, text))
            return true;
    return false;
}

} // namespace

BrowseSearchQueryParts parseQuery(QStringView query) { return BrowseSearchQueryParts::parse(query, QDate::currentDate()); }

namespace {

// A direct hit of the lower-cased text in the lower-cased field, before the compact keys.
bool directTextHit(QStringView f, const PreparedFieldText& t)
{
    if (t.loose)
        return f.contains(t.lower);
    // The plain prefix test is needed for a text that itself begins with a separator, such as
    // "'n": anyWordStartsWith never compares at a separator.
    return f.startsWith(t.lower) || anyWordStartsWith(f, t.lower);
}

} // namespace

PreparedFieldText prepareFieldText(QStringView text)
{
    // The lower-cased text comes first, as both the loose flag and the compact key are derived
    // from it.
    PreparedFieldText prepared;
    prepared.lower = Text::lowercased(text);
    prepared.loose = BrowseSearchQueryParts::usesLooseContainsMatch(prepared.lower);
    prepared.compact = BrowseSearchQueryParts::compactSearchKey(prepared.lower);
    return prepared;
}

bool fieldTextHit(QStringView field, QStringView text)
{
    const PreparedFieldText t = prepareFieldText(text);
    const QString f = Text::lowercased(field);
    if (directTextHit(f, t))
        return true;
    // Without this floor an empty key would equal the empty key of a field and count as a hit.
    if (t.compact.size() < 2)
        return false;
    return BrowseSearchQueryParts::compactSearchKey(f) == t.compact;
}

bool fieldTextHit(QStringView lowerField, QStringView compactField, const PreparedFieldText& text)
{
    if (directTextHit(lowerField, text))
        return true;
    return text.compact.size() >= 2 && compactField == text.compact;
}

bool matchesAlbum(const AlbumSummary& album, QStringView query, const std::optional<BrowseSurfaceQueryMatch>& surfaceMatch,
                  bool surfaceMatchPending)
{
    return matchesAlbum(album, parseQuery(query), surfaceMatch, surfaceMatchPending);
}

bool matchesAlbum(const AlbumSummary& album, const BrowseSearchQueryParts& query,
                  const std::optional<BrowseSurfaceQueryMatch>& surfaceMatch, bool surfaceMatchPending)
{
    if (query.isEmpty())
        return true;
    if (query.isYearOnly()) {
        // The year's digits are tried as text first, so an album titled "1999" stays for the query
        // 1999 whatever its own year.
        for (int year : query.years) {
            const QString y = QString::number(year);
            if (fieldTextHit(album.album, y) || fieldTextHit(album.artist, y))
                return true;
        }
        if (yearHit(album, query))
            return true;
        if (surfaceMatchPending)
            return false;
    } else {
        const QString text = query.textQuery();
        const bool textHit = fieldTextHit(album.album, text) || fieldTextHit(album.artist, text);
        if (textHit)
            return yearFits(album, query); // a text hit in another year is out, whatever the surface says
        // The match at hand answers an older text, so a local miss is a miss until the new one
        // arrives.
        if (surfaceMatchPending)
            return false;
    }
    return surfaceMatch && surfaceMatch->albumKeys.contains(album.albumKey);
}

bool matchesAlbum(const AlbumSummary& album, QStringView lowerAlbum, QStringView compactAlbum, QStringView lowerArtist,
                  QStringView compactArtist, const BrowseSearchQueryParts& query, const PreparedFieldText& text,
                  const std::optional<BrowseSurfaceQueryMatch>& surfaceMatch, bool surfaceMatchPending)
{
    // `text` holds the query's words, not its years, so a year-only query goes to the overload
    // that turns each year into text.
    if (query.isEmpty() || query.isYearOnly())
        return matchesAlbum(album, query, surfaceMatch, surfaceMatchPending);
    if (fieldTextHit(lowerAlbum, compactAlbum, text) || fieldTextHit(lowerArtist, compactArtist, text))
        return yearFits(album, query);
    if (surfaceMatchPending)
        return false;
    return surfaceMatch && surfaceMatch->albumKeys.contains(album.albumKey);
}

bool matchesTrack(const Track& track, QStringView query, const std::optional<BrowseSurfaceQueryMatch>& surfaceMatch,
                  bool surfaceMatchPending)
{
    // The whole query is one text here, with no years split off: "1999" is only looked for in the
    // track's text fields and the surface match.
    const QString q = Text::lowercased(Text::trimmed(query));
    if (q.isEmpty())
        return true;
    if (fieldTextHit(track.title, q) || fieldTextHit(track.artist, q) || fieldTextHit(track.album, q)
        || (track.genre && fieldTextHit(*track.genre, q)) || (track.composer && fieldTextHit(*track.composer, q)))
        return true;
    if (surfaceMatchPending || !surfaceMatch)
        return false;
    return surfaceMatchListsTrack(track, *surfaceMatch);
}

bool surfaceMatchListsTrack(const Track& track, const BrowseSurfaceQueryMatch& surfaceMatch)
{
    if (surfaceMatch.albumKeys.contains(ArtworkKey::storageKey(track.artist, track.album)))
        return true;
    if (surfaceNameListed(surfaceMatch.artistNames, track.artist))
        return true;
    if (track.genre && surfaceNameListed(surfaceMatch.genreNames, *track.genre))
        return true;
    return track.composer && surfaceNameListed(surfaceMatch.composerNames, *track.composer);
}

int albumSearchRelevanceRank(const AlbumSummary& album, QStringView query)
{
    return albumSearchRelevanceRank(album, parseQuery(query));
}

// Lower is better. For the query 1999, a title "1999" gets 0, "1999 live" 1, "live 1999" 2, an
// album only dated 1999 gets 3 and the rest 4. With words in the query, 3 is the last rank.
int albumSearchRelevanceRank(const AlbumSummary& album, const BrowseSearchQueryParts& query)
{
    if (query.isEmpty())
        return 0;
    const QString title = Text::lowercased(album.album);
    const QString artist = Text::lowercased(album.artist);
    if (query.isYearOnly()) {
        // Only the first year is looked at in the text tiers.
        const QString y = QString::number(query.years.first());
        if (title == y || artist == y)
            return 0;
        if (startsWithEither(title, artist, y))
            return 1;
        if (fieldTextHit(title, y) || fieldTextHit(artist, y))
            return 2;
        return yearHit(album, query) ? 3 : 4;
    }
    const QString q = query.textQuery();
    // Tested before the text tiers, so even an exact title in another year drops to 3.
    if (!yearFits(album, query))
        return 3;
    if (title == q || artist == q)
        return 0;
    if (startsWithEither(title, artist, q))
        return 1;
    if (fieldTextHit(title, q) || fieldTextHit(artist, q))
        return 2;
    return 3;
}

QList<qsizetype> sortedPositionsForBrowseSearch(const QList<AlbumSummary>& albums,
                                                const AlbumBrowseSort::CollationKeys& keys, QList<qsizetype> positions,
                                                QStringView query, AlbumBrowseSortKey sortKey)
{
    const BrowseSearchQueryParts parts = parseQuery(query);
    if (parts.isEmpty())
        return AlbumBrowseSort::sortedPositions(albums, keys, std::move(positions), sortKey);
    // Five lists for the ranks 0 to 4; the rank is used as an index unchecked, so a new rank needs
    // a new list.
    std::array<QList<qsizetype>, 5> tiers;
    for (qsizetype position : positions)
        tiers[size_t(albumSearchRelevanceRank(albums[position], parts))].append(position);
    QList<qsizetype> result;
    result.reserve(positions.size());
    // If positions 0, 1 and 2 rank 2, 0 and 2, the result is 1, then 0 and 2 in the key's order.
    for (QList<qsizetype>& tier : tiers) {
        if (!tier.isEmpty())
            result.append(AlbumBrowseSort::sortedPositions(albums, keys, std::move(tier), sortKey));
    }
    return result;
}

QList<AlbumSummary> albumsSortedForBrowseSearch(const QList<AlbumSummary>& albums, QStringView query,
                                                AlbumBrowseSortKey sortKey)
{
    // The keys are built from this very list because positions index both.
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
