// The orders of the Artists surface: eight keys (field and direction), the four fields its sort
// menu offers, and the stable sort each key gives over artist summaries. The chosen key is stored by
// its text under "artistBrowseSortKey". Pure; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QString>
#include <QStringView>

#include "LibraryCore/Browse/ArtistSummary.h"
#include "LibraryCore/Model/EnumText.h"

namespace kavro {

enum class ArtistBrowseSortKey {
    nameAscending,
    nameDescending,
    recentlyAdded,
    oldestAdded,
    trackCountDescending,
    trackCountAscending,
    mostPlayed,
    leastPlayed,
};

enum class ArtistBrowseSortField { name, dateAdded, trackCount, playCount };

inline constexpr QStringView artistBrowseSortSettingsKey = u"artistBrowseSortKey";

QString toText(ArtistBrowseSortKey key);
QString toText(ArtistBrowseSortField field);
template <> std::optional<ArtistBrowseSortKey> fromText(QStringView text);
template <> std::optional<ArtistBrowseSortField> fromText(QStringView text);

// All cases in declaration order (the sort menu's order).
const QList<ArtistBrowseSortKey>& allArtistBrowseSortKeys();
const QList<ArtistBrowseSortField>& allArtistBrowseSortFields();

namespace ArtistBrowseSort {

// A stored text naming no key (letter case differs, empty) reads as nameAscending.
ArtistBrowseSortKey keyFromStoredText(QStringView text);
ArtistBrowseSortField field(ArtistBrowseSortKey key);
bool isAscending(ArtistBrowseSortKey key);
ArtistBrowseSortKey key(ArtistBrowseSortField field, bool ascending);
// "Name", "Added to library", "Tracks", "Plays".
QString title(ArtistBrowseSortField field);

// The artists in the key's order: names collated in the user's locale ignoring letter case, counts
// and the newest track id as integers; what the key does not separate keeps its input order.
QList<ArtistSummary> sorted(const QList<ArtistSummary>& artists, ArtistBrowseSortKey key);

} // namespace ArtistBrowseSort

} // namespace kavro
