// The track_analysis rows as the analysis queue, on a library file read back with the sqlite3
// shell: the counts, the three re-queues, the worker's jobs, a stored result and a stored failure,
// and the snapshots.
#include "LibraryCore/Analysis/TrackAnalysisQueue.h"
#include "LibraryCore/Database/LibraryDatabase.h"
#include "LibraryCore/Model/TrackRecord.h"
#include "LibraryCore/Repository/LibraryRepository.h"
#include "LibraryCore/Repository/TrackAnalysisCompletionCounts.h"
#include "LibraryCore/Support/InMemorySettingsStore.h"
#include "LibraryCore/Tags/EmbeddedTagPayload.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QTemporaryDir>

#include "Support/QtPrinting.h"
#include "Support/SqliteShell.h"

namespace kavro {
namespace {

using Status = TrackAnalysisStatus;

// Three visible tracks (1 complete, 2 failed, 3 without a row) and one in a hidden folder (4, failed).
class TrackAnalysisQueueStore : public ::testing::Test {
protected:
    // The test bodies name tracks by the literal ids 1 to 4, so the order of the add calls on the
    // new library is part of the fixture: One becomes 1 and Four becomes 4. Reordering them breaks
    // the seeded rows and the expected strings below.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SettingsStore::setStandard(&settings);
        database = LibraryDatabase::open(dir.filePath(u"library.sqlite"_qs));
        repository = std::make_shared<LibraryRepository>(database);
        shown = folder(u"/shown"_qs, true);
        const qint64 hidden = folder(u"/hidden"_qs, false);
        add(shown, u"One"_qs, u"Rock"_qs);
        add(shown, u"Two"_qs, std::nullopt);
        add(shown, u"Three"_qs, u"Jazz"_qs);
        add(hidden, u"Four"_qs, u"Pop"_qs);
        // The DELETE clears any rows that adding the tracks may have left, so the table holds
        // exactly the three inserted here and track 3 starts without one.
        database->dbWriter->write([](Connection& db) {
            db.execute(u"DELETE FROM track_analysis;"
                       "INSERT INTO track_analysis (track_id, bpm_analyzed, bpm_confidence, analysis_mood, status,"
                       " file_fingerprint, analysis_version) VALUES"
                       " (1, 128, 0.9, 'party', 'complete', 'x', 7),"
                       " (2, 90, 0.5, 'chill', 'failed', 'x', 7),"
                       " (4, NULL, NULL, NULL, 'failed', 'x', 7)"_qs);
        });
    }
    // The standard store is a pointer into this fixture, so it is reset before the settings member
    // is destroyed.
    void TearDown() override { SettingsStore::setStandard(nullptr); }

    // Returns the new folder's id. The prefix is bound twice, as path and as label, and the id is
    // read inside the same write, because SQLite keeps the last insert id per connection.
    qint64 folder(const QString& prefix, bool visible)
    {
        return database->dbWriter->write([&](Connection& db) {
            db.run(u"INSERT INTO library_folders (path_prefix, bookmark_data, label, sort_order, is_visible)"
                   " VALUES (?, x'00', ?, 0, ?)"_qs,
                   prefix, prefix, visible);
            return db.lastInsertRowId();
        });
    }
    void add(qint64 folderId, const QString& title, std::optional<QString> genre)
    {
        database->dbWriter->write([&](Connection& db) {
            TrackRecord record;
            record.path = dir.filePath(title + u".flac"_qs);
            record.title = title;
            record.artist = u"Artist"_qs;
            record.album = u"Album"_qs;
            record.genre = genre;
            record.durationSeconds = 180;
            record.libraryFolderId = folderId;
            record.insert(db);
        });
    }
    // The sqlite3 shell's output for a query, trimmed; rows joined by "\n", columns by "|".
    QString sqlite(const QString& sql) const
    {
        // A separate process opens the library file, so the expectations see what was really
        // written to it and not what the repository under test reports. NULL prints as nothing,
        // which is why a missing value shows up as two adjacent bars.
        QProcess process;
        test::startSqliteShell(process, {u"-batch"_qs, dir.filePath(u"library.sqlite"_qs), sql});
        EXPECT_TRUE(process.waitForFinished(30000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }
    // Rebuilds the path that add stored for a title. The tests create no audio file there.
    QString path(const QString& title) const { return dir.filePath(title + u".flac"_qs); }

    // Members are destroyed in reverse order, so the repository and the database are released
    // before the directory that holds their file is removed.
    QTemporaryDir dir;
    InMemorySettingsStore settings;
    std::shared_ptr<LibraryDatabase> database;
    std::shared_ptr<LibraryRepository> repository;
    qint64 shown = 0;
};

// One pass must agree both with the fixed numbers and with the two separate count queries after
// each change. As long as a track is visible it is in one of the two counts: completing track 2
// turns {2, 1} into {1, 2}, and giving track 3 a pending row changes nothing, since a missing row
// was already incomplete.
TEST_F(TrackAnalysisQueueStore, TheOnePassCountsAreTheIncompleteAndCompleteCounts)
{
    using Counts = TrackAnalysisCompletion;
    struct Case {
        const char* change; // applied on top of the ones before
        Counts expected;
    };
    const Case cases[] = {
        {"", {2, 1}},
        {"UPDATE track_analysis SET status = 'complete' WHERE track_id = 4", {2, 1}}, // hidden
        {"UPDATE track_analysis SET status = 'complete' WHERE track_id = 2", {1, 2}},
        {"INSERT INTO track_analysis (track_id, status, file_fingerprint, analysis_version) VALUES (3, 'pending', 'x', 7)", {1, 2}},
        {"UPDATE track_analysis SET status = 'complete'", {0, 3}},
        {"DELETE FROM track_analysis", {3, 0}},
        {"UPDATE library_folders SET is_visible = 0", {0, 0}},
    };
    for (const Case& c : cases) {
        // The empty first change skips the write, so the seeded rows themselves are checked first.
        if (*c.change)
            database->dbWriter->write([&](Connection& db) { db.execute(QString::fromLatin1(c.change)); });
        const Counts counts = TrackAnalysisCompletionCounts::read(*repository);
        EXPECT_EQ(counts.incomplete, c.expected.incomplete) << c.change;
        EXPECT_EQ(counts.complete, c.expected.complete) << c.change;
        EXPECT_EQ(counts.incomplete, repository->trackAnalysisIncompleteCount()) << c.change;
        EXPECT_EQ(counts.complete, repository->trackAnalysisCount(Status::complete)) << c.change;
    }
}

// The steps build on one another: the rows left by one re-queue are the input of the next, so they
// can't be reordered or split without seeding again.
TEST_F(TrackAnalysisQueueStore, CountsSeeOnlyVisibleTracksAndRequeuesMoveFailedAndMissingRowsToPending)
{
    EXPECT_EQ(repository->trackAnalysisCount(Status::complete), 1);
    EXPECT_EQ(repository->trackAnalysisCount(Status::failed), 1) << "the hidden track's row is not counted";
    EXPECT_EQ(repository->trackAnalysisCount(Status::pending), 0);
    EXPECT_EQ(repository->trackAnalysisIncompleteCount(), 2) << "complete + incomplete = the visible tracks";

    EXPECT_EQ(repository->requeueFailedTrackAnalysis(), 2) << "hidden rows too";
    // Track 2 keeps its 90 although it is pending again, unlike after the full re-queue further
    // down. The tempo column holds reals, so the seeded 128 prints as 128.0.
    EXPECT_EQ(sqlite(u"SELECT track_id, status, bpm_analyzed, failure_reason IS NULL FROM track_analysis ORDER BY track_id"_qs),
              u"1|complete|128.0|1\n2|pending|90.0|1\n4|pending||1"_qs)
        << "only the status and the reason change";

    // Without a folder the call covers the visible tracks. Track 2 counts although it was pending
    // already, track 3 gets a new row, and hidden track 4 is pending too but not counted, whereas
    // the failed re-queue above did count it.
    EXPECT_EQ(repository->requeueIncompleteTrackAnalysis(std::nullopt), 2) << "the pending one and the one without a row";
    EXPECT_EQ(sqlite(u"SELECT track_id, status, analysis_version FROM track_analysis ORDER BY track_id"_qs),
              u"1|complete|7\n2|pending|7\n3|pending|7\n4|pending|7"_qs);
    EXPECT_EQ(repository->trackAnalysisCount(Status::pending), 2);

    const QList<TrackAnalysisJob> jobs = repository->fetchPendingTrackAnalysisJobs(8);
    ASSERT_EQ(jobs.size(), 2) << "the hidden track is no job";
    EXPECT_EQ(jobs[0], (TrackAnalysisJob{2, path(u"Two"_qs), std::nullopt}));
    EXPECT_EQ(jobs[1], (TrackAnalysisJob{3, path(u"Three"_qs), u"Jazz"_qs}));
    // The argument caps the list. Getting a job here also shows that the fetch before it, which
    // returned both, left the rows pending.
    EXPECT_EQ(repository->fetchPendingTrackAnalysisJobs(1).size(), 1);

    // All in the shown folder: every visible track, facets cleared, complete ones included.
    EXPECT_EQ(repository->requeueAllTrackAnalysis(shown), 3);
    // Track 1 loses its stored 128 and party here. The id filter leaves out hidden track 4, which
    // lies outside the folder passed in.
    EXPECT_EQ(sqlite(u"SELECT track_id, status, bpm_analyzed IS NULL, analysis_mood IS NULL FROM track_analysis"
                     " WHERE track_id <= 3 ORDER BY track_id"_qs),
              u"1|pending|1|1\n2|pending|1|1\n3|pending|1|1"_qs);
    EXPECT_EQ(repository->requeueIncompleteTrackAnalysis(shown + 99), 0) << "a folder with no tracks";
}

TEST_F(TrackAnalysisQueueStore, AResultIsStoredCompleteAndAFailureKeepsTheFacetsItHad)
{
    // No tempo, key or vibes are set, so the first save shows how absent values are stored: NULL
    // for tempo and key, but an empty JSON array for the vibes. Track 3 has no row yet, so saving
    // must also create one.
    TrackAnalysisFeatures beatless;
    beatless.bpmConfidence = 0.1;
    beatless.energy = 0.2;
    beatless.valence = 0.3;
    beatless.loudnessLUFS = -18.5;
    beatless.analysisMood = AnalysisMood::meditation;
    repository->saveCompletedTrackAnalysis(3, path(u"Three"_qs), beatless);
    EXPECT_EQ(sqlite(u"SELECT status, bpm_analyzed IS NULL, musical_key IS NULL, analysis_vibes_json, analysis_mood,"
                     " loudness_lufs, analysis_version, analyzed_at IS NOT NULL FROM track_analysis WHERE track_id = 3"_qs),
              u"complete|1|1|[]|meditation|-18.5|7|1"_qs);

    // The second save meets an existing row and must replace its values. The vibes keep the order
    // of the list.
    TrackAnalysisFeatures tempo = beatless;
    tempo.bpmAnalyzed = 120;
    tempo.analysisVibes = {AnalysisVibe::chill, AnalysisVibe::dreamy};
    repository->saveCompletedTrackAnalysis(3, path(u"Three"_qs), tempo);
    EXPECT_EQ(sqlite(u"SELECT bpm_analyzed, analysis_vibes_json FROM track_analysis WHERE track_id = 3"_qs),
              u"120.0|[\"chill\",\"dreamy\"]"_qs);

    // Track 1 was complete, so its 128 and party must outlive the change to failed.
    repository->markTrackAnalysisFailed(1, path(u"One"_qs), u"Not enough audio to analyze."_qs);
    EXPECT_EQ(sqlite(u"SELECT status, failure_reason, bpm_analyzed, analysis_mood FROM track_analysis WHERE track_id = 1"_qs),
              u"failed|Not enough audio to analyze.|128.0|party"_qs);
    // With its row gone, track 2 takes the other path: recording a failure has to insert a row,
    // with no tempo and the current version 7.
    database->dbWriter->write([](Connection& db) { db.execute(u"DELETE FROM track_analysis WHERE track_id = 2"_qs); });
    repository->markTrackAnalysisFailed(2, path(u"Two"_qs), u"Could not read audio file: x"_qs);
    EXPECT_EQ(sqlite(u"SELECT status, failure_reason, bpm_analyzed IS NULL, analysis_version FROM track_analysis WHERE track_id = 2"_qs),
              u"failed|Could not read audio file: x|1|7"_qs);

    // Id 99 belongs to no track and is left out of the result without an error. The size is
    // asserted first because indexing a const QHash with an absent key yields a default value.
    const QHash<qint64, TrackAnalysisSnapshot> snapshots = repository->fetchTrackAnalysisSnapshots({3, 1, 99});
    ASSERT_EQ(snapshots.size(), 2) << "no row, no snapshot";
    EXPECT_EQ(snapshots[3].listBPMText(), u"120"_qs);
    EXPECT_EQ(snapshots[3].detailVibesText(), u"Chill, Dreamy"_qs);
    EXPECT_EQ(snapshots[1].detailStatusNote(), u"Not enough audio to analyze."_qs);
    EXPECT_TRUE(repository->fetchTrackAnalysisSnapshots({}).isEmpty());
}

// The rows a batch write gives its tracks at once are the rows the one-track step gives them: an
// unchanged file keeps its complete row, a changed one is reset to pending with its facets cleared,
// one of an older analysis is reset too, and a track without a row gets a pending one.
TEST_F(TrackAnalysisQueueStore, TheBatchStepLeavesTheRowsTheOneTrackStepLeaves)
{
    // The four tracks are set up as four cases: 1 has the current key and version, 4 the current
    // key but version 6, 2 still the seeded key x, and 3 no row.
    const QString key1 = EmbeddedFileFingerprint::fromFilePath(path(u"One"_qs)).stableKey();
    const QString key4 = EmbeddedFileFingerprint::fromFilePath(path(u"Four"_qs)).stableKey();
    database->dbWriter->write([&](Connection& db) {
        db.run(u"UPDATE track_analysis SET file_fingerprint = ? WHERE track_id = 1"_qs, key1);
        db.run(u"UPDATE track_analysis SET file_fingerprint = ?, analysis_version = 6 WHERE track_id = 4"_qs, key4);
        // The copy is taken after both updates and before either step runs, so the two steps start
        // from identical rows.
        db.execute(u"CREATE TABLE saved AS SELECT * FROM track_analysis"_qs);
    });
    const QStringList titles{u"One"_qs, u"Two"_qs, u"Three"_qs, u"Four"_qs};
    // The fingerprint is reduced to a flag for missing or empty, so the expected text need not
    // contain a computed key.
    const QString rows = u"SELECT track_id, status, file_fingerprint = '' OR file_fingerprint IS NULL, analysis_version,"
                         " bpm_analyzed, bpm_confidence, analysis_mood FROM track_analysis ORDER BY track_id"_qs;
    database->dbWriter->write([&](Connection& db) {
        for (qsizetype i = 0; i < titles.size(); ++i)
            TrackAnalysisQueue::ensureTrackAnalysisRow(db, i + 1, path(titles[i]));
    });
    const QString oneByOne = sqlite(rows);
    // The rows are restored before the batch runs; otherwise it would meet rows the one-track step
    // had already brought up to date, and the comparison would prove nothing. This step takes
    // finished keys where the other takes a path.
    database->dbWriter->write([&](Connection& db) {
        db.execute(u"DELETE FROM track_analysis; INSERT INTO track_analysis SELECT * FROM saved"_qs);
        QList<std::pair<qint64, QString>> batch;
        for (qsizetype i = 0; i < titles.size(); ++i)
            batch.append({i + 1, EmbeddedFileFingerprint::fromFilePath(path(titles[i])).stableKey()});
        TrackAnalysisQueue::ensureTrackAnalysisRows(db, batch);
    });
    EXPECT_EQ(sqlite(rows), oneByOne);
    // Equal output alone would also pass if both steps were wrong in the same way, so the rows are
    // spelled out too: track 1 keeps 128, 0.9 and party, while track 4 goes from version 6 to 7
    // and loses its status.
    EXPECT_EQ(oneByOne, u"1|complete|0|7|128.0|0.9|party\n2|pending|0|7|||\n3|pending|0|7|||\n4|pending|0|7|||"_qs);
    // The flag above can't tell an old key from a new one, so this checks that no row still
    // carries the key track 2 had before.
    EXPECT_EQ(sqlite(u"SELECT COUNT(*) FROM track_analysis WHERE file_fingerprint = (SELECT file_fingerprint FROM saved WHERE track_id = 2)"_qs),
              u"0"_qs);
}

} // namespace
} // namespace kavro
