/*
 * Puts artist summaries into one of eight orders and converts the keys and fields to and from
 * text. Two constant tables drive the conversions: an enum value indexes its row directly, and a
 * text is looked up by scanning. Sorting first turns the names into integer ranks through a small
 * mutex-guarded cache shared by all threads, then stable-sorts positions by ranks and counts, and
 * last copies the summaries out in that order. A warm-up function handed over during static
 * initialisation fills the same cache, so a later sort of the same names finds its ranks ready.
 */
#include "KavroApp/Browse/ArtistBrowseSortKey.h"

#include "KavroApp/Browse/BrowseSortCollator.h"
#include "KavroApp/Model/AlbumSortWarmup.h"

#include <algorithm>
#include <mutex>
#include <numeric>

namespace kavro {

namespace {

// Collating a library's artist names takes milliseconds: the Artists grid and the library source
// sort the same names, and the model collates them on a worker before either is built. The ranks of
// the last two name lists are kept, for any thread.
struct NameRanks {
    // The cache key: the complete list in input order. ranks[i] belongs to names[i].
    QList<QString> names;
    std::vector<int> ranks;
};

struct SharedNameRanks {
    std::mutex mutex;
    QList<NameRanks> recent; // newest first
};

SharedNameRanks& sharedNameRanks()
{
    // Built on first use, which the language makes thread-safe, so callers do not depend on the
    // order in which static objects are set up.
    static SharedNameRanks shared;
    return shared;
}

constexpr qsizetype kKeptNameLists = 2;

QList<QString> namesOf(const QList<ArtistSummary>& artists)
{
    QList<QString> names;
    names.reserve(artists.size());
    for (const ArtistSummary& artist : artists)
        names.append(artist.artist);
    return names;
}

// Returns a copy, so the caller reads its ranks without the lock while other threads reorder or
// drop entries.
std::vector<int> nameRanks(const QList<QString>& names)
{
    SharedNameRanks& shared = sharedNameRanks();
    {
        std::lock_guard lock(shared.mutex);
        for (qsizetype i = 0; i < shared.recent.size(); ++i) {
            // The whole list must match, order included: ranks are positional, so the same artists
            // in another order need a list of their own.
            if (shared.recent[i].names != names)
                continue;
            // A hit moves to the front, so the entry dropped later is the one unused for longest.
            // With A, B kept, a hit on B gives B, A; a new C then gives C, B, A and A goes.
            shared.recent.move(i, 0);
            return shared.recent.first().ranks;
        }
    }
    // Collated with the lock released, so a slow list does not hold up threads whose ranks are
    // kept. Two threads missing on the same list both collate it.
    std::vector<int> ranks = BrowseSortCollator::ranks(names);
    std::lock_guard lock(shared.mutex);
    shared.recent.prepend({names, ranks});
    if (shared.recent.size() > kKeptNameLists)
        shared.recent.removeLast();
    return ranks;
}

void warmNameRanks(const QList<ArtistSummary>& artists)
{
    (void)nameRanks(namesOf(artists));
}

// The initialiser is there for its call: it hands over the warm-up function before anything asks
// for a sort.
const bool kWarmupInstalled = AlbumSortWarmup::install(&warmNameRanks);

struct ArtistKeyRow {
    ArtistBrowseSortKey key;
    QStringView text;
    ArtistBrowseSortField field;
    bool ascending;
};

// The rows must stand in the enum's declaration order, because toText, field and isAscending index
// by int(key): mostPlayed is 6 and must be the seventh row. The texts are what settings hold, so a
// renamed one no longer matches a stored choice, which then reads as nameAscending.
constexpr ArtistKeyRow artistKeyRows[] = {
    {ArtistBrowseSortKey::nameAscending, u"nameAscending", ArtistBrowseSortField::name, true},
    {ArtistBrowseSortKey::nameDescending, u"nameDescending", ArtistBrowseSortField::name, false},
    {ArtistBrowseSortKey::recentlyAdded, u"recentlyAdded", ArtistBrowseSortField::dateAdded, false},
    {ArtistBrowseSortKey::oldestAdded, u"oldestAdded", ArtistBrowseSortField::dateAdded, true},
    {ArtistBrowseSortKey::trackCountDescending, u"trackCountDescending", ArtistBrowseSortField::trackCount, false},
    {ArtistBrowseSortKey::trackCountAscending, u"trackCountAscending", ArtistBrowseSortField::trackCount, true},
    {ArtistBrowseSortKey::mostPlayed, u"mostPlayed", ArtistBrowseSortField::playCount, false},
    {ArtistBrowseSortKey::leastPlayed, u"leastPlayed", ArtistBrowseSortField::playCount, true},
};

struct ArtistFieldRow {
    ArtistBrowseSortField field;
    QStringView text;
    QStringView title;
};

// Also indexed by enum value, so the rows follow the declaration order of the fields.
constexpr ArtistFieldRow artistFieldRows[] = {
    {ArtistBrowseSortField::name, u"name", u"Name"},
    {ArtistBrowseSortField::dateAdded, u"dateAdded", u"Added to library"},
    {ArtistBrowseSortField::trackCount, u"trackCount", u"Tracks"},
    {ArtistBrowseSortField::playCount, u"playCount", u"Plays"},
};

// Compares instead of subtracting, since a difference of two 64-bit values can overflow or lose
// its sign when narrowed to int.
int artistNumberOrder(qint64 a, qint64 b) { return a < b ? -1 : (a > b ? 1 : 0); }

} // namespace

QString toText(ArtistBrowseSortKey key) { return artistKeyRows[int(key)].text.toString(); }
QString toText(ArtistBrowseSortField field) { return artistFieldRows[int(field)].text.toString(); }

template <> std::optional<ArtistBrowseSortKey> fromText(QStringView text)
{
    for (const ArtistKeyRow& row : artistKeyRows)
        if (row.text == text)
            return row.key;
    return std::nullopt;
}

template <> std::optional<ArtistBrowseSortField> fromText(QStringView text)
{
    for (const ArtistFieldRow& row : artistFieldRows)
        if (row.text == text)
            return row.field;
    return std::nullopt;
}

const QList<ArtistBrowseSortKey>& allArtistBrowseSortKeys()
{
    // Filled once on the first call; the returned reference stays valid until the program ends.
    static const QList<ArtistBrowseSortKey> keys = [] {
        QList<ArtistBrowseSortKey> all;
        for (const ArtistKeyRow& row : artistKeyRows)
            all.append(row.key);
        return all;
    }();
    return keys;
}

const QList<ArtistBrowseSortField>& allArtistBrowseSortFields()
{
    static const QList<ArtistBrowseSortField> fields = [] {
        QList<ArtistBrowseSortField> all;
        for (const ArtistFieldRow& row : artistFieldRows)
            all.append(row.field);
        return all;
    }();
    return fields;
}

namespace ArtistBrowseSort {

ArtistBrowseSortKey keyFromStoredText(QStringView text)
{
    return fromText<ArtistBrowseSortKey>(text).value_or(ArtistBrowseSortKey::nameAscending);
}

ArtistBrowseSortField field(ArtistBrowseSortKey key) { return artistKeyRows[int(key)].field; }
bool isAscending(ArtistBrowseSortKey key) { return artistKeyRows[int(key)].ascending; }

// The inverse of field() and isAscending(): playCount with false gives mostPlayed. The table holds
// every field in both directions, so the fallback serves only a value outside the enum.
ArtistBrowseSortKey key(ArtistBrowseSortField field, bool ascending)
{
    for (const ArtistKeyRow& row : artistKeyRows)
        if (row.field == field && row.ascending == ascending)
            return row.key;
    return ArtistBrowseSortKey::nameAscending;
}

QString title(ArtistBrowseSortField field) { return artistFieldRows[int(field)].title.toString(); }

QList<ArtistSummary> sorted(const QList<ArtistSummary>& artists, ArtistBrowseSortKey key)
{
    if (artists.size() < 2)
        return artists;
    // Needed for the number keys too, which fall back on the name when two artists are equal.
    const std::vector<int> rank = nameRanks(namesOf(artists));
    const auto byName = [&](qsizetype a, qsizetype b) { return artistNumberOrder(rank[size_t(a)], rank[size_t(b)]); };
    // <0: a first; 0: not separated (input order stays); >0: b first.
    const auto compare = [&](qsizetype a, qsizetype b) -> int {
        const ArtistSummary& x = artists[a];
        const ArtistSummary& y = artists[b];
        int first = 0;
        switch (key) {
        case ArtistBrowseSortKey::nameAscending: return byName(a, b);
        case ArtistBrowseSortKey::nameDescending: return -byName(a, b); // ties still keep input order
        // The newest track id stands for the time of adding. With 40 for a and 90 for b the
        // comparison gives -1, negated to 1, so b comes first.
        case ArtistBrowseSortKey::recentlyAdded: first = -artistNumberOrder(x.maxTrackId, y.maxTrackId); break;
        case ArtistBrowseSortKey::oldestAdded: first = artistNumberOrder(x.maxTrackId, y.maxTrackId); break;
        case ArtistBrowseSortKey::trackCountDescending: first = -artistNumberOrder(x.trackCount, y.trackCount); break;
        case ArtistBrowseSortKey::trackCountAscending: first = artistNumberOrder(x.trackCount, y.trackCount); break;
        case ArtistBrowseSortKey::mostPlayed: first = -artistNumberOrder(x.playCount, y.playCount); break;
        case ArtistBrowseSortKey::leastPlayed: first = artistNumberOrder(x.playCount, y.playCount); break;
        }
        // Only the number was negated above, so two artists with 12 tracks each stand in the same
        // name order under both track count keys.
        return first != 0 ? first : byName(a, b); // the name tie-break stays ascending
    };
    // Positions are sorted instead of summaries because the ranks are addressed by the original
    // position.
    std::vector<qsizetype> order(size_t(artists.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return compare(a, b) < 0; });
    QList<ArtistSummary> result;
    result.reserve(artists.size());
    for (qsizetype position : order)
        result.append(artists[position]);
    return result;
}

} // namespace ArtistBrowseSort

} // namespace kavro
