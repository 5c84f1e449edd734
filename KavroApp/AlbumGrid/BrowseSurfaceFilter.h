// Which albums and tracks a browse surface keeps for its search text, and in which order its albums
// appear: a local match against the element's own fields, done on every keystroke, and the surface
// match the model fetched for the text (not consulted while it answers an older text). Album
// operations read the query's words and years; the relevance rank puts exact and prefix hits first.
// Pure; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QStringView>

#include "KavroApp/AlbumGrid/AlbumBrowseSortKey.h"
#include "LibraryCore/Browse/AlbumSummary.h"
#include "LibraryCore/Browse/BrowseSearchQueryParts.h"
#include "LibraryCore/Model/Track.h"

namespace kavro::BrowseSurfaceFilter {

// The query of album operations, parsed once for a whole list (today as the reference date).
BrowseSearchQueryParts parseQuery(QStringView query);

// Whether the text hits the field: a loose text (white space, or six letters and numbers or more)
// anywhere in it, a short word at its start or at a word's start, else the two compact keys alike.
bool fieldTextHit(QStringView field, QStringView text);

// The text side of fieldTextHit, worked out once for a whole list of fields.
struct PreparedFieldText {
    QString lower;
    bool loose = false;
    QString compact;
};
PreparedFieldText prepareFieldText(QStringView text);
// The same test over a field given as Text::lowercased and its compact search key, both kept by
// the caller across keystrokes.
bool fieldTextHit(QStringView lowerField, QStringView compactField, const PreparedFieldText& text);

bool matchesAlbum(const AlbumSummary& album, QStringView query, const std::optional<BrowseSurfaceQueryMatch>& surfaceMatch,
                  bool surfaceMatchPending);
bool matchesAlbum(const AlbumSummary& album, const BrowseSearchQueryParts& query,
                  const std::optional<BrowseSurfaceQueryMatch>& surfaceMatch, bool surfaceMatchPending);
// The same as matchesAlbum with the album's title and artist given as Text::lowercased with their
// compact search keys, and `text` prepared from query.textQuery(), all kept across a whole list.
bool matchesAlbum(const AlbumSummary& album, QStringView lowerAlbum, QStringView compactAlbum, QStringView lowerArtist,
                  QStringView compactArtist, const BrowseSearchQueryParts& query, const PreparedFieldText& text,
                  const std::optional<BrowseSurfaceQueryMatch>& surfaceMatch, bool surfaceMatchPending);
bool matchesTrack(const Track& track, QStringView query, const std::optional<BrowseSurfaceQueryMatch>& surfaceMatch,
                  bool surfaceMatchPending);
// The surface half of matchesTrack: the match holds the track's album key, or names its artist,
// genre or composer (ignoring case).
bool surfaceMatchListsTrack(const Track& track, const BrowseSurfaceQueryMatch& surfaceMatch);

// 0 (most relevant) through 4.
int albumSearchRelevanceRank(const AlbumSummary& album, QStringView query);
int albumSearchRelevanceRank(const AlbumSummary& album, const BrowseSearchQueryParts& query);

// Positions into `albums` (collation keys built from that list) in the search order: the relevance
// tiers, most relevant first, each in the key's order. Nothing is filtered out here.
QList<qsizetype> sortedPositionsForBrowseSearch(const QList<AlbumSummary>& albums,
                                                const AlbumBrowseSort::CollationKeys& keys, QList<qsizetype> positions,
                                                QStringView query, AlbumBrowseSortKey sortKey);

QList<AlbumSummary> albumsSortedForBrowseSearch(const QList<AlbumSummary>& albums, QStringView query,
                                                AlbumBrowseSortKey sortKey);

} // namespace kavro::BrowseSurfaceFilter
