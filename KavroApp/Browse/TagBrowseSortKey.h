// The orders of the genre and composer surfaces: six keys (no play counts: tags carry none), the
// three fields of their sort menu, the stable sort of each key, and the order they use while a
// search is typed (names holding the text first, then the database's ranking, then more tracks).
// Stored by text under "genreBrowseTagSortKey" and "composerBrowseTagSortKey". Pure; any thread.
#pragma once

#include <optional>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "LibraryCore/Browse/BrowseTagSummary.h"
#include "LibraryCore/Model/EnumText.h"

namespace kavro {

enum class TagBrowseSortKey {
    nameAscending,
    nameDescending,
    recentlyAdded,
    oldestAdded,
    trackCountDescending,
    trackCountAscending,
};

enum class TagBrowseSortField { name, dateAdded, trackCount };

inline constexpr QStringView genreBrowseTagSortSettingsKey = u"genreBrowseTagSortKey";
inline constexpr QStringView composerBrowseTagSortSettingsKey = u"composerBrowseTagSortKey";

QString toText(TagBrowseSortKey key);
QString toText(TagBrowseSortField field);
template <> std::optional<TagBrowseSortKey> fromText(QStringView text);
template <> std::optional<TagBrowseSortField> fromText(QStringView text);

const QList<TagBrowseSortField>& allTagBrowseSortFields();

namespace TagBrowseSort {

// A stored text naming no key reads as nameAscending.
TagBrowseSortKey keyFromStoredText(QStringView text);
TagBrowseSortField field(TagBrowseSortKey key);
bool isAscending(TagBrowseSortKey key);
TagBrowseSortKey key(TagBrowseSortField field, bool ascending);

QList<BrowseTagSummary> sorted(const QList<BrowseTagSummary>& tags, TagBrowseSortKey key);

// Lower-cased name -> its first position in `names`.
QHash<QString, int> searchRelevanceRankIndex(const QStringList& names);

// `query` is the search text already trimmed and lower-cased, and not empty. Stable: names holding
// the query first, then (with a ranking) the ranked before the unranked and the better ranked first,
// then more tracks first whatever the key, then the key's order.
QList<BrowseTagSummary> sortedWithSearchRelevance(const QList<BrowseTagSummary>& tags, QStringView query,
                                                  TagBrowseSortKey key, const QStringList& rankedMatchNames);

} // namespace TagBrowseSort

} // namespace kavro
