// The analyzer's rules that read embedded tags, title credits and file names, which are not built
// yet: each gives no findings, so the driver already runs every phase and tick in its final order.
// Each rule replaces its function here with one of its own source file.
#pragma once

#include <optional>
#include <QHash>
#include <QList>

#include "LibraryCore/Metadata/Analysis/MetadataAnalysisCommon.h"
#include "LibraryCore/Tags/EmbeddedTagPayload.h"

namespace kavro::MetadataAnalysis {

using EmbeddedSnapshots = std::optional<QHash<qint64, EmbeddedTagPayload>>;

// Release folders and the album texts and artists their tracks carry, built once per run for the
// title credit rules. Holds nothing yet.
struct FolderAlbumSiblingIndex {};
FolderAlbumSiblingIndex buildFolderAlbumSiblingIndex(const QList<Track>& tracks);

QList<MetadataFinding> embeddedVersusIndexNumberFindings(const QList<Track>& tracks, const EmbeddedSnapshots& snapshots,
                                                         const KindGate& allows);
QList<MetadataFinding> vaCompiledByAlbumCohortFindings(const QList<Track>& tracks, const KindGate& allows);
QList<MetadataFinding> titleParentheticalPerformerFindings(const QList<Track>& tracks, const EmbeddedSnapshots& snapshots,
                                                           const FolderAlbumSiblingIndex& siblingIndex, const KindGate& allows);
QList<MetadataFinding> titleAlbumGuestPerformerFindings(const QList<Track>& tracks, const EmbeddedSnapshots& snapshots,
                                                        const FolderAlbumSiblingIndex& siblingIndex, const KindGate& allows);
QList<MetadataFinding> titleFeaturedPerformerArtistsFindings(const QList<Track>& tracks, const KindGate& allows);
QList<MetadataFinding> titleCollaborationPartnerArtistsFindings(const QList<Track>& tracks,
                                                                const FolderAlbumSiblingIndex& siblingIndex,
                                                                const KindGate& allows);
QList<MetadataFinding> titleRemixerCreditFindings(const QList<Track>& tracks, const KindGate& allows);
QList<MetadataFinding> titleBPMAnnotationFindings(const QList<Track>& tracks, const KindGate& allows);
QList<MetadataFinding> titleCreditAbbreviationFindings(const QList<Track>& tracks, const KindGate& allows);
QList<MetadataFinding> artistAmpersandCollaborationStemFindings(const QList<Track>& tracks, const KindGate& allows);
QList<MetadataFinding> artistAlbumTrackTitleStemFindings(const QList<Track>& tracks, const KindGate& allows);
QList<MetadataFinding> artistTitleStemFindings(const QList<Track>& tracks, const EmbeddedSnapshots& snapshots,
                                               const KindGate& allows);
QList<MetadataFinding> pathAttributedCanonicalSuggestionFindings(const QList<Track>& tracks, const KindGate& allows);

} // namespace kavro::MetadataAnalysis
