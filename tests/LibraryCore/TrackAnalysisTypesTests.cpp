// Track analysis values: the snapshot's table and editor texts for each state, the stored row read
// back, the raw texts of moods, vibes and statuses, the drain's derived rates, the error sentences
// and the background switch.
#include "LibraryCore/Analysis/TrackAnalysisTypes.h"
#include "LibraryCore/Model/TrackAnalysisSnapshot.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"

#include <gtest/gtest.h>

#include "Support/QtPrinting.h"

using namespace kavro;
using Status = TrackAnalysisStatus;

namespace {

// Builds a snapshot of track 5 with just the fields the text cases vary. The defaults give a sure
// tempo and the mood focus, so a case that says nothing about mood still expects "Focus"; a case
// without a mood has to pass nullopt. Other fields, such as the failure reason, are set on the
// result afterwards.
TrackAnalysisSnapshot snapshot(Status status, std::optional<double> bpm, double confidence = 0.9,
                               std::optional<AnalysisMood> mood = AnalysisMood::focus, QList<AnalysisVibe> vibes = {})
{
    TrackAnalysisSnapshot made;
    made.trackId = 5;
    made.status = status;
    made.bpmAnalyzed = bpm;
    made.bpmConfidence = confidence;
    made.analysisMood = mood;
    made.analysisVibes = std::move(vibes);
    return made;
}

// Expected both for a track without a row and for a row that is pending, so the two cannot drift
// apart in wording.
const QString kPendingNote = u"Kavro will analyze this track in the background for smart playlist tempo and mood filters."_qs;
const QString kBeatlessNote = u"Mood is set from energy and tone. Tempo filters exclude beatless tracks."_qs;

} // namespace

// One snapshot per case is asked for its six texts: two short ones for the table, four longer ones
// for the editor. The vibes and the note are optional, and nullopt means there is nothing to show,
// not an empty text.
TEST(TrackAnalysisSnapshotTexts, EachStateReadsAsTheTableAndTheEditorShowIt)
{
    struct Case {
        const char* name;
        TrackAnalysisSnapshot shown;
        QString listBPM, listMood, detailBPM, detailMood;
        std::optional<QString> vibes, note;
    };
    // The failed snapshot carries a tempo, a mood and a vibe on purpose. The texts expected below
    // are "Failed", a dash and "Unavailable", so values left in a failed row must not show.
    TrackAnalysisSnapshot failed = snapshot(Status::failed, 120, 0.9, AnalysisMood::party, {AnalysisVibe::epic});
    failed.failureReason = u"Not enough audio to analyze."_qs;
    // The numbers sit on the borders: 127.5 rounds up to 128 and 127.4 down to 127; a confidence
    // of 0.75 still counts as sure, while 0.7499 adds "(lower confidence)" in the editor and
    // leaves the table's 127 plain. An ellipsis stands for pending and a dash for a value that is
    // not there. A complete snapshot without a tempo reads as beatless and gets its own note.
    const QList<Case> cases{
        {"missing", TrackAnalysisSnapshot::missing(5), u"\u2026"_qs, u"\u2026"_qs, u"Pending analysis"_qs,
         u"Pending analysis"_qs, std::nullopt, kPendingNote},
        {"127.5 at 0.75", snapshot(Status::complete, 127.5, 0.75), u"128"_qs, u"Focus"_qs, u"128 BPM"_qs, u"Focus"_qs,
         std::nullopt, std::nullopt},
        {"127.4 at 0.7499", snapshot(Status::complete, 127.4, 0.7499), u"127"_qs, u"Focus"_qs,
         u"127 BPM (lower confidence)"_qs, u"Focus"_qs, std::nullopt, std::nullopt},
        {"beatless", snapshot(Status::complete, std::nullopt, 0, AnalysisMood::meditation), u"\u2014"_qs,
         u"Meditation"_qs, u"No beat detected (ambient / beatless)"_qs, u"Meditation"_qs, std::nullopt, kBeatlessNote},
        {"complete without a mood", snapshot(Status::complete, 90, 0.8, std::nullopt), u"90"_qs, u"\u2014"_qs,
         u"90 BPM"_qs, u"\u2014"_qs, std::nullopt, std::nullopt},
        {"vibes", snapshot(Status::complete, 100, 0.8, AnalysisMood::chill, {AnalysisVibe::chill, AnalysisVibe::dreamy}),
         u"100"_qs, u"Chill"_qs, u"100 BPM"_qs, u"Chill"_qs, u"Chill, Dreamy"_qs, std::nullopt},
        {"failed with a reason", failed, u"Failed"_qs, u"\u2014"_qs, u"Analysis failed"_qs, u"Unavailable"_qs,
         std::nullopt, u"Not enough audio to analyze."_qs},
        {"failed without one", snapshot(Status::failed, std::nullopt), u"Failed"_qs, u"\u2014"_qs, u"Analysis failed"_qs,
         u"Unavailable"_qs, std::nullopt, std::nullopt},
        {"pending keeps its vibes to itself", snapshot(Status::pending, 120, 0.9, AnalysisMood::party, {AnalysisVibe::epic}),
         u"\u2026"_qs, u"\u2026"_qs, u"Pending analysis"_qs, u"Pending analysis"_qs, std::nullopt, kPendingNote},
    };
    for (const Case& c : cases) {
        // The six checks below are shared by all cases, so a failure needs the case's name to be
        // traced to its row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.shown.listBPMText(), c.listBPM);
        EXPECT_EQ(c.shown.listMoodText(), c.listMood);
        EXPECT_EQ(c.shown.detailBPMText(), c.detailBPM);
        EXPECT_EQ(c.shown.detailMoodText(), c.detailMood);
        EXPECT_EQ(c.shown.detailVibesText(), c.vibes);
        EXPECT_EQ(c.shown.detailStatusNote(), c.note);
    }
    // A track without a row gets a full snapshot that reads as pending, with its id kept and no
    // analysis time, so a caller need not treat it apart.
    const TrackAnalysisSnapshot missing = TrackAnalysisSnapshot::missing(5);
    EXPECT_EQ(missing.trackId, 5);
    EXPECT_EQ(missing.status, Status::pending);
    EXPECT_EQ(missing.bpmConfidence, 0);
    EXPECT_FALSE(missing.analyzedAt);
}

TEST(TrackAnalysisSnapshotTexts, AStoredRowReadsBackWhateverItsTextsHold)
{
    TrackAnalysisRecord row;
    row.trackId = 9;
    row.status = u"complete"_qs;
    row.bpmAnalyzed = 128;
    row.analysisMood = u"party"_qs;
    // Four entries, two of which survive: "Epic" fails on its capital letter and 3 is no string. A
    // bad entry is skipped by itself and the good ones around it stay in order.
    row.analysisVibesJson = u"[\"upbeat\",\"Epic\",3,\"groovy\"]"_qs;
    row.analyzedAt = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    TrackAnalysisSnapshot read = TrackAnalysisSnapshot::fromRecord(row);
    EXPECT_EQ(read.trackId, 9);
    EXPECT_EQ(read.status, Status::complete);
    EXPECT_EQ(read.bpmConfidence, 0) << "no stored confidence reads 0";
    EXPECT_EQ(read.analysisMood, AnalysisMood::party);
    EXPECT_EQ(read.analysisVibes, (QList<AnalysisVibe>{AnalysisVibe::upbeat, AnalysisVibe::groovy})) << "only known vibes";
    EXPECT_EQ(read.analyzedAt, row.analyzedAt);

    // Three fields now hold texts that cannot be read: valid JSON of the wrong shape, a mood in
    // the wrong case and an unknown status. None of them makes the reading throw; the vibes come
    // back empty, the mood unset and the status pending.
    row.analysisVibesJson = u"{\"chill\":true}"_qs;
    row.analysisMood = u"Party"_qs;
    row.status = u"done"_qs;
    read = TrackAnalysisSnapshot::fromRecord(row);
    EXPECT_TRUE(read.analysisVibes.isEmpty()) << "an object is no list";
    EXPECT_FALSE(read.analysisMood) << "raw values match exactly";
    EXPECT_EQ(read.status, Status::pending);
}

TEST(TrackAnalysisRawValues, MatchExactlyAndListInDeclarationOrder)
{
    EXPECT_EQ(fromText<AnalysisMood>(u"meditation"), AnalysisMood::meditation);
    EXPECT_FALSE(fromText<AnalysisMood>(u"Meditation"));
    EXPECT_EQ(displayName(AnalysisVibe::meditative), u"Meditative"_qs);
    // The order is part of the check, so moving a vibe in the list fails here just as renaming one
    // does.
    QStringList vibes;
    for (AnalysisVibe vibe : allAnalysisVibes())
        vibes << displayName(vibe);
    EXPECT_EQ(vibes, (QStringList{u"Chill"_qs, u"Dark"_qs, u"Dreamy"_qs, u"Epic"_qs, u"Cozy"_qs, u"Upbeat"_qs,
                                  u"Meditative"_qs, u"Groovy"_qs, u"Romantic"_qs, u"Aggressive"_qs}));
    // The raw text is what a stored row holds, so each vibe has to come back from its own text.
    for (AnalysisVibe vibe : allAnalysisVibes())
        EXPECT_EQ(fromText<AnalysisVibe>(toText(vibe)), vibe);
    EXPECT_EQ(fromText<TrackAnalysisStatus>(u"failed"), Status::failed);
    EXPECT_FALSE(fromText<TrackAnalysisStatus>(u"Failed"));
}

TEST(TrackAnalysisProgress, RatesAndEstimatesFollowTheElapsedTime)
{
    // Times are plain seconds handed in by the caller, so the rates can be checked at chosen
    // moments without waiting.
    const double t0 = 800000000.0;
    EXPECT_EQ((TrackAnalysisProgress{0, 10, std::nullopt, t0}), (TrackAnalysisProgress{0, 10, std::nullopt, t0 + 50}))
        << "the start is not compared";
    EXPECT_NE((TrackAnalysisProgress{0, 10, u"/a.flac"_qs, t0}), (TrackAnalysisProgress{0, 10, std::nullopt, t0}));

    // With a total of 0 and no start, the fraction must read 0 instead of dividing by zero, and
    // there is no estimate.
    const TrackAnalysisProgress empty;
    EXPECT_EQ(empty.fraction(), 0);
    EXPECT_EQ(empty.tracksPerSecond(t0), 0);
    EXPECT_FALSE(empty.estimatedRemainingSeconds(t0));
    EXPECT_EQ(empty.elapsedSeconds(t0), 0);

    // Three tracks in 2 seconds make 1.5 a second, and the 7 left need 7 / 1.5 = 4.6667 seconds.
    // At 0.4 seconds the rate still reads 0, so no estimate can be drawn from it.
    const TrackAnalysisProgress three{3, 10, std::nullopt, t0};
    EXPECT_EQ(three.tracksPerSecond(t0 + 0.4), 0) << "under half a second";
    EXPECT_FALSE(three.estimatedRemainingSeconds(t0 + 0.4));
    EXPECT_DOUBLE_EQ(three.tracksPerSecond(t0 + 2), 1.5);
    ASSERT_TRUE(three.estimatedRemainingSeconds(t0 + 2));
    EXPECT_NEAR(*three.estimatedRemainingSeconds(t0 + 2), 4.6667, 1e-3);
    EXPECT_EQ(three.elapsedSeconds(t0 - 5), 0) << "a clock that went back";
    // With nothing left the estimate is unset, not 0.
    EXPECT_FALSE((TrackAnalysisProgress{10, 10, std::nullopt, t0}).estimatedRemainingSeconds(t0 + 5));
    // The fraction is not capped: 12 of 10 gives 1.2, so a caller that needs at most 1 has to
    // bound it.
    EXPECT_DOUBLE_EQ((TrackAnalysisProgress{12, 10, std::nullopt, t0}).fraction(), 1.2);
}

TEST(TrackAnalysisErrors, DescriptionsAreTheSentencesStoredAsTheReason)
{
    EXPECT_EQ(TrackAnalysisError::unreadableFile(u"/music/a.flac"_qs).description(), u"Could not read audio file: /music/a.flac"_qs);
    EXPECT_EQ(TrackAnalysisError::analysisFailed(u"convert failed"_qs).description(), u"Audio analysis failed: convert failed"_qs);
    const TrackAnalysisError none = TrackAnalysisError::insufficientAudio();
    EXPECT_EQ(none.description(), u"Not enough audio to analyze."_qs);
    EXPECT_EQ(none.kind(), TrackAnalysisError::Kind::insufficientAudio);
    EXPECT_EQ(TrackAnalysisPipeline::analysisVersion, 7);
}

TEST(TrackAnalysisPreferences, BackgroundAnalysisIsOffUntilSwitchedOn)
{
    // A fresh store has no value under the key, which must read as off. The later false is stored
    // explicitly and has to read the same, so the value decides and not the presence of the key.
    InMemorySettingsStore settings;
    EXPECT_FALSE(TrackAnalysisPreferences::isBackgroundAnalysisEnabled(settings));
    settings.setBool(QString::fromLatin1(TrackAnalysisPreferences::analyzeAudioInBackgroundKey), true);
    EXPECT_TRUE(TrackAnalysisPreferences::isBackgroundAnalysisEnabled(settings));
    settings.setBool(QString::fromLatin1(TrackAnalysisPreferences::analyzeAudioInBackgroundKey), false);
    EXPECT_FALSE(TrackAnalysisPreferences::isBackgroundAnalysisEnabled(settings));
}
