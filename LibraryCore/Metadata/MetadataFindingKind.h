// What kind of metadata problem a finding reports. The case name is the stored text: findings
// cached as JSON and the lines of the metadata audit log carry it. A plain value; any thread.
#pragma once

#include <QHashFunctions>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>

#include "LibraryCore/Model/EnumText.h"

namespace kavro {

// Declaration order is the order of allMetadataFindingKinds(); never reorder or rename.
enum class MetadataFindingKind {
    missingTrackNumberInAlbum,
    duplicateTrackNumberInAlbum,
    duplicateTrackCandidate,
    duplicateTrackAcrossLibrary,
    trimmableWhitespace,
    placeholderArtist,
    placeholderAlbum,
    missingYearOnTracks,
    missingGenreOnTracks,
    digitOnlyGenrePlaceholder,
    sparseGenreSuggestedFromAlbumPeers,
    sparseGenreSuggestedFromArtistPeers,
    genreVocabularyAliasSuggestion,
    zeroDurationTracks,
    inconsistentYearInAlbum,
    catalogueAnnotatedAlbumTitle,
    missingAlbumArtwork,
    splitAlbumCandidate,
    discNumberEmbeddedIndexConflict,
    trackNumberEmbeddedIndexConflict,
    canonicalPrimaryArtistVersusArtists,
    canonicalPrimaryGenreVersusGenres,
    canonicalCalendarYearVersusReleaseDate,
    canonicalMissingSortSuggestions,
    albumArtistAlbumConsensusConflict,
    pathAttributedCanonicalSuggestion,
    vaIndexedStemEmbeddedVersusPathConvention,
    vaPathVersusIndexedHotSuggestion,
    titleParentheticalPerformerSuggestion,
    titleFeaturedPerformerArtistsSuggestion,
    titleAlbumGuestPerformerSuggestion,
    titleRemixerCreditSuggestion,
    titleBPMAnnotationSuggestion,
    titleCreditAbbreviationNormalizationSuggestion,
    titleCollaborationPartnerArtistsSuggestion,
    artistAmpersandCollaborationStemSuggestion,
    artistAlbumTrackTitleStemSuggestion,
    artistTitleStemSuggestion,
    compilationAlbumCandidate,
    musicBrainzFill,
    musicBrainzCorrection,
    uiAggregatedTrackRepair,
};

// The case name. fromText matches it exactly (case-sensitive); the legacy text is no kind there.
QString toText(MetadataFindingKind kind);
template <> std::optional<MetadataFindingKind> fromText(QStringView text);
// All 42 kinds in declaration order.
const QList<MetadataFindingKind>& allMetadataFindingKinds();

bool isMusicBrainz(MetadataFindingKind kind) noexcept;

namespace MetadataFindingKindCoding {
// What findings stored before the fill/correction split carry; it decodes as musicBrainzFill.
inline constexpr QStringView legacyMusicBrainzEnrichmentRawValue = u"musicBrainzEnrichment";

inline QJsonValue toJson(MetadataFindingKind kind) { return toText(kind); }
// A JSON string: the legacy text gives musicBrainzFill, any other text must be a case name. A
// value of another type, or an unknown text ("Unknown MetadataFindingKind " + the text), throws
// JsonDecodingError.
MetadataFindingKind fromJson(const QJsonValue& value);
} // namespace MetadataFindingKindCoding

inline size_t qHash(MetadataFindingKind kind, size_t seed = 0) noexcept
{
    return ::qHash(static_cast<int>(kind), seed);
}

} // namespace kavro
