/*
 * Builds the SQL test for a missing genre, widens a genre tile to the indexed texts behind it, and
 * folds indexed genres into tiles by family. The projection and the tile expansion both take the
 * preference store and the vocabulary, so a caller should pass the same pair to both for a tile to
 * lead to the tracks it counted. The last part extracts an artist from a compilation headliner and
 * lets a callback confirm it.
 */
#include "LibraryCore/Browse/BrowseGenrePolicy.h"

#include <algorithm>
#include <QHash>
#include <QSet>

#include "LibraryCore/Browse/GenreVocabulary.h"
#include "LibraryCore/Browse/PreferredGenreStore.h"
#include "LibraryCore/Database/SqlIdentifier.h"
#include "LibraryCore/Support/Collation.h"
#include "LibraryCore/Support/Text.h"

namespace kavro {

bool BrowseGenrePolicy::isUnknownGenreBucket(QStringView name)
{
    return name == unknownGenreBucketName || name == unknownGenreBucketAlternateName;
}

QString BrowseGenrePolicy::resolvedUnknownGenreBucketName(const QStringList& existingTagNames)
{
    const bool clash = std::any_of(existingTagNames.cbegin(), existingTagNames.cend(), [](const QString& name) {
        return name.compare(unknownGenreBucketName, Qt::CaseInsensitive) == 0;
    });
    return clash ? unknownGenreBucketAlternateName : unknownGenreBucketName;
}

QString BrowseGenrePolicy::missingGenreSQL(QStringView column, const std::optional<QString>& tableAlias)
{
    // The column is spliced into the SQL as text and cannot be bound, so it is checked before any
    // of the statement is built. The outer parentheses keep the OR together when the caller adds
    // further conditions.
    SqlIdentifier::requirePlain(column);
    const QString q = SqlIdentifier::qualifierPrefix(tableAlias) + column.toString();
    return QStringLiteral("(") + q + QStringLiteral(" IS NULL OR TRIM(") + q + QStringLiteral(") = '')");
}

QStringList BrowseGenrePolicy::indexedGenreTags(const QString& browseTileName, const PreferredGenreStore& store,
                                                const GenreVocabulary& vocabulary)
{
    // The bucket stands for tracks without a genre, so it is returned as it is and no family
    // lookup can widen it.
    if (isUnknownGenreBucket(browseTileName))
        return {browseTileName};
    return store.indexedGenreTags(browseTileName, vocabulary).value_or(QStringList{browseTileName});
}

QStringList BrowseGenrePolicy::indexedGenreTags(const QString& browseTileName)
{
    // Tested here as well, so that the bucket does not cause the preferences to be loaded.
    if (isUnknownGenreBucket(browseTileName))
        return {browseTileName};
    return indexedGenreTags(browseTileName, PreferredGenreStore::load(), GenreVocabulary::shared());
}

// Works in two passes: one tile per preferred family, then the tags no family took. If "Hip-Hop"
// (10 tracks, newest id 5) and "Hip Hop" (4 tracks, newest id 9) are spellings of one family, its
// tile has 14 tracks and id 9.
QList<BrowseTagSummary> BrowseGenreProjection::projectedTags(const QList<BrowseTagSummary>& tags,
                                                             const PreferredGenreStore& store,
                                                             const GenreVocabulary& vocabulary)
{
    if (store.preferredLabelByFamilyKey.isEmpty())
        return tags;
    QStringList families = store.preferredLabelByFamilyKey.keys();
    // Fixes the order in which tiles are built whatever order the container gives its keys; the
    // stable sort below keeps that order for names that collate alike.
    std::sort(families.begin(), families.end());

    QList<BrowseTagSummary> tiles;
    QSet<QString> used;
    for (const QString& family : families) {
        const QSet<QString> spellings = vocabulary.displayStrings(family);
        if (spellings.isEmpty())
            continue;
        BrowseTagSummary tile{store.preferredLabelByFamilyKey.value(family), 0, 0};
        // Stays false when no indexed tag belongs to the family, so a preference alone does not
        // produce a tile with zero tracks.
        bool matched = false;
        for (const BrowseTagSummary& tag : tags) {
            // The kept spelling may be one the vocabulary does not list ("HIP HOP"): it joins its
            // family's tile rather than standing beside it under the same name.
            if (!spellings.contains(tag.name) && (tag.name != tile.name || vocabulary.familyKey(tag.name) != family))
                continue;
            matched = true;
            tile.trackCount += tag.trackCount;
            tile.maxTrackId = std::max(tile.maxTrackId, tag.maxTrackId);
            used.insert(tag.name);
        }
        if (matched)
            tiles.append(std::move(tile));
    }
    for (const BrowseTagSummary& tag : tags) {
        if (!used.contains(tag.name))
            tiles.append(tag);
    }
    const QCollator collator = Collation::localizedCaseInsensitive();
    std::stable_sort(tiles.begin(), tiles.end(),
                     [&](const BrowseTagSummary& a, const BrowseTagSummary& b) { return collator.compare(a.name, b.name) < 0; });
    return tiles;
}

namespace {

// Group 1 is the text after the separator. The separator is required, so a bare "Various Artists"
// does not match. The pattern is compiled once, on first use.
const Text::Regex& variousArtistsSuffixPattern()
{
    static const Text::Regex pattern(u"^\\s*Various\\s+Artists\\s*[&\\-\u2013\u2014]\\s*(.+)$", Text::Regex::CaseInsensitive);
    return pattern;
}

const Text::Regex& vaSuffixPattern()
{
    static const Text::Regex pattern(u"^\\s*VA\\s*[&\\-\u2013\u2014]\\s*(.+)$", Text::Regex::CaseInsensitive);
    return pattern;
}

// Gives the trimmed first group, or none when the pattern does not match or the group is blank.
std::optional<QString> anchorGroup(const Text::Regex& pattern, QStringView text)
{
    const std::optional<Text::RegexMatch> match = pattern.firstMatch(text);
    if (!match || !match->hasGroup(1))
        return std::nullopt;
    const QString candidate = Text::trimmed(match->captured(1));
    return candidate.isEmpty() ? std::nullopt : std::optional(candidate);
}

} // namespace

std::optional<QString> BrowseArtistNavigationAnchor::extractedCandidate(QStringView browseFacet)
{
    const QString text = Text::trimmed(browseFacet);
    if (text.isEmpty())
        return std::nullopt;
    if (auto candidate = anchorGroup(variousArtistsSuffixPattern(), text))
        return candidate;
    // The order of the two patterns does not matter: after "VA" this one needs white space or a
    // separator, where "Various" has an "r".
    return anchorGroup(vaSuffixPattern(), text);
}

QString BrowseArtistNavigationAnchor::resolvedNavigationFacet(const QString& browseFacet,
                                                              const std::function<bool(const QString&)>& browseFacetHasTracks)
{
    const std::optional<QString> candidate = extractedCandidate(browseFacet);
    // The callback runs at most once, and not at all when the headliner yields no candidate.
    if (candidate && browseFacetHasTracks(*candidate))
        return *candidate;
    return browseFacet;
}

} // namespace kavro
