/*
 * Gives an empty list of findings, or an empty index, without reading any argument, which is why
 * the parameters are unnamed. The functions share no state and do not call each other. The one
 * link between them is the FolderAlbumSiblingIndex, which a caller has to build first and then
 * hand to the rules that take it by reference.
 */
#include "LibraryCore/Metadata/Analysis/PendingAnalyzerRules.h"

namespace kavro::MetadataAnalysis {

FolderAlbumSiblingIndex buildFolderAlbumSiblingIndex(const QList<Track>&)
{
    return {};
}

// EmbeddedSnapshots is an optional hash, so a caller can pass "no snapshots" as something other
// than an empty set of them; both end in the same empty list here.
QList<MetadataFinding> embeddedVersusIndexNumberFindings(const QList<Track>&, const EmbeddedSnapshots&, const KindGate&)
{
    return {};
}

QList<MetadataFinding> vaCompiledByAlbumCohortFindings(const QList<Track>&, const KindGate&)
{
    return {};
}

// The index is a required reference, so buildFolderAlbumSiblingIndex has to run before this rule
// can be called.
QList<MetadataFinding> titleParentheticalPerformerFindings(const QList<Track>&, const EmbeddedSnapshots&,
                                                           const FolderAlbumSiblingIndex&, const KindGate&)
{
    return {};
}

QList<MetadataFinding> titleAlbumGuestPerformerFindings(const QList<Track>&, const EmbeddedSnapshots&,
                                                        const FolderAlbumSiblingIndex&, const KindGate&)
{
    return {};
}

QList<MetadataFinding> titleFeaturedPerformerArtistsFindings(const QList<Track>&, const KindGate&)
{
    return {};
}

QList<MetadataFinding> titleCollaborationPartnerArtistsFindings(const QList<Track>&, const FolderAlbumSiblingIndex&,
                                                                const KindGate&)
{
    return {};
}

QList<MetadataFinding> titleRemixerCreditFindings(const QList<Track>&, const KindGate&)
{
    return {};
}

QList<MetadataFinding> titleBPMAnnotationFindings(const QList<Track>&, const KindGate&)
{
    return {};
}

QList<MetadataFinding> titleCreditAbbreviationFindings(const QList<Track>&, const KindGate&)
{
    return {};
}

QList<MetadataFinding> artistAmpersandCollaborationStemFindings(const QList<Track>&, const KindGate&)
{
    return {};
}

QList<MetadataFinding> artistAlbumTrackTitleStemFindings(const QList<Track>&, const KindGate&)
{
    return {};
}

QList<MetadataFinding> artistTitleStemFindings(const QList<Track>&, const EmbeddedSnapshots&, const KindGate&)
{
    return {};
}

QList<MetadataFinding> pathAttributedCanonicalSuggestionFindings(const QList<Track>&, const KindGate&)
{
    return {};
}

} // namespace kavro::MetadataAnalysis
