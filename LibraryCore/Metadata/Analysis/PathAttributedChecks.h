// The rule for remix files in an "Artist - Album" release folder, whose names imply canonical tags
// indexing does not apply on its own: where the index differs from them, one patch that brings the
// row in line, proven by replaying it on a copy of the row. Pure; any thread.
#pragma once

#include <optional>
#include <QList>
#include <QStringList>

#include "LibraryCore/Metadata/Analysis/MetadataAnalysisCommon.h"
#include "LibraryCore/Model/TrackRecord.h"

namespace kavro::MetadataAnalysis {

// Entries trimmed, the blank ones dropped.
QStringList trimmedNonemptyChain(const QStringList& values);
// The facets of the wanted tags that differ from the current ones (a wanted absent value is left
// absent, so nothing is cleared).
TrackCanonicalTagPatch canonicalPatchBridging(const CanonicalTrackTags& from, const CanonicalTrackTags& to);
// The hot columns of the desired row that differ from the indexed row.
TrackMetadataPatch hotPatchBridging(const TrackRecord& from, const TrackRecord& to);
bool hotColumnsEquivalent(const TrackRecord& a, const TrackRecord& b);
bool canonicalInferenceFieldsMatchEnvelope(const std::optional<QString>& json, const CanonicalTrackTags& canon);
// One item that turns the indexed row into the desired one, preferring one without hot columns;
// none when no patch reproduces it.
std::optional<MetadataPatchItem> metadataPatchItemBridgingIndexerDesired(const TrackRecord& indexedFull,
                                                                         const TrackRecord& desiredRow,
                                                                         const CanonicalTrackTags& canon, qint64 trackId);

TrackRecord trackRecordForAudit(const Track& track);
bool canonicalEnvelopeEquivalent(const std::optional<QString>& a, const std::optional<QString>& b);
bool recordsMetadataEquivalent(const TrackRecord& a, const TrackRecord& b);

// In track order.
QList<MetadataFinding> pathAttributedCanonicalSuggestionFindings(const QList<Track>& tracks, const KindGate& allows);

} // namespace kavro::MetadataAnalysis
