// The orders of the album surfaces: the twelve album sort keys (field and direction), the six
// fields the sort menus offer, the favourites' five keys, and the stable sorts they give over album
// summaries. The chosen key is stored by its text under "albumBrowseSortKey" (favourites:
// "favouritesAlbumBrowseSortRaw"). Any thread: the sorts share one cache of collated texts.
#pragma once

#include <optional>
#include <QCollator>
#include <QCollatorSortKey>
#include <QHash>
#include <QList>
#include <QString>
#include <vector>

#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Model/EnumText.h"

namespace kavro {

enum class AlbumBrowseSortKey {
    albumTitle,
    albumTitleDescending,
    artistAlbum,
    artistAlbumDescending,
    recentlyAdded,
    oldestAdded,
    trackCountDescending,
    trackCountAscending,
    mostPlayed,
    leastPlayed,
    yearAscending,
    yearDescending,
};

enum class AlbumBrowseSortField { albumTitle, artist, year, dateAdded, trackCount, playCount };

enum class FavouritesAlbumBrowseSortKey {
    recentlyFavourited,
    artistAlbum,
    artistAlbumDescending,
    albumTitle,
    albumTitleDescending,
};

inline constexpr QStringView albumBrowseSortKeySettingsKey = u"albumBrowseSortKey";
inline constexpr QStringView favouritesAlbumBrowseSortSettingsKey = u"favouritesAlbumBrowseSortRaw";

QString toText(AlbumBrowseSortKey key);
QString toText(AlbumBrowseSortField field);
QString toText(FavouritesAlbumBrowseSortKey key);
template <> std::optional<AlbumBrowseSortKey> fromText(QStringView text);
template <> std::optional<AlbumBrowseSortField> fromText(QStringView text);
template <> std::optional<FavouritesAlbumBrowseSortKey> fromText(QStringView text);

// All cases, in declaration order (the sort menus' order).
const QList<AlbumBrowseSortKey>& allAlbumBrowseSortKeys();
const QList<AlbumBrowseSortField>& allAlbumBrowseSortFields();
const QList<FavouritesAlbumBrowseSortKey>& allFavouritesAlbumBrowseSortKeys();

namespace AlbumBrowseSort {

// A stored text read as a key: text naming no key (case differs, empty) is artistAlbum.
AlbumBrowseSortKey keyFromStoredText(QStringView text);
FavouritesAlbumBrowseSortKey favouritesKeyFromStoredText(QStringView text);

AlbumBrowseSortField field(AlbumBrowseSortKey key);
bool isAscending(AlbumBrowseSortKey key);
AlbumBrowseSortKey key(AlbumBrowseSortField field, bool ascending);
// The menu title of a field ("Album title", ...) and of a favourites key ("Artist A → Z", ...).
QString title(AlbumBrowseSortField field);
QString title(FavouritesAlbumBrowseSortKey key);

// Ranks of texts in collation order, kept across lists: a text met before keeps its collation key
// and place, new texts are collated and merged in, so a list that changed in a few albums costs a
// few collations and no re-sort of the texts already known. Texts the collator does not separate
// share a rank. Main thread of its owner.
class CollationRanks {
public:
    // Index of the text, collated when new; its rank is valid after the next rank().
    int indexOf(const QString& text, const QCollator& collator);
    bool contains(const QString& text) const { return m_indices.contains(text); }
    // As indexOf, with the text's key collated beforehand (elsewhere, by the same collator).
    int insert(const QString& text, QCollatorSortKey key);
    // Places the texts added since the last call.
    void rank();
    int rankOf(int index) const { return m_ranks[size_t(index)]; }
    qsizetype size() const noexcept { return qsizetype(m_keys.size()); }
    void clear();
    // Unique to this cache and changed by each clear(): indices taken under another are void.
    quint64 generation() const noexcept { return m_generation; }

private:
    static quint64 nextGeneration();
    quint64 m_generation = nextGeneration();
    QHash<QString, int> m_indices;
    std::vector<QCollatorSortKey> m_keys; // by index
    std::vector<int> m_order;             // the ranked indices in collation order
    std::vector<int> m_ranks;             // by index; equal for texts that collate equal
};

// Collation ranks of the title and artist of each album of a list, by position: built once per
// list so that re-sorting it (another key, a filtered subset) compares integers.
class CollationKeys {
public:
    CollationKeys() = default;
    CollationKeys(const QList<AlbumSummary>& albums, const QCollator& collator);
    // Ranks of texts met before come from the cache, new ones are collated and placed.
    using Cache = CollationRanks;
    CollationKeys(const QList<AlbumSummary>& albums, const QCollator& collator, Cache& cache);
    // As above; an album that keeps its title or artist from `previousAlbums` (the list `previous`
    // was built from, with the same cache) takes that text's index without a lookup.
    CollationKeys(const QList<AlbumSummary>& albums, const QCollator& collator, Cache& cache,
                  const QList<AlbumSummary>& previousAlbums, const CollationKeys& previous);

    qsizetype size() const noexcept { return qsizetype(m_titles.size()); }
    int compareTitles(qsizetype a, qsizetype b) const { return compareRanks(m_titles[size_t(a)], m_titles[size_t(b)]); }
    int compareArtists(qsizetype a, qsizetype b) const
    {
        return compareRanks(m_artists[size_t(a)], m_artists[size_t(b)]);
    }

private:
    static int compareRanks(int a, int b) { return a < b ? -1 : (a > b ? 1 : 0); }
    std::vector<int> m_titles;  // ranks by position
    std::vector<int> m_artists;
    std::vector<int> m_titleIndices; // the texts' indices in the cache, by position
    std::vector<int> m_artistIndices;
    std::optional<quint64> m_cacheGeneration;
};

// Keys over the cache that every sort of every thread shares (see sorted()); with `previous`, as
// the constructor that takes them.
CollationKeys sharedCollationKeys(const QList<AlbumSummary>& albums, const QList<AlbumSummary>& previousAlbums = {},
                                  const CollationKeys& previous = {});

// Stable sort of positions into `albums` (keys built from that same list) by the key's order;
// positions the key does not separate keep their given order.
QList<qsizetype> sortedPositions(const QList<AlbumSummary>& albums, const CollationKeys& keys,
                                 QList<qsizetype> positions, AlbumBrowseSortKey key);

// The albums in the key's order, collated in the user's locale ignoring letter case. Stable.
// Titles and artists collated by an earlier sort (or warmCollation) are not collated again.
QList<AlbumSummary> sorted(const QList<AlbumSummary>& albums, AlbumBrowseSortKey key);
// Collates the titles and artists of the albums into the sorts' shared cache, so that a later sort
// of them (or of some of them) on the main thread only looks them up. For a worker: a whole library
// takes tens of milliseconds.
void warmCollation(const QList<AlbumSummary>& albums);
// recentlyFavourited keeps the input as it came; the other keys sort as the album key of that name.
QList<AlbumSummary> sorted(const QList<AlbumSummary>& albums, FavouritesAlbumBrowseSortKey key);

} // namespace AlbumBrowseSort

} // namespace kavro
