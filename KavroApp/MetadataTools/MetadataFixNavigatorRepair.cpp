// The suggested fixes of the navigator state: the repair prefetch with its generations, the
// section view window, and the apply from the table (a row, a section in one batch, or a section
// track by track as a main-thread run stepped by the model's apply continuations).
#include "KavroApp/MetadataTools/MetadataFixNavigatorState.h"

#include <QtConcurrent>

#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/Metadata/MetadataPatchApplyAuditContext.h"
#include "LibraryCore/Metadata/MetadataRepairAggregation.h"
#include "LibraryCore/Metadata/MetadataTypedValues.h"
#include "LibraryCore/Repository/LibraryRepository.h"

namespace kavro {

using Presentation = LibraryModel::MetadataFindingsScanPresentation;

// One track-by-track run of a section: its patches, where it is, and its cancel.
struct MetadataFixNavigatorState::SectionRun {
    // The sweep generation this run started under. endSectionRun compares it with the current one
    // to tell whether the run still owns the shared progress state.
    int generation = 0;
    QList<MetadataPatchItem> patches;
    QString summary;
    // Already combined with the permission to write tags when the run is created, so the whole run
    // keeps one answer.
    bool writeToFiles = false;
    QString auditSource;
    // Every track's own apply joins this batch: the run is one change to see and restore, while a
    // run killed midway still owes at most the one track's tag write.
    LibraryModel::JoinedPatchBatch batch{MetadataPatchApplyAuditContext::newBatch(QString()).batchId,
                                          QDateTime::currentDateTimeUtc()};
    // Per track, what its audit source adds for the cells the user typed over the suggestion.
    QStringList typedSuffixes;
    // The patch to apply next, and so also the number of tracks done. It moves on only after a
    // successful apply.
    int index = 0;
    // Set from outside and read between tracks: an apply that has begun is left to finish, and its
    // continuation then ends the run.
    bool cancelled = false;
};


// ---- Prefetch ----

void MetadataFixNavigatorState::scheduleRepairTrackPrefetch()
{
    // The number goes up before the work is queued, so a prefetch still on its way becomes stale
    // at once and its landing is dropped.
    setRepairPrefetchGeneration(m_repairPrefetchGeneration + 1);
    setRepairPrefetchInFlight(true);
    const int generation = m_repairPrefetchGeneration;
    // A queued call, as a task would start: the request returns at once.
    QMetaObject::invokeMethod(this, [this, generation] { prefetchMergedRepairTracks(generation); }, Qt::QueuedConnection);
}

void MetadataFixNavigatorState::prefetchMergedRepairTracks(int generation)
{
    // Tells whether this request is still the newest one; a stale request must not clear caches
    // that belong to a later one.
    const auto current = [this, generation] { return generation == m_repairPrefetchGeneration; };
    // The shared pointer is captured by the worker as well, which keeps the repository alive until
    // the fetch is over even if the model lets go of it.
    const std::shared_ptr<LibraryRepository> repository = m_model.repository();
    // Without a repository there is nothing to fetch, so the newest request empties the caches,
    // announces it and ends the in-flight state itself, as no landing will follow.
    if (!repository) {
        if (current()) {
            m_cachedMergedRepairRows.clear();
            m_sortedMergedRepairRows.clear();
            m_cachedRepairSections.clear();
            m_repairPrefetchTracks.clear();
            m_repairPrefetchBrowseIdentities.clear();
            setRepairPrefetchTracksWereCapped(false);
            Q_EMIT repairSectionsChanged();
            setRepairPrefetchInFlight(false);
        }
        return;
    }
    // The tracks to fetch besides those of the merged rows. Tracks that were applied, are being
    // applied or wait in the queue are added from the model's own sets, so they are fetched even
    // when no finding names them any more.
    QSet<qint64> seeds;
    for (const MetadataFinding& finding : m_model.metadataFindings()) {
        for (const MetadataPatchItem& patch : finding.suggestedPatches) {
            if (!patch.materiallyEmpty())
                seeds.insert(patch.trackId);
        }
    }
    seeds.unite(m_model.metadataPatchApplySucceededTrackIds());
    seeds.unite(m_model.applyingMetadataPatchTrackIds());
    for (qint64 id : m_model.metadataSequentialPatchQueuedTrackIds())
        seeds.insert(id);
    if (const auto active = m_model.metadataSequentialPatchActiveTrackId())
        seeds.insert(*active);
    // Copied here on the main thread, because the worker must not read the model while it may
    // change.
    const QList<MetadataFinding> findings = m_model.metadataFindings();
    const QSet<qint64> applied = m_model.metadataPatchApplySucceededTrackIds();
    struct Landing {
        QList<MergedRepairRow> rows;
        QList<MergedRepairRow> sortedRows;
        RepairPrefetchResult result;
        QList<RepairFixSectionModel> sections;
    };
    // Merge, fetch and the section build on the worker; the landing is a swap.
    runOnPoolThenLand(
        m_repairPool, this,
        [repository, findings, seeds, applied]() {
            Landing landing;
            landing.rows = MetadataRepairAggregation::mergedRepairs(findings);
            QSet<qint64> wanted = seeds;
            // The merged rows can only add to the seeds; the set keeps one entry for a track
            // present in both.
            for (const MergedRepairRow& row : std::as_const(landing.rows))
                wanted.insert(row.trackId);
            // With no track wanted the repository is left alone, and the steps below run on an
            // empty result.
            if (!wanted.isEmpty()) {
                landing.result = MetadataFixRepairSections::fetchRepairTracks(*repository, wanted);
                try {
                    // Identities are asked for the tracks that the fetch returned, not for all
                    // that were wanted.
                    landing.result.browseIdentities = repository->artworkBrowseAlbumIdentityByTrackId(landing.result.tracksById.keys());
                } catch (const std::exception&) {
                    // The art column reads a track's identity as it first paints it.
                }
            }
            // Sorting needs the fetched tracks and the sections are built from the sorted rows, so
            // the order fetch, sort, build must stay.
            landing.sortedRows = MetadataFixRepairSections::sortedMergedRepairRows(landing.rows, landing.result.tracksById);
            landing.sections = MetadataFixRepairSections::repairSections(landing.sortedRows, applied, landing.result.tracksById);
            return landing;
        },
        [this, generation](Landing landing) {
            landRepairPrefetch(generation, std::move(landing.rows), std::move(landing.sortedRows), std::move(landing.result),
                               std::move(landing.sections));
        });
}

// Runs on the main thread and takes over the worker's results by moving them, so the table never
// sees a half-built set.
void MetadataFixNavigatorState::landRepairPrefetch(int generation, QList<MergedRepairRow> rows, QList<MergedRepairRow> sortedRows,
                                                   RepairPrefetchResult result, QList<RepairFixSectionModel> sections)
{
    // If request 4 is still working when request 5 is scheduled, the landing of 4 returns here and
    // leaves the caches as they were.
    if (generation != m_repairPrefetchGeneration)
        return;
    m_cachedMergedRepairRows = std::move(rows);
    m_sortedMergedRepairRows = std::move(sortedRows);
    m_repairPrefetchTracks = std::move(result.tracksById);
    m_repairPrefetchBrowseIdentities = std::move(result.browseIdentities);
    m_cachedRepairSections = std::move(sections);
    // Still valid after the moves above, which took two other members out of the result.
    setRepairPrefetchTracksWereCapped(result.wereCapped);
    // A one-time request: the flag is cleared before the defaults are applied. They are worked out
    // from the sections stored just above, and are in place before the signal makes listeners read
    // them.
    if (m_resetRepairUIScaleDefaultsOnNextPrefetch) {
        setResetRepairUIScaleDefaultsOnNextPrefetch(false);
        applyRepairUIScaleDefaultsAfterAnalyzePrefetch();
    }
    Q_EMIT repairSectionsChanged();
    // The sections show a turn after the swap: the swap and the hero's relayout (the word-wrapped
    // banners laid out as the Preparing row hides) each fit a frame, together they did not.
    m_landedRepairGeneration = generation;
    m_showLandedRepairTimer.start();
}

// Sorts and groups again from the cached rows and tracks, without a fetch. What it picks up anew
// is the model's set of successfully applied tracks.
void MetadataFixNavigatorState::rebuildRepairSectionsCache()
{
    m_sortedMergedRepairRows = MetadataFixRepairSections::sortedMergedRepairRows(m_cachedMergedRepairRows, m_repairPrefetchTracks);
    m_cachedRepairSections = MetadataFixRepairSections::repairSections(
        m_sortedMergedRepairRows, m_model.metadataPatchApplySucceededTrackIds(), m_repairPrefetchTracks);
    Q_EMIT repairSectionsChanged();
}

// ---- The section view window ----

void MetadataFixNavigatorState::applyRepairUIScaleDefaultsAfterAnalyzePrefetch()
{
    // Counts left from earlier paging would otherwise carry over to the new sections, so they are
    // dropped before the collapsed set is chosen.
    m_groupedRepairShownRowCounts.clear();
    setRepairSectionCollapsedIds(MetadataFixRepairSections::collapsedAfterAnalyze(m_cachedRepairSections));
}

QList<RepairDisplayRow> MetadataFixNavigatorState::suggestedFixRowsForDisplay(const RepairFixSectionModel& section) const
{
    return MetadataFixRepairSections::shownRows(section, m_repairSectionCollapsedIds, m_groupedRepairShownRowCounts);
}

int MetadataFixNavigatorState::suggestedFixRowCountForDisplay(const RepairFixSectionModel& section) const
{
    return MetadataFixRepairSections::shownRowCount(section, m_repairSectionCollapsedIds, m_groupedRepairShownRowCounts);
}

int MetadataFixNavigatorState::remainingGroupedRepairRows(const RepairFixSectionModel& section) const
{
    return MetadataFixRepairSections::remainingRows(section, m_repairSectionCollapsedIds, m_groupedRepairShownRowCounts);
}

void MetadataFixNavigatorState::toggleRepairSectionCollapsed(const QString& sectionId)
{
    // Edited as a copy and handed to the setter whole, so the member itself is untouched until
    // then.
    QSet<QString> collapsed = m_repairSectionCollapsedIds;
    // remove returns true when the section was collapsed, so one call both tests the state and
    // expands it.
    if (collapsed.remove(sectionId))
        m_groupedRepairShownRowCounts.remove(sectionId); // expanded again at the first page
    else
        collapsed.insert(sectionId);
    setRepairSectionCollapsedIds(collapsed);
    Q_EMIT repairSectionWindowChanged(sectionId);
}

void MetadataFixNavigatorState::increaseGroupedRepairVisibleRows(const RepairFixSectionModel& section)
{
    // The helper works out the new count from the section and the present counts; the result is
    // stored under the section's id, where the three display queries find it.
    m_groupedRepairShownRowCounts[section.id] = MetadataFixRepairSections::increasedShownCount(section, m_groupedRepairShownRowCounts);
    Q_EMIT repairSectionWindowChanged(section.id);
}

void MetadataFixNavigatorState::revealAllGroupedRepairRows(const RepairFixSectionModel& section)
{
    // Revealing all stores the full row count in the same map that paging uses, so no separate
    // flag is needed.
    m_groupedRepairShownRowCounts[section.id] = int(section.rows.size());
    Q_EMIT repairSectionWindowChanged(section.id);
}

QList<MergedRepairRow> MetadataFixNavigatorState::repairRowsMatchingAlbum(const AlbumBrowseIdentity& album) const
{
    return MetadataFixRepairSections::repairRowsMatchingAlbum(m_sortedMergedRepairRows, m_repairPrefetchTracks, album);
}

// Sets or removes the override of one track. A missing overlay and one without material edits both
// remove the entry, so the map holds no empty patch through this path.
void MetadataFixNavigatorState::setOperatorOverlay(qint64 trackId, const std::optional<MetadataPatchItem>& overlay)
{
    QHash<qint64, MetadataPatchItem> overlays = m_operatorOverlays;
    if (overlay && !overlay->materiallyEmpty())
        overlays.insert(trackId, *overlay);
    else
        overlays.remove(trackId);
    setOperatorOverlays(overlays);
}

// Replaces all overrides and reports just the tracks that differ. With old entries for tracks 1
// and 2 and new ones for 2 and 3, where 2 is equal, the signal carries 1 and 3.
void MetadataFixNavigatorState::setOperatorOverlays(const QHash<qint64, MetadataPatchItem>& overlays)
{
    QSet<qint64> changed;
    for (auto it = overlays.cbegin(); it != overlays.cend(); ++it) {
        const auto old = m_operatorOverlays.constFind(it.key());
        if (old == m_operatorOverlays.cend() || !(*old == it.value()))
            changed.insert(it.key());
    }
    // The first loop walks the new map and cannot see what was removed, so the old map is walked
    // as well.
    for (auto it = m_operatorOverlays.cbegin(); it != m_operatorOverlays.cend(); ++it)
        if (!overlays.contains(it.key()))
            changed.insert(it.key());
    // An equal map ends here without a signal, which spares listeners needless work.
    if (changed.isEmpty())
        return;
    // Stored before the signal, so that a listener reading the overlays gets the new values.
    m_operatorOverlays = overlays;
    Q_EMIT operatorOverlaysChanged(changed);
}

void MetadataFixNavigatorState::clearOperatorOverlays()
{
    setOperatorOverlays({});
}

// Puts the repair side back to its empty state: the running section fix, the pending preflight,
// the overrides, the model's apply results and the cached rows.
void MetadataFixNavigatorState::resetRepairState()
{
    // An apply may still be in flight. Its continuation finds another generation in endSectionRun
    // and so leaves the cleared state alone.
    setSequentialFixSweepGeneration(m_sequentialFixSweepGeneration + 1);
    // Marked before the pointer is dropped: the continuation shares the run, so resetting the
    // member does not end it, and the flag keeps it from going on to the next track.
    if (m_sectionRun)
        m_sectionRun->cancelled = true;
    m_sectionRun.reset();
    setSequentialFixSourceSectionId(std::nullopt);
    setSequentialFixCancelPending(false);
    setAlbumReviewTarget(std::nullopt);
    m_operatorOverlays.clear();
    setPendingFixPreflight(std::nullopt);
    m_model.setMetadataPatchApplySucceededTrackIds({});
    m_model.setMetadataPatchApplyFailedTrackIds({});
    m_model.setMetadataPatchEmbeddedWriteFailedTrackIds({});
    m_model.setMetadataPatchFileTagsWrittenTrackIds({});
    m_model.setMetadataPatchEmbeddedWriteRetryItems({});
    m_model.setMetadataPatchApplyLastErrorMessage(std::nullopt);
    m_model.setApplyingMetadataPatchTrackIds({});
    m_model.setMetadataSequentialSuggestedFixRunning(false);
    m_model.setMetadataSequentialPatchQueuedTrackIds({});
    m_model.setMetadataSequentialPatchActiveTrackId(std::nullopt);
    m_cachedMergedRepairRows.clear();
    m_sortedMergedRepairRows.clear();
    m_cachedRepairSections.clear();
    m_repairPrefetchTracks.clear();
    Q_EMIT repairSectionsChanged();
}

// ---- Apply ----

namespace {

// Wraps the summary and closes the sentence, so the texts put in front of it end with a space.
QString quoted(const QString& summary)
{
    return QStringLiteral("(\u201c") + summary + QStringLiteral("\u201d).");
}

} // namespace

// Queues the fix of a single row with the user's override merged in. The merge goes into a copy,
// so the displayed row keeps its plain suggestion.
void MetadataFixNavigatorState::pickFix(const RepairDisplayRow& row)
{
    const auto overlay = m_operatorOverlays.constFind(row.trackId);
    MergedRepairRow merged = row;
    merged.mergedPatch = MetadataRepairAggregation::mergingOperatorOverlay(
        row.mergedPatch, overlay == m_operatorOverlays.cend() ? std::nullopt : std::optional<MetadataPatchItem>(*overlay));
    queueSuggestedTableFix(MetadataRepairAggregation::aggregatedFinding(merged), false, std::nullopt);
}

// Asks for the track-by-track form and passes the section's id along, by which the cancel control
// is later matched. A section with no edits left queues nothing.
void MetadataFixNavigatorState::fixSection(const RepairFixSectionModel& section)
{
    if (const auto finding = aggregatedFindingForRepairSection(section))
        queueSuggestedTableFix(*finding, true, section.id);
}

std::optional<MetadataFinding> MetadataFixNavigatorState::aggregatedFindingForRepairSection(const RepairFixSectionModel& section) const
{
    // Filled together with the track ids, so both lists have the same order and length. Of 12 rows
    // with 2 empty patches, 10 are kept and the summary says 10 tracks.
    QList<MetadataPatchItem> kept;
    QList<qint64> trackIds;
    for (const RepairDisplayRow& row : section.rows) {
        const auto overlay = m_operatorOverlays.constFind(row.trackId);
        const MetadataPatchItem patch = MetadataRepairAggregation::mergingOperatorOverlay(
            row.mergedPatch, overlay == m_operatorOverlays.cend() ? std::nullopt : std::optional<MetadataPatchItem>(*overlay));
        // Tested after the merge, because the override decides along with the suggestion whether
        // the row still has something to apply.
        if (patch.materiallyEmpty())
            continue;
        kept.append(patch);
        trackIds.append(row.trackId);
    }
    if (kept.isEmpty())
        return std::nullopt;
    // A fresh unique part in the id keeps two fixes of the same section apart; the id also goes
    // into the audit source of the apply.
    return MetadataFinding{
        .id = QStringLiteral("ui_agg_section|") + section.id + QLatin1Char('|') + QUuid::createUuid().toString(QUuid::WithoutBraces),
        .kind = MetadataFindingKind::uiAggregatedTrackRepair,
        .summary = QStringLiteral("Suggested edits for %1 tracks").arg(kept.size()),
        .detail = QStringLiteral("These patches consolidate suggested fixes for every row in this section that still carries "
                                 "edits, with operator overrides merged in."),
        .albumArtist = std::nullopt,
        .albumTitle = std::nullopt,
        .affectedTrackIds = trackIds,
        .suggestedPatches = kept,
        .isAutoFixable = true,
        .autoFixRisk = MetadataAutoFixRisk::medium,
    };
}

// Either applies at once or parks the fix until the preflight is answered, depending on the user's
// setting.
void MetadataFixNavigatorState::queueSuggestedTableFix(const MetadataFinding& finding, bool sequentialByTrack,
                                                       const std::optional<QString>& sequentialSourceSectionId)
{
    // With the preflight switched off, the stored default answers the file question;
    // confirmPreflight last set it from the user's choice there.
    if (!metadataFixShowApplyPreflight()) {
        applySuggestedFixFromTable(finding, metadataFixPreflightWriteDefault(), sequentialByTrack, sequentialSourceSectionId);
        return;
    }
    // The pending value carries all that confirmPreflight needs, including the section id, so the
    // table need not be asked again.
    setPendingFixPreflight(PendingFixPreflightFinding{QUuid::createUuid(), finding, sequentialByTrack, sequentialSourceSectionId});
}

// Drops the parked fix without applying it; the stored write default and the setting that shows
// the preflight stay as they are.
void MetadataFixNavigatorState::cancelPreflight()
{
    setPendingFixPreflight(std::nullopt);
}

void MetadataFixNavigatorState::confirmPreflight(bool writeToFiles, bool dontShowAgain)
{
    // Copied first, because the member is cleared below before the fix is applied from it.
    const std::optional<PendingFixPreflightFinding> pending = m_pendingFixPreflight;
    setMetadataFixPreflightWriteDefault(writeToFiles);
    if (dontShowAgain)
        setMetadataFixShowApplyPreflight(false);
    // Cleared before the apply starts, so the preflight is no longer pending while the fix changes
    // the model.
    setPendingFixPreflight(std::nullopt);
    if (pending)
        applySuggestedFixFromTable(pending->finding, writeToFiles, pending->sequentialByTrack, pending->sequentialSourceSectionId);
}

// Resets the progress the model shows for a section fix: running flag, queue and active track. The
// run object and the source section id are left to the caller.
void MetadataFixNavigatorState::clearSequentialRunState()
{
    m_model.setMetadataSequentialSuggestedFixRunning(false);
    m_model.setMetadataSequentialPatchQueuedTrackIds({});
    m_model.setMetadataSequentialPatchActiveTrackId(std::nullopt);
}

// The one place where table fixes begin, by two routes: a single batch handed to the model, or a
// run that applies one track after another.
void MetadataFixNavigatorState::applySuggestedFixFromTable(const MetadataFinding& finding, bool requestedWriteToFiles,
                                                           bool sequentialByTrack,
                                                           const std::optional<QString>& sequentialSourceSectionId)
{
    QList<MetadataPatchItem> patches;
    // A finding may carry patches without material edits; they are left out here, so the counts in
    // the progress messages cover real changes.
    for (const MetadataPatchItem& patch : finding.suggestedPatches) {
        if (!patch.materiallyEmpty())
            patches.append(patch);
    }
    if (patches.isEmpty()) {
        m_model.setMetadataLastActionMessage(QStringLiteral("Nothing to apply \u2014 this finding has no non-empty suggested patches "
                                                            "(check Patch fields to allow fixing)."));
        return;
    }
    // The request alone is not enough: without the permission to write tags, a confirmed file
    // write becomes a library-only apply.
    const bool writeToFiles = requestedWriteToFiles && allowWritingTagsToFiles();
    const QString auditSource = QStringLiteral("metadata_fix_suggested|") + finding.id;
    // The cells typed over the suggestion are the user's values: the audit says which they are, so
    // no later suggestion offers to change them back.
    const auto typedSuffix = [this](qint64 trackId) {
        const auto overlay = m_operatorOverlays.constFind(trackId);
        // A track without an override adds nothing to the audit source.
        return overlay == m_operatorOverlays.cend()
            ? QString()
            : MetadataTypedValues::sourceSuffix(MetadataRepairAggregation::touchedFacadeKeys(*overlay));
    };
    // Raised for a batch as well as for a run, so that an older run gives up the shared state in
    // both cases. It must come before the new run copies the number.
    setSequentialFixSweepGeneration(m_sequentialFixSweepGeneration + 1);
    if (m_sectionRun)
        m_sectionRun->cancelled = true; // its continuation finds the generation moved on
    // A section with one patch left takes the batch route too, since stepping through a single
    // track would gain nothing.
    if (!sequentialByTrack || patches.size() < 2) {
        m_sectionRun.reset();
        setSequentialFixSourceSectionId(std::nullopt);
        clearSequentialRunState();
        // One audit source covers the whole batch, so the typed cells of a track can be named in
        // it only when the batch holds a single patch.
        m_model.applyMetadataPatches(patches, writeToFiles, QStringLiteral("Applied \u201c") + finding.summary + QStringLiteral("\u201d."),
                                     auditSource + (patches.size() == 1 ? typedSuffix(patches.first().trackId) : QString()),
                                     Presentation::quietPostApply);
        return;
    }
    // Shared between the member, the queued start and the continuations, so it outlives a reset of
    // the member while an apply is pending.
    auto run = std::make_shared<SectionRun>();
    run->generation = m_sequentialFixSweepGeneration;
    run->patches = patches;
    run->summary = finding.summary;
    run->writeToFiles = writeToFiles;
    run->auditSource = auditSource;
    // Taken for all tracks at the start and in the order of the patches, so overrides edited
    // during the run do not alter what the audit says about it.
    for (const MetadataPatchItem& patch : std::as_const(patches))
        run->typedSuffixes.append(typedSuffix(patch.trackId));
    m_sectionRun = run;
    setSequentialFixSourceSectionId(sequentialSourceSectionId);
    m_model.setMetadataSequentialSuggestedFixRunning(true);
    // Left empty for now; the first step fills in the queue and the active track.
    m_model.setMetadataSequentialPatchQueuedTrackIds({});
    m_model.setMetadataSequentialPatchActiveTrackId(std::nullopt);
    // Started from the event loop, as a task would be, so a cancel right after the click is seen first.
    QMetaObject::invokeMethod(this, [this, run] { stepSectionRun(run); }, Qt::QueuedConnection);
}

// Handles one track per call. It ends the run or starts the apply of the current patch, whose
// continuation calls it again on success, so the event loop is free while a track is being
// applied.
void MetadataFixNavigatorState::stepSectionRun(const std::shared_ptr<SectionRun>& run)
{
    const int count = int(run->patches.size());
    const int i = run->index;
    // Checked before anything is applied, so a cancel that arrives ahead of the first step leaves
    // all tracks untouched.
    if (run->cancelled) {
        endSectionRun(run, i == 0 ? QStringLiteral("Section fix cancelled ") + quoted(run->summary)
                                  : QStringLiteral("Cancelled after %1 of %2 tracks ").arg(i).arg(count) + quoted(run->summary));
        return;
    }
    // The index reaches the count only after the last patch has succeeded, so the message can give
    // the full count.
    if (i >= count) {
        endSectionRun(run, QStringLiteral("Applied %1 tracks in section ").arg(count) + quoted(run->summary));
        return;
    }
    // Publishes progress only while the run is the current one. In a run of three at index 0, the
    // first track is active and the second and third are queued.
    if (run->generation == m_sequentialFixSweepGeneration) {
        QList<qint64> queued;
        for (int next = i + 1; next < count; ++next)
            queued.append(run->patches[next].trackId);
        m_model.setMetadataSequentialPatchQueuedTrackIds(queued);
        m_model.setMetadataSequentialPatchActiveTrackId(run->patches[i].trackId);
    }
    const QString success = QStringLiteral("%1/%2 \u2014 Applied section changes ").arg(i + 1).arg(count) + quoted(run->summary);
    // The audit source adds the zero-based position, while the message counts from one: the first
    // of three tracks reads "1/3" and is recorded as "|seq|0". All steps pass the same batch,
    // which ties them together as one change.
    landWhenFinished(m_model
        .applyMetadataPatchesAwaitable({run->patches[i]}, run->writeToFiles, success,
                                       run->auditSource + QStringLiteral("|seq|") + QString::number(i) + run->typedSuffixes.value(i),
                                       Presentation::quietPostApply,
                                       run->batch), this,
        [this, run, i, count](bool applied) {
            if (applied) {
                // Moved on before the next step, which reads it to choose the patch.
                run->index = i + 1;
                // The track just applied counts as done. A cancel during the third of eight gives
                // "after 3 of 8" if that apply succeeds, and "after 2 of 8" by the branch below if
                // it fails.
                if (run->cancelled)
                    endSectionRun(run, QStringLiteral("Cancelled after %1 of %2 tracks ").arg(i + 1).arg(count) + quoted(run->summary));
                else
                    stepSectionRun(run);
                return;
            }
            // A failure ends the run and later tracks are not tried. The tracks applied before it
            // stay applied, which is why the messages give their number.
            if (run->cancelled)
                endSectionRun(run, i == 0 ? QStringLiteral("Section fix cancelled ") + quoted(run->summary)
                                          : QStringLiteral("Cancelled after %1 of %2 tracks ").arg(i).arg(count) + quoted(run->summary));
            else if (i == 0)
                endSectionRun(run, std::nullopt); // the model's own report stays
            else
                endSectionRun(run, QStringLiteral("Stopped after %1 of %2 tracks in section ").arg(i).arg(count) + quoted(run->summary));
        });
}

// Reports the outcome and, if the run is still the current one, clears the progress state. No
// message means that the text already shown is kept.
void MetadataFixNavigatorState::endSectionRun(const std::shared_ptr<SectionRun>& run, const std::optional<QString>& message)
{
    // Set ahead of the ownership check, so a run that was replaced still reports how far it got.
    if (message)
        m_model.setMetadataLastActionMessage(*message);
    if (run->generation != m_sequentialFixSweepGeneration)
        return; // a newer run, a single apply or the reset owns the state now
    clearSequentialRunState();
    m_sectionRun.reset();
    setSequentialFixSourceSectionId(std::nullopt);
    setSequentialFixCancelPending(false);
}

// Only raises flags; the track being applied is not interrupted. The run ends at its next look at
// the flag, which is before an apply or in the continuation after one.
void MetadataFixNavigatorState::cancelSequentialFix()
{
    if (m_sectionRun)
        m_sectionRun->cancelled = true;
    setSequentialFixCancelPending(true);
}

bool MetadataFixNavigatorState::showsSequentialFixCancel(const QString& sectionId) const
{
    // An unset source section equals no id, so a run started without one shows no cancel control.
    // The running flag hides the control once the run has ended.
    return m_sequentialFixSourceSectionId == sectionId && m_model.metadataSequentialSuggestedFixRunning();
}

} // namespace kavro
