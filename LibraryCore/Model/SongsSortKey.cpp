/*
 * Defines how the Songs list is sorted and keeps loaded rows in that order. songsSortOrdering
 * turns a key and direction into a list of terms, and compareSongs applies those terms to two
 * tracks in memory. patchOrderedTrack uses that comparison to put a changed row back in its place.
 * The in-memory comparison has to agree with the SQL built from the same terms, including where
 * missing values go, or a patched row would land somewhere other than where a fresh query shows
 * it.
 */
#include "LibraryCore/Model/SongsSortKey.h"

#include <algorithm>

#include "LibraryCore/Support/Collation.h"

namespace kavro {

// These spellings are stored in the settings, so changing one makes an already saved choice
// unreadable to fromText.
QString toText(SongsSortKey key)
{
    switch (key) {
    case SongsSortKey::title: return QStringLiteral("title");
    case SongsSortKey::artist: return QStringLiteral("artist");
    case SongsSortKey::album: return QStringLiteral("album");
    case SongsSortKey::year: return QStringLiteral("year");
    case SongsSortKey::rating: return QStringLiteral("rating");
    case SongsSortKey::plays: return QStringLiteral("plays");
    case SongsSortKey::recentlyPlayed: return QStringLiteral("recentlyPlayed");
    case SongsSortKey::duration: return QStringLiteral("duration");
    case SongsSortKey::trackNumber: return QStringLiteral("trackNumber");
    case SongsSortKey::discNumber: return QStringLiteral("discNumber");
    }
    // Reached only by a value outside the enumeration. With no default case, a compiler can warn
    // when a new key has no text.
    return {};
}

template <> std::optional<SongsSortKey> fromText(QStringView text)
{
    // Searches the key list for an exact match, so "Title" is not found. A key left out of
    // allSongsSortKeys could be written but not read back.
    for (const SongsSortKey key : allSongsSortKeys())
        if (text == toText(key))
            return key;
    return std::nullopt;
}

const QList<SongsSortKey>& allSongsSortKeys()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const QList<SongsSortKey> keys{
        SongsSortKey::title,     SongsSortKey::artist,         SongsSortKey::album,    SongsSortKey::year,
        SongsSortKey::rating,    SongsSortKey::plays,          SongsSortKey::recentlyPlayed,
        SongsSortKey::duration,  SongsSortKey::trackNumber,    SongsSortKey::discNumber,
    };
    return keys;
}

// Title, artist and album turn every term with the direction; the other keys turn only their own
// value and its companion. Descending artist gives artist, title and id all descending, while
// descending rating gives rating descending, then title and id ascending.
QList<SongsSortTerm> songsSortOrdering(SongsSortKey key, bool ascending)
{
    using C = SongsSortTerm::Column;
    const bool desc = !ascending;
    auto term = [](C column, bool descending, bool caseInsensitive = false, bool missingLast = false) {
        return SongsSortTerm{column, descending, caseInsensitive, missingLast};
    };
    // Keys after album: the sorted value (and its companion) follow the direction; the title and id
    // tie-breaks stay ascending.
    const QList<SongsSortTerm> tieBreak{term(C::title, false, true), term(C::id, false)};
    switch (key) {
    case SongsSortKey::title:
        return {term(C::title, desc, true), term(C::id, desc)};
    case SongsSortKey::artist:
        return {term(C::artist, desc, true), term(C::title, desc, true), term(C::id, desc)};
    case SongsSortKey::album:
        // Disc and track come before title, so an album reads in its running order. They don't set
        // missingLast, so in ascending order a track without a disc number comes before disc 1.
        return {term(C::album, desc, true), term(C::discNumber, desc), term(C::trackNumber, desc),
                term(C::title, desc, true), term(C::id, desc)};
    case SongsSortKey::year:
        // missingLast keeps tracks without a year at the end in both directions; otherwise they
        // would lead the ascending list.
        return QList<SongsSortTerm>{term(C::year, desc, false, true)} + tieBreak;
    case SongsSortKey::rating:
        return QList<SongsSortTerm>{term(C::rating, desc, false, true)} + tieBreak;
    case SongsSortKey::plays:
        // No missingLast here: the play count is a plain field and can't be missing.
        return QList<SongsSortTerm>{term(C::playCount, desc)} + tieBreak;
    case SongsSortKey::recentlyPlayed:
        return QList<SongsSortTerm>{term(C::lastPlayedAt, desc, false, true)} + tieBreak;
    case SongsSortKey::duration:
        return QList<SongsSortTerm>{term(C::durationSeconds, desc)} + tieBreak;
    case SongsSortKey::trackNumber:
        // Only the leading number sends missing values to the end; a missing disc number sorts as
        // the lowest value.
        return QList<SongsSortTerm>{term(C::trackNumber, desc, false, true), term(C::discNumber, desc)} + tieBreak;
    case SongsSortKey::discNumber:
        return QList<SongsSortTerm>{term(C::discNumber, desc, false, true), term(C::trackNumber, desc)} + tieBreak;
    }
    return tieBreak;
}

namespace {

template <typename T>
int compareOptional(const std::optional<T>& a, const std::optional<T>& b, const SongsSortTerm& term)
{
    if (!a || !b) {
        if (!a && !b)
            return 0;
        // SQLite puts NULL lowest; missingLast puts it after everything whatever the direction.
        const int nullFirst = !a ? -1 : 1;
        // If only a is missing, nullFirst is -1. Ascending returns -1 and descending 1, but with
        // missingLast the result is 1 either way, so a goes after b.
        return term.missingLast ? -nullFirst : (term.descending ? -nullFirst : nullFirst);
    }
    // Needs only operator< of the type; values where neither is less count as level.
    const int c = *a < *b ? -1 : (*b < *a ? 1 : 0);
    return term.descending ? -c : c;
}

int compareTerm(const Track& a, const Track& b, const SongsSortTerm& term)
{
    using C = SongsSortTerm::Column;
    const auto text = [&term](const QString& x, const QString& y) {
        // The collation SQL orders the same keys by (kavro_sort).
        const int c = term.caseInsensitive ? Collation::compareSortText(x, y) : QString::compare(x, y, Qt::CaseSensitive);
        // The comparisons promise only the sign of their result, so it is reduced to -1, 0 or 1
        // before the direction is applied.
        const int sign = c < 0 ? -1 : (c > 0 ? 1 : 0);
        return term.descending ? -sign : sign;
    };
    switch (term.column) {
    case C::title: return text(a.title, b.title);
    case C::artist: return text(a.artist, b.artist);
    case C::album: return text(a.album, b.album);
    case C::discNumber: return compareOptional(a.discNumber, b.discNumber, term);
    case C::trackNumber: return compareOptional(a.trackNumber, b.trackNumber, term);
    case C::year: return compareOptional(a.year, b.year, term);
    case C::rating: return compareOptional(a.rating, b.rating, term);
    // Wrapped in an optional so that fields which always have a value share compareOptional with
    // those that may not.
    case C::playCount: return compareOptional(std::optional(a.playCount), std::optional(b.playCount), term);
    case C::lastPlayedAt: return compareOptional(a.lastPlayedAt, b.lastPlayedAt, term);
    case C::durationSeconds: return compareOptional(std::optional(a.durationSeconds), std::optional(b.durationSeconds), term);
    case C::id: return compareOptional(std::optional(a.id), std::optional(b.id), term);
    }
    return 0;
}

} // namespace

int compareSongs(const Track& a, const Track& b, const QList<SongsSortTerm>& ordering)
{
    // The first term that tells the tracks apart decides. Orderings from songsSortOrdering end
    // with the id, so there only tracks with equal ids come out level.
    for (const SongsSortTerm& term : ordering)
        if (const int c = compareTerm(a, b, term))
            return c;
    return 0;
}

bool patchOrderedTrack(QList<Track>& rows, qint64 id, const std::function<void(Track&)>& update,
                       const QList<SongsSortTerm>& ordering, bool moreToLoad)
{
    const auto found = std::find_if(rows.cbegin(), rows.cend(), [id](const Track& t) { return t.id == id; });
    if (found == rows.cend())
        return false;
    const qsizetype at = found - rows.cbegin();
    // Works on a copy, so the list is still unchanged if update throws, and the new values can be
    // compared with the neighbours before anything moves.
    Track patched = rows.at(at);
    update(patched);
    const auto before = [&](const Track& a, const Track& b) { return compareSongs(a, b, ordering) < 0; };
    // Comparing with the direct neighbours is enough, as the other rows are already in order. With
    // play counts 5, 7, 9 ascending, changing 7 to 8 leaves the row in place, while 10 makes it
    // move.
    const bool inPlace = (at == 0 || !before(patched, rows.at(at - 1)))
        && (at + 1 == rows.size() || !before(rows.at(at + 1), patched));
    if (inPlace) {
        rows[at] = std::move(patched);
        return true;
    }
    // Only the changed row moves: the others keep the order their pages came in.
    rows.removeAt(at);
    // The binary search relies on the remaining rows being sorted by this same ordering. For 5, 9
    // and a patched 10 it gives 2, the end of the list.
    const qsizetype to = std::upper_bound(rows.cbegin(), rows.cend(), patched, before) - rows.cbegin();
    // At the end of the loaded rows the true place is unknown, since rows not yet loaded may
    // belong before this one. The result is still true, because the track was found and updated.
    if (to == rows.size() && moreToLoad)
        return true;
    rows.insert(to, std::move(patched));
    return true;
}

} // namespace kavro
