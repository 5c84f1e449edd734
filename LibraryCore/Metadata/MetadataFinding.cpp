#include "LibraryCore/Metadata/MetadataFinding.h"

namespace kavro {

namespace {
constexpr std::array<const char16_t*, metadataFindingKindCount> kKindTexts{
    u"missingTrackNumberInAlbum", u"duplicateTrackNumberInAlbum", u"duplicateTrackCandidate",
    u"duplicateTrackAcrossLibrary", u"trimmableWhitespace", u"placeholderArtist", u"placeholderAlbum",
    u"missingYearOnTracks", u"missingGenreOnTracks", u"digitOnlyGenrePlaceholder",
    u"sparseGenreSuggestedFromAlbumPeers", u"sparseGenreSuggestedFromArtistPeers", u"genreVocabularyAliasSuggestion",
    u"zeroDurationTracks", u"inconsistentYearInAlbum", u"catalogueAnnotatedAlbumTitle", u"missingAlbumArtwork",
    u"splitAlbumCandidate", u"discNumberEmbeddedIndexConflict", u"trackNumberEmbeddedIndexConflict",
    u"canonicalPrimaryArtistVersusArtists", u"canonicalPrimaryGenreVersusGenres",
    u"canonicalCalendarYearVersusReleaseDate", u"canonicalMissingSortSuggestions",
    u"albumArtistAlbumConsensusConflict", u"pathAttributedCanonicalSuggestion",
    u"vaIndexedStemEmbeddedVersusPathConvention", u"vaPathVersusIndexedHotSuggestion",
    u"titleParentheticalPerformerSuggestion", u"titleFeaturedPerformerArtistsSuggestion",
    u"titleAlbumGuestPerformerSuggestion", u"titleRemixerCreditSuggestion", u"titleBPMAnnotationSuggestion",
    u"titleCreditAbbreviationNormalizationSuggestion", u"titleCollaborationPartnerArtistsSuggestion",
    u"artistAmpersandCollaborationStemSuggestion", u"artistAlbumTrackTitleStemSuggestion",
    u"artistTitleStemSuggestion", u"compilationAlbumCandidate", u"musicBrainzFill", u"musicBrainzCorrection",
    u"uiAggregatedTrackRepair"};
} // namespace

QString toText(MetadataFindingKind kind) { return QString::fromUtf16(kKindTexts[size_t(kind)]); }

template <> std::optional<MetadataFindingKind> fromText(QStringView text)
{
    for (size_t i = 0; i < kKindTexts.size(); ++i)
        if (text == QStringView(kKindTexts[i]))
            return MetadataFindingKind(i);
    return std::nullopt;
}

const std::array<MetadataFindingKind, metadataFindingKindCount>& allMetadataFindingKinds()
{
    static const auto kinds = [] {
        std::array<MetadataFindingKind, metadataFindingKindCount> all{};
        for (int i = 0; i < metadataFindingKindCount; ++i)
            all[size_t(i)] = MetadataFindingKind(i);
        return all;
    }();
    return kinds;
}

QString toText(MetadataAutoFixRisk risk)
{
    switch (risk) {
    case MetadataAutoFixRisk::low: return QStringLiteral("low");
    case MetadataAutoFixRisk::medium: return QStringLiteral("medium");
    case MetadataAutoFixRisk::high: return QStringLiteral("high");
    }
    return {};
}

template <> std::optional<MetadataAutoFixRisk> fromText(QStringView text)
{
    for (const auto risk : {MetadataAutoFixRisk::low, MetadataAutoFixRisk::medium, MetadataAutoFixRisk::high})
        if (text == toText(risk))
            return risk;
    return std::nullopt;
}

} // namespace kavro
