// The diagnostic trail of the metadata quality work: one function per event, each writing its
// fixed line (wording and level are part of the event) to the logging category
// "kavro.metadataAudit". Nothing reads the lines back. Every value is written as it is; counts in
// plain decimal, Booleans as true/false, milliseconds rounded to whole numbers (halves away from
// zero). Stateless apart from the category; any thread.
#pragma once

#include <exception>
#include <optional>
#include <QList>
#include <QString>

namespace kavro {

struct MetadataFinding;

namespace MetadataAuditLog {

// --- Findings scan ---
void scanStarted(qint64 trackCount);
// One info line with the count per kind (raw values ascending, "kind=count" joined by ", "), then,
// only when debug lines of the category are enabled, one debug line per finding with its detail
// cut to 500 user-perceived characters.
void scanCompleted(qint64 trackCount, const QList<MetadataFinding>& findings);
void findingsScanPhaseTiming(const QString& presentation, qint64 trackCount, qint64 embeddedSnapshotCount,
                             qint64 findingsCount, double loadTracksMs, double artworkAlbumKeysMs,
                             double fetchEmbeddedSnapshotsMs, double analyzeMs, double totalMs);
void metadataAuditHotOnlyTrackLoad(qint64 trackCount);
void metadataAuditSkippedLiveArtworkProbe(qint64 trackCount, qint64 threshold);
void embeddedArtworkProbeCapped(qint64 representativeAlbums, qint64 probed, qint64 skippedForCap);

// --- Patch application and revert ---
void metadataPatchApplyDispatchSummary(const QString& source, qint64 incomingPatches, qint64 filteredPatches,
                                       qint64 disabledFacetKeyCount, bool writeToFilesRequested,
                                       bool allowWritingTagsUserPreference);
// Error level.
void metadataPatchApplySQLiteFailed(const QString& source, const QString& errorDescription);
void metadataPatchAuditBatchCommitted(const QString& batchId, const QString& source);
// An absent embedded-write duration is written "n/a".
void metadataPatchApplyPipelineTiming(const QString& source, qint64 patchCount, qint64 affectedTrackCount,
                                      bool writeToFilesEnabled, double sqliteApplyMs,
                                      std::optional<double> embeddedFileWriteMs, double findingsRescanMs,
                                      double totalMs);
void metadataPatchBatchReverted(const QString& originalBatchId, const QString& revertBatchId, qint64 restored,
                                qint64 skippedConflict, qint64 skippedMissing);

// --- Tag writes into audio files ---
void embeddedFileWriteSkippedPreferenceDisabled(qint64 patchItemsConsidered);
void embeddedFileWriteQueueBuilt(qint64 skippedMissingTrack, qint64 skippedEmptyPassthrough, qint64 queuedScopedItems,
                                 qint64 scopedBuckets, qint64 queuedUnscopedItems);
// An absent or empty first error is written "none".
void embeddedFileWriteAttemptFinished(qint64 attempted, qint64 failed,
                                      const std::optional<QString>& firstErrorDescription);
// Error level.
void embeddedFileWriteSkippedTrackPassthroughEmpty(qint64 trackId);

// --- MusicBrainz enrichment ---
// The error's user-facing sentence.
void musicBrainzLookupFailed(const std::exception& error);
void musicBrainzLookupFinished(qint64 lookups, qint64 findings);
void musicBrainzSuppressedLocalConflicts(qint64 suppressedFields, qint64 remainingFindings);

// --- Confirm, scan and apply low-risk fixes ---
void magicFixConfirmationPresented(bool writeToFiles);
void magicFixConfirmationCancelled(bool writeToFiles);
void magicFixConfirmationConfirmed(bool writeToFiles);
void magicFixScanFinished(qint64 lowRiskPatchCount, qint64 findingsCount, bool writeToFiles);
void magicFixNoPatchesApplied(bool writeToFiles);
void magicFixApplyDispatched(qint64 patchCount, bool writeToFiles);

} // namespace MetadataAuditLog
} // namespace kavro
