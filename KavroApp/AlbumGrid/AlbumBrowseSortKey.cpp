/*
 * Sorts album lists by title, artist, year, date added, track count or play count, and converts
 * the sort choices to and from stored and menu texts through three constant tables. A sort first
 * turns each album's title and artist into integer ranks, then stably sorts positions by comparing
 * those ranks and the albums' numbers. The ranks come from one process-wide cache behind a mutex,
 * which each sort fills with texts it has not met and which a worker can fill ahead of time. The
 * lock is held while ranks are looked up and copied out, not while positions are sorted. Clearing
 * the cache changes its generation number, which stops older lists' indices from being reused.
 */
#include "KavroApp/AlbumGrid/AlbumBrowseSortKey.h"

#include "KavroApp/AlbumGrid/AlbumListAlignment.h"
#include "KavroApp/Browse/BrowseSortCollator.h"
#include "KavroApp/Model/AlbumSortWarmup.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <numeric>
#include <QSet>

namespace kavro {

namespace {

// One sort key with the text it is stored under and the field and direction it stands for; the
// single source for conversions both ways.
struct KeyRow {
    AlbumBrowseSortKey key;
    QStringView text;
    AlbumBrowseSortField field;
    bool ascending;
};

// Rows must stay in the enum's declaration order, because rowOf() indexes by the enum's value
// instead of searching. The texts are what stored settings are matched against, so changing one
// makes a choice saved under the old text read as the default.
constexpr KeyRow keyRows[] = {
    {AlbumBrowseSortKey::albumTitle, u"albumTitle", AlbumBrowseSortField::albumTitle, true},
    {AlbumBrowseSortKey::albumTitleDescending, u"albumTitleDescending", AlbumBrowseSortField::albumTitle, false},
    {AlbumBrowseSortKey::artistAlbum, u"artistAlbum", AlbumBrowseSortField::artist, true},
    {AlbumBrowseSortKey::artistAlbumDescending, u"artistAlbumDescending", AlbumBrowseSortField::artist, false},
    {AlbumBrowseSortKey::recentlyAdded, u"recentlyAdded", AlbumBrowseSortField::dateAdded, false},
    {AlbumBrowseSortKey::oldestAdded, u"oldestAdded", AlbumBrowseSortField::dateAdded, true},
    {AlbumBrowseSortKey::trackCountDescending, u"trackCountDescending", AlbumBrowseSortField::trackCount, false},
    {AlbumBrowseSortKey::trackCountAscending, u"trackCountAscending", AlbumBrowseSortField::trackCount, true},
    {AlbumBrowseSortKey::mostPlayed, u"mostPlayed", AlbumBrowseSortField::playCount, false},
    {AlbumBrowseSortKey::leastPlayed, u"leastPlayed", AlbumBrowseSortField::playCount, true},
    {AlbumBrowseSortKey::yearAscending, u"yearAscending", AlbumBrowseSortField::year, true},
    {AlbumBrowseSortKey::yearDescending, u"yearDescending", AlbumBrowseSortField::year, false},
};

struct FieldRow {
    AlbumBrowseSortField field;
    QStringView text;
    QStringView title;
};

// Same order rule as keyRows: toText() and title() take the row at the enum's value. The list of
// all fields is built from these rows as well, so their order is also the menu order.
constexpr FieldRow fieldRows[] = {
    {AlbumBrowseSortField::albumTitle, u"albumTitle", u"Album title"},
    {AlbumBrowseSortField::artist, u"artist", u"Artist"},
    {AlbumBrowseSortField::year, u"year", u"Year"},
    {AlbumBrowseSortField::dateAdded, u"dateAdded", u"Added to library"},
    {AlbumBrowseSortField::trackCount, u"trackCount", u"Tracks"},
    {AlbumBrowseSortField::playCount, u"playCount", u"Plays"},
};

struct FavouritesRow {
    FavouritesAlbumBrowseSortKey key;
    QStringView text;
    QStringView title;
};

// Indexed by enum value too. The titles carry the direction in words, since these keys are offered
// as a flat list and not as a field plus a direction.
constexpr FavouritesRow favouritesRows[] = {
    {FavouritesAlbumBrowseSortKey::recentlyFavourited, u"recentlyFavourited", u"Recently favourited"},
    {FavouritesAlbumBrowseSortKey::artistAlbum, u"artistAlbum", u"Artist A \u2192 Z"},
    {FavouritesAlbumBrowseSortKey::artistAlbumDescending, u"artistAlbumDescending", u"Artist Z \u2192 A"},
    {FavouritesAlbumBrowseSortKey::albumTitle, u"albumTitle", u"Album title A \u2192 Z"},
    {FavouritesAlbumBrowseSortKey::albumTitleDescending, u"albumTitleDescending", u"Album title Z \u2192 A"},
};

// Direct indexing with no range check: recentlyAdded has value 4 and so reads the fifth row,
// giving dateAdded and descending. A key added to the enum without a row at the same place would
// read a wrong row or past the end.
const KeyRow& rowOf(AlbumBrowseSortKey key)
{
    return keyRows[int(key)];
}

// Compares instead of subtracting, so large 64-bit values can neither overflow nor be cut when
// narrowed to int. The result is exactly -1, 0 or 1, which callers may negate to reverse the
// order.
int compareNumbers(qint64 a, qint64 b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// Collating a library's titles and artists takes tens of milliseconds, far more than looking them
// up: every sort of every thread shares the texts collated so far.
struct SharedCollation {
    // Held for each use of ranks, reads included: even a lookup can meet another thread's
    // insertion, which may move the containers' storage.
    std::mutex mutex;
    AlbumBrowseSort::CollationRanks ranks;
};

// A function-local static is built on first use, and C++ makes that construction thread-safe, so
// the first sort may come from any thread.
SharedCollation& sharedCollation()
{
    static SharedCollation shared;
    return shared;
}

// Texts of albums renamed and removed pile up over a long session: past this many it starts again.
constexpr qsizetype kSharedCollationTextLimit = 250000;

// The model warms the shared texts before its first-screen sections sort (it cannot see this floor).
const bool kWarmupInstalled = AlbumSortWarmup::install(&AlbumBrowseSort::warmCollation);

} // namespace

QString toText(AlbumBrowseSortKey key)
{
    return rowOf(key).text.toString();
}

QString toText(AlbumBrowseSortField field)
{
    return fieldRows[int(field)].text.toString();
}

QString toText(FavouritesAlbumBrowseSortKey key)
{
    return favouritesRows[int(key)].text.toString();
}

// Exact, case-sensitive match over the table. Unknown text gives nullopt rather than a default,
// leaving the fallback to keyFromStoredText().
template <> std::optional<AlbumBrowseSortKey> fromText(QStringView text)
{
    for (const KeyRow& row : keyRows) {
        if (row.text == text)
            return row.key;
    }
    return std::nullopt;
}

template <> std::optional<AlbumBrowseSortField> fromText(QStringView text)
{
    for (const FieldRow& row : fieldRows) {
        if (row.text == text)
            return row.field;
    }
    return std::nullopt;
}

template <> std::optional<FavouritesAlbumBrowseSortKey> fromText(QStringView text)
{
    for (const FavouritesRow& row : favouritesRows) {
        if (row.text == text)
            return row.key;
    }
    return std::nullopt;
}

// Built once from the table, on the first call, and kept until the program ends, so callers may
// hold the reference.
const QList<AlbumBrowseSortKey>& allAlbumBrowseSortKeys()
{
    static const QList<AlbumBrowseSortKey> keys = [] {
        QList<AlbumBrowseSortKey> all;
        for (const KeyRow& row : keyRows)
            all.append(row.key);
        return all;
    }();
    return keys;
}

const QList<AlbumBrowseSortField>& allAlbumBrowseSortFields()
{
    static const QList<AlbumBrowseSortField> fields = [] {
        QList<AlbumBrowseSortField> all;
        for (const FieldRow& row : fieldRows)
            all.append(row.field);
        return all;
    }();
    return fields;
}

const QList<FavouritesAlbumBrowseSortKey>& allFavouritesAlbumBrowseSortKeys()
{
    static const QList<FavouritesAlbumBrowseSortKey> keys = [] {
        QList<FavouritesAlbumBrowseSortKey> all;
        for (const FavouritesRow& row : favouritesRows)
            all.append(row.key);
        return all;
    }();
    return keys;
}

namespace AlbumBrowseSort {

AlbumBrowseSortKey keyFromStoredText(QStringView text)
{
    return fromText<AlbumBrowseSortKey>(text).value_or(AlbumBrowseSortKey::artistAlbum);
}

FavouritesAlbumBrowseSortKey favouritesKeyFromStoredText(QStringView text)
{
    return fromText<FavouritesAlbumBrowseSortKey>(text).value_or(FavouritesAlbumBrowseSortKey::recentlyFavourited);
}

AlbumBrowseSortField field(AlbumBrowseSortKey key)
{
    return rowOf(key).field;
}

bool isAscending(AlbumBrowseSortKey key)
{
    return rowOf(key).ascending;
}

// The inverse of field() and isAscending(): the table holds six fields in two directions, so each
// pair has one row, for example dateAdded with false gives recentlyAdded. The fallback is reached
// only by a value outside the table.
AlbumBrowseSortKey key(AlbumBrowseSortField field, bool ascending)
{
    for (const KeyRow& row : keyRows) {
        if (row.field == field && row.ascending == ascending)
            return row.key;
    }
    return AlbumBrowseSortKey::artistAlbum;
}

QString title(AlbumBrowseSortField field)
{
    return fieldRows[int(field)].title.toString();
}

QString title(FavouritesAlbumBrowseSortKey key)
{
    return favouritesRows[int(key)].title.toString();
}

// The index is the text's place in m_keys and stays valid until clear(), however many texts
// follow. A new text has no rank yet: m_ranks is still shorter than m_keys, so rankOf() on its
// index before rank() would read past the end.
int CollationRanks::indexOf(const QString& text, const QCollator& collator)
{
    auto found = m_indices.constFind(text);
    if (found != m_indices.cend())
        return *found;
    const int index = int(m_keys.size());
    m_keys.push_back(collator.sortKey(text));
    m_indices.insert(text, index);
    return index;
}

// A text already present keeps its index and the key passed in is dropped, so two threads that
// collated the same text do no harm by both inserting it.
int CollationRanks::insert(const QString& text, QCollatorSortKey key)
{
    auto found = m_indices.constFind(text);
    if (found != m_indices.cend())
        return *found;
    const int index = int(m_keys.size());
    m_keys.push_back(std::move(key));
    m_indices.insert(text, index);
    return index;
}

// Merges the new texts into the known order instead of sorting everything again. Example: B and D
// are known with indices 0 and 1, then C and A arrive as 2 and 3. The new ones sort to 3, 2, the
// merged order is 3, 0, 2, 1, and the ranks by index become 1, 3, 2, 0. Indices never change here,
// but ranks do, so ranks copied out before and after a call must not be compared with each other.
void CollationRanks::rank()
{
    // m_ranks grows only in this method, so its old length tells how many texts were already
    // placed; the indices from there on are the new ones.
    const size_t known = m_ranks.size();
    if (known == m_keys.size())
        return;
    const auto less = [this](int a, int b) { return m_keys[size_t(a)].compare(m_keys[size_t(b)]) < 0; };
    std::vector<int> added(m_keys.size() - known);
    std::iota(added.begin(), added.end(), int(known));
    std::sort(added.begin(), added.end(), less);

    // Each new text goes after the known texts it does not precede; the known ones keep their order.
    std::vector<int> merged;
    merged.reserve(m_keys.size());
    // The new indices are sorted, so no later one can belong before the place found for the
    // previous one. The search therefore starts at the cursor, and each known text is copied once.
    auto cursor = m_order.cbegin();
    for (int index : added) {
        // upper_bound puts a new text behind known texts that collate equal to it, so it never
        // splits a group of equal known texts. The tie test below relies on that when it compares
        // neighbours only.
        const auto place = std::upper_bound(cursor, m_order.cend(), index, less);
        merged.insert(merged.end(), cursor, place);
        merged.push_back(index);
        cursor = place;
    }
    merged.insert(merged.end(), cursor, m_order.cend());

    // Two known neighbours tie exactly when their old ranks did; a new text is compared.
    m_ranks.resize(m_keys.size());
    int rank = -1;
    int previous = -1;
    int previousOldRank = -1;
    for (int index : merged) {
        const bool isKnown = size_t(index) < known;
        // Read before this index's rank is overwritten further down. Each index occurs once in
        // merged, so the value is still the one from the previous call.
        const int oldRank = isKnown ? m_ranks[size_t(index)] : -1;
        bool tie = false;
        if (previous >= 0) {
            // Comparing two old ranks is an integer test and saves a collation-key comparison for
            // nearly all neighbours when few texts are new. With a new text on either side there
            // is no old rank to trust, so the keys decide.
            tie = isKnown && size_t(previous) < known ? oldRank == previousOldRank
                                                     : m_keys[size_t(previous)].compare(m_keys[size_t(index)]) == 0;
        }
        // Ranks are dense and start at 0: the first text is never a tie and lifts the rank from
        // -1, and texts that collate equal share one number.
        if (!tie)
            ++rank;
        m_ranks[size_t(index)] = rank;
        previous = index;
        previousOldRank = oldRank;
    }
    m_order = std::move(merged);
}

// Numbers start at 1 and are never handed out twice in a run, across all caches. The counter is
// atomic because caches can be created or cleared on different threads.
quint64 CollationRanks::nextGeneration()
{
    static std::atomic<quint64> last{0};
    return ++last;
}

// The containers refer to each other by index and must be emptied together. Indices restart from 0
// afterwards, so an old index could silently name another text; the new generation is what lets
// CollationKeys notice.
void CollationRanks::clear()
{
    m_generation = nextGeneration();
    m_indices.clear();
    m_keys.clear();
    m_order.clear();
    m_ranks.clear();
}

// Uses a throwaway cache. The ranks are copied into the object, so it outlives that cache, and the
// recorded generation matches no other cache, so its indices cannot be reused by mistake.
CollationKeys::CollationKeys(const QList<AlbumSummary>& albums, const QCollator& collator)
{
    CollationRanks ranks;
    *this = CollationKeys(albums, collator, ranks);
}

CollationKeys::CollationKeys(const QList<AlbumSummary>& albums, const QCollator& collator, Cache& cache)
    : CollationKeys(albums, collator, cache, {}, {})
{
}

CollationKeys::CollationKeys(const QList<AlbumSummary>& albums, const QCollator& collator, Cache& cache,
                             const QList<AlbumSummary>& previousAlbums, const CollationKeys& previous)
{
    // Old indices mean something only in the same cache since its last clear, and only if the
    // previous keys cover the previous list position by position. A default-constructed `previous`
    // has no generation, so it fails the first test and each text is looked up.
    const bool reusable = previous.m_cacheGeneration == cache.generation()
        && previous.m_titleIndices.size() == size_t(previousAlbums.size());
    const std::vector<qsizetype> paired = reusable ? AlbumListAlignment::pairedPositions(previousAlbums, albums)
                                                   : std::vector<qsizetype>(size_t(albums.size()), -1);
    m_titleIndices.reserve(size_t(albums.size()));
    m_artistIndices.reserve(size_t(albums.size()));
    for (qsizetype i = 0; i < albums.size(); ++i) {
        const AlbumSummary& album = albums[i];
        const qsizetype before = paired[size_t(i)];
        // Pairing alone is not enough: an album may keep its place but have been renamed, so the
        // text itself is compared. Title and artist are tested separately, and a changed title
        // still lets the artist's index be reused.
        if (before >= 0 && previousAlbums[before].album == album.album)
            m_titleIndices.push_back(previous.m_titleIndices[size_t(before)]);
        else
            m_titleIndices.push_back(cache.indexOf(album.album, collator));
        if (before >= 0 && previousAlbums[before].artist == album.artist)
            m_artistIndices.push_back(previous.m_artistIndices[size_t(before)]);
        else
            m_artistIndices.push_back(cache.indexOf(album.artist, collator));
    }
    m_cacheGeneration = cache.generation();
    // Ranking waits until all titles and artists are in, since any new text can shift the ranks of
    // others. Only then are the ranks copied, in a second pass over the indices.
    cache.rank();
    m_titles.reserve(m_titleIndices.size());
    m_artists.reserve(m_artistIndices.size());
    for (int index : m_titleIndices)
        m_titles.push_back(cache.rankOf(index));
    for (int index : m_artistIndices)
        m_artists.push_back(cache.rankOf(index));
}

CollationKeys sharedCollationKeys(const QList<AlbumSummary>& albums, const QList<AlbumSummary>& previousAlbums,
                                  const CollationKeys& previous)
{
    SharedCollation& shared = sharedCollation();
    std::lock_guard lock(shared.mutex);
    // Checked before the keys are built, because clearing later would void the indices just
    // collected. After a clear the generation differs, so the constructor ignores `previous` and
    // collates this list afresh.
    if (shared.ranks.size() > kSharedCollationTextLimit)
        shared.ranks.clear();
    return CollationKeys(albums, BrowseSortCollator::shared(), shared.ranks, previousAlbums, previous);
}

// The positions may be any subset of the list, such as 2, 5 and 7 of ten albums after filtering;
// they index both albums and keys, so both must come from the same list.
QList<qsizetype> sortedPositions(const QList<AlbumSummary>& albums, const CollationKeys& keys,
                                 QList<qsizetype> positions, AlbumBrowseSortKey key)
{
    // Each comparison yields <0, 0, >0 for "a before b", "not separated", "b before a"; the
    // stable sort keeps the given order for 0.
    const auto titleThenArtist = [&](qsizetype a, qsizetype b) {
        const int byTitle = keys.compareTitles(a, b);
        return byTitle != 0 ? byTitle : keys.compareArtists(a, b);
    };
    const auto compare = [&](qsizetype a, qsizetype b) -> int {
        const AlbumSummary& x = albums[a];
        const AlbumSummary& y = albums[b];
        switch (key) {
        case AlbumBrowseSortKey::albumTitle:
            return titleThenArtist(a, b);
        case AlbumBrowseSortKey::albumTitleDescending:
            // Negating the whole chain reverses the artist tie-break along with the title. Albums
            // equal in both still give 0 and keep their given order, so this is not simply the
            // ascending list read backwards.
            return -titleThenArtist(a, b);
        case AlbumBrowseSortKey::artistAlbum:
        case AlbumBrowseSortKey::artistAlbumDescending: {
            const int byArtist = keys.compareArtists(a, b);
            const int chain = byArtist != 0 ? byArtist : keys.compareTitles(a, b);
            return key == AlbumBrowseSortKey::artistAlbum ? chain : -chain;
        }
        case AlbumBrowseSortKey::recentlyAdded:
        case AlbumBrowseSortKey::oldestAdded: {
            // The highest track id stands in for the date added. Only this number follows the
            // direction; ties run by title, then artist, ascending in both orders.
            const int first = compareNumbers(x.maxTrackId, y.maxTrackId);
            if (first != 0)
                return key == AlbumBrowseSortKey::oldestAdded ? first : -first;
            return titleThenArtist(a, b);
        }
        case AlbumBrowseSortKey::trackCountDescending:
        case AlbumBrowseSortKey::trackCountAscending: {
            const int first = compareNumbers(x.trackCount, y.trackCount);
            if (first != 0)
                return key == AlbumBrowseSortKey::trackCountAscending ? first : -first;
            // Equal counts are separated by title only; albums with the same title as well keep
            // their given order.
            return keys.compareTitles(a, b);
        }
        case AlbumBrowseSortKey::mostPlayed:
        case AlbumBrowseSortKey::leastPlayed: {
            const int first = compareNumbers(x.playCount, y.playCount);
            if (first != 0)
                return key == AlbumBrowseSortKey::leastPlayed ? first : -first;
            return titleThenArtist(a, b);
        }
        case AlbumBrowseSortKey::yearAscending:
        case AlbumBrowseSortKey::yearDescending: {
            // Albums without a year come last in both directions.
            if (x.year.has_value() != y.year.has_value())
                return x.year ? -1 : 1;
            // Both have a year or neither does at this point, so reading both values is valid.
            // Descending, 1999, none, 2005 becomes 2005, 1999, none: the missing year was settled
            // above, before the direction was applied.
            if (x.year) {
                const int first = compareNumbers(*x.year, *y.year);
                if (first != 0)
                    return key == AlbumBrowseSortKey::yearAscending ? first : -first;
            }
            return titleThenArtist(a, b);
        }
        }
        return 0;
    };
    // stable_sort needs a strict "comes before", hence the test for below zero: equal albums must
    // answer false both ways round.
    std::stable_sort(positions.begin(), positions.end(), [&](qsizetype a, qsizetype b) { return compare(a, b) < 0; });
    return positions;
}

QList<AlbumSummary> sorted(const QList<AlbumSummary>& albums, AlbumBrowseSortKey key)
{
    if (albums.size() < 2)
        return albums;
    // The lock is released when this returns. The keys hold copies of the ranks, so another thread
    // may add texts or clear the cache while this sort runs.
    const CollationKeys keys = sharedCollationKeys(albums);
    QList<qsizetype> positions(albums.size());
    std::iota(positions.begin(), positions.end(), qsizetype(0));
    QList<AlbumSummary> result;
    result.reserve(albums.size());
    for (qsizetype position : sortedPositions(albums, keys, std::move(positions), key))
        result.append(albums[position]);
    return result;
}

// Works in three steps: list the missing texts under the lock, collate them without it, then take
// it again to merge. The set removes duplicates, so an artist with thirty albums is collated once.
void warmCollation(const QList<AlbumSummary>& albums)
{
    SharedCollation& shared = sharedCollation();
    QSet<QString> missing;
    {
        std::lock_guard lock(shared.mutex);
        for (const AlbumSummary& album : albums)
            for (const QString* text : {&album.album, &album.artist})
                if (!shared.ranks.contains(*text))
                    missing.insert(*text);
    }
    if (missing.isEmpty())
        return;
    // Collated without the lock, so that a sort meanwhile waits only for the merge.
    const QCollator& collator = BrowseSortCollator::shared();
    std::vector<std::pair<QString, QCollatorSortKey>> collated;
    collated.reserve(size_t(missing.size()));
    for (const QString& text : std::as_const(missing))
        collated.emplace_back(text, collator.sortKey(text));
    std::lock_guard lock(shared.mutex);
    // Counts the incoming texts before adding them: 249,000 known and 2,000 new exceed the limit,
    // so the cache is emptied first. The cache may have changed since the first lock, which is why
    // its size is read again here.
    if (shared.ranks.size() + qsizetype(collated.size()) > kSharedCollationTextLimit)
        shared.ranks.clear();
    for (auto& [text, key] : collated)
        shared.ranks.insert(text, std::move(key));
    // Ranking now, on the caller's thread, leaves a later sort of these albums with nothing to
    // place, and rank() returns at once.
    shared.ranks.rank();
}

QList<AlbumSummary> sorted(const QList<AlbumSummary>& albums, FavouritesAlbumBrowseSortKey key)
{
    switch (key) {
    case FavouritesAlbumBrowseSortKey::recentlyFavourited:
        return albums;
    case FavouritesAlbumBrowseSortKey::artistAlbum:
        return sorted(albums, AlbumBrowseSortKey::artistAlbum);
    case FavouritesAlbumBrowseSortKey::artistAlbumDescending:
        return sorted(albums, AlbumBrowseSortKey::artistAlbumDescending);
    case FavouritesAlbumBrowseSortKey::albumTitle:
        return sorted(albums, AlbumBrowseSortKey::albumTitle);
    case FavouritesAlbumBrowseSortKey::albumTitleDescending:
        return sorted(albums, AlbumBrowseSortKey::albumTitleDescending);
    }
    // Reached only by a value outside the enum; the list comes back unsorted.
    return albums;
}

} // namespace AlbumBrowseSort

} // namespace kavro
