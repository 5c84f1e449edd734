/*
 * Maps finding kinds to their raw texts and back, and decodes them from JSON. The spellings live
 * in toText; the list of kinds feeds a lookup table that fromText builds from them on first use.
 * JSON decoding goes through that table after a check for one legacy text, and throws where
 * fromText would return nothing. A new kind therefore needs an entry in both the switch and the
 * list.
 */
#include "LibraryCore/Metadata/MetadataFindingKind.h"

#include <QHash>

#include "LibraryCore/Support/JsonDecodingError.h"

namespace kavro {

// The texts are a storage format as well as names: findings are kept as JSON, and a stored kind is
// found again by its exact text. Changing a string here makes findings saved under the old one
// fail to decode, unless fromJson is taught to accept it as it does the legacy text.
QString toText(MetadataFindingKind kind)
{
    // There is no default branch, so compilers that check enum switches can warn when an
    // enumerator has no case. The list in allMetadataFindingKinds gets no such check.
    switch (kind) {
    case MetadataFindingKind::missingTrackNumberInAlbum: return QStringLiteral("missingTrackNumberInAlbum");
    case MetadataFindingKind::duplicateTrackNumberInAlbum: return QStringLiteral("duplicateTrackNumberInAlbum");
    case MetadataFindingKind::duplicateTrackCandidate: return QStringLiteral("duplicateTrackCandidate");
    case MetadataFindingKind::duplicateTrackAcrossLibrary: return QStringLiteral("duplicateTrackAcrossLibrary");
    case MetadataFindingKind::trimmableWhitespace: return QStringLiteral("trimmableWhitespace");
    case MetadataFindingKind::placeholderArtist: return QStringLiteral("placeholderArtist");
    case MetadataFindingKind::placeholderAlbum: return QStringLiteral("placeholderAlbum");
    case MetadataFindingKind::missingYearOnTracks: return QStringLiteral("missingYearOnTracks");
    case MetadataFindingKind::missingGenreOnTracks: return QStringLiteral("missingGenreOnTracks");
    case MetadataFindingKind::digitOnlyGenrePlaceholder: return QStringLiteral("digitOnlyGenrePlaceholder");
    case MetadataFindingKind::sparseGenreSuggestedFromAlbumPeers: return QStringLiteral("sparseGenreSuggestedFromAlbumPeers");
    case MetadataFindingKind::sparseGenreSuggestedFromArtistPeers: return QStringLiteral("sparseGenreSuggestedFromArtistPeers");
    case MetadataFindingKind::genreVocabularyAliasSuggestion: return QStringLiteral("genreVocabularyAliasSuggestion");
    case MetadataFindingKind::zeroDurationTracks: return QStringLiteral("zeroDurationTracks");
    case MetadataFindingKind::inconsistentYearInAlbum: return QStringLiteral("inconsistentYearInAlbum");
    case MetadataFindingKind::catalogueAnnotatedAlbumTitle: return QStringLiteral("catalogueAnnotatedAlbumTitle");
    case MetadataFindingKind::missingAlbumArtwork: return QStringLiteral("missingAlbumArtwork");
    case MetadataFindingKind::splitAlbumCandidate: return QStringLiteral("splitAlbumCandidate");
    case MetadataFindingKind::discNumberEmbeddedIndexConflict: return QStringLiteral("discNumberEmbeddedIndexConflict");
    case MetadataFindingKind::trackNumberEmbeddedIndexConflict: return QStringLiteral("trackNumberEmbeddedIndexConflict");
    case MetadataFindingKind::canonicalPrimaryArtistVersusArtists: return QStringLiteral("canonicalPrimaryArtistVersusArtists");
    case MetadataFindingKind::canonicalPrimaryGenreVersusGenres: return QStringLiteral("canonicalPrimaryGenreVersusGenres");
    case MetadataFindingKind::canonicalCalendarYearVersusReleaseDate: return QStringLiteral("canonicalCalendarYearVersusReleaseDate");
    case MetadataFindingKind::canonicalMissingSortSuggestions: return QStringLiteral("canonicalMissingSortSuggestions");
    case MetadataFindingKind::albumArtistAlbumConsensusConflict: return QStringLiteral("albumArtistAlbumConsensusConflict");
    case MetadataFindingKind::pathAttributedCanonicalSuggestion: return QStringLiteral("pathAttributedCanonicalSuggestion");
    case MetadataFindingKind::vaIndexedStemEmbeddedVersusPathConvention: return QStringLiteral("vaIndexedStemEmbeddedVersusPathConvention");
    case MetadataFindingKind::vaPathVersusIndexedHotSuggestion: return QStringLiteral("vaPathVersusIndexedHotSuggestion");
    case MetadataFindingKind::titleParentheticalPerformerSuggestion: return QStringLiteral("titleParentheticalPerformerSuggestion");
    case MetadataFindingKind::titleFeaturedPerformerArtistsSuggestion: return QStringLiteral("titleFeaturedPerformerArtistsSuggestion");
    case MetadataFindingKind::titleAlbumGuestPerformerSuggestion: return QStringLiteral("titleAlbumGuestPerformerSuggestion");
    case MetadataFindingKind::titleRemixerCreditSuggestion: return QStringLiteral("titleRemixerCreditSuggestion");
    // Lookup is case-sensitive, so the capitals count: "titleBpmAnnotationSuggestion" would not be
    // found.
    case MetadataFindingKind::titleBPMAnnotationSuggestion: return QStringLiteral("titleBPMAnnotationSuggestion");
    case MetadataFindingKind::titleCreditAbbreviationNormalizationSuggestion: return QStringLiteral("titleCreditAbbreviationNormalizationSuggestion");
    case MetadataFindingKind::titleCollaborationPartnerArtistsSuggestion: return QStringLiteral("titleCollaborationPartnerArtistsSuggestion");
    case MetadataFindingKind::artistAmpersandCollaborationStemSuggestion: return QStringLiteral("artistAmpersandCollaborationStemSuggestion");
    case MetadataFindingKind::artistAlbumTrackTitleStemSuggestion: return QStringLiteral("artistAlbumTrackTitleStemSuggestion");
    case MetadataFindingKind::artistTitleStemSuggestion: return QStringLiteral("artistTitleStemSuggestion");
    case MetadataFindingKind::compilationAlbumCandidate: return QStringLiteral("compilationAlbumCandidate");
    // This kind is also the result of decoding the legacy enrichment text, so a finding read from
    // JSON with that text is from then on indistinguishable from one stored as "musicBrainzFill".
    case MetadataFindingKind::musicBrainzFill: return QStringLiteral("musicBrainzFill");
    case MetadataFindingKind::musicBrainzCorrection: return QStringLiteral("musicBrainzCorrection");
    case MetadataFindingKind::uiAggregatedTrackRepair: return QStringLiteral("uiAggregatedTrackRepair");
    }
    // Reached only by a value that is no enumerator, for instance an integer cast to the enum; the
    // result is then a null string.
    return {};
}

template <> std::optional<MetadataFindingKind> fromText(QStringView text)
{
    // Built once, on the first call, and only read afterwards; the language makes the
    // initialisation of a local static thread-safe, so concurrent first calls need no lock. With
    // 42 kinds a hash replaces the linear search that the smaller enums use.
    static const QHash<QString, MetadataFindingKind> byText = [] {
        QHash<QString, MetadataFindingKind> map;
        // Deriving the table from toText keeps both directions in step without a second set of
        // strings. The texts have to be distinct, because a repeated key would replace the earlier
        // kind, and that kind would then read back as the other one.
        for (const MetadataFindingKind kind : allMetadataFindingKinds())
            map.insert(toText(kind), kind);
        return map;
    }();
    // The iterator tells a missing text from a found kind, whereas value() would return a
    // default-made kind for unknown text. The view is copied into a QString because that is the
    // table's key type.
    const auto found = byText.constFind(text.toString());
    if (found == byText.constEnd())
        return std::nullopt;
    return *found;
}

const QList<MetadataFindingKind>& allMetadataFindingKinds()
{
    // This has to name each kind once. One left out would still be written by toText, but fromText
    // would return nothing for it and fromJson would throw on its text. The order follows the
    // switch above; the lookup table does not depend on it.
    static const QList<MetadataFindingKind> kinds{
        MetadataFindingKind::missingTrackNumberInAlbum,
        MetadataFindingKind::duplicateTrackNumberInAlbum,
        MetadataFindingKind::duplicateTrackCandidate,
        MetadataFindingKind::duplicateTrackAcrossLibrary,
        MetadataFindingKind::trimmableWhitespace,
        MetadataFindingKind::placeholderArtist,
        MetadataFindingKind::placeholderAlbum,
        MetadataFindingKind::missingYearOnTracks,
        MetadataFindingKind::missingGenreOnTracks,
        MetadataFindingKind::digitOnlyGenrePlaceholder,
        MetadataFindingKind::sparseGenreSuggestedFromAlbumPeers,
        MetadataFindingKind::sparseGenreSuggestedFromArtistPeers,
        MetadataFindingKind::genreVocabularyAliasSuggestion,
        MetadataFindingKind::zeroDurationTracks,
        MetadataFindingKind::inconsistentYearInAlbum,
        MetadataFindingKind::catalogueAnnotatedAlbumTitle,
        MetadataFindingKind::missingAlbumArtwork,
        MetadataFindingKind::splitAlbumCandidate,
        MetadataFindingKind::discNumberEmbeddedIndexConflict,
        MetadataFindingKind::trackNumberEmbeddedIndexConflict,
        MetadataFindingKind::canonicalPrimaryArtistVersusArtists,
        MetadataFindingKind::canonicalPrimaryGenreVersusGenres,
        MetadataFindingKind::canonicalCalendarYearVersusReleaseDate,
        MetadataFindingKind::canonicalMissingSortSuggestions,
        MetadataFindingKind::albumArtistAlbumConsensusConflict,
        MetadataFindingKind::pathAttributedCanonicalSuggestion,
        MetadataFindingKind::vaIndexedStemEmbeddedVersusPathConvention,
        MetadataFindingKind::vaPathVersusIndexedHotSuggestion,
        MetadataFindingKind::titleParentheticalPerformerSuggestion,
        MetadataFindingKind::titleFeaturedPerformerArtistsSuggestion,
        MetadataFindingKind::titleAlbumGuestPerformerSuggestion,
        MetadataFindingKind::titleRemixerCreditSuggestion,
        MetadataFindingKind::titleBPMAnnotationSuggestion,
        MetadataFindingKind::titleCreditAbbreviationNormalizationSuggestion,
        MetadataFindingKind::titleCollaborationPartnerArtistsSuggestion,
        MetadataFindingKind::artistAmpersandCollaborationStemSuggestion,
        MetadataFindingKind::artistAlbumTrackTitleStemSuggestion,
        MetadataFindingKind::artistTitleStemSuggestion,
        MetadataFindingKind::compilationAlbumCandidate,
        MetadataFindingKind::musicBrainzFill,
        MetadataFindingKind::musicBrainzCorrection,
        MetadataFindingKind::uiAggregatedTrackRepair,
    };
    // The reference is to a static object, so callers may keep it for the life of the process
    // without copying.
    return kinds;
}

bool isMusicBrainz(MetadataFindingKind kind) noexcept
{
    // Covers findings decoded from the legacy text too, since they arrive as musicBrainzFill.
    // Another kind that comes from MusicBrainz has to be added here by hand, as the test does not
    // look at the name.
    return kind == MetadataFindingKind::musicBrainzFill || kind == MetadataFindingKind::musicBrainzCorrection;
}

MetadataFindingKind MetadataFindingKindCoding::fromJson(const QJsonValue& value)
{
    // Without this check a number or null would become an empty string in toString and be reported
    // as an unknown kind rather than as a wrong type.
    if (!value.isString())
        throw JsonDecodingError(QStringLiteral("Key \"kind\": expected a string"));
    const QString text = value.toString();
    // Handled here and not in fromText, so only JSON reading applies the mapping. The mapping is
    // one-way: toText gives "musicBrainzFill" for the result, not the legacy text.
    if (text == legacyMusicBrainzEnrichmentRawValue)
        return MetadataFindingKind::musicBrainzFill;
    if (const std::optional<MetadataFindingKind> kind = fromText<MetadataFindingKind>(text))
        return *kind;
    // The offending text is appended unchanged, so the kind "foo" gives "Unknown
    // MetadataFindingKind foo". MetadataFinding::fromJson does not catch this, so one unknown kind
    // rejects the whole finding instead of leaving a default kind in it.
    throw JsonDecodingError(QStringLiteral("Unknown MetadataFindingKind ") + text);
}

} // namespace kavro
