// The rule that compares the indexed disc and track numbers with the numbers the file's own tags
// declare (its stored embedded-tag snapshot). A track number the file name or the file order of a
// coherently numbered disc confirms is trusted over the tags. Pure; any thread.
#pragma once

#include <optional>
#include <QHash>
#include <QList>

#include "LibraryCore/Metadata/Analysis/AlbumTrackNumberingChecks.h"
#include "LibraryCore/Metadata/Analysis/MetadataAnalysisCommon.h"

namespace kavro::MetadataAnalysis {

// For each track in order: at most one disc finding, then at most one track finding.
QList<MetadataFinding> embeddedVersusIndexNumberFindings(const LibraryTracks& tracks, const EmbeddedSnapshots& snapshots,
                                                         const KindGate& allows);

// The track's indexed number equals its position in the path order of its disc, and that disc is
// numbered coherently in file order.
bool shouldTrustIndexedTrackNumberOnCoherentDisc(const Track& track, const LibraryTracks& libraryTracks);

} // namespace kavro::MetadataAnalysis
