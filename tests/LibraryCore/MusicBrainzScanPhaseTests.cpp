// The MusicBrainz step over a scripted searcher and detail fetcher: batches, the search memo,
// detail lookups, failures, the pause after five in a row, cancellation and the progress values.
#include "LibraryCore/MusicBrainz/MusicBrainzErrors.h"
#include "LibraryCore/MusicBrainz/MusicBrainzScanPhase.h"
#include "LibraryCore/Support/Clock.h"

#include <gtest/gtest.h>

using namespace kavro;

namespace {

// Answers each search in turn from a script: a 503, or the hit named for the query's track.
class ScriptedService final : public MusicBrainzRecordingSearching, public MusicBrainzDetailFetching {
public:
    // Takes one entry of failures per search, and once the list is used up every search succeeds.
    // The request is logged before the throw, so failed searches count in requests as well.
    QList<MusicBrainzRecordingHit> searchRecording(const QString& query) override
    {
        requests.append(u"search "_qs + query);
        if (!failures.isEmpty() && failures.takeFirst())
            throw MusicBrainzHTTPError(failureStatus);
        MusicBrainzRecordingHit hit;
        // The request count makes each recording id distinct. With sameRecording set, different
        // queries lead to one recording, which is what the detail memo needs to be tested.
        hit.recordingMBID = sameRecording ? u"rec"_qs : u"rec-"_qs + QString::number(requests.size());
        // Takes the text between the first pair of quotes: recording:"Song 3" AND ... gives Song
        // 3. The hit therefore carries the title that was asked for.
        hit.recordingTitle = query.section(u'"', 1, 1);
        hit.artistName = u"Lanterns"_qs;
        hit.score = 100;
        MusicBrainzReleaseHint release;
        release.title = u"Dawn"_qs;
        // The tracks from albumTracks() have no year, so this is what a successful search gives
        // them to fill.
        release.year = 1999;
        release.releaseMBID = u"rel"_qs;
        hit.releases = {release};
        return {hit};
    }
    MusicBrainzRecordingDetail fetchRecordingDetail(const QString& mbid) override
    {
        requests.append(u"recording "_qs + mbid);
        // A 404 here concerns the detail lookup alone; it does not use up an entry of failures.
        if (failRecordingDetail)
            throw MusicBrainzHTTPError(404);
        MusicBrainzRecordingDetail detail;
        detail.genre = u"Rock"_qs;
        return detail;
    }
    MusicBrainzReleaseDetail fetchReleaseDetail(const QString& mbid) override
    {
        requests.append(u"release "_qs + mbid);
        return {};
    }
    QList<bool> failures;
    int failureStatus = 503;
    bool sameRecording = false;
    bool failRecordingDetail = false;
    QStringList requests;
};

// Ids run from 1, and artist and album are shared. With sameTitle the tracks also produce the same
// search query, so only the first one should cost a request.
QList<Track> albumTracks(int count, bool sameTitle = false)
{
    QList<Track> tracks;
    for (int i = 0; i < count; ++i) {
        Track t;
        t.id = i + 1;
        t.title = sameTitle ? u"Same"_qs : u"Song %1"_qs.arg(i + 1);
        t.artist = u"Lanterns"_qs;
        t.album = u"Dawn"_qs;
        tracks.append(t);
    }
    return tracks;
}

// Without detail lookups each request is a search, so request counts can be compared directly with
// track counts.
MusicBrainzFixRules searchOnly()
{
    MusicBrainzFixRules rules;
    rules.fetchDetailedCredits = false;
    return rules;
}

TEST(MusicBrainzScanPhase, PausesAfterFiveFailedSearchesInARow)
{
    ScriptedService service;
    // Tracks 1 and 2 succeed and 3 to 7 fail, which makes the fifth failure in a row the seventh
    // search.
    service.failures = {false, false, true, true, true, true, true};
    QList<MusicBrainzScanProgress> reports;
    QList<qint64> saved;
    MusicBrainzScanPhase::Options options;
    ManualClock clock;
    options.clock = &clock;
    options.onProgress = [&](const MusicBrainzScanProgress& p) {
        reports.append(p);
        // Time moves only here, by 1.5 s per report, so the elapsed times are exact: the third
        // report comes after two steps and reads 3.0.
        clock.advance(1.5);
    };
    options.onLookupSucceeded = [&](qint64 id, const std::optional<QString>& mbid, const QList<MetadataFinding>&) {
        // The callback runs for answered tracks only, each with its recording id, which lets a
        // caller save progress track by track.
        EXPECT_TRUE(mbid);
        saved.append(id);
    };
    QList<Track> tracks = albumTracks(10);
    Track other = tracks[0];
    other.id = 99;
    other.album = u"Elsewhere"_qs; // beyond the cap of 10 with its own album
    tracks.append(other);
    MusicBrainzFixRules rules = searchOnly();
    rules.lookupCap = 10; // the rules clamp 100 and up; the phase takes the cap as given
    const MusicBrainzScanPhase::Result result = MusicBrainzScanPhase::enrichDetailed(tracks, service, rules, {}, options);

    EXPECT_TRUE(result.pausedForConnectionProblems);
    // One track lies beyond the cap, and 8 of the 10 in the batch are not done: five failed and
    // three were never asked.
    EXPECT_EQ(result.remainingEligibleAfterBatch, 1 + 8);
    EXPECT_EQ(result.lookedUpTrackIds, (QList<qint64>{1, 2}));
    EXPECT_EQ(saved, (QList<qint64>{1, 2}));
    // Failed searches count as network lookups too, because each of them was a request.
    EXPECT_EQ(result.networkLookups, 7);
    EXPECT_EQ(service.requests.size(), 7); // tracks 8 to 10 untouched
    // One report before the first search and one after each lookup. The pause is part of the fifth
    // failure's report and adds none of its own.
    ASSERT_EQ(reports.size(), 1 + 2 + 5);
    const MusicBrainzScanProgress& pause = reports.last();
    EXPECT_EQ(pause.completedLookups, 7);
    EXPECT_EQ(pause.successfulLookups, 2);
    EXPECT_EQ(pause.failedLookups, 5);
    EXPECT_EQ(pause.remainingAfterCap, 1 + 8);
    EXPECT_TRUE(pause.pausedForConnectionProblems);
    EXPECT_EQ(pause.connectionNotice, MusicBrainzScanPhase::pauseText());
    // Report 0 is the start and 1 and 2 are the successes, so this is the first failure; the
    // notice appears at once and not only at the pause.
    EXPECT_EQ(reports[3].connectionNotice, u"MusicBrainz is busy (HTTP 503). Retrying other tracks; saved lookups keep."_qs);
    EXPECT_EQ(reports[0].completedLookups, 0);
    // Until something fails, only the track beyond the cap is counted here; the pause raises the
    // number to 9.
    EXPECT_EQ(reports[0].remainingAfterCap, 1);
    EXPECT_EQ(reports[0].eligibleTrackCount, 11);
    EXPECT_DOUBLE_EQ(reports[2].elapsedSeconds, 3.0);
}

TEST(MusicBrainzScanPhase, FourFailuresDoNotPauseAndTheNoticeClears)
{
    ScriptedService service;
    // One failure fewer than the limit. Track 7 finds the script used up and succeeds, which ends
    // the row.
    service.failures = {false, false, true, true, true, true};
    QList<MusicBrainzScanProgress> reports;
    MusicBrainzScanPhase::Options options;
    options.onProgress = [&](const MusicBrainzScanProgress& p) { reports.append(p); };
    MusicBrainzFixRules rules = searchOnly();
    const auto result = MusicBrainzScanPhase::enrichDetailed(albumTracks(10), service, rules, {}, options);
    EXPECT_FALSE(result.pausedForConnectionProblems);
    // No track lies beyond the cap here, so the four that remain are exactly the failed ones.
    EXPECT_EQ(result.remainingEligibleAfterBatch, 4);
    EXPECT_EQ(result.lookedUpTrackIds.size(), 6);
    EXPECT_TRUE(reports[6].connectionNotice); // track 6, the fourth failure
    EXPECT_FALSE(reports[7].connectionNotice); // track 7 answered
}

// A search MusicBrainz answers 404 reached the service: every track is still looked up, no
// connection problem is shown or paused for, and the failed tracks wait for the next Analyze.
TEST(MusicBrainzScanPhase, SearchesTheServiceDoesNotKnowAreNoConnectionProblem)
{
    ScriptedService service;
    service.failureStatus = 404;
    // Six failures in a row, one more than would pause the batch if 404 counted as a connection
    // problem. Track 7 is answered by the script and track 8 because the script is used up.
    service.failures = {true, true, true, true, true, true, false};
    QList<MusicBrainzScanProgress> reports;
    MusicBrainzScanPhase::Options options;
    options.onProgress = [&](const MusicBrainzScanProgress& p) { reports.append(p); };
    const auto result = MusicBrainzScanPhase::enrichDetailed(albumTracks(8), service, searchOnly(), {}, options);
    EXPECT_FALSE(result.pausedForConnectionProblems);
    EXPECT_EQ(result.failedLookups, 6);
    EXPECT_EQ(result.lookedUpTrackIds.size(), 2);
    EXPECT_EQ(result.remainingEligibleAfterBatch, 6);
    for (const MusicBrainzScanProgress& progress : reports) {
        EXPECT_FALSE(progress.showsConnectionWarning()) << progress.completedLookups;
        EXPECT_EQ(MusicBrainzScanProgressCopy::stepLabel(progress), MusicBrainzScanProgressCopy::headline());
    }
    // The failures are still counted as retries, and an extra sentence says how many of them were
    // not known.
    EXPECT_TRUE(MusicBrainzScanProgressCopy::caption(reports.last()).contains(u"Saved 2; 6 will retry next Analyze. 6 not known to MusicBrainz."_qs))
        << MusicBrainzScanProgressCopy::caption(reports.last()).toStdString();
    // Remaining and failed are both 6, so the difference is 0 and the note says nothing about a
    // capped batch.
    EXPECT_EQ(MusicBrainzScanPhase::afterBatchNote(result.remainingEligibleAfterBatch, result.failedLookups, false),
              u"MusicBrainz could not look up 6 track(s) (not known to it, or unreachable) \u2014 the next Analyze tries them again."_qs);
    // A busy service is a connection problem, shown as one.
    ScriptedService busy;
    // Uses the default status 503, in contrast to the 404 above; report 1 is the one after the
    // failed search.
    busy.failures = {true};
    QList<MusicBrainzScanProgress> busyReports;
    options.onProgress = [&](const MusicBrainzScanProgress& p) { busyReports.append(p); };
    MusicBrainzScanPhase::enrichDetailed(albumTracks(2), busy, searchOnly(), {}, options);
    EXPECT_TRUE(busyReports[1].showsConnectionWarning());
    EXPECT_EQ(MusicBrainzScanProgressCopy::stepLabel(busyReports[1]), MusicBrainzScanProgressCopy::connectionProblemHeadline());
}

TEST(MusicBrainzScanPhase, RepeatedQueriesAndDetailsAreAskedOnce)
{
    ScriptedService service;
    service.sameRecording = true;
    MusicBrainzScanPhase::Options options;
    options.detailFetching = &service;
    QList<Track> tracks = albumTracks(3, true);
    // Tracks 1 and 2 share a query and track 3 has its own, yet all three lead to the same
    // recording and release.
    tracks[2].title = u"Other"_qs;
    const auto result = MusicBrainzScanPhase::enrichDetailed(tracks, service, MusicBrainzFixRules{}, {}, options);
    // Counts searches only: the service saw four requests, two of which were detail lookups.
    EXPECT_EQ(result.networkLookups, 2);
    EXPECT_EQ(result.lookedUpTrackIds, (QList<qint64>{1, 2, 3}));
    // Search, recording, release; the same query again costs nothing; a new query only its search.
    EXPECT_EQ(service.requests, (QStringList{u"search recording:\"Same\" AND artist:\"Lanterns\" AND release:\"Dawn\""_qs,
                                             u"recording rec"_qs, u"release rel"_qs,
                                             u"search recording:\"Other\" AND artist:\"Lanterns\" AND release:\"Dawn\""_qs}));
    ASSERT_FALSE(result.findings.isEmpty());
    // Search hits carry no genre in this script, so the value can only have come from the detail
    // lookup.
    EXPECT_EQ(result.findings[0].suggestedPatches[0].patch.genre, u"Rock"_qs); // the recording detail merged

    // A failed detail lookup is no failed search; with details off none is asked.
    ScriptedService failing;
    failing.failRecordingDetail = true;
    options.detailFetching = &failing;
    // The search itself succeeded, so the track is done and will not be asked again just because
    // its details are missing.
    const auto kept = MusicBrainzScanPhase::enrichDetailed(albumTracks(1), failing, MusicBrainzFixRules{}, {}, options);
    EXPECT_EQ(kept.failedLookups, 0);
    EXPECT_EQ(kept.lookedUpTrackIds.size(), 1);
    ScriptedService plain;
    options.detailFetching = &plain;
    // A detail fetcher is set, but the rule switches detail lookups off and takes precedence.
    MusicBrainzScanPhase::enrichDetailed(albumTracks(1), plain, searchOnly(), {}, options);
    EXPECT_EQ(plain.requests.size(), 1);
}

TEST(MusicBrainzScanPhase, EmptyBatchesCancellationAndNotices)
{
    ScriptedService service;
    int reports = 0;
    MusicBrainzScanPhase::Options options;
    options.onProgress = [&](const MusicBrainzScanProgress&) { ++reports; };
    // All three tracks are passed in as already looked up. The empty batch returns before the
    // starting report, so no progress appears.
    const auto none = MusicBrainzScanPhase::enrichDetailed(albumTracks(3), service, MusicBrainzFixRules{}, {1, 2, 3}, options);
    EXPECT_EQ(none.remainingEligibleAfterBatch, 0);
    EXPECT_EQ(reports, 0);
    EXPECT_TRUE(service.requests.isEmpty());

    options.isCancelled = [] { return true; };
    const auto cancelled = MusicBrainzScanPhase::enrichDetailed(albumTracks(3), service, MusicBrainzFixRules{}, {}, options);
    // The starting report is sent before cancellation is checked; no search follows it.
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(cancelled.lookedUpTrackIds.isEmpty());
    // Cancelling is not a failure: the three tracks that were not asked are not reported as
    // remaining, and no pause is flagged.
    EXPECT_EQ(cancelled.remainingEligibleAfterBatch, 0);
    EXPECT_FALSE(cancelled.pausedForConnectionProblems);

    const MusicBrainzHTTPError tooMany(429);
    // The wording depends on the number passed along: 1 describes a passing error on one track, 2
    // a connection problem with the hint to resume.
    EXPECT_EQ(MusicBrainzScanPhase::connectionNotice(tooMany, 1),
              u"Temporary MusicBrainz connection error \u2014 that track will retry on the next Analyze."_qs);
    EXPECT_EQ(MusicBrainzScanPhase::connectionNotice(tooMany, 2),
              u"Connection problem talking to MusicBrainz. Failed tracks are not marked done \u2014 re-run Analyze to resume."_qs);
}

} // namespace
