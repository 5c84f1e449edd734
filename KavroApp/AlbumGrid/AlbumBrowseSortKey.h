// The orders of the album surfaces: the twelve album sort keys (field and direction), the six
// fields the sort menus offer, the favourites' five keys, and the stable sorts they give over album
// summaries. The chosen key is stored by its text under "albumBrowseSortKey" (favourites:
// "favouritesAlbumBrowseSortRaw"). Pure; any thread (each sort makes its own collator).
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

// Collation keys of the title and artist of each album of a list, by position: built once per list
// so that re-sorting it (another key, a filtered subset) compares bytes instead of collating.
class CollationKeys {
public:
    CollationKeys() = default;
    CollationKeys(const QList<AlbumSummary>& albums, const QCollator& collator);
    // Keys of texts met before are taken from the cache, new ones collated and added, so a list
    // that changed in a few albums costs a few collations.
    using Cache = QHash<QString, QCollatorSortKey>;
    CollationKeys(const QList<AlbumSummary>& albums, const QCollator& collator, Cache& cache);

    qsizetype size() const noexcept { return qsizetype(m_titles.size()); }
    int compareTitles(qsizetype a, qsizetype b) const { return m_titles[size_t(a)].compare(m_titles[size_t(b)]); }
    int compareArtists(qsizetype a, qsizetype b) const { return m_artists[size_t(a)].compare(m_artists[size_t(b)]); }

private:
    std::vector<QCollatorSortKey> m_titles;
    std::vector<QCollatorSortKey> m_artists;
};

// Stable sort of positions into `albums` (keys built from that same list) by the key's order;
// positions the key does not separate keep their given order.
QList<qsizetype> sortedPositions(const QList<AlbumSummary>& albums, const CollationKeys& keys,
                                 QList<qsizetype> positions, AlbumBrowseSortKey key);

// The albums in the key's order, collated in the user's locale ignoring letter case. Stable.
QList<AlbumSummary> sorted(const QList<AlbumSummary>& albums, AlbumBrowseSortKey key);
// recentlyFavourited keeps the input as it came; the other keys sort as the album key of that name.
QList<AlbumSummary> sorted(const QList<AlbumSummary>& albums, FavouritesAlbumBrowseSortKey key);

} // namespace AlbumBrowseSort

} // namespace kavro
