#include "LibraryCore/Metadata/Analysis/CanonicalFacetChecks.h"

#include "LibraryCore/Metadata/MetadataPatchWitnessGate.h"
#include "LibraryCore/Model/CanonicalTrackTags.h"
#include "LibraryCore/Model/PlaceholderNames.h"
#include "LibraryCore/PathInference/PathInferenceCollaborationCredits.h"
#include "LibraryCore/PathInference/PathInferenceTitleCredits.h"
#include "LibraryCore/Support/CanonicalText.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::MetadataAnalysis {

namespace {

bool looselyEqual(QStringView a, QStringView b)
{
    return Text::canonicallyEqual(Text::lowercased(Text::trimmed(a)), Text::lowercased(Text::trimmed(b)));
}

MetadataFinding facetFinding(const Track& track, const char16_t* prefix, MetadataFindingKind kind, const QString& summary,
                             const QString& detail, MetadataPatchItem patch, MetadataAutoFixRisk risk)
{
    return makeFinding(QString::fromUtf16(prefix) + QString::number(track.id), kind, summary, detail, track.artist, track.album,
                       {track.id}, {std::move(patch)}, true, risk);
}

// Every name of the list stands in the display credit ("Ann feat. Bob" over [Ann, Bob], "A, B & C"
// over its three): the credit writes the list out, as files carrying both do.
bool creditWritesOutList(const QString& credit, const QStringList& names)
{
    const QStringList words = MetadataPatchWitnessGate::foldedWords(credit);
    bool any = false;
    for (const QString& name : names) {
        const QStringList part = MetadataPatchWitnessGate::foldedWords(name);
        if (part.isEmpty())
            continue;
        any = true;
        bool found = false;
        for (qsizetype at = 0; !found && at + part.size() <= words.size(); ++at)
            found = words.mid(at, part.size()) == part;
        if (!found)
            return false;
    }
    return any;
}

// A facet that is present is taken even when blank.
QString sortSource(const std::optional<QString>& facet, const QString& column)
{
    return Text::trimmed(facet ? *facet : column);
}

} // namespace

std::optional<QString> multisHeadString(const QStringList& values)
{
    for (const QString& value : values) {
        if (!Text::isBlank(value))
            return Text::trimmed(value);
    }
    return std::nullopt;
}

QString asciiSortKey(QStringView text)
{
    // The letters stay as they are ("schön" never sorts as "schon"): only a leading "The" moves behind.
    static const Text::Regex leadingThe(u"^(The)\\s+(.+)$");
    const QString trimmed = Text::trimmed(text);
    if (const std::optional<Text::RegexMatch> match = leadingThe.firstMatch(trimmed))
        return match->captured(2) + QStringLiteral(", ") + match->captured(1);
    return trimmed;
}

namespace {

// A key that is the text itself sorts as the text already does: proposing it would change a
// correct track for nothing.
std::optional<QString> reorderingSortKey(const QString& source)
{
    QString key = asciiSortKey(source);
    if (key == source)
        return std::nullopt;
    return key;
}

} // namespace

TrackCanonicalTagPatch heuristicSortPatches(const Track& track, const CanonicalTrackTags& canonical)
{
    TrackCanonicalTagPatch patch;
    if (Text::isBlank(canonical.titleSort)) {
        if (const QString source = sortSource(canonical.title, track.title); !source.isEmpty())
            patch.titleSort = reorderingSortKey(source);
    }
    if (Text::isBlank(canonical.artistSort)) {
        if (const QString source = sortSource(canonical.artist, track.artist); !source.isEmpty())
            patch.artistSort = reorderingSortKey(source);
    }
    if (Text::isBlank(canonical.albumSort)) {
        if (const QString source = sortSource(canonical.album, track.album); !source.isEmpty())
            patch.albumSort = reorderingSortKey(source);
    }
    if (Text::isBlank(canonical.albumArtistSort)) {
        const QString source = Text::trimmedNonEmpty(canonical.albumArtist).value_or(sortSource(canonical.artist, track.artist));
        if (!source.isEmpty())
            patch.albumArtistSort = reorderingSortKey(source);
    }
    return patch;
}

QList<MetadataFinding> canonicalFacetConsistencyFindings(const QList<Track>& tracks, const KindGate& allows)
{
    const bool artists = allows(MetadataFindingKind::canonicalPrimaryArtistVersusArtists);
    const bool genres = allows(MetadataFindingKind::canonicalPrimaryGenreVersusGenres);
    const bool years = allows(MetadataFindingKind::canonicalCalendarYearVersusReleaseDate);
    const bool sorts = allows(MetadataFindingKind::canonicalMissingSortSuggestions);
    QList<MetadataFinding> findings;
    for (const Track& track : tracks) {
        // Tags projected from the columns list at most the track's own artist and genre and carry no
        // release date or sort facets: they agree with themselves on every check.
        if (!track.canonicalTags)
            continue;
        const CanonicalTrackTags& tags = *track.canonicalTags;

        if (artists) {
            const std::optional<QString> head = multisHeadString(tags.artists);
            const QString shown = tags.artist ? *tags.artist : track.artist;
            // "Soloist; Ensemble" over the list of those two names is the list written out, as the
            // tag reader splits it: consistent, like a billed "A & B".
            if (head && !looselyEqual(*head, shown)
                && !PathMetadataInference::billedAmpersandArtistMatchesArtistsMultiset(shown, tags.artists)
                && !creditWritesOutList(shown, tags.artists)
                && !looselyEqual(CanonicalTrackTags::normalizedMultiValueFacet(tags.artists), shown) && !PathMetadataInference::looksLikeNonPerformerTitleCredit(*head))
                findings.append(facetFinding(
                    track, u"canonArtistMultiset|", MetadataFindingKind::canonicalPrimaryArtistVersusArtists,
                    QStringLiteral("Primary artist vs artists[] mismatch"),
                    QStringLiteral("Multiset starts with ") + *head + QStringLiteral(" while display artist resolves to ") + shown
                        + u'.',
                    // A placeholder heading the list is never proposed over a name: the list takes the name.
                    Text::trimmed(*head) == PlaceholderNames::unknownArtist && !Text::isBlank(shown)
                        ? MetadataPatchItem{.trackId = track.id,
                                            .canonicalPatch = TrackCanonicalTagPatch{.artists = QStringList{Text::trimmed(shown)}}}
                        : MetadataPatchItem{.trackId = track.id,
                                            .patch = TrackMetadataPatch{.artist = *head},
                                            .canonicalPatch = TrackCanonicalTagPatch{.artist = *head}},
                    MetadataAutoFixRisk::medium));
        }

        if (genres) {
            const std::optional<QString> head = multisHeadString(tags.genres);
            const QString shown = tags.genre ? *tags.genre : track.genre.value_or(QString());
            // "Jazz; Hard Bop" over [Jazz, Hard Bop] writes the list out: a second genre is data.
            if (head && !looselyEqual(*head, shown) && !creditWritesOutList(shown, tags.genres))
                findings.append(facetFinding(
                    track, u"canonGenreMultiset|", MetadataFindingKind::canonicalPrimaryGenreVersusGenres,
                    QStringLiteral("Primary genre vs genres[] mismatch"),
                    QStringLiteral("Multiset starts with ") + *head + QStringLiteral(" while display genre resolves to ") + shown
                        + u'.',
                    MetadataPatchItem{.trackId = track.id,
                                      .patch = TrackMetadataPatch{.genre = *head},
                                      .canonicalPatch = TrackCanonicalTagPatch{.genre = *head, .genres = QStringList{*head}}},
                    MetadataAutoFixRisk::medium));
        }

        if (years && !Text::isBlank(tags.releaseDate) && track.year) {
            const QString date = Text::trimmed(*tags.releaseDate);
            const std::optional<qint64> leading = CanonicalTrackTags::leadingCalendarYear(date);
            if (leading && *leading != *track.year)
                findings.append(facetFinding(
                    track, u"canonYearRel|", MetadataFindingKind::canonicalCalendarYearVersusReleaseDate,
                    QStringLiteral("`year` vs `release_date` prefix mismatch"),
                    QStringLiteral("SQLite year %1; `release_date` leading calendar year %2 (").arg(*track.year).arg(*leading)
                        + date + QStringLiteral(")."),
                    MetadataPatchItem{.trackId = track.id,
                                      .patch = TrackMetadataPatch{.year = *leading},
                                      .canonicalPatch = TrackCanonicalTagPatch{.year = *leading, .releaseDate = date}},
                    MetadataAutoFixRisk::medium));
        }

        if (sorts && (tags.artists.size() >= 2 || tags.genres.size() >= 2) && Text::isBlank(tags.titleSort)
            && Text::isBlank(tags.artistSort) && Text::isBlank(tags.albumSort) && Text::isBlank(tags.albumArtistSort)) {
            const TrackCanonicalTagPatch sortPatch = heuristicSortPatches(track, tags);
            if (!sortPatch.isEmpty())
                findings.append(facetFinding(
                    track, u"canonSortHint|", MetadataFindingKind::canonicalMissingSortSuggestions,
                    QStringLiteral("Sort keys absent with multifacet tags"),
                    QStringLiteral("Consider filling sort facets so filesystem templates / MusicBrainz-style browsing stay stable."),
                    // A sort key decides where the track files: the user's call, never applied unasked.
                    MetadataPatchItem{.trackId = track.id, .patch = {}, .canonicalPatch = sortPatch}, MetadataAutoFixRisk::medium));
        }
    }
    return findings;
}

} // namespace kavro::MetadataAnalysis
