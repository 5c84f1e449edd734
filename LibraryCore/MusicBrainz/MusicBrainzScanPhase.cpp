/*
 * Looks up a capped batch of eligible tracks one after another and turns the answers into metadata
 * findings. enrichDetailed selects the batch, searches for each track, optionally adds recording
 * and release details to the accepted hit, and reports progress after each answer or failure.
 * Memos that live for one call spare repeated requests. Failed searches leave a track out of the
 * looked-up list, and enough of them in a row end the batch early. connectionNotice, pauseText and
 * afterBatchNote supply the texts shown for those cases.
 */
#include "LibraryCore/MusicBrainz/MusicBrainzScanPhase.h"

#include <algorithm>
#include <QStringList>

#include "LibraryCore/Metadata/MetadataAuditLog.h"
#include "LibraryCore/MusicBrainz/MusicBrainzEnrichment.h"
#include "LibraryCore/MusicBrainz/MusicBrainzErrors.h"
#include "LibraryCore/Support/Clock.h"

namespace kavro::MusicBrainzScanPhase {

// A 5xx status wins over the failure count. Other errors, including other HTTP statuses, are
// worded as temporary for a count below 2 and as a connection problem from the second in a row.
QString connectionNotice(const std::exception& error, qint64 consecutiveFailures)
{
    // The pointer form of dynamic_cast gives null for another exception type, so any
    // std::exception may be passed.
    if (const auto* http = dynamic_cast<const MusicBrainzHTTPError*>(&error))
        if (http->statusCode() >= 500 && http->statusCode() <= 599)
            return QStringLiteral("MusicBrainz is busy (HTTP %1). Retrying other tracks; saved lookups keep.").arg(http->statusCode());
    if (consecutiveFailures < 2)
        return QStringLiteral("Temporary MusicBrainz connection error \u2014 that track will retry on the next Analyze.");
    return QStringLiteral("Connection problem talking to MusicBrainz. Failed tracks are not marked done \u2014 re-run Analyze to resume.");
}

QString pauseText()
{
    return QStringLiteral("MusicBrainz is unreachable right now. Stopping this batch \u2014 re-run Analyze to continue from saved lookups.");
}

// A pause replaces both sentences. Otherwise the result may hold one, both, or be empty when
// nothing remains.
QString afterBatchNote(qint64 remainingEligible, qint64 failedLookups, bool paused)
{
    if (paused)
        return pauseText();
    // Failed searches count as remaining, but the cap did not keep them out: only the others are "capped".
    const qint64 failed = std::clamp<qint64>(failedLookups, 0, std::max<qint64>(remainingEligible, 0));
    // With 42 remaining and 2 failed lookups, 40 are reported as capped and 2 as failed. Because
    // failed is clamped to the remaining count, this can't go below zero for a count that starts
    // at zero or above.
    const qint64 capped = remainingEligible - failed;
    QStringList sentences;
    if (capped > 0)
        sentences.append(QStringLiteral("MusicBrainz looked up a capped batch. %1 eligible track(s) remain \u2014 run Analyze again to continue.")
                             .arg(capped));
    if (failed > 0)
        sentences.append(QStringLiteral("MusicBrainz could not look up %1 track(s) (not known to it, or unreachable) \u2014 the next "
                                        "Analyze tries them again.")
                             .arg(failed));
    return sentences.join(u' ');
}

// Runs synchronously, callbacks included, on the calling thread. Search and detail errors derived
// from std::exception are absorbed here; an exception thrown by a callback is not caught.
Result enrichDetailed(const QList<Track>& tracks, MusicBrainzRecordingSearching& searching, const MusicBrainzFixRules& rules,
                      const QSet<qint64>& excludingTrackIds, const Options& options)
{
    const QList<Track> eligible = MusicBrainzEnrichment::eligibleTracksPrioritized(tracks, rules);
    const MusicBrainzEnrichment::AlbumAwareBatch selection =
        MusicBrainzEnrichment::albumAwareBatch(eligible, rules.lookupCap, excludingTrackIds);
    Result result;
    result.remainingEligibleAfterBatch = selection.remainingEligible;
    // Nothing to look up: returns without a progress report or a finish entry in the audit log.
    if (selection.batch.isEmpty())
        return result;

    const Clock& clock = options.clock ? *options.clock : Clock::system();
    const QDateTime start = clock.now();
    const qint64 batchSize = selection.batch.size();
    const qint64 remaining = selection.remainingEligible;
    // Keyed by query, recording id and release id. Successful answers alone are stored, so a
    // failed request is sent again when another track needs it.
    QHash<QString, QList<MusicBrainzRecordingHit>> searchMemo;
    QHash<QString, MusicBrainzRecordingDetail> recordingMemo;
    QHash<QString, MusicBrainzReleaseDetail> releaseMemo;
    qint64 completed = 0;
    qint64 consecutiveFailures = 0;
    qint64 unknown = 0;
    std::optional<QString> currentNotice;

    // Captures by reference, so each report shows the counters as they stand at that moment;
    // update them before calling it.
    const auto report = [&](qint64 remainingAfterCap, const std::optional<QString>& notice, bool paused) {
        if (!options.onProgress)
            return;
        MusicBrainzScanProgress progress;
        progress.completedLookups = completed;
        progress.lookupTotal = batchSize;
        progress.eligibleTrackCount = eligible.size();
        progress.remainingAfterCap = remainingAfterCap;
        progress.successfulLookups = result.lookedUpTrackIds.size();
        progress.failedLookups = result.failedLookups;
        progress.unknownLookups = unknown;
        progress.connectionNotice = notice;
        progress.pausedForConnectionProblems = paused;
        progress.networkRequestCount = result.networkLookups;
        // Held at zero in case the clock is set back during the run.
        progress.elapsedSeconds = std::max(0.0, double(start.msecsTo(clock.now())) / 1000.0);
        options.onProgress(progress);
    };
    // A first report with nothing completed, so the totals are known before the first request is
    // made.
    report(remaining, std::nullopt, false);

    for (const Track& track : selection.batch) {
        // Checked between tracks: a track already begun is finished with its detail lookups, and
        // the results so far are still returned.
        if (options.isCancelled && options.isCancelled())
            break;
        const std::optional<QString> query = MusicBrainzEnrichment::searchQuery(track, rules);
        // A track that yields no query is passed over without touching any counter.
        if (!query)
            continue;
        QList<MusicBrainzRecordingHit> hits;
        // Tracks with the same query share one answer. A memo hit says nothing about the
        // connection, so it leaves the failure streak and the notice alone.
        if (const auto memo = searchMemo.constFind(*query); memo != searchMemo.constEnd()) {
            hits = *memo;
        } else {
            // Counted before the call, so failed searches are included. Detail lookups are not
            // part of this number.
            ++result.networkLookups;
            try {
                hits = searching.searchRecording(*query);
                searchMemo.insert(*query, hits);
                consecutiveFailures = 0;
                currentNotice.reset();
            } catch (const std::exception& error) {
                MetadataAuditLog::musicBrainzLookupFailed(error);
                ++result.failedLookups;
                ++completed;
                // A 404 is an answer: the service was reached and does not know the track. The track
                // is tried again next time, but nothing is wrong with the connection.
                if (const auto* http = dynamic_cast<const MusicBrainzHTTPError*>(&error); http && http->statusCode() == 404) {
                    // Unknown tracks are also in failedLookups, raised above. The streak is reset
                    // because the service did answer.
                    ++unknown;
                    consecutiveFailures = 0;
                    currentNotice.reset();
                    report(remaining + batchSize - result.lookedUpTrackIds.size(), std::nullopt, false);
                    continue;
                }
                // Raised before the notice is built, so the first failure in a row passes 1 and
                // gets the milder text.
                ++consecutiveFailures;
                const QString notice = connectionNotice(error, consecutiveFailures);
                // Counts the batch tracks not yet looked up on top of those beyond the cap: 40
                // beyond, a batch of 10 and 6 looked up give 44.
                const qint64 adjusted = remaining + batchSize - result.lookedUpTrackIds.size();
                if (consecutiveFailures < consecutiveFailurePauseThreshold) {
                    currentNotice = notice;
                    report(adjusted, notice, false);
                    continue;
                }
                report(adjusted, pauseText(), true);
                // Leaves the track loop. The streak stays at the threshold, which is how the code
                // after the loop recognises the pause.
                break;
            }
        }
        // Reached once the search was answered, even with no hits; a track without a match
        // therefore counts as looked up.
        result.lookedUpTrackIds.append(track.id);
        QList<MusicBrainzRecordingHit> findingHits = hits;
        if (std::optional<MusicBrainzRecordingHit> accepted = MusicBrainzEnrichment::acceptedHit(track, hits, rules)) {
            result.recordingMBIDsByTrackId.insert(track.id, accepted->recordingMBID);
            // Details need both the rule and a fetcher; without either, the plain search hit goes
            // into the findings.
            if (rules.fetchDetailedCredits && options.detailFetching) {
                MusicBrainzRecordingHit enriched = *accepted;
                if (const auto memo = recordingMemo.constFind(enriched.recordingMBID); memo != recordingMemo.constEnd()) {
                    enriched = enriched.merging(*memo);
                } else {
                    try {
                        const MusicBrainzRecordingDetail detail = options.detailFetching->fetchRecordingDetail(enriched.recordingMBID);
                        recordingMemo.insert(enriched.recordingMBID, detail);
                        enriched = enriched.merging(detail);
                    } catch (const std::exception&) {
                        // A failed detail lookup keeps the search hit as it is.
                    }
                }
                // Chosen after the recording detail is merged, because the choice is made from the
                // enriched hit.
                const std::optional<MusicBrainzReleaseHint> release = MusicBrainzEnrichment::chosenRelease(track, enriched, rules);
                if (release && release->releaseMBID) {
                    const QString mbid = *release->releaseMBID;
                    // Tracks whose chosen release is the same share one release lookup. If that
                    // lookup fails, what the recording detail added is kept.
                    if (const auto memo = releaseMemo.constFind(mbid); memo != releaseMemo.constEnd()) {
                        enriched = enriched.merging(*memo, mbid);
                    } else {
                        try {
                            const MusicBrainzReleaseDetail detail = options.detailFetching->fetchReleaseDetail(mbid);
                            releaseMemo.insert(mbid, detail);
                            enriched = enriched.merging(detail, mbid);
                        } catch (const std::exception&) {
                        }
                    }
                }
                // The findings are computed from the list, so the enriched hit has to replace its
                // plain version there; hits with another recording id stay as they were.
                for (MusicBrainzRecordingHit& hit : findingHits)
                    if (hit.recordingMBID == enriched.recordingMBID)
                        hit = enriched;
            }
        }
        const QList<MetadataFinding> trackFindings = MusicBrainzEnrichment::findings(track, findingHits, rules);
        // Called once per answered track, before its progress report. The recording id is empty
        // when no hit was accepted, and the findings may be empty too.
        if (options.onLookupSucceeded) {
            const auto mbid = result.recordingMBIDsByTrackId.constFind(track.id);
            options.onLookupSucceeded(track.id,
                                      mbid != result.recordingMBIDsByTrackId.constEnd() ? std::optional(*mbid) : std::nullopt,
                                      trackFindings);
        }
        result.findings.append(trackFindings);
        ++completed;
        // Repeats the last failure's notice until a search sent to the service is answered, which
        // clears it.
        report(remaining, currentNotice, false);
    }

    result.pausedForConnectionProblems = consecutiveFailures >= consecutiveFailurePauseThreshold;
    // After a pause, all batch tracks not looked up remain, tried or not: 40 + (10 - 6) = 44.
    // Otherwise the failed ones are added: 40 with 2 failures gives 42.
    result.remainingEligibleAfterBatch = result.pausedForConnectionProblems
                                             ? remaining + (batchSize - result.lookedUpTrackIds.size())
                                             : remaining + result.failedLookups;
    MetadataAuditLog::musicBrainzLookupFinished(result.networkLookups, result.findings.size());
    return result;
}

// For callers that need the findings alone; the counters, the looked-up ids and the pause flag are
// dropped.
QList<MetadataFinding> enrich(const QList<Track>& tracks, MusicBrainzRecordingSearching& searching,
                              const MusicBrainzFixRules& rules, const QSet<qint64>& excludingTrackIds, const Options& options)
{
    return enrichDetailed(tracks, searching, rules, excludingTrackIds, options).findings;
}

} // namespace kavro::MusicBrainzScanPhase
