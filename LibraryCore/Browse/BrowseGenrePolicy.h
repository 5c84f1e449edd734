// Genre rules the browse surfaces share: the bucket of tracks without a genre, the expansion of a
// genre tile into the indexed genre texts it stands for, and the projection of indexed genres onto
// tiles (one tile per family with a preferred spelling). Also the artist a "Various Artists & X"
// headliner navigates to. Stateless; any thread. Only the functions without a store argument read
// the stored preferences (SettingsStore::standard()).
#pragma once

#include <functional>
#include <optional>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "LibraryCore/Browse/BrowseTagSummary.h"

namespace kavro {

class GenreVocabulary;
class PreferredGenreStore;

namespace BrowseGenrePolicy {

inline const QString unknownGenreBucketName = QStringLiteral("Unknown");
inline const QString unknownGenreBucketAlternateName = QStringLiteral("Untagged");

// Exactly "Unknown" or "Untagged" (case-sensitive).
bool isUnknownGenreBucket(QStringView name);
// "Untagged" when a real genre is called "Unknown" in any letter case, else "Unknown".
QString resolvedUnknownGenreBucketName(const QStringList& existingTagNames);
// "(c IS NULL OR TRIM(c) = '')" with c the column, qualified by the alias when given. SQLite's TRIM
// removes spaces only, so a genre of tabs is not missing. Malformed identifiers throw kavro::Error.
QString missingGenreSQL(QStringView column, const std::optional<QString>& tableAlias = std::nullopt);
// The indexed genre texts a tile stands for: the tile itself, or the family of a preferred spelling.
QStringList indexedGenreTags(const QString& browseTileName, const PreferredGenreStore& store,
                             const GenreVocabulary& vocabulary);
// The same with the stored preferences and the shared vocabulary.
QStringList indexedGenreTags(const QString& browseTileName);

} // namespace BrowseGenrePolicy

namespace BrowseGenreProjection {

// Merges every tag whose name is a display spelling of a family with a preferred spelling into one
// tile under that spelling (counts summed, newest id kept), then sorts all tiles by name in the
// user's locale, case-insensitively and stably. Without any preference the tags come back as given.
QList<BrowseTagSummary> projectedTags(const QList<BrowseTagSummary>& tags, const PreferredGenreStore& store,
                                      const GenreVocabulary& vocabulary);

} // namespace BrowseGenreProjection

namespace BrowseArtistNavigationAnchor {

// "Daft Punk" from "Various Artists & Daft Punk" or "VA - Daft Punk" (ampersand, hyphen, en or em
// dash; any case); none otherwise.
std::optional<QString> extractedCandidate(QStringView browseFacet);
// The candidate when the callback says it has tracks, else the headliner unchanged. Errors of the
// callback pass through.
QString resolvedNavigationFacet(const QString& browseFacet, const std::function<bool(const QString&)>& browseFacetHasTracks);

} // namespace BrowseArtistNavigationAnchor

// Horizontal inset of browse content, in device-independent pixels.
namespace BrowseContentInsets {
inline constexpr int horizontal = 24;
inline constexpr int leading = 24;
inline constexpr int trailing = 24;
} // namespace BrowseContentInsets

} // namespace kavro
