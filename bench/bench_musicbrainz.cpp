// The MusicBrainz step against the local stand-in of the service (tools/musicbrainz-peer.py on a
// loopback port; nothing reaches musicbrainz.org):
//   mb_request_gap_min_ms / mb_request_gap_p95_ms: the gaps between the starts of 24 searches of one
//     batch as the peer logs them (the floor is 1.1 s; decoding and findings hide in the wait).
//   mb_resume_ms_40k: what a re-run Analyze waits on before its first request, on a library of
//     40,000 tracks of which 10,000 are already looked up (cached findings) and 20,000 local
//     findings: the stale rows dropped, the looked-up ids and cached findings read and decoded, the
//     eligible tracks ordered and batched, the cached findings reconciled.
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/MusicBrainz/MusicBrainzEnrichment.h"
#include "LibraryCore/MusicBrainz/MusicBrainzScanPhase.h"
#include "LibraryCore/MusicBrainz/MusicBrainzWS2Client.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/MusicBrainzResume.h"
#include "LibraryCore/Support/Clock.h"
#include "LibraryCore/Support/HttpGetter.h"
#include "LibraryCore/Support/ProcessStartup.h"
#include "LibraryCore/Support/Sleeper.h"

#include <algorithm>
#include <cstdio>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

using namespace kavro;

namespace {

// Starts the peer as a child process, sends it one batch of 24 tracks and works out the gaps from
// the times the peer logged, not from a clock on this side. A peer that does not come up ends the
// measurement without figures, and main goes on to resume().
void requestGaps()
{
    QTemporaryDir dir;
    const QString portFile = dir.filePath(QStringLiteral("port"));
    const QString log = dir.filePath(QStringLiteral("log.jsonl"));
    QProcess peer;
    peer.start(QStringLiteral("python3"), {QStringLiteral(KAVRO_SOURCE_DIR "/tools/musicbrainz-peer.py"),
                                           QStringLiteral("--port-file"), portFile, QStringLiteral("--log"), log});
    QDeadlineTimer deadline(20000);
    // The port file doubles as the ready signal, because the peer picks the port and only then can
    // the address be built. If the 20 seconds run out, the open below fails and the function
    // returns, where the QProcess destructor ends a peer that still runs.
    while (!QFile::exists(portFile) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile port(portFile);
    if (!port.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the peer did not start\n");
        return;
    }
    // The file's text is appended to the address as it stands, so it has to hold the bare port
    // number.
    const QUrl base(QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(port.readAll()));

    QList<Track> tracks;
    for (int i = 0; i < 24; ++i) {
        Track track;
        track.id = i + 1;
        track.title = QStringLiteral("Song %1").arg(i + 1);
        track.artist = QStringLiteral("Unknown Artist");
        track.album = QStringLiteral("Album");
        track.durationSeconds = 200;
        tracks.append(track);
    }
    // The getter and the sleeper are declared before the client that is given them, so they are
    // destroyed after it.
    QNetworkHttpGetter http;
    CancellableSleeper sleeper;
    MusicBrainzWS2Client client(MusicBrainzWS2Client::userAgent(u"bench", u"mailto:bench@example.org"), base, http,
                                Clock::system(), sleeper);
    MusicBrainzFixRules rules;
    rules.fetchDetailedCredits = false;
    // The returned findings are dropped, since the log is the result here. The call has to be
    // finished with its requests when it returns, because the next line ends the peer.
    MusicBrainzScanPhase::enrichDetailed(tracks, client, rules, {});
    // On Unix kill() gives the peer no chance to flush, so a request counts only if its line was
    // already written out. Waiting for the exit makes sure that the log no longer grows while it
    // is read.
    peer.kill();
    peer.waitForFinished();

    QList<double> starts;
    QFile entries(log);
    entries.open(QIODevice::ReadOnly);
    // One JSON object per line. The newline at the end leaves an empty last piece after the split,
    // which must be skipped or it would count as a start at 0.
    for (const QByteArray& line : entries.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            starts.append(QJsonDocument::fromJson(line).object().value(QStringLiteral("t")).toDouble());
    // Gaps are taken in log order before they are sorted, and n starts give n - 1 of them: starts
    // at 10.0, 11.1 and 12.25 seconds give 1100 and 1150 ms.
    QList<double> gaps;
    for (qsizetype i = 1; i < starts.size(); ++i)
        gaps.append((starts[i] - starts[i - 1]) * 1000.0);
    std::sort(gaps.begin(), gaps.end());
    // Fewer than two logged requests leave no gap, and then none of the figures is printed.
    if (gaps.isEmpty())
        return;
    std::printf("mb_requests: %lld\n", qlonglong(starts.size()));
    std::printf("mb_request_gap_min_ms: %.1f\n", gaps.first());
    // The index is cut down to a whole number: with 23 gaps, 0.95 * 23 = 21.85 picks index 21, the
    // second largest.
    std::printf("mb_request_gap_p95_ms: %.1f\n", gaps[std::min<qsizetype>(gaps.size() - 1, qsizetype(0.95 * gaps.size()))]);
}

// Builds the same library twice, as rows in the database and as Track objects in memory, fills the
// lookup and findings caches for the first quarter of it, and only then starts the timer.
void resume()
{
    QTemporaryDir dir;
    const std::shared_ptr<LibraryDatabase> database = LibraryDatabase::open(dir.filePath(QStringLiteral("library.sqlite")));
    LibraryRepository repository(database);
    const MusicBrainzFixRules rules;
    const QString rulesFingerprint = rules.fingerprint();
    const QString scope = QStringLiteral("full");
    database->dbWriter->write([](Connection& db) {
        // These values must match the Track objects built further down. Integer division forms the
        // groups: track 121 gets "Artist 3" and "Album 10", while track 120, a multiple of 3, gets
        // "Unknown Artist".
        for (int i = 1; i <= 40000; ++i)
            db.run(QStringLiteral("INSERT INTO tracks (id, path, title, artist, album, duration_seconds) VALUES (?, ?, ?, ?, ?, 200)"),
                   i, QStringLiteral("/m/%1.mp3").arg(i), QStringLiteral("Song %1").arg(i),
                   i % 3 ? QStringLiteral("Artist %1").arg(i / 40) : QStringLiteral("Unknown Artist"),
                   QStringLiteral("Album %1").arg(i / 12));
    });
    QList<qint64> lookedUp;
    QHash<qint64, QList<MetadataFinding>> cached;
    QList<Track> tracks;
    for (int i = 1; i <= 40000; ++i) {
        Track track;
        track.id = i;
        track.title = QStringLiteral("Song %1").arg(i);
        track.artist = i % 3 ? QStringLiteral("Artist %1").arg(i / 40) : QStringLiteral("Unknown Artist");
        track.album = QStringLiteral("Album %1").arg(i / 12);
        track.durationSeconds = 200;
        tracks.append(track);
        // The first 10,000 tracks count as looked up. Their hit repeats the track's title and
        // album and adds a year; for multiples of 3 it also names another artist, so track 3 has
        // "Unknown Artist" against "Found Artist".
        if (i <= 10000) {
            MusicBrainzRecordingHit hit;
            hit.recordingMBID = QStringLiteral("rec-%1").arg(i);
            hit.recordingTitle = track.title;
            hit.artistName = i % 3 ? track.artist : QStringLiteral("Found Artist");
            hit.score = 100;
            MusicBrainzReleaseHint release;
            release.title = track.album;
            release.year = 1999;
            hit.releases = {release};
            lookedUp.append(i);
            // The cached findings come from the enrichment code itself, so their number and size
            // follow its rules and not a made-up shape.
            cached.insert(i, MusicBrainzEnrichment::findings(track, {hit}, rules));
        }
    }
    // Both caches are written under the same fingerprint and scope that the timed read is given.
    // Change one side alone and the run no longer measures a resume over these rows.
    repository.recordMusicBrainzLookups(lookedUp, {}, rulesFingerprint, scope, QDateTime::currentDateTimeUtc());
    repository.cacheMusicBrainzFindings(cached, rulesFingerprint, scope, QDateTime::currentDateTimeUtc());
    QList<MetadataFinding> local;
    for (int i = 1; i <= 20000; ++i) {
        MetadataFinding finding;
        finding.id = QStringLiteral("local|%1").arg(i);
        MetadataPatchItem item;
        // Local findings sit on the even ids from 2 to 40,000. Those up to 10,000, 5,000 in all,
        // fall on looked-up tracks, which gives the reconciling step overlaps to work through.
        item.trackId = i * 2;
        item.patch.title = QStringLiteral("Song");
        finding.suggestedPatches = {item};
        local.append(finding);
    }

    QElapsedTimer timer;
    timer.start();
    const MusicBrainzResume resume = MusicBrainzResume::read(repository, tracks, rules, rulesFingerprint, scope);
    // The three names refer into resume, which has to live until the last print.
    const QSet<qint64>& ids = resume.lookedUpTrackIds;
    const MusicBrainzEnrichment::AlbumAwareBatch& batch = resume.batch;
    const QList<MetadataFinding>& findings = resume.cachedFindings;
    const QList<MetadataFinding> kept = MusicBrainzEnrichment::reconcilingWithLocalFindings(findings, local, rules);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // The counts show whether the timed work was really there: with the caches found, the
    // looked-up count is 10,000.
    std::printf("mb_resume_looked_up: %lld\n", qlonglong(ids.size()));
    std::printf("mb_resume_cached_findings: %lld\n", qlonglong(findings.size()));
    std::printf("mb_resume_batch: %lld\n", qlonglong(batch.batch.size()));
    std::printf("mb_resume_kept_findings: %lld\n", qlonglong(kept.size()));
    std::printf("mb_resume_ms_40k: %.0f\n", ms);
}

} // namespace

// The application object must exist before the process and network classes are used. The gap
// measurement takes 25 seconds or more, as 23 waits of 1.1 s add up to 25.3 s. The two parts share
// nothing, each having its own temporary directory.
int main(int argc, char** argv)
{
    kavro::setUpProcess(); // as the application does
    QCoreApplication app(argc, argv);
    requestGaps();
    resume();
    return 0;
}
