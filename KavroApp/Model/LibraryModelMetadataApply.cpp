// Metadata patches applied on the model: one audited batch per apply, the tags written into the
// audio files when asked and allowed, the retry of a failed file, the low-risk fixes (one finding,
// all of a scope, and after indexing) and the artwork and snapshot refreshes that follow. State
// lives on the main thread; the database write and the analysis run on the library pool, the tag
// writes on their own one-thread pool.
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include "KavroApp/Model/CrashDiagnostics.h"
#include "KavroApp/Model/LibraryModel.h"
#include "KavroApp/Model/LibraryModelSettingsKeys.h"
#include "KavroApp/Model/RunOnPool.h"
#include "LibraryCore/Analysis/TrackAnalysisQueue.h"
#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Browse/GenreVocabulary.h"
#include "LibraryCore/Browse/PreferredGenreStore.h"
#include "LibraryCore/Metadata/Analysis/LibraryMetadataAnalyzer.h"
#include "LibraryCore/Metadata/MetadataAuditLog.h"
#include "LibraryCore/Metadata/MetadataFixPatchFacetFilter.h"
#include "LibraryCore/Metadata/MetadataLowRiskApply.h"
#include "LibraryCore/Metadata/MetadataPatchApplyAuditContext.h"
#include "LibraryCore/Metadata/MetadataRepairAggregation.h"
#include "LibraryCore/Metadata/MetadataTypedValues.h"
#include "LibraryCore/Model/LibraryFolderReach.h"
#include "LibraryCore/Support/KavroPerf.h"
#include "LibraryCore/Support/LibraryErrorDescription.h"
#include "LibraryCore/Support/SettingsStore.h"
#include "LibraryCore/Support/Text.h"
#include "LibraryCore/Tags/ArtworkExtractor.h"
#include "LibraryCore/Tags/AudioMetadataWriter.h"
#include "LibraryCore/Tags/EmbeddedMetadataCapture.h"
#include "LibraryCore/Tags/EmbeddedMetadataSnapshotStore.h"
#include "LibraryCore/Tags/FileMetadataItemSource.h"
#include "LibraryCore/Tags/TagFileSync.h"

namespace kavro {

namespace {

using LibraryErrorDescription::userMessage;

// Read by runLowRiskMetadataAutoFixAfterIndexing; an unset value counts as off, so indexing
// changes no metadata this way until the setting is turned on.
const QString kAutoFixLowRiskAfterIndexKey = QStringLiteral("libraryMetadataAutoFixLowRiskAfterIndex");
// Looked up among the switched-off facets. When it is there, writePatchesToFilesIfAllowed adds no
// covers on its own account; a cover request that an item already carries is not touched by that
// check.
const QString kEmbedSiblingCoverArtKey = QStringLiteral("embedSiblingCoverArt");
// Shown both as the status line and as the apply error when the facet filter and the empty-item
// check leave nothing of a batch.
const QString kNothingToApply =
    QStringLiteral("Nothing to apply \u2014 every suggested facet is unchecked under Patch fields to allow fixing.");
// Fallback for a retry that failed without a description of its own, for instance when the track
// could not be loaded from the library.
const QString kRetryStillFailed = QStringLiteral(
    "Still could not write tags into this file \u2014 check format support and that Kavro has folder access.");
// Bounds the number of files opened in the search for one album's cover: of 200 candidate paths
// the first 32 are tried, of 5 all are.
constexpr int kArtworkHarvestCandidates = 32;

QString applyFlag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Several items may name the same track, so this set, not the item list, is what the counts shown
// to the user rest on: items for tracks 7, 7 and 9 make 2 tracks.
QSet<qint64> patchTrackIds(const QList<MetadataPatchItem>& items)
{
    QSet<qint64> ids;
    for (const MetadataPatchItem& item : items)
        ids.insert(item.trackId);
    return ids;
}

// The patched tracks are looked up on MusicBrainz again at the next Analyze. Best effort: a failure
// only leaves rows the tag trigger drops anyway when the tags changed.
void invalidateMusicBrainzLookupsOfPatchedTracks(LibraryRepository& repository, const QList<MetadataPatchItem>& items)
{
    const QSet<qint64> ids = patchTrackIds(items);
    try {
        repository.invalidateMusicBrainzLookups(QList<qint64>(ids.cbegin(), ids.cend()));
    } catch (const std::exception&) {
    }
}

// One id ties together the audit rows, the journal of owed file writes and the acknowledgment of
// an apply. It is a random UUID without braces, in upper case.
QString newPatchBatchId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

// Nanoseconds to fractional milliseconds: 2,500,000 ns gives 2.5. The clock keeps running, so a
// later call on the same timer returns a larger value.
double applyElapsedMs(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The first description (when present and not empty), a space, then the sentence.
QString withFirstWriteError(const std::optional<QString>& first, const QString& sentence)
{
    // With "Disk full." and "Kept in the library." the result is "Disk full. Kept in the
    // library."; a missing or empty first part gives the sentence alone, without a leading space.
    return first && !first->isEmpty() ? *first + u' ' + sentence : sentence;
}

// What a file is given for an item: the fields the item changes, laid over the file's own tags, that
// the file lacks or holds otherwise, with the item's cover requests; nothing when the file already
// holds it all. The row is not read: what it holds beyond this change stays in the library.
TagFileSync::Write fileWriteForItem(const MetadataPatchItem& item, const Track& track, const MetadataItemSource& source)
{
    // The touched keys limit the comparison with the file. Passing all keys instead would let
    // library values unrelated to this change reach the file.
    const QStringList keys = MetadataRepairAggregation::touchedFacadeKeys(item).values();
    TagFileSync::Write write =
        TagFileSync::ofChange(track.path, [&item](CanonicalTrackTags own) { return item.appliedTo(std::move(own)); }, keys, source);
    // The three cover fields come straight from the item and are set after the tag comparison,
    // which would otherwise hand back a write without them.
    write.patch.embedSiblingCoverArtIntoFileIfMissing = item.patch.embedSiblingCoverArtIntoFileIfMissing;
    write.patch.prefetchedCoverArtJPEGForEmbedIfMissing = item.patch.prefetchedCoverArtJPEGForEmbedIfMissing;
    write.patch.embeddedCoverArtReplacementJPEG = item.patch.embeddedCoverArtReplacementJPEG;
    return write;
}

// The browse album of the track (its own artist and album when it has none).
ArtworkKey browseAlbumKey(LibraryRepository& repository, const Track& track)
{
    // The lookup returns a map, so a track it has no entry for falls back to a key built from the
    // track's own artist and album.
    const QHash<qint64, ArtworkKey> identities = repository.artworkBrowseAlbumIdentityByTrackId({track.id});
    return identities.value(track.id, ArtworkKey{track.artist, track.album});
}

// The album's cover into the artwork cache from the first of its files that yields one.
void ensureAlbumArtworkCached(LibraryRepository& repository, ArtworkCache& cache, const Track& track)
{
    const ArtworkKey key = browseAlbumKey(repository, track);
    // An album already in the cache costs no file access. The caller gets no result either way; it
    // has to ask the cache again to learn whether a cover was found.
    if (cache.cachedImageData(key.storageKey()))
        return;
    QStringList candidates = repository.sortedPathsForAlbumArtwork(key);
    if (candidates.isEmpty())
        candidates.append(track.path);
    // Candidates are tried in the repository's order and the first success ends the search. When
    // none yields a cover the cache is left without one, and that is not an error.
    for (const QString& path : candidates.mid(0, kArtworkHarvestCandidates)) {
        if (cache.ensureCached(key, path))
            return;
    }
}

// The album's cover for an embed: the cached JPEG, else one extracted from the album's files.
std::optional<QByteArray> albumJPEGForEmbed(LibraryRepository& repository, ArtworkCache* cache, const Track& track)
{
    const ArtworkKey key = browseAlbumKey(repository, track);
    if (cache) {
        // Filling the cache comes first, so the lookup that follows can find a cover harvested
        // just now as well as an older one. Without a cache the code goes straight to extraction
        // from the files.
        ensureAlbumArtworkCached(repository, *cache, track);
        if (std::optional<QByteArray> cached = cache->cachedImageData(key.storageKey()); cached && !cached->isEmpty())
            return cached;
    }
    // Built once on the first call and shared by the later ones; it is const and is only passed on
    // to the extractor.
    static const FileMetadataItemSource source;
    QStringList candidates = repository.sortedPathsForAlbumArtwork(key);
    if (candidates.isEmpty())
        candidates.append(track.path);
    for (const QString& path : candidates.mid(0, kArtworkHarvestCandidates)) {
        // An empty extraction counts as no cover, so the search goes on to the next file.
        // Returning it would give the embed an image without data.
        if (std::optional<QByteArray> jpeg = ArtworkExtractor::extractJPEG(path, source); jpeg && !jpeg->isEmpty())
            return jpeg;
    }
    return std::nullopt;
}

} // namespace

// ---- Tag writes into audio files ----

QList<MetadataPatchItem> LibraryModel::mergeIncomingEmbedSiblingForFileWrite(const QList<MetadataPatchItem>& incoming,
                                                                            const QList<MetadataPatchItem>& filtered)
{
    // The facet filter may have dropped a cover request along with other fields. This brings the
    // request back for the tracks that survived the filter; a track filtered out altogether is not
    // added again.
    if (incoming.isEmpty())
        return filtered;
    QHash<qint64, bool> requested;
    for (const MetadataPatchItem& item : incoming)
        requested.insert(item.trackId, item.patch.embedSiblingCoverArtIntoFileIfMissing == true);
    QList<MetadataPatchItem> merged = filtered;
    for (MetadataPatchItem& item : merged) {
        // The request is only ever switched on here. Example: incoming asks for covers on tracks 1
        // and 2, filtered holds 2 and 3; in the result 2 carries the request, 3 is unchanged and 1
        // stays absent.
        if (requested.value(item.trackId))
            item.patch.embedSiblingCoverArtIntoFileIfMissing = true;
    }
    return merged;
}

QList<MetadataPatchItem> LibraryModel::mergeEmbedSiblingFromMissingArtworkFindings(const QList<MetadataPatchItem>& items) const
{
    // Tracks for which a current missing-artwork finding suggests a cover embed. The suggestion
    // counts only when the finding also lists the track as affected, so a stray patch item asks
    // for nothing.
    QSet<qint64> asked;
    for (const MetadataFinding& finding : metadataFindings()) {
        if (finding.kind != MetadataFindingKind::missingAlbumArtwork)
            continue;
        for (const MetadataPatchItem& suggested : finding.suggestedPatches) {
            if (suggested.patch.embedSiblingCoverArtIntoFileIfMissing == true && finding.affectedTrackIds.contains(suggested.trackId))
                asked.insert(suggested.trackId);
        }
    }
    QList<MetadataPatchItem> merged = items;
    // Only existing items gain the request. A track in the asked set without an item in this batch
    // is left out, so the apply doesn't spread to files the user didn't choose.
    for (MetadataPatchItem& item : merged) {
        if (item.patch.embedSiblingCoverArtIntoFileIfMissing != true && asked.contains(item.trackId))
            item.patch.embedSiblingCoverArtIntoFileIfMissing = true;
    }
    return merged;
}

QFuture<LibraryModel::EmbeddedWriteOutcome> LibraryModel::writePatchesToFilesIfAllowed(
    const QList<MetadataPatchItem>& items, const std::shared_ptr<LibraryRepository>& repository,
    const QSet<QString>& disabledFacetKeysForEmbedInfer, const QString& journalBatchId, bool fromTagEditor)
{
    // The setting is checked here as well as by the callers, because this is the one gate before
    // the writer. The result is then an empty outcome, with no failed tracks; a caller must look
    // at the setting itself to tell it from a run that wrote everything.
    if (!m_settings.boolValue(kAllowWritingTagsKey).value_or(false)) {
        MetadataAuditLog::embeddedFileWriteSkippedPreferenceDisabled(items.size());
        return QtFuture::makeReadyFuture(EmbeddedWriteOutcome{});
    }
    // Model members are read here, on the main thread, and captured by value. The pool task
    // doesn't capture the model and so never reads its state from the other thread.
    const std::shared_ptr<ArtworkCache> cache = artworkCache();
    const std::shared_ptr<FolderAccess> access = m_folderAccess;
    const TagWriteEnvironment environment = m_tagWriteEnvironment;
    // The editor's "Embed artwork into file if missing" box alone decides for its saves.
    const bool inferEmbed = !fromTagEditor && !disabledFacetKeysForEmbedInfer.contains(kEmbedSiblingCoverArtKey);
    return QtConcurrent::run(&m_tagWritePool, [items, repository, cache, access, environment, inferEmbed, journalBatchId] {
        EmbeddedWriteOutcome outcome;
        // Queue: each loadable track under the library folder that holds it (one access per folder).
        QMap<QString, QList<MetadataPatchItem>> buckets;
        QList<MetadataPatchItem> unscoped;
        // A library folder away (a drive unplugged) is named as that, never as "outside".
        QList<LibraryFolderRoot> folders;
        try {
            folders = repository->allLibraryFolders();
        } catch (const std::exception&) {
        }
        QMap<qint64, std::pair<LibraryFolderRoot, QStringList>> away;
        qint64 notLoaded = 0;
        qint64 scopedItems = 0;
        // First pass: sort the items without writing anything. An item ends up as not loaded,
        // library only, queued under its folder, held by an unreachable folder, or outside the
        // library; only the queued ones reach writeOne.
        for (const MetadataPatchItem& item : items) {
            Track track;
            try {
                track = repository->fetchTrack(item.trackId);
            } catch (...) {
                // A track that can't be loaded fails alone and the rest of the batch goes on. No
                // error description is set for it, so callers supply their own sentence.
                KavroPerf::info(QStringLiteral("embedded write: fetchTrack failed trackId=%1").arg(item.trackId));
                outcome.failed.insert(item.trackId);
                ++notLoaded;
                continue;
            }
            // A lookup that throws leaves root empty, so the file is treated like one without a
            // writable folder and is not written.
            std::optional<QString> root;
            try {
                root = repository->tagWritableRoot(track.path);
            } catch (...) {
            }
            // No write reaches a FLAC or Ogg file: the fix lives in the library only, and nothing
            // failed that a retry could mend.
            if (!AudioMetadataWriter::acceptsTagWrites(track.path)) {
                outcome.indexOnly.insert(item.trackId);
                continue;
            }
            if (root) {
                // The absolute path is the key, so items under the same folder share one bucket
                // and one access request, however they are spread over the batch.
                buckets[QFileInfo(*root).absoluteFilePath()].append(item);
                ++scopedItems;
            } else if (const std::optional<LibraryFolderRoot> folder = LibraryFolderReach::unreachableFolderHolding(folders, track.path)) {
                outcome.failed.insert(item.trackId);
                // The entry is created at the first file of the folder and extended by later ones.
                // Two files on the same missing drive thus give one sentence that says 2 files,
                // not two sentences.
                auto& [root, files] = away[folder->id];
                root = *folder;
                files.append(QFileInfo(track.path).fileName());
            } else {
                // Outside every library folder, or a link out of one: never written, named instead.
                unscoped.append(item);
                outcome.failed.insert(item.trackId);
                outcome.outsideLibrary.append(track.path);
            }
        }
        MetadataAuditLog::embeddedFileWriteQueueBuilt(notLoaded, 0, scopedItems, buckets.size(), unscoped.size());

        const auto writeOne = [&](const MetadataPatchItem& queued, bool scoped) {
            Track track;
            try {
                // The track is read again directly before its write. Earlier files in the queue
                // may have taken a while, and the path and tags used must be those the library
                // holds now.
                track = repository->fetchTrack(queued.trackId);
            } catch (...) {
                if (scoped)
                    KavroPerf::info(QStringLiteral("embedded write: fetchTrack failed before export trackId=%1").arg(queued.trackId));
                outcome.failed.insert(queued.trackId);
                return;
            }
            KavroPerf::info(QStringLiteral("embedded write: begin %1 trackId=%2 file=%3")
                                .arg(scoped ? QStringLiteral("scoped") : QStringLiteral("unscoped"))
                                .arg(track.id)
                                .arg(QFileInfo(track.path).fileName()));
            // A copy, since the queued item is const and the cover decision below may add to it.
            // The copy is what gets written and what is kept for a retry.
            MetadataPatchItem item = queued;
            if (inferEmbed && !item.patch.embedSiblingCoverArtIntoFileIfMissing) {
                // A cover image beside the file is preferred: it only needs the request flag. The
                // album cover is fetched when there is none, and its bytes then travel with the
                // item.
                if (ArtworkExtractor::hasSiblingCoverCandidate(track.path)) {
                    item.patch.embedSiblingCoverArtIntoFileIfMissing = true;
                } else if (std::optional<QByteArray> album = albumJPEGForEmbed(*repository, cache.get(), track)) {
                    item.patch.embedSiblingCoverArtIntoFileIfMissing = true;
                    item.patch.prefetchedCoverArtJPEGForEmbedIfMissing = std::move(album);
                }
            }
            // Recorded before the write, so that a failed file has its final item, cover included,
            // ready for the retry. A file that never gets this far has no entry, and callers fall
            // back to the item they sent.
            outcome.resolvedPatchItemsByTrackId.insert(item.trackId, item);
            // Must be taken before the write, which may change the file. The journal call after
            // the write receives this earlier fingerprint along with the track.
            const std::optional<QString> before = TrackAnalysisQueue::knownFileFingerprint(track.path);
            try {
                const TagFileSync::Write write = fileWriteForItem(item, track, environment.resolvedItemSource());
                // A file that already holds every value is not touched: no rewrite for nothing.
                if (!write.isEmpty())
                    AudioMetadataWriter::writeTagsReplacingFile(track.path, write.patch, write.facets, environment);
            } catch (const std::exception& error) {
                KavroPerf::info(QStringLiteral("embedded write%1 failed trackId=%2 error=%3")
                                    .arg(scoped ? QString() : QStringLiteral(" unscoped"))
                                    .arg(track.id)
                                    .arg(QString::fromUtf8(error.what())));
                outcome.failed.insert(track.id);
                // The first description wins, since a batch often fails many times for the same
                // reason; the later ones are only logged.
                if (!outcome.firstErrorDescription)
                    outcome.firstErrorDescription = userMessage(error);
                return;
            }
            // Crossed off at once: a run killed after this file still owes only the files after it.
            try {
                // Reached both after a write and when the file already held everything, so neither
                // stays owed. A failure to update the journal is logged but doesn't turn the
                // written file into a failed one.
                repository->fileTagWriteDone(journalBatchId, track.id, before);
            } catch (const std::exception& error) {
                KavroPerf::info(QStringLiteral("embedded write: journal not updated trackId=%1 error=%2")
                                    .arg(track.id)
                                    .arg(QString::fromUtf8(error.what())));
            }
        };
        for (auto bucket = buckets.constBegin(); bucket != buckets.constEnd(); ++bucket) {
            // Access is released only if it was obtained here, and after the whole bucket has been
            // written, so the start and stop calls stay paired.
            const bool started = access->startAccessing(bucket.key());
            for (const MetadataPatchItem& item : bucket.value())
                writeOne(item, true);
            if (started)
                access->stopAccessing(bucket.key());
        }
        if (!unscoped.isEmpty()) {
            KavroPerf::info(QStringLiteral("embedded write: %1 track(s) lie outside every library folder \u2014 not written")
                                .arg(unscoped.size()));
            // A real write error takes precedence over this sentence; it is used only when nothing
            // earlier supplied a description.
            if (!outcome.firstErrorDescription)
                outcome.firstErrorDescription = outsideLibrarySentence(outcome.outsideLibrary);
        }
        if (!away.isEmpty()) {
            QStringList sentences;
            for (const auto& [root, files] : std::as_const(away))
                sentences.append(LibraryFolderReach::cannotBeReached(root)
                                 + (files.size() == 1 ? QStringLiteral(", so the tags of \u201C%1\u201D weren\u2019t written.").arg(files.first())
                                                      : QStringLiteral(", so the tags of %1 files weren\u2019t written.").arg(files.size())));
            const QString sentence = sentences.join(u' ');
            // The unreachable folder goes in front of whatever is there already, because it
            // explains what the user can act on. With "Drive X is away." and "Disk full." the text
            // reads in that order.
            outcome.firstErrorDescription = outcome.firstErrorDescription ? sentence + u' ' + *outcome.firstErrorDescription : sentence;
        }
        MetadataAuditLog::embeddedFileWriteAttemptFinished(scopedItems + unscoped.size(), outcome.failed.size(),
                                                           outcome.firstErrorDescription);
        return outcome;
    });
}

QFuture<void> LibraryModel::refreshEmbeddedSnapshotsAfterFileWrite(const QSet<qint64>& trackIds)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    // An empty set gives a finished future, so callers can chain on it without a special case for
    // batches in which no file was written.
    if (!repo || trackIds.isEmpty())
        return QtFuture::makeReadyFuture();
    // Using the tag write pool puts the capture in the same queue as the writes, so a file isn't
    // read for its snapshot while another task there is rewriting it.
    return QtConcurrent::run(&m_tagWritePool, [repo, trackIds] {
        for (qint64 id : trackIds) {
            // The try sits inside the loop so that one bad file doesn't stop the snapshots of the
            // others.
            try {
                const Track track = repo->fetchTrack(id);
                repo->embeddedMetadataSnapshots().upsertEmbeddedMetadataSnapshot(id, EmbeddedMetadataCapture::capture(track.path));
            } catch (...) {
                // An unreadable file or a failed store keeps the old snapshot.
            }
        }
    });
}

// ---- The patch apply ----

QFuture<bool> LibraryModel::applyMetadataPatchesAwaitable(const QList<MetadataPatchItem>& patches, bool writeToFiles,
                                                          const std::optional<QString>& successMessage,
                                                          const QString& auditSource,
                                                          MetadataFindingsScanPresentation findingsRefreshPresentation,
                                                          const std::optional<JoinedPatchBatch>& joining)
{
    Q_UNUSED(successMessage); // the status line shows the acknowledgment's summary instead
    const std::shared_ptr<LibraryRepository> repo = repository();
    // False here means that nothing was started. The returned future is already finished, and no
    // set, message or audit row has been touched.
    if (!repo || patches.isEmpty())
        return QtFuture::makeReadyFuture(false);
    const QSet<QString> disabled = LibraryMetadataPreferences::loadDisabledRepairFacetKeys(m_settings);
    // Items that change nothing never count as applied, whether or not a facet is switched off.
    QList<MetadataPatchItem> items = MetadataFixPatchFacetFilter::patchItems(disabled, patches);
    // Runs after the facet filter, which can empty an item that had content. Items left without
    // any change would otherwise raise the counts reported to the user.
    items.removeIf([](const MetadataPatchItem& item) { return item.materiallyEmpty(); });
    const bool allowWriting = m_settings.boolValue(kAllowWritingTagsKey).value_or(false);
    MetadataAuditLog::metadataPatchApplyDispatchSummary(auditSource, patches.size(), items.size(), disabled.size(),
                                                        writeToFiles, allowWriting);
    if (items.isEmpty()) {
        setMetadataLastActionMessage(kNothingToApply);
        setMetadataPatchApplyLastErrorMessage(kNothingToApply);
        return QtFuture::makeReadyFuture(false);
    }
    // When joining, both the batch id and the time of application are taken from the batch being
    // joined, so these changes are recorded as part of it.
    const QString batchId = joining ? joining->batchId : newPatchBatchId();
    const QSet<qint64> tracks = patchTrackIds(items);
    // A single shared track refuses the whole batch: with track 5 in progress, a batch for 5 and 6
    // applies neither. This keeps two runs from changing the same rows and files at once. It must
    // come before the tracks are added to the applying set below.
    if (tracks.intersects(applyingMetadataPatchTrackIds()))
        return QtFuture::makeReadyFuture(false);
    // A write the setting forbids is not one: neither the audit rows nor the acknowledgment claim it.
    const bool writesFiles = writeToFiles && allowWriting;
    CrashDiagnostics::shared().recordBreadcrumb(QStringLiteral("metadata.applyStarted"),
                                                {{QStringLiteral("source"), auditSource},
                                                 {QStringLiteral("patchCount"), QString::number(items.size())},
                                                 {QStringLiteral("trackCount"), QString::number(tracks.size())},
                                                 {QStringLiteral("writeToFiles"), applyFlag(writeToFiles)}});
    // Results of earlier applies are cleared for these tracks only. With 5 and 9 marked as failed
    // and a batch for 5 and 6, the failed set becomes 9 alone, and 9 keeps its mark and its retry
    // item.
    setMetadataPatchApplyLastErrorMessage(std::nullopt);
    setMetadataPatchApplyFailedTrackIds(metadataPatchApplyFailedTrackIds() - tracks);
    setApplyingMetadataPatchTrackIds(applyingMetadataPatchTrackIds() | tracks);
    setMetadataPatchApplySucceededTrackIds(metadataPatchApplySucceededTrackIds() - tracks);
    setMetadataPatchEmbeddedWriteFailedTrackIds(metadataPatchEmbeddedWriteFailedTrackIds() - tracks);
    setMetadataPatchFileTagsWrittenTrackIds(metadataPatchFileTagsWrittenTrackIds() - tracks);
    MetadataPatchRetryItems retry = metadataPatchEmbeddedWriteRetryItems();
    for (qint64 id : tracks)
        retry.remove(id);
    setMetadataPatchEmbeddedWriteRetryItems(retry);

    // State shared by the chained callbacks. Each holds the shared pointer, so it lives until the
    // last of them is done, long after this method has returned.
    struct Run {
        QList<MetadataPatchItem> patches;
        QList<MetadataPatchItem> items;
        QSet<QString> disabled;
        QSet<qint64> tracks;
        QSet<qint64> failed;
        // Filled from the write outcome. These tracks count as applied in the library but are kept
        // out of the set of written files and out of the snapshot refresh.
        QSet<qint64> indexOnly;
        QString source;
        QString batchId;
        bool writesFiles = false;
        bool writeToFiles = false;
        MetadataFindingsScanPresentation presentation{};
        QElapsedTimer pipeline;
        double databaseMs = 0;
        // Stays empty when no file was written, which lets the timing log tell "no file step" from
        // a very fast one.
        std::optional<double> fileMs;
        QPromise<bool> promise;
    };
    auto run = std::make_shared<Run>();
    run->patches = patches;
    run->items = items;
    run->disabled = disabled;
    run->tracks = tracks;
    run->source = auditSource;
    run->batchId = batchId;
    run->writesFiles = writesFiles;
    run->writeToFiles = writeToFiles;
    run->presentation = findingsRefreshPresentation;
    run->pipeline.start();
    // The promise is finished in two places: after the database failure below, or at the end of
    // finish, once the new scan of findings has landed. A waiting caller therefore sees the
    // refreshed findings.
    run->promise.start();
    QFuture<bool> result = run->promise.future();

    // Last stage for every road on which the database write succeeded. It publishes the result,
    // warms the artwork, rescans the findings and then completes the promise, one after the other.
    const auto finish = [this, run] {
        // Example: tracks 1 to 4, with 2 failed and 3 library only. The succeeded set gains 1, 3
        // and 4, the file-tags-written set gains 1 and 4, and the acknowledgment reports 4 tracks
        // with 1 failure.
        const QSet<qint64> written = run->tracks - run->failed;
        setApplyingMetadataPatchTrackIds(applyingMetadataPatchTrackIds() - run->tracks);
        setMetadataPatchApplyFailedTrackIds(metadataPatchApplyFailedTrackIds() - run->tracks);
        setMetadataPatchApplySucceededTrackIds(metadataPatchApplySucceededTrackIds() | written);
        if (run->writesFiles)
            setMetadataPatchFileTagsWrittenTrackIds(metadataPatchFileTagsWrittenTrackIds() | (written - run->indexOnly));
        const MetadataPatchApplyAcknowledgment acknowledgment{run->batchId, int(run->tracks.size()), run->writesFiles,
                                                              int(run->failed.size())};
        setMetadataPatchApplyAcknowledgment(acknowledgment);
        QString status = acknowledgment.summaryLine();
        // The last error joins the status only if this run wrote files and some failed, in which
        // case it was set by this run. Without that condition an older, unrelated error could
        // appear here.
        if (lastError() && !lastError()->isEmpty() && run->writesFiles && !run->failed.isEmpty())
            status += u' ' + *lastError();
        setMetadataLastActionMessage(status);
        (void)reloadBrowseMetadataInBackground();
        // The scan waits for the artwork caches. The delayed warm-up is added only when files were
        // written, and only for the tracks that didn't fail.
        landWhenFinished(warmArtworkCachesForPatchedTrackIds(run->tracks), this, [this, run, written] {
            if (run->writesFiles)
                scheduleDelayedArtworkWarmForPatchedTrackIds(written);
            auto refresh = std::make_shared<QElapsedTimer>();
            refresh->start();
            landWhenFinished(scanMetadataFindingsAsync(run->presentation), this, [run, refresh] {
                MetadataAuditLog::metadataPatchApplyPipelineTiming(run->source, run->items.size(), run->tracks.size(),
                                                                   run->writeToFiles, run->databaseMs, run->fileMs,
                                                                   applyElapsedMs(*refresh), applyElapsedMs(run->pipeline));
                CrashDiagnostics::shared().recordBreadcrumb(
                    QStringLiteral("metadata.applyFinished"),
                    {{QStringLiteral("source"), run->source},
                     {QStringLiteral("patchCount"), QString::number(run->items.size())},
                     {QStringLiteral("embeddedFailureCount"), QString::number(run->failed.size())}});
                // True means that the library took the change. Failed file writes don't make it
                // false; they are reported through the failed set and the acknowledgment.
                run->promise.addResult(true);
                run->promise.finish();
            });
        });
    };

    const MetadataPatchApplyAuditContext context{batchId, auditSource, writesFiles,
                                                 joining ? std::optional(joining->appliedAt) : std::nullopt};
    // What the files are owed is recorded with the fix itself (one transaction), before any write.
    // The editor's own box decides its covers: a missing-artwork finding adds none to its save.
    const bool fromTagEditor = auditSource == MetadataTypedValues::editorAuditSource;
    // The unfiltered patches are passed on purpose: they still show which tracks had a cover
    // request before the facet filter ran.
    const QList<MetadataPatchItem> merged = mergeIncomingEmbedSiblingForFileWrite(patches, items);
    const QList<MetadataPatchItem> fileItems =
        !writeToFiles ? QList<MetadataPatchItem>{} : fromTagEditor ? merged : mergeEmbedSiblingFromMissingArtworkFindings(merged);
    // What the journal records is the list the writer will get, cover requests included. If
    // writing is not allowed nothing is owed, so no later start tries to write these files.
    const QList<MetadataPatchItem> owed = writesFiles ? fileItems : QList<MetadataPatchItem>{};
    QElapsedTimer database;
    database.start();
    // Exceptions are turned into a return value on the pool thread: the sentence for the user and
    // the raw text for diagnostics. An empty result means success. The main thread callback then
    // has to look at one value only.
    landWhenFinished(QtConcurrent::run(&m_libraryWorkPool, [repo, items, context, owed]() -> std::optional<std::pair<QString, QString>> {
        try {
            repo->applyMetadataPatches(items, context, owed);
            // Runs after the patches are stored and swallows its own errors, so a failed
            // invalidation can't make a completed apply look like a failed one.
            invalidateMusicBrainzLookupsOfPatchedTracks(*repo, items);
            return std::nullopt;
        } catch (const std::exception& error) {
            return std::pair{userMessage(error), QString::fromUtf8(error.what())};
        }
    }), this, [this, run, repo, database, finish, fileItems](const std::optional<std::pair<QString, QString>>& failure) {
        // The tracks leave the applying set here because finish is not called on this road.
        // Leaving them in would block every later apply to the same tracks.
        if (failure) {
            MetadataAuditLog::metadataPatchApplySQLiteFailed(run->source, failure->first);
            setApplyingMetadataPatchTrackIds(applyingMetadataPatchTrackIds() - run->tracks);
            setMetadataPatchApplyFailedTrackIds(metadataPatchApplyFailedTrackIds() | run->tracks);
            setMetadataPatchApplyLastErrorMessage(failure->first);
            setLastError(failure->first);
            CrashDiagnostics::shared().recordBreadcrumb(QStringLiteral("metadata.applyFailed"),
                                                        {{QStringLiteral("source"), run->source},
                                                         {QStringLiteral("error"), failure->second}});
            run->promise.addResult(false);
            run->promise.finish();
            return;
        }
        run->databaseMs = applyElapsedMs(database);
        if (!run->writeToFiles) {
            finish();
            return;
        }
        auto files = std::make_shared<QElapsedTimer>();
        files->start();
        landWhenFinished(writePatchesToFilesIfAllowed(fileItems, repo, run->disabled, run->batchId,
                                                      run->source == MetadataTypedValues::editorAuditSource), this,
            [this, run, files, fileItems, finish](const EmbeddedWriteOutcome& outcome) {
                // The writer is called even when the setting forbids writing, so that the skip is
                // logged. Its empty outcome says nothing about files in that case, so the
                // bookkeeping below is passed over.
                if (!run->writesFiles) {
                    finish();
                    return;
                }
                // Must be stored before finish runs, since finish works out the written tracks and
                // the failure count from these two sets.
                run->failed = outcome.failed;
                run->indexOnly = outcome.indexOnly;
                run->fileMs = applyElapsedMs(*files);
                if (!run->failed.isEmpty()) {
                    // The write stays owed in the journal: the next start tries it again. Only the
                    // repair table has a row to retry it from now.
                    const qsizetype n = run->failed.size();
                    QString kept = n == 1 ? QStringLiteral("The library keeps the change; Kavro tries the file again the next time it starts.")
                                          : QStringLiteral("The library keeps the changes; the tags of %1 files weren\u2019t written, and "
                                                           "Kavro tries them again the next time it starts.")
                                                .arg(n);
                    if (run->source != MetadataTypedValues::editorAuditSource)
                        kept += n == 1 ? QStringLiteral(" Use \u201CRetry file tags\u201D on its row to try now.")
                                       : QStringLiteral(" Use \u201CRetry file tags\u201D on their rows to try now.");
                    setLastError(withFirstWriteError(outcome.firstErrorDescription, kept));
                    setMetadataPatchEmbeddedWriteFailedTrackIds(metadataPatchEmbeddedWriteFailedTrackIds() | run->failed);
                    MetadataPatchRetryItems retryItems = metadataPatchEmbeddedWriteRetryItems();
                    for (const MetadataPatchItem& item : fileItems) {
                        if (run->failed.contains(item.trackId)) {
                            // The resolved item is preferred because it carries the cover found
                            // during the attempt. A file that was outside the library or
                            // unreachable has none, so the item sent to the writer is kept
                            // instead.
                            retryItems.insert(item.trackId, outcome.resolvedPatchItemsByTrackId.value(item.trackId, item));
                            // A retry must settle the entry of the batch that owes the write, so
                            // the batch id is remembered per track.
                            m_fileTagRetryBatchIds.insert(item.trackId, run->batchId);
                        }
                    }
                    setMetadataPatchEmbeddedWriteRetryItems(retryItems);
                } else {
                    setLastError(std::nullopt);
                }
                // Snapshots are taken only of files that were really in the writing queue and
                // didn't fail. Finish follows them, so its scan of findings already works with the
                // new snapshots.
                landWhenFinished(refreshEmbeddedSnapshotsAfterFileWrite(run->tracks - run->failed - run->indexOnly), this, finish);
            });
    });
    return result;
}

void LibraryModel::applyMetadataPatches(const QList<MetadataPatchItem>& patches, bool writeToFiles,
                                        const std::optional<QString>& successMessage, const QString& auditSource,
                                        MetadataFindingsScanPresentation refreshFindingsWithPresentation)
{
    // The early return spares a call that could do nothing. The future is dropped, so results
    // reach the caller through the model's sets and messages.
    if (!repository())
        return;
    (void)applyMetadataPatchesAwaitable(patches, writeToFiles, successMessage, auditSource, refreshFindingsWithPresentation);
}

// ---- Retry and snapshots ----

QFuture<bool> LibraryModel::retryEmbeddedMetadataWriteAwaitable(qint64 trackId)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo)
        return QtFuture::makeReadyFuture(false);
    // Only tracks whose file write failed during this session have an item here. For others the
    // method logs the reason and returns false without changing any state.
    const auto kept = metadataPatchEmbeddedWriteRetryItems().constFind(trackId);
    if (kept == metadataPatchEmbeddedWriteRetryItems().constEnd()) {
        KavroPerf::info(QStringLiteral("retry embedded write: no queued retry item trackId=%1").arg(trackId));
        return QtFuture::makeReadyFuture(false);
    }
    if (!m_settings.boolValue(kAllowWritingTagsKey).value_or(false)) {
        KavroPerf::info(QStringLiteral("retry embedded write: allowWritingTagsToFiles=false trackId=%1").arg(trackId));
        return QtFuture::makeReadyFuture(false);
    }
    // Copied out of the map, since the entry can be replaced or removed before the asynchronous
    // write has ended.
    const MetadataPatchItem item = *kept;
    setApplyingMetadataPatchTrackIds(applyingMetadataPatchTrackIds() | QSet<qint64>{trackId});
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    // Both ends of the retry go through this step. It takes the track out of the applying set
    // before the promise is completed, so a caller who reacts to the result can start another
    // apply right away.
    const auto done = [this, promise, trackId](bool written) {
        setApplyingMetadataPatchTrackIds(applyingMetadataPatchTrackIds() - QSet<qint64>{trackId});
        promise->addResult(written);
        promise->finish();
    };
    landWhenFinished(writePatchesToFilesIfAllowed({item}, repo, LibraryMetadataPreferences::loadDisabledRepairFacetKeys(m_settings),
                                 m_fileTagRetryBatchIds.value(trackId)), this,
        [this, trackId, done](const EmbeddedWriteOutcome& outcome) {
            if (outcome.failed.contains(trackId)) {
                // The new item replaces the old one, so a cover found in this attempt is carried
                // into the next and need not be searched for again. If the write never got as far
                // as resolving the item, the previous one stays in place.
                if (const auto resolved = outcome.resolvedPatchItemsByTrackId.constFind(trackId);
                    resolved != outcome.resolvedPatchItemsByTrackId.constEnd()) {
                    MetadataPatchRetryItems retry = metadataPatchEmbeddedWriteRetryItems();
                    retry.insert(trackId, *resolved);
                    setMetadataPatchEmbeddedWriteRetryItems(retry);
                }
                setLastError(outcome.firstErrorDescription.value_or(kRetryStillFailed));
                done(false);
                return;
            }
            // Success undoes everything the failed attempt left behind: the failed mark, the retry
            // item and the remembered batch id. The track then joins both the succeeded set and
            // the set of written files.
            setMetadataPatchEmbeddedWriteFailedTrackIds(metadataPatchEmbeddedWriteFailedTrackIds() - QSet<qint64>{trackId});
            MetadataPatchRetryItems retry = metadataPatchEmbeddedWriteRetryItems();
            retry.remove(trackId);
            setMetadataPatchEmbeddedWriteRetryItems(retry);
            m_fileTagRetryBatchIds.remove(trackId);
            setMetadataPatchApplySucceededTrackIds(metadataPatchApplySucceededTrackIds() | QSet<qint64>{trackId});
            setMetadataPatchFileTagsWrittenTrackIds(metadataPatchFileTagsWrittenTrackIds() | QSet<qint64>{trackId});
            setLastError(std::nullopt);
            setMetadataLastActionMessage(QStringLiteral("Embedded tags updated for this track."));
            // Snapshot, artwork and completion follow in sequence, so whoever waits for true finds
            // the snapshot step and the cache step already done.
            landWhenFinished(refreshEmbeddedSnapshotsAfterFileWrite({trackId}), this, [this, trackId, done] {
                landWhenFinished(warmArtworkCachesForPatchedTrackIds({trackId}), this, [this, trackId, done] {
                    scheduleDelayedArtworkWarmForPatchedTrackIds({trackId});
                    done(true);
                });
            });
        });
    return promise->future();
}

QFuture<std::optional<std::pair<Track, EmbeddedTagPayload>>> LibraryModel::captureEmbeddedMetadataFirstInScopedAudit(
    const QSet<qint64>& folderIds, bool includeOrphans)
{
    using Capture = std::optional<std::pair<Track, EmbeddedTagPayload>>;
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (!repo)
        return QtFuture::makeReadyFuture(Capture{});
    // Nothing is caught in this task, so an exception from the repository or the capture reaches
    // whoever reads the future. An empty scope is not an error and gives an empty result.
    return QtConcurrent::run(&m_libraryWorkPool, [repo, folderIds, includeOrphans]() -> Capture {
        const QList<Track> tracks = repo->tracksForMetadataAudit(folderIds, includeOrphans);
        if (tracks.isEmpty())
            return std::nullopt;
        const Track& first = tracks.first();
        EmbeddedTagPayload payload = EmbeddedMetadataCapture::capture(first.path);
        // The snapshot is stored before the payload is moved into the result; in the other order
        // an emptied payload would be stored.
        repo->embeddedMetadataSnapshots().upsertEmbeddedMetadataSnapshot(first.id, payload);
        return std::pair{first, std::move(payload)};
    });
}

// ---- Low-risk fixes and the single-finding apply ----

void LibraryModel::applyMetadataFinding(const MetadataFinding& finding, bool writeToFiles)
{
    // One item with a real change is enough. The empty ones beside it are removed later by
    // applyMetadataPatchesAwaitable, which also applies the facet filter.
    const bool anything = std::any_of(finding.suggestedPatches.begin(), finding.suggestedPatches.end(),
                                      [](const MetadataPatchItem& item) { return !item.materiallyEmpty(); });
    if (!anything)
        return;
    // The finding's id becomes part of the audit source, so the audit rows lead back to the
    // finding that was applied.
    applyMetadataPatches(finding.suggestedPatches, writeToFiles,
                         QStringLiteral("Applied \u201C%1\u201D.").arg(finding.summary),
                         QStringLiteral("metadata_review_finding|") + finding.id,
                         MetadataFindingsScanPresentation::quietPostApply);
}

void LibraryModel::keepPreferredGenreSpelling(const MetadataFinding& finding)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    if (finding.kind != MetadataFindingKind::genreVocabularyAliasSuggestion || !repo)
        return;
    // The finding serves only to locate a track: the first suggested patch decides, and the first
    // affected track is the fallback. The spelling itself is then read from that track's row, not
    // from the finding.
    std::optional<qint64> trackId;
    if (!finding.suggestedPatches.isEmpty())
        trackId = finding.suggestedPatches.first().trackId;
    else if (!finding.affectedTrackIds.isEmpty())
        trackId = finding.affectedTrackIds.first();
    if (!trackId)
        return;
    try {
        const QString genre = Text::trimmed(repo->fetchTrack(*trackId).genre.value_or(QString()));
        // A track without a genre, or with nothing but blanks, has no spelling to keep.
        if (genre.isEmpty())
            return;
        PreferredGenreStore store = PreferredGenreStore::load(m_settings);
        // Kept for comparison: registering a spelling can succeed without changing the store. In
        // that case neither the settings nor the genre list is touched.
        const PreferredGenreStore before = store;
        if (!store.registerPreferredSpelling(genre, genre, GenreVocabulary::shared()) || store == before)
            return;
        store.save(m_settings);
        // The genres are read again only after the save, so the new list is built with the
        // preferred spelling in the settings.
        setGenres(m_genreSource->genres(*repo));
    } catch (const std::exception&) {
        // The user's spelling stays as it was; nothing is reported.
    }
}

QFuture<void> LibraryModel::applyAllLowRiskMetadataFixes(bool writeToFiles)
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    // The flag set below doubles as a guard, so a second call during a run returns a finished
    // future and starts nothing. Every end of the run must clear it, which is the job of the end
    // step.
    if (!repo || metadataLowRiskApplyRunning())
        return QtFuture::makeReadyFuture();
    setMetadataLowRiskApplyRunning(true);
    setMetadataLastActionMessage(std::nullopt);
    // The audit scope is copied before the work leaves the main thread. Changes the user makes to
    // the scope during the analysis don't affect this run.
    const bool full = metadataAuditScopeFullIndex();
    const QSet<qint64> folderIds = metadataAuditFolderIds();
    const bool includeOrphans = metadataAuditIncludeOrphans();
    const std::optional<QSet<MetadataFindingKind>> kinds = metadataAuditEnabledKinds();
    const QSet<QString> disabled = LibraryMetadataPreferences::loadDisabledRepairFacetKeys(m_settings);
    const QString batchId = newPatchBatchId();
    const std::optional<QString> priorError = lastError();

    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    // Result of the analysis step: either the items to apply or an error sentence. An empty item
    // list without an error means that there is nothing to fix.
    struct Analysed {
        QList<MetadataPatchItem> items;
        std::optional<QString> error;
    };
    // The analysis sees the tracks with their stored canonical tags, as the after-indexing road does;
    // it runs with the patch write on the pool so the window stays live.
    runOnPoolThenLand(m_libraryWorkPool, this, [repo, full, folderIds, includeOrphans, kinds, disabled]() -> Analysed {
        try {
            QList<Track> tracks = full ? repo->allTracksForMetadataAudit() : repo->tracksForMetadataAudit(folderIds, includeOrphans);
            // Has to come before the analysis, which would otherwise judge the tracks without
            // their stored canonical tags.
            repo->completeWithStoredCanonicalTags(tracks);
            // The typed values are taken into account before the patches are merged, so a finding
            // dropped or reduced at this step contributes nothing more to the fixes.
            const QList<MetadataFinding> findings = repo->sparingTypedMetadataValues(
                LibraryMetadataAnalyzer::forFolders(repo->allLibraryFolders())
                    .analyze(tracks, std::nullopt, kinds, std::nullopt, {}, std::nullopt, {}),
                tracks);
            // The low-risk patches are merged first and then stripped of the switched-off facets,
            // so a merged item can't bring back a field the user has excluded.
            const QList<MetadataPatchItem> items =
                MetadataFixPatchFacetFilter::patchItems(disabled, MetadataLowRiskApply::mergedPatchItems(findings));
            return {items, std::nullopt};
        } catch (const std::exception& error) {
            return {{}, userMessage(error)};
        }
    }, [this, repo, writeToFiles, batchId, disabled, priorError, promise](const Analysed& analysed) {
        // Shared by all ways out of the run, early or late. A branch that returned without it
        // would leave the running flag set and the future unfinished.
        const auto end = [this, promise] {
            setMetadataLowRiskApplyRunning(false);
            promise->finish();
        };
        if (analysed.error) {
            setLastError(analysed.error);
            end();
            return;
        }
        if (analysed.items.isEmpty()) {
            setMetadataLastActionMessage(QStringLiteral("No low-risk auto-fixes to apply."));
            end();
            return;
        }
        const QList<MetadataPatchItem> items = analysed.items;
        const QSet<qint64> tracks = patchTrackIds(items);
        // Checked here and not at the start, because the tracks are known only after the analysis,
        // and another apply may have claimed some of them in the meantime. One shared track ends
        // the run without changes.
        if (tracks.intersects(applyingMetadataPatchTrackIds())) {
            end();
            return;
        }
        setApplyingMetadataPatchTrackIds(applyingMetadataPatchTrackIds() | tracks);
        const bool writesFiles = writeToFiles && m_settings.boolValue(kAllowWritingTagsKey).value_or(false);
        const MetadataPatchApplyAuditContext context{batchId, QStringLiteral("metadata_review_apply_low_risk"), writesFiles};
        runOnPoolThenLand(m_libraryWorkPool, this, [repo, items, context, writesFiles]() -> std::optional<QString> {
            try {
                // The same items serve as the library change and, when files are to be written, as
                // the record of what the files are owed.
                repo->applyMetadataPatches(items, context, writesFiles ? items : QList<MetadataPatchItem>{});
                invalidateMusicBrainzLookupsOfPatchedTracks(*repo, items);
                return std::nullopt;
            } catch (const std::exception& error) {
                return userMessage(error);
            }
        }, [this, repo, items, tracks, writesFiles, batchId, disabled, priorError, end](const std::optional<QString>& failure) {
            // The tracks are released before the run ends. The file step is never reached, so no
            // file is changed for a fix the library didn't take.
            if (failure) {
                setApplyingMetadataPatchTrackIds(applyingMetadataPatchTrackIds() - tracks);
                setLastError(failure);
                end();
                return;
            }
            // Common last stage, with or without file writes. It takes the failures and the error
            // as arguments because there is no shared run object here as there is in
            // applyMetadataPatchesAwaitable.
            const auto publish = [this, tracks, writesFiles, batchId, priorError, end](const QSet<qint64>& failed,
                                                                                       const std::optional<QString>& error) {
                setApplyingMetadataPatchTrackIds(applyingMetadataPatchTrackIds() - tracks);
                const MetadataPatchApplyAcknowledgment acknowledgment{batchId, int(tracks.size()), writesFiles, int(failed.size())};
                setMetadataPatchApplyAcknowledgment(acknowledgment);
                QString status = acknowledgment.summaryLine();
                // Only this run's own error joins the status line.
                if (error && !error->isEmpty())
                    status += u' ' + *error;
                setMetadataLastActionMessage(status);
                (void)reloadBrowseMetadataInBackground();
                landWhenFinished(warmArtworkCachesForPatchedTrackIds(tracks), this, [this, tracks, failed, writesFiles, end] {
                    if (writesFiles)
                        scheduleDelayedArtworkWarmForPatchedTrackIds(tracks - failed);
                    landWhenFinished(scanMetadataFindingsAsync(MetadataFindingsScanPresentation::quietPostApply), this, end);
                });
            };
            if (!writesFiles) {
                publish({}, std::nullopt);
                return;
            }
            landWhenFinished(writePatchesToFilesIfAllowed(items, repo, disabled, batchId), this, [this, tracks, publish](const EmbeddedWriteOutcome& outcome) {
                std::optional<QString> error;
                // Failed files give the first write error followed by a count, for example one
                // description and "2 audio file(s)". With no failures the error stays empty, and
                // setting it then clears an older message.
                if (!outcome.failed.isEmpty())
                    error = withFirstWriteError(outcome.firstErrorDescription,
                                           QStringLiteral("Library index was updated, but tags could not be written into %1 audio file(s).")
                                               .arg(outcome.failed.size()));
                setLastError(error);
                // The snapshots are refreshed before publish, whose scan of findings would
                // otherwise compare against tags from before the write.
                landWhenFinished(refreshEmbeddedSnapshotsAfterFileWrite(tracks - outcome.failed - outcome.indexOnly), this, [publish, outcome, error] {
                    publish(outcome.failed, error);
                });
            });
        });
    });
    return promise->future();
}

QFuture<void> LibraryModel::runLowRiskMetadataAutoFixAfterIndexing()
{
    const std::shared_ptr<LibraryRepository> repo = repository();
    // The fixes change the library only; this method queues no file writes.
    if (!repo || !m_settings.boolValue(kAutoFixLowRiskAfterIndexKey).value_or(false))
        return QtFuture::makeReadyFuture();
    const QSet<QString> disabled = LibraryMetadataPreferences::loadDisabledRepairFacetKeys(m_settings);
    QPointer<LibraryModel> self(this);
    struct Outcome {
        int applied = 0;
        std::optional<QString> error;
    };
    return runOnPoolThenLand(m_libraryWorkPool, this, [repo, disabled]() -> Outcome {
               try {
                   // The switched-off facets hold here too: the analysis's low-risk findings keep only
                   // the facets the user allows.
                   const LibraryMetadataAnalyzer analyzer = LibraryMetadataAnalyzer::forFolders(repo->allLibraryFolders());
                   // The repository is given the analysis as a callback and runs it on the tracks
                   // it passes in, so the findings match the rows it is about to change. The
                   // returned number is what the landing step uses to decide on a refresh.
                   const int applied = repo->applyLowRiskAutoFixes(repo->allTracksForMetadataAudit(), [&](const QList<Track>& tracks) {
                       QList<MetadataFinding> findings = repo->sparingTypedMetadataValues(
                           analyzer.analyze(tracks, std::nullopt, std::nullopt, std::nullopt, {}, std::nullopt, {}), tracks);
                       // With no facet switched off the findings go back untouched, without a pass
                       // over every patch.
                       if (disabled.isEmpty())
                           return findings;
                       // Findings stay in the list even if the filter removes all their patches;
                       // such a finding merely has nothing left to apply.
                       for (MetadataFinding& finding : findings)
                           finding.suggestedPatches = MetadataFixPatchFacetFilter::patchItems(disabled, finding.suggestedPatches);
                       return findings;
                   });
                   return {applied, std::nullopt};
               } catch (const std::exception& error) {
                   return {0, userMessage(error)};
               }
           },
        [this](const Outcome& outcome) {
            if (outcome.error) {
                setLastError(outcome.error);
                return;
            }
            // With no fix applied the browse data and the covers are still current, so both
            // refreshes are skipped.
            if (outcome.applied < 1)
                return;
            (void)reloadBrowseMetadataInBackground();
            // Artwork may be looked up by artist and album, which a fix can change, so the
            // revision is raised along with the reload.
            indexing.bumpArtworkRevision();
        });
}

} // namespace kavro
