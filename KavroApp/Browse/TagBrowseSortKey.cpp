/*
 * Orders tag summaries by a sort key, or by closeness to a search first and the key last, and
 * converts keys and fields to and from text. One table ties each key to its text, field and
 * direction. Both sorts rank the names once, then sort positions instead of tags, so that
 * comparisons can look up side arrays by the original position. The input list is left unchanged.
 */
#include "KavroApp/Browse/TagBrowseSortKey.h"

#include "KavroApp/Browse/BrowseSortCollator.h"
#include "LibraryCore/Support/Text.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace kavro {

namespace {

struct TagKeyRow {
    TagBrowseSortKey key;
    QStringView text;
    TagBrowseSortField field;
    bool ascending;
};

// toText, field and isAscending index this table by the key's number, so rows must stand in the
// enum's order. A changed text is no longer recognised when an old stored one is read, and the
// sort falls back to names ascending.
constexpr TagKeyRow tagKeyRows[] = {
    {TagBrowseSortKey::nameAscending, u"nameAscending", TagBrowseSortField::name, true},
    {TagBrowseSortKey::nameDescending, u"nameDescending", TagBrowseSortField::name, false},
    {TagBrowseSortKey::recentlyAdded, u"recentlyAdded", TagBrowseSortField::dateAdded, false},
    {TagBrowseSortKey::oldestAdded, u"oldestAdded", TagBrowseSortField::dateAdded, true},
    {TagBrowseSortKey::trackCountDescending, u"trackCountDescending", TagBrowseSortField::trackCount, false},
    {TagBrowseSortKey::trackCountAscending, u"trackCountAscending", TagBrowseSortField::trackCount, true},
};

// Also indexed by the enum's number, and fromText casts the position back, so the order must match
// the fields' declaration.
constexpr QStringView tagFieldTexts[] = {u"name", u"dateAdded", u"trackCount"};

// Compares instead of subtracting: a difference of two 64-bit values can overflow or lose its sign
// when cut to int.
int tagNumberOrder(qint64 a, qint64 b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The key's comparison of the tags at positions a and b; name ranks by position.
int compareTagsByKey(const QList<BrowseTagSummary>& tags, const std::vector<int>& nameRank, TagBrowseSortKey key,
                     qsizetype a, qsizetype b)
{
    const int byName = tagNumberOrder(nameRank[size_t(a)], nameRank[size_t(b)]);
    const BrowseTagSummary& x = tags[a];
    const BrowseTagSummary& y = tags[b];
    int first = 0;
    switch (key) {
    case TagBrowseSortKey::nameAscending: return byName;
    case TagBrowseSortKey::nameDescending: return -byName;
    // Age is judged by maxTrackId, a larger one counting as newer; no date is read.
    case TagBrowseSortKey::recentlyAdded: first = -tagNumberOrder(x.maxTrackId, y.maxTrackId); break;
    case TagBrowseSortKey::oldestAdded: first = tagNumberOrder(x.maxTrackId, y.maxTrackId); break;
    case TagBrowseSortKey::trackCountDescending: first = -tagNumberOrder(x.trackCount, y.trackCount); break;
    case TagBrowseSortKey::trackCountAscending: first = tagNumberOrder(x.trackCount, y.trackCount); break;
    }
    // Ties go by ascending name in both directions: A and B with 5 tracks each stay A, B whether
    // counts rise or fall.
    return first != 0 ? first : byName;
}

// The collator runs once per sort, and comparisons then need only integers. The ranks belong to
// positions in this very list and can't be used with a reordered one.
std::vector<int> tagNameRanks(const QList<BrowseTagSummary>& tags)
{
    QList<QString> names;
    names.reserve(tags.size());
    for (const BrowseTagSummary& tag : tags)
        names.append(tag.name);
    return BrowseSortCollator::ranks(names);
}

// Takes positions in the unsorted list; compare returns a negative number when the first goes
// before the second. Tags that compare equal keep their input order.
template <typename Compare> QList<BrowseTagSummary> stablyOrdered(const QList<BrowseTagSummary>& tags, Compare compare)
{
    std::vector<qsizetype> order(size_t(tags.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return compare(a, b) < 0; });
    QList<BrowseTagSummary> result;
    result.reserve(tags.size());
    for (qsizetype position : order)
        result.append(tags[position]);
    return result;
}

} // namespace

QString toText(TagBrowseSortKey key) { return tagKeyRows[int(key)].text.toString(); }
QString toText(TagBrowseSortField field) { return tagFieldTexts[int(field)].toString(); }

template <> std::optional<TagBrowseSortKey> fromText(QStringView text)
{
    for (const TagKeyRow& row : tagKeyRows)
        if (row.text == text)
            return row.key;
    return std::nullopt;
}

template <> std::optional<TagBrowseSortField> fromText(QStringView text)
{
    // The bound is the number of entries in tagFieldTexts and must grow with it.
    for (int i = 0; i < 3; ++i)
        if (tagFieldTexts[i] == text)
            return TagBrowseSortField(i);
    return std::nullopt;
}

const QList<TagBrowseSortField>& allTagBrowseSortFields()
{
    static const QList<TagBrowseSortField> fields{TagBrowseSortField::name, TagBrowseSortField::dateAdded,
                                                  TagBrowseSortField::trackCount};
    return fields;
}

namespace TagBrowseSort {

TagBrowseSortKey keyFromStoredText(QStringView text)
{
    // An empty or unknown text, such as a setting never stored, gives names ascending.
    return fromText<TagBrowseSortKey>(text).value_or(TagBrowseSortKey::nameAscending);
}

TagBrowseSortField field(TagBrowseSortKey key) { return tagKeyRows[int(key)].field; }
bool isAscending(TagBrowseSortKey key) { return tagKeyRows[int(key)].ascending; }

TagBrowseSortKey key(TagBrowseSortField field, bool ascending)
{
    // The table holds both directions of all three fields, so the fallback after the loop serves
    // only a value outside the enum.
    for (const TagKeyRow& row : tagKeyRows)
        if (row.field == field && row.ascending == ascending)
            return row.key;
    return TagBrowseSortKey::nameAscending;
}

QList<BrowseTagSummary> sorted(const QList<BrowseTagSummary>& tags, TagBrowseSortKey key)
{
    if (tags.size() < 2)
        return tags;
    const std::vector<int> rank = tagNameRanks(tags);
    return stablyOrdered(tags, [&](qsizetype a, qsizetype b) { return compareTagsByKey(tags, rank, key, a, b); });
}

QHash<QString, int> searchRelevanceRankIndex(const QStringList& names)
{
    QHash<QString, int> index;
    for (int i = 0; i < names.size(); ++i)
    {
        const QString lower = Text::lowercased(names.at(i));
        // Names that differ only in case share one entry: Rock, rock, Jazz gives rock 0 and jazz
        // 2. The gap does no harm, as ranks are only compared with each other.
        if (!index.contains(lower)) // the first occurrence wins
            index.insert(lower, i);
    }
    return index;
}

QList<BrowseTagSummary> sortedWithSearchRelevance(const QList<BrowseTagSummary>& tags, QStringView query,
                                                  TagBrowseSortKey key, const QStringList& rankedMatchNames)
{
    if (tags.size() < 2)
        return tags;
    const QHash<QString, int> index = searchRelevanceRankIndex(rankedMatchNames);
    const std::vector<int> nameRank = tagNameRanks(tags);
    std::vector<bool> contains(size_t(tags.size()));
    std::vector<int> matchRank(size_t(tags.size()), std::numeric_limits<int>::max()); // unranked last
    for (qsizetype i = 0; i < tags.size(); ++i) {
        const QString lower = Text::lowercased(tags[i].name);
        // Only the name is lowercased here, so the query must arrive in lower case to match. An
        // empty query is contained in every name and so separates none.
        contains[size_t(i)] = lower.contains(query);
        if (const auto found = index.constFind(lower); found != index.cend())
            matchRank[size_t(i)] = *found;
    }
    // Order of weight: name contains the query, match rank, more tracks, then the key. For "rock",
    // Rockabilly ranked 0 with 10 tracks precedes Rock ranked 1 with 40, and Jazz with 90 comes
    // last.
    return stablyOrdered(tags, [&](qsizetype a, qsizetype b) -> int {
        if (contains[size_t(a)] != contains[size_t(b)])
            return contains[size_t(a)] ? -1 : 1;
        if (!index.isEmpty() && matchRank[size_t(a)] != matchRank[size_t(b)])
            return matchRank[size_t(a)] < matchRank[size_t(b)] ? -1 : 1;
        if (tags[a].trackCount != tags[b].trackCount)
            return tags[a].trackCount > tags[b].trackCount ? -1 : 1;
        // Reached only with equal track counts, so the two track-count keys come down to the name
        // here.
        return compareTagsByKey(tags, nameRank, key, a, b);
    });
}

} // namespace TagBrowseSort

} // namespace kavro
