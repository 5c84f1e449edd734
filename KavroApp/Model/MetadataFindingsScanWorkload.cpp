/*
 * Runs one metadata scan on the calling thread: it loads the tracks, works out their album artwork
 * keys, reads the stored tag snapshots, may probe some files for embedded artwork, and then has
 * the analyzer turn all of this into findings. A MusicBrainz batch can follow, which appends to
 * those findings. The local steps share one progress scale from 0 to 1, and the MusicBrainz batch
 * starts a scale of its own. Album keys tie the steps together, so cached artwork, probe targets
 * and track groups must derive them in the same way.
 */
#include "KavroApp/Model/MetadataFindingsScanWorkload.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include "LibraryCore/Browse/ArtworkKey.h"
#include "LibraryCore/Metadata/Analysis/LibraryMetadataAnalyzer.h"
#include "LibraryCore/Metadata/MetadataAuditLimits.h"
#include "LibraryCore/Metadata/MetadataAuditLog.h"
#include "LibraryCore/MusicBrainz/MusicBrainzEnrichment.h"
#include "LibraryCore/MusicBrainz/MusicBrainzScanPhase.h"
#include "LibraryCore/MusicBrainz/MusicBrainzWS2Client.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/MusicBrainzResume.h"
#include "LibraryCore/Support/HttpGetter.h"
#include "LibraryCore/Support/Sleeper.h"
#include "LibraryCore/Tags/CanonicalEnrichment.h"
#include "LibraryCore/Tags/EmbeddedMetadataSnapshotStore.h"
#include "LibraryCore/Tags/FileMetadataItemSource.h"

namespace kavro::MetadataFindingsScanWorkload {

namespace {

using Phase = MetadataAnalyzeScanPhase;

// The browse key wins; a track without one falls back to the key built from its own artist and
// album. Sets and hashes filled with these keys only match lookups that come through here with the
// same browseKeys.
QString albumKeyOf(const Track& track, const QHash<qint64, QString>& browseKeys)
{
    const auto found = browseKeys.constFind(track.id);
    return found != browseKeys.constEnd() ? *found : ArtworkKey::storageKey(track.artist, track.album);
}

// Digit grouping follows the default locale, so 12345 reads "12,345" under US English.
QString grouped(qint64 count)
{
    return QLocale().toString(count);
}

// Local steps leave the caption empty and never raise the connection warning; the detail is folded
// into the label instead.
MetadataScanProgressReport localReport(double fraction, const QString& step, const std::optional<QString>& detail = {})
{
    return {Phase::local, fraction, MetadataScanProgressRelay::formattedLabel(step, detail), {}, false};
}

// Counts from nanoseconds to keep fractions of a millisecond: 1,500,000 ns gives 1.5.
double millisecondsSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// The divisor is at least 1, so a batch with no lookups reports 0 instead of dividing by zero. 3
// of 12 lookups gives 0.25, and the clamp holds the bar at 1 should the completed count pass the
// total.
MetadataScanProgressReport musicBrainzReport(const MusicBrainzScanProgress& value)
{
    const double fraction = double(value.completedLookups) / double(std::max<qint64>(1, value.lookupTotal));
    return {Phase::musicBrainz, std::clamp(fraction, 0.0, 1.0), MusicBrainzScanProgressCopy::stepLabel(value),
            MusicBrainzScanProgressCopy::caption(value), value.showsConnectionWarning()};
}

// The MusicBrainz batch of a scan, after the local analysis: the batch of tracks not yet looked up
// under these rules and this scope, each saved the moment its lookup ends, then the cached and new
// findings reconciled with the local ones. The bookkeeping is best effort: a failed write only
// means a track is looked up again. Gives the tracks still eligible after the batch.
qint64 runMusicBrainzBatch(LibraryRepository& repository, const QList<Track>& tracks, const Scope& scope,
                           MetadataScanProgressRelay& progress, QList<MetadataFinding>& findings, bool& paused, qint64& failed)
{
    const MusicBrainzFixRules& rules = scope.musicBrainzRules;
    // The two fingerprints go into the resume read and into the writes below. They must be the
    // same values in both places, or a later scan would not recognise the lookups saved here.
    const QString rulesFingerprint = rules.fingerprint();
    const QString scopeFingerprint = MusicBrainzEnrichment::scopeFingerprint(scope.full, scope.folderIds, scope.includeOrphans);
    // Swallows only std::exception, and only around bookkeeping writes. The resume read below is
    // not wrapped, so its failure ends the scan.
    const auto bestEffort = [](auto&& write) {
        try {
            write();
        } catch (const std::exception&) {
        }
    };
    // The references below point into this object, so it has to outlive them; only its cached
    // findings are moved out.
    MusicBrainzResume resume = MusicBrainzResume::read(repository, tracks, rules, rulesFingerprint, scopeFingerprint);
    const QSet<qint64>& lookedUp = resume.lookedUpTrackIds;
    const QList<Track>& eligible = resume.eligible;
    const MusicBrainzEnrichment::AlbumAwareBatch& batch = resume.batch;
    QList<MetadataFinding> musicBrainzFindings = std::move(resume.cachedFindings);
    // Taken before anything is appended, so reconciling compares against the local findings alone.
    // join() appends to the caller's list and must run once per path, or the MusicBrainz findings
    // would be doubled.
    const QList<MetadataFinding> local = findings;
    const auto join = [&] {
        if (!musicBrainzFindings.isEmpty())
            findings.append(MusicBrainzEnrichment::reconcilingWithLocalFindings(musicBrainzFindings, local, rules));
    };
    // With nothing to look up, the cached findings still have to reach the result. paused and
    // failed keep the values the caller gave them.
    if (batch.batch.isEmpty()) {
        join();
        return batch.remainingEligible;
    }

    MusicBrainzScanProgress start;
    start.lookupTotal = batch.batch.size();
    start.eligibleTrackCount = eligible.size();
    start.remainingAfterCap = batch.remainingEligible;
    progress.emit(musicBrainzReport(start));

    QNetworkHttpGetter http;
    CancellableSleeper fallbackSleeper;
    // The client waits on the same sleeper that answers isCancelled, so cancelling a sleeper
    // supplied by the scope reaches both.
    Sleeper& sleeper = scope.musicBrainzSleeper ? *scope.musicBrainzSleeper : fallbackSleeper;
    MusicBrainzWS2Client client(scope.musicBrainzUserAgent, scope.musicBrainzBaseUrl, http, Clock::system(), sleeper);
    MusicBrainzScanPhase::Options options;
    options.detailFetching = &client;
    options.isCancelled = [&sleeper] { return sleeper.isCancelled(); };
    options.onProgress = [&progress](const MusicBrainzScanProgress& value) { progress.emit(musicBrainzReport(value)); };
    // A lookup that ended without an MBID is recorded too, with an empty hash, so the track counts
    // as looked up. The two writes are guarded separately: if the first fails, the findings are
    // still cached.
    options.onLookupSucceeded = [&](qint64 trackId, const std::optional<QString>& mbid, const QList<MetadataFinding>& trackFindings) {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QHash<qint64, QString> mbids;
        if (mbid)
            mbids.insert(trackId, *mbid);
        bestEffort([&] { repository.recordMusicBrainzLookups({trackId}, mbids, rulesFingerprint, scopeFingerprint, now); });
        bestEffort([&] { repository.cacheMusicBrainzFindings({{trackId, trackFindings}}, rulesFingerprint, scopeFingerprint, now); });
    };
    const MusicBrainzScanPhase::Result result = MusicBrainzScanPhase::enrichDetailed(tracks, client, rules, lookedUp, options);
    // Writes the whole result in one call, in addition to the write made after each lookup.
    bestEffort([&] {
        repository.recordMusicBrainzLookups(result.lookedUpTrackIds, result.recordingMBIDsByTrackId, rulesFingerprint,
                                            scopeFingerprint, QDateTime::currentDateTimeUtc());
    });
    // Cached and new findings are put together first, so that join() reconciles them in one pass.
    musicBrainzFindings.append(result.findings);
    join();
    paused = result.pausedForConnectionProblems;
    failed = result.failedLookups;
    return result.remainingEligibleAfterBatch;
}

} // namespace

// A file that gives no asset or throws while being read counts as having no artwork, so one bad
// file does not end the scan. The static source is built once, even when the first calls come from
// several threads.
bool fileHasEmbeddedRasterArtwork(const QString& path)
{
    try {
        static const FileMetadataItemSource source;
        const std::unique_ptr<MetadataAsset> asset = source.openAsset(path);
        return asset && AudioMetadataReader::assetHasEmbeddedRasterArtwork(*asset);
    } catch (...) {
        return false;
    }
}

// Picks the first track of each album whose artwork is still unknown, in track order. With tracks
// A1, A2, B1 and album B cached, the result is just A1. The reserve limits only the first
// allocation; the list may grow past it.
QList<Track> representativeEmbeddedArtworkProbeTargets(const QList<Track>& tracks, const QSet<QString>& cachedAlbumKeys,
                                                       const QHash<qint64, QString>& browseArtworkStorageKeyByTrackId,
                                                       const QSet<QString>& albumKeysWithKnownEmbeddedRaster)
{
    QList<Track> targets;
    targets.reserve(std::min<qsizetype>(tracks.size(), 4096));
    QSet<QString> seen;
    for (const Track& track : tracks) {
        const QString key = albumKeyOf(track, browseArtworkStorageKeyByTrackId);
        if (cachedAlbumKeys.contains(key) || albumKeysWithKnownEmbeddedRaster.contains(key) || seen.contains(key))
            continue;
        seen.insert(key);
        targets.append(track);
    }
    return targets;
}

// Exceptions from the repository or the analyzer pass through to the caller. The probe is called
// from pool threads, several at a time, so it must allow concurrent calls.
Result run(LibraryRepository& repository, const Scope& scope, MetadataScanProgressRelay& progress, const ArtworkProbe& probe)
{
    QElapsedTimer total;
    total.start();
    Result result;
    progress.emit(localReport(0.02, scope.full ? QStringLiteral("Loading library tracks") : QStringLiteral("Loading scoped tracks")));

    QElapsedTimer phase;
    phase.start();
    const QList<Track> tracks = scope.full ? repository.allTracksForMetadataAudit()
                                           : repository.tracksForMetadataAudit(scope.folderIds, scope.includeOrphans);
    result.loadTracksMs = millisecondsSince(phase);
    // Checked before the keys and snapshots of all these tracks are fetched.
    MetadataAuditLimits::requireWithinHardTrackCap(tracks.size());
    result.trackCount = tracks.size();
    progress.emit(localReport(0.08, QStringLiteral("Loaded tracks"), grouped(tracks.size()) + QStringLiteral(" tracks")));

    // An absent kind filter means all kinds, so artwork is checked then as well.
    const bool artworkCheck = !scope.kindsForScan || scope.kindsForScan->contains(MetadataFindingKind::missingAlbumArtwork);
    QList<qint64> ids;
    ids.reserve(tracks.size());
    for (const Track& track : tracks)
        ids.append(track.id);

    phase.restart();
    QSet<QString> cachedAlbumKeys = repository.artworkCachedAlbumKeys();
    QHash<qint64, QString> browseKeys;
    {
        const QHash<qint64, ArtworkKey> identities = repository.artworkBrowseAlbumIdentityByTrackId(ids);
        browseKeys.reserve(identities.size());
        for (auto it = identities.constBegin(); it != identities.constEnd(); ++it)
            browseKeys.insert(it.key(), it.value().storageKey());
    }
    // A scoped scan keeps only the cached keys its own tracks use: with A, B and C cached and
    // tracks from A and D, just A remains. A full scan keeps the set as loaded.
    if (!artworkCheck) {
        cachedAlbumKeys.clear();
    } else if (!scope.full) {
        QSet<QString> inScope;
        for (const Track& track : tracks) {
            const QString key = albumKeyOf(track, browseKeys);
            if (cachedAlbumKeys.contains(key))
                inScope.insert(key);
        }
        cachedAlbumKeys = std::move(inScope);
    }
    result.artworkAlbumKeysMs = millisecondsSince(phase);
    progress.emit(localReport(0.13, QStringLiteral("Resolved artwork keys"),
                              artworkCheck ? std::optional(grouped(cachedAlbumKeys.size()) + QStringLiteral(" cached album keys"))
                                           : std::nullopt));

    progress.emit(localReport(0.14, QStringLiteral("Loading embedded tag snapshots")));
    phase.restart();
    const QHash<qint64, EmbeddedTagPayload> snapshots = repository.embeddedMetadataSnapshots().fetchEmbeddedMetadataPayloads(ids);
    result.fetchEmbeddedSnapshotsMs = millisecondsSince(phase);
    result.embeddedSnapshotCount = snapshots.size();
    progress.emit(localReport(0.21, QStringLiteral("Loaded embedded snapshots"),
                              snapshots.isEmpty() ? std::nullopt
                                                  : std::optional(grouped(snapshots.size()) + QStringLiteral(" tracks"))));

    QSet<qint64> rasterPresent;
    QSet<QString> albumKeysWithKnownRaster;
    // A snapshot that shows artwork marks its own track as having it. The browse key, where there
    // is one, also spares the album a file probe.
    for (auto it = snapshots.constBegin(); it != snapshots.constEnd(); ++it) {
        if (!it.value().indicatesEmbeddedRasterArtwork())
            continue;
        rasterPresent.insert(it.key());
        if (const auto key = browseKeys.constFind(it.key()); key != browseKeys.constEnd())
            albumKeysWithKnownRaster.insert(*key);
    }
    // Lets the answer for one probed track be applied to the whole album.
    QHash<QString, QList<qint64>> trackIdsByAlbumKey;
    trackIdsByAlbumKey.reserve(std::min<qsizetype>(tracks.size(), 4096));
    for (const Track& track : tracks)
        trackIdsByAlbumKey[albumKeyOf(track, browseKeys)].append(track.id);

    if (artworkCheck) {
        // From the threshold upwards no file is opened, and rasterPresent rests on the snapshots
        // alone.
        if (tracks.size() >= liveArtworkProbeTrackThreshold) {
            MetadataAuditLog::metadataAuditSkippedLiveArtworkProbe(tracks.size(), liveArtworkProbeTrackThreshold);
        } else {
            QList<Track> targets = representativeEmbeddedArtworkProbeTargets(tracks, cachedAlbumKeys, browseKeys, albumKeysWithKnownRaster);
            // Albums past the cap stay unprobed. The log call comes before the resize because it
            // needs the full count.
            if (targets.size() > maxArtworkProbeTargets) {
                MetadataAuditLog::embeddedArtworkProbeCapped(targets.size(), maxArtworkProbeTargets,
                                                             targets.size() - maxArtworkProbeTargets);
                targets.resize(maxArtworkProbeTargets);
            }
            const qsizetype totalTargets = targets.size();
            // Thins the progress reports: 240 targets give a stride of 10, and fewer than 48 give
            // 1, which lets every chunk report.
            const qsizetype stride = std::max<qsizetype>(1, totalTargets / 24);
            QThreadPool probePool;
            probePool.setMaxThreadCount(int(artworkProbeConcurrency));
            for (qsizetype start = 0; start < totalTargets; start += artworkProbeConcurrency) {
                const QList<Track> chunk = targets.mid(start, artworkProbeConcurrency);
                // Blocks until the chunk is finished and returns answers in chunk order, so
                // answers[i] belongs to chunk[i]. rasterPresent is changed only after that, on
                // this thread, and needs no lock.
                const QList<bool> answers = QtConcurrent::blockingMapped<QList<bool>>(
                    &probePool, chunk, [&probe](const Track& track) { return probe(track.path); });
                for (qsizetype i = 0; i < chunk.size(); ++i) {
                    if (!answers[i])
                        continue;
                    for (qint64 id : trackIdsByAlbumKey.value(albumKeyOf(chunk[i], browseKeys)))
                        rasterPresent.insert(id);
                }
                const qsizetype done = start + chunk.size();
                // The last chunk always gets past this test, whatever the stride.
                if (done < totalTargets && done % stride != 0)
                    continue;
                // Probing fills the span from 0.21 to 0.30: 120 of 240 albums gives 0.255.
                progress.emitIfDue(localReport(0.21 + 0.09 * double(done) / double(totalTargets),
                                               QStringLiteral("Checking embedded artwork"),
                                               grouped(done) + QStringLiteral(" / ") + grouped(totalTargets) + QStringLiteral(" albums")));
            }
        }
    }

    const MetadataScanProgressReport analyzing =
        localReport(0.3, QStringLiteral("Analyzing folder names and tags"), grouped(tracks.size()) + QStringLiteral(" tracks"));
    progress.emit(analyzing);
    phase.restart();
    const auto onTick = [&progress](const MetadataAnalyzeProgressTick& tick) {
        const QString noun = tick.phaseTitle.contains(QStringLiteral("album"), Qt::CaseInsensitive) ? QStringLiteral("albums")
                                                                                                    : QStringLiteral("tracks");
        // Maps the analyzer's own 0 to 1 onto the rest of the scale, so halfway through is 0.65.
        // The second argument turns true once the analyzer reaches its completion fraction.
        progress.emitIfDue(localReport(0.3 + 0.7 * tick.fractionInAnalyze, tick.phaseTitle, tick.unitDetail(noun)),
                           tick.fractionInAnalyze >= MetadataScanProgressRelay::completionFraction);
    };
    // An empty set of cached keys is still passed when artwork is checked, meaning that nothing is
    // cached; nullopt is passed when the check is off. Empty snapshots and browse keys, in
    // contrast, become nullopt.
    result.findings = LibraryMetadataAnalyzer::forFolders(repository.allLibraryFolders()).analyze(
        tracks, artworkCheck ? std::optional(cachedAlbumKeys) : std::nullopt, scope.kindsForScan,
        snapshots.isEmpty() ? std::nullopt : std::optional(snapshots), rasterPresent,
        browseKeys.isEmpty() ? std::nullopt : std::optional(browseKeys), onTick);
    result.analyzeMs = millisecondsSince(phase);
    MetadataScanProgressReport done = analyzing;
    done.fraction = 1.0;
    progress.emit(done);

    const bool musicBrainzKinds = !scope.kindsForScan || scope.kindsForScan->contains(MetadataFindingKind::musicBrainzFill)
                                  || scope.kindsForScan->contains(MetadataFindingKind::musicBrainzCorrection);
    // When this is skipped, the MusicBrainz fields of the result keep their defaults.
    if (scope.musicBrainzLookupEnabled && musicBrainzKinds)
        result.musicBrainzRemainingEligible =
            runMusicBrainzBatch(repository, tracks, scope, progress, result.findings, result.musicBrainzPaused,
                                result.musicBrainzFailedLookups);
    // What the user typed is kept: no finding offers to change it back.
    result.findings = repository.sparingTypedMetadataValues(std::move(result.findings), tracks);
    result.totalMs = millisecondsSince(total);
    return result;
}

} // namespace kavro::MetadataFindingsScanWorkload
