/*
 * Writes the log lines of metadata scans, patch applies, embedded tag writes, MusicBrainz lookups
 * and the magic fix, under one logging category. Each public function formats its arguments into a
 * single line and passes it to info or error; scanCompleted also writes a debug line for each
 * finding when that level is on. The functions keep no state between calls and do not check that
 * counts or timings agree, so a line is as right as the values its caller hands in. Numbers are
 * written as plain digits and flags as true or false, whatever the user's locale.
 */
#include "LibraryCore/Metadata/MetadataAuditLog.h"

#include <cmath>
#include <map>
#include <QLoggingCategory>

#include "LibraryCore/Metadata/MetadataFinding.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/Text.h"

namespace kavro::MetadataAuditLog {

namespace {

// Defines the function lcMetadataAudit(), and the quoted name is what Qt logging rules match to
// turn levels on or off.
Q_LOGGING_CATEGORY(lcMetadataAudit, "kavro.metadataAudit")

constexpr qsizetype kFindingDetailGraphemes = 500;

void info(const QString& line)
{
    // noquote is needed because QDebug otherwise puts a QString in quotes and escapes its special
    // characters.
    qCInfo(lcMetadataAudit).noquote() << line;
}

void error(const QString& line)
{
    // Goes out at the critical level, so these lines can still appear where logging rules hide
    // info.
    qCCritical(lcMetadataAudit).noquote() << line;
}

QString number(qint64 value)
{
    return QString::number(value);
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Whole milliseconds, halves away from zero; a value that is no duration at all reads "n/a".
QString milliseconds(double value)
{
    // Rounding an infinite value or not a number to an integer has no defined result, so these are
    // caught before llround.
    if (!std::isfinite(value))
        return QStringLiteral("n/a");
    return QString::number(std::llround(value));
}

} // namespace

void scanStarted(qint64 trackCount)
{
    info(QStringLiteral("metadata scan started: %1 tracks").arg(trackCount));
}

// Writes one summary line with counts by kind, then the details if debug output is on. Two
// findings of kind a and one of kind b read "3 findings (a=2, b=1)"; with no findings the brackets
// are empty.
void scanCompleted(qint64 trackCount, const QList<MetadataFinding>& findings)
{
    // std::map orders the raw values by character code, as the summary wants.
    std::map<QString, qint64> countsByKind;
    // A kind met for the first time starts at 0 in the map before it is incremented, so kinds
    // without findings do not appear in the summary.
    for (const MetadataFinding& finding : findings)
        ++countsByKind[toText(finding.kind)];
    QStringList summary;
    for (const auto& [kind, count] : countsByKind)
        summary.append(kind + u'=' + number(count));
    info(QStringLiteral("metadata scan finished: %1 findings (%2) for %3 tracks")
             .arg(number(findings.size()), summary.join(QStringLiteral(", ")), number(trackCount)));
    // The per-finding lines cost a grapheme walk each: built only for someone who reads them.
    if (!lcMetadataAudit().isDebugEnabled())
        return;
    for (const MetadataFinding& finding : findings) {
        // The three texts go into one arg call, which fills the places in a single pass. Chained
        // calls would treat a "%3" inside a summary as a place to fill. The detail is cut by
        // graphemes, so a letter and its combining marks stay together.
        qCDebug(lcMetadataAudit).noquote() << QStringLiteral("[%1] %2 — %3")
                                                  .arg(toText(finding.kind), finding.summary,
                                                       Text::graphemePrefix(finding.detail, kFindingDetailGraphemes));
    }
}

// The total is logged as given and not added up from the phases, so time spent between phases can
// show as a difference. A phase that is not a finite number reads "n/a".
void findingsScanPhaseTiming(const QString& presentation, qint64 trackCount, qint64 embeddedSnapshotCount,
                             qint64 findingsCount, double loadTracksMs, double artworkAlbumKeysMs,
                             double fetchEmbeddedSnapshotsMs, double analyzeMs, double totalMs)
{
    info(QStringLiteral("findings scan timing presentation=") + presentation + QStringLiteral(" tracks=")
         + number(trackCount) + QStringLiteral(" embeddedSnapshots=") + number(embeddedSnapshotCount)
         + QStringLiteral(" findings=") + number(findingsCount) + QStringLiteral(" phasesMs loadTracks=")
         + milliseconds(loadTracksMs) + QStringLiteral(" artworkKeys=") + milliseconds(artworkAlbumKeysMs)
         + QStringLiteral(" fetchEmbedded=") + milliseconds(fetchEmbeddedSnapshotsMs) + QStringLiteral(" analyze=")
         + milliseconds(analyzeMs) + QStringLiteral(" total=") + milliseconds(totalMs));
}

void metadataAuditHotOnlyTrackLoad(qint64 trackCount)
{
    info(QStringLiteral("metadata audit hot-only track load tracks=") + number(trackCount)
         + QStringLiteral(" (skipped per-row canonical_tags decode)"));
}

// The threshold is logged beside the count so that the line alone shows why the probe was left
// out.
void metadataAuditSkippedLiveArtworkProbe(qint64 trackCount, qint64 threshold)
{
    info(QStringLiteral("metadata audit skipped live embedded-artwork probe tracks=") + number(trackCount)
         + QStringLiteral(" threshold=") + number(threshold));
}

void embeddedArtworkProbeCapped(qint64 representativeAlbums, qint64 probed, qint64 skippedForCap)
{
    info(QStringLiteral("embedded artwork probe capped representativeAlbums=") + number(representativeAlbums)
         + QStringLiteral(" probed=") + number(probed) + QStringLiteral(" skippedForCap=") + number(skippedForCap));
}

// Counts before and after the facet filter stand side by side: incoming=10 with afterFacetFilter=7
// means three patches were dropped. The request to write files and the user's setting are logged
// separately, since either can be false while the other is true.
void metadataPatchApplyDispatchSummary(const QString& source, qint64 incomingPatches, qint64 filteredPatches,
                                       qint64 disabledFacetKeyCount, bool writeToFilesRequested,
                                       bool allowWritingTagsUserPreference)
{
    info(QStringLiteral("patch apply dispatch source=") + source + QStringLiteral(" patches incoming=")
         + number(incomingPatches) + QStringLiteral(" afterFacetFilter=") + number(filteredPatches)
         + QStringLiteral(" disabledFacetKeysSaved=") + number(disabledFacetKeyCount)
         + QStringLiteral(" writeToFilesRequested=") + flag(writeToFilesRequested)
         + QStringLiteral(" settingsAllowWritingTagsToFiles=") + flag(allowWritingTagsUserPreference));
}

void metadataPatchApplySQLiteFailed(const QString& source, const QString& errorDescription)
{
    // Source and error are filled in together, so a percent sign followed by a digit in the error
    // text is left as it is.
    error(QStringLiteral("patch apply SQLite failed source=%1 error=%2").arg(source, errorDescription));
}

void metadataPatchAuditBatchCommitted(const QString& batchId, const QString& source)
{
    info(QStringLiteral("metadata_patch_audit committed batch %1 source %2").arg(batchId, source));
}

// An embedded time that was not measured reads "n/a", which keeps it apart from a measured time
// that rounds to 0, such as 0.4.
void metadataPatchApplyPipelineTiming(const QString& source, qint64 patchCount, qint64 affectedTrackCount,
                                      bool writeToFilesEnabled, double sqliteApplyMs,
                                      std::optional<double> embeddedFileWriteMs, double findingsRescanMs,
                                      double totalMs)
{
    info(QStringLiteral("patch apply timing source=") + source + QStringLiteral(" patches=") + number(patchCount)
         + QStringLiteral(" tracks=") + number(affectedTrackCount) + QStringLiteral(" writeToFiles=")
         + flag(writeToFilesEnabled) + QStringLiteral(" phasesMs sqlite=") + milliseconds(sqliteApplyMs)
         + QStringLiteral(" embedded=") + (embeddedFileWriteMs ? milliseconds(*embeddedFileWriteMs) : QStringLiteral("n/a"))
         + QStringLiteral(" findingsRescan=") + milliseconds(findingsRescanMs) + QStringLiteral(" total=")
         + milliseconds(totalMs));
}

// Both batch ids are logged so that the revert can be traced to the edit it undid. Rows not
// restored are split into conflicts and missing ones.
void metadataPatchBatchReverted(const QString& originalBatchId, const QString& revertBatchId, qint64 restored,
                                qint64 skippedConflict, qint64 skippedMissing)
{
    info(QStringLiteral("metadata_patch_batch_reverted original=") + originalBatchId + QStringLiteral(" revert=")
         + revertBatchId + QStringLiteral(" restored=") + number(restored) + QStringLiteral(" skipped_conflict=")
         + number(skippedConflict) + QStringLiteral(" skipped_missing=") + number(skippedMissing));
}

void embeddedFileWriteSkippedPreferenceDisabled(qint64 patchItemsConsidered)
{
    info(QStringLiteral("embedded write skipped: setting libraryMetadataAllowWritingTagsToFiles=false (considered ")
         + number(patchItemsConsidered) + QStringLiteral(" patch item(s))"));
}

// Items that were skipped and items that were queued are counted in the same line, with the scoped
// ones also given as a number of buckets.
void embeddedFileWriteQueueBuilt(qint64 skippedMissingTrack, qint64 skippedEmptyPassthrough, qint64 queuedScopedItems,
                                 qint64 scopedBuckets, qint64 queuedUnscopedItems)
{
    info(QStringLiteral("embedded write queue built missingTrack=") + number(skippedMissingTrack)
         + QStringLiteral(" skippedEmptyPassthrough=") + number(skippedEmptyPassthrough)
         + QStringLiteral(" scopedItems=") + number(queuedScopedItems) + QStringLiteral(" buckets=")
         + number(scopedBuckets) + QStringLiteral(" unscopedItems=") + number(queuedUnscopedItems));
}

void embeddedFileWriteAttemptFinished(qint64 attempted, qint64 failed, const std::optional<QString>& firstErrorDescription)
{
    // A missing and an empty description both read "none", so firstError= is not left without a
    // value. The word does not prove success; the failed count tells that.
    const QString firstError = firstErrorDescription && !firstErrorDescription->isEmpty() ? *firstErrorDescription
                                                                                         : QStringLiteral("none");
    info(QStringLiteral("embedded write finished attempted=") + number(attempted) + QStringLiteral(" failed=")
         + number(failed) + QStringLiteral(" firstError=") + firstError);
}

// Logged at the critical level, unlike the skip caused by the disabled setting, because here the
// patch turned out empty after the SQLite apply.
void embeddedFileWriteSkippedTrackPassthroughEmpty(qint64 trackId)
{
    error(QStringLiteral("embedded write skipped trackId=%1 passthrough patch empty after SQLite apply").arg(trackId));
}

// A failed lookup is logged as info and not as an error. The text comes from
// LibraryErrorDescription and not straight from what().
void musicBrainzLookupFailed(const std::exception& failure)
{
    info(QStringLiteral("musicbrainz lookup failed: ") + LibraryErrorDescription::userMessage(failure));
}

void musicBrainzLookupFinished(qint64 lookups, qint64 findings)
{
    info(QStringLiteral("musicbrainz lookup finished lookups=") + number(lookups) + QStringLiteral(" findings=")
         + number(findings));
}

void musicBrainzSuppressedLocalConflicts(qint64 suppressedFields, qint64 remainingFindings)
{
    info(QStringLiteral("musicbrainz suppressed local-conflict fields=") + number(suppressedFields)
         + QStringLiteral(" remainingFindings=") + number(remainingFindings));
}

// The first line of a magic fix in the log. A cancelled or a confirmed line answers it, and after
// a confirmation the scan result and the apply follow. Each repeats the writeToFiles value it is
// handed, so a change between steps can be seen.
void magicFixConfirmationPresented(bool writeToFiles)
{
    info(QStringLiteral("magic fix: confirmation dialog presented (writeToFiles intent=%1)").arg(flag(writeToFiles)));
}

void magicFixConfirmationCancelled(bool writeToFiles)
{
    info(QStringLiteral("magic fix: confirmation cancelled (writeToFiles intent was %1)").arg(flag(writeToFiles)));
}

void magicFixConfirmationConfirmed(bool writeToFiles)
{
    info(QStringLiteral("magic fix: user confirmed (writeToFiles=%1); starting scan").arg(flag(writeToFiles)));
}

void magicFixScanFinished(qint64 lowRiskPatchCount, qint64 findingsCount, bool writeToFiles)
{
    // The findings come first in the line although the patch count comes first in the call.
    info(QStringLiteral("magic fix: scan finished — findings=%1, material low-risk patches=%2, writeToFiles=%3")
             .arg(number(findingsCount), number(lowRiskPatchCount), flag(writeToFiles)));
}

// Tells a run that had nothing to apply from one that stopped early, as no dispatched line follows
// it.
void magicFixNoPatchesApplied(bool writeToFiles)
{
    info(QStringLiteral("magic fix: no material low-risk patches to apply (writeToFiles=%1)").arg(flag(writeToFiles)));
}

// Records that the patches were handed over, not that they were applied.
void magicFixApplyDispatched(qint64 patchCount, bool writeToFiles)
{
    info(QStringLiteral("magic fix: applyMetadataPatches dispatched for %1 patch(es), writeToFiles=%2")
             .arg(number(patchCount), flag(writeToFiles)));
}

} // namespace kavro::MetadataAuditLog
