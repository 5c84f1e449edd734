// What the metadata analysis reports: the kinds of problem, how safe a suggested fix is to apply
// unreviewed, and the finding itself with its suggested patch items. Plain values; any thread.
#pragma once

#include <array>
#include <optional>
#include <QList>
#include <QString>

#include "LibraryCore/Metadata/MetadataPatchItem.h"
#include "LibraryCore/Model/EnumText.h"

namespace kavro {

// Declaration order is the order of allMetadataFindingKinds; the stored text is the case name.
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
inline constexpr int metadataFindingKindCount = 42;
QString toText(MetadataFindingKind kind);
template <> std::optional<MetadataFindingKind> fromText(QStringView text);
const std::array<MetadataFindingKind, metadataFindingKindCount>& allMetadataFindingKinds();
inline bool isMusicBrainz(MetadataFindingKind kind) noexcept
{
    return kind == MetadataFindingKind::musicBrainzFill || kind == MetadataFindingKind::musicBrainzCorrection;
}
inline size_t qHash(MetadataFindingKind kind, size_t seed = 0) noexcept { return ::qHash(int(kind), seed); }

enum class MetadataAutoFixRisk { low, medium, high };
QString toText(MetadataAutoFixRisk risk);
template <> std::optional<MetadataAutoFixRisk> fromText(QStringView text);

struct MetadataFinding {
    QString id; // the producer's rule prefix, "|", a key
    MetadataFindingKind kind = MetadataFindingKind::missingTrackNumberInAlbum;
    QString summary;
    QString detail;
    std::optional<QString> albumArtist;
    std::optional<QString> albumTitle;
    QList<qint64> affectedTrackIds;
    QList<MetadataPatchItem> suggestedPatches; // may be empty for findings that only report
    bool isAutoFixable = false;
    MetadataAutoFixRisk autoFixRisk = MetadataAutoFixRisk::low;

    friend bool operator==(const MetadataFinding&, const MetadataFinding&) = default;
};

} // namespace kavro
